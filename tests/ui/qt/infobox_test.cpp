/*
 * Opens the image information box and the file listing box directly, without the viewer's main
 * window, and compares what they show with the record or file behind them. Both calls block until
 * their box is closed, so each test first sets a watcher that inspects the box and dismisses it
 * from within the modal loop. A flag set by the watcher proves that the box really appeared.
 */
#include "ui/qt/infobox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "fits/image.h"
#include "support/fits_fixture.h"
#include "ui/imageinfo.h"
#include "modal_watch.h"

namespace {

// Runs check on the modal box named name as soon as it is up, then clicks its Dismiss.
void DismissWhenShown(const char *name, std::function<void(QDialog *)> check, bool *seen) {
    // This returns before the box exists, so check is captured by value to live on until the box
    // shows. What seen points to must last as long, which holds because callers open the box in
    // the same scope.
    WhenModal(
        Named(name),
        [check](QWidget *w) {
            auto *box = qobject_cast<QDialog *>(w);
            check(box);
            QTest::mouseClick(box->findChild<QPushButton *>(QString::number(IDCANCEL)),
                              Qt::LeftButton);
        },
        seen);
}

QString Label(QDialog *box, int id) {
    QLabel *label = box->findChild<QLabel *>(QString::number(id));
    // A missing label gives a text of its own, so a comparison fails with a readable message
    // instead of a crash on null.
    return label ? label->text() : QString("<none>");
}

}  // namespace

TEST(InfoBoxQt, ShowsTheLinesInFixedPitchAndDismisses) {
    ImageRecord r{};
    std::snprintf(r.fileName, sizeof r.fileName, "/data/m87.fit");
    r.loaded = 1;
    r.naxis = 2;
    const char *types[] = {"RA---TAN", "DEC--TAN"};
    // Two sky axes of 512 pixels; the remaining axes of the slot are filled as unknown with length
    // 1.
    for (int i = 0; i < kSlotAxes; ++i) {
        r.ctype[i] = MakeFString(i < 2 ? types[i] : "unknown");
        r.axisLength[i] = i < 2 ? 512 : 1;
    }
    r.crval[0] = 187.5;
    ImageDescriptor descriptor{};
    descriptor.hasCdMatrix = 1;
    Image image{};
    // The record only points to these local objects, so they have to stay in scope while the box
    // reads them.
    image.descriptor = &descriptor;
    r.image = &image;
    std::vector<std::string> lines = ImageInfoLines(r, 1);
    ASSERT_EQ(lines.size(), 9u);

    bool seen = false;
    DismissWhenShown(
        "InfoBox",
        [&](QDialog *box) {
            for (size_t k = 0; k < lines.size(); ++k) {
                SCOPED_TRACE(lines[k]);
                // Labels are numbered from 1, so line k is under id k + 1.
                EXPECT_EQ(Label(box, static_cast<int>(k + 1)).toStdString(), lines[k]);
                EXPECT_TRUE(QFontInfo(box->findChild<QLabel *>(QString::number(k + 1))->font())
                                .fixedPitch());
            }
            // With nine lines, labels 10 to 15 are left over and hold a single space.
            for (int id = static_cast<int>(lines.size()) + 1; id <= 15; ++id)
                EXPECT_EQ(Label(box, id), " ");
            EXPECT_EQ(box->findChild<QPushButton *>(QString::number(IDCANCEL))->text(), "Dismiss");
        },
        &seen);
    EXPECT_EQ(ShowImageInfo(nullptr, &r, 1), 1);
    EXPECT_TRUE(seen);

    r.loaded = 0;  // nothing shown for a slot that is not loaded
    // No watcher is set for this call: it has to return at once, with 0 where a shown box gave 1.
    EXPECT_EQ(ShowImageInfo(nullptr, &r, 1), 0);
    // The strings made by MakeFString are released by hand.
    for (FString *s : r.ctype) KillFString(s);
}

TEST(ViewBoxQt, ListsTheFileAndDismisses) {
    TempDir dir;
    std::vector<std::string> cards = BasicCards(8, {});
    std::string fits = dir.File("head.fit");
    WriteBytes(fits, HeaderBytes(cards));
    std::string cardText;
    for (const std::string &c : cards) cardText += c + "\n";
    // The listing ends with the END card, padded to the 80 characters of a FITS card: 3 + 77.
    cardText += std::string("END") + std::string(77, ' ') + "\n";
    std::string latin1 = dir.File("latin1.txt"), utf8 = dir.File("utf8.txt");
    // The byte E9 is an accented e in Latin-1 but not valid UTF-8 before a line end, while C3 A9
    // is the same letter in UTF-8. Both files must therefore list alike, with CR LF shown as one
    // line break.
    WriteText(latin1, "caf\xE9\r\nend");
    WriteText(utf8, "caf\xC3\xA9\nend");

    struct Case {
        const char *name;
        std::string path;
        QString shown;
    };
    const Case cases[] = {
        {"FITS header, a card a line", fits, QString::fromStdString(cardText)},
        {"legacy text, one character per byte", latin1, QString::fromUtf8("caf\xC3\xA9\nend")},
        {"UTF-8 text", utf8, QString::fromUtf8("caf\xC3\xA9\nend")},
        {"a file that cannot be opened leaves the box empty", dir.File("none"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        DismissWhenShown(
            "ViewBox",
            [&](QDialog *box) {
                EXPECT_EQ(Label(box, kViewPath).toStdString(), c.path);
                auto *edit = box->findChild<QPlainTextEdit *>(QString::number(kViewListing));
                // A failed ASSERT leaves only this lambda, so DismissWhenShown still clicks
                // Dismiss and the box does not stay open.
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->isReadOnly());
                EXPECT_FALSE(edit->hasFocus());
                EXPECT_EQ(edit->toPlainText(), c.shown);
            },
            &seen);
        // The result is 0 for the file that cannot be opened as well; its box still comes up with
        // the path.
        EXPECT_EQ(ViewFile(nullptr, c.path.c_str()), 0);
        EXPECT_TRUE(seen);
    }
}

TEST(ViewBoxQt, ListsInFixedPitchOnScreenAndCtrlWCloses) {
    TempDir dir;
    const std::string fits = dir.File("head.fit");
    WriteBytes(fits, HeaderBytes(BasicCards(8, {})));
    // An owner at the screen's left edge: the box's place, 50 units left of it, is off screen.
    QWidget owner;
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    owner.setGeometry(area.x(), area.y() + 10, 300, 200);
    owner.show();
    bool seen = false;
    WhenModal(
        Named("ViewBox"),
        [&](QWidget *box) {
            // The frame geometry includes the title bar and borders, so the whole window has to
            // lie within the screen's free area.
            EXPECT_TRUE(area.contains(box->frameGeometry())) << box->frameGeometry().x();
            auto *edit = box->findChild<QPlainTextEdit *>(QString::number(kViewListing));
            ASSERT_NE(edit, nullptr);
            EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
            QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
            if (box->isVisible()) {  // never left waiting
                ADD_FAILURE() << "Ctrl+W left the box open";
                // Ending the dialog here lets ViewFile return, so the test fails instead of
                // hanging.
                qobject_cast<QDialog *>(box)->done(5);
            }
        },
        &seen);
    EXPECT_EQ(ViewFile(&owner, fits.c_str()), 0);
    EXPECT_TRUE(seen);
}

// Every dialog of the viewer, opened from its command, shows each of its texts whole: no
// caption, label or button is clipped. The test command runs this at the screen's own scale
// and again at QT_SCALE_FACTOR=1.5.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <string>

#include "dialog_driver.h"
#include "support/fits_fixture.h"
#include "ui/commandids.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

namespace {

int Advance(const QFontMetrics &fm, QString text) {
    int widest = 0;
    for (const QString &line : text.remove('&').split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Checked from the fonts alone, whatever the layout code says a text needs.
void ExpectTextsFit(QWidget *box) {
    const QRect inside = box->rect();
    std::vector<QWidget *> shown;
    for (QWidget *w : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden()) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        const QFontMetrics fm = w->fontMetrics();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty()) continue;
            const QRect room = label->contentsRect();
            EXPECT_LE(Advance(fm, label->text()), room.width()) << label->text().toStdString();
            EXPECT_LE(fm.height() * (label->text().count('\n') + 1), room.height()) << label->text().toStdString();
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            EXPECT_LE(Advance(fm, button->text()) + 2 * margin, button->width()) << button->text().toStdString();
            EXPECT_LE(fm.height(), button->height());
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            EXPECT_LE(radio->sizeHint().width(), radio->width()) << radio->text().toStdString();
        } else {
            continue;
        }
        EXPECT_TRUE(inside.contains(w->geometry())) << w->geometry().right() << " in " << inside.width();
        for (QWidget *other : shown)
            EXPECT_FALSE(w->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        shown.push_back(w);
    }
    if (!box->windowTitle().isEmpty()) {
        EXPECT_LE(Advance(QFontMetrics(box->font()), box->windowTitle()), box->width())
            << box->windowTitle().toStdString();
    }
}

}  // namespace

class DialogsFit : public QtViewer {};

TEST_F(DialogsFit, EveryTextOfEveryDialogIsShownWhole) {
    TempDir dir;
    const std::string path = dir.File("cube.fit");
    const std::vector<std::string> sky = {
        StringCard("CTYPE1", "RA---TAN"), RealCard("CRVAL1", 150), RealCard("CRPIX1", 60),
        RealCard("CDELT1", -0.001),       StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL2", 30),
        RealCard("CRPIX2", 50),           RealCard("CDELT2", 0.001),  StringCard("OBJECT", "M 51")};
    WriteBytes(path, MakeFits(16, {120, 100, 3}, [](long long i) { return double(i % 61); }, sky));
    Start(path.c_str());
    ASSERT_EQ(imageRecords[0].loaded, 1);
    const struct {
        int16_t id;
        const char *dialog;
    } commands[] = {{kCmdPixelRange, "PixRanBox"},      {kCmdPlane, "PlaneBox"},
                    {kCmdSetEquinox, "EquiBox"},        {kCmdMarkPosition, "MarkPosBox"},
                    {kCmdLookupPosition, "LookPosBox"}, {kCmdBlink, "BlinkBox"},
                    {kCmdMovie, "MovieBox"},            {kCmdImageInfo, "InfoBox"},
                    {kCmdPreview, "ViewBox"},           {kCmdAbout, "AboutBox"}};
    for (const auto &c : commands) {
        SCOPED_TRACE(c.dialog);
        platform.chooserAnswers.push_back(path);  // Preview's chooser
        bool shown = false;
        WhenShown(c.dialog, [&](QWidget *d) {
            shown = true;
            ExpectTextsFit(d);
            static_cast<QDialog *>(d)->reject();
        });
        window->menuAction(c.id)->trigger();
        Settle();
        EXPECT_TRUE(shown);
        platform.chooserAnswers.clear();
    }
}

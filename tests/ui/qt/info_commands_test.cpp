// Preview, Image info and Print from the main window's menu.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>

#include "display/dib.h"
#include "modal_watch.h"
#include "pixels/slots.h"
#include "support/fits_fixture.h"
#include "ui/commandids.h"
#include "ui/qt/infobox.h"
#include "viewer_fixture.h"

namespace {

void ClickDismiss(QWidget *box) {
    // The button is found by its object name, which is the number of its id.
    QTest::mouseClick(box->findChild<QPushButton *>(QString::number(IDCANCEL)), Qt::LeftButton);
}

// Colour entry 0 of the current slot's bitmap, as red, green, blue.
QRgb BlankEntry() {
    const DisplayRecord &d = displayRecords[currentSlot];
    uint8_t *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
    // A colour entry of a DIB is stored as blue, green, red, so red is the third byte. The pointer
    // is used only between MemLock and MemUnlock.
    QRgb rgb = qRgb(dib[kDibHeaderSize + 2], dib[kDibHeaderSize + 1], dib[kDibHeaderSize]);
    MemUnlock(d.dibSlot);
    return rgb;
}

}  // namespace

TEST_F(QtViewer, ImageInfoShowsTheCurrentSlot) {
    Start();
    GiveBitmap(64, 32);
    std::snprintf(imageRecords[currentSlot].fileName, kPathLength, "/data/given.fit");
    bool seen = false;
    QString title;
    // The watcher is set before the command is triggered, because trigger() does not return until
    // the modal box is closed. The title is copied while the box is still up, and seen tells a box
    // that never came from one with a wrong title.
    WhenModal(
        Named("InfoBox"),
        [&](QWidget *box) {
            title = box->findChild<QLabel *>("1")->text();  // the first line
            ClickDismiss(box);
        },
        &seen);
    window->menuAction(kCmdImageInfo)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "Information about /data/given.fit ");
}

TEST_F(QtViewer, PreviewListsTheChosenFileAndTakesItAsTheSlotsFile) {
    TempDir dir;
    std::string path = dir.File("notes.txt");
    WriteText(path, "first\nsecond\n");
    Start();
    platform.chooserAnswers.push_back(path);
    bool seen = false;
    QString listing;
    WhenModal(
        Named("ViewBox"),
        [&](QWidget *box) {
            listing =
                box->findChild<QPlainTextEdit *>(QString::number(kViewListing))->toPlainText();
            ClickDismiss(box);
        },
        &seen);
    window->menuAction(kCmdPreview)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(listing, "first\nsecond\n");
    // The chooser must have been asked exactly once, under this caption, and its answer becomes
    // the current slot's file name.
    ASSERT_EQ(platform.chooserRequests.size(), 1u);
    EXPECT_EQ(platform.chooserRequests[0].caption, "Select FITS file");
    EXPECT_EQ(std::string(imageRecords[currentSlot].fileName), path);

    // A cancelled chooser shows nothing and keeps the file.
    window->menuAction(kCmdPreview)->trigger();
    EXPECT_EQ(std::string(imageRecords[currentSlot].fileName), path);
}

TEST_F(QtViewer, PrintHandsThePrinterTheExportedColoursAndPutsTheShownOnesBack) {
    Start();
    GiveBitmap(64, 32);
    EXPECT_EQ(BlankEntry(), qRgb(0, 0, 0));
    bool seen = false;
    QRgb whilePrinting = 0;
    // The print dialog is recognised by its type, not by an object name as the viewer's own boxes
    // are.
    WhenModal([](QWidget *w) { return qobject_cast<QPrintDialog *>(w) != nullptr; },
              [&](QWidget *dialog) {
                  window->imageWindow()->repaint();  // as when the dialog uncovers it
                  // Read after the repaint, since painting the window must not bring the shown
                  // colours back while the dialog is up.
                  whilePrinting = BlankEntry();
                  qobject_cast<QDialog *>(dialog)->reject();
              },
              &seen);
    window->menuAction(kCmdPrint)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(whilePrinting, qRgb(255, 255, 255));  // blank pixels print white
    // The dialog was rejected, so the colours have to be restored on the cancelled path too, and
    // the window has to accept input again.
    EXPECT_EQ(BlankEntry(), qRgb(0, 0, 0));
    EXPECT_TRUE(window->isEnabled());
}

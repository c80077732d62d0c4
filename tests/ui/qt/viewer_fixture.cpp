/*
 * Runs the viewer on a scripted platform for each test, and lets the tests wait for it, capture
 * its image window and fill a slot by hand. SetUp installs the platform before the viewer state
 * starts, but no window exists until a test calls Start; GrabImage and GiveBitmap come after that.
 * GiveBitmap stands in for a file load, leaving the slot, menus and layout ready to paint.
 */
#include "viewer_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include "display/colors.h"
#include "display/dib.h"
#include "pixels/slots.h"
#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/menustate.h"
#include "ui/qt/image_window.h"
#include "ui/viewer.h"

void QtViewer::SetUp() {
    InstallPlatform(&platform);
    StartViewerState();
}

void QtViewer::TearDown() {
    // The window goes while the viewer state and platform still exist; the platform's pointer to
    // it is then cleared so that it does not dangle.
    window.reset();
    platform.SetMainWindow(nullptr);
    StopViewerState();
    InstallPlatform(nullptr);
    QCoreApplication::processEvents();
}

void QtViewer::Start(const char *fileName) {
    window = std::make_unique<MainWindow>();
    platform.SetMainWindow(window.get());
    window->Create(fileName);
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Settle();
}

void QtViewer::Settle(int ms) {
    QCoreApplication::processEvents();
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

QImage QtViewer::GrabImage() {
    return window->imageWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void QtViewer::GiveBitmap(int16_t w, int16_t h) {
    DisplayRecord &d = displayRecords[currentSlot];
    d.bitmapWidth = w;
    d.bitmapHeight = h;
    FillBitmapFileHeader(&d);
    // The size comes from the file header, so the header must be filled in first.
    d.dibSlot = MemAlloc(DibBytes(d.fileHeader));
    uint8_t *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
    WriteDibHeader(dib, w, h);
    // Rows are written w bytes apart. DIB rows are padded to four bytes, so w must be a multiple
    // of four, as 64 and 512 are.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) DibPixels(dib)[y * w + x] = static_cast<uint8_t>(IndexAt(x, y));
    MemUnlock(d.dibSlot);
    GrayTable(&d);
    d.brightness = d.contrast = 128;
    d.centreX = static_cast<int16_t>(w / 2);
    d.centreY = static_cast<int16_t>(h / 2);
    imageRecords[currentSlot].loaded = 1;
    SetImageMenus(ViewerMainWindow(), 0);  // as a finished load leaves them
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    Settle();
}

const std::vector<CommandDialog> kToolDialogCommands = {{kCmdPixelRange, "PixRanBox"},
                                                        {kCmdPlane, "PlaneBox"},
                                                        {kCmdSetEquinox, "EquiBox"},
                                                        {kCmdMarkPosition, "MarkPosBox"},
                                                        {kCmdLookupPosition, "LookPosBox"},
                                                        {kCmdBlink, "BlinkBox"},
                                                        {kCmdMovie, "MovieBox"}};

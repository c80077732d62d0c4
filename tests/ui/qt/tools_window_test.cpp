// The position tools and blink run from the viewer's menu: the view they move shows in the
// image window's scroll bars, the blinked empty slot in the image window.
#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <string>

#include "dialog_driver.h"
#include "display/dib.h"
#include "fits/imageslots.h"
#include "pixels/slots.h"
#include "positions/lookpos.h"
#include "positions/markpos.h"
#include "support/fits_fixture.h"
#include "ui/blink.h"
#include "ui/commandids.h"
#include "ui/qt/image_window.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

namespace {

// Cards of linear RA/Dec axes, 0.01 degrees a pixel, RA 150 and Dec 0 at pixel (1, 1).
std::vector<std::string> SkyCards() {
    return {StringCard("CTYPE1", "RA---LIN"),
            RealCard("CRVAL1", 150),
            RealCard("CRPIX1", 1),
            RealCard("CDELT1", -0.01),
            StringCard("CTYPE2", "DEC--LIN"),
            RealCard("CRVAL2", 0),
            RealCard("CRPIX2", 1),
            RealCard("CDELT2", 0.01)};
}

class ToolsInViewer : public QtViewer {
protected:
    // The viewer showing a 1200 x 1000 image, larger than its window.
    void StartWithImage() {
        path = dir.File("field.fit");
        WriteBytes(path,
                   MakeFits(
                       16, {1200, 1000}, [](long long i) { return double(i % 61); }, SkyCards()));
        Start();
        OpenFileByName(path.c_str());
        Settle();
        ASSERT_EQ(imageRecords[0].loaded, 1);
    }
    void Trigger(int16_t id) { window->menuAction(id)->trigger(); }
    // The scroll bars show the slot's centre.
    void ExpectBarsOnTheCentre() {
        const DisplayRecord &d = displayRecords[currentSlot];
        EXPECT_EQ(window->imageWindow()->horizontalBar()->value(), d.centreX);
        EXPECT_EQ(window->imageWindow()->verticalBar()->value(), d.bitmapHeight - d.centreY);
    }
    TempDir dir;
    std::string path;
};

TEST_F(ToolsInViewer, MarkAndLookupMoveTheViewAndItsScrollBars) {
    StartWithImage();
    // Pixel (1001, 801): RA 140 (9h 20m), Dec 8.
    WhenShown("MarkPosBox", [](QWidget *d) {
        Type(d, kMarkLongitude, "9 20 00");
        Type(d, kMarkLatitude, "8 00 00");
        Click(d, IDOK);
    });
    DisplayRecord expected = displayRecords[0];
    CentreViewOn(&expected, 1000, 800);
    ASSERT_NE(expected.centreX, displayRecords[0].centreX);
    Trigger(kCmdMarkPosition);
    Settle();
    EXPECT_EQ(displayRecords[0].centreX, expected.centreX);
    EXPECT_EQ(displayRecords[0].centreY, expected.centreY);
    ExpectBarsOnTheCentre();
    EXPECT_TRUE(platform.boxes.empty());

    // Pixel (201, 101): RA 148 (9h 52m), Dec 1, in the image already shown.
    WriteText(dir.File("findex.txt"), "EQUINOX 2000\nfield.fit 9 52 00 01 00 00 5 5 1\n");
    WhenShown("LookPosBox", [](QWidget *d) {
        Type(d, kLookRa, "9 52 00");
        Type(d, kLookDec, "+01 00 00");
        Click(d, IDOK);
    });
    expected = displayRecords[0];
    CentreViewOn(&expected, 200, 100);
    Trigger(kCmdLookupPosition);
    Settle();
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(displayRecords[0].centreX, expected.centreX);
    EXPECT_EQ(displayRecords[0].centreY, expected.centreY);
    ExpectBarsOnTheCentre();
}

TEST_F(ToolsInViewer, BlinkShowsTheEmptySlotAndEndsOnTheCurrentOne) {
    Start();
    GiveBitmap(64, 64);
    const QRgb white = qRgb(255, 255, 255);
    ASSERT_NE(GrabImage().pixel(2, 2), white);
    bool sawEmpty = false, sawImage = false;
    WhenShown("BlinkBox", [&](QWidget *d) {
        Settle();
        // Slot 1 first: empty, so the window shows the blink's text on white.
        EXPECT_EQ(currentSlot, 1);
        EXPECT_NE(currentSlot, otherSlot);
        sawEmpty = GrabImage().pixel(2, 2) == white;
        Control<QScrollBar>(d, kBlinkDwellBar)->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_TRUE(WaitFor([] { return currentSlot == 0; }, 1000));
        Settle(5);
        sawImage = GrabImage().pixel(2, 2) != white;
        EXPECT_TRUE(WaitFor([] { return currentSlot == 1; }, 1000));
        Click(d, IDOK);
    });
    Trigger(kCmdBlink);
    Settle();
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(sawImage);
    EXPECT_EQ(currentSlot, 0);
    EXPECT_NE(GrabImage().pixel(2, 2), white);
}

TEST_F(ToolsInViewer, EveryToolCommandOfTheMenuRunsItsDialog) {
    StartWithImage();
    for (const auto &c : kToolDialogCommands) {
        SCOPED_TRACE(c.dialog);
        ASSERT_TRUE(window->menuAction(c.id)->isEnabled());
        bool shown = false;
        WhenShown(c.dialog, [&](QWidget *d) {
            shown = true;
            static_cast<QDialog *>(d)->reject();  // Close from the system menu
        });
        Trigger(c.id);
        Settle();
        EXPECT_TRUE(shown);
        EXPECT_EQ(currentSlot, 0);
    }
    // Swap has no dialog: the other slot becomes the current one, and back.
    Trigger(kCmdSwap);
    EXPECT_EQ(currentSlot, 1);
    EXPECT_EQ(otherSlot, 1);
    Trigger(kCmdSwap);
    EXPECT_EQ(currentSlot, 0);
    EXPECT_TRUE(platform.boxes.empty());
}

}  // namespace

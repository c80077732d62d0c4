/*
 * Checks the brightness and contrast bars from their arithmetic up to the windows they touch. The
 * first tests call the step, label and layout functions with plain values. The later ones start
 * the viewer state, install a window recorder, drive a display record through the panel's
 * handlers, then read back the record and the ordered window calls. Since they work on the
 * viewer's globals, they uninstall the recorder and stop the state at the end.
 */
#include "ui/controlpanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/colors.h"
#include "display/dib.h"
#include "fits/imageslots.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/recording_windows.h"
#include "ui/imagewindow.h"
#include "ui/viewer.h"

TEST(ControlPanel, ColourBarStepsTable) {
    struct Case {
        const char *name;
        int16_t value, code, thumb, handled, next;
    };
    // A line step moves by 1 and a page step by 15, and the result is held to 0..255: 250 + 15 =
    // 265 gives 255, and 10 - 15 = -5 gives 0.
    const Case cases[] = {
        {"line right", 127, SB_LINERIGHT, 0, 1, 128},
        {"line left", 127, SB_LINELEFT, 0, 1, 126},
        {"page right at 250 stops at 255", 250, SB_PAGERIGHT, 0, 1, 255},
        {"page left at 10 stops at 0", 10, SB_PAGELEFT, 0, 1, 0},
        {"page right", 100, SB_PAGERIGHT, 0, 1, 115},
        {"rightmost", 3, SB_RIGHT, 0, 1, 255},
        {"leftmost", 200, SB_LEFT, 0, 1, 0},
        {"thumb", 0, SB_THUMBPOSITION, 77, 1, 77},
        {"thumb tracking changes nothing", 5, SB_THUMBTRACK, 77, 0, -1},
        {"end of scroll changes nothing", 5, SB_ENDSCROLL, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No bar position is -1, so finding it afterwards proves that an unhandled code left the
        // output alone.
        int16_t next = -1;
        EXPECT_EQ(StepColorBar(c.value, c.code, c.thumb, &next), c.handled);
        EXPECT_EQ(next, c.next);
    }
}

TEST(ControlPanel, LabelsAndPlaces) {
    // The number is padded to three places and the shorter word gets extra blanks, so both labels
    // keep one length and their brackets line up.
    EXPECT_EQ(BrightnessLabel(127), "Brightness (127)");
    EXPECT_EQ(BrightnessLabel(5), "Brightness (  5)");
    EXPECT_EQ(ContrastLabel(42), "Contrast   ( 42)");
    // LayoutControlPanel() takes no arguments, so its two globals are set first. The width
    // expected is 20 x 7 = 140; a label is one line high and a bar two, each starting where the
    // one before it ends.
    panelCharWidth = 7;
    lineHeight = 15;
    ControlPanelLayout l = LayoutControlPanel();
    const PanelRect expected[] = {{0, 0, 140, 15},
                                  {0, 15, 140, 30},
                                  {0, 45, 140, 15},
                                  {0, 60, 140, 30}};
    const PanelRect got[] = {l.brightnessLabel, l.brightnessBar, l.contrastLabel, l.contrastBar};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].x, expected[k].x);
        EXPECT_EQ(got[k].y, expected[k].y);
        EXPECT_EQ(got[k].width, expected[k].width);
        EXPECT_EQ(got[k].height, expected[k].height);
    }
}

TEST(ControlPanel, BarsChangeTheCurrentSlotsColoursAtOnce) {
    StartViewerState();
    RecordingWindows windows;
    windows.Install();
    ScopedRecordingPlatform platform;
    currentSlot = 1;
    DisplayRecord &d = displayRecords[1];
    d.bitmapWidth = d.bitmapHeight = 4;
    // Room for 4 x 4 one-byte pixels after the header and colours; rows of 4 bytes already meet
    // the DIB's 4-byte row alignment.
    d.dibSlot = MemAlloc(kDibPixelsOffset + 16);
    WriteDibHeader(static_cast<uint8_t *>(MemLock(d.dibSlot)), 4, 4);
    MemUnlock(d.dibSlot);
    GrayTable(&d);
    d.brightness = d.contrast = 128;

    EXPECT_EQ(ControlPanelScroll(kBrightnessBar, SB_RIGHT, 0), 1);
    EXPECT_EQ(d.brightness, 255);
    EXPECT_EQ(displayRecords[0].brightness, 0);  // the other slot stays
    uint8_t *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
    EXPECT_EQ(DibColorEntry(dib, 1)[0], 254);  // every data index shows entry 127
    MemUnlock(d.dibSlot);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"bars 255 128", "erase panel"}));
    EXPECT_EQ(platform->Texts("invalidate").size(), 1u);

    windows.calls.clear();
    EXPECT_EQ(ControlPanelScroll(kContrastBar, SB_PAGELEFT, 0), 1);
    EXPECT_EQ(d.contrast, 113);
    EXPECT_EQ(ControlPanelScroll(kContrastBar, 101, 0), 0);  // above 100: not ours
    EXPECT_EQ(ControlPanelScroll(2, SB_LINERIGHT, 0), 0);    // another control
    EXPECT_EQ(ControlPanelScroll(kContrastBar, SB_THUMBTRACK, 9), 0);
    EXPECT_EQ(d.contrast, 113);
    // The accepted page step, 128 - 15 = 113, made both calls; the three refused scrolls added
    // none.
    EXPECT_EQ(windows.calls.size(), 2u);
    windows.Uninstall();
    StopViewerState();
}

TEST(ControlPanel, DragToTheRightGivesTheImageWindowTheWholeWidth) {
    StartViewerState();
    RecordingWindows windows;
    windows.Install();
    DisplayRecord &d = displayRecords[0];
    d.viewLeft = 140;
    ControlPanelMoved(0, 639, 479);  // still at the edge: nothing
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(d.viewLeft, 140);
    ControlPanelMoved(30, 639, 479);
    EXPECT_EQ(d.viewLeft, 0);
    // 639 and 479 are the last column and row inside the window, so each size is one more.
    EXPECT_EQ(d.clientWidth, 640);
    EXPECT_EQ(d.clientHeight, 480);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"erase main", "place 0 0 640 480"}));
    windows.Uninstall();
    StopViewerState();
}

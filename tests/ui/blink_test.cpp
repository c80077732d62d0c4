/*
 * Checks switching between the two image slots, by the timed blink dialog and by the swap command.
 * The fixture gives both slots the same sky description and installs windows that log each call as
 * text. Since the paint and place texts read currentSlot at the moment of the call, the log shows
 * which slot was on screen and in what order. The tests go from the plain functions (geometry
 * comparison, dwell steps) to the dialog driven by hand, and then to the whole commands, whose
 * effects are read from the display records, the menu checks and that log.
 */
#include "ui/blink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "fits/imageslots.h"
#include "platform/recording_platform.h"
#include "support/dialog_script.h"
#include "support/recording_windows.h"
#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/menustate.h"
#include "ui/viewer.h"

namespace {

class Blink : public ::testing::Test {
protected:
    void SetUp() override {
        StartViewerState();
        // Paints and placings record the slot they show.
        windows.paintText = [] { return Format("paint %d", currentSlot); };
        windows.placeText = [](const ImageWindowLayout &l) {
            return Format("place %d %d %d", currentSlot, l.hPos, l.vPos);
        };
        windows.Install(&menu);
        for (int s = 0; s < 2; ++s) Describe(s, "/data/a.fit", 512, 512, 256.0f, 150.0, 0.0f);
    }
    // Undoes SetUp in reverse order: the windows go before the viewer state they were installed
    // over.
    void TearDown() override {
        windows.Uninstall();
        StopViewerState();
    }
    // crpix goes to both axes, but crval sets only the first (the second is always 20) and crota
    // only the second. The cases below change single fields against these values.
    static void Describe(int s, const char *file, int w, int h, float crpix, double crval,
                         float crota) {
        ImageRecord &r = imageRecords[s];
        std::snprintf(r.fileName, sizeof r.fileName, "%s", file);
        r.axisLength[0] = w;
        r.axisLength[1] = h;
        r.crpix[0] = r.crpix[1] = crpix;
        r.crval[0] = crval;
        r.crval[1] = 20;
        r.crota[1] = crota;
        FStringSetText(r.ctype[0], "RA---TAN");
        FStringSetText(r.ctype[1], "DEC--TAN");
    }
    RecordingWindows windows;
    MenuModel menu;
};

TEST_F(Blink, SameGeometryTests) {
    struct Case {
        const char *name;
        void (*change)(ImageRecord &);
        int16_t same;
    };
    // Each change is made to slot 0 only; slot 1 keeps 512 x 512, reference pixel 256 and rotation
    // 0. The cases after the first also change the file name, because equal names alone already
    // count as the same geometry and would hide the field under test.
    const Case cases[] = {
        {"same file, whatever the header", [](ImageRecord &r) { r.axisLength[0] = 7; }, 1},
        {"another file, same description", [](ImageRecord &r) { std::strcpy(r.fileName, "b"); }, 1},
        {"rotation 1.0 apart",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             // The limit itself still passes: a difference of exactly 1.0 counts as the same.
             r.crota[1] = 1.0f;
         },
         1},
        {"rotation 1.5 apart",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             r.crota[1] = 1.5f;
         },
         0},
        {"other width",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             r.axisLength[0] = 511;
         },
         0},
        {"reference pixel within 10 %",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             // 281.5 - 256 = 25.5, just inside the tenth of 256, which is 25.6.
             r.crpix[1] = 281.5f;
         },
         1},
        {"reference pixel 11 % off",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             // 284.2 - 256 = 28.2, past 25.6.
             r.crpix[0] = 284.2f;
         },
         0},
        // The reference values are held to a tenth of b's reference pixel (25.6 here).
        {"reference value 25 apart",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             r.crval[0] = 175;
         },
         1},
        {"reference value 26 apart",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             // Describe sets this axis to 20, so the difference is 26, just past 25.6.
             r.crval[1] = 46;
         },
         0},
        {"other axis type",
         [](ImageRecord &r) {
             std::strcpy(r.fileName, "b");
             FStringSetText(r.ctype[1], "DEC--SIN");
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts slot 0 back, so that one case's change does not carry into the next.
        Describe(0, "/data/a.fit", 512, 512, 256.0f, 150.0, 0.0f);
        c.change(imageRecords[0]);
        EXPECT_EQ(SameGeometry(0, 1), c.same);
    }
    // A slot number past the two slots gives 0.
    EXPECT_EQ(SameGeometry(0, 2), 0);
}

TEST(BlinkDwell, ScrollSteps) {
    struct Case {
        const char *name;
        int16_t from, code, thumb, rc, to;
    };
    // A page is 10 and a line is 1, and the result is held to 1..100: 95 + 10 stops at 100, and 5
    // - 10 stops at 1. A return of 0 means the code changes nothing, so the caller has no timer to
    // restart.
    const Case cases[] = {
        {"page right at 95", 95, kScrollPageRight, 0, 1, 100},
        {"page left at 5", 5, kScrollPageLeft, 0, 1, 1},
        {"line left", 20, kScrollLineLeft, 0, 1, 19},
        {"line right at 100", 100, kScrollLineRight, 0, 1, 100},
        {"top", 50, kScrollTop, 0, 1, 1},
        {"bottom", 50, kScrollBottom, 0, 1, 100},
        {"thumb", 50, kScrollThumbPosition, 37, 1, 37},
        {"thumb tracking ignored", 50, kScrollThumbTrack, 37, 0, 50},
        {"end of scroll ignored", 50, kScrollEnd, 0, 0, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at the old dwell, so the ignored codes must leave that value in place.
        int16_t next = c.from;
        EXPECT_EQ(BlinkDwellStep(c.from, c.code, c.thumb, &next), c.rc);
        EXPECT_EQ(next, c.to);
    }
}

TEST_F(Blink, DialogAlternatesFromSlotOneAtTheDwell) {
    // The dialog works on currentSlot through this pointer, so its switches show in the global and
    // in the paint texts.
    BlinkDialog d(&currentSlot);
    d.OnInit();
    EXPECT_EQ(d.Caption(), "Blink Control");
    EXPECT_EQ(d.ItemText(kBlinkDwellText), "Dwell   2.0 sec");
    EXPECT_EQ(d.Scroll(kBlinkDwellBar).min, 1);
    EXPECT_EQ(d.Scroll(kBlinkDwellBar).max, 100);
    // The bar counts tenths of a second: position 20 is 2.0 seconds, a timer period of 2000 ms.
    EXPECT_EQ(d.Scroll(kBlinkDwellBar).pos, 20);
    EXPECT_TRUE(d.TimerRunning());
    EXPECT_EQ(d.TimerPeriod(), 2000u);
    EXPECT_EQ(currentSlot, 1);
    for (int tick = 0; tick < 3; ++tick) d.OnTimer();
    // The first paint comes before any tick, when the dialog opens on slot 1; the three ticks give
    // the other three.
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"paint 1", "paint 0", "paint 1", "paint 0"}));

    const uint32_t starts = d.TimerStarts();
    // One page down takes 20 to 10. The running timer must be started again for the new period to
    // take effect.
    d.OnScroll(kBlinkDwellBar, kScrollPageLeft, 0);
    EXPECT_EQ(d.ItemText(kBlinkDwellText), "Dwell   1.0 sec");
    EXPECT_EQ(d.Scroll(kBlinkDwellBar).pos, 10);
    EXPECT_EQ(d.TimerPeriod(), 1000u);
    EXPECT_EQ(d.TimerStarts(), starts + 1);  // started again
    d.OnScroll(kBlinkDwellBar, kScrollThumbTrack, 60);
    EXPECT_EQ(d.DwellTenths(), 10);

    d.OnClose();
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(d.Result(), 0);
    EXPECT_FALSE(d.TimerRunning());
}

TEST_F(Blink, CommandSharesTheViewOfSameGeometryAndRestoresTheSlot) {
    struct Case {
        const char *name;
        float crota1;
        bool shares;
    };
    const Case cases[] = {{"same geometry", 0.5f, true}, {"rotated by 1.5", 1.5f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Describe(1, "/data/b.fit", 512, 512, 256.0f, 150.0, c.crota1);
        DisplayRecord &a = displayRecords[0], &b = displayRecords[1];
        a.centreX = 100;
        a.centreY = 120;
        a.zoom = 4;
        a.viewLeft = 80;
        a.clientWidth = 600;
        a.clientHeight = 400;
        a.viewWidth = 300;
        a.viewHeight = 200;
        // Values unlike those of slot 0, so that a view left alone can be told from a copied one.
        b.centreX = b.centreY = 7;
        b.zoom = -2;
        // The fixture lives through both cases, so the calls of the first must not count in the
        // second.
        windows.calls.clear();
        ScopedDialogRunner runner;
        // Plays the user while BlinkCommand has its dialog open.
        runner->scripts.push_back([](DialogModel &d) {
            d.OnTimer();  // slot 0, then slot 1 again: the dialog ends showing slot 1
            d.OnTimer();
            EXPECT_EQ(currentSlot, 1);
            d.OnCommand(IDOK);
        });
        BlinkCommand();
        EXPECT_EQ(runner->owners.at(0), windows.imageWindow);
        // The dialog ended on slot 1, so the command itself must bring back slot 0.
        EXPECT_EQ(currentSlot, 0);
        EXPECT_EQ(otherSlot, 0);
        // Centre and zoom pass to slot 1 only when the geometry matches; the view's left edge and
        // the client and view sizes are copied in both cases.
        EXPECT_EQ(b.centreX, c.shares ? 100 : 7);
        EXPECT_EQ(b.zoom, c.shares ? 4 : -2);
        EXPECT_EQ(b.viewLeft, 80);
        EXPECT_EQ(b.clientWidth, 600);
        EXPECT_EQ(b.viewHeight, 200);
        ASSERT_FALSE(windows.calls.empty());
        EXPECT_EQ(windows.calls.back().rfind("place 0", 0), 0u);  // laid out for slot 0 again
        // The dialog's own paints come first: the opening, then the two ticks.
        const std::vector<std::string> paints(windows.calls.begin(), windows.calls.begin() + 3);
        EXPECT_EQ(paints, (std::vector<std::string>{"paint 1", "paint 0", "paint 1"}));
    }
}

TEST_F(Blink, SwapNeedsAnImageAndTwiceComesBack) {
    ScopedRecordingPlatform rec;
    // Nothing is loaded yet, so the command only beeps: no window call and no change of slot.
    SwapCommand();
    EXPECT_EQ(rec->Texts("beep").size(), 1u);
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(currentSlot, 0);

    mainClientWidth = 640;
    mainClientHeight = 480;
    // Only slot 0 is marked, yet the swap back from slot 1 goes through as well.
    imageRecords[0].loaded = 1;
    DisplayRecord &a = displayRecords[0], &b = displayRecords[1];
    a.viewLeft = 100;
    a.zoom = 2;
    a.flip = 1;
    a.mapping = 2;
    a.brightness = 90;
    a.contrast = 140;
    b.zoom = -4;
    b.mapping = 1;
    b.brightness = 127;
    b.contrast = 127;
    // Checked by hand, to show that a swap clears it.
    menu.CheckMenuItem(kCmdContour, true);
    SwapCommand();
    EXPECT_EQ(currentSlot, 1);
    EXPECT_EQ(otherSlot, 1);
    EXPECT_EQ(b.viewLeft, 100);
    EXPECT_EQ(b.clientWidth, 640);
    // The client width less the left edge carried over from slot 0: 640 - 100 = 540.
    EXPECT_EQ(b.viewWidth, 540);
    EXPECT_EQ(b.viewHeight, 480);
    EXPECT_FALSE(menu.IsChecked(kCmdContour));
    // From here the checks follow slot 1's own record: flip unset, mapping 1 for nonlinear, zoom
    // -4 for 25 percent.
    EXPECT_FALSE(menu.IsChecked(kCmdFlip));
    EXPECT_TRUE(menu.IsChecked(kCmdNonlinear));
    EXPECT_FALSE(menu.IsChecked(kCmdHistogram));
    EXPECT_TRUE(menu.IsChecked(kCmdZoom25));  // zoom -4
    // The order matters here: the main window is erased first, the layout and bars then follow the
    // new slot, and the image is erased last.
    EXPECT_EQ(windows.calls.front(), "erase main");
    EXPECT_EQ(windows.calls.at(1).rfind("place 1", 0), 0u);
    EXPECT_EQ(windows.calls.at(2), "bars 127 127");
    EXPECT_EQ(windows.calls.back(), "erase image");

    SwapCommand();
    EXPECT_EQ(currentSlot, 0);
    EXPECT_EQ(otherSlot, 0);
    // Slot 0 kept its own zoom, flip and mapping while slot 1 was shown, and the menu is set from
    // them again.
    EXPECT_EQ(a.zoom, 2);
    EXPECT_TRUE(menu.IsChecked(kCmdFlip));
    EXPECT_TRUE(menu.IsChecked(kCmdHistogram));
    EXPECT_FALSE(menu.IsChecked(kCmdNonlinear));
    EXPECT_TRUE(menu.IsChecked(kCmdZoom200));  // zoom 2
    EXPECT_FALSE(menu.IsChecked(kCmdZoom25));
    // Still the one beep of the refused first swap.
    EXPECT_EQ(rec->Texts("beep").size(), 1u);
}

}  // namespace

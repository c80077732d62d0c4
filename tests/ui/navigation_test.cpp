/*
 * Checks the zoom, pan and fit-window arithmetic on bare display records, with no window and no
 * drawing. A test lays a record out, applies one operation and compares the resulting centre or
 * zoom step with worked values. Positive zooms enlarge and negative ones reduce: 4 is four screen
 * pixels per bitmap pixel, -2 is two bitmap pixels per screen pixel.
 */
#include "ui/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/imagewindow.h"

namespace {

// A 1024 x 1024 bitmap (never drawn: only dibSlot's being set counts) in a client area
// whose room is 516 x 416, laid out with 16-pixel bars: a view of 500 x 400.
DisplayRecord Laid(int16_t zoom, int16_t centreX, int16_t centreY, int16_t size = 1024) {
    DisplayRecord d;
    std::memset(&d, 0, sizeof d);
    d.bitmapWidth = d.bitmapHeight = size;
    d.dibSlot = 1;
    d.zoom = zoom;
    d.clientWidth = 516;
    d.clientHeight = 416;
    d.centreX = centreX;
    d.centreY = centreY;
    LayoutImageWindow(&d, 16, 16);
    PlanImagePaint(&d);
    return d;
}

}  // namespace

TEST(Navigation, ZoomAboutAPointKeepsThatPointUnderThePointer) {
    struct Case {
        const char *name;
        int16_t from, to, size, centreX, centreY;
        double mx, my;
        int16_t wantX, wantY;  // the centre after the zoom
        bool stays;            // the point stays under the pointer (no limit reached)
    };
    // Bitmap rows count upwards, screen y downwards. In the third case y 100 is 100 pixels above
    // the middle, so row 512 + 100 = 612; at 400 % those 100 pixels span 25 rows, which puts the
    // centre on 612 - 25 = 587.
    const Case cases[] = {
        {"in at the view's middle", 1, 2, 1024, 512, 512, 250, 200, 512, 512, true},
        // The point 100 pixels right of the middle is column 612; at 200 % the view holds
        // 250 columns and that point lies 175 of them from its left edge.
        {"in right of the middle", 1, 2, 1024, 512, 512, 350, 200, 562, 512, true},
        {"in above the middle", 1, 4, 1024, 512, 512, 250, 100, 512, 587, true},
        {"out near the left edge stops at the limit", 2, 1, 1024, 125, 512, 0, 200, 250, 512,
         false},
        {"out until the bitmap fits: its middle", 1, -4, 1024, 300, 700, 10, 10, 512, 512, false},
        {"in on a small bitmap that then fills the view", -2, 1, 600, 300, 300, 20, 20, 270, 380,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Laid(c.from, c.centreX, c.centreY, c.size);
        // Has to be read while the record still holds the old zoom and its paint plan; afterwards
        // the same pointer position names another bitmap point.
        double bx = 0, by = 0;
        BitmapPointUnder(d, c.mx, c.my, &bx, &by);
        d.zoom = c.to;
        LayoutImageWindow(&d, 16, 16);
        CentreOnPoint(&d, bx, by, c.mx, c.my);
        EXPECT_EQ(d.centreX, c.wantX);
        EXPECT_EQ(d.centreY, c.wantY);
        if (!c.stays) continue;
        // The moved centre needs a new plan before the point is read again. The centre is a whole
        // number, so rounding may shift the point by up to half a pixel.
        PlanImagePaint(&d);
        double ax = 0, ay = 0;
        BitmapPointUnder(d, c.mx, c.my, &ax, &ay);
        EXPECT_NEAR(ax, bx, 0.5);
        EXPECT_NEAR(ay, by, 0.5);
    }
}

TEST(Navigation, DragsMoveThePictureWithThePointerWithinTheLimits) {
    struct Case {
        const char *name;
        int16_t zoom;
        int32_t dx, dy;
        int16_t wantX, wantY;
    };
    // Dragging right lowers the centre column and dragging down raises the centre row. At 400 % 30
    // / 4 = 7.5 gives 504.5, rounded to 505. The limits lie half a view from the edges: 250 and
    // 1024 - 250 = 774 across, 200 and 824 up.
    const Case cases[] = {
        {"100 %", 1, 30, 20, 482, 532},
        {"400 %: a quarter pixel per screen pixel", 4, 30, 20, 505, 517},
        {"50 %: two pixels per screen pixel", -2, 5, -5, 502, 502},
        {"far right and up: the limits", 1, 5000, -5000, 250, 200},
        {"far left and down", 1, -5000, 5000, 774, 824},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Laid(c.zoom, 512, 512);
        PanFrom(&d, 512, 512, c.dx, c.dy);
        EXPECT_EQ(d.centreX, c.wantX);
        EXPECT_EQ(d.centreY, c.wantY);
    }
}

TEST(Navigation, FitWindowTakesTheLargestZoomStepThatShowsEverything) {
    struct Case {
        const char *name;
        int16_t w, h, roomW, roomH;
        int16_t zoom;
    };
    // Both sides must fit: 100 x 80 at 8 takes 800 x 640 of 900 x 700. The 4000-pixel bitmap still
    // needs 1000 at -4, the smallest step, and gets it anyway.
    const Case cases[] = {{"larger than the room", 1000, 800, 500, 400, -2},
                          {"exactly the room", 500, 400, 500, 400, 1},
                          {"a small one is enlarged", 100, 80, 900, 700, 8},
                          {"a tiny one stops at 1600 %", 10, 10, 900, 700, 16},
                          {"too large even at 25 %", 4000, 4000, 500, 500, -4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d;
        std::memset(&d, 0, sizeof d);
        d.dibSlot = 1;
        d.bitmapWidth = c.w;
        d.bitmapHeight = c.h;
        d.viewLeft = 120;
        d.viewTop = 30;
        // The view's offset is added here because the room is what remains of the client area
        // right of viewLeft and below viewTop.
        d.clientWidth = static_cast<int16_t>(c.roomW + 120);
        d.clientHeight = static_cast<int16_t>(c.roomH + 30);
        EXPECT_EQ(FitWindowZoom(d), c.zoom);
    }
    // A record without a bitmap falls back to 100 %.
    DisplayRecord none;
    std::memset(&none, 0, sizeof none);
    EXPECT_EQ(FitWindowZoom(none), 1);
    EXPECT_EQ(ZoomCommandOf(-4), 30);
    EXPECT_EQ(ZoomCommandOf(16), 36);
    // A zoom that is no menu step has no command and gives 0.
    EXPECT_EQ(ZoomCommandOf(3), 0);
}

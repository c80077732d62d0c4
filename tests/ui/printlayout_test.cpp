/*
 * Checks the arithmetic that places an image on a printed page, with no printer involved. The
 * view's size, zoom and centre give a region of the bitmap, the room left under the text gives a
 * whole enlargement factor, and the page sets text, picture and colour bar one below another. The
 * first two tests run tables of cases through one function each; the others fill a slot or a page
 * by hand and compare finished strings and positions.
 */
#include "ui/printlayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/colorbar.h"
#include "support/slot_fixture.h"

namespace {

DisplayRecord View(int16_t bitmapW, int16_t bitmapH, int16_t viewW, int16_t viewH, int16_t zoom,
                   int16_t centreX, int16_t centreY) {
    DisplayRecord d;
    // Zeroed first, so that fields the cases do not name, such as plane and flipShown, hold 0.
    std::memset(&d, 0, sizeof d);
    d.bitmapWidth = bitmapW;
    d.bitmapHeight = bitmapH;
    d.viewWidth = viewW;
    d.viewHeight = viewH;
    d.zoom = zoom;
    d.centreX = centreX;
    d.centreY = centreY;
    return d;
}

}  // namespace

// The view is divided by the zoom and then halved in whole numbers, so sizes come out even: at
// zoom 4 a 300 wide view gives 75, half 37, width 74 and x0 = 256 - 37 = 219. The region is also
// kept inside the bitmap: around row 500 it would start at 400, but 512 - 200 = 312 is the last
// start that fits.
TEST(PrintLayout, RegionIsWhatTheImageWindowShows) {
    struct Case {
        const char *name;
        DisplayRecord display;
        PrintRegion region;
    };
    const Case cases[] = {
        {"view around the centre", View(512, 512, 300, 200, 1, 256, 256), {106, 156, 300, 200}},
        {"view wider than the bitmap: the whole bitmap",
         View(256, 128, 600, 400, 1, 128, 64),
         {0, 0, 256, 128}},
        {"centre near the left and top edges",
         View(512, 512, 300, 200, 1, 10, 500),
         {0, 312, 300, 200}},
        {"zoom 4: a quarter of the view",
         View(512, 512, 300, 200, 4, 256, 256),
         {219, 231, 74, 50}},
        {"zoom -2: twice the view, at most the bitmap",
         View(512, 512, 256, 200, -2, 256, 256),
         {0, 56, 512, 400}},
        {"odd half sizes give even regions",
         View(512, 512, 301, 203, 2, 256, 256),
         {181, 206, 150, 100}},
        {"view not laid out", View(512, 512, 0, 0, 1, 256, 256), {256, 256, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintRegion r = PrintRegionOf(c.display);
        EXPECT_EQ(r.x0, c.region.x0);
        EXPECT_EQ(r.y0, c.region.y0);
        EXPECT_EQ(r.width, c.region.width);
        EXPECT_EQ(r.height, c.region.height);
    }
}

// The factor is the smaller of two quotients, both rounded down: 2400 / 256 = 9 across and 2000 /
// 256 = 7 down give 7. It is 0 when the region is too wide, when the text ends below the page (200
// - 300 is negative) and for an empty region, where there is nothing to divide by.
TEST(PrintLayout, ScaleIsTheLargestWholeFactorThatFits) {
    struct Case {
        const char *name;
        int32_t pageW, pageH, top, w, h, scale;
    };
    const Case cases[] = {
        {"256 square, 2400 wide, 2000 left below the text", 2400, 2300, 300, 256, 256, 7},
        {"height decides", 5000, 1300, 300, 100, 100, 10},
        {"width decides", 1000, 5300, 300, 100, 100, 10},
        {"region wider than the page", 2400, 9000, 300, 2600, 100, 0},
        {"text running past the page", 2400, 200, 300, 100, 100, 0},
        {"empty region", 2400, 3000, 300, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintScale(c.pageW, c.pageH, c.top, c.w, c.h), c.scale);
    }
}

TEST(PrintLayout, TextBlockCentreLineAndPicturePlaces) {
    SlotFixture slot(16, {98, 80, 4}, [](long long i) { return double(i % 1000); },
                     {"RA---TAN", "DEC--TAN", "VELO-LSR"});
    slot.descriptor.Axis(0, "RA---TAN", 187.5, 51, -1.0f / 3600)
        .Axis(1, "DEC--TAN", 0, 41, 1.0f / 3600)
        .Axis(2, "VELO-LSR", 1500, 1, 10);
    ImageRecord &r = slot.record();
    FStringSetText(r.object, "M87");
    FStringSetText(r.dateObs, "1994-03-12");
    r.dataMax = 1000;
    r.dataMin = -3.25f;
    r.equinox = 1950;
    // The record holds the same axis values as the descriptor, in arrays of its own. Sky
    // increments are in degrees here and printed in arcseconds, -1/3600 as -1.000, while the
    // velocity step stays 10.
    const double crval[] = {187.5, 0, 1500};
    const float crpix[] = {51, 41, 1}, cdelt[] = {-1.0f / 3600, 1.0f / 3600, 10};
    for (int i = 0; i < 3; ++i) {
        r.crval[i] = crval[i];
        r.crpix[i] = crpix[i];
        r.cdelt[i] = cdelt[i];
    }
    DisplayRecord &d = slot.display();
    d.bitmapWidth = 100;
    d.bitmapHeight = 80;
    d.viewWidth = 60;
    d.viewHeight = 40;
    d.zoom = 1;
    // Centres count from 0, so (50, 40) is pixel (51, 41), the reference pixel, and its 187.5
    // degrees / 15 print as 12 h 30 m.
    d.centreX = 50;
    d.centreY = 40;
    d.plane = 3;

    PrintPage page = LayoutPrintPage(r, d, {50, 20, 2400, 3000});
    const std::vector<std::string> want = {
        r.fileName,
        "object = M87  ",
        "max. value = 1000.000000    min value = -3.250000 ",
        "Observing date = 1994-03-12  coordinate epoch= 1950.0",
        " Axis  type     dim     value      ref. pix   inc.      rot.   ",
        "   1 RA---TAN   98  12 30 0.0000      51.0   -1.000     0.0",
        "   2 DEC--TAN   80  00 00  0.000      41.0    1.000     0.0",
        "   3 VELO-LSR    4          1500       1.0       10     0.0",
        "center = RA  12 30 0.0000 DEC  00 00  0.000 (60 x 40) pixels",
    };
    ASSERT_EQ(page.texts.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(want[k]);
        EXPECT_EQ(page.texts[k].text, want[k]);
        EXPECT_EQ(page.texts[k].x, 200);
        EXPECT_EQ(page.texts[k].y, 50 * static_cast<int32_t>(k + 1));
    }
    EXPECT_EQ(page.pictureY, 500);
    EXPECT_EQ(page.scale, 40);  // min(2400 / 60, 2500 / 40)
    EXPECT_EQ(page.region.x0, 20);
    EXPECT_EQ(page.region.y0, 20);
}

// The position is that of the display's centre, not of the region's middle: around column 97 the
// region is pushed back to start at 100 - 20 = 80, yet pixel 98 is reported. The bitmap has 100
// columns and the image 98, so columns 98 and 99 have no pixel behind them. Planes count from 0,
// which makes 3 the last of 4.
TEST(PrintLayout, CentreOutsideTheDataIsAnInvalidPosition) {
    struct Case {
        const char *name;
        int16_t centreX, centreY, plane;
        const char *line;
    };
    const Case cases[] = {
        {"inside", 97, 79, 3, "center = RA  11 19 30.0000 DEC  09 45  0.000 (20 x 10) pixels"},
        {"column of the bitmap beyond the image", 98, 40, 0,
         "center = Invalid  Position (20 x 10) pixels"},
        {"plane beyond the cube", 50, 40, 4, "center = Invalid  Position (20 x 10) pixels"},
    };
    SlotFixture slot(8, {98, 80, 4}, [](long long) { return 1.0; }, {"RA---CAR", "DEC--CAR"});
    // A plate carree about the equator: pixel (98, 80) lies at 187.5 - 47 x 0.375 = 169.875
    // degrees of RA and 39 x 0.25 = 9.75 degrees of DEC.
    slot.descriptor.Axis(0, "RA---CAR", 187.5, 51, -0.375f).Axis(1, "DEC--CAR", 0, 41, 0.25f);
    DisplayRecord &d = slot.display();
    d.bitmapWidth = 100;
    d.bitmapHeight = 80;
    d.viewWidth = 20;
    d.viewHeight = 10;
    d.zoom = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.centreX = c.centreX;
        d.centreY = c.centreY;
        d.plane = c.plane;
        EXPECT_EQ(PrintCentreLine(slot.record(), d, PrintRegionOf(d)), c.line);
    }
    // Flipped, the top bitmap row is the image's first: pixel (98, 1), 40 x 0.25 degrees
    // south of the reference.
    d.flipShown = 1;
    d.centreX = 97;
    d.centreY = 79;
    d.plane = 3;
    EXPECT_EQ(PrintCentreLine(slot.record(), d, PrintRegionOf(d)),
              "center = RA  11 19 30.0000 DEC -10 00  0.000 (20 x 10) pixels");
    d.flipShown = 0;
    // A zeroed record has no image to take coordinates from; the size still comes from the region
    // passed in.
    ImageRecord none;
    std::memset(&none, 0, sizeof none);
    EXPECT_EQ(PrintCentreLine(none, d, {0, 0, 4, 2}), "center = Invalid  Position (4 x 2) pixels");
}

// The bar starts two lines of 50 below the picture and needs a line for itself and one for its
// labels. A height of 250 puts it at 300 + 2500 + 100 = 2900, ending exactly at 3000; 251 would
// put it at 2910, so it is left out.
TEST(PrintLayout, AColourBarGoesTwoLinesBelowThePictureWhenThereIsRoom) {
    ShownScale shown;
    std::memset(&shown, 0, sizeof shown);
    RecordShownScale(&shown, 0, 0, 100, nullptr);  // linear over raw 0..100, scale 1
    const PrinterMetrics metrics = {50, 20, 2400, 3000};
    struct Case {
        const char *name;
        int32_t pictureY, scale, height;  // the picture's top, scale and region height
        bool valid;
        int32_t barY;  // 0: no bar
    };
    const Case cases[] = {{"room below", 300, 10, 100, true, 300 + 1000 + 100},
                          {"just room for bar and labels", 300, 10, 250, true, 2900},
                          {"no room", 300, 10, 251, true, 0},
                          {"no picture", 300, 0, 100, true, 0},
                          {"nothing mapped yet", 300, 10, 100, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintPage page;
        page.region = {0, 0, 200, c.height};
        page.pictureY = c.pictureY;
        page.scale = c.scale;
        shown.valid = c.valid ? 1 : 0;
        LayoutPrintColorBar(&page, shown, metrics);
        EXPECT_EQ(page.colorBarY, c.barY);
        EXPECT_EQ(page.colorBarHeight, c.barY ? 50 : 0);
        if (!c.barY) {
            EXPECT_TRUE(page.colorBarTexts.empty());
            continue;
        }
        ASSERT_EQ(page.colorBarTexts.size(), 5u);
        const char *texts[] = {"0", "25", "50", "75", "100"};
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(page.colorBarTexts[k].text, texts[k]);
            EXPECT_EQ(page.colorBarTexts[k].y, c.barY + 50 + 12);
            // Characters are 20 wide, so each label must start and end within the picture's 200 x
            // 10 = 2000.
            EXPECT_GE(page.colorBarTexts[k].x, 0);
            EXPECT_LE(page.colorBarTexts[k].x + 20 * int32_t(page.colorBarTexts[k].text.size()),
                      2000);
        }
        EXPECT_EQ(page.colorBarTexts[0].x, 0);  // the ends kept on the picture's width
        EXPECT_EQ(page.colorBarTexts[4].x, 2000 - 60);
    }
}

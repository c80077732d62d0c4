/*
 * Checks how the image window is laid out, painted, scrolled and clicked, using plain records and
 * a small bitmap in memory. LayoutImageWindow settles the view size and leaves it in layoutWidth
 * and layoutHeight. PlanImagePaint turns view, zoom and centre into a region of the bitmap, and
 * leaves the origin in the record and the region's size in drawnWidth and drawnHeight. Scrolling
 * by pages and PixelUnderPoint build on those results, so the tests plan a paint before they page
 * or click. Bitmap rows count from the bottom while screen rows and the vertical scroll bar count
 * from the top, which is why many expected values are mirrored.
 */
#include "ui/imagewindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/dib.h"
#include "pixels/slots.h"

namespace {

// Gives a record centred on its bitmap with the other fields zero. The memset is needed because d
// is declared without an initialiser; view, client size and flip stay zero until a test sets them.
DisplayRecord Record(int32_t bitmapW, int32_t bitmapH, int16_t zoom) {
    DisplayRecord d;
    std::memset(&d, 0, sizeof d);
    d.bitmapWidth = bitmapW;
    d.bitmapHeight = bitmapH;
    d.zoom = zoom;
    d.dibSlot = bitmapW > 0 ? 1 : 0;  // only tested for being non-zero by the layout
    d.centreX = bitmapW / 2;
    d.centreY = bitmapH / 2;
    return d;
}

// A bitmap whose pixel (column c, row r from the bottom) holds colour index r x w + c + 1,
// and whose colour entry i is (blue i, green 0, red 255 - i).
struct TestBitmap {
    // Rows are packed w bytes apart without padding. The largest index is w x h, which must stay
    // below 128 to have a colour entry: the bitmaps used here reach 8 x 4 = 32 and 10 x 8 = 80.
    // Within that limit each pixel has a colour of its own, so a colour read back names one column
    // and row.
    TestBitmap(int16_t w, int16_t h) : w(w), h(h), slot(MemAlloc(kDibPixelsOffset + w * h)) {
        uint8_t *dib = static_cast<uint8_t *>(MemLock(slot));
        WriteDibHeader(dib, w, h);
        for (int i = 0; i < 128; ++i) {
            uint8_t *e = DibColorEntry(dib, i);
            e[0] = static_cast<uint8_t>(i);
            e[1] = 0;
            e[2] = static_cast<uint8_t>(255 - i);
        }
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                DibPixels(dib)[r * w + c] = static_cast<uint8_t>(r * w + c + 1);
        MemUnlock(slot);
    }
    ~TestBitmap() { MemFree(slot); }
    // Gives the opaque 32-bit colour expected for a bitmap pixel, with red in bits 16 to 23 and
    // blue in the low byte. For w = 8, pixel (2, 1) has index 1 x 8 + 2 + 1 = 11, so red is 244
    // and blue 11.
    uint32_t Colour(int c, int r) const {
        int i = r * w + c + 1;
        return 0xff000000u | uint32_t(255 - i) << 16 | uint32_t(i);
    }
    std::vector<uint32_t> Render(const PaintRegion &region) const {
        // The buffer starts at 0, which has no alpha and so equals neither the background nor a
        // bitmap colour. A pixel the renderer leaves unwritten therefore fails the comparison.
        std::vector<uint32_t> out(size_t(region.dstWidth) * region.dstHeight, 0);
        const uint8_t *dib = static_cast<const uint8_t *>(MemLock(slot));
        RenderPaintRegion(dib, w, h, region, kBackground, out.data(), region.dstWidth);
        MemUnlock(slot);
        return out;
    }
    // Its green is 0x80 while the bitmap's colours have green 0, so background cannot be taken for
    // a pixel.
    static constexpr uint32_t kBackground = 0xff808080u;
    int16_t w, h;
    int16_t slot;
};

// Notes the order of the calls made on it and keeps the last layout placed. The two bars have
// different thicknesses, 16 and 17, so that a mix-up of vertical and horizontal shows in the
// sizes.
struct RecordingFrame : ImageWindowFrame {
    void ScrollBarMetrics(int16_t *v, int16_t *h) override {
        *v = 16;
        *h = 17;
    }
    void EraseMainWindow() override { calls.push_back("erase"); }
    void Place(const ImageWindowLayout &l) override {
        calls.push_back("place");
        placed = l;
    }
    std::vector<std::string> calls;
    ImageWindowLayout placed = {};
};

}  // namespace

TEST(ImageWindowLayout, SizesAndScrollRangesTable) {
    struct Case {
        const char *name;
        int32_t bitmapW, bitmapH;
        int16_t zoom, clientW, clientH, viewLeft, viewTop;
        int16_t viewW, viewH, windowW, windowH;
        int32_t hMin, hMax, vMin, vMax;
        int16_t x, y;  // the window, centred in the room when the picture is smaller
    };
    // Bars are 16 pixels thick both ways.
    const Case cases[] = {
        {"zoom 1, 300 x 200 area in a 512 bitmap", 512, 512, 1, 416, 216, 100, 0, 300, 200, 316,
         216, 150, 362, 100, 412, 100, 0},
        {"zoom 4 cuts 301 x 203 to 300 x 200 first", 512, 512, 4, 401, 203, 100, 0, 284, 184, 300,
         200, 35, 477, 23, 489, 100, 1},
        {"zoom -2, 600 x 600 view, no bars", 512, 512, -2, 700, 600, 100, 0, 256, 256, 256, 256,
         256, 256, 256, 256, 272, 172},
        {"view larger than the bitmap shrinks to it", 200, 100, 1, 900, 600, 100, 0, 200, 100, 200,
         100, 100, 100, 50, 50, 400, 250},
        {"only the horizontal bar needed", 1000, 100, 1, 600, 400, 100, 0, 500, 100, 500, 116, 250,
         750, 50, 50, 100, 142},
        {"odd view height rounded up", 512, 512, 1, 416, 215, 100, 0, 300, 200, 316, 216, 150, 362,
         100, 412, 100, 0},
        {"below a toolbar", 512, 512, 1, 416, 246, 100, 30, 300, 200, 316, 216, 150, 362, 100, 412,
         100, 30},
        {"no bitmap: the whole area, no bars", 0, 0, 1, 400, 300, 100, 0, 300, 300, 300, 300, 0, 0,
         0, 0, 100, 0},
        // 4096 x 16 pixels is beyond 16 bits: wrapped, the image would seem to fit.
        {"zoom 16 on a wide bitmap keeps its bars", 4096, 4096, 16, 916, 616, 100, 0, 800, 592, 816,
         608, 25, 4071, 18, 4078, 100, 4},
        {"a bitmap 40000 wide scrolls past 16 bits", 40000, 10, 1, 600, 400, 100, 0, 500, 10, 500,
         26, 250, 39750, 5, 5, 100, 187},
        {"and at zoom 16, 640000 pixels on screen", 40000, 10, 16, 916, 616, 100, 0, 816, 160, 816,
         176, 25, 39975, 5, 5, 100, 220},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Record(c.bitmapW, c.bitmapH, c.zoom);
        d.clientWidth = c.clientW;
        d.clientHeight = c.clientH;
        d.viewLeft = c.viewLeft;
        d.viewTop = c.viewTop;
        ImageWindowLayout l = LayoutImageWindow(&d, 16, 16);
        EXPECT_EQ(d.viewWidth, c.viewW);
        EXPECT_EQ(d.viewHeight, c.viewH);
        // The same size is expected in the shared layout variables as in the record, since
        // PlanImagePaint limits its destination by them.
        EXPECT_EQ(layoutWidth, c.viewW);
        EXPECT_EQ(layoutHeight, c.viewH);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(layoutX, c.x);
        EXPECT_EQ(layoutY, c.y);
        EXPECT_EQ(l.width, c.windowW);
        EXPECT_EQ(l.height, c.windowH);
        EXPECT_EQ(l.hMin, c.hMin);
        EXPECT_EQ(l.hMax, c.hMax);
        EXPECT_EQ(l.vMin, c.vMin);
        EXPECT_EQ(l.vMax, c.vMax);
        EXPECT_EQ(l.hPos, d.centreX);
        // centreY counts rows from the bottom and the bar runs from the top, so the bar position
        // is the bitmap height less the centre.
        EXPECT_EQ(l.vPos, d.bitmapHeight - d.centreY);
    }
}

TEST(ImageWindowLayout, AWideBitmapScrollsPaintsAndClicksAtItsFarEnd) {
    // A width of 40000 is past 32767, the largest signed 16-bit value, so positions near the right
    // end check that centres, origins and bar positions are held in wider types.
    DisplayRecord d = Record(40000, 10, 1);
    d.clientWidth = 600;
    d.clientHeight = 400;
    d.viewLeft = 100;
    LayoutImageWindow(&d, 16, 16);  // a view of 500 x 10
    int32_t bar = 0;
    // SB_BOTTOM has the same value as SB_RIGHT in the Windows headers, so for the horizontal bar
    // it means the right end: 40000 - 500 / 2 = 39750.
    ASSERT_EQ(ScrollImageHorizontal(&d, SB_BOTTOM, 0, &bar), 1);
    EXPECT_EQ(d.centreX, 39750);
    EXPECT_EQ(bar, 39750);
    ASSERT_EQ(ScrollImageHorizontal(&d, SB_THUMBPOSITION, 35000, &bar), 1);
    EXPECT_EQ(d.centreX, 35000);
    const PaintRegion region = PlanImagePaint(&d);
    // Half the view is 250, so a centre of 35000 starts the region at 34750. The last screen
    // column, 499, is then bitmap column 34750 + 499 = 35249, and the top screen row is the
    // highest of 10 rows, row 9.
    EXPECT_EQ(region.srcX, 34750);
    EXPECT_EQ(region.srcWidth, 500);
    EXPECT_EQ(d.originX, 34750);
    int32_t x = 0, y = 0;
    PixelUnderPoint(d, 499, 0, &x, &y);
    EXPECT_EQ(x, 35249);
    EXPECT_EQ(y, 9);
}

TEST(ImageWindowLayout, SizeImageWindowErasesThenPlacesThroughTheFrame) {
    // Only the address of tag matters: it is the key under which the frame is registered.
    int tag;
    RecordingFrame frame;
    InitImageSlots();
    DisplayRecord &d = displayRecords[1];
    d.bitmapWidth = d.bitmapHeight = 512;
    d.dibSlot = 1;
    d.clientWidth = 416;
    d.clientHeight = 217;
    d.viewLeft = 100;
    SizeImageWindow(&tag, 1);  // no frame yet: nothing
    EXPECT_EQ(d.viewWidth, 0);

    RegisterImageWindowFrame(&tag, &frame);
    // Slots 2 and -1 must return before the frame is touched, which the empty call list confirms.
    SizeImageWindow(&tag, 2);
    SizeImageWindow(&tag, -1);
    EXPECT_TRUE(frame.calls.empty());
    SizeImageWindow(&tag, 1);
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"erase", "place"}));
    EXPECT_EQ(d.viewWidth, 300);  // 416 - 100 - 16
    // The height loses the horizontal bar's 17 pixels, 217 - 17 = 200, and the placed window adds
    // them back to give 217.
    EXPECT_EQ(d.viewHeight, 200);
    EXPECT_EQ(frame.placed.vBar, 16);
    EXPECT_EQ(frame.placed.hBar, 17);
    EXPECT_EQ(frame.placed.height, 217);
    // The frame lives on this function's stack, so its registration has to be gone before the test
    // returns.
    UnregisterImageWindowFrame(&tag);
    FreeImageSlots(nullptr);
}

TEST(ImageWindowPaint, RegionAroundTheCentreTable) {
    struct Case {
        const char *name;
        int16_t zoom, viewW, viewH, centreX, centreY;
        int16_t srcX, srcY, srcW, srcH, dstW, dstH;
    };
    // At zoom 1 a centre of 256 with a view of 300 starts at 256 - 150 = 106. At zoom 2 the same
    // view covers 150 bitmap pixels and starts at 256 - 75 = 181. Near a corner the start is held
    // at 0, or at 512 - 300 = 212. With an odd width of 301 the half is rounded down to 150, so a
    // start of 212 ends one column past the bitmap.
    const Case cases[] = {
        {"zoom 1 centred", 1, 300, 200, 256, 256, 106, 156, 300, 200, 300, 200},
        {"zoom 1 near the lower-left corner", 1, 300, 200, 10, 10, 0, 0, 300, 200, 300, 200},
        {"zoom 1 near the upper-right corner", 1, 300, 200, 500, 500, 212, 312, 300, 200, 300, 200},
        {"zoom 2", 2, 300, 200, 256, 256, 181, 206, 150, 100, 300, 200},
        {"zoom -2 shows the whole bitmap", -2, 256, 256, 256, 256, 0, 0, 512, 512, 256, 256},
        {"zoom 0 counts as 1", 0, 300, 200, 256, 256, 106, 156, 300, 200, 300, 200},
        {"odd width: the last column may lie past the edge", 1, 301, 200, 500, 256, 212, 156, 301,
         200, 301, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Record(512, 512, c.zoom);
        // Both the record and the shared layout size are set, because the destination is limited
        // by the latter and a value left by another test would change the result.
        d.viewWidth = layoutWidth = c.viewW;
        d.viewHeight = layoutHeight = c.viewH;
        d.centreX = c.centreX;
        d.centreY = c.centreY;
        PaintRegion r = PlanImagePaint(&d);
        EXPECT_EQ(r.srcX, c.srcX);
        EXPECT_EQ(r.srcY, c.srcY);
        EXPECT_EQ(r.srcWidth, c.srcW);
        EXPECT_EQ(r.srcHeight, c.srcH);
        EXPECT_EQ(r.dstWidth, c.dstW);
        EXPECT_EQ(r.dstHeight, c.dstH);
        EXPECT_EQ(drawnWidth, c.srcW);
        EXPECT_EQ(drawnHeight, c.srcH);
        EXPECT_EQ(d.originX, c.srcX);
        EXPECT_EQ(d.originY, c.srcY);
    }
}

TEST(ImageWindowPaint, DestinationLimitedByTheLastLayout) {
    DisplayRecord d = Record(512, 512, 1);
    d.viewWidth = 300;
    d.viewHeight = 200;
    layoutWidth = 280;
    layoutHeight = 0;  // never laid out: still one pixel
    // The width is the smaller of 300 and 280. The height limit of 0 is raised to 1, so the
    // destination is not empty.
    PaintRegion r = PlanImagePaint(&d);
    EXPECT_EQ(r.dstWidth, 280);
    EXPECT_EQ(r.dstHeight, 1);
}

TEST(ImageWindowPaint, RendersEveryZoomFromTheBitmapRows) {
    TestBitmap bmp(8, 4);
    struct Case {
        const char *name;
        PaintRegion region;
        // Expected (column, row) of the bitmap under screen pixel (dx, dy); -1 = background.
        std::function<std::pair<int, int>(int, int)> under;
    };
    // A region lists source x, y, width and height, then destination width and height, then zoom.
    // The top screen row is the region's highest bitmap row: for source y 2 and height 2 that is
    // row 3, and at zoom 4 the row drops by one after four screen rows. At zoom -2 screen rows 0
    // and 1 take bitmap rows 3 and 1.
    const Case cases[] = {
        {"zoom 1, whole bitmap, bottom row last",
         {0, 0, 8, 4, 8, 4, 1},
         [](int dx, int dy) { return std::make_pair(dx, 3 - dy); }},
        {"zoom 1 from a corner, unscaled",
         {2, 1, 4, 2, 4, 2, 1},
         [](int dx, int dy) { return std::make_pair(2 + dx, 2 - dy); }},
        {"zoom 2: squares of 2 x 2",
         {0, 0, 4, 2, 8, 4, 2},
         [](int dx, int dy) { return std::make_pair(dx / 2, 1 - dy / 2); }},
        {"zoom 4",
         {4, 2, 2, 2, 8, 8, 4},
         [](int dx, int dy) { return std::make_pair(4 + dx / 4, 3 - dy / 4); }},
        {"zoom -2: every second pixel",
         {0, 0, 8, 4, 4, 2, -2},
         [](int dx, int dy) { return std::make_pair(2 * dx, 3 - 2 * dy); }},
        {"zoom -4",
         {0, 0, 8, 4, 2, 1, -4},
         [](int dx, int dy) { return std::make_pair(4 * dx, 3 - 4 * dy); }},
        {"zoom 1 past the right and top edges",
         {6, 2, 3, 3, 3, 3, 1},
         [](int dx, int dy) {
             // Screen row 0 maps to row 4 and screen column 2 to column 8, both just outside the 8
             // x 4 bitmap, so background is expected there.
             int c = 6 + dx, r = 4 - dy;
             return c >= 8 || r >= 4 ? std::make_pair(-1, -1) : std::make_pair(c, r);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out = bmp.Render(c.region);
        for (int dy = 0; dy < c.region.dstHeight; ++dy)
            for (int dx = 0; dx < c.region.dstWidth; ++dx) {
                std::pair<int, int> p = c.under(dx, dy);
                uint32_t want = p.first < 0 ? TestBitmap::kBackground
                                            : bmp.Colour(p.first, p.second);
                ASSERT_EQ(out[size_t(dy) * c.region.dstWidth + dx], want) << dx << "," << dy;
            }
    }
}

TEST(ImageWindowScroll, StepsAndLimitsTable) {
    struct Case {
        const char *name;
        bool vertical;
        int16_t zoom, code, thumb;
        int16_t handled, centre, bar;
    };
    // Bitmap 512 x 512, view 300 x 200 at zoom 1 (150 x 100 at zoom 2), centre 256, 256.
    const Case cases[] = {
        {"line right", false, 1, SB_LINERIGHT, 0, 1, 271, 271},
        {"line left", false, 1, SB_LINELEFT, 0, 1, 241, 241},
        {"page right stops at the limit", false, 1, SB_PAGERIGHT, 0, 1, 362, 362},
        {"page left stops at half the view", false, 1, SB_PAGELEFT, 0, 1, 150, 150},
        {"left edge", false, 1, SB_LEFT, 0, 1, 150, 150},
        {"right edge", false, 1, SB_RIGHT, 0, 1, 362, 362},
        {"thumb", false, 1, SB_THUMBPOSITION, 300, 1, 300, 300},
        {"thumb tracking changes nothing", false, 1, SB_THUMBTRACK, 300, 0, 256, -1},
        {"end of scroll changes nothing", false, 1, SB_ENDSCROLL, 0, 0, 256, -1},
        {"line steps are bitmap pixels at any zoom", false, 2, SB_LINERIGHT, 0, 1, 271, 271},
        {"pages are half the drawn width", false, 2, SB_PAGELEFT, 0, 1, 181, 181},
        {"line down lowers the centre", true, 1, SB_LINEDOWN, 0, 1, 241, 271},
        {"line up", true, 1, SB_LINEUP, 0, 1, 271, 241},
        {"bottom shows the lowest rows", true, 1, SB_BOTTOM, 0, 1, 100, 412},
        {"top shows the highest rows", true, 1, SB_TOP, 0, 1, 412, 100},
        {"page down", true, 1, SB_PAGEDOWN, 0, 1, 156, 356},
        {"vertical thumb", true, 1, SB_THUMBPOSITION, 400, 1, 112, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Record(512, 512, c.zoom);
        d.viewWidth = layoutWidth = 300;
        d.viewHeight = layoutHeight = 200;
        PlanImagePaint(&d);  // sets the drawn size that pages use
        // The start value -1 is not a position a bar can take, so finding it afterwards shows that
        // an ignored scroll code left the output alone.
        int32_t bar = -1;
        if (c.vertical) {
            EXPECT_EQ(ScrollImageVertical(&d, c.code, c.thumb, &bar), c.handled);
            EXPECT_EQ(d.centreY, c.centre);
        } else {
            EXPECT_EQ(ScrollImageHorizontal(&d, c.code, c.thumb, &bar), c.handled);
            EXPECT_EQ(d.centreX, c.centre);
        }
        EXPECT_EQ(bar, c.bar);
    }
}

TEST(ImageWindowClick, ClickSelectsThePixelDrawnThere) {
    // Wherever the view is clicked, at every zoom, the pixel selected is the one painted
    // under the mouse.
    TestBitmap bitmap(10, 8);
    for (int16_t zoom : {1, 2, 4, 16, -2, -4})
        for (int16_t client : {int16_t(640), int16_t(40)}) {
            SCOPED_TRACE(std::to_string(zoom) + " in " + std::to_string(client));
            // The fixture's middle column is 5; moving the centre to 6 below asks for a view off
            // the middle wherever the window is too small for the whole bitmap.
            DisplayRecord d = Record(10, 8, zoom);
            d.dibSlot = bitmap.slot;
            d.clientWidth = client;
            d.clientHeight = static_cast<int16_t>(client * 3 / 4);
            d.centreX = 6;
            LayoutImageWindow(&d, 16, 16);
            PaintRegion region = PlanImagePaint(&d);
            std::vector<uint32_t> picture = bitmap.Render(region);
            for (int my = 0; my < region.dstHeight; ++my)
                for (int mx = 0; mx < region.dstWidth; ++mx) {
                    // If PixelUnderPoint left these values in place, Colour(-1, -1) would have a
                    // non-zero green byte and match no pixel of the picture.
                    int32_t x = -1, y = -1;
                    PixelUnderPoint(d, mx, my, &x, &y);
                    // Rendering and hit testing are compared through colour alone. As the bitmap's
                    // colours are distinct, equality means that the selected column and row are
                    // exactly the ones painted at this point.
                    ASSERT_EQ(picture[size_t(my) * region.dstWidth + mx], bitmap.Colour(x, y))
                        << "at " << mx << "," << my;
                }
        }
}

TEST(ImageWindowClick, PixelUnderPointTable) {
    struct Case {
        const char *name;
        int16_t zoom, flip;
        int mx, my;
        int16_t x, y;
    };
    // Bitmap 512 x 512, view 300 x 200 (zoom 1: region from 106, 156; zoom 2: from 181, 206).
    const Case cases[] = {
        {"left edge gives originX", 1, 0, 0, 100, 106, 255},
        {"bottom row gives originY", 1, 0, 50, 199, 156, 156},
        {"top row gives the highest row drawn", 1, 0, 50, 0, 156, 355},
        {"right edge gives the last column drawn", 1, 0, 299, 100, 405, 255},
        {"flipped: bottom row counts from the top", 1, 1, 50, 199, 156, 355},
        {"flipped: top row", 1, 1, 50, 0, 156, 156},
        {"zoom 2: both screen pixels of a bitmap pixel", 2, 0, 3, 0, 182, 305},
        {"zoom 2: first column", 2, 0, 1, 199, 181, 206},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = Record(512, 512, c.zoom);
        d.viewWidth = layoutWidth = 300;
        d.viewHeight = layoutHeight = 200;
        d.centreX = d.centreY = 256;
        PlanImagePaint(&d);
        // Set after the paint is planned: the flip changes the row PixelUnderPoint reports and not
        // the region drawn.
        d.flipShown = c.flip;
        int32_t x = 0, y = 0;
        PixelUnderPoint(d, c.mx, c.my, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

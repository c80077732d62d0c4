/*
 * Works out where the image window goes, which part of the bitmap it shows, how that part is
 * painted, and how scrolling and clicks map to bitmap pixels. A layout stores the view size in the
 * display record and the layout globals. PlanImagePaint takes the visible rectangle from that view
 * and the centre, and keeps its size in drawnWidth and drawnHeight and its corner in the record.
 * Page scrolling and PixelUnderPoint read these, so a layout and a paint of the same display must
 * come first. The globals are shared by all displays and hold the last one's values.
 */
#include "ui/imagewindow.h"

#include <algorithm>
#include <vector>

#include "display/dib.h"
#include "pixels/slots.h"

int32_t drawnWidth = 0, drawnHeight = 0;
int16_t layoutWidth = 0, layoutHeight = 0;
int16_t layoutX = 0, layoutY = 0;

namespace {

struct FrameEntry {
    WindowRef window;
    ImageWindowFrame *frame;
};
// The frames are borrowed pointers: a window must be unregistered before its frame is destroyed,
// or SizeImageWindow would call through a dead pointer.
std::vector<FrameEntry> imageFrames;

ImageWindowFrame *FindFrame(WindowRef window) {
    for (const FrameEntry &r : imageFrames)
        if (r.window == window) return r.frame;
    return nullptr;
}

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would turn negative.
int16_t ToI16(int32_t v) {
    return static_cast<int16_t>(std::max<int32_t>(INT16_MIN, std::min<int32_t>(INT16_MAX, v)));
}

int32_t ToI32(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

}  // namespace

// A negative zoom shrinks the picture: 300 screen pixels cover 1200 bitmap pixels at zoom -4, but
// 75 at zoom 4. The product is formed in 64 bits, so it cannot overflow before ToI32 limits it.
int32_t ScreenToBitmap(int32_t length, int16_t zoom) {
    if (zoom > 1) return length / zoom;
    if (zoom < 0) return ToI32(int64_t{length} * -zoom);
    return length;
}

int32_t BitmapToScreen(int32_t length, int16_t zoom) {
    if (zoom > 1) return ToI32(int64_t{length} * zoom);
    if (zoom < 0) return length / -zoom;
    return length;
}

ImageWindowLayout LayoutImageWindow(DisplayRecord *display, int16_t vBarMetric,
                                    int16_t hBarMetric) {
    ImageWindowLayout out = {};
    if (!display) return out;
    DisplayRecord &d = *display;
    const int16_t z = d.zoom;
    int32_t viewW = d.clientWidth - d.viewLeft;
    int32_t viewH = d.clientHeight - d.viewTop;
    // At zoom 4 a room of 803 becomes 800, so no partial bitmap pixel shows at the edge.
    if (z > 1) {  // whole bitmap pixels only
        viewW = viewW / z * z;
        viewH = viewH / z * z;
    }
    const int32_t imageW = BitmapToScreen(d.bitmapWidth, z);
    const int32_t imageH = BitmapToScreen(d.bitmapHeight, z);

    // Each bar that is not needed gives room that may make the other one unnecessary.
    int32_t vBar = vBarMetric, hBar = hBarMetric;
    // Two passes are needed because the horizontal bar is tested first. With a room of 100 x 100,
    // bars of 16 and an image of 90 x 84, the first pass drops only the vertical bar; the second
    // then finds 100 >= 90 and drops the horizontal one.
    for (int pass = 0; pass < 2; ++pass) {
        if (viewW - vBar >= imageW) hBar = 0;
        if (viewH - hBar >= imageH) vBar = 0;
    }

    const bool bitmap = d.dibSlot != 0;
    if (bitmap) {
        viewW = std::min(viewW, imageW + vBar);
        viewH = std::min(viewH, imageH + hBar);
    }
    viewW -= vBar;
    // A room narrower than the bar gives the view the bar's thickness instead of a negative width.
    if (viewW < 0) viewW = vBar;
    viewH -= hBar;
    if (viewH < 0) viewH = hBar;
    if (bitmap) {
        viewW = std::min(viewW, imageW);
        viewH = std::min(viewH, imageH);
    } else {
        viewW += vBar;
        viewH += hBar;
    }
    // Rounding up to even comes after the limits, so an image 301 rows high on screen gets a view
    // of 302. PlanImagePaint limits the source rows to the bitmap again.
    viewH = (viewH + 1) / 2 * 2;

    d.viewWidth = ToI16(viewW);
    d.viewHeight = ToI16(viewH);
    layoutWidth = d.viewWidth;
    layoutHeight = d.viewHeight;

    // Capping at half the bitmap keeps each minimum from passing its maximum. A 400 pixel view at
    // zoom 2 on a bitmap 1000 wide gives 100 and a range of 100 to 900; a view of the whole bitmap
    // gives 500 to 500, which hides the bar.
    int32_t halfW = std::min(ScreenToBitmap(d.viewWidth / 2, z), d.bitmapWidth / 2);
    int32_t halfH = std::min(ScreenToBitmap(d.viewHeight / 2, z), d.bitmapHeight / 2);

    out.vBar = ToI16(vBar);
    out.hBar = ToI16(hBar);
    out.width = ToI16(viewW + vBar);
    out.height = ToI16(viewH + hBar);
    // A picture smaller than the room it has sits in the middle of it.
    const int32_t roomW = d.clientWidth - d.viewLeft, roomH = d.clientHeight - d.viewTop;
    out.x = ToI16(d.viewLeft + (bitmap ? std::max<int32_t>(0, (roomW - out.width) / 2) : 0));
    out.y = ToI16(d.viewTop + (bitmap ? std::max<int32_t>(0, (roomH - out.height) / 2) : 0));
    layoutX = out.x;
    layoutY = out.y;
    out.hMin = halfW;
    out.hMax = d.bitmapWidth - halfW;
    out.vMin = halfH;
    out.vMax = d.bitmapHeight - halfH;
    out.hPos = d.centreX;
    out.vPos = ToI32(int64_t{d.bitmapHeight} - d.centreY);
    return out;
}

void RegisterImageWindowFrame(WindowRef window, ImageWindowFrame *frame) {
    for (FrameEntry &r : imageFrames)
        if (r.window == window) {
            r.frame = frame;
            return;
        }
    imageFrames.push_back({window, frame});
}

void UnregisterImageWindowFrame(WindowRef window) {
    imageFrames.erase(std::remove_if(imageFrames.begin(), imageFrames.end(),
                                     [window](const FrameEntry &r) { return r.window == window; }),
                      imageFrames.end());
}

void SizeImageWindow(WindowRef imageWindow, int16_t slot) {
    ImageWindowFrame *frame = FindFrame(imageWindow);
    // The slot test guards the index into displayRecords below.
    if (!frame || slot < 0 || slot >= kImageSlots) return;
    int16_t vBar = 0, hBar = 0;
    frame->ScrollBarMetrics(&vBar, &hBar);
    ImageWindowLayout layout = LayoutImageWindow(&displayRecords[slot], vBar, hBar);
    frame->EraseMainWindow();
    frame->Place(layout);
}

PaintRegion PlanImagePaint(DisplayRecord *display) {
    PaintRegion r = {};
    if (!display) return r;
    DisplayRecord &d = *display;
    const int16_t z = d.zoom == 0 ? 1 : d.zoom;
    const int32_t srcW = std::min(ScreenToBitmap(d.viewWidth, z), d.bitmapWidth);
    const int32_t srcH = std::min(ScreenToBitmap(d.viewHeight, z), d.bitmapHeight);
    drawnWidth = srcW;
    drawnHeight = srcH;

    // At zoom 4 a bitmap 100 wide could fill 400 screen pixels; a view of 200 from the last layout
    // cuts that to 200. The lower limit of 1 keeps the destination from being empty.
    int32_t dstW = std::min<int32_t>(d.viewWidth, d.bitmapWidth);
    int32_t dstH = std::min<int32_t>(d.viewHeight, d.bitmapHeight);
    if (z > 1) {
        dstW *= z;
        dstH *= z;
    }
    dstW = std::max<int32_t>(std::min<int32_t>(dstW, layoutWidth), 1);
    dstH = std::max<int32_t>(std::min<int32_t>(dstH, layoutHeight), 1);

    int64_t x0 = int64_t{d.centreX} - srcW / 2, y0 = int64_t{d.centreY} - srcH / 2;
    if (x0 <= 0) x0 = 0;
    if (y0 <= 0) y0 = 0;
    // On a bitmap 1000 wide with 400 columns drawn, a centre of 900 would start at 700 and is held
    // at 600. srcW is at most bitmapWidth, so this limit cannot undo the one at 0.
    x0 = std::min<int64_t>(x0, d.bitmapWidth - 2 * (srcW / 2));
    y0 = std::min<int64_t>(y0, d.bitmapHeight - 2 * (srcH / 2));

    r.srcX = static_cast<int32_t>(x0);
    r.srcY = static_cast<int32_t>(y0);
    r.srcWidth = srcW;
    r.srcHeight = srcH;
    r.dstWidth = ToI16(dstW);
    r.dstHeight = ToI16(dstH);
    r.zoom = z;
    // PixelUnderPoint starts from this corner, so it has to change with every planned paint.
    d.originX = r.srcX;
    d.originY = r.srcY;
    return r;
}

void RenderPaintRegion(const uint8_t *dib, int32_t bitmapWidth, int32_t bitmapHeight,
                       const PaintRegion &region, uint32_t background, uint32_t *out,
                       int64_t outStride) {
    if (!dib || !out || region.dstWidth <= 0 || region.dstHeight <= 0) return;
    uint32_t colors[256];
    // Entries past the used colours stay opaque black, so a pixel with such an index still finds a
    // defined colour.
    for (int i = 0; i < 256; ++i) colors[i] = 0xff000000u;
    uint32_t used = std::min<uint32_t>(DibColorsUsed(dib), kColorCount);
    for (uint32_t i = 0; i < used; ++i) {
        const uint8_t *e = dib + kDibHeaderSize + 4 * i;  // blue, green, red, 0
        colors[i] = 0xff000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    }
    const uint8_t *pixels = dib + kDibPixelsOffset;
    const bool unscaled = region.zoom == 1;
    const int32_t dstW = region.dstWidth, dstH = region.dstHeight;
    const int32_t srcW = std::max<int32_t>(region.srcWidth, 1);
    const int32_t srcH = std::max<int32_t>(region.srcHeight, 1);

    // The source column of every screen column, -1 beyond the bitmap.
    std::vector<int32_t> column(static_cast<size_t>(dstW));
    // Worked out once for all rows. With 100 source columns on 400 screen pixels, dx 0 to 3 give
    // the first column and dx 4 the second; with 400 on 100, each step skips three columns.
    for (int32_t dx = 0; dx < dstW; ++dx) {
        int64_t c = int64_t{region.srcX} + (unscaled ? dx : int64_t{dx} * srcW / dstW);
        column[static_cast<size_t>(dx)] = c >= 0 && c < bitmapWidth ? static_cast<int32_t>(c) : -1;
    }
    // With srcY 10, 50 source rows and 200 screen rows, dy 0 reads row 59 and dy 199 reads row 10.
    for (int32_t dy = 0; dy < dstH; ++dy) {
        // The top screen row shows the region's top row; bitmap rows count from the bottom.
        int64_t row = unscaled ? int64_t{region.srcY} + dstH - 1 - dy
                               : int64_t{region.srcY} + srcH - 1 - int64_t{dy} * srcH / dstH;
        uint32_t *line = out + dy * outStride;
        if (row < 0 || row >= bitmapHeight) {
            std::fill(line, line + dstW, background);
            continue;
        }
        // Rows lie bitmapWidth bytes apart, one byte a pixel with no padding, so bitmapWidth must
        // be the stored row length.
        const uint8_t *src = pixels + row * bitmapWidth;
        for (int32_t dx = 0; dx < dstW; ++dx) {
            int32_t c = column[static_cast<size_t>(dx)];
            line[dx] = c < 0 ? background : colors[src[c]];
        }
    }
}

namespace {

// The new position for a bar notification; false for codes that change nothing. The
// bottom is 16384, as it always was, or the bitmap's length when that is larger.
bool Step(int64_t *pos, int16_t code, int32_t thumb, int32_t page, int32_t length) {
    switch (code) {
    case SB_LINEUP: *pos -= 15; return true;
    case SB_LINEDOWN: *pos += 15; return true;
    case SB_PAGEUP: *pos -= page; return true;
    case SB_PAGEDOWN: *pos += page; return true;
    case SB_THUMBPOSITION: *pos = thumb; return true;
    case SB_TOP: *pos = 0; return true;
    case SB_BOTTOM: *pos = std::max(16384, length); return true;
    default: return false;
    }
}

}  // namespace

int16_t ScrollImageHorizontal(DisplayRecord *display, int16_t code, int32_t thumb,
                              int32_t *barPos) {
    if (!display) return 0;
    DisplayRecord &d = *display;
    int64_t pos = d.centreX;
    if (!Step(&pos, code, thumb, drawnWidth / 2, d.bitmapWidth)) return 0;
    int64_t half = ScreenToBitmap(d.viewWidth / 2, d.zoom);
    // With a bitmap 1000 wide and a view of 400 at zoom 1, half is 200, so SB_BOTTOM's 16384 ends
    // at 800.
    pos = std::max(pos, half);
    pos = std::min(pos, d.bitmapWidth - half);
    d.centreX = ToI32(pos);
    if (barPos) *barPos = d.centreX;
    return 1;
}

int16_t ScrollImageVertical(DisplayRecord *display, int16_t code, int32_t thumb, int32_t *barPos) {
    if (!display) return 0;
    DisplayRecord &d = *display;
    // The step is made in the bar's downward direction and then turned back. At height 1000 and
    // centreY 300 the bar is at 700; a line down makes it 715 and centreY 285.
    int64_t pos = int64_t{d.bitmapHeight} - d.centreY;
    if (!Step(&pos, code, thumb, drawnHeight / 2, d.bitmapHeight)) return 0;
    int64_t centre = d.bitmapHeight - pos;
    int64_t half = ScreenToBitmap(d.viewHeight / 2, d.zoom);
    centre = std::min(std::max(centre, half), d.bitmapHeight - half);
    d.centreY = ToI32(centre);
    if (barPos) *barPos = ToI32(int64_t{d.bitmapHeight} - d.centreY);
    return 1;
}

void PixelUnderPoint(const DisplayRecord &display, int mx, int my, int32_t *x, int32_t *y) {
    const DisplayRecord &d = display;
    // The pixel the paint drew under the point: the same whole-pixel steps as
    // RenderPaintRegion, so every part of a drawn pixel selects that pixel.
    int64_t w = d.viewWidth > 0 ? d.viewWidth : 1, h = d.viewHeight > 0 ? d.viewHeight : 1;
    int64_t cx = std::clamp<int64_t>(mx, 0, w - 1), cy = std::clamp<int64_t>(my, 0, h - 1);
    int64_t dw = std::max<int64_t>(drawnWidth, 1), dh = std::max<int64_t>(drawnHeight, 1);
    // With a 400 x 400 view showing 100 x 100 pixels from origin (10, 20), a click at (7, 9) gives
    // px 1 and fromTop 2, so column 11 and row 117.
    int64_t px = cx * dw / w;
    int64_t fromTop = cy * dh / h;
    int32_t col = ToI32(d.originX + px);
    int32_t row = ToI32(d.originY + dh - 1 - fromTop);
    // The flip comes last because originY and drawnHeight count bitmap rows, not image rows.
    row = ImageRowOf(d, row);
    if (x) *x = col;
    if (y) *y = row;
}

int32_t ImageRowOf(const DisplayRecord &display, int32_t row) {
    // Applying it twice gives the row back: at height 100, 10 becomes 89 and 89 becomes 10.
    return display.flipShown ? display.bitmapHeight - 1 - row : row;
}

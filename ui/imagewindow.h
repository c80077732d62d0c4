// ui/imagewindow.h: the image window's geometry: its size and scroll limits, the part of
// the bitmap that a paint draws and the picture it makes, scrolling, and the bitmap pixel
// under a click. The window system only applies the results (ImageWindowFrame).
#pragma once
#include <cstdint>

#include "fits/imageslots.h"
#include "platform/platform.h"

// Module state, 0 at start.
extern int32_t drawnWidth, drawnHeight;    // bitmap pixels drawn at the last paint
extern int16_t layoutWidth, layoutHeight;  // viewWidth, viewHeight of the last layout
extern int16_t layoutX, layoutY;           // the image window's place at the last layout

// Scroll notifications, with the codes scroll bars have always sent.
enum : int16_t {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8
};

// A screen length in bitmap pixels under zoom: L / Z for Z > 1, L for 1 (and 0), L x |Z|
// for Z < 0; and a bitmap length on screen: N x Z, N, N / |Z|. Divisions truncate; a length
// past 32 bits stops at INT32_MAX (a wide bitmap at 1600 %).
int32_t ScreenToBitmap(int32_t length, int16_t zoom);
int32_t BitmapToScreen(int32_t length, int16_t zoom);

// Where the image window goes and what its scroll bars say.
struct ImageWindowLayout {
    int16_t x, y;           // top-left corner in the main window's client area: viewLeft,
                            // viewTop, moved to the middle of the room right and below them
                            // when a bitmap is smaller than that room
    int16_t width, height;  // the whole window: the view plus the room kept for the bars
    int16_t vBar, hBar;     // room kept for the vertical and the horizontal bar; 0 = none
    int32_t hMin, hMax;     // horizontal range (bitmap columns of the view's centre)
    int32_t vMin, vMax;     // vertical range; the bar runs downward, rows count upward
    int32_t hPos, vPos;     // centreX and bitmapHeight - centreY
};

// The layout of display's view from the main window's client size (clientWidth,
// clientHeight, viewLeft, viewTop), the bitmap and the zoom; vBarMetric and hBarMetric are
// the thickness of a vertical and of a horizontal scroll bar. Stores viewWidth and
// viewHeight in display and in layoutWidth, layoutHeight, and the window's place in
// layoutX, layoutY. Null display: all zero.
ImageWindowLayout LayoutImageWindow(DisplayRecord *display, int16_t vBarMetric, int16_t hBarMetric);

// What a window system offers the layout: the image window's metrics and its placing.
class ImageWindowFrame {
public:
    virtual ~ImageWindowFrame() = default;
    // Thickness of a vertical and of a horizontal scroll bar, in pixels.
    virtual void ScrollBarMetrics(int16_t *vBar, int16_t *hBar) = 0;
    virtual void EraseMainWindow() = 0;
    // Moves the window, sets both scroll ranges (a range of one value hides its bar) and
    // positions, and repaints it.
    virtual void Place(const ImageWindowLayout &layout) = 0;
};

// Windows and their frames (not owned); registering again replaces the frame.
void RegisterImageWindowFrame(WindowRef window, ImageWindowFrame *frame);
void UnregisterImageWindowFrame(WindowRef window);

// Lays imageWindow out for slot (0 or 1): LayoutImageWindow with the frame's metrics, then
// the main window erased and the frame placed. Nothing for a window without a frame or a
// slot out of range.
void SizeImageWindow(WindowRef imageWindow, int16_t slot);

// The part of the bitmap one paint draws.
struct PaintRegion {
    int32_t srcX, srcY;           // lower-left bitmap pixel, rows counted from the bottom
    int32_t srcWidth, srcHeight;  // bitmap pixels
    int16_t dstWidth, dstHeight;  // screen pixels, from the window's top-left corner
    int16_t zoom;                 // the zoom, 1 for 0
};

// The region of display's bitmap around its centre for a paint: sets drawnWidth,
// drawnHeight and display's originX, originY (the region's lower-left pixel).
PaintRegion PlanImagePaint(DisplayRecord *display);

// The picture of region in dstWidth x dstHeight pixels 0xffRRGGBB, top row first, row k
// at out + k x outStride: at zoom 1 the bitmap copied unscaled from the region's
// lower-left corner, otherwise srcWidth x srcHeight stretched to the destination (each
// screen pixel shows the bitmap pixel under it). Colours are the packed bitmap's colour
// entries (dib, bitmapWidth x bitmapHeight); screen pixels beyond the bitmap's edge get
// background. Only the destination is visited: the cost is that of the view, whatever
// the zoom and the bitmap's size.
void RenderPaintRegion(const uint8_t *dib, int32_t bitmapWidth, int32_t bitmapHeight,
                       const PaintRegion &region, uint32_t background, uint32_t *out,
                       int64_t outStride);

// Horizontal scroll of display by a notification (code, thumb position): line steps of 15
// bitmap pixels, pages of drawnWidth / 2, top 0, bottom 16384 (or the bitmap's width when
// that is larger), the thumb's value, then kept between half the view (in bitmap pixels)
// and bitmapWidth minus it. Returns 1 with centreX and *barPos (the bar's new position)
// set; 0 for codes that change nothing (thumb tracking, end of scroll, unknown).
int16_t ScrollImageHorizontal(DisplayRecord *display, int16_t code, int32_t thumb, int32_t *barPos);
// The vertical bar's position is bitmapHeight - centreY; pages of drawnHeight / 2.
int16_t ScrollImageVertical(DisplayRecord *display, int16_t code, int32_t thumb, int32_t *barPos);

// The bitmap pixel (0-based, rows from the bottom) a click at client point (mx, my) of
// the view selects: the pixel the last paint drew there (drawnWidth x drawnHeight pixels
// from originX, originY over the viewWidth x viewHeight view); turned over when
// flipShown is set. Points outside the view count as its nearest edge.
void PixelUnderPoint(const DisplayRecord &display, int mx, int my, int32_t *x, int32_t *y);
// The image row that bitmap row holds (and back): the same row unless the bitmap was built
// flipped, which holds image row s in row height - 1 - s.
int32_t ImageRowOf(const DisplayRecord &display, int32_t row);

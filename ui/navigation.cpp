/*
 * Turns wheel, key and drag input into a new zoom or view centre for the current slot. The centre
 * is held in bitmap pixels, with rows counted upward, while pointer positions are screen pixels
 * counted downward, so the vertical formulas change sign. BitmapPointUnder and CentreOnPoint are
 * inverses apart from rounding and limits, and WheelZoom uses them on either side of a zoom to
 * hold a point under the pointer. Once the centre has moved, SizeImageWindow is called to bring
 * the window into line.
 */
#include "ui/navigation.h"

#include <algorithm>
#include <cmath>

#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/viewer.h"

namespace {

// Bitmap pixels per screen pixel at zoom.
double BitmapPerScreen(int16_t zoom) {
    // Positive zooms enlarge and negative ones reduce: 4 gives 0.25 bitmap pixels per screen
    // pixel, -4 gives 4.
    if (zoom > 1) return 1.0 / zoom;
    if (zoom < 0) return -zoom;
    return 1.0;
}

// Rounds halves upward (2.5 to 3, -2.5 to -2) and limits the value while it is still a double, so
// that the cast cannot overflow.
int32_t Clamp(double v, int32_t lowest, int32_t highest) {
    const double r = std::floor(v + 0.5);
    return static_cast<int32_t>(std::min<double>(std::max<double>(r, lowest), highest));
}

// The scroll limits of the centre: half the view in bitmap pixels from either edge.
void Limits(const DisplayRecord &d, int32_t *loX, int32_t *hiX, int32_t *loY, int32_t *hiY) {
    // When the view is larger than the bitmap, both limits meet in the middle: a half view of 300
    // over a width of 400 gives 200 for each, so the image cannot be moved.
    const int32_t halfW = ScreenToBitmap(d.viewWidth / 2, d.zoom);
    const int32_t halfH = ScreenToBitmap(d.viewHeight / 2, d.zoom);
    *loX = std::min<int32_t>(halfW, d.bitmapWidth / 2);
    *hiX = std::max<int32_t>(d.bitmapWidth - halfW, *loX);
    *loY = std::min<int32_t>(halfH, d.bitmapHeight / 2);
    *hiY = std::max<int32_t>(d.bitmapHeight - halfH, *loY);
}

}  // namespace

// Relies on drawnWidth and drawnHeight, which describe the last planned paint, so that plan must
// have been made for this same display. With originY 100, 200 rows drawn in a view 400 high, my
// 100 gives 100 + 200 - 50 = 250. A pointer outside the view counts as on its edge.
void BitmapPointUnder(const DisplayRecord &d, double mx, double my, double *bx, double *by) {
    const double w = d.viewWidth > 0 ? d.viewWidth : 1, h = d.viewHeight > 0 ? d.viewHeight : 1;
    const double dw = std::max<int32_t>(drawnWidth, 1), dh = std::max<int32_t>(drawnHeight, 1);
    mx = std::min(std::max(mx, 0.0), w);
    my = std::min(std::max(my, 0.0), h);
    if (bx) *bx = d.originX + mx * dw / w;
    if (by) *by = d.originY + dh - my * dh / h;
}

void CentreOnPoint(DisplayRecord *display, double bx, double by, double mx, double my) {
    if (!display) return;
    DisplayRecord &d = *display;
    // A zoom of 0 is read as 1 here, as BitmapPerScreen does.
    const int16_t z = d.zoom == 0 ? 1 : d.zoom;
    const int32_t srcW = std::min<int32_t>(ScreenToBitmap(d.viewWidth, z), d.bitmapWidth);
    const int32_t srcH = std::min<int32_t>(ScreenToBitmap(d.viewHeight, z), d.bitmapHeight);
    const double w = d.viewWidth > 0 ? d.viewWidth : 1, h = d.viewHeight > 0 ? d.viewHeight : 1;
    // The paint's region starts srcW / 2 left of the centre (ui/imagewindow.h, PlanImagePaint).
    const double x0 = bx - mx * srcW / w;
    // Solves the formula of BitmapPointUnder for the origin, given the point and the pointer. The
    // limits applied below take precedence, so near an edge the point may end up away from the
    // pointer.
    const double y0 = by - srcH + my * srcH / h;
    int32_t loX, hiX, loY, hiY;
    Limits(d, &loX, &hiX, &loY, &hiY);
    d.centreX = Clamp(x0 + srcW / 2, loX, hiX);
    d.centreY = Clamp(y0 + srcH / 2, loY, hiY);
}

// The start is the centre when the drag began and dx, dy the whole movement since, so rounding
// does not build up from one event to the next. At zoom -2, a drag 10 to the right lowers the
// centre by 20.
void PanFrom(DisplayRecord *display, int32_t startX, int32_t startY, int32_t dx, int32_t dy) {
    if (!display) return;
    DisplayRecord &d = *display;
    const double step = BitmapPerScreen(d.zoom);
    int32_t loX, hiX, loY, hiY;
    Limits(d, &loX, &hiX, &loY, &hiY);
    // Rows count upward: a drag down shows rows further up.
    d.centreX = Clamp(startX - dx * step, loX, hiX);
    d.centreY = Clamp(startY + dy * step, loY, hiY);
}

KeyScroll KeyScrollOf(NavigationKey key) {
    switch (key) {
    case NavigationKey::Left: return {false, SB_LINELEFT};
    case NavigationKey::Right: return {false, SB_LINERIGHT};
    case NavigationKey::Up: return {true, SB_LINEUP};
    case NavigationKey::Down: return {true, SB_LINEDOWN};
    case NavigationKey::PageUp: return {true, SB_PAGEUP};
    case NavigationKey::PageDown: return {true, SB_PAGEDOWN};
    // Home and End page sideways, since the page keys already take the vertical direction.
    case NavigationKey::Home: return {false, SB_PAGELEFT};
    case NavigationKey::End: return {false, SB_PAGERIGHT};
    }
    return {false, SB_ENDSCROLL};
}

int16_t FitWindowZoom(const DisplayRecord &d) {
    if (d.dibSlot == 0 || d.bitmapWidth <= 0 || d.bitmapHeight <= 0) return 1;
    const int32_t roomW = d.clientWidth - d.viewLeft, roomH = d.clientHeight - d.viewTop;
    // Ordered from largest to smallest, so the first zoom that fits both ways is the largest one.
    // If none fits, the result is still -4, and the image then needs scrolling.
    const int16_t steps[] = {16, 8, 4, 2, 1, -2, -4};
    for (int16_t z : steps)
        if (BitmapToScreen(d.bitmapWidth, z) <= roomW && BitmapToScreen(d.bitmapHeight, z) <= roomH)
            return z;
    return -4;
}

int16_t ZoomCommandOf(int16_t zoom) {
    for (const ZoomCommand &z : kZoomCommands)
        if (z.zoom == zoom) return z.id;
    return 0;
}

int16_t WheelZoom(int32_t steps, int32_t mx, int32_t my) {
    DisplayRecord &d = CurrentDisplay();
    int16_t zoom = d.zoom;
    // All steps are worked out first, so several wheel notches cause a single zoom command.
    for (int32_t k = 0; k < std::abs(steps); ++k)
        zoom = steps > 0 ? ZoomInStep(zoom) : ZoomOutStep(zoom);
    if (zoom == d.zoom || d.dibSlot == 0) return d.zoom;
    // The point under the pointer as a paint would show it now, events not yet painted
    // included.
    PlanImagePaint(&d);
    double bx = 0, by = 0;
    BitmapPointUnder(d, mx, my, &bx, &by);
    // The pointer stays where it is in the main window while the image window moves.
    const int32_t clientX = layoutX + mx, clientY = layoutY + my;
    ViewerCommand(ZoomCommandOf(zoom));
    // Has to follow the zoom command, because it works from the new zoom and view size.
    CentreOnPoint(&d, bx, by, clientX - layoutX, clientY - layoutY);
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    return d.zoom;
}

int16_t ImageKeyScroll(NavigationKey key) {
    DisplayRecord &d = CurrentDisplay();
    if (d.dibSlot == 0) return 0;
    const KeyScroll k = KeyScrollOf(key);
    int32_t pos = 0;
    // Remembered to tell whether the key moved anything; at a limit the centre stays put, the
    // window is not resized and the result is 0.
    const int32_t x = d.centreX, y = d.centreY;
    if (k.vertical) ScrollImageVertical(&d, k.code, 0, &pos);
    else ScrollImageHorizontal(&d, k.code, 0, &pos);
    if (d.centreX == x && d.centreY == y) return 0;
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    return 1;
}

void ImagePan(int32_t startX, int32_t startY, int32_t dx, int32_t dy) {
    DisplayRecord &d = CurrentDisplay();
    if (d.dibSlot == 0) return;
    const int32_t x = d.centreX, y = d.centreY;
    PanFrom(&d, startX, startY, dx, dy);
    // Skips the resize when the drag is held at a limit or too short to shift the rounded centre.
    if (d.centreX != x || d.centreY != y) SizeImageWindow(ViewerImageWindow(), currentSlot);
}

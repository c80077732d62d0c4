// ui/navigation.h: moving about the picture with the wheel, the mouse and the keys: zoom
// about the point under the cursor, panning by a drag, scrolling by keys, and the zoom that
// fits the window. Rules on the slot's DisplayRecord and the image window's last layout and
// paint (ui/imagewindow.h); the window system only reports the wheel, the drags and keys.
#pragma once
#include <cstdint>

#include "fits/imageslots.h"

// The bitmap point under image window point (mx, my), as the last paint drew the view: x
// in columns from the left edge of column 0, y in rows up from the bottom edge of row 0,
// both fractional. The whole pixel PixelUnderPoint selects contains it (before flipping).
void BitmapPointUnder(const DisplayRecord &display, double mx, double my, double *bx, double *by);

// Sets display's centre so that a paint of the view as laid out now (viewWidth,
// viewHeight, zoom) shows bitmap point (bx, by) at image window point (mx, my), as near as
// whole pixels and the scroll limits allow (the limits ScrollImageHorizontal and
// ScrollImageVertical keep).
void CentreOnPoint(DisplayRecord *display, double bx, double by, double mx, double my);

// The centre after a drag of (dx, dy) screen pixels (right and down are positive) that
// began with the centre at (startX, startY): the picture follows the pointer, within the
// scroll limits. Null display: nothing.
void PanFrom(DisplayRecord *display, int32_t startX, int32_t startY, int32_t dx, int32_t dy);

// The keys that scroll the view, and the scroll bar notification each sends: arrows a
// line (15 bitmap pixels), Page Up and Page Down half a view up or down, Home and End half
// a view left or right.
enum class NavigationKey : uint8_t { Left, Right, Up, Down, PageUp, PageDown, Home, End };
struct KeyScroll {
    bool vertical;  // the vertical bar's notification, else the horizontal one's
    int16_t code;   // SB_LINEUP ... (ui/imagewindow.h)
};
KeyScroll KeyScrollOf(NavigationKey key);

// The largest step of the Zoom menu (16 down to -4) at which the whole bitmap fits the
// room beside and below the control panel and toolbar (clientWidth - viewLeft by
// clientHeight - viewTop) without scroll bars; -4 when none does; 1 without a bitmap.
int16_t FitWindowZoom(const DisplayRecord &display);

// The Zoom menu's command of a zoom step (kZoomCommands: kCmdZoom25 for -4 ... kCmdZoom1600
// for 16); 0 for other values.
int16_t ZoomCommandOf(int16_t zoom);

// The wheel's zoom at image window point (mx, my) of the current slot: steps turns of one
// notch each (positive: in, through ZoomInStep; negative: out), as the Zoom menu's command
// of the new zoom does it, then the view recentred so that the bitmap point under the
// pointer stays there (CentreOnPoint, with the window's place after the new layout) and
// laid out again. Returns the new zoom; nothing changes at the last step either way.
int16_t WheelZoom(int32_t steps, int32_t mx, int32_t my);

// A key pressed in the image window: scrolls the current slot's view as the scroll bar
// would (KeyScrollOf) and lays the window out again. Returns 1 when the view moved.
int16_t ImageKeyScroll(NavigationKey key);

// A drag of the current slot's view, from its start centre, then laid out again.
void ImagePan(int32_t startX, int32_t startY, int32_t dx, int32_t dy);

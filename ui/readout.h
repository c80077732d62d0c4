// ui/readout.h: the seven-line readout of the display control panel: the selected (or
// fitted) position, its value, the equinox, up to three axis coordinates and the fit
// result, as texts with their line numbers. The panel only draws them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fits/imageslots.h"
#include "platform/platform.h"

// Lines of the readout; it fills the bottom kReadoutLines lines of the panel.
constexpr int kReadoutLines = 7;

struct ReadoutLine {
    int16_t row;  // 0 = the top line of the readout, up to kReadoutLines - 1
    std::string text;
};

struct Readout {
    std::vector<ReadoutLine> lines;  // in drawing order; empty = nothing to show
};

// The y of readout line row in a panel whose client area is clientHeight pixels high
// (bottom - top + 1) with lines lineHeight pixels apart.
inline int ReadoutLineY(int clientHeight, int lineHeight, int row) {
    return clientHeight - kReadoutLines * lineHeight + row * lineHeight;
}

// The pixel at the display record's cursor, in its plane, of the record's image. Returns
//   1 a valid pixel: *value its physical value (BLANK_MARK for a blank one);
//   0 no pixel: an image of fewer than two axes, or the cursor off the image;
//  -1 the pixel could not be read: "Error reading pixel value" with the given caption was
//     shown (owned by owner), the slot is marked not loaded and the image commands of the
//     main window are grayed.
// The record must hold an image with a matrix and a descriptor (else 0). The wait cursor
// shows during the read.
int16_t ReadCursorPixel(WindowRef owner, const DisplayRecord &display, ImageRecord *record,
                        const char *caption, float *value);

// The readout of a slot, for the requested outputEquinox (0 or less: the image's own):
// nothing before the first click (fitShown 0), for a slot that is not loaded or whose
// image has no matrix or descriptor.
//   row 0: "(%6.2f,%6.2f)" of the fitted position + 1 after a successful fit, else
//          "Pixel (%d,%d)" of the cursor + 1;
//   row 1: "value=%f", "pixel blanked", or "invalid pixel" (fewer than two axes, off the
//          image); the fitted peak after a fit;
//   row 2: "Equinox %f" (the requested one when the image has one, else the image's;
//          ImageEquinox) or "Equinox unknown";
//   rows 3 to 5, for a valid pixel only: the labelled coordinates of axes 1 to naxis (at
//          most 3, as FormatWorldValue gives them), or "invalid pixel" in row 3 when the
//          conversion fails, "no coordinates" when the image has none (the next line then
//          comes three rows down);
//   next row: "fitted" or "fit failed!" after a fit.
// Sets display->fitPeak to the value shown, BLANK_MARK for no pixel. A pixel that cannot be
// read is reported with caption "Control" (ReadCursorPixel); the readout then stops after
// row 0. owner owns the message box.
Readout BuildReadout(WindowRef owner, DisplayRecord *display, ImageRecord *record,
                     float outputEquinox);

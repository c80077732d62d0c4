// ui/cursorreadout.h: the status bar's line about the pixel under the pointer, in the
// readout's own formats (ui/readout.h) on one line. Reading it shows no box and changes no
// selection: a pixel that cannot be read is only said so.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"

// The line for bitmap pixel (x, y) (0-based, as PixelUnderPoint gives it) of the record's
// image in display's plane:
// "Pixel (%d,%d)" of x + 1, y + 1; then "value=%f", "pixel blanked" or "invalid pixel"
// (fewer than two axes, off the image); then, for a valid pixel, the labelled coordinates
// of axes 1 to naxis (at most 3) or "invalid pixel" when they cannot be converted; the
// parts two blanks apart. "Error reading pixel value" when the pixel cannot be read. Empty
// for a slot that is not loaded or without an image.
std::string CursorReadoutLine(const DisplayRecord &display, const ImageRecord &record, int32_t x,
                              int32_t y);

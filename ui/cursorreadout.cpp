/*
 * Builds the status line in stages: the 1-based position, the value read through a temporary
 * matrix address, then the sky or other axis coordinates. A failed stage ends the line early,
 * keeping what was already gathered except after a read error, which replaces it.
 */
#include "ui/cursorreadout.h"

#include <cstdio>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "platform/platform.h"

std::string CursorReadoutLine(const DisplayRecord &display, const ImageRecord &record, int32_t x,
                              int32_t y) {
    const Image *image = record.image;
    if (!record.loaded || !image || !image->matrix || !image->descriptor) return "";
    Matrix *matrix = image->matrix;
    std::string line = Format("Pixel (%d,%d)", x + 1, y + 1);

    // Matrix indices count from 0. Axes beyond the third stay at index 0, so a four-axis image is
    // read in the first element of its fourth axis.
    const int32_t indices[kMatrixAxes] = {x, y, display.plane, 0, 0, 0, 0};
    MatrixAddress *address = MakeMatrixAddress(record.naxis, indices);
    const bool valid = address && record.naxis > 1 && MatrixAddressValid(matrix, address);
    float v = BLANK_MARK;
    if (valid) {
        MessageGathering quiet;  // the pointer's readout never stops for a box
        v = MatrixGetPixel(matrix, address);
    }
    // The address is released before the returns below, so each outcome gives it back.
    KillMatrixAddress(address);
    // The error field is consulted only when a read was attempted; otherwise it would say nothing
    // about this pixel.
    if (valid && matrix->window->error != 0) return "Error reading pixel value";
    if (!valid) return line + "  invalid pixel";
    line += v == BLANK_MARK ? std::string("  pixel blanked") : "  " + Format("value=%f", v);

    // The conversion takes pixel numbers from 1, unlike the indices above: the first pixel of
    // plane 0 is (1, 1, 1).
    const float pixel[3] = {static_cast<float>(x + 1), static_cast<float>(y + 1),
                            static_cast<float>(display.plane + 1)};
    double world[3] = {0, 0, 0};
    if (PixelToSky(image->descriptor, pixel, world) != 0) return line + "  invalid pixel";
    const int32_t shown = record.naxis < 3 ? record.naxis : 3;
    for (int32_t i = 0; i < shown; ++i) {
        char name[kAxisTypeChars];
        std::snprintf(name, sizeof name, "%s", FStringText(record.ctype[i]));
        char text[kCoordTextSize];
        FormatAxisValue(world[i], name, text, sizeof text);
        line += "  ";
        line += text;
    }
    return line;
}

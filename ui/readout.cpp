/*
 * Builds the panel's text lines from a display record and its image. BuildReadout takes the value
 * from the last fit or has ReadCursorPixel fetch it from the matrix, then converts the position to
 * sky coordinates. Stored positions count from 0, while shown and converted ones count from 1. The
 * value shown is also written back to the display record, so building a readout changes state.
 */
#include "ui/readout.h"

#include <cstdio>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "ui/menustate.h"

int16_t ReadCursorPixel(WindowRef owner, const DisplayRecord &display, ImageRecord *record,
                        const char *caption, float *value) {
    *value = BLANK_MARK;
    Image *image = record ? record->image : nullptr;
    if (!image || !image->matrix || !image->descriptor) return 0;
    Matrix *matrix = image->matrix;
    const int32_t indices[kMatrixAxes] = {
        display.cursorX, display.cursorY, display.plane, 0, 0, 0, 0};
    // The address is owned here and has to be released on both ways out below.
    MatrixAddress *address = MakeMatrixAddress(record->naxis, indices);
    // A one-dimensional image is the strip's first row; its second is the bitmap's padding.
    const bool inStrip = record->naxis > 1 || (record->naxis == 1 && display.cursorY == 0);
    const bool valid = inStrip && MatrixAddressValid(matrix, address);
    if (valid) {
        CurrentPlatform().BeginWaitCursor();
        *value = MatrixGetPixel(matrix, address);
        CurrentPlatform().EndWaitCursor();
        if (matrix->window->error != 0) {
            MessageBox(owner, "Error reading pixel value", caption, MB_OK);
            // With the slot marked not loaded, the next BuildReadout stops at its first test
            // instead of reading again and repeating the message.
            record->loaded = 0;
            SetImageMenus(MainMenuWindow(), 1);
            KillMatrixAddress(address);
            *value = BLANK_MARK;
            return -1;
        }
    }
    KillMatrixAddress(address);
    return valid ? 1 : 0;
}

Readout BuildReadout(WindowRef owner, DisplayRecord *display, ImageRecord *record,
                     float outputEquinox) {
    Readout out;
    if (!display || !record || !display->fitShown || !record->loaded) return out;
    const Image *image = record->image;
    if (!image || !image->matrix || !image->descriptor) return out;
    // A failed fit has a negative status and counts as not fitted: the cursor's pixel is shown,
    // with "fit failed!" at the end.
    const bool fitted = display->fitStatus > 0;
    int16_t row = 0;
    auto add = [&out, &row](const std::string &text) { out.lines.push_back({row++, text}); };

    if (fitted) add(Format("(%6.2f,%6.2f)", display->fitX + 1.0, display->fitY + 1.0));
    else add(Format("Pixel (%d,%d)", display->cursorX + 1, display->cursorY + 1));

    bool valid = true;
    float v = display->fitPeak;
    if (!fitted) {
        const int16_t rc = ReadCursorPixel(owner, *display, record, "Control", &v);
        // Leaves with the position line only, and fitPeak keeps its earlier value.
        if (rc < 0) return out;
        valid = rc == 1;
    }
    if (!valid) add("invalid pixel");
    else if (v == BLANK_MARK) add("pixel blanked");
    else add(Format("value=%f", v));
    display->fitPeak = valid ? v : BLANK_MARK;

    const float equinox = ImageEquinox(image->descriptor, outputEquinox);
    if (outputEquinox > 0 && equinox > 0) add(Format("Equinox %f", outputEquinox));
    else if (equinox > 0) add(Format("Equinox %f", equinox));
    else add("Equinox unknown");

    if (valid) {
        // A fit gives a fractional position, the cursor a whole pixel. Cursor (99, 49) in plane 0
        // is converted as (100, 50, 1).
        const double x = fitted ? display->fitX : display->cursorX;
        const double y = fitted ? display->fitY : display->cursorY;
        const float pixel[3] = {static_cast<float>(x + 1), static_cast<float>(y + 1),
                                static_cast<float>(display->plane + 1)};
        double world[3] = {0, 0, 0};
        const int16_t status = PixelToSky(image->descriptor, pixel, world);
        if (status == 0) {
            const int32_t shown = record->naxis < 3 ? record->naxis : 3;
            for (int32_t i = 0; i < shown; ++i) {
                char name[kAxisTypeChars];
                std::snprintf(name, sizeof name, "%s", FStringText(record->ctype[i]));
                char text[kCoordTextSize];
                FormatWorldValue(image->descriptor, i, world[i], name, FormatAxisValue, text,
                                 sizeof text);
                add(text);
            }
        } else {
            add(status == kNoWorldCoordinates ? "no coordinates" : "invalid pixel");
            // The message took row 3 and left row at 4, so this makes it 6: the fit result lands
            // on the bottom line, as it does after three coordinates.
            row = static_cast<int16_t>(row + 2);
        }
    }

    if (display->fitStatus > 0) out.lines.push_back({row, "fitted"});
    else if (display->fitStatus < 0) out.lines.push_back({row, "fit failed!"});
    return out;
}

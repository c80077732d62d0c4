/*
 * Finds the sub-pixel peak near the cursor. FitPos copies the 9 x 9 pixels about the cursor out of
 * the current slot's image, marking those off the image as blank, and FitPeak does the arithmetic
 * on that copy alone. The result goes into the slot's display record, which is cleared first, so a
 * failed fit leaves zeros there.
 */
#include "coords/fitpoint.h"

#include <cmath>

#include "fits/image.h"
#include "fits/imageslots.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "platform/platform.h"
#include "ui/menustate.h"

namespace {

// The inverse normal matrix of the 3 x 3 grid for the constant and the two square terms,
// at the five digits the fit has always used.
constexpr float kN00 = 0.55555f, kN01 = -0.33333f, kN11 = 0.5f;

}  // namespace

int16_t FitPeak(const float box[kFitBoxPixels], float *peak, float offset[2], float blank) {
    offset[0] = offset[1] = 0;
    // Columns and rows from 1, as the box is described.
    auto at = [box](int column, int row) { return box[(row - 1) * kFitBoxSide + column - 1]; };
    // The strict comparison with 0 as the start means a zero or NaN pixel is never chosen.
    // Absolute values let a negative source be found too; *peak keeps its sign.
    float best = 0;
    int xc = 0, yc = 0;
    for (int i = 1; i <= kFitBoxSide; ++i) {
        for (int j = 1; j <= kFitBoxSide; ++j) {
            const float f = at(i, j);
            if (f == blank) continue;
            if (std::fabs(f) > best) {
                best = std::fabs(f);
                xc = i;
                yc = j;
            }
        }
    }
    if (xc == 0) return 1;
    // Column 5 of 1 to 9 is the centre, so xc = 7 gives an offset of 2.
    offset[0] = static_cast<float>(xc - 5);
    offset[1] = static_cast<float>(yc - 5);
    *peak = at(xc, yc);
    // The nine pixels of the fit would reach outside the box.
    if (xc - 1 < 1 || xc + 1 > kFitBoxSide || yc - 1 < 1 || yc + 1 > kFitBoxSide) return 1;

    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    for (int u = -1; u <= 1; ++u) {
        for (int v = -1; v <= 1; ++v) {
            const float f = at(xc + u, yc + v);
            if (f == blank) continue;
            s0 += f;
            s1 += f * v;
            s2 += f * v * v;
            s3 += f * u;
            s4 += f * u * v;
            s5 += f * u * u;
        }
    }
    // Fits c0 + cu u + cv v + cuu u² + cuv u v + cvv v². The inverse matrix has 0 between the two
    // square terms, so cvv needs no s5 and cuu no s2. The other terms are independent of these:
    // their sums of squares over the grid are 6, 6 and 4.
    const double c0 = kN00 * static_cast<double>(s0) + kN01 * static_cast<double>(s2) +
                      kN01 * static_cast<double>(s5);
    const double cvv = kN01 * static_cast<double>(s0) + kN11 * static_cast<double>(s2);
    const double cuu = kN01 * static_cast<double>(s0) + kN11 * static_cast<double>(s5);
    const double cv = s1 / 6.0, cu = s3 / 6.0, cuv = s4 / 4.0;
    const double det = 4 * cvv * cuu - cuv * cuv;
    if (det == 0) return 2;
    // The vertex is where both derivatives vanish. For the surface 10 + u - 2u² - 2v², det is 16,
    // du = 4 / 16 = 0.25, dv = 0 and the value is 10.125; with xc = 6 the offset becomes 1.25.
    const double du = (cuv * cv - 2 * cu * cvv) / det;
    const double dv = (cuv * cu - 2 * cv * cuu) / det;
    const double value = c0 + cu * du + cv * dv + cuu * du * du + cuv * du * dv + cvv * dv * dv;
    const float dx = static_cast<float>(du + xc - 5), dy = static_cast<float>(dv + yc - 5);
    const float p = static_cast<float>(value);
    // An infinite pixel or a nearly flat surface gives no usable vertex.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(p)) return 2;
    offset[0] = dx;
    offset[1] = dy;
    *peak = p;
    return 0;
}

int16_t FitPos() {
    const int slot = CurrentSlotIndex();
    DisplayRecord &display = displayRecords[slot];
    ImageRecord &record = imageRecords[slot];
    const int32_t x = display.cursorX, y = display.cursorY;
    display.fitPeak = display.fitX = display.fitY = 0;
    if (!record.loaded) return 0;
    // A failed load leaves an image without a descriptor: nothing to read there.
    Image *image = record.image;
    if (!image || !image->matrix || !image->descriptor) return 0;
    Matrix *matrix = image->matrix;

    // One address serves all 81 reads: the plane stays fixed and the loop overwrites the first two
    // indices.
    const int32_t indices[kMatrixAxes] = {0, 0, display.plane, 0, 0, 0, 0};
    MatrixAddress *address = MakeMatrixAddress(record.naxis, indices);
    if (!address) return 0;
    float box[kFitBoxPixels];
    CurrentPlatform().BeginWaitCursor();
    for (int r = 0; r < kFitBoxSide; ++r) {
        for (int c = 0; c < kFitBoxSide; ++c) {
            address->index[0] = x - 4 + c;
            address->index[1] = y - 4 + r;
            float &f = box[r * kFitBoxSide + c];
            // Tested before the read, so a cursor near the border still gives a full box.
            if (!MatrixAddressValid(matrix, address)) {
                f = BLANK_MARK;
                continue;
            }
            f = MatrixGetPixel(matrix, address);
            // Checked after every read, since the pixel value itself does not tell of a failure.
            // The wait cursor ends before the message box opens, and the address is released on
            // this way out as well.
            if (matrix->window->error != 0) {
                CurrentPlatform().EndWaitCursor();
                MessageBox(MainMenuWindow(), "Error reading pixel value", "FitPos", MB_OK);
                record.loaded = 0;
                SetImageMenus(MainMenuWindow(), 1);
                KillMatrixAddress(address);
                return 0;
            }
        }
    }
    CurrentPlatform().EndWaitCursor();
    KillMatrixAddress(address);

    float peak = 0, offset[2] = {0, 0};
    // FitPeak may have set peak and offset even when it fails; they are dropped here.
    if (FitPeak(box, &peak, offset, BLANK_MARK) != 0) {
        MessageBeep(BEEP_ASTERISK);
        return -1;
    }
    display.fitPeak = peak;
    // The box centre is the cursor pixel, so cursor 100 and offset 1.25 give 101.25.
    display.fitX = static_cast<float>(x + static_cast<double>(offset[0]));
    display.fitY = static_cast<float>(y + static_cast<double>(offset[1]));
    return 1;
}

// coords/fitpoint.h: the sub-pixel position and value of a source near the selected pixel,
// from a quadratic surface fitted to the 3 x 3 pixels about the brightest one of a 9 x 9 box.
#pragma once
#include <cstdint>

constexpr int kFitBoxSide = 9;
constexpr int kFitBoxPixels = kFitBoxSide * kFitBoxSide;

// box: 81 values row-major; row r, column c (from 0) is image row cursorY - 4 + r, column
// cursorX - 4 + c; a value equal to blank is left out. The pixel of largest absolute value
// (columns scanned first, the first of equals kept) is fitted by least squares with the
// 5-digit inverse normal matrix over its 3 x 3 neighbourhood. Returns
//   0 *peak the surface value at its vertex, offset[0], offset[1] the vertex's (dx, dy)
//     from the box centre in pixels;
//   1 every pixel blank or 0, or the largest one on the outer edge of the box (offset then
//     holds the largest pixel's place and *peak its value when there is one);
//   2 the surface has no vertex: its determinant is 0, or the vertex or its value is not
//     finite (an infinite pixel, a determinant too small to divide by).
int16_t FitPeak(const float box[kFitBoxPixels], float *peak, float offset[2], float blank);

// The point fit at the current slot's cursor pixel, in its plane: fitPeak, fitX, fitY of its
// display record become 0, then the fitted peak and position (pixel units, from 0). Pixels
// off the image count as blank. Returns 1 fitted; -1 the fit failed (after the asterisk
// beep); 0 no image (not loaded, no image, matrix or descriptor) or a pixel that could not
// be read: then "Error reading pixel value" (caption "FitPos") was shown, the slot is no
// longer loaded and the image commands of the main window are grayed.
int16_t FitPos();

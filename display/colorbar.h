// display/colorbar.h: the colour bar under the picture: the 127 data levels from left to
// right, and the pixel values (physical) they stand for under the scale and limits the
// bitmap was made with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fits/imageslots.h"

struct Matrix;

// How a slot's bitmap was mapped; written by the load driver as it maps the rows.
struct ShownScale {
    int16_t valid;         // 1 once a bitmap was mapped with these settings, else 0
    int16_t mapping;       // the mapping or stretch (display/render.h, display/scale.h)
    double low, high;      // raw limits the levels were spread over
    double scale, offset;  // physical = raw x scale + offset
    float table[128];      // histogram equalisation: the thresholds used (raw)
};
extern ShownScale shownScales[kImageSlots];

// Records what a mapping of raw low..high under mapping uses, with the matrix's
// equalisation table for mapping 2 and its scale and offset; valid = 1.
void RecordShownScale(ShownScale *shown, int16_t mapping, double low, double high,
                      const Matrix *matrix);

// The raw value at place fraction of the bar (0 at its left end, 1 at its right; clamped):
// the value whose level is the bar's level there, y = fraction on the levels' scale. Linear
// low + (high - low) x fraction; square root t = fraction^2; a stretch t =
// StretchInverse(fraction); equalisation the thresholds interpolated at 127 x fraction +
// 0.5, the last threshold at the right end.
double BarValue(const ShownScale &shown, double fraction);

// The colour index at column x of a bar width pixels wide: the level at place
// (x + 0.5) / width, the integer part of 127 x place + 0.5, at least 1 (so 1 at the left
// end and 127 at the right). 0 for x outside the bar.
uint8_t ColorBarIndex(int32_t x, int32_t width);

struct ColorBarLabel {
    double fraction;   // place on the bar, 0 at its left end and 1 at its right
    std::string text;  // the physical value there, "%.4g"
};
// count labels (at least 2) at evenly spaced places from the left end to the right, each
// the physical BarValue there; none when shown is not valid.
std::vector<ColorBarLabel> ColorBarLabels(const ShownScale &shown, int count);

// The colour bar as rows of colour indices under an exported picture: a gap, the strip of
// the levels (ColorBarIndex across the width), ticks and 5 labels (ColorBarLabels) in a 5 x 7
// pixel font of their own in colour index ink, on index 0 (white in an export). Rows top
// first, each width bytes, kColorBarRows of them.
constexpr int32_t kColorBarRows = 30;
void DrawColorBarRows(const ShownScale &shown, int32_t width, uint8_t ink, uint8_t *rows);

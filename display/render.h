// display/render.h: one plane mapped to the colour indices of a slot's 8-bit bitmap.
// Index 0 is blank and padding; 1..127 carry the data, 1 the low end of the display
// range and 127 the high end. Colours are chosen later (display/colors.h), so the
// indices never depend on brightness, contrast or the colour table.
//
// The load driver calls, in order: WriteBitmapStart on the locked bitmap; PrepareMapping
// with the raw display range; then for each image row of the plane, in the file's order,
// positions the matrix on it and hands its raw values to MapRow for bitmap row BitmapRowOf,
// and maps the padding row of an odd height (values null). The first row in memory is the
// bottom row of the picture.
#pragma once
#include <cstdint>

struct Matrix;
class StretchLevels;

// Mappings of the DisplayRecord: 0 linear, 1 square root, 2 histogram equalisation;
// any other value maps linearly.
constexpr int16_t kMapLinear = 0;
constexpr int16_t kMapSquareRoot = 1;
constexpr int16_t kMapHistogram = 2;

struct RenderMapping {
    int16_t mapping;   // as above
    double low, high;  // raw display range
    double span;       // high - low
    double inverse;    // 1 / span, or 1.0 when |span| <= 1e-20
    double factor;     // linear: inverse x 127
    double offset;     // linear: low x factor - 0.5; index = integer part of factor x v - offset
    const float *eqTable;          // histogram mapping: the matrix's thresholds; null maps to 1
    const StretchLevels *stretch;  // a stretch (display/scale.h) maps by these levels (not
                                   // owned); null for the other mappings. Set after Prepare.
    double smallest;               // smallest non-blank raw value met; +1e30 before any
    double largest;                // largest; -1e30 before any
    int16_t allSaturated;          // 1 while every index written so far is 0, 1 or 127
};

// The 40-byte information header of a width x height bitmap and the start colours (entry
// j the grey 2 x j) into the first 552 bytes of dib.
void WriteBitmapStart(uint8_t *dib, int32_t width, int32_t height);

// Sets r up for raw low..high and mapping. matrix (may be null) gives the table of the
// histogram mapping when its eqValid is set. Smallest, largest and the flag start afresh;
// stretch is null.
void PrepareMapping(RenderMapping *r, int16_t mapping, double low, double high,
                    const Matrix *matrix);

// The image row (0-based) that bitmap row k shows: height - 1 - k with flip, else k;
// -1 when that lies outside 0 .. height - 1 (the padding row of an odd height).
int32_t RenderSourceRow(int32_t k, int32_t height, int16_t flip);

// The bitmap row (0-based, the bottom one first) that shows image row `row` (0 .. height -
// 1): height - 1 - row with flip, else row. The inverse of RenderSourceRow inside the image.
int32_t BitmapRowOf(int32_t row, int32_t height, int16_t flip);

// Writes bitmapWidth indices to out: for the first width columns the mapped raw values
// (values null: a padding row, all 0), then 0 for the padding columns. Blank values
// (BLANK_MARK) give 0 and stay out of smallest and largest. Updates r's smallest, largest
// and allSaturated.
void MapRow(RenderMapping *r, const float *values, int32_t width, uint8_t *out,
            int32_t bitmapWidth);

// The index of one non-blank raw value under r (1..127), as MapRow writes it.
uint8_t MapValue(const RenderMapping &r, float v);

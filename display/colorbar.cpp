/*
 * Keeps, for each image slot, the mapping and limits its bitmap was made with, and turns places on
 * a colour bar back into pixel values. RecordShownScale fills a ShownScale, BarValue inverts the
 * mapping, and ColorBarLabels makes physical values and text of that. DrawColorBarRows then paints
 * strip, ticks and labels into the caller's buffer. The strip depends on the width alone, so it is
 * drawn even when no scale was recorded.
 */
#include "display/colorbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/range.h"
#include "display/render.h"
#include "display/scale.h"
#include "pixels/matrix.h"
#include "platform/platform.h"

ShownScale shownScales[kImageSlots] = {};

void RecordShownScale(ShownScale *shown, int16_t mapping, double low, double high,
                      const Matrix *matrix) {
    if (!shown) return;
    shown->valid = 1;
    shown->mapping = mapping;
    shown->low = low;
    shown->high = high;
    shown->scale = RawScale(matrix);
    shown->offset = RawOffset(matrix);
    // The thresholds are copied, so the labels keep to the table in use at this call. Without a
    // valid one every threshold is low, and BarValue under histogram mapping gives low everywhere.
    if (matrix && matrix->eqValid) std::memcpy(shown->table, matrix->eqTable, sizeof shown->table);
    else
        for (int k = 0; k < 128; ++k) shown->table[k] = static_cast<float>(low);
}

double BarValue(const ShownScale &s, double fraction) {
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    if (s.mapping == kMapHistogram) {
        // Fraction 0.5 gives at = 64, exactly table[64]; fraction 0 gives 0.5, halfway between
        // table[0] and table[1]. At fraction 1, at is cut to 127 and k to 126, so k + 1 stays
        // inside the table and the result is table[127].
        const double at = std::min(127 * fraction + 0.5, 127.0);
        const int k = std::min(static_cast<int>(at), 126);
        return s.table[k] + (double{s.table[k + 1]} - s.table[k]) * (at - k);
    }
    double t = fraction;
    if (s.mapping == kMapSquareRoot) t = fraction * fraction;
    else if (IsStretch(s.mapping)) t = StretchInverse(s.mapping, fraction);
    return s.low + (s.high - s.low) * t;
}

uint8_t ColorBarIndex(int32_t x, int32_t width) {
    if (width <= 0 || x < 0 || x >= width) return 0;
    const double place = (x + 0.5) / width;
    return static_cast<uint8_t>(StretchLevelOf(kMapLinear, place));
}

std::vector<ColorBarLabel> ColorBarLabels(const ShownScale &shown, int count) {
    std::vector<ColorBarLabel> labels;
    if (!shown.valid) return labels;
    // Two labels at least, or the division by count - 1 below would be by zero.
    count = std::max(count, 2);
    for (int i = 0; i < count; ++i) {
        const double fraction = static_cast<double>(i) / (count - 1);
        const double raw = BarValue(shown, fraction);
        labels.push_back({fraction, Format("%.4g", raw * shown.scale + shown.offset)});
    }
    return labels;
}

namespace {

// 5 x 7 glyphs of the characters "%.4g" writes, a row a byte, the top row first, bit 4 the
// left column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {'e', {0, 0, 14, 17, 31, 16, 14}},
};
// The text starts at row 20 and its 7 rows end at 26, within kColorBarRows.
constexpr int32_t kGap = 4, kStrip = 12, kTick = 3, kTextTop = kGap + kStrip + kTick + 1;

const Glyph *GlyphOf(char c) {
    for (const Glyph &g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

void DrawColorBarRows(const ShownScale &shown, int32_t width, uint8_t ink, uint8_t *rows) {
    if (!rows || width <= 0) return;
    std::memset(rows, 0, static_cast<size_t>(width) * kColorBarRows);
    for (int32_t y = kGap; y < kGap + kStrip; ++y)
        for (int32_t x = 0; x < width; ++x) rows[y * width + x] = ColorBarIndex(x, width);
    for (const ColorBarLabel &label : ColorBarLabels(shown, 5)) {
        const int32_t at = std::min(width - 1,
                                    static_cast<int32_t>(label.fraction * (width - 1) + 0.5));
        for (int32_t y = kGap + kStrip; y < kGap + kStrip + kTick; ++y) rows[y * width + at] = ink;
        const int32_t textWidth = static_cast<int32_t>(label.text.size()) * 6 - 1;
        // Centres the text under its tick, then shifts it to stay inside the bar. Text wider than
        // the bar starts at column 0 and is cut at the right edge by the test on width below.
        int32_t x0 = std::min(std::max(at - textWidth / 2, int32_t{0}),
                              std::max(int32_t{0}, width - textWidth));
        for (char c : label.text) {
            if (const Glyph *g = GlyphOf(c))
                for (int32_t r = 0; r < 7; ++r)
                    for (int32_t b = 0; b < 5; ++b)
                        if ((g->rows[r] >> (4 - b) & 1) && x0 + b < width)
                            rows[(kTextTop + r) * width + x0 + b] = ink;
            // A character without a glyph, such as the letters of "inf", still takes its 6 columns
            // and stays blank.
            x0 += 6;
        }
    }
}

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
    if (matrix && matrix->eqValid)
        std::memcpy(shown->table, matrix->eqTable, sizeof shown->table);
    else
        for (int k = 0; k < 128; ++k) shown->table[k] = static_cast<float>(low);
}

double BarValue(const ShownScale &s, double fraction) {
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    if (s.mapping == kMapHistogram) {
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
    count = std::max(count, 2);
    for (int i = 0; i < count; ++i) {
        const double fraction = static_cast<double>(i) / (count - 1);
        const double raw = BarValue(shown, fraction);
        labels.push_back({fraction, Format("%.4g", raw * shown.scale + shown.offset)});
    }
    return labels;
}

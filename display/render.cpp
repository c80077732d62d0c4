#include "display/render.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/dib.h"
#include "display/range.h"
#include "display/scale.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"

namespace {

// The loop of a stretch's levels (RenderMapping::stretch).
constexpr int16_t kMapStretch = -1;

// The index of a value already brought to the scale of the indices: its integer part,
// raised to 1 and lowered to 127. Clamping before the conversion gives the same result
// and keeps far values away from it.
inline uint8_t Clamped(double x) {
    x = !(x >= 1.0) ? 1.0 : x;  // a NaN too, as the vector loop's max takes 1 for it
    x = x > 127.0 ? 127.0 : x;
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

inline bool Saturated(uint8_t index) { return index <= 1 || index == 127; }

// One loop per mapping, so that nothing but the blank test is decided per pixel.
template <int16_t kMapping>
int32_t MapScalar(RenderMapping *r, const float *values, int32_t width, uint8_t *out, float *lo,
                  float *hi, bool *saturated) {
    for (int32_t j = 0; j < width; ++j) {
        float v = values[j];
        if (v == BLANK_MARK) {
            out[j] = 0;
            continue;
        }
        *lo = v < *lo ? v : *lo;
        *hi = v > *hi ? v : *hi;
        uint8_t index;
        if constexpr (kMapping == kMapSquareRoot) {
            double t = (double{v} - r->low) * r->inverse;
            t = !(t >= 0.001) ? 0.001 : t;  // a NaN too, as in the vector loop
            index = Clamped(std::sqrt(std::fabs(t)) * 127.0 + 0.5);
        } else if constexpr (kMapping == kMapHistogram) {
            index = r->eqTable ? static_cast<uint8_t>(EqLevel(r->eqTable, v)) : 1;
        } else if constexpr (kMapping == kMapStretch) {
            index = r->stretch->Level(v);
        } else {
            index = Clamped(r->factor * v - r->offset);
        }
        *saturated = *saturated && Saturated(index);
        out[j] = index;
    }
    return width;
}

#if defined(__SSE2__)
// The linear and square-root mappings eight values at a time, in the same double
// arithmetic as MapScalar (so the same indices): the values widened to double, mapped,
// clamped to 1..127 and truncated, blanks masked to 0, and the extremes kept in floats.
// Returns the values done; MapScalar does the rest.
template <int16_t kMapping>
int32_t MapVector(RenderMapping *r, const float *values, int32_t width, uint8_t *out, float *lo,
                  float *hi, bool *saturated) {
    const __m128 blank = _mm_set1_ps(BLANK_MARK);
    const __m128d one = _mm_set1_pd(1.0), top = _mm_set1_pd(127.0);
    const __m128d factor = _mm_set1_pd(kMapping == kMapSquareRoot ? r->inverse : r->factor);
    const __m128d offset = _mm_set1_pd(kMapping == kMapSquareRoot ? r->low : r->offset);
    const __m128d floor = _mm_set1_pd(0.001), half = _mm_set1_pd(0.5);
    __m128 lo4 = _mm_set1_ps(INFINITY), hi4 = _mm_set1_ps(-INFINITY);
    const __m128 inf = lo4, minusInf = hi4;
    const __m128i i2 = _mm_set1_epi16(2), i127 = _mm_set1_epi16(127);
    __m128i unsaturated = _mm_setzero_si128();

    auto indices = [&](__m128d x) {
        if constexpr (kMapping == kMapSquareRoot) {
            x = _mm_mul_pd(_mm_sub_pd(x, offset), factor);  // (v - low) x inverse
            x = _mm_max_pd(x, floor);
            x = _mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(x), top), half);
        } else {
            x = _mm_sub_pd(_mm_mul_pd(factor, x), offset);  // factor x v - offset
        }
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, one), top));
    };
    auto four = [&](__m128 v) {
        __m128 real = _mm_cmpneq_ps(v, blank);
        lo4 = _mm_min_ps(lo4, _mm_or_ps(_mm_and_ps(real, v), _mm_andnot_ps(real, inf)));
        hi4 = _mm_max_ps(hi4, _mm_or_ps(_mm_and_ps(real, v), _mm_andnot_ps(real, minusInf)));
        __m128i a = indices(_mm_cvtps_pd(v));
        __m128i b = indices(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
        return _mm_and_si128(_mm_unpacklo_epi64(a, b), _mm_castps_si128(real));
    };

    int32_t j = 0;
    for (; j + 8 <= width; j += 8) {
        __m128i a = four(_mm_loadu_ps(values + j));
        __m128i b = four(_mm_loadu_ps(values + j + 4));
        __m128i idx = _mm_packs_epi32(a, b);  // eight 16-bit indices, 0..127
        __m128i ok = _mm_or_si128(_mm_cmpgt_epi16(i2, idx), _mm_cmpeq_epi16(idx, i127));
        unsaturated = _mm_or_si128(unsaturated, _mm_andnot_si128(ok, _mm_set1_epi16(-1)));
        __m128i bytes = _mm_packus_epi16(idx, idx);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + j), bytes);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, lo4);
    _mm_storeu_ps(h, hi4);
    for (int k = 0; k < 4; ++k) {
        *lo = l[k] < *lo ? l[k] : *lo;
        *hi = h[k] > *hi ? h[k] : *hi;
    }
    if (_mm_movemask_epi8(unsaturated)) *saturated = false;
    return j;
}
#endif

template <int16_t kMapping>
void MapValues(RenderMapping *r, const float *values, int32_t width, uint8_t *out) {
    float lo = INFINITY, hi = -INFINITY;
    bool saturated = true;
    int32_t done = 0;
#if defined(__SSE2__)
    if constexpr (kMapping != kMapHistogram && kMapping != kMapStretch)
        done = MapVector<kMapping>(r, values, width, out, &lo, &hi, &saturated);
#endif
    MapScalar<kMapping>(r, values + done, width - done, out + done, &lo, &hi, &saturated);
    if (lo < r->smallest) r->smallest = lo;
    if (hi > r->largest) r->largest = hi;
    if (!saturated) r->allSaturated = 0;
}

}  // namespace

void WriteBitmapStart(uint8_t *dib, int32_t width, int32_t height) {
    if (dib) WriteDibHeader(dib, width, height);
}

void PrepareMapping(RenderMapping *r, int16_t mapping, double low, double high,
                    const Matrix *matrix) {
    if (!r) return;
    r->mapping = mapping;
    r->low = low;
    r->high = high;
    r->span = high - low;
    r->inverse = std::fabs(r->span) > 1e-20 ? 1.0 / r->span : 1.0;
    r->factor = r->inverse * 127.0;
    r->offset = low * r->factor - 0.5;
    r->eqTable = matrix && matrix->eqValid ? matrix->eqTable : nullptr;
    r->stretch = nullptr;
    r->smallest = 1e30;
    r->largest = -1e30;
    r->allSaturated = 1;
}

int32_t RenderSourceRow(int32_t k, int32_t height, int16_t flip) {
    int32_t row = flip ? height - 1 - k : k;
    return row >= 0 && row < height ? row : -1;
}

int32_t BitmapRowOf(int32_t row, int32_t height, int16_t flip) {
    return flip ? height - 1 - row : row;
}

void MapRow(RenderMapping *r, const float *values, int32_t width, uint8_t *out,
            int32_t bitmapWidth) {
    if (!r || !out) return;
    if (width > bitmapWidth) width = bitmapWidth;
    if (!values || width < 0) width = 0;
    if (width > 0) {
        const int16_t loop = r->stretch ? kMapStretch : r->mapping;
        switch (loop) {
        case kMapStretch: MapValues<kMapStretch>(r, values, width, out); break;
        case kMapSquareRoot: MapValues<kMapSquareRoot>(r, values, width, out); break;
        case kMapHistogram: MapValues<kMapHistogram>(r, values, width, out); break;
        default: MapValues<kMapLinear>(r, values, width, out); break;
        }
    }
    if (bitmapWidth > width) std::memset(out + width, 0, static_cast<size_t>(bitmapWidth - width));
}

uint8_t MapValue(const RenderMapping &r, float v) {
    RenderMapping copy = r;
    uint8_t index = 0;
    MapRow(&copy, &v, 1, &index, 1);
    return index;
}

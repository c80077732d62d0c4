/*
 * Turns data values into display levels through non-linear curves, and picks display limits from a
 * plane's pixels. Stretch and its inverse define the curves; StretchLevels uses the inverse to
 * tabulate where each level begins, so that mapping a pixel need not evaluate a curve. On the
 * other path PlaneLimits checks the plane, has PlaneReader gather non-blank values under a buffer
 * lock, and passes them to ZScaleLimits or PercentileLimits, which reorder that array in place.
 * The limits come out in physical units, whereas the renderer's range is raw, so they need
 * converting in between.
 */
#include "display/scale.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "display/range.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

constexpr double kLogA = 1000.0;  // the log scale's steepness
constexpr double kAsinhA = 0.1;   // the asinh scale's linear part: asinh(t / 0.1)

double Clamp01(double t) {
    if (!(t > 0)) return 0;  // NaN too
    return t < 1 ? t : 1;
}

}  // namespace

// Relies on the stretch mappings being numbered without a gap from kMapLog to kMapSquared; a new
// one must fall inside that range and get a case in both switches below.
bool IsStretch(int16_t mapping) { return mapping >= kMapLog && mapping <= kMapSquared; }

// The log and asinh curves are divided by their own value at t = 1, so 0 maps to 0 and 1 to 1. For
// t = 0.1 the log curve gives ln 101 / ln 1001, about 0.668, and asinh about 0.294.
double Stretch(int16_t mapping, double t) {
    t = Clamp01(t);
    switch (mapping) {
    case kMapLog: return std::log(kLogA * t + 1) / std::log(kLogA + 1);
    case kMapSqrt: return std::sqrt(t);
    case kMapAsinh: return std::asinh(t / kAsinhA) / std::asinh(1 / kAsinhA);
    case kMapSquared: return t * t;
    default: return t;
    }
}

// Has to stay the exact inverse of Stretch, case by case, because the level borders are computed
// from it. expm1 keeps precision where y is small and the log borders crowd together near 0.
double StretchInverse(int16_t mapping, double y) {
    y = Clamp01(y);
    switch (mapping) {
    case kMapLog: return std::expm1(y * std::log(kLogA + 1)) / kLogA;
    case kMapSqrt: return y * y;
    case kMapAsinh: return kAsinhA * std::sinh(y * std::asinh(1 / kAsinhA));
    case kMapSquared: return std::sqrt(y);
    default: return y;
    }
}

// Log at t = 0.1 gives 0.668 x 127 + 0.5 = 85.3, hence level 85. The clamp keeps data off index 0,
// which is reserved for blanks.
int16_t StretchLevelOf(int16_t mapping, double t) {
    double x = Stretch(mapping, t) * 127.0 + 0.5;
    x = std::min(std::max(x, 1.0), 127.0);
    return static_cast<int16_t>(x);
}

// The 2.0 put in border_ lies above any t in 0..1, so it marks a cell that no border crosses.
StretchLevels::StretchLevels(int16_t mapping, double low, double high)
    : mapping_(mapping), low_(low), first_(kCells), border_(kCells, 2.0) {
    const double span = high - low;
    inverse_ = std::fabs(span) > 1e-20 ? 1.0 / span : 1.0;
    // The border of level k (2..127) in t; level 1 takes everything below the first.
    double borders[128];
    // Level k starts where Stretch x 127 + 0.5 reaches k, that is at a curve height of (k - 0.5) /
    // 127; level 2 starts at 1.5 / 127, about 0.0118.
    for (int k = 2; k <= 127; ++k) borders[k] = StretchInverse(mapping, (k - 0.5) / 127.0);
    int k = 2;  // the next border not yet passed
    for (int32_t cell = 0; cell < kCells; ++cell) {
        const double start = static_cast<double>(cell) / kCells;
        const double end = static_cast<double>(cell + 1) / kCells;
        while (k <= 127 && borders[k] <= start) ++k;
        // borders[k] is now the first border beyond the cell's start, so the start itself still
        // belongs to level k - 1.
        first_[static_cast<size_t>(cell)] = static_cast<uint8_t>(k - 1);
        // A cell can record one border, so cells must be narrower than the closest pair. The log
        // curve is the tightest: its borders 2 and 3 lie near 0.000085 and 0.000146.
        if (k <= 127 && borders[k] < end) border_[static_cast<size_t>(cell)] = borders[k];
    }
}

// The 0 for other kinds is what PlaneLimits tests to refuse a kind it does not know.
double LimitsPercent(int16_t limits) {
    switch (limits) {
    case kLimits995: return 99.5;
    case kLimits99: return 99.0;
    case kLimits95: return 95.0;
    default: return 0;
    }
}

int64_t ZScaleStride(int64_t pixels) {
    const double stride = static_cast<double>(pixels) / kZScaleSamples;
    // Rounding down ensures that a plane with at least kZScaleSamples pixels yields that many
    // picks; a smaller plane has each pixel taken once.
    return stride > 1.0 ? static_cast<int64_t>(stride) : 1;
}

namespace {

struct Line {
    double slope = 0, intercept = 0;
};

// Least squares over the values not marked bad, x being the index.
Line FitLine(const float *y, const std::vector<char> &bad, int64_t n) {
    double count = 0, sx = 0, sy = 0;
    for (int64_t i = 0; i < n; ++i)
        if (!bad[static_cast<size_t>(i)]) {
            count += 1;
            sx += static_cast<double>(i);
            sy += y[i];
        }
    Line line;
    // With no value left the line stays at zero, which avoids dividing by a zero count.
    if (count == 0) return line;
    const double mx = sx / count, my = sy / count;
    double sxx = 0, sxy = 0;
    for (int64_t i = 0; i < n; ++i)
        if (!bad[static_cast<size_t>(i)]) {
            const double dx = static_cast<double>(i) - mx;
            sxx += dx * dx;
            sxy += dx * (y[i] - my);
        }
    // sxx is 0 when a single value remains; the line is then level through that value.
    line.slope = sxx > 0 ? sxy / sxx : 0;
    line.intercept = my - line.slope * mx;
    return line;
}

// Every mark spread over a window of grow values: the window of value i runs from
// i + (grow - 1) / 2 - grow + 1 to i + (grow - 1) / 2.
std::vector<char> Widen(const std::vector<char> &bad, int64_t grow) {
    // With grow = 4, ahead is 1 and behind is 2, so a mark at 10 spreads to 9..12; grow = 1
    // changes nothing. Marks must be exactly 0 or 1, since they are summed as counts.
    const int64_t n = static_cast<int64_t>(bad.size());
    const int64_t ahead = (grow - 1) / 2, behind = grow - 1 - ahead;
    std::vector<char> out(bad.size(), 0);
    // A running count of marks inside the window.
    int64_t inside = 0;
    for (int64_t j = 0; j <= std::min(ahead, n - 1); ++j) inside += bad[static_cast<size_t>(j)];
    for (int64_t i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = inside > 0;
        const int64_t enter = i + 1 + ahead, leave = i - behind;
        if (enter < n) inside += bad[static_cast<size_t>(enter)];
        if (leave >= 0) inside -= bad[static_cast<size_t>(leave)];
    }
    return out;
}

}  // namespace

// Sorts values in place, fits a line through value against rank while rejecting outliers, and
// extends that line from the median to get the limits. Returns 1 with *low and *high untouched
// when there is nothing to sort.
int16_t ZScaleLimits(float *values, int64_t n, double contrast, double *low, double *high) {
    if (!values || n <= 0) return 1;
    std::sort(values, values + n);
    double vmin = values[0], vmax = values[n - 1];
    // For n = 1000 at least 500 values must survive and each rejection widens over 10; for n = 8
    // these are 5 and 1. Fewer than 5 values skip the fit and keep their full extremes.
    const int64_t minimum = std::max<int64_t>(5, static_cast<int64_t>(n * 0.5));
    const int64_t grow = std::max<int64_t>(1, static_cast<int64_t>(n * 0.01));
    std::vector<char> bad(static_cast<size_t>(n), 0);
    // lastGood starts above n so that the first pass runs; later passes stop once one has rejected
    // nothing new.
    int64_t good = n, lastGood = n + 1;
    Line line;
    for (int iteration = 0; iteration < 5; ++iteration) {
        // The minimum also keeps count above zero in the divisions below.
        if (good >= lastGood || good < minimum) break;
        line = FitLine(values, bad, n);
        // The deviation of the values still good from the line.
        double sum = 0, count = 0;
        std::vector<double> flat(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            flat[static_cast<size_t>(i)] = values[i] -
                                           (line.slope * static_cast<double>(i) + line.intercept);
            if (!bad[static_cast<size_t>(i)]) {
                sum += flat[static_cast<size_t>(i)];
                count += 1;
            }
        }
        const double mean = sum / count;
        double squares = 0;
        for (int64_t i = 0; i < n; ++i)
            if (!bad[static_cast<size_t>(i)]) {
                const double d = flat[static_cast<size_t>(i)] - mean;
                squares += d * d;
            }
        const double threshold = 2.5 * std::sqrt(squares / count);
        // Values already marked are tested again but never restored, and Widen keeps existing
        // marks, so good cannot rise from one pass to the next.
        for (int64_t i = 0; i < n; ++i)
            if (flat[static_cast<size_t>(i)] < -threshold ||
                flat[static_cast<size_t>(i)] > threshold)
                bad[static_cast<size_t>(i)] = 1;
        bad = Widen(bad, grow);
        lastGood = good;
        good = static_cast<int64_t>(std::count(bad.begin(), bad.end(), 0));
    }
    if (good >= minimum) {
        double slope = line.slope;
        // A contrast of 0.25 makes the slope four times steeper, which narrows the ranks spanned
        // between the extremes.
        if (contrast > 0) slope /= contrast;
        const int64_t centre = (n - 1) / 2;
        const double median = n % 2
                                  ? values[n / 2]
                                  : static_cast<float>((values[n / 2 - 1] + values[n / 2]) * 0.5f);
        // With n = 1000, median 50 and a divided slope of 0.4, the limits are 50 - 498 x 0.4 =
        // -149.2 and 50 + 501 x 0.4 = 250.4, each then held within the sample's extremes.
        vmin = std::max(vmin, median - static_cast<double>(centre - 1) * slope);
        vmax = std::min(vmax, median + static_cast<double>(n - centre) * slope);
    }
    *low = vmin;
    *high = vmax;
    return 0;
}

int16_t PercentileLimits(float *values, int64_t n, double percent, double *low, double *high) {
    if (!values || n <= 0) return 1;
    // The two values next to a rank, found by partial ordering: the whole sort of millions
    // of values is what a percentile of a large plane would otherwise cost.
    auto at = [values, n](double p) {
        // For 95 percent of 101 values the low rank is 2.5, so the result lies halfway between the
        // sorted values 2 and 3.
        const double rank = p / 100.0 * static_cast<double>(n - 1);
        const int64_t below = std::min<int64_t>(static_cast<int64_t>(rank), n - 1);
        // Afterwards nothing behind position below is smaller than it, so the minimum of that tail
        // is the next value in rank.
        std::nth_element(values, values + below, values + n);
        const double a = values[below];
        const double b = below + 1 < n ? *std::min_element(values + below + 1, values + n) : a;
        return a + (b - a) * (rank - static_cast<double>(below));
    };
    *low = at((100.0 - percent) / 2);
    *high = at((100.0 + percent) / 2);
    return 0;
}

namespace {

constexpr int64_t kPercentilePixels = int64_t{1} << 22;

struct PlaneShape {
    int32_t width = 0, rows = 0;
};

// Tests the pointers that PlaneReader follows unchecked, so it must succeed before a reader is
// used. Axes the image lacks count as length 1.
bool Shape(const Matrix *m, int32_t plane, PlaneShape *s) {
    if (!m || !m->window || !m->descriptor || !m->address || !m->window->buffer ||
        !m->window->store)
        return false;
    const MatrixDescriptor *d = m->descriptor;
    const int32_t planes = d->naxis >= 3 ? d->dim[2] : 1;
    if (plane < 0 || plane >= planes) return false;
    s->width = d->dim[0];
    s->rows = d->naxis >= 2 ? d->dim[1] : 1;
    return s->width > 0 && s->rows > 0;
}

// Collects physical values of plane into out: the pixels of the rows that want says, or
// the single pixels at the flat indices of a zscale sample. Blank pixels are left out.
class PlaneReader {
public:
    PlaneReader(Matrix *m, int32_t plane) : m_(m), plane_(plane) {}

    // Returns 0, or 10 + the window's error after the message.
    int32_t Rows(const PlaneShape &s, int64_t everyRow, std::vector<float> *out) {
        return Read([&](auto take) -> int32_t {
            // everyRow must be at least 1 or the loop would not advance; PlaneLimits rounds it up
            // from a positive pixel count.
            for (int64_t y = 0; y < s.rows; y += everyRow) {
                const float *row = Row(static_cast<int32_t>(y));
                if (!row) return Failed();
                for (int32_t x = 0; x < s.width; ++x) take(row[x], out);
            }
            return 0;
        });
    }

    int32_t Strided(const PlaneShape &s, std::vector<float> *out) {
        const int64_t pixels = int64_t{s.width} * s.rows;
        const int64_t stride = ZScaleStride(pixels);
        return Read([&](auto take) -> int32_t {
            int32_t shownRow = -1;
            const float *row = nullptr;
            for (int64_t k = 0, i = 0; k < kZScaleSamples && i < pixels; ++k, i += stride) {
                const int32_t y = static_cast<int32_t>(i / s.width);
                // Neighbouring samples often share a row, so the matrix is repositioned only when
                // the row changes.
                if (y != shownRow) {
                    row = Row(y);
                    if (!row) return Failed();
                    shownRow = y;
                }
                take(row[i % s.width], out);
            }
            return 0;
        });
    }

private:
    template <typename Walk>
    int32_t Read(Walk walk) {
        // The lock spans the whole walk because the row pointers are computed from base_.
        base_ = PixelBufferLock(m_->window->buffer);
        if (!base_) return -1;
        const double scale = RawScale(m_), offset = RawOffset(m_);
        auto take = [scale, offset](float v, std::vector<float> *out) {
            // The blank test comes before scaling, since a scaled marker would no longer equal
            // BLANK_MARK.
            if (v != BLANK_MARK) out->push_back(static_cast<float>(v * scale + offset));
        };
        int32_t rc = walk(take);
        PixelBufferUnlock(m_->window->buffer);
        return rc;
    }

    const float *Row(int32_t y) {
        MatrixSetPosition(m_, 0, y, plane_, 0, 0, 0, 0);
        if (m_->window->error) return nullptr;
        // The offset is taken only after the matrix has been positioned on the row without an
        // error.
        return base_ + MatrixPositionOffset(m_, 0, y, plane_, 0, 0, 0, 0);
    }

    int32_t Failed() {
        ErrorBox("Error finding limits of FITS image");
        return 10 + m_->window->error;
    }

    Matrix *m_;
    int32_t plane_;
    const float *base_ = nullptr;
};

}  // namespace

// Returns 0, -1 for unusable arguments, an unknown kind or no non-blank pixel, -2 when memory runs
// out, or the reader's error code. *low and *high are written only on success.
int32_t PlaneLimits(Matrix *matrix, int32_t plane, int16_t kind, double *low, double *high) {
    PlaneShape s;
    if (!low || !high || !Shape(matrix, plane, &s)) return -1;
    if (kind == kLimitsMinMax) {
        float max = 0, min = 0;
        const int32_t rc = FindDataRange(matrix, plane, &max, &min);
        if (rc != 0) return rc;
        if (min > max) return -1;  // no pixel that is not blank
        *low = min;
        *high = max;
        return 0;
    }
    const double percent = LimitsPercent(kind);
    if (kind != kLimitsZScale && percent <= 0) return -1;
    std::vector<float> values;
    int32_t rc = 0;
    try {
        PlaneReader reader(matrix, plane);
        if (kind == kLimitsZScale) {
            values.reserve(kZScaleSamples);
            rc = reader.Strided(s, &values);
        } else {
            const int64_t pixels = int64_t{s.width} * s.rows;
            // Rounded up: 10,000 x 1,000 pixels give 3, so 334 of the 1,000 rows are read, or
            // 3,340,000 values.
            const int64_t everyRow = (pixels + kPercentilePixels - 1) / kPercentilePixels;
            values.reserve(static_cast<size_t>(std::min(pixels, 2 * kPercentilePixels)));
            rc = reader.Rows(s, everyRow, &values);
        }
    } catch (const std::bad_alloc &) {
        return -2;
    }
    if (rc != 0) return rc;
    if (values.empty()) return -1;
    const int64_t n = static_cast<int64_t>(values.size());
    if (kind == kLimitsZScale) ZScaleLimits(values.data(), n, 0.25, low, high);
    else PercentileLimits(values.data(), n, percent, low, high);
    if (*low > *high) std::swap(*low, *high);
    return 0;
}

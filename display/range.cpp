#include "display/range.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/matrix.h"
#include "pixels/planerows.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// What a row reader needs; false when something is missing or the plane lies outside
// the image (positioning there would set the window's sticky error for every later read).
struct PlaneRows {
    int32_t width = 0;
    int32_t rows = 0;
};

bool Rows(const Matrix *m, int32_t plane, PlaneRows *p) {
    if (!m || !m->window || !m->descriptor || !m->address || !m->window->buffer ||
        !m->window->store)
        return false;
    const MatrixDescriptor *d = m->descriptor;
    int32_t planes = d->naxis >= 3 ? d->dim[2] : 1;
    if (plane < 0 || plane >= planes) return false;
    p->width = d->dim[0];
    p->rows = d->naxis >= 2 ? d->dim[1] : 1;
    return true;
}

// Positions row y of plane by the row protocol: the row's raw values, or null when the
// window reports an error.
const float *Row(Matrix *m, const float *base, int32_t y, int32_t plane) {
    MatrixSetPosition(m, 0, y, plane, 0, 0, 0, 0);
    if (m->window->error) return nullptr;
    return base + MatrixPositionOffset(m, 0, y, plane, 0, 0, 0, 0);
}

float ToRaw(const Matrix *m, float physical) {
    return static_cast<float>((double{physical} - RawOffset(m)) / RawScale(m));
}

// The extremes of the non-blank values of one row, blanks read as +inf for the minimum
// and -inf for the maximum, four lanes at a time so that the loop has no branch.
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t M4 __attribute__((vector_size(16)));

void RowExtremes(const float *v, int64_t n, float *lo, float *hi) {
    const float inf = INFINITY;
    V4 lo4 = {inf, inf, inf, inf}, hi4 = -lo4;
    const V4 blank = {BLANK_MARK, BLANK_MARK, BLANK_MARK, BLANK_MARK};
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        V4 x;
        std::memcpy(&x, v + i, sizeof x);
        M4 real = x != blank;
        lo4 = (real & (x < lo4)) ? x : lo4;
        hi4 = (real & (x > hi4)) ? x : hi4;
    }
    float a = *lo, b = *hi;
    for (int k = 0; k < 4; ++k) {
        a = lo4[k] < a ? lo4[k] : a;
        b = hi4[k] > b ? hi4[k] : b;
    }
    for (; i < n; ++i) {
        if (v[i] == BLANK_MARK) continue;
        a = v[i] < a ? v[i] : a;
        b = v[i] > b ? v[i] : b;
    }
    *lo = a;
    *hi = b;
}

// Eight sets of counts, one per lane of a group of eight values, so that runs of equal
// values (the sky of an image) do not wait on the increment of one counter. A value that is
// not counted goes to the extra cell kHistogramCells, which is left out of the sums.
constexpr int kLanes = 8;
constexpr int32_t kLaneCells = kHistogramCells + 1;

struct Counts {
    uint32_t lane[kLanes][kLaneCells];
};

// Integer part of (v - low) x cells per unit + 0.5 when that lies in 0..4095 and v is not
// blank, else the extra cell. The test comes before the conversion, so far values never
// meet it.
inline int32_t CellOf(float v, double low, double cellsPerUnit) {
    double cell = (double{v} - low) * cellsPerUnit + 0.5;
    bool in = v != BLANK_MARK && cell > -1.0 && cell < kHistogramCells;
    return in ? static_cast<int32_t>(cell) : kHistogramCells;
}

void CountRow(const float *v, int64_t n, double low, double cellsPerUnit, Counts *c) {
    int64_t i = 0;
#if defined(__SSE2__)
    // The same double arithmetic as CellOf, two values to a register.
    const __m128d lowV = _mm_set1_pd(low), scale = _mm_set1_pd(cellsPerUnit);
    const __m128d half = _mm_set1_pd(0.5), minusOne = _mm_set1_pd(-1.0);
    const __m128d cells = _mm_set1_pd(kHistogramCells);
    const __m128 blank = _mm_set1_ps(BLANK_MARK);
    const __m128i extra = _mm_set1_epi32(kHistogramCells);
    // Two cells in the low half of *k, and in the low half of *inside all ones where they
    // count; lanes outside are brought to 0 before the conversion.
    auto two = [&](__m128d x, __m128i *k, __m128i *inside) {
        __m128d cell = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(x, lowV), scale), half);
        __m128d in = _mm_and_pd(_mm_cmpgt_pd(cell, minusOne), _mm_cmplt_pd(cell, cells));
        *k = _mm_cvttpd_epi32(_mm_and_pd(cell, in));
        *inside = _mm_shuffle_epi32(_mm_castpd_si128(in), _MM_SHUFFLE(3, 3, 2, 0));
    };
    auto four = [&](const float *p) {
        __m128 x = _mm_loadu_ps(p);
        __m128i real = _mm_castps_si128(_mm_cmpneq_ps(x, blank));
        __m128i ka, ina, kb, inb;
        two(_mm_cvtps_pd(x), &ka, &ina);
        two(_mm_cvtps_pd(_mm_movehl_ps(x, x)), &kb, &inb);
        __m128i k = _mm_unpacklo_epi64(ka, kb);
        __m128i in = _mm_and_si128(_mm_unpacklo_epi64(ina, inb), real);
        return _mm_or_si128(_mm_and_si128(in, k), _mm_andnot_si128(in, extra));
    };
    for (; i + 8 <= n; i += 8) {
        int32_t k[8];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k), four(v + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k + 4), four(v + i + 4));
        for (int lane = 0; lane < kLanes; ++lane) ++c->lane[lane][k[lane]];
    }
#endif
    for (; i < n; ++i) ++c->lane[i % kLanes][CellOf(v[i], low, cellsPerUnit)];
}

// Whether a pass over the plane counts its values: for the integers of BITPIX 8 and 16,
// when the plane is too large to be kept whole (a kept plane serves the later passes at
// less cost than the counts would).
bool CountsValues(const Matrix *m, const PlaneRows &p) {
    const int32_t bitpix = m->window->store->bitpix;
    return (bitpix == 8 || bitpix == 16) && int64_t{p.width} * p.rows > kPlaneCopyPixels;
}

// Cells of a worker's value counts: every 16-bit value, then one for the blanks.
constexpr int32_t kTallyCells = kValueCountCells + 1;

// Adds each non-blank value v of n to counts[v + 32768], each blank to counts[65536]. The
// cells of four values are found in vector registers first, so that only the increments
// are left one by one (four, not eight: gcc lowers the select on eight lanes of SSE2 to
// code slower than the scalar loop).
void CountValues(const float *v, int64_t n, uint32_t *counts) {
    typedef float F4 __attribute__((vector_size(16)));
    typedef int32_t I4 __attribute__((vector_size(16)));
    const I4 blankCell = I4{} + kValueCountCells, half = I4{} + kValueCountCells / 2;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        F4 x;
        std::memcpy(&x, v + i, sizeof x);
        const I4 blank = x == BLANK_MARK;
        const F4 value = blank ? F4{} : x;  // the blank mark kept away from the conversion
        const I4 cell = blank ? blankCell : __builtin_convertvector(value, I4) + half;
        for (int k = 0; k < 4; ++k) ++counts[cell[k]];
    }
    for (; i < n; ++i)
        ++counts[v[i] == BLANK_MARK ? kValueCountCells
                                    : static_cast<int32_t>(v[i]) + kValueCountCells / 2];
}

// The least and the greatest value with a count, into *lo and *hi (left as they are when
// no value has one).
void ValueExtremes(const uint32_t *counts, float *lo, float *hi) {
    int32_t first = 0, last = kValueCountCells - 1;
    while (first < kValueCountCells && counts[first] == 0) ++first;
    while (last >= 0 && counts[last] == 0) --last;
    if (first > last) return;
    *lo = std::fmin(*lo, static_cast<float>(first - kValueCountCells / 2));
    *hi = std::fmax(*hi, static_cast<float>(last - kValueCountCells / 2));
}

// The matrix's block for a whole plane, made when missing; null when the plane is larger
// or the memory cannot be had.
float *PlaneCopyBlock(Matrix *m, const PlaneRows &p) {
    if (int64_t{p.width} * p.rows > kPlaneCopyPixels) return nullptr;
    if (!m->planeCopy) m->planeCopy = new (std::nothrow) float[kPlaneCopyPixels];
    return m->planeCopy;
}

// Visits every row of the plane once: from the matrix's copy when it holds the plane; else
// with `workers` threads when the file allows (after restart() when it does not, since
// whatever was visited is given up), else through the window. A plane small enough is kept
// whole for the next pass. Returns 0, or -1 when a row cannot be read through the window
// (its error is then in the window, and nothing is kept).
int32_t VisitPlane(Matrix *m, int32_t plane, const PlaneRows &p, const float *base, int workers,
                   const RowVisitor &visit, const std::function<void()> &restart) {
    if (m->planeCopy && m->planeCopyPlane == plane) {
        visit(0, 0, p.rows, m->planeCopy);
        return 0;
    }
    float *keep = PlaneCopyBlock(m, p);
    if (keep) m->planeCopyPlane = -1;
    const RowVisitor keeping = [&](int w, int32_t first, int32_t rows, const float *v) {
        if (keep) std::memcpy(keep + int64_t{first} * p.width, v, sizeof(float) * rows * p.width);
        visit(w, first, rows, v);
    };
    bool done = workers >= 2 && VisitPlaneRows(m, plane, 0, p.rows, workers, keeping);
    if (!done && workers >= 2) restart();
    for (int32_t y = 0; y < p.rows && !done; ++y) {
        const float *row = Row(m, base, y, plane);
        if (!row) return -1;
        keeping(0, y, 1, row);
    }
    if (keep) m->planeCopyPlane = plane;
    return 0;
}

// What one worker of a range pass finds: the extremes and, for integer data, the count of
// every value. Padded so that workers do not share a cache line.
struct alignas(64) Tally {
    float lo = INFINITY, hi = -INFINITY;
    std::vector<uint32_t> values;
};

// The workers' value counts added up (exact integers) into the matrix's, for plane.
void KeepValueCounts(Matrix *m, int32_t plane, const std::vector<Tally> &tallies) {
    m->valueCountsPlane = -1;
    if (!m->valueCounts) m->valueCounts = new (std::nothrow) uint32_t[kValueCountCells];
    if (!m->valueCounts) return;
    std::memset(m->valueCounts, 0, sizeof(uint32_t) * kValueCountCells);
    for (const Tally &t : tallies)
        for (int32_t i = 0; i < kValueCountCells; ++i)
            m->valueCounts[i] += t.values[static_cast<size_t>(i)];
    m->valueCountsPlane = plane;
}

// The histogram's cells of integer data from the counts of its values, which a pass over
// the plane makes when the matrix does not hold them: each value falls into its cell as
// CountRow would put it, so the cells are the same. -1 when a row cannot be read, -2 when
// the counts cannot be had.
int32_t CellsFromValues(Matrix *m, int32_t plane, const PlaneRows &p, const float *base, double low,
                        double cellsPerUnit, uint32_t *cells) {
    if (m->valueCountsPlane != plane || !m->valueCounts) {
        const int workers = RowWorkersFor(int64_t{p.width} * p.rows);
        std::vector<Tally> tallies;
        auto restart = [&] {
            tallies.assign(static_cast<size_t>(workers), Tally());
            for (Tally &t : tallies) t.values.assign(kTallyCells, 0);
        };
        restart();
        auto visit = [&](int w, int32_t, int32_t rows, const float *v) {
            CountValues(v, int64_t{rows} * p.width, tallies[static_cast<size_t>(w)].values.data());
        };
        if (VisitPlane(m, plane, p, base, workers, visit, restart) != 0) return -1;
        KeepValueCounts(m, plane, tallies);
        if (m->valueCountsPlane != plane) return -2;
    }
    for (int32_t i = 0; i < kValueCountCells; ++i) {
        const uint32_t n = m->valueCounts[i];
        if (n == 0) continue;
        int32_t cell = CellOf(static_cast<float>(i - kValueCountCells / 2), low, cellsPerUnit);
        if (cell < kHistogramCells) cells[cell] += n;
    }
    return 0;
}

// The histogram's cells of any data, each worker counting into lanes of its own, added up
// in the end. -1 when a row cannot be read, -2 when the counts cannot be had.
int32_t CellsFromPixels(Matrix *m, int32_t plane, const PlaneRows &p, const float *base, double low,
                        double cellsPerUnit, uint32_t *cells) {
    const int workers = RowWorkersFor(int64_t{p.width} * p.rows);
    std::vector<Counts *> counts(static_cast<size_t>(workers), nullptr);
    bool made = true;
    for (Counts *&c : counts) made = made && (c = new (std::nothrow) Counts{}) != nullptr;
    auto restart = [&] {
        for (Counts *c : counts) std::memset(c, 0, sizeof *c);
    };
    auto visit = [&](int w, int32_t, int32_t rows, const float *v) {
        CountRow(v, int64_t{rows} * p.width, low, cellsPerUnit, counts[static_cast<size_t>(w)]);
    };
    int32_t rc = made ? VisitPlane(m, plane, p, base, workers, visit, restart) : -2;
    for (Counts *c : counts) {
        if (rc == 0)
            for (const uint32_t *lane : c->lane)
                for (int32_t k = 0; k < kHistogramCells; ++k) cells[k] += lane[k];
        delete c;
    }
    return rc;
}

}  // namespace

double RawScale(const Matrix *m) {
    if (!m || !m->window || !m->window->store) return 1.0;
    double s = m->window->store->bscale;
    return std::fabs(s) < 1e-25 ? 1.0 : s;
}

double RawOffset(const Matrix *m) {
    if (!m || !m->window || !m->window->store) return 0.0;
    return m->window->store->bzero;
}

int32_t FindDataRange(Matrix *m, int32_t plane, float *max, float *min) {
    if (max) *max = BLANK_MARK;
    if (min) *min = BLANK_MARK;
    PlaneRows p;
    if (!max || !min || !Rows(m, plane, &p)) return -1;
    const float *base = PixelBufferLock(m->window->buffer);
    if (!base) return -1;
    const bool counting = CountsValues(m, p);
    const int workers = RowWorkersFor(int64_t{p.width} * p.rows);
    std::vector<Tally> tallies;
    auto restart = [&] {
        tallies.assign(static_cast<size_t>(workers), Tally());
        if (counting)
            for (Tally &t : tallies) t.values.assign(kTallyCells, 0);
    };
    restart();
    // Counted values give their extremes from the counts.
    auto visit = [&](int w, int32_t, int32_t rows, const float *v) {
        Tally &t = tallies[static_cast<size_t>(w)];
        if (counting) CountValues(v, int64_t{rows} * p.width, t.values.data());
        else RowExtremes(v, int64_t{rows} * p.width, &t.lo, &t.hi);
    };
    if (VisitPlane(m, plane, p, base, workers, visit, restart) != 0) {
        int32_t error = m->window->error;
        ErrorBox("Error finding max/min in FITS image");
        PixelBufferUnlock(m->window->buffer);
        return 10 + error;
    }
    PixelBufferUnlock(m->window->buffer);
    float lo = INFINITY, hi = -INFINITY;
    if (counting) KeepValueCounts(m, plane, tallies);
    const bool kept = counting && m->valueCountsPlane == plane;
    if (kept) ValueExtremes(m->valueCounts, &lo, &hi);
    for (const Tally &t : tallies) {
        if (counting && !kept) ValueExtremes(t.values.data(), &lo, &hi);
        lo = t.lo < lo ? t.lo : lo;
        hi = t.hi > hi ? t.hi : hi;
    }
    double high = hi > -1e35 ? double{hi} : -1e35;
    double low = lo < 1e35 ? double{lo} : 1e35;
    *max = static_cast<float>(high * RawScale(m) + RawOffset(m));
    *min = static_cast<float>(low * RawScale(m) + RawOffset(m));
    return 0;
}

int64_t MakeHistogram(Matrix *m, int32_t plane, float high, float low, int16_t *histogram) {
    if (histogram) *histogram = 0;
    PlaneRows p;
    if (!histogram || !Rows(m, plane, &p)) return -1;
    const float *base = PixelBufferLock(m->window->buffer);
    if (!base) return -2;
    int16_t slot = MemAlloc(kHistogramBytes);
    uint32_t *cells = slot ? static_cast<uint32_t *>(MemLock(slot)) : nullptr;
    if (!cells) {
        MemFree(slot);
        PixelBufferUnlock(m->window->buffer);
        return -2;
    }
    std::memset(cells, 0, kHistogramBytes);
    double cellsPerUnit = high == low ? double{kHistogramCells}
                                      : kHistogramCells / (double{high} - double{low});
    const bool counted = m->valueCounts && m->valueCountsPlane == plane;
    int32_t rc = counted || CountsValues(m, p)
                     ? CellsFromValues(m, plane, p, base, low, cellsPerUnit, cells)
                     : CellsFromPixels(m, plane, p, base, low, cellsPerUnit, cells);
    if (rc != 0) {
        int32_t error = m->window->error;
        if (rc == -1) ErrorBox("Error finding histogram of FITS image");
        MemUnlock(slot);
        MemFree(slot);
        PixelBufferUnlock(m->window->buffer);
        return rc == -1 ? -(10 + error) : -2;
    }
    int64_t count = 0;
    for (int32_t k = 0; k < kHistogramCells; ++k) count += cells[k];
    MemUnlock(slot);
    PixelBufferUnlock(m->window->buffer);
    *histogram = slot;
    return count;
}

void HistStats(Matrix *m, const uint32_t *histogram, int32_t cells, int32_t mapping, float *high,
               float *low) {
    if (!m || !histogram || cells < 1 || !high || !low) return;
    double total = 0, sum = 0, squares = 0;
    for (int32_t i = 0; i < cells; ++i) {
        double h = histogram[i];
        if (h <= 0) continue;
        total += h;
        sum += h * i;
        squares += h * i * i;
    }
    if (total <= 2) return;
    double mean = sum / total;
    double variance = squares / total - mean * mean;
    double sigma = variance > 0 ? std::sqrt(variance) : 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        double fromCell = std::trunc(mean + 0.5 - 3 * sigma);
        double toCell = std::trunc(mean + 0.5 + 3 * sigma);
        int32_t from = fromCell < 0 ? 0 : static_cast<int32_t>(fromCell);
        int32_t to = toCell > cells - 1 ? cells - 1 : static_cast<int32_t>(toCell);
        total = sum = squares = 0;
        for (int32_t i = from; i <= to; ++i) {
            double h = histogram[i];
            total += h;
            sum += h * i;
            squares += h * i * i;
        }
        if (total <= 2) return;
        mean = sum / total;
        variance = squares / total - mean * mean;
        sigma = variance > 0 ? std::sqrt(variance) : 0.0;
    }
    double width = (double{*high} - double{*low}) / cells;
    m->statsMean = static_cast<float>(mean * width + *low);
    m->statsSigma = static_cast<float>(sigma * width);
    m->statsMapping = mapping;
    RangeFromStats(m, *low, *high, low, high);
}

void RangeFromStats(Matrix *m, float lowLimit, float highLimit, float *low, float *high) {
    if (!m || !low || !high) return;
    double mean = m->statsMean, sigma = m->statsSigma;
    switch (m->statsMapping) {
    case 0:
        *low = static_cast<float>(mean - sigma);
        *high = static_cast<float>(mean + 12.8 * sigma);
        break;
    case 1:
        *low = static_cast<float>(mean);
        *high = static_cast<float>(mean + 38.4 * sigma);
        break;
    case 2:
        *low = static_cast<float>(mean + sigma);
        *high = static_cast<float>(mean + 64 * sigma);
        break;
    default: break;
    }
    if (*low < lowLimit) *low = lowLimit;
    if (*high > highLimit) *high = highLimit;
}

namespace {

// A usable range in *low..*high, measured from the plane when the given one is not.
// False when the measurement fails.
bool UsableRange(Matrix *m, int32_t plane, float *high, float *low) {
    if (*high != BLANK_MARK && *low != BLANK_MARK && *low < *high) return true;
    float max, min;
    if (FindDataRange(m, plane, &max, &min) != 0) return false;
    *high = ToRaw(m, max);
    *low = ToRaw(m, min);
    return true;
}

// The histogram of plane over low..high, locked, in *slot; null after a failure, with the
// code for the caller in *rc.
uint32_t *LockedHistogram(Matrix *m, int32_t plane, float high, float low, int16_t *slot,
                          int64_t *count, int32_t *rc) {
    *count = MakeHistogram(m, plane, high, low, slot);
    if (*count <= 0) {
        *rc = *count == -2 ? -2 : -1;
        MemFree(*slot);
        return nullptr;
    }
    uint32_t *cells = static_cast<uint32_t *>(MemLock(*slot));
    if (!cells) {
        *rc = -2;
        MemFree(*slot);
    }
    return cells;
}

void Release(int16_t slot) {
    MemUnlock(slot);
    MemFree(slot);
}

}  // namespace

int32_t AutoRange(Matrix *m, int32_t plane, int32_t mapping, float *high, float *low) {
    if (!m || !high || !low) return -1;
    if (!UsableRange(m, plane, high, low)) return -1;
    if (m->statsPlane == plane && m->statsMean != BLANK_MARK && m->statsSigma != BLANK_MARK) {
        m->statsMapping = mapping;
        RangeFromStats(m, *low, *high, low, high);
        m->statsLow = *low;
        m->statsHigh = *high;
        return 0;
    }
    int16_t slot = 0;
    int64_t count = 0;
    int32_t rc = 0;
    uint32_t *cells = LockedHistogram(m, plane, *high, *low, &slot, &count, &rc);
    if (!cells) return rc;
    // Statistics that this histogram cannot give must not pass for this plane's.
    m->statsMean = m->statsSigma = BLANK_MARK;
    HistStats(m, cells, kHistogramCells, mapping, high, low);
    m->statsPlane = plane;
    m->statsLow = *low;
    m->statsHigh = *high;
    m->statsMapping = mapping;
    Release(slot);
    return 0;
}

int32_t HistEqualize(Matrix *m, int32_t plane, float *high, float *low, int16_t automatic) {
    if (!m || !high || !low) return -1;
    const float requestedHigh = *high, requestedLow = *low;
    float hi = requestedHigh, lo = requestedLow;
    if (!UsableRange(m, plane, &hi, &lo)) return -1;
    const float high0 = hi, low0 = lo;

    double tolerance = 1e-4 * (double{requestedHigh} - double{requestedLow});
    bool highSame = m->statsHigh != BLANK_MARK && requestedHigh != BLANK_MARK &&
                    (std::fabs(double{m->statsHigh} - requestedHigh) < tolerance ||
                     std::fabs(double{m->window ? m->window->dataMax : 0.0f}) < tolerance);
    bool lowSame = m->statsLow != BLANK_MARK && requestedLow != BLANK_MARK &&
                   (std::fabs(double{m->statsLow} - requestedLow) < tolerance ||
                    std::fabs(double{m->window ? m->window->dataMin : 0.0f}) < tolerance);
    if (m->statsMapping == 2 && m->eqValid && m->statsPlane == plane && highSame && lowSame) {
        if (automatic) {
            *low = m->statsLow;
            *high = m->statsHigh;
        }
        return 0;
    }

    m->eqValid = 0;
    // Statistics of another plane must not pass for this one's.
    if (m->statsPlane != plane) m->statsMean = m->statsSigma = BLANK_MARK;
    m->statsLow = lo;
    m->statsHigh = hi;
    m->statsPlane = plane;
    m->statsMapping = 2;

    int16_t slot = 0;
    int64_t count = 0;
    int32_t rc = 0;
    uint32_t *cells = LockedHistogram(m, plane, high0, low0, &slot, &count, &rc);
    if (!cells) return rc;
    if (count < 10) {
        ErrorBox("Too few pixels in Pixel Range - Please reset");
        Release(slot);
        return -3;
    }
    double cellsPerUnit = high0 == low0 ? double{kHistogramCells}
                                        : kHistogramCells / (double{high0} - double{low0});
    double cellWidth = 1 / cellsPerUnit;

    int32_t first = 0, last = kHistogramCells - 1;
    double total = static_cast<double>(count);
    if (automatic) {
        HistStats(m, cells, kHistogramCells, 2, &hi, &lo);
        auto clamp = [](double cell) -> int32_t {
            cell = std::trunc(cell);
            if (cell < 0) return 0;
            if (cell > kHistogramCells - 1) return kHistogramCells - 1;
            return static_cast<int32_t>(cell);
        };
        first = clamp((double{lo} - low0) * cellsPerUnit);
        last = clamp(kHistogramCells - (double{high0} - hi) * cellsPerUnit);
        total = 0;
        for (int32_t i = first; i <= last; ++i) total += cells[i];
    }
    if (last - first < 50) {
        first = 0;
        last = kHistogramCells - 1;
        lo = low0;
        hi = high0;
        total = static_cast<double>(count);
        ErrorBox("Too few cells left in histogram - Showing total range");
    }

    double quota = total / 127;
    double acc = 0;
    int32_t cell = first;
    for (int level = 1; level < kEqLevels - 1; ++level) {
        while (acc < quota && cell <= last) acc += cells[cell++];
        acc -= quota;
        m->eqTable[level] = static_cast<float>(cell * cellWidth + low0);
    }
    m->eqTable[0] = lo;
    m->eqTable[kEqLevels - 1] = hi;
    Release(slot);
    m->eqValid = 1;
    return 0;
}

int16_t HistEqLevel(const Matrix *m, float value) {
    if (!m || !m->eqValid) return 0;
    return EqLevel(m->eqTable, value);
}

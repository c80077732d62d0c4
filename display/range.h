// display/range.h: the pixel range of a plane, its 4096-cell histogram, the automatic
// display range drawn from the histogram's clipped mean and deviation, and the threshold
// table of histogram equalisation, cached per plane in the image's Matrix.
//
// Units: raw values (decoded, before BSCALE and BZERO) unless a contract says physical.
// physical = raw x scale + offset, scale being the store's bscale (1.0 when its magnitude
// is below 1e-25) and offset its bzero. BLANK_MARK pixels are skipped everywhere.
// Every reader goes through the matrix row by row (pixels/matrix.h) and locks the
// window's buffer itself, so a caller may hold its own lock or none.
//
// The cache in the Matrix (eqValid, statsPlane, statsMapping, statsLow, statsHigh,
// statsMean, statsSigma, eqTable) is written only here. statsMean and statsSigma are the
// clipped mean and deviation of plane statsPlane in raw units, or BLANK_MARK when that
// plane has none; eqTable holds 128 raw thresholds while eqValid is 1.
#pragma once
#include <cstdint>

struct Matrix;

constexpr int32_t kHistogramCells = 4096;
// The histogram block: 4096 cells of 32-bit unsigned counts, 16384 bytes. Counts are exact
// up to 2^32 - 1 pixels in a cell (a shown plane holds at most 32764 x 32766 pixels).
constexpr int64_t kHistogramBytes = kHistogramCells * 4;
constexpr int32_t kEqLevels = 128;

// The store's scale (1.0 when its magnitude is below 1e-25, or without a store) and offset.
double RawScale(const Matrix *matrix);
double RawOffset(const Matrix *matrix);

// The physical extremes of the non-blank pixels of plane (0-based) into *max and *min;
// a plane without one gives the conversions of -1e35 and +1e35. Both are BLANK_MARK
// first. Returns 0; -1 for a null argument or a buffer that cannot be locked (or a window
// without a store); 10 + the window's error when a row cannot be read, after
// "Error finding max/min in FITS image".
int32_t FindDataRange(Matrix *matrix, int32_t plane, float *max, float *min);

// Counts the non-blank values v of plane into a new histogram block (memory slot in
// *histogram, unlocked; the caller frees it): cell = integer part of
// ((v - low) x 4096 / (high - low) + 0.5), 4096 / 1 when high equals low; values whose
// cell falls outside 0..4095 are not counted (so neither is a value equal to high).
// Returns the pixels counted (>= 0); -1 for a null argument; -2 when the buffer, the block
// or its lock cannot be had; -(10 + the window's error) when a row cannot be read, after
// "Error finding histogram of FITS image" (the block is then freed, *histogram 0).
int64_t MakeHistogram(Matrix *matrix, int32_t plane, float high, float low, int16_t *histogram);

// Clipped statistics of a histogram of cells cells made over low..high (raw): mean and
// deviation over all cells, then twice over mean +- 3 deviations. Sets statsMean,
// statsSigma (raw units) and statsMapping = mapping, then narrows *high and *low with
// RangeFromStats inside the old *low..*high. Changes nothing when 2 pixels or fewer take
// part (in the first pass or a clipped one).
void HistStats(Matrix *matrix, const uint32_t *histogram, int32_t cells, int32_t mapping,
               float *high, float *low);

// The range of the cached statistics for statsMapping: 0 mean - sigma .. mean + 12.8 sigma;
// 1 mean .. mean + 38.4 sigma; 2 mean + sigma .. mean + 64 sigma; another mapping leaves
// *low and *high as they are. Then *low is at least lowLimit and *high at most highLimit.
void RangeFromStats(Matrix *matrix, float lowLimit, float highLimit, float *low, float *high);

// The automatic range of plane for mapping 0 or 1, narrowed from *low..*high (raw; the
// plane's extremes are measured when either is BLANK_MARK or low >= high). Reuses the
// cached statistics of the same plane without reading a pixel. Returns 0; -1 for a null
// argument, a failed measurement or an empty histogram; -2 when the histogram cannot be
// had.
int32_t AutoRange(Matrix *matrix, int32_t plane, int32_t mapping, float *high, float *low);

// Builds eqTable for plane over *low..*high (raw; measured as in AutoRange when unusable),
// narrowed to the automatic histogram range when automatic is 1. The table of the same
// plane and requested range is reused without reading a pixel; then, when automatic,
// *low and *high become the cached range; a rebuild leaves them as they are. Returns 0;
// -1 for a null argument, a failed measurement or an empty histogram; -2 when the
// histogram cannot be had; -3 after "Too few pixels in Pixel Range - Please reset" when
// fewer than 10 pixels lie in the range. An automatic range of fewer than 50 cells shows
// "Too few cells left in histogram - Showing total range" and spans the whole histogram.
int32_t HistEqualize(Matrix *matrix, int32_t plane, float *high, float *low, int16_t automatic);

// The equalised colour level 1..127 of raw value v in table (128 thresholds, ascending):
// 1 at or below table[0], 127 at or above table[127], else the level whose lower bound
// is the last threshold below v.
inline int16_t EqLevel(const float *table, float v) {
    if (v <= table[0]) return 1;
    if (v >= table[127]) return 127;
    int c = 63;
    for (int step = 32; step >= 1; step /= 2) c = table[c] >= v ? c - step : c + step;
    if (table[c] > v) c -= 1;
    return static_cast<int16_t>(c < 1 ? 1 : c);
}

// EqLevel over the matrix's eqTable; 0 when the matrix is null or eqValid is clear.
int16_t HistEqLevel(const Matrix *matrix, float value);

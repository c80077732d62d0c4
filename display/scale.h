// display/scale.h: the scales and limits beside the three mappings of display/render.h.
// A scale (stretch) turns a value's place t between two limits into a place y on the
// colour levels; the limits come from the plane's values (zscale, min-max, the central
// 99.5, 99 or 95 % of the pixels) or from the user. Limits are physical values; the levels
// are 1 (low limit and below) to 127 (high limit and above), as the mappings give them.
#pragma once
#include <cstdint>
#include <vector>

struct Matrix;

// Mappings after linear (0), square root (1) and histogram equalisation (2), with
// t = (v - low) / (high - low) brought into 0..1:
constexpr int16_t kMapLog = 3;      // y = log(1000 t + 1) / log(1001)
constexpr int16_t kMapSqrt = 4;     // y = sqrt(t)
constexpr int16_t kMapAsinh = 5;    // y = asinh(10 t) / asinh(10)
constexpr int16_t kMapSquared = 6;  // y = t^2, the power scale of exponent 2
// True for the four mappings above.
bool IsStretch(int16_t mapping);

// y of t under a stretch, t clamped to 0..1 first (NaN counts as 0); t itself (clamped)
// for any other mapping. Increasing, with y(0) = 0 and y(1) = 1.
double Stretch(int16_t mapping, double t);
// The t of y (clamped to 0..1): Stretch(mapping, StretchInverse(mapping, y)) = y to 1e-12.
double StretchInverse(int16_t mapping, double y);

// The level of a stretch at place t: the integer part of y x 127 + 0.5, at least 1 and at
// most 127.
int16_t StretchLevelOf(int16_t mapping, double t);

// A stretch made ready for many values between low and high (raw or physical alike, in
// the units of the values given to Level; low may be above high: the levels then run the
// other way). Level answers as StretchLevelOf would, except for a value within rounding
// of the border of two levels, which takes either; each border is
// StretchInverse((k - 0.5) / 127) for level k. Costs a multiplication, a table look-up
// and one comparison per value.
class StretchLevels {
public:
    StretchLevels(int16_t mapping, double low, double high);
    int16_t mapping() const { return mapping_; }
    uint8_t Level(double v) const {
        const double t = (v - low_) * inverse_;
        if (!(t > 0)) return 1;
        if (!(t < 1)) return 127;
        const int32_t cell = static_cast<int32_t>(t * kCells);
        return static_cast<uint8_t>(first_[cell] + (t >= border_[cell] ? 1 : 0));
    }

private:
    static constexpr int32_t kCells = 65536;  // at most one border in each for every stretch
    int16_t mapping_;
    double low_, inverse_;
    std::vector<uint8_t> first_;  // level at the cell's start
    std::vector<double> border_;  // the border inside the cell, or 2 when none
};

// Limits of the display range.
constexpr int16_t kLimitsAutomatic = 0;  // the mapping's own rule: AutoRange, or the user's
                                         // range when one is set
constexpr int16_t kLimitsZScale = 1;
constexpr int16_t kLimitsMinMax = 2;
constexpr int16_t kLimits995 = 3;  // the central 99.5 % of the pixels
constexpr int16_t kLimits99 = 4;
constexpr int16_t kLimits95 = 5;
constexpr int16_t kLimitsUser = 6;  // the pixel range dialog's values

// The share of the pixels between the limits of kLimits995, kLimits99 and kLimits95, in
// percent; 0 for the other kinds.
double LimitsPercent(int16_t limits);

// The zscale sample of a plane of pixels values: every stride-th value from the first,
// at most 1000 of them, stride = the integer part of pixels / 1000, at least 1.
constexpr int64_t kZScaleSamples = 1000;
int64_t ZScaleStride(int64_t pixels);

// zscale of n values (sorted in place): the line fitted by least squares to the sorted
// values, refitted up to five times without the values more than 2.5 deviations off it
// (each rejection widened by 1 % of n on either side); the limits are the median -/+ the
// slope / contrast times the values below / above the middle, kept inside the smallest
// and largest value. When fewer than max(5, n / 2) values survive, the limits are the
// smallest and largest value. Returns 0; 1 when n is 0 (limits untouched). Contrast 0.25
// is the usual one. Tested against astropy's ZScaleInterval (tests/display/scale_test.cpp).
int16_t ZScaleLimits(float *values, int64_t n, double contrast, double *low, double *high);

// The limits that hold the central percent of n values (reordered in place): the
// (100 - percent) / 2 and (100 + percent) / 2 percentiles, each interpolated linearly
// between the two values next to its rank (rank p / 100 x (n - 1), from 0). Returns 0;
// 1 when n is 0 (limits untouched).
int16_t PercentileLimits(float *values, int64_t n, double percent, double *low, double *high);

// The limits of kind (zscale, min-max or a percentile) of plane (0-based), physical,
// into *low <= *high, reading the pixels through the matrix. zscale samples as
// ZScaleStride says over the plane's pixels in file order, blank ones left out; a
// percentile is taken over every pixel of a plane of up to 2^22 pixels, over evenly
// spaced whole rows of a larger one (2^22 pixels or a little more); min-max is
// FindDataRange's. Returns 0; -1 for a null matrix, a plane outside the image, another
// kind, or a plane without a non-blank pixel; -2 when memory runs out; 10 + the pixel
// window's error when a row cannot be read, after "Error finding limits of FITS image".
int32_t PlaneLimits(Matrix *matrix, int32_t plane, int16_t kind, double *low, double *high);

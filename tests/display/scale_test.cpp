/*
 * Checks how pixel values become display levels and how the low and high limits of the display are
 * chosen. Planes come from one deterministic formula, so the limit functions can be given the same
 * pixels straight from memory and, by way of a FITS file and a Matrix, in physical units, and both
 * ways must meet the same reference numbers. The stretch tests hold the curve, its inverse and the
 * prepared level table against one another.
 */
#include "display/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "pixels/matrix.h"
#include "pixels/pixel_files.h"
#include "platform/recording_platform.h"

namespace {

const int16_t kStretches[] = {kMapLog, kMapSqrt, kMapAsinh, kMapSquared};

// Noise of three interleaved sawtooth sequences on a slight slope, with a bright "star"
// every 97th pixel and a cold one every 89th: values that astropy's zscale rejects.
float Noisy(int64_t i, bool outliers) {
    // Each multiplier shares no factor with its modulus, so each term runs through all its
    // residues before it repeats and stays below 1, which keeps u below 3. The index has to be 64
    // bits wide: from i = 1653 on, i * 1299709 no longer fits a signed 32-bit integer.
    double u = ((i * 7919 + 13) % 101) / 101.0 + ((i * 104729 + 7) % 97) / 97.0 +
               ((i * 1299709 + 3) % 89) / 89.0;
    double v = 1000.0 + 20.0 * u + i * 0.001;
    if (outliers) v += (i % 97 == 0 ? 30000.0 : 0.0) - (i % 89 == 5 ? 800.0 : 0.0);
    return static_cast<float>(v);
}

std::vector<float> PlaneOf(int64_t n, const std::function<float(int64_t)> &value) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = value(i);
    return v;
}

// The zscale sample of a whole plane, as the viewer takes it.
std::vector<float> Sample(const std::vector<float> &plane) {
    std::vector<float> s;
    const int64_t n = static_cast<int64_t>(plane.size()), stride = ZScaleStride(n);
    // The count test is needed besides the end of the plane, since a whole-number stride can give
    // more values than wanted: 3072 pixels at stride 3 would yield 1024.
    for (int64_t i = 0; i < n && int64_t(s.size()) < kZScaleSamples; i += stride)
        s.push_back(plane[static_cast<size_t>(i)]);
    return s;
}

// The tolerance is relative, about 0.001 at 1000; the small absolute part keeps it above zero when
// the wanted value is 0.
void ExpectClose(double got, double want) { EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-9); }

}  // namespace

TEST(Scale, StretchesRunFromZeroToOneAndInvert) {
    struct Case {
        int16_t mapping;
        double half;  // y at t = 0.5
    };
    // The middle values fit log(1 + 1000 t) / log(1001), which has 501 at t = 0.5, and asinh(10 t)
    // / asinh(10). Mapping 0 must leave the middle where it is.
    const Case cases[] = {{kMapLog, std::log(501.0) / std::log(1001.0)},
                          {kMapSqrt, std::sqrt(0.5)},
                          {kMapAsinh, std::asinh(5.0) / std::asinh(10.0)},
                          {kMapSquared, 0.25},
                          {0, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mapping);
        EXPECT_EQ(Stretch(c.mapping, 0), 0);
        EXPECT_NEAR(Stretch(c.mapping, 1), 1, 1e-15);
        EXPECT_NEAR(Stretch(c.mapping, 0.5), c.half, 1e-15);
        EXPECT_EQ(Stretch(c.mapping, -3), 0);  // clamped
        EXPECT_NEAR(Stretch(c.mapping, 7), 1, 1e-15);
        EXPECT_EQ(Stretch(c.mapping, NAN), 0);
        for (int k = 0; k <= 1000; ++k)
            EXPECT_NEAR(Stretch(c.mapping, StretchInverse(c.mapping, k / 1000.0)), k / 1000.0,
                        1e-12);
    }
    // Levels run from 1 to 127. At t = 0 the formula gives 0.5, which would truncate to 0, so the
    // bottom must be raised to 1; at t = 1 it gives 127.5 and stays at 127.
    EXPECT_EQ(StretchLevelOf(kMapSquared, 0), 1);
    EXPECT_EQ(StretchLevelOf(kMapSquared, 1), 127);
    EXPECT_EQ(StretchLevelOf(kMapSquared, 0.5), 32);  // 0.25 x 127 + 0.5 = 32.25
}

TEST(Scale, PreparedLevelsAgreeWithTheFormulaBothWaysRound) {
    for (int16_t mapping : kStretches) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << mapping << (reversed ? " reversed" : ""));
            const double low = reversed ? 250 : -50, high = reversed ? -50 : 250;
            StretchLevels levels(mapping, low, high);
            int disagree = 0;
            // v goes from -53 to 253 in steps of 0.0015, 3 past either limit, so clamped values
            // are compared too. There y is 0.5 or 127.5, well away from a border, and the skip
            // below does not hide them.
            for (int k = -2000; k <= 202000; ++k) {
                const double v = -50 + 300.0 * k / 200000.0;
                const double t = (v - low) / (high - low);
                const int16_t want = StretchLevelOf(mapping, t);
                // Within rounding of a border either level is right.
                const double y = Stretch(mapping, t) * 127.0 + 0.5;
                if (std::fabs(y - std::round(y)) < 1e-9) continue;
                if (levels.Level(v) != want) ++disagree;
            }
            EXPECT_EQ(disagree, 0);
            EXPECT_EQ(levels.Level(low), 1);
            EXPECT_EQ(levels.Level(high), 127);
            EXPECT_EQ(levels.Level(NAN), 1);
        }
    }
}

// Reference limits from astropy 5.2.1's ZScaleInterval (n_samples 1000, max_reject 0.5,
// min_npixels 5, krej 2.5, max_iterations 5) and PercentileInterval, run once over these
// very float32 planes with Debian's python3-astropy.
TEST(Scale, ZScaleAgreesWithAstropy) {
    struct Case {
        const char *name;
        std::vector<float> plane;
        double contrast, low, high;
    };
    // The span goes with 1 / contrast: about 126.7 at 0.25, 316.7 at 0.1 and 63.3 at 0.5, around
    // nearly the same middle. On the ramp, dividing the slope by 0.25 would reach far beyond the
    // data, so the limits are held to its ends, -20 and 499 x 0.25 - 20 = 104.75.
    const Case cases[] = {
        {"3072 pixels, stride 3", PlaneOf(3072, [](int64_t i) { return Noisy(i, true); }), 0.25,
         968.0314135908076, 1094.7169433573936},
        {"12345 pixels, stride 12", PlaneOf(12345, [](int64_t i) { return Noisy(i, true); }), 0.25,
         968.9168012104943, 1103.2287254011894},
        {"800 pixels, all taken", PlaneOf(800, [](int64_t i) { return Noisy(i, true); }), 0.25,
         966.5192592109263, 1094.566499381116},
        {"40 pixels", PlaneOf(40, [](int64_t i) { return Noisy(i, true); }), 0.25,
         960.6398295728007, 1111.677421325222},
        {"no outliers", PlaneOf(3072, [](int64_t i) { return Noisy(i, false); }), 0.25,
         1004.6917114257812, 1057.666015625},
        {"contrast 0.1", PlaneOf(3072, [](int64_t i) { return Noisy(i, true); }), 0.1,
         873.3025940356127, 1190.0164184520775},
        {"contrast 0.5", PlaneOf(3072, [](int64_t i) { return Noisy(i, true); }), 0.5,
         999.6076867758726, 1062.9504516591655},
        {"a ramp: the extremes", PlaneOf(500, [](int64_t i) { return float(i * 0.25 - 20); }), 0.25,
         -20.0, 104.75},
        {"fewer than 5 values: the extremes", {5, 1, 3, 2}, 0.25, 1.0, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> sample = Sample(c.plane);
        double low = 0, high = 0;
        ASSERT_EQ(ZScaleLimits(sample.data(), int64_t(sample.size()), c.contrast, &low, &high), 0);
        ExpectClose(low, c.low);
        ExpectClose(high, c.high);
    }
    double low = 7, high = 8;
    // An empty sample is refused with 1 and must leave the caller's limits as they were.
    EXPECT_EQ(ZScaleLimits(nullptr, 0, 0.25, &low, &high), 1);
    EXPECT_EQ(low, 7);
}

TEST(Scale, PercentilesAgreeWithAstropy) {
    std::vector<float> plane = PlaneOf(3072, [](int64_t i) { return Noisy(i, true); });
    struct Case {
        int16_t limits;
        double low, high;
    };
    // The plane has 32 stars and 35 cold pixels among 3072. Cutting 0.5 % at either end drops
    // about 15 values, so the 99 % limits still lie among the outliers; cutting 2.5 % drops about
    // 77 and brings both limits into the noise.
    const Case cases[] = {{kLimits995, 221.99687629699707, 31028.03},
                          {kLimits99, 228.1605616760254, 31022.014775390624},
                          {kLimits95, 1009.6454696655273, 1052.9036224365234}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limits);
        std::vector<float> values = plane;
        double low = 0, high = 0;
        ASSERT_EQ(PercentileLimits(values.data(), int64_t(values.size()), LimitsPercent(c.limits),
                                   &low, &high),
                  0);
        ExpectClose(low, c.low);
        ExpectClose(high, c.high);
    }
}

TEST(Scale, PlaneLimitsReadThePlaneInPhysicalUnits) {
    ScopedRecordingPlatform platform;
    TempDir dir;
    const std::string path = dir.File("plane.fit");
    // Two planes of 64 x 48, stored as (v - 100) / 2 under BSCALE 2, BZERO 100; the second
    // plane is all blank.
    std::vector<double> raw(64 * 48 * 2, NAN);
    // Fills the first plane alone; the second keeps the NAN it was made with. A value of 1000 is
    // stored as 450 and must come back as 450 x 2 + 100.
    for (int64_t i = 0; i < 64 * 48; ++i) raw[size_t(i)] = (double{Noisy(i, true)} - 100) / 2;
    WriteBytes(path, DataFile(-32, {64, 48, 2}, raw));
    Name name(path);
    int32_t dims[] = {64, 48, 2};
    Matrix *m = MakeMatrix();
    MatrixSetup(m, 3, dims, name.s, -32, kHeaderBytes, 0, 2.0, 100.0);

    std::vector<float> plane = PlaneOf(64 * 48, [](int64_t i) { return Noisy(i, true); });
    struct Case {
        const char *name;
        int16_t kind;
        int32_t plane;
        int32_t rc;
        double low, high;
    };
    // 64 x 48 is 3072 pixels of the same formula, so the zscale and 99 % rows repeat the limits of
    // the tests above. Planes count from 0, which puts index 2 outside.
    const Case cases[] = {
        {"zscale", kLimitsZScale, 0, 0, 968.0314135908076, 1094.7169433573936},
        {"99 %", kLimits99, 0, 0, 228.1605616760254, 31022.014775390624},
        {"min-max", kLimitsMinMax, 0, 0, 214.3203125, 31040.984375},
        {"an all-blank plane", kLimitsZScale, 1, -1, 0, 0},
        {"an all-blank plane, min-max", kLimitsMinMax, 1, -1, 0, 0},
        {"a plane outside", kLimitsZScale, 2, -1, 0, 0},
        {"not a kind of limits", kLimitsUser, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double low = 0, high = 0;
        ASSERT_EQ(PlaneLimits(m, c.plane, c.kind, &low, &high), c.rc);
        if (c.rc != 0) continue;
        ExpectClose(low, c.low);
        ExpectClose(high, c.high);
    }
    // Refusals are told by the return code alone; none of them may reach the platform as a
    // message.
    EXPECT_TRUE(platform->events.empty());
    KillMatrix(m);
    double low = 0, high = 0;
    EXPECT_EQ(PlaneLimits(nullptr, 0, kLimitsZScale, &low, &high), -1);
}

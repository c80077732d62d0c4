#include "display/range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pixels/matrix.h"
#include "pixels/pixel_files.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"

namespace {

// A matrix over a data file written by the test; killed with the object.
struct PlaneFile {
    PlaneFile(int bitpix, const std::vector<long long> &axes,
              const std::function<double(int64_t)> &value, double bscale = 1, double bzero = 0,
              int32_t blank = 0)
        : path(dir.File("plane.fit")), name(path) {
        int64_t n = 1;
        for (long long a : axes) n *= a;
        WriteBytes(path, DataFile(bitpix, axes, Values(n, value)));
        std::vector<int32_t> dims(axes.begin(), axes.end());
        matrix = MakeMatrix();
        MatrixSetup(matrix, int32_t(dims.size()), dims.data(), name.s, bitpix, kHeaderBytes, blank,
                    bscale, bzero);
    }
    ~PlaneFile() { KillMatrix(matrix); }
    TempDir dir;
    std::string path;
    Name name;
    Matrix *matrix = nullptr;
};

// The cells of a histogram block, and the block freed.
std::vector<uint32_t> TakeCells(int16_t slot) {
    std::vector<uint32_t> cells(kHistogramCells);
    const uint32_t *p = static_cast<const uint32_t *>(MemLock(slot));
    if (p) cells.assign(p, p + kHistogramCells);
    MemUnlock(slot);
    MemFree(slot);
    return cells;
}

}  // namespace

TEST(Range, FindDataRangeGivesPhysicalExtremesOfOnePlane) {
    ScopedRecordingPlatform platform;
    const float nan = NAN;
    struct Case {
        const char *name;
        int bitpix;
        std::vector<long long> axes;
        std::function<double(int64_t)> value;
        double bscale, bzero;
        int32_t plane;
        float max, min;
    } cases[] = {
        {"scaled 16-bit", 16, {7, 5}, [](int64_t i) { return double(i - 10); }, 2, 100, 0, 148, 80},
        {"second plane of a cube",
         16,
         {4, 3, 2},
         [](int64_t i) { return double(i * 3); },
         1,
         0,
         1,
         69,
         36},
        {"NaN pixels are blank",
         -32,
         {9, 2},
         [nan](int64_t i) { return i % 3 ? double(nan) : double(i) * 0.5; },
         1,
         0,
         0,
         7.5f,
         0},
        {"a plane of blanks gives the start values converted",
         -32,
         {9, 2},
         [nan](int64_t) { return double(nan); },
         2,
         1,
         0,
         float(-1e35 * 2 + 1),
         float(1e35 * 2 + 1)},
        {"a tiny BSCALE counts as 1",
         8,
         {5, 5},
         [](int64_t i) { return double(i); },
         1e-30,
         3,
         0,
         27,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaneFile f(c.bitpix, c.axes, c.value, c.bscale, c.bzero);
        float max = 0, min = 0;
        EXPECT_EQ(FindDataRange(f.matrix, c.plane, &max, &min), 0);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
    }
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(Range, FindDataRangeFailures) {
    ScopedRecordingPlatform platform;
    PlaneFile f(16, {10, 600}, [](int64_t i) { return double(i % 1000); });
    float max = 1, min = 1;
    EXPECT_EQ(FindDataRange(nullptr, 0, &max, &min), -1);
    EXPECT_EQ(FloatBits(max), FloatBits(BLANK_MARK));
    EXPECT_EQ(FindDataRange(f.matrix, 1, &max, &min), -1);  // a plane the image lacks
    EXPECT_EQ(f.matrix->window->error, 0);
    EXPECT_TRUE(platform->Errors().empty());

    // Cut short inside the data: the second window cannot be read.
    Bytes bytes = ReadBytes(f.path);
    bytes.resize(size_t(kHeaderBytes) + 2 * 10 * 400);
    WriteBytes(f.path, bytes);
    EXPECT_EQ(FindDataRange(f.matrix, 0, &max, &min), 11);
    EXPECT_EQ(FloatBits(max), FloatBits(BLANK_MARK));
    ASSERT_FALSE(platform->Errors().empty());
    EXPECT_EQ(platform->Errors().back(), "Error finding max/min in FITS image");
}

TEST(Range, HistogramCellsRoundToTheNearestCell) {
    ScopedRecordingPlatform platform;
    // Over 0..4096 a cell is one unit wide; cells round, so a cell is centred on its value.
    const std::vector<double> values = {0,      0.49,   0.5,  17.2, 17.5, 4095.4,
                                        4095.5, 4096.0, -0.6, -1.6, 1e30, -1e30};
    PlaneFile f(-64, {int(values.size()), 2},
                [&](int64_t i) { return i < int64_t(values.size()) ? values[size_t(i)] : NAN; });
    int16_t slot = 0;
    int64_t count = MakeHistogram(f.matrix, 0, 4096, 0, &slot);
    ASSERT_NE(slot, 0);
    std::vector<uint32_t> cells = TakeCells(slot);
    // 0, 0.49 and -0.6 (its cell 0.5 - 0.6 truncates to 0) in cell 0; 4095.5 and the high
    // end itself fall into cell 4096 and are not counted; nor are blanks and far values.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(cells[0], 3u);
    EXPECT_EQ(cells[1], 1u);
    EXPECT_EQ(cells[17], 1u);
    EXPECT_EQ(cells[18], 1u);
    EXPECT_EQ(cells[4095], 1u);

    // A range of zero width counts 4096 cells per unit.
    count = MakeHistogram(f.matrix, 0, 17, 17, &slot);
    cells = TakeCells(slot);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cells[819], 1u);   // 17.2: 0.2 x 4096 + 0.5
    EXPECT_EQ(cells[2048], 1u);  // 17.5
    EXPECT_EQ(MakeHistogram(nullptr, 0, 1, 0, &slot), -1);
    EXPECT_TRUE(platform->Errors().empty());
}

// More than 2^24 pixels in one cell, where float counts stop counting: the sky of an
// 8192 x 8192 image. The automatic range then follows from the exact counts.
TEST(Range, HistogramCountsExactlyPastTwoToTheTwentyFour) {
    ScopedRecordingPlatform platform;
    const int32_t width = 4200, height = 4800;
    const int64_t n = int64_t(width) * height, bright = 3200000, sky = n - bright - 1;
    ASSERT_GT(sky, int64_t(1) << 24);
    TempDir dir;
    std::string path = dir.File("big.fit");
    {
        Bytes header = HeaderBytes(BasicCards(8, {width, height}));
        Bytes data(size_t(n), 10);
        for (int64_t i = 0; i < bright; ++i) data[size_t(i * 6 + 1)] = 12;
        data[size_t(n - 1)] = 255;
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(header.data(), 1, header.size(), out);
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    Name name(path);
    Matrix *m = MakeMatrix();
    const int32_t dims[2] = {width, height};
    MatrixSetup(m, 2, dims, name.s, 8, kHeaderBytes, 0, 1, 0);

    int16_t slot = 0;
    const float high = 255, low = 10;
    EXPECT_EQ(MakeHistogram(m, 0, high, low, &slot), n - 1);  // 255 is the high end
    std::vector<uint32_t> cells = TakeCells(slot);
    const int cell12 = int(2 * 4096 / 245.0 + 0.5);
    EXPECT_EQ(cells[0], uint32_t(sky));
    EXPECT_EQ(cells[cell12], uint32_t(bright));

    // Both values lie within three deviations of the mean, so the clipped mean is theirs.
    double mean = double(bright) * cell12 / double(sky + bright);
    double sigma = std::sqrt(double(bright) * cell12 * cell12 / double(sky + bright) - mean * mean);
    const double width1 = 245.0 / 4096;
    float hi = high, lo = low;
    EXPECT_EQ(AutoRange(m, 0, 0, &hi, &lo), 0);
    EXPECT_NEAR(m->statsMean, mean * width1 + 10, 1e-5);
    EXPECT_NEAR(m->statsSigma, sigma * width1, 1e-5);
    EXPECT_EQ(lo, 10);  // mean - sigma lies below the low end
    EXPECT_NEAR(hi, (mean + 12.8 * sigma) * width1 + 10, 1e-4);
    KillMatrix(m);
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(Range, RangeFromStatsByMapping) {
    Matrix *m = MakeMatrix();
    m->statsMean = 100;
    m->statsSigma = 10;
    struct Case {
        const char *name;
        int32_t mapping;
        float lowLimit, highLimit, low, high;
    } cases[] = {{"linear", 0, -1e9f, 1e9f, 90, 228},
                 {"non-linear", 1, -1e9f, 1e9f, 100, 484},
                 {"histogram", 2, -1e9f, 1e9f, 110, 740},
                 {"another mapping leaves the range", 5, -1e9f, 1e9f, 1, 2},
                 {"held inside the limits", 2, 120, 300, 120, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m->statsMapping = c.mapping;
        float low = 1, high = 2;
        RangeFromStats(m, c.lowLimit, c.highLimit, &low, &high);
        EXPECT_FLOAT_EQ(low, c.low);
        EXPECT_FLOAT_EQ(high, c.high);
    }
    KillMatrix(m);
}

TEST(Range, HistStatsClipsOutliersTwice) {
    Matrix *m = MakeMatrix();
    std::vector<uint32_t> cells(kHistogramCells, 0);
    cells[100] = 1000;
    cells[102] = 1000;
    cells[4000] = 5;  // far from the rest: gone after the first clip
    float high = 4096, low = 0;
    HistStats(m, cells.data(), kHistogramCells, 1, &high, &low);
    EXPECT_FLOAT_EQ(m->statsMean, 101);
    EXPECT_FLOAT_EQ(m->statsSigma, 1);
    EXPECT_EQ(m->statsMapping, 1);
    EXPECT_FLOAT_EQ(low, 101);
    EXPECT_FLOAT_EQ(high, 101 + 38.4f);

    // Two pixels or fewer: nothing changes.
    std::vector<uint32_t> two(kHistogramCells, 0);
    two[7] = 2;
    high = 50, low = 0;
    HistStats(m, two.data(), kHistogramCells, 0, &high, &low);
    EXPECT_EQ(m->statsMapping, 1);
    EXPECT_EQ(high, 50);
    EXPECT_EQ(low, 0);
    KillMatrix(m);
}

TEST(Range, AutoRangeOfEqualValuesCollapses) {
    ScopedRecordingPlatform platform;
    PlaneFile f(16, {20, 20}, [](int64_t) { return 321.0; });
    // An unusable range is measured first.
    float high = BLANK_MARK, low = 0;
    EXPECT_EQ(AutoRange(f.matrix, 0, 0, &high, &low), 0);
    EXPECT_EQ(high, 321);
    EXPECT_EQ(low, 321);
    EXPECT_EQ(f.matrix->statsSigma, 0);
    EXPECT_TRUE(platform->Errors().empty());
}

// A redraw with the same settings reads no pixel: with the file gone, any read would fail.
TEST(Range, CachedRangeAndTableReadNoPixels) {
    ScopedRecordingPlatform platform;
    PlaneFile f(16, {50, 1000}, [](int64_t i) { return double(1000 + (i * 7919) % 200); });
    float high = 1199, low = 1000;
    ASSERT_EQ(AutoRange(f.matrix, 0, 0, &high, &low), 0);
    float autoHigh = high, autoLow = low;
    float eqHigh = 1199, eqLow = 1000;
    ASSERT_EQ(HistEqualize(f.matrix, 0, &eqHigh, &eqLow, 0), 0);
    std::vector<float> table(f.matrix->eqTable, f.matrix->eqTable + kEqLevels);

    int64_t first = f.matrix->window->first;
    std::remove(f.path.c_str());
    eqHigh = 1199, eqLow = 1000;
    EXPECT_EQ(HistEqualize(f.matrix, 0, &eqHigh, &eqLow, 0), 0);
    EXPECT_EQ(std::vector<float>(f.matrix->eqTable, f.matrix->eqTable + kEqLevels), table);
    high = 1199, low = 1000;
    EXPECT_EQ(AutoRange(f.matrix, 0, 0, &high, &low), 0);
    EXPECT_EQ(high, autoHigh);
    EXPECT_EQ(low, autoLow);
    EXPECT_EQ(f.matrix->window->first, first);
    EXPECT_EQ(f.matrix->window->error, 0);
    EXPECT_TRUE(platform->Errors().empty());

    // Another requested range of histogram equalisation builds the table afresh (from what
    // the matrix kept of the plane, the file being gone): the table a fresh matrix makes.
    PlaneFile fresh(16, {50, 1000}, [](int64_t i) { return double(1000 + (i * 7919) % 200); });
    float freshHigh = 1150, freshLow = 1000;
    ASSERT_EQ(HistEqualize(fresh.matrix, 0, &freshHigh, &freshLow, 0), 0);
    eqHigh = 1150, eqLow = 1000;
    EXPECT_EQ(HistEqualize(f.matrix, 0, &eqHigh, &eqLow, 0), 0);
    EXPECT_EQ(std::vector<float>(f.matrix->eqTable, f.matrix->eqTable + kEqLevels),
              std::vector<float>(fresh.matrix->eqTable, fresh.matrix->eqTable + kEqLevels));
    EXPECT_NE(std::vector<float>(f.matrix->eqTable, f.matrix->eqTable + kEqLevels), table);
    EXPECT_TRUE(platform->Errors().empty());
}

// Statistics belong to the plane they were made from: a table built for another plane
// with a chosen range must not leave the first plane's statistics standing for it.
TEST(Range, StatisticsFollowThePlane) {
    ScopedRecordingPlatform platform;
    PlaneFile f(16, {40, 40, 2}, [](int64_t i) {
        double sky = i < 1600 ? 100 : 1000;
        return sky + double((i * 7919) % 9);
    });
    float high = 1010, low = 100;
    ASSERT_EQ(AutoRange(f.matrix, 0, 0, &high, &low), 0);
    EXPECT_LT(high, 200);
    high = 1010, low = 100;
    ASSERT_EQ(HistEqualize(f.matrix, 1, &high, &low, 0), 0);
    high = 1010, low = 100;
    ASSERT_EQ(AutoRange(f.matrix, 1, 0, &high, &low), 0);
    EXPECT_GT(low, 990);
    EXPECT_LE(high, 1010);
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(Range, EqualisationGivesEachLevelAnEqualShare) {
    ScopedRecordingPlatform platform;
    PlaneFile f(32, {127, 100}, [](int64_t i) { return double(i); });  // 0 .. 12699
    float high = 12700, low = 0;
    ASSERT_EQ(HistEqualize(f.matrix, 0, &high, &low, 0), 0);
    EXPECT_EQ(high, 12700);  // a rebuild leaves the range as it was
    const Matrix *m = f.matrix;
    EXPECT_EQ(m->eqValid, 1);
    EXPECT_EQ(m->eqTable[0], 0);
    EXPECT_EQ(m->eqTable[127], 12700);
    std::vector<int> share(128, 0);
    for (int i = 0; i < 12700; ++i) ++share[size_t(HistEqLevel(m, float(i)))];
    // Level 1 also takes the values below entry 1, raised to 1 like everything low.
    EXPECT_NEAR(share[1], 200, 8);
    for (int level = 2; level < 127; ++level) {
        SCOPED_TRACE(level);
        EXPECT_LE(m->eqTable[level - 1], m->eqTable[level]);
        EXPECT_NEAR(share[size_t(level)], 100, 8);
    }
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(Range, EqualisationNeedsPixelsAndCells) {
    ScopedRecordingPlatform platform;
    {
        PlaneFile f(16, {10, 10}, [](int64_t i) { return double(i); });
        float high = 100, low = 95;  // 95 .. 99: five pixels
        EXPECT_EQ(HistEqualize(f.matrix, 0, &high, &low, 0), -3);
        EXPECT_EQ(platform->Errors(),
                  std::vector<std::string>{"Too few pixels in Pixel Range - Please reset"});
        EXPECT_EQ(f.matrix->eqValid, 0);
        high = 1000, low = 500;  // none at all
        EXPECT_EQ(HistEqualize(f.matrix, 0, &high, &low, 0), -1);
    }
    platform->Clear();
    {
        // A faint sky and a few bright stars: the automatic range spans a few cells.
        PlaneFile f(16, {100, 100}, [](int64_t i) {
            return i % 997 == 0 ? 30000.0 : 100.0 + double((i * 7919) % 3);
        });
        float high = 30001, low = 100;
        EXPECT_EQ(HistEqualize(f.matrix, 0, &high, &low, 1), 0);
        EXPECT_EQ(platform->Errors(), std::vector<std::string>{
                                          "Too few cells left in histogram - Showing total range"});
        EXPECT_EQ(f.matrix->eqTable[0], 100);
        EXPECT_EQ(f.matrix->eqTable[127], 30001);
    }
}

TEST(Range, HistEqLevelEnds) {
    Matrix *m = MakeMatrix();
    for (int i = 0; i < kEqLevels; ++i) m->eqTable[i] = float(i);
    EXPECT_EQ(HistEqLevel(m, 50), 0);  // no table yet
    m->eqValid = 1;
    EXPECT_EQ(HistEqLevel(m, -1), 1);
    EXPECT_EQ(HistEqLevel(m, 0), 1);
    EXPECT_EQ(HistEqLevel(m, 200), 127);
    EXPECT_EQ(HistEqLevel(m, 50.5f), 50);
    EXPECT_EQ(HistEqLevel(nullptr, 50), 0);
    KillMatrix(m);
}

// Integer data of a plane too large to be kept whole are counted by value once, and every
// histogram of the plane is drawn from those counts: its cells must be the ones that counting the pixels gives, which the same
// values stored as floats (NaN for the blanks) still do.
TEST(Range, HistogramsOfIntegerDataFromTheirValueCounts) {
    ScopedRecordingPlatform platform;
    auto value = [](int64_t i) { return i % 53 == 0 ? -99.0 : double((i * 7919) % 4001) - 2000; };
    // Planes too large to be kept whole (1030 x 1020 pixels), whose values are counted.
    PlaneFile shorts(16, {1030, 1020, 2}, value, 1, 0, -99);
    PlaneFile floats(-32, {1030, 1020, 2},
                     [&](int64_t i) { return value(i) == -99 ? NAN : value(i); });
    PlaneFile bytes(8, {1030, 1020}, [](int64_t i) { return double(i % 256); });
    PlaneFile byteFloats(-32, {1030, 1020}, [](int64_t i) { return double(i % 256); });
    struct Case {
        const char *name;
        PlaneFile *counted, *plain;
        int32_t plane;
        float low, high;
    } cases[] = {
        {"16 bits with blanks over the whole range", &shorts, &floats, 0, -2000, 2000},
        {"a narrower range, the value equal to high left out", &shorts, &floats, 0, -500, 700},
        {"the second plane", &shorts, &floats, 1, -2000, 2000},
        {"low equal to high", &shorts, &floats, 1, 17, 17},
        {"a range past the values", &shorts, &floats, 0, 3000, 9000},
        {"8 bits over a range that is not a whole number", &bytes, &byteFloats, 0, 0.25f, 200.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float max, min;
        ASSERT_EQ(FindDataRange(c.counted->matrix, c.plane, &max, &min), 0);
        EXPECT_EQ(c.counted->matrix->valueCountsPlane, c.plane);
        int16_t a = 0, b = 0;
        int64_t n = MakeHistogram(c.counted->matrix, c.plane, c.high, c.low, &a);
        EXPECT_EQ(MakeHistogram(c.plain->matrix, c.plane, c.high, c.low, &b), n);
        EXPECT_EQ(TakeCells(a), TakeCells(b));
    }
    // Counts made by a histogram (no range pass before) serve the next one too.
    PlaneFile again(16, {1030, 1020, 2}, value, 1, 0, -99);
    int16_t a = 0, b = 0;
    ASSERT_GT(MakeHistogram(again.matrix, 1, 2000, -2000, &a), 0);
    EXPECT_EQ(again.matrix->valueCountsPlane, 1);
    MemFree(a);
    std::remove(again.path.c_str());
    ASSERT_GT(MakeHistogram(again.matrix, 1, 100, -100, &a), 0);
    MakeHistogram(floats.matrix, 1, 100, -100, &b);
    EXPECT_EQ(TakeCells(a), TakeCells(b));
    EXPECT_TRUE(platform->Errors().empty());
}

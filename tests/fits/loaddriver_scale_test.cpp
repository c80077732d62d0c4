// The load driver's scales and limits beside the three mappings, on real files in slot 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/colorbar.h"
#include "display/dib.h"
#include "display/render.h"
#include "display/scale.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace scaled_load {

// Slot 0 loading a file the test writes, as the viewer does.
class ScaledLoad : public ::testing::Test {
protected:
    void SetUp() override { InitImageSlots(); }
    void TearDown() override { FreeImageSlots(KillImage); }
    void Write(const std::vector<long long> &axes, const std::function<double(long long)> &value) {
        path = dir.File("plane.fit");
        WriteBytes(path, MakeFits(-32, axes, value));
        std::strcpy(imageRecords[0].fileName, path.c_str());
    }
    bool Load() {
        return FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0) == kLoadDone &&
               imageRecords[0].loaded == 1;
    }
    // The colour index of image pixel (x, y) (0-based, upright bitmap).
    int At(int x, int y) {
        const DisplayRecord &d = displayRecords[0];
        auto *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
        const int index = DibPixels(dib)[y * d.bitmapWidth + x];
        MemUnlock(d.dibSlot);
        return index;
    }
    TempDir dir;
    std::string path;
    ScopedRecordingPlatform platform;
};

}  // namespace scaled_load
using namespace scaled_load;

TEST_F(ScaledLoad, APlaneOutsideTheRangeOfAnotherGetsItsOwn) {
    // Plane 1 holds 0..49, plane 2 1000..1049: a range measured on plane 1 misses plane 2.
    Write({20, 10, 2}, [](long long i) { return (i >= 200 ? 1000.0 : 0.0) + i % 50; });
    for (int16_t mapping : {kMapLinear, kMapSquareRoot, kMapHistogram}) {
        SCOPED_TRACE(mapping);
        displayRecords[0].mapping = mapping;
        displayRecords[0].plane = 0;
        ASSERT_TRUE(Load());
        displayRecords[0].plane = 1;
        ASSERT_TRUE(Load());
        EXPECT_GE(imageRecords[0].dataMin, 1000);
        int top = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) top = std::max(top, At(x, y));
        EXPECT_GT(top, 100);  // spread over the levels, not all at one end
    }
    EXPECT_TRUE(platform->Texts("message").empty());
    EXPECT_TRUE(platform->Errors().empty());
}

TEST_F(ScaledLoad, StretchesSpreadTheLimitsOverTheLevels) {
    Write({40, 30}, [](long long i) { return double(i); });  // 0 .. 1199
    for (int16_t mapping : {kMapLog, kMapSqrt, kMapAsinh, kMapSquared}) {
        SCOPED_TRACE(mapping);
        displayRecords[0].mapping = mapping;
        ASSERT_TRUE(Load());
        int checked = 0;
        for (int i = 0; i < 1200; ++i) {
            const double t = i / 1199.0;
            const double y = Stretch(mapping, t) * 127 + 0.5;
            if (std::fabs(y - std::round(y)) < 1e-9) continue;  // on a border: either level
            ASSERT_EQ(At(i % 40, i / 40), StretchLevelOf(mapping, t)) << i;
            ++checked;
        }
        EXPECT_GT(checked, 1100);
        // Without limits of the user's: the plane's extremes; the colour bar knows them.
        EXPECT_EQ(shownScales[0].valid, 1);
        EXPECT_EQ(shownScales[0].mapping, mapping);
        EXPECT_EQ(shownScales[0].low, 0);
        EXPECT_EQ(shownScales[0].high, 1199);
    }
}

TEST_F(ScaledLoad, LimitsComeFromThePlaneOrTheUser) {
    // A sky of 100 +- 20 with one bright star: the limits tell it apart.
    Write({50, 40}, [](long long i) { return i == 777 ? 90000.0 : 100.0 + (i * 37 % 41) - 20; });
    ASSERT_TRUE(Load());  // measure the plane once, through the matrix as the driver reads it
    Matrix *m = imageRecords[0].image->matrix;
    struct Case {
        const char *name;
        int16_t mapping, limits;
        float rangeLow, rangeHigh;
        double low, high;  // the expected limits; NAN: as PlaneLimits measures them
    };
    const Case cases[] = {
        {"zscale, linear", kMapLinear, kLimitsZScale, 0, 0, NAN, NAN},
        {"95 %, square root", kMapSquareRoot, kLimits95, 0, 0, NAN, NAN},
        {"99.5 %, log", kMapLog, kLimits995, 0, 0, NAN, NAN},
        {"min-max, linear", kMapLinear, kLimitsMinMax, 0, 0, 80, 90000},
        {"the user's, asinh", kMapAsinh, kLimitsUser, 90, 110, 90, 110},
        {"user without a range: min-max", kMapSquared, kLimitsUser, 0, 0, 80, 90000},
        {"a range set, automatic, a stretch", kMapLog, kLimitsAutomatic, 95, 120, 95, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord &d = displayRecords[0];
        d.mapping = c.mapping;
        d.limits = c.limits;
        d.rangeLow = c.rangeLow;
        d.rangeHigh = c.rangeHigh;
        double low = c.low, high = c.high;
        if (std::isnan(low)) {
            ASSERT_EQ(PlaneLimits(m, 0, c.limits, &low, &high), 0);
        }
        ASSERT_TRUE(Load());
        EXPECT_NEAR(shownScales[0].low, low, 1e-3);
        EXPECT_NEAR(shownScales[0].high, high, 1e-3);
        // Every pixel under the mapping and those limits.
        RenderMapping r;
        PrepareMapping(&r, c.mapping, low, high, nullptr);
        StretchLevels levels(c.mapping, low, high);
        if (IsStretch(c.mapping)) r.stretch = &levels;
        for (int i = 0; i < 2000; ++i) {
            const float v = i == 777 ? 90000.0f : float(100 + (i * 37 % 41) - 20);
            ASSERT_EQ(At(i % 50, i / 50), MapValue(r, v)) << i;
        }
    }
    EXPECT_TRUE(platform->Texts("message").empty());
    EXPECT_TRUE(platform->Errors().empty());
}

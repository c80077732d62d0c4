/*
 * Checks that the colour bar and the picture agree on which level stands for which raw value.
 * BarValue turns a bar position into a raw value, the picture's own mapping code turns that value
 * back into a level, and the result is compared with what ColorBarIndex gives for the same pixel.
 * Both directions read one ShownScale record, so no image is needed.
 */
#include "display/colorbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display/render.h"
#include "display/scale.h"

namespace {

ShownScale Shown(int16_t mapping, double low, double high, double scale = 1, double offset = 0) {
    ShownScale s;
    std::memset(&s, 0, sizeof s);
    RecordShownScale(&s, mapping, low, high, nullptr);
    s.scale = scale;
    s.offset = offset;
    // An equalisation table that bunches its thresholds at the low end.
    for (int k = 0; k < 128; ++k)
        s.table[k] = static_cast<float>(low + (high - low) * (k / 127.0) * (k / 127.0));
    return s;
}

// The level the picture gives raw value v under s.
int Level(const ShownScale &s, double v) {
    if (IsStretch(s.mapping)) return StretchLevels(s.mapping, s.low, s.high).Level(v);
    RenderMapping r;
    PrepareMapping(&r, s.mapping, s.low, s.high, nullptr);
    // Set after PrepareMapping, which was given no table. The pointer is borrowed from s, which
    // outlives the local r.
    r.eqTable = s.table;
    return MapValue(r, static_cast<float>(v));
}

}  // namespace

TEST(ColorBar, IndicesRunFromTheFirstLevelToTheLast) {
    EXPECT_EQ(ColorBarIndex(0, 127), 1);
    EXPECT_EQ(ColorBarIndex(63, 127), 64);
    EXPECT_EQ(ColorBarIndex(126, 127), 127);
    EXPECT_EQ(ColorBarIndex(0, 400), 1);
    EXPECT_EQ(ColorBarIndex(399, 400), 127);
    // Pixels off either end, and a bar of width 0, give 0, which lies outside the levels 1 to 127.
    EXPECT_EQ(ColorBarIndex(-1, 400), 0);
    EXPECT_EQ(ColorBarIndex(400, 400), 0);
    EXPECT_EQ(ColorBarIndex(0, 0), 0);
    for (int x = 1; x < 400; ++x) EXPECT_GE(ColorBarIndex(x, 400), ColorBarIndex(x - 1, 400));
}

TEST(ColorBar, ValuesAtTheBarGiveTheLevelsTheBarShows) {
    const int16_t mappings[] = {kMapLinear, kMapSquareRoot, kMapHistogram, kMapLog,
                                kMapSqrt,   kMapAsinh,      kMapSquared};
    for (int16_t mapping : mappings) {
        SCOPED_TRACE(mapping);
        const ShownScale s = Shown(mapping, -40, 2000);
        // With the histogram mapping the left end is midway between the first two thresholds: -40
        // and about -39.874 give about -39.937, which a tolerance of 1e-3 tells apart from -40.
        EXPECT_NEAR(BarValue(s, 0), mapping == kMapHistogram ? (s.table[0] + s.table[1]) / 2 : -40,
                    1e-3);
        EXPECT_NEAR(BarValue(s, 1), 2000, 1e-3);
        // Two pixels for each of the 127 levels; x + 0.5 then samples the centre of a pixel.
        const int width = 254;
        for (int x = 0; x < width; ++x) {
            const double v = BarValue(s, (x + 0.5) / width);
            // The square root mapping lifts everything below 0.001 of the range to level 4.
            const int shown = std::max<int>(ColorBarIndex(x, width),
                                            mapping == kMapSquareRoot ? 4 : 1);
            EXPECT_NEAR(Level(s, v), shown, 1) << x;
        }
    }
}

TEST(ColorBar, LabelsArePhysicalValuesAtEvenPlaces) {
    // With scale 2 and offset 1, raw 25 at fraction 0.25 is labelled 25 * 2 + 1 = 51.
    const ShownScale s = Shown(kMapLinear, 0, 100, 2, 1);
    const std::vector<ColorBarLabel> labels = ColorBarLabels(s, 5);
    ASSERT_EQ(labels.size(), 5u);
    const char *texts[] = {"1", "51", "101", "151", "201"};
    for (size_t k = 0; k < labels.size(); ++k) {
        EXPECT_DOUBLE_EQ(labels[k].fraction, k / 4.0);
        EXPECT_EQ(labels[k].text, texts[k]);
    }
    EXPECT_EQ(ColorBarLabels(Shown(kMapSqrt, 0, 100), 3)[1].text, "25");  // sqrt: t = 0.5^2
    ShownScale none = s;
    none.valid = 0;
    EXPECT_TRUE(ColorBarLabels(none, 5).empty());
}

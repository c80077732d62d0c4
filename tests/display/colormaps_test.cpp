/*
 * Checks the named colour maps as they land in a display record's 128 entries. ColorMapTable fills
 * the record, Entry reads colours back, and the name lookups must round-trip with the map numbers.
 * A map must brighten at every step from entry 1 to 127, and must still work with ReverseTable.
 */
#include "display/colormaps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "display/colors.h"
#include "support/color_fixture.h"

namespace {

double Luma(const Rgb &c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

}  // namespace

TEST(ColorMaps, EachRunsFromItsDarkEndToItsBrightEndWithoutTurningBack) {
    struct Case {
        const char *name;
        int16_t map;
        Rgb first, last;  // the published map's two ends
    };
    const Case cases[] = {{"viridis", kColorMapViridis, {68, 1, 84}, {253, 231, 37}},
                          {"magma", kColorMapMagma, {0, 0, 4}, {252, 253, 191}},
                          {"inferno", kColorMapInferno, {0, 0, 4}, {252, 255, 164}},
                          {"cubehelix", kColorMapCubehelix, {0, 0, 0}, {255, 255, 255}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = ColorRecord();
        ASSERT_EQ(ColorMapTable(&d, c.map), 1);
        EXPECT_EQ(Entry(d, 1), c.first);
        EXPECT_EQ(Entry(d, 0), c.first);
        EXPECT_EQ(Entry(d, 127), c.last);
        // Starts at 2 because entries 0 and 1 hold the same colour, so a strict rise between them
        // would fail.
        for (int i = 2; i < 128; ++i) EXPECT_GT(Luma(Entry(d, i)), Luma(Entry(d, i - 1))) << i;
        EXPECT_EQ(ColorMapByName(c.name), c.map);
        EXPECT_STREQ(ColorMapName(c.map), c.name);
    }
}

TEST(ColorMaps, ReverseLikeTheOtherTablesAndUnknownMapsChangeNothing) {
    DisplayRecord d = ColorRecord();
    ColorMapTable(&d, kColorMapMagma);
    const DisplayRecord before = d;
    // Entry i trades places with entry 128 - i, so 64 stays where it is.
    ReverseTable(&d);
    EXPECT_EQ(Entry(d, 1), Entry(before, 127));
    EXPECT_EQ(Entry(d, 127), Entry(before, 1));
    EXPECT_EQ(Entry(d, 64), Entry(before, 64));
    ReverseTable(&d);
    EXPECT_EQ(std::memcmp(d.red, before.red, sizeof d.red), 0);

    // 0 reports an unknown map, a null record or an unknown name, so no map can use 0 as its
    // number.
    EXPECT_EQ(ColorMapTable(&d, 99), 0);
    EXPECT_EQ(std::memcmp(d.green, before.green, sizeof d.green), 0);
    EXPECT_EQ(ColorMapTable(nullptr, kColorMapViridis), 0);
    EXPECT_EQ(ColorMapByName("grey"), 0);
    EXPECT_EQ(ColorMapName(0), nullptr);
}

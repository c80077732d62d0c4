/*
 * Checks how pixel values become palette indices, where 0 marks blanks and padding and real values
 * get 1 to 127. PrepareMapping sets up a RenderMapping for one mapping and range, and MapValue or
 * MapRow then applies it. MapRow also updates the extremes and the saturation flag in that struct,
 * so the results build up over successive rows until a new mapping is prepared. The single-value
 * results, checked against fixed numbers first, serve as the reference for whole rows.
 * RenderSourceRow is tested apart from these, as it only picks which image row a bitmap row shows.
 */
#include "display/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/range.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"

namespace {

RenderMapping Mapping(int16_t mapping, double low, double high, const Matrix *m = nullptr) {
    RenderMapping r;
    std::memset(&r, 0, sizeof r);
    PrepareMapping(&r, mapping, low, high, m);
    return r;
}

// The range may be reversed or of zero width, so low is not always below high.
struct IndexCase {
    const char *name;
    int16_t mapping;
    double low, high;
    float v;
    int index;
};

}  // namespace

TEST(Render, IndicesOfTheMappings) {
    // Linear indices are (v - low) x 127 / (high - low) + 0.5, truncated and then held within 1 to
    // 127. In the reversed case (0 - 127) x 127 / -127 + 0.5 is 127.5, giving 127. The square root
    // mapping starts at 4 rather than 1, and values below low get that same 4.
    const IndexCase cases[] = {
        {"linear 0 of 0..127: 0.5 truncates to 0, raised to 1", kMapLinear, 0, 127, 0.0f, 1},
        {"linear 1", kMapLinear, 0, 127, 1.0f, 1},
        {"linear 126.6", kMapLinear, 0, 127, 126.6f, 127},
        {"linear 500 lowered to 127", kMapLinear, 0, 127, 500.0f, 127},
        {"linear -3 raised to 1", kMapLinear, 0, 127, -3.0f, 1},
        {"linear 63.4 of 0..127", kMapLinear, 0, 127, 63.4f, 63},
        {"linear far above", kMapLinear, 0, 127, 3e38f, 127},
        {"linear far below", kMapLinear, 0, 127, -3e38f, 1},
        {"linear reversed range", kMapLinear, 127, 0, 0.0f, 127},
        {"zero width: (v - low) x 127 + 0.5", kMapLinear, 10, 10, 10.5f, 64},
        {"zero width at low", kMapLinear, 10, 10, 10.0f, 1},
        {"zero width above", kMapLinear, 10, 10, 11.0f, 127},
        {"other mapping maps linearly", 7, 0, 127, 63.4f, 63},
        {"square root 0 of 0..100 is 4", kMapSquareRoot, 0, 100, 0.0f, 4},
        {"square root 25 of 0..100 is 64", kMapSquareRoot, 0, 100, 25.0f, 64},
        {"square root 100", kMapSquareRoot, 0, 100, 100.0f, 127},
        {"square root 1e9", kMapSquareRoot, 0, 100, 1e9f, 127},
        {"square root below low", kMapSquareRoot, 0, 100, -50.0f, 4},
        {"histogram without a table", kMapHistogram, 0, 100, 50.0f, 1},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapValue(Mapping(c.mapping, c.low, c.high), c.v), c.index);
    }
}

TEST(Render, HistogramMappingReadsTheEqualisationTable) {
    Matrix *m = MakeMatrix();
    for (int i = 0; i < kEqLevels; ++i) m->eqTable[i] = float(i * 10);
    // Without this flag the table is not used and lookups give level 0.
    m->eqValid = 1;
    RenderMapping r = Mapping(kMapHistogram, 0, 1270, m);
    EXPECT_EQ(MapValue(r, -5.0f), 1);
    EXPECT_EQ(MapValue(r, 1270.0f), 127);
    EXPECT_EQ(MapValue(r, 1e9f), 127);
    // Each value lies midway between two table entries: 75 is between entries 7 (70) and 8 (80),
    // so its level is 7.
    for (int level = 1; level < 127; ++level)
        EXPECT_EQ(MapValue(r, level * 10 + 5.0f), level) << level;
    KillMatrix(m);
}

// The row loop works eight values at a time with a tail done one by one: every length
// and every mapping must give what the single values give.
TEST(Render, RowsGiveTheIndicesOfTheirValues) {
    std::vector<float> values;
    // The sine spans about -40 to 120, past both ends of the range used below, so clamping is
    // exercised at many columns.
    for (int i = 0; i < 45; ++i) values.push_back(float(std::sin(i * 1.7) * 80 + 40));
    values[3] = values[12] = values[37] = BLANK_MARK;
    values[5] = 3e38f;
    values[6] = -3e38f;
    values[21] = -20.5f;   // the low end
    values[30] = 101.25f;  // the high end
    Matrix *m = MakeMatrix();
    for (int i = 0; i < kEqLevels; ++i) m->eqTable[i] = float(-40 + i * 1.3);
    m->eqValid = 1;
    for (int16_t mapping : {kMapLinear, kMapSquareRoot, kMapHistogram}) {
        // Widths up to 45 cover every tail length from 0 to 7, and width 0 checks a row that is
        // padding only.
        for (int width = 0; width <= 45; ++width) {
            SCOPED_TRACE(testing::Message() << "mapping " << mapping << " width " << width);
            RenderMapping r = Mapping(mapping, -20.5, 101.25, m);
            // Rounds up to a multiple of 4 and adds 4, so there is always padding to check: width
            // 5 gives 12 bytes.
            int bitmapWidth = (width + 3) / 4 * 4 + 4;
            // 0xEE is 238, which no mapping yields, so a byte left unwritten shows up.
            std::vector<uint8_t> out(size_t(bitmapWidth), 0xEE);
            MapRow(&r, values.data(), width, out.data(), bitmapWidth);
            double lo = 1e30, hi = -1e30;
            bool saturated = true;
            for (int j = 0; j < bitmapWidth; ++j) {
                int want = 0;
                if (j < width && values[size_t(j)] != BLANK_MARK) {
                    want = MapValue(r, values[size_t(j)]);
                    // The extremes are of the raw values, not clamped to the range, so 3e38 counts
                    // as the largest once its column is included.
                    lo = std::fmin(lo, values[size_t(j)]);
                    hi = std::fmax(hi, values[size_t(j)]);
                }
                // Blanks and padding count as saturated, so only an index from 2 to 126 clears the
                // flag.
                saturated = saturated && (want <= 1 || want == 127);
                ASSERT_EQ(out[size_t(j)], want) << "column " << j;
            }
            EXPECT_EQ(r.smallest, lo);
            EXPECT_EQ(r.largest, hi);
            EXPECT_EQ(r.allSaturated, saturated ? 1 : 0);
        }
    }
    KillMatrix(m);
}

TEST(Render, NotANumberMapsAsTheLowestAlikeInEveryLoop) {
    // A NaN value (not the blank mark) once reached an integer conversion undefined for it.
    // Eight at a time or one by one, it maps as the low end does.
    for (int16_t mapping : {kMapLinear, kMapSquareRoot}) {
        SCOPED_TRACE(mapping);
        RenderMapping r = Mapping(mapping, 0, 127);
        std::vector<float> row(11, 50.0f);
        row[2] = row[9] = NAN;  // one in the eight-wide loop, one in the rest
        std::vector<uint8_t> out(12);
        MapRow(&r, row.data(), 11, out.data(), 12);
        RenderMapping low = Mapping(mapping, 0, 127);
        // A value far below low gives the lowest index of either mapping, which differs between
        // the two.
        const float bottom[1] = {-1000};
        uint8_t lowest = 0;
        MapRow(&low, bottom, 1, &lowest, 1);
        EXPECT_EQ(out[2], lowest);
        EXPECT_EQ(out[9], lowest);
        // Both neighbours hold 50, so a NaN must not disturb the value after it in either loop.
        EXPECT_EQ(out[3], out[10]);
    }
}

TEST(Render, BlanksPaddingAndSaturation) {
    RenderMapping r = Mapping(kMapLinear, 0, 127);
    // 200 is lowered to 127, while -10 and 0.2 are raised to 1, so no index falls between the ends
    // and the row counts as saturated.
    const float row[5] = {BLANK_MARK, 200, -10, 0.2f, BLANK_MARK};
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    MapRow(&r, row, 5, out, 8);
    const uint8_t want[8] = {0, 127, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    EXPECT_EQ(r.smallest, -10);
    EXPECT_EQ(r.largest, 200);
    EXPECT_EQ(r.allSaturated, 1);

    // A padding row is all index 0 and changes nothing.
    std::memset(out, 0xEE, sizeof out);
    MapRow(&r, nullptr, 5, out, 8);
    EXPECT_EQ(std::memcmp(out, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(r.allSaturated, 1);

    // 64 + 0.5 truncates to 64, a middle index, and one such pixel clears the flag kept from the
    // earlier rows.
    const float mid[1] = {64};
    MapRow(&r, mid, 1, out, 4);
    EXPECT_EQ(out[0], 64);
    EXPECT_EQ(r.allSaturated, 0);

    // Only blanks: the extremes stay where they started.
    RenderMapping blank = Mapping(kMapLinear, 0, 127);
    // Nine blanks fill one group of eight and leave one for the tail.
    const float blanks[9] = {BLANK_MARK, BLANK_MARK, BLANK_MARK, BLANK_MARK, BLANK_MARK,
                             BLANK_MARK, BLANK_MARK, BLANK_MARK, BLANK_MARK};
    uint8_t nine[12];
    MapRow(&blank, blanks, 9, nine, 12);
    // With no value seen, smallest stays above largest.
    EXPECT_EQ(blank.smallest, 1e30);
    EXPECT_EQ(blank.largest, -1e30);
    for (uint8_t b : nine) EXPECT_EQ(b, 0);
}

TEST(Render, SourceRows) {
    // k counts bitmap rows from the bottom. Flipping reads row height - 1 - k, so k = 0 of 3 rows
    // gives 2. A k at or past the height gives -1 whatever the flip.
    struct Case {
        const char *name;
        int32_t k, height;
        int16_t flip;
        int32_t row;
    } cases[] = {{"first row at the bottom", 0, 3, 0, 0},
                 {"last row", 2, 3, 0, 2},
                 {"padding row of an odd height is the top", 3, 3, 0, -1},
                 {"flipped: bottom shows the last row", 0, 3, 1, 2},
                 {"flipped: row 2 shows the first", 2, 3, 1, 0},
                 {"flipped padding row stays on top", 3, 3, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderSourceRow(c.k, c.height, c.flip), c.row);
    }
}

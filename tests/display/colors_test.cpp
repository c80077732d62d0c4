/*
 * Tests the display colour tables from filling them to writing them into a bitmap. A table
 * function fills red, green and blue of a DisplayRecord; BuildPalette, Apply and Export then put
 * the bitmap's indices through brightness and contrast and store the chosen colours in the slot's
 * own colour table. Index 0 stands apart: it is black for display and white after an export. Apply
 * runs under a ScopedRecordingPlatform, so its repaint requests and message boxes can be read back
 * as events in order.
 */
#include "display/colors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "display/dib.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/color_fixture.h"

namespace {

// A 4 x 2 packed bitmap in a memory slot, as the load lays it out.
struct Bitmap {
    // The 8 bytes past the header and colour table hold two rows of four one-byte pixels; a
    // four-byte row needs no padding.
    Bitmap() : slot(MemAlloc(kDibPixelsOffset + 8)) {
        WriteDibHeader(static_cast<uint8_t *>(MemLock(slot)), 4, 2);
        MemUnlock(slot);
    }
    ~Bitmap() { MemFree(slot); }
    // Colour entry i as (blue, green, red, reserved).
    std::array<int, 4> ColorEntry(int i) {
        uint8_t *e = DibColorEntry(static_cast<uint8_t *>(MemLock(slot)), i);
        // Copied out before the unlock, because e points into the locked block.
        std::array<int, 4> out = {e[0], e[1], e[2], e[3]};
        MemUnlock(slot);
        return out;
    }
    void SetColorsUsed(uint32_t n) {
        uint8_t *p = static_cast<uint8_t *>(MemLock(slot)) + 32;
        // biClrUsed sits at byte 32 of the header and is stored low byte first, so 256 is written
        // as 0, 1, 0, 0.
        for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(n >> (8 * k));
        MemUnlock(slot);
    }
    int16_t slot;
};

int16_t Apply(const DisplayRecord &d, int16_t slot, int16_t count) {
    return ApplyColorTable(slot, d.brightness, d.contrast, count, d.red, d.green, d.blue, nullptr,
                           &palette);
}

int16_t Export(const DisplayRecord &d, int16_t slot, int16_t count = 128) {
    return ExportColorTable(slot, d.brightness, d.contrast, count, d.red, d.green, d.blue);
}

}  // namespace

TEST(ColorTables, GrayIsTwiceTheIndex) {
    DisplayRecord d = ColorRecord();
    GrayTable(&d);
    // Entry 127 is thus 254, not 255, which is the brightest grey the later tests expect.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(Entry(d, i), (Rgb{2 * i, 2 * i, 2 * i})) << i;
}

struct EntryCase {
    const char *name;
    int entry;
    Rgb rgb;
};

// Band 1 covers 15 entries and the other eight cover 14 each: 15 + 8 * 14 = 127, which fills
// entries 1 to 127. Testing both edges of each band catches a boundary that moves by one.
TEST(ColorTables, ContourBandEdges) {
    const EntryCase cases[] = {
        {"entry 0 unchanged", 0, {7, 8, 9}}, {"band 1 first", 1, {15, 15, 15}},
        {"band 1 last", 15, {15, 15, 15}},   {"band 2 first", 16, {36, 0, 72}},
        {"band 2 last", 29, {36, 0, 72}},    {"band 3 first", 30, {0, 0, 127}},
        {"band 3 last", 43, {0, 0, 127}},    {"band 4 first", 44, {15, 76, 203}},
        {"band 4 last", 57, {15, 76, 203}},  {"band 5 first", 58, {0, 59, 0}},
        {"band 5 last", 71, {0, 59, 0}},     {"band 6 first", 72, {0, 229, 0}},
        {"band 6 last", 85, {0, 229, 0}},    {"band 7 first", 86, {255, 255, 0}},
        {"band 7 last", 99, {255, 255, 0}},  {"band 8 first", 100, {255, 89, 0}},
        {"band 8 last", 113, {255, 89, 0}},  {"band 9 first", 114, {255, 0, 0}},
        {"band 9 last", 127, {255, 0, 0}},
    };
    DisplayRecord d = ColorRecord();
    // A colour that no band uses, so that a write to entry 0 would show.
    d.red[0] = 7, d.green[0] = 8, d.blue[0] = 9;
    ContourTable(&d);
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry(d, c.entry), c.rgb);
    }
}

// The flame table does not rise evenly, and these anchors pin its irregular places: green appears
// at entry 55, drops to 0 from 56 to 62 and returns at 63, red falls from 232 to 231 at 91, and
// blue falls from 117 to 115 at 105. Smoothing the curve would break them.
TEST(ColorTables, FlameAnchors) {
    const EntryCase cases[] = {
        {"entry 0 unchanged", 0, {7, 8, 9}},
        {"red still dark", 14, {0, 0, 0}},
        {"red starts", 15, {15, 0, 0}},
        {"red third step", 17, {36, 0, 0}},
        {"isolated green", 55, {163, 31, 0}},
        {"green gap", 56, {165, 0, 0}},
        {"green gap end", 62, {178, 0, 0}},
        {"green starts", 63, {180, 15, 0}},
        {"red before its dip", 90, {232, 138, 0}},
        {"red dip", 91, {231, 141, 0}},
        {"blue still dark", 96, {242, 154, 0}},
        {"blue starts", 97, {244, 156, 26}},
        {"red last below 255", 103, {253, 172, 108}},
        {"red full", 104, {255, 175, 117}},
        {"blue dip", 105, {255, 179, 115}},
        {"last", 127, {255, 251, 252}},
    };
    DisplayRecord d = ColorRecord();
    d.red[0] = 7, d.green[0] = 8, d.blue[0] = 9;
    FlameTable(&d);
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry(d, c.entry), c.rgb);
    }
}

TEST(ColorTables, ReverseTwiceRestoresAndKeepsZeroAndMiddle) {
    DisplayRecord d = ColorRecord();
    FlameTable(&d);
    // Makes entry 0 distinct, so the checks show that reversal leaves it alone. The swap pairs i
    // with 128 - i, for example 63 with 65, and has no partner for 0.
    d.red[0] = 7;
    DisplayRecord original = d;
    ReverseTable(&d);
    EXPECT_EQ(Entry(d, 0), Entry(original, 0));
    EXPECT_EQ(Entry(d, 64), Entry(original, 64));
    EXPECT_EQ(Entry(d, 1), Entry(original, 127));
    EXPECT_EQ(Entry(d, 63), Entry(original, 65));
    EXPECT_EQ(Entry(d, 127), Entry(original, 1));
    ReverseTable(&d);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(Entry(d, i), Entry(original, i)) << i;
}

TEST(ColorTables, ContourThenReverse) {
    DisplayRecord d = ColorRecord();
    ContourTable(&d);
    ReverseTable(&d);
    EXPECT_EQ(Entry(d, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(Entry(d, 127), (Rgb{15, 15, 15}));
}

struct ShownCase {
    const char *name;
    int16_t brightness, contrast;
    // Pairs of a bitmap index and the table entry whose colour it should show.
    std::vector<std::pair<int16_t, int16_t>> indexToEntry;
};

// The cases fit entry = index * factor + offset, with factor 1 + 5 * (contrast - 128) / 128 and
// offset 2 * (brightness - 128), rounded and then held within 1 to 127. At 127 and 127, index 127
// gives 127 * 0.9609375 - 2 = 120.04, so 120. At contrast 255, index 1 gives 5.96 and shows entry
// 6, so the fraction is not cut off. Index 0 skips all this and stays 0.
TEST(BrightnessContrast, ShownEntryTable) {
    const ShownCase cases[] = {
        {"neutral shows every entry itself", 128, 128, {{0, 0}, {1, 1}, {64, 64}, {127, 127}}},
        {"start-up 127: factor 0.9609375, offset -2",
         127,
         127,
         {{0, 0}, {1, 1}, {3, 1}, {127, 120}}},
        {"brightness 255: offset 254", 255, 128, {{0, 0}, {1, 127}, {127, 127}}},
        {"brightness 0: below 0 becomes entry 1", 0, 128, {{0, 0}, {1, 1}, {127, 1}}},
        {"contrast 255: factor 5.9609375",
         128,
         255,
         {{0, 0}, {1, 6}, {21, 125}, {22, 127}, {127, 127}}},
        {"contrast 102: factor below 0", 128, 102, {{1, 1}, {64, 1}, {127, 1}}},
        {"contrast 103: factor just above 0", 128, 103, {{1, 1}, {127, 3}}},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [index, entry] : c.indexToEntry)
            EXPECT_EQ(ShownEntry(index, c.brightness, c.contrast, 128), entry) << "index " << index;
    }
}

TEST(BrightnessContrast, BuildPaletteWritesShownColoursIntoTheBitmap) {
    Bitmap bitmap;
    DisplayRecord d = ColorRecord();
    FlameTable(&d);
    d.brightness = d.contrast = 128;
    PaletteHandle handle = nullptr;
    EXPECT_EQ(BuildPalette(bitmap.slot, 128, 128, 128, d.red, d.green, d.blue, nullptr, &handle),
              0);
    // The colours go into the bitmap's own table, and the caller's handle is left as it was.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(bitmap.ColorEntry(0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bitmap.ColorEntry(97), (std::array<int, 4>{26, 156, 244, 0}));  // blue first
    EXPECT_EQ(bitmap.ColorEntry(127), (std::array<int, 4>{252, 251, 255, 0}));

    // An offset of 254 pushes every index from 1 up to entry 127, so the whole picture takes the
    // last flame colour while index 0 stays black.
    EXPECT_EQ(BuildPalette(bitmap.slot, 255, 128, 128, d.red, d.green, d.blue, nullptr, &handle),
              0);
    for (int i : {1, 50, 127})
        EXPECT_EQ(bitmap.ColorEntry(i), (std::array<int, 4>{252, 251, 255, 0})) << i;
    EXPECT_EQ(bitmap.ColorEntry(0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(MemLockCount(bitmap.slot), 0);

    // Slot 0 means no bitmap yet and counts as success here, unlike in Export, which returns 1 for
    // it.
    EXPECT_EQ(BuildPalette(0, 128, 128, 128, d.red, d.green, d.blue, nullptr, &handle), 0);
}

TEST(BrightnessContrast, ApplyInvalidatesTheWindowButNotFromItsPaint) {
    Bitmap bitmap;
    DisplayRecord d = ColorRecord();
    GrayTable(&d);
    d.brightness = d.contrast = 128;
    ScopedRecordingPlatform rec;
    EXPECT_EQ(Apply(d, bitmap.slot, 128), 0);
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].kind, "invalidate");
    EXPECT_EQ(bitmap.ColorEntry(5), (std::array<int, 4>{10, 10, 10, 0}));

    rec->Clear();
    EXPECT_EQ(Apply(d, 0, 128), 0);  // no bitmap yet: still painted again
    EXPECT_EQ(rec->Texts("invalidate").size(), 1u);

    rec->Clear();
    d.brightness = 255;
    // The paint variant updates the colours but records no event: invalidating the window from its
    // own paint would ask for another paint, and so on without end.
    EXPECT_EQ(ApplyColorTableForPaint(bitmap.slot, d.brightness, d.contrast, 128, d.red, d.green,
                                      d.blue, nullptr, &palette),
              0);
    EXPECT_TRUE(rec->events.empty());
    EXPECT_EQ(bitmap.ColorEntry(5), (std::array<int, 4>{254, 254, 254, 0}));
}

struct ErrorCase {
    const char *name;
    bool freeBitmap;      // the slot is no longer allocated: cannot be locked
    uint32_t colorsUsed;  // biClrUsed written into the bitmap
    int16_t count;
    int16_t code;
};

// The count passed in must equal the bitmap's biClrUsed. On a mismatch the code is biClrUsed + 10,
// cut to 16 bits: 256 gives 266, 128 gives 138 whatever the count was, and 65530 gives 65540 -
// 65536 = 4. A slot that cannot be locked gives 1.
TEST(BrightnessContrast, ColourTableProblemsLeaveTheColours) {
    const ErrorCase cases[] = {
        {"bitmap cannot be locked", true, 128, 128, 1},
        {"biClrUsed 256", false, 256, 128, 266},
        {"count 127 against biClrUsed 128", false, 128, 127, 138},
        {"biClrUsed 0", false, 0, 128, 10},
        {"code keeps the low 16 bits", false, 65530, 128, 4},
    };
    DisplayRecord d = ColorRecord();
    FlameTable(&d);
    d.brightness = d.contrast = 128;
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        bitmap.SetColorsUsed(c.colorsUsed);
        int16_t slot = bitmap.slot;
        if (c.freeBitmap) MemFree(slot);
        ScopedRecordingPlatform rec;
        EXPECT_EQ(Apply(d, slot, c.count), c.code);
        // The message comes first and the window is still invalidated after it, so a failed colour
        // table does not stop the repaint. ASSERT ends the test before a missing event could be
        // indexed.
        ASSERT_EQ(rec->events.size(), 2u);
        EXPECT_EQ(rec->events[0].kind, "message");
        EXPECT_EQ(rec->events[0].caption, "Error");
        EXPECT_EQ(rec->events[0].text, Format("Problem with color table, error %d", c.code));
        EXPECT_EQ(rec->events[1].kind, "invalidate");
        EXPECT_EQ(Export(d, slot, c.count), c.code);
        EXPECT_EQ(rec->events.size(), 2u);  // no box of its own
        if (!c.freeBitmap) {
            // Index 127 still holds the grey 2 * 127 = 254 that the bitmap started with, not the
            // flame colour, so the check comes before any entry is written. The lock must be
            // released on this path too.
            EXPECT_EQ(bitmap.ColorEntry(127),
                      (std::array<int, 4>{254, 254, 254, 0}));  // start grey
            EXPECT_EQ(MemLockCount(slot), 0);
        }
    }
}

TEST(BrightnessContrast, ExportMakesBlankWhiteAndApplyMakesItBlackAgain) {
    Bitmap bitmap;
    DisplayRecord d = ColorRecord();
    GrayTable(&d);
    d.brightness = 255, d.contrast = 128;
    EXPECT_EQ(Export(d, bitmap.slot), 0);
    // White for index 0 is written directly and not taken through brightness, as index 1 shows: at
    // brightness 255 it gets entry 127, which is grey 254.
    EXPECT_EQ(bitmap.ColorEntry(0), (std::array<int, 4>{255, 255, 255, 0}));
    EXPECT_EQ(bitmap.ColorEntry(1), (std::array<int, 4>{254, 254, 254, 0}));
    EXPECT_EQ(MemLockCount(bitmap.slot), 0);

    ScopedRecordingPlatform rec;
    // Export leaves its white in the shared bitmap, so the table has to be applied again before
    // the picture is shown with a black blank.
    EXPECT_EQ(Apply(d, bitmap.slot, 128), 0);
    EXPECT_EQ(bitmap.ColorEntry(0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bitmap.ColorEntry(1), (std::array<int, 4>{254, 254, 254, 0}));

    EXPECT_EQ(Export(d, 0), 1);  // no bitmap
}

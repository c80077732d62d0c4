/*
 * Builds the panel text for one image slot and compares it with the expected rows, on files that
 * hold a computable ramp. A test sets the cursor or fit fields of the slot's display record, Build
 * passes both records to BuildReadout, and LinesOf reduces the result to row and text.
 * BuildReadout also writes back: the value shown goes to fitPeak, and a read error clears loaded.
 * The order of steps within a test therefore matters, since a later Build starts from what the
 * earlier one left.
 */
#include "ui/readout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pixels/dskstore.h"
#include "platform/recording_platform.h"
#include "support/slot_fixture.h"
#include "ui/commandids.h"
#include "ui/menustate.h"

namespace {

using NumberedLines = std::vector<std::pair<int, std::string>>;

// Keeps the row number beside the text, so that a gap in the rows shows up in a comparison, as
// when row 6 follows row 3.
NumberedLines LinesOf(const Readout &r) {
    NumberedLines out;
    for (const ReadoutLine &l : r.lines) out.push_back({l.row, l.text});
    return out;
}

// 20 x 10 pixels of value 20 y + x, or BLANK where that is 77; the reference point (150, 30)
// on pixel (6, 4) counted from 1, 3.6 arcsec pixels.
double ReadoutRamp(long long i) { return i == 77 ? -32768 : double(i); }

// The address of mainTag stands in for the main window under which the menu is registered.
// TearDown must unregister it while menu still exists; the members are destroyed only afterwards.
class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterMainMenuFrame(&mainTag, &menu); }
    void TearDown() override { UnregisterMenuFrame(&mainTag); }
    // An equinox of -1 selects the image's own one; a positive value is the equinox to convert to.
    Readout Build(SlotFixture &slot, float equinox = -1) {
        return BuildReadout(nullptr, &slot.display(), &slot.record(), equinox);
    }
    int mainTag = 0;
    MenuModel menu;
    ScopedRecordingPlatform platform;
};

// Seven rows end at the panel's lower edge: with a height of 300 and lines of 16, row 0 starts at
// 188 and row 6 at 284.
TEST(ReadoutLayout, LinesFillTheBottomOfThePanel) {
    EXPECT_EQ(ReadoutLineY(300, 16, 0), 300 - 7 * 16);
    EXPECT_EQ(ReadoutLineY(300, 16, 6), 300 - 16);
}

TEST_F(ReadoutTest, NothingBeforeTheFirstClickOrWithoutAnImage) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    EXPECT_TRUE(Build(slot).lines.empty());  // fitShown is 0 at start
    // Each condition is put right before the next is broken, so every empty result has a single
    // cause.
    slot.display().fitShown = 1;
    slot.record().loaded = 0;
    EXPECT_TRUE(Build(slot).lines.empty());
    // What a failed load leaves: an image without a descriptor.
    slot.record().loaded = 1;
    slot.image.descriptor = nullptr;
    EXPECT_TRUE(Build(slot).lines.empty());
    EXPECT_TRUE(BuildReadout(nullptr, nullptr, &slot.record(), -1).lines.empty());
    // None of these early returns may show a message or record any other event.
    EXPECT_TRUE(platform->events.empty());
}

TEST_F(ReadoutTest, TwoAxisImageAtTheReferencePixel) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    // The cursor counts from 0 and the text from 1. Pixel (5, 3) holds 20 * 3 + 5 = 65 and is the
    // reference pixel, where 150 degrees of right ascension read as 10 hours.
    d.cursorX = 5;
    d.cursorY = 3;
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (6,4)"},
                                                   {1, "value=65.000000"},
                                                   {2, "Equinox 2000.000000"},
                                                   {3, "RA  10 00  0.0000"},
                                                   {4, "DEC  30 00  0.000"}}));
    // The value read is also left in the display record, for a blank or invalid pixel as
    // BLANK_MARK.
    EXPECT_EQ(d.fitPeak, 65);
    EXPECT_EQ(platform->waitCursorDepth, 0);
    EXPECT_TRUE(platform->events.empty());
}

// A blank pixel still has coordinates; one off the image has none.
TEST_F(ReadoutTest, BlankAndInvalidPixels) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    d.cursorX = 17;  // linear index 77
    d.cursorY = 3;
    Readout blank = Build(slot);
    ASSERT_EQ(blank.lines.size(), 5u);
    EXPECT_EQ(blank.lines[1].text, "pixel blanked");
    EXPECT_EQ(blank.lines[3].text.substr(0, 4), "RA  ");
    EXPECT_EQ(d.fitPeak, BLANK_MARK);

    // Cleared so that the BLANK_MARK found below must come from the invalid pixel and not from the
    // blank one before it.
    d.fitPeak = 0;
    // One past the last column. The linear index 3 * 20 + 20 = 80 would still fall inside the
    // image, so each axis has to be checked by itself; the same holds for column -1, which would
    // give 59.
    d.cursorX = 20;
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (21,4)"},
                                                   {1, "invalid pixel"},
                                                   {2, "Equinox 2000.000000"}}));
    EXPECT_EQ(d.fitPeak, BLANK_MARK);
    d.cursorX = -1;
    EXPECT_EQ(Build(slot).lines[1].text, "invalid pixel");
}

// A one-axis image is a strip one pixel high: its pixels read, the row under it does not.
TEST_F(ReadoutTest, OneAxisImageReadsAlongItsStrip) {
    SlotFixture slot(-32, {50}, [](long long i) { return i * 0.5; }, {"RA---TAN"});
    slot.display().fitShown = 1;
    slot.display().cursorX = 10;
    // Pixel 10 holds 10 * 0.5 = 5. With one axis there is only one coordinate row, so no DEC
    // follows.
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (11,1)"},
                                                   {1, "value=5.000000"},
                                                   {2, "Equinox 2000.000000"},
                                                   {3, "RA  00 40  0.0000"}}));
    slot.display().cursorY = 1;
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (11,2)"},
                                                   {1, "invalid pixel"},
                                                   {2, "Equinox 2000.000000"}}));
}

// The third line shows the axis value of the plane shown.
TEST_F(ReadoutTest, CubeShowsThePlanesAxisValue) {
    SlotFixture slot(-32, {20, 10, 4}, [](long long i) { return i * 0.25; },
                     {"RA---TAN", "DEC--TAN", "VELO-LSR"});
    slot.descriptor.Axis(0, "RA---TAN", 150, 6, -0.001f)
        .Axis(1, "DEC--TAN", 30, 4, 0.001f)
        .Axis(2, "VELO-LSR", 1500, 1, 250);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    d.cursorX = 5;
    d.cursorY = 3;
    // Planes count from 0, so this is the third one. The axis has its reference value 1500 at
    // plane 1 counted from 1, which makes 1500 + 2 * 250 = 2000 here.
    d.plane = 2;
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (6,4)"},
                                                   {1, "value=116.250000"},  // (400 + 65) / 4
                                                   {2, "Equinox 2000.000000"},
                                                   {3, "RA  10 00  0.0000"},
                                                   {4, "DEC  30 00  0.000"},
                                                   {5, "VELO         2000"}}));
}

// An image equinox of 0 means unknown and wins over any output equinox. Otherwise a positive
// output equinox is shown, and -1 falls back to the image's.
TEST_F(ReadoutTest, EquinoxLine) {
    struct Case {
        const char *name;
        float image, output;
        const char *line;
    };
    const Case cases[] = {
        {"B1950 image shown in J2000", 1950, 2000, "Equinox 2000.000000"},
        {"the image's own", 1950, -1, "Equinox 1950.000000"},
        {"unknown stays unknown", 0, 2000, "Equinox unknown"},
        {"unknown, image's own", 0, -1, "Equinox unknown"},
    };
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    slot.display().fitShown = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        slot.descriptor->equinox = c.image;
        slot.descriptor->outputEquinox = c.output;
        Readout r = Build(slot, c.output);
        // Stops before the index 2 below could run past a shorter list.
        ASSERT_GE(r.lines.size(), 3u);
        EXPECT_EQ(r.lines[2].text, c.line);
    }
}

TEST_F(ReadoutTest, FittedPositionAndFailedFit) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    d.fitStatus = 1;
    d.fitX = 5;  // the reference pixel, so the coordinates are the reference point
    d.fitY = 3;
    d.fitPeak = 1234.5f;
    // Far from the fitted position, so that rows taken from the cursor instead of fitX and fitY
    // would not match.
    d.cursorX = 19;
    d.cursorY = 9;
    slot.RemoveFile();  // a fitted readout reads no pixel
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "(  6.00,  4.00)"},
                                                   {1, "value=1234.500000"},
                                                   {2, "Equinox 2000.000000"},
                                                   {3, "RA  10 00  0.0000"},
                                                   {4, "DEC  30 00  0.000"},
                                                   {5, "fitted"}}));

    // A failed fit falls back to the cursor pixel, which has to be read from the file. With the
    // file gone, the pixel row is all that remains and the slot is unloaded.
    d.fitStatus = -1;
    Readout failed = Build(slot);  // the unfitted pixel, read again: the file is gone
    EXPECT_EQ(LinesOf(failed), (NumberedLines{{0, "Pixel (20,10)"}}));
    EXPECT_EQ(slot.record().loaded, 0);
}

TEST_F(ReadoutTest, FailedFitOnAValidPixel) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    d.fitStatus = -1;
    d.cursorX = 1;
    d.cursorY = 0;
    NumberedLines lines = LinesOf(Build(slot));
    // The fit line comes after the coordinate rows: two axes use rows 3 and 4, which puts it on
    // row 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], (std::pair<int, std::string>{1, "value=1.000000"}));
    EXPECT_EQ(lines[5], (std::pair<int, std::string>{5, "fit failed!"}));
}

// A conversion that fails takes the three coordinate rows: the fit line stays at the bottom.
TEST_F(ReadoutTest, FailedConversionShowsInvalidPixel) {
    SlotFixture slot(16, {20, 10, 2}, ReadoutRamp, {"RA---TAN", "DEC--TAN", "FREQ"});
    // Increments of 10 degrees: the image reaches beyond the TAN plane.
    slot.descriptor.Axis(0, "RA---TAN", 150, 1, -10).Axis(1, "DEC--TAN", 30, 1, 10);
    DisplayRecord &d = slot.display();
    d.fitShown = 1;
    d.fitStatus = -1;
    d.cursorX = 19;
    d.cursorY = 9;
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (20,10)"},
                                                   {1, "value=199.000000"},
                                                   {2, "Equinox 2000.000000"},
                                                   {3, "invalid pixel"},
                                                   {6, "fit failed!"}}));
    // A header of NaNs gives no coordinate text either.
    d.fitStatus = 1;
    // With a successful fit the position converted is fitX and fitY, here close to the reference
    // pixel instead of at the far corner.
    d.fitX = d.fitY = 2;
    slot.descriptor.Axis(0, "RA---TAN", std::nan(""), 1, -0.001f);
    NumberedLines lines = LinesOf(Build(slot));
    EXPECT_EQ(lines[3], (std::pair<int, std::string>{3, "invalid pixel"}));
    // The list index and the row differ here: rows 4 and 5 have no entry, so the fifth entry is
    // row 6.
    EXPECT_EQ(lines[4], (std::pair<int, std::string>{6, "fitted"}));
}

TEST_F(ReadoutTest, ReadErrorUnloadsTheSlot) {
    SlotFixture slot(16, {20, 10}, ReadoutRamp, {}, -32768);
    DescribeSky(slot);
    // Sets the image commands before the read, so the check below sees what the failed read made
    // of them.
    SetImageMenus(&mainTag, 0);
    slot.display().fitShown = 1;
    slot.display().fitPeak = 3;
    slot.RemoveFile();
    // The pixel row needs no file access and survives the error; nothing is added after it.
    EXPECT_EQ(LinesOf(Build(slot)), (NumberedLines{{0, "Pixel (1,1)"}}));
    EXPECT_EQ(slot.record().loaded, 0);
    EXPECT_FALSE(menu.IsEnabled(kCmdMarkPosition));
    // The wait cursor has to be taken down on the error path as well.
    EXPECT_EQ(platform->waitCursorDepth, 0);
    std::vector<std::string> messages;
    for (const auto &e : platform->events)
        if (e.kind == "message") messages.push_back(e.caption + ": " + e.text);
    EXPECT_EQ(messages, std::vector<std::string>{"Control: Error reading pixel value"});
    // The next paint shows nothing.
    EXPECT_TRUE(Build(slot).lines.empty());
}

}  // namespace

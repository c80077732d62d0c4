/*
 * Holds each listed command id to a fixed number through a table of pairs, and uses a set to show
 * that no number is given to two commands.
 */
#include "ui/commandids.h"

#include <gtest/gtest.h>

#include <set>

// Every other test names the commands; this one holds the names to the numbers of the
// menu, which do not change.
TEST(CommandIds, KeepTheirNumbers) {
    const struct {
        CommandId id;
        int value;
    } ids[] = {
        {kCmdOpen, 10},
        {kCmdPreview, 11},
        {kCmdSaveAs, 12},
        {kCmdImageInfo, 13},
        {kCmdPrint, 14},
        {kCmdSaveBmp, 15},
        {kCmdLogPositions, 16},
        {kCmdExit, 17},
        {kCmdPixelRange, 20},
        {kCmdPlane, 21},
        {kCmdLinear, 22},
        {kCmdNonlinear, 23},
        {kCmdHistogram, 24},
        {kCmdFlip, 25},
        {kCmdReload, 26},
        {kCmdToolbar, 27},
        {kCmdLinearNonlinear, 28},
        {kCmdHistogramSwitch, 29},
        {kCmdZoom25, 30},
        {kCmdZoom50, 31},
        {kCmdZoom100, 32},
        {kCmdZoom200, 33},
        {kCmdZoom400, 34},
        {kCmdZoom800, 35},
        {kCmdZoom1600, 36},
        {kCmdZoomIn, 37},
        {kCmdZoomOut, 38},
        {kCmdSetEquinox, 40},
        {kCmdFit, 41},
        {kCmdMarkPosition, 42},
        {kCmdLookupPosition, 43},
        {kCmdBlink, 51},
        {kCmdSwap, 52},
        {kCmdMovie, 53},
        {kCmdContour, 60},
        {kCmdFlame, 61},
        {kCmdGrey, 62},
        {kCmdReverse, 63},
        {kCmdResetColors, 64},
        {kCmdHelp, 70},
        {kCmdAbout, 72},
    };
    std::set<int> seen;
    for (const auto &c : ids) {
        // The braces accept only a value that converts to int by itself and without narrowing, so
        // turning CommandId into a scoped enum would stop this line from compiling.
        EXPECT_EQ(int{c.id}, c.value);
        // insert() returns second == false for a number already in the set. Testing the table's
        // value covers the id too, because the check before this one holds the two equal.
        EXPECT_TRUE(seen.insert(c.value).second) << c.value;
    }
}

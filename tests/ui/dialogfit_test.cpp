#include "ui/dialogfit.h"

#include <gtest/gtest.h>

namespace {

struct Rect {
    int x, y, width, height;
    bool operator==(const Rect &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream &operator<<(std::ostream &os, const Rect &r) {
    return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

Rect Of(const FitControl &c) { return {c.x, c.y, c.width, c.height}; }

}  // namespace

// The range dialog of the viewer, 180 x 111 pixels: a title across, "Min." and "Max."
// before their fields, three buttons in a row.
TEST(DialogFit, TextsTooLongForTheirControlsPushTheirNeighboursAndTheDialog) {
    const std::vector<FitControl> range = {
        {0, 12, 174, 12, 150, 12, true},   // 0 title, across
        {0, 48, 24, 18, 31, 15, false},    // 1 "Min." needs 31
        {25, 48, 150, 18, 0, 15, false},   // 2 its field
        {0, 66, 24, 18, 33, 15, false},    // 3 "Max." needs 33
        {25, 66, 150, 18, 0, 15, false},   // 4 its field
        {22, 87, 27, 21, 20, 21, false},   // 5 OK fits
        {60, 87, 57, 21, 70, 24, false},   // 6 CANCEL needs 70 x 24
        {127, 87, 42, 21, 40, 21, false},  // 7 Help fits
    };
    FittedDialog f = FitDialogLayout(range, 180, 111, 0, 0);
    const Rect want[] = {
        {0, 12, 183, 12},                     // the title widens with the dialog
        {0, 48, 31, 18},  {32, 48, 150, 18},  // the field moves by Min.'s growth
        {0, 66, 33, 18},  {34, 66, 150, 18}, {22, 87, 27, 21},
        {60, 87, 70, 24}, {140, 87, 42, 21},  // Help after CANCEL
    };
    for (size_t i = 0; i < f.controls.size(); ++i) EXPECT_EQ(Of(f.controls[i]), want[i]) << i;
    EXPECT_EQ(f.width, 189);   // the Max. field's row, 184, plus the old margin of 5
    EXPECT_EQ(f.height, 114);  // CANCEL is 3 pixels taller
}

TEST(DialogFit, BelowMovesDownAndCaptionLimitsHold) {
    struct Case {
        const char *name;
        std::vector<FitControl> controls;
        int minWidth, maxWidth;
        int width, height;
        Rect last;  // where the last control goes
    };
    const Case cases[] = {
        {"everything fits: nothing moves",
         {{0, 0, 50, 10, 40, 8, false}, {0, 20, 50, 10, 0, 0, false}},
         0,
         0,
         100,
         60,
         {0, 20, 50, 10}},
        {"a taller text pushes what is below it down",
         {{0, 0, 50, 10, 40, 16, false}, {10, 20, 50, 10, 0, 0, false}},
         0,
         0,
         100,
         66,
         {10, 26, 50, 10}},
        {"what is below but not beneath it stays",
         {{0, 0, 50, 10, 40, 16, false}, {60, 20, 30, 10, 0, 0, false}},
         0,
         0,
         100,
         60,
         {60, 20, 30, 10}},
        {"a long caption widens the dialog",
         {{0, 0, 50, 10, 40, 8, false}},
         300,
         0,
         300,
         60,
         {0, 0, 50, 10}},
        {"a screen-wide limit", {{0, 0, 50, 10, 900, 8, false}}, 0, 500, 500, 60, {0, 0, 900, 10}},
        {"a text across widens the dialog",
         {{0, 0, 100, 10, 160, 8, true}},
         0,
         0,
         160,
         60,
         {0, 0, 160, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FittedDialog f = FitDialogLayout(c.controls, 100, 60, c.minWidth, c.maxWidth);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(Of(f.controls.back()), c.last);
    }
}

#include "coords/fitpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pixels/dskstore.h"
#include "platform/recording_platform.h"
#include "support/slot_fixture.h"
#include "ui/commandids.h"
#include "ui/menustate.h"

namespace {

// A box of zeros; Set takes box columns and rows counted from 1, as the fit describes them.
struct Box {
    float v[kFitBoxPixels] = {};
    Box &Set(int column, int row, float value) {
        v[(row - 1) * kFitBoxSide + column - 1] = value;
        return *this;
    }
    // top - (u - du)^2 - (v - dv)^2 on the 3 x 3 pixels about column, row; a negative
    // top makes a well, top + (u - du)^2 + (v - dv)^2.
    Box &Paraboloid(int column, int row, double du, double dv, double top = 10) {
        const double sign = top < 0 ? -1 : 1;
        for (int u = -1; u <= 1; ++u)
            for (int w = -1; w <= 1; ++w)
                Set(column + u, row + w,
                    static_cast<float>(top - sign * ((u - du) * (u - du) + (w - dv) * (w - dv))));
        return *this;
    }
};

// The image of a source at (x0 + p, y0) (0-based pixels) on every plane p: a paraboloid
// cut off at 0, which a 3 x 3 quadratic fit recovers.
double Source(long long i, long long width, long long height, double x0, double y0) {
    const long long x = i % width, y = (i / width) % height, p = i / (width * height);
    const double px = x0 + p, py = y0;
    return std::fmax(0, 10 - (x - px) * (x - px) - (y - py) * (y - py));
}

}  // namespace

TEST(FitPeak, Outcomes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        Box box;
        int16_t rc;
    };
    Box allBlank;
    for (float &f : allBlank.v) f = BLANK_MARK;
    const Case cases[] = {
        {"every pixel blank", allBlank, 1},
        {"every pixel 0", Box(), 1},
        {"largest in row 1", Box().Paraboloid(5, 2, 0, 0).Set(4, 1, 50), 1},
        {"largest in row 9", Box().Paraboloid(5, 5, 0, 0).Set(6, 9, 50), 1},
        {"largest in column 1", Box().Paraboloid(5, 5, 0, 0).Set(1, 3, -50), 1},
        {"largest in column 9", Box().Paraboloid(5, 5, 0, 0).Set(9, 7, 50), 1},
        // S0 = 1 and S2 = 2 x 0.33333f make the v^2 coefficient, and so the determinant, 0.
        {"no vertex", Box().Set(5, 4, 0.33333f).Set(5, 5, 0.33334f).Set(5, 6, 0.33333f), 2},
        {"infinite pixel", Box().Paraboloid(5, 5, 0, 0).Set(5, 5, inf), 2},
        {"NaN beside the peak", Box().Paraboloid(5, 5, 0, 0).Set(6, 5, std::nanf("")), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float peak = 0, offset[2] = {9, 9};
        EXPECT_EQ(FitPeak(c.box.v, &peak, offset, BLANK_MARK), c.rc);
        EXPECT_TRUE(std::isfinite(offset[0]) && std::isfinite(offset[1]));
    }
}

// The 5-digit constants of the fit make an exact paraboloid come out slightly off.
TEST(FitPeak, ParaboloidVertexWithinTheFitsOwnPrecision) {
    Box box;
    box.Paraboloid(5, 5, 0.2, -0.3);
    float peak = 0, offset[2] = {0, 0};
    ASSERT_EQ(FitPeak(box.v, &peak, offset, BLANK_MARK), 0);
    EXPECT_NEAR(offset[0], 0.2, 1e-3);
    EXPECT_NEAR(offset[1], -0.3, 1e-3);
    EXPECT_NEAR(peak, 10, 1e-3);
    EXPECT_NEAR(offset[0], 0.20005, 1e-5);
    EXPECT_NEAR(offset[1], -0.30008, 1e-5);
    EXPECT_NEAR(peak, 9.99993, 1e-5);
}

// Which pixel is fitted: the offset's whole part says where the fit took place.
TEST(FitPeak, CandidateChoice) {
    struct Case {
        const char *name;
        Box box;
        float dx, dy, tol;
    };
    const Case cases[] = {
        {"off centre", Box().Paraboloid(3, 7, 0.1, 0.1), -1.9f, 2.1f, 1e-3f},
        {"equal peaks: the lower column", Box().Paraboloid(7, 3, 0, 0).Paraboloid(3, 6, 0, 0), -2,
         1, 1e-3f},
        {"equal peaks in one column: the lower row",
         Box().Paraboloid(4, 7, 0, 0).Paraboloid(4, 3, 0, 0), -1, -2, 1e-3f},
        // The 5-digit constants cost more at a larger value.
        {"a deep negative pixel wins",
         Box().Paraboloid(6, 6, 0, 0, 300).Paraboloid(3, 3, 0.25, 0, -500), -1.75f, -2, 1e-2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float peak = 0, offset[2] = {0, 0};
        ASSERT_EQ(FitPeak(c.box.v, &peak, offset, BLANK_MARK), 0);
        EXPECT_NEAR(offset[0], c.dx, c.tol);
        EXPECT_NEAR(offset[1], c.dy, c.tol);
    }
}

// A blank neighbour is left out of the sums (the fit is then approximate), never taken at
// its value.
TEST(FitPeak, BlankNeighbourIsLeftOut) {
    Box box;
    box.Paraboloid(5, 5, 0.2, -0.3).Set(6, 4, BLANK_MARK);
    float peak = 0, offset[2] = {0, 0};
    ASSERT_EQ(FitPeak(box.v, &peak, offset, BLANK_MARK), 0);
    EXPECT_LT(std::fabs(offset[0]), 0.5);
    EXPECT_LT(std::fabs(offset[1]), 0.5);
    EXPECT_GT(peak, 9);
    EXPECT_LT(peak, 11);
}

class FitPosTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterMainMenuFrame(&mainTag, &menu); }
    void TearDown() override { UnregisterMenuFrame(&mainTag); }
    int mainTag = 0;
    MenuModel menu;
    ScopedRecordingPlatform platform;
};

TEST_F(FitPosTest, FindsTheSourceInThePlaneShown) {
    SlotFixture slot(-32, {40, 30, 3}, [](long long i) { return Source(i, 40, 30, 20.3, 15.6); });
    DisplayRecord &d = slot.display();
    d.cursorX = 22;  // the fit looks through the 9 x 9 box for the brightest pixel
    d.cursorY = 14;
    d.plane = 1;  // where the source sits at x 21.3
    EXPECT_EQ(FitPos(), 1);
    EXPECT_NEAR(d.fitX, 21.3, 1e-3);
    EXPECT_NEAR(d.fitY, 15.6, 1e-3);
    EXPECT_NEAR(d.fitPeak, 10, 1e-3);
    EXPECT_EQ(platform->waitCursorDepth, 0);
    EXPECT_TRUE(platform->events.empty());
}

// Box positions off the image hold the blank value and are never read.
TEST_F(FitPosTest, FitsAtTheCornerOfTheImage) {
    SlotFixture slot(-32, {12, 10}, [](long long i) { return Source(i, 12, 10, 1.2, 0.8); });
    slot.display().cursorX = 0;
    slot.display().cursorY = 0;
    EXPECT_EQ(FitPos(), 1);
    EXPECT_NEAR(slot.display().fitX, 1.2, 1e-3);
    EXPECT_NEAR(slot.display().fitY, 0.8, 1e-3);
    EXPECT_TRUE(platform->Errors().empty());
}

TEST_F(FitPosTest, FailedFitBeepsAndLeavesZeros) {
    SlotFixture slot(16, {20, 20}, [](long long) { return 0; });
    DisplayRecord &d = slot.display();
    d.cursorX = d.cursorY = 10;
    d.fitX = d.fitY = d.fitPeak = 5;
    EXPECT_EQ(FitPos(), -1);
    EXPECT_EQ(d.fitX, 0);
    EXPECT_EQ(d.fitY, 0);
    EXPECT_EQ(d.fitPeak, 0);
    ASSERT_EQ(platform->events.size(), 1u);
    EXPECT_EQ(platform->events[0].kind, "beep");
    EXPECT_EQ(platform->events[0].style, BEEP_ASTERISK);
}

TEST_F(FitPosTest, NothingToFitWithoutALoadedImage) {
    SlotFixture slot(16, {20, 20}, [](long long i) { return i; });
    slot.display().fitPeak = 5;
    slot.record().loaded = 0;
    EXPECT_EQ(FitPos(), 0);
    EXPECT_EQ(slot.display().fitPeak, 0);
    // What a failed load leaves: an image without a descriptor.
    slot.record().loaded = 1;
    slot.image.descriptor = nullptr;
    EXPECT_EQ(FitPos(), 0);
    slot.record().image = nullptr;
    EXPECT_EQ(FitPos(), 0);
    EXPECT_TRUE(platform->events.empty());
}

TEST_F(FitPosTest, ReadErrorUnloadsTheSlotAndGraysTheMenu) {
    SlotFixture slot(16, {20, 20}, [](long long i) { return i; });
    SetImageMenus(&mainTag, 0);
    slot.RemoveFile();
    slot.display().cursorX = slot.display().cursorY = 10;
    EXPECT_EQ(FitPos(), 0);
    EXPECT_EQ(slot.record().loaded, 0);
    EXPECT_FALSE(menu.IsEnabled(kCmdFit));
    EXPECT_FALSE(menu.IsEnabled(kCmdImageInfo));
    EXPECT_EQ(platform->waitCursorDepth, 0);
    std::vector<std::string> captions;
    for (const auto &e : platform->events)
        if (e.kind == "message") captions.push_back(e.caption + ": " + e.text);
    EXPECT_EQ(captions, std::vector<std::string>{"FitPos: Error reading pixel value"});
}

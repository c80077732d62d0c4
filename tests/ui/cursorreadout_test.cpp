#include "ui/cursorreadout.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/recording_platform.h"
#include "support/slot_fixture.h"
#include "ui/readout.h"

namespace {

// 20 x 10 pixels of value 20 y + x, blank where that is 77; the reference point (150, 30)
// on pixel (6, 4) counted from 1.
double CursorRamp(long long i) { return i == 77 ? -32768 : double(i); }

}  // namespace

TEST(CursorReadout, TheReadoutsLinesOnOneLine) {
    ScopedRecordingPlatform platform;
    SlotFixture slot(16, {20, 10}, CursorRamp, {}, -32768);
    slot.SetType(0, "RA---TAN");
    slot.SetType(1, "DEC--TAN");
    slot.descriptor.Axis(0, "RA---TAN", 150, 6, -0.001f).Axis(1, "DEC--TAN", 30, 4, 0.001f);
    EXPECT_EQ(CursorReadoutLine(slot.display(), slot.record(), 5, 3),
              "Pixel (6,4)  value=65.000000  RA  10 00  0.0000  DEC  30 00  0.000");
    // Whatever the pixel, the line says what a click there would put in the panel, the
    // equinox left out.
    struct Case {
        const char *name;
        int32_t x, y;
    };
    const Case cases[] = {{"a corner", 0, 0},
                          {"a blank pixel", 17, 3},
                          {"off the image", 20, 3},
                          {"below the image", 2, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord &d = slot.display();
        d.fitShown = 1;
        d.cursorX = c.x;
        d.cursorY = c.y;
        std::string joined;
        for (const ReadoutLine &l : BuildReadout(nullptr, &d, &slot.record(), -1).lines)
            if (l.text.rfind("Equinox", 0) != 0) joined += (joined.empty() ? "" : "  ") + l.text;
        d.fitShown = 0;
        EXPECT_EQ(CursorReadoutLine(d, slot.record(), c.x, c.y), joined);
    }
    EXPECT_TRUE(platform->events.empty());

    slot.record().loaded = 0;
    EXPECT_EQ(CursorReadoutLine(slot.display(), slot.record(), 5, 3), "");
}

TEST(CursorReadout, APixelThatCannotBeReadIsOnlySaidSo) {
    ScopedRecordingPlatform platform;
    SlotFixture slot(16, {20, 10}, CursorRamp, {}, -32768);
    slot.RemoveFile();
    EXPECT_EQ(CursorReadoutLine(slot.display(), slot.record(), 5, 3), "Error reading pixel value");
    EXPECT_EQ(slot.record().loaded, 1);  // the click's readout reports it
    for (const auto &e : platform->events) ADD_FAILURE() << e.kind << ": " << e.text;
}

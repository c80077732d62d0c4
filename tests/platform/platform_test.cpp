/*
 * Checks the calls that show boxes, progress and messages by installing a recording platform for a
 * scope and reading back what it noted. Answers and the cancelling percentage are set on the
 * recorder before the calls that use them. A gathering scope keeps boxes away from the recorder
 * until it ends. The last test is plain arithmetic on rectangles and needs no platform.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "platform/onscreen.h"
#include "platform/recording_platform.h"

TEST(Platform, ErrorBoxGoesToTheInstalledPlatform) {
    ScopedRecordingPlatform rec;
    ErrorBox("FITSinOpen: Error opening file x");
    ErrorBox(nullptr);  // shows nothing
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].caption, "Nebulite Error");
    EXPECT_EQ(rec->events[0].text, "FITSinOpen: Error opening file x");
}

TEST(Platform, ScriptedAnswersThenFirstButton) {
    ScopedRecordingPlatform rec;
    // A scripted answer serves one box; with the list used up the first button of the style
    // answers, so the same question gives IDNO and then IDYES.
    rec->messageAnswers.push_back(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Nebulite", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Nebulite", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Done", "Nebulite", MB_OK), IDOK);
}

TEST(Platform, ProgressCancelsAtThePercentAsked) {
    ScopedRecordingPlatform rec;
    rec->cancelAtPercent = 10;
    int cancelled = 0;
    CurrentPlatform().ProgressOpen(nullptr, [&] { ++cancelled; });
    // The percentage is read from the text: 5 is under the 10 asked for, so pumping events leaves
    // the callback alone.
    CurrentPlatform().ProgressSetText(117, "Loading 5% done");
    CurrentPlatform().PumpEvents();
    EXPECT_EQ(cancelled, 0);
    CurrentPlatform().ProgressSetText(117, "Loading 10% done");
    CurrentPlatform().PumpEvents();
    EXPECT_EQ(cancelled, 1);
}

TEST(Platform, FormatBuildsMessages) {
    EXPECT_EQ(Format("Error %d reading FITS header", 1), "Error 1 reading FITS header");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(Platform, GatheringKeepsTheBoxesInsteadOfShowingThem) {
    ScopedRecordingPlatform platform;
    {
        MessageGathering outer;
        ErrorBox("first");
        {
            // The innermost scope takes the box, so outer ends up with "first" and "told" but not
            // "asked".
            MessageGathering inner;
            EXPECT_EQ(MessageBox(nullptr, "asked", "Q", MB_YESNO), IDYES);
            ASSERT_EQ(inner.messages().size(), 1u);
            EXPECT_EQ(inner.messages()[0].caption, "Q");
        }
        EXPECT_EQ(MessageBox(nullptr, "told", "FITS2DIB", MB_OK), IDOK);
        ASSERT_EQ(outer.messages().size(), 2u);
        EXPECT_EQ(outer.messages()[0].caption, "Nebulite Error");
        EXPECT_EQ(outer.messages()[0].text, "first");
        EXPECT_EQ(outer.messages()[1].text, "told");
        EXPECT_TRUE(platform->events.empty());
    }
    ErrorBox("shown");
    EXPECT_EQ(platform->Errors(), std::vector<std::string>{"shown"});
}

TEST(Platform, NewWindowsAreKeptOnScreen) {
    const ScreenRect screen = {0, 0, 1280, 800};
    struct Case {
        const char *name;
        ScreenRect rect;
        ScreenRect want;
    };
    const Case cases[] = {{"inside stays", {100, 50, 640, 560}, {100, 50, 640, 560}},
                          {"off the right and bottom", {1000, 600, 640, 560}, {640, 240, 640, 560}},
                          {"off the left and top", {-300, -20, 640, 560}, {0, 0, 640, 560}},
                          {"larger than the screen", {-50, 10, 2000, 900}, {0, 0, 1280, 800}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect r = KeepInside(c.rect, {0, 0, 1280, 800});
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
    // Centred on an owner near the right edge, then pulled in.
    const ScreenRect owner = {900, 100, 600, 400};
    // 900 + (600 - 640) / 2 = 880 would end at 1520, so x is pulled back to 1280 - 640 = 640; y is
    // 100 + (400 - 560) / 2 = 20 and fits.
    const ScreenRect r = CentredOn(owner, 640, 560, screen);
    EXPECT_EQ(r.x, 640);
    EXPECT_EQ(r.y, 20);
    // An owner of no size counts as none, and the screen is used instead: (1280 - 640) / 2 = 320
    // and (800 - 560) / 2 = 120.
    const ScreenRect none = CentredOn({0, 0, 0, 0}, 640, 560, screen);
    EXPECT_EQ(none.x, 320);
    EXPECT_EQ(none.y, 120);
}

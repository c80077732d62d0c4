/*
 * Pins the exact lines and percentages that the About functions give for fixed figures, and the
 * anchor that HelpSection returns for a key word. The tests share no state; the two readings of
 * the running machine are only checked for range.
 */
#include "ui/about.h"

#include <gtest/gtest.h>

#include "ui/help.h"

TEST(About, LinesFromTheFigures) {
    // One byte short of 2049 KB, so this shows that the division rounds down.
    EXPECT_EQ(AboutMemoryLine(2048 * 1024 + 1023), "Memory:       2048 KB Free");
    // 2^44 bytes are 2^34 KB, a count that does not fit in 32 bits.
    EXPECT_EQ(AboutMemoryLine(int64_t{16} << 40), "Memory:     17179869184 KB Free");
    EXPECT_EQ(AboutResourcesLine(7), "System resources:  7% Free");
    EXPECT_EQ(AboutResourcesLine(100), "System resources: 100% Free");
}

TEST(About, ReadsTheAvailableMemoryOfMeminfo) {
    EXPECT_EQ(MemAvailableBytes("MemTotal:       16314212 kB\nMemFree:         1234 kB\n"
                                "MemAvailable:    8123456 kB\nBuffers: 1 kB\n"),
              int64_t{8123456} * 1024);
    // MemFree does not stand in for a missing MemAvailable.
    EXPECT_EQ(MemAvailableBytes("MemTotal: 5 kB\nMemFree: 4 kB\n"), -1);
    EXPECT_EQ(MemAvailableBytes(""), -1);
    EXPECT_GT(FreeMemoryBytes(), 0);  // this machine reports one
}

TEST(About, FreePercentTable) {
    struct Case {
        int64_t used, limit;
        int percent;
    };
    // With 1023 of 1024 used, the remaining 0.1 percent becomes 0; use past the limit also gives
    // 0, as does a limit of 0.
    const Case cases[] = {
        {0, 1024, 100}, {512, 1024, 50}, {1023, 1024, 0}, {2000, 1024, 0}, {5, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.used);
        EXPECT_EQ(FreePercent(c.used, c.limit), c.percent);
    }
    int now = FreeResourcesPercent();
    EXPECT_GT(now, 0);
    EXPECT_LE(now, 100);
}

TEST(Help, KeyWordsOpenTheirSections) {
    struct Case {
        const char *keyword, *anchor;
    };
    // The match is case-sensitive: "plane" falls back to the contents, like an empty or null key
    // word.
    const Case cases[] = {{"Plane", "plane"},
                          {"Pixel Range", "pixel-range"},
                          {"Movie", "movie"},
                          {"Set Equinox", "set-equinox"},
                          {"Mark Position", "mark-position"},
                          {"Lookup Position", "lookup-position"},
                          {"", "contents"},
                          {"plane", "contents"},
                          {nullptr, "contents"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyword ? c.keyword : "null");
        EXPECT_STREQ(HelpSection(c.keyword), c.anchor);
    }
}

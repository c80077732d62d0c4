/*
 * Checks how an opened path is merged into the recent list and how an entry becomes menu text. An
 * empty path leaves the list as it was.
 */
#include "ui/recentfiles.h"

#include <gtest/gtest.h>

using List = std::vector<std::string>;

TEST(RecentFiles, NewestFirstNoneTwiceAtMostEight) {
    struct Case {
        const char *name;
        List before;
        std::string opened;
        List after;
    };
    const Case cases[] = {
        {"into an empty list", {}, "/d/a.fit", {"/d/a.fit"}},
        {"a new one goes first",
         {"/d/a.fit", "/d/b.fit"},
         "/d/c.fit",
         {"/d/c.fit", "/d/a.fit", "/d/b.fit"}},
        {"one listed moves up",
         {"/d/a.fit", "/d/b.fit", "/d/c.fit"},
         "/d/c.fit",
         {"/d/c.fit", "/d/a.fit", "/d/b.fit"}},
        {"the oldest falls off the ninth",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"},
         "/9",
         {"/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}},
        {"nothing opened", {"/d/a.fit"}, "", {"/d/a.fit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithRecentFile(c.before, c.opened), c.after);
    }
    // The index counts from 0 and the label from 1, with the directory dropped. A single & marks
    // the access key in a menu, so one in the name is doubled.
    EXPECT_EQ(RecentFileText(0, "/data/m51.fit"), "&1 m51.fit");
    EXPECT_EQ(RecentFileText(7, "/data/R&D.fits"), "&8 R&&D.fits");
}

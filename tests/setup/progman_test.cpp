/*
 * Runs UpdateProgman on real files in a temporary directory and compares what it leaves there. On
 * success it writes progman.tmp, which is progman.ini plus at most one GroupN line, and
 * progman.bak, an exact copy. The first test walks a table of ini texts. The second takes two
 * failures: a missing progman.ini, which the function reports in a message box itself, and a
 * failed write, which it tells only through its return value.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/recording_platform.h"
#include "setup/installer.h"
#include "setup_fixture.h"
#include "support/file_limit.h"

// The new number is one above the highest found, wherever that line stands: 3, 10 and 2 give 11.
// At most three digits are read, so Group1234 counts as 123 and gives Group124. A last line
// without a newline gets one first, or the new entry would run on from it.
TEST(UpdateProgman, AppendsOneGroupAboveTheHighestUnlessRegistered) {
    struct Case {
        const char *name;
        std::string ini;
        std::string appended;  // what progman.tmp has beyond progman.ini; "@" = the group file
    };
    std::string twelve = "[Groups]\n";
    for (int i = 1; i <= 12; ++i)
        twelve += "Group" + std::to_string(i) + "=C:\\WINDOWS\\G" + std::to_string(i) + ".GRP\n";
    const Case cases[] = {
        {"no Group lines", "[Settings]\nWindow=60 28 565 388 1\n", "Group1=@\n"},
        {"Group1 to Group12", twelve, "Group13=@\n"},
        {"already registered as Group7", "[Groups]\nGroup7=@\nGroup2=x.grp\n", ""},
        {"highest not last", "[Groups]\nGroup3=a\nGroup10=b\nGroup2=c\n", "Group11=@\n"},
        {"only lines written Group count", "[Groups]\ngroup9=a\n Group8=b\nGroup1=c\n",
         "Group2=@\n"},
        {"at most three digits", "[Groups]\nGroup1234=a\n", "Group124=@\n"},
        {"last line without its end", "[Groups]\nGroup4=a", "\nGroup5=@\n"},
        {"empty file", "", "Group1=@\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetupState s;
        s.windowsDir = dir.path();
        const std::string group = s.windowsDir + "/NEBULITE.GRP";
        // Puts the group file's path in place of "@", since that path is known only once the
        // directory exists. The loop ends because the path holds no "@" itself; with one, find
        // would hit it again for ever.
        auto expand = [&](std::string t) {
            for (size_t at; (at = t.find('@')) != std::string::npos;) t.replace(at, 1, group);
            return t;
        };
        const std::string ini = expand(c.ini);
        WriteText(dir.File("progman.ini"), ini);
        ScopedRecordingPlatform rec;
        ASSERT_EQ(UpdateProgman(s), 0);
        EXPECT_TRUE(rec->events.empty());
        // When the group is already registered nothing is appended, yet progman.tmp must still be
        // there as a full copy.
        EXPECT_EQ(ReadText(dir.File("progman.tmp")), ini + expand(c.appended));
        EXPECT_EQ(ReadText(dir.File("progman.bak")), ini);
        EXPECT_EQ(ReadText(dir.File("progman.ini")), ini);  // left for the copy utility
    }
}

TEST(UpdateProgman, Failures) {
    {
        SCOPED_TRACE("no progman.ini");
        TempDir dir;
        SetupState s;
        s.windowsDir = dir.path();
        ScopedRecordingPlatform rec;
        EXPECT_EQ(UpdateProgman(s), 1);
        ASSERT_EQ(rec->events.size(), 1u);
        EXPECT_EQ(rec->events[0].caption, "UpdateProgman ERROR");
        EXPECT_EQ(rec->events[0].text, "Error opening  " + dir.File("progman.ini"));
        EXPECT_FALSE(Exists(dir.File("progman.bak")));
    }
    {
        SCOPED_TRACE("a full disk");
        // The backup once stood cut short; now the old one stays, and nothing is left half.
        TempDir dir;
        SetupState s;
        s.windowsDir = dir.path();
        // 9 + 7 + 200 + 1 = 217 bytes, over the limit of 100 set below, so no whole copy can be
        // written.
        const std::string ini = "[Groups]\nGroup1=" + std::string(200, 'a') + "\n";
        WriteText(dir.File("progman.ini"), ini);
        WriteText(dir.File("progman.bak"), "old backup");
        ScopedRecordingPlatform rec;
        {
            ScopedFileSizeLimit full(100);
            EXPECT_EQ(UpdateProgman(s), COPY_WRITE_FAILED);
        }
        EXPECT_TRUE(rec->events.empty());  // the main sequence reports the code
        EXPECT_EQ(ReadText(dir.File("progman.bak")), "old backup");
        EXPECT_EQ(ReadText(dir.File("progman.ini")), ini);
        int files = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) files += e.exists();
        // The two are progman.ini and the old progman.bak: no progman.tmp, and no partial file
        // under another name.
        EXPECT_EQ(files, 2);
    }
}

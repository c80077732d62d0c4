/*
 * Runs XferCopy on real files in a temporary directory. Success is judged by the target's text,
 * its permission bits and what becomes of a symbolic link; failure by the return code together
 * with an untouched target and an unchanged directory listing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "setup/xfer.h"
#include "setup_fixture.h"

TEST(Xfer, ReplacesTheTargetWholeKeepingItsMode) {
    TempDir dir;
    WriteText(dir.File("progman.tmp"), "[Groups]\nGroup1=x\n");
    WriteText(dir.File("progman.ini"), "old");
    // 0640 differs from the 0644 a new file gets under the usual umask of 022, so a target
    // recreated without its old mode would fail the check below.
    chmod(dir.File("progman.ini").c_str(), 0640);
    ASSERT_EQ(XferCopy(dir.File("progman.tmp"), dir.File("progman.ini")), XFER_OK);
    EXPECT_EQ(ReadText(dir.File("progman.ini")), "[Groups]\nGroup1=x\n");
    struct stat st;
    ASSERT_EQ(stat(dir.File("progman.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A link is replaced by the file; what it named elsewhere stays as it was.
    std::filesystem::create_directory(dir.File("real"));
    WriteText(dir.File("real/progman.ini"), "behind");
    std::filesystem::create_symlink(dir.File("real/progman.ini"), dir.File("link.ini"));
    // Reuses progman.tmp, so the first copy must have left its source in place.
    ASSERT_EQ(XferCopy(dir.File("progman.tmp"), dir.File("link.ini")), XFER_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadText(dir.File("link.ini")), "[Groups]\nGroup1=x\n");
    EXPECT_EQ(ReadText(dir.File("real/progman.ini")), "behind");
}

TEST(Xfer, FailureLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    WriteText(dir.File("progman.ini"), "old");
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        const char *name;
        std::string source, target;
        int16_t rc;
    };
    // The cases share one directory and the last one reads progman.ini as its source, so each must
    // leave it intact for the next.
    const Case cases[] = {
        {"missing source", dir.File("none"), dir.File("progman.ini"), XFER_NO_SOURCE},
        {"source unreadable after the temporary file exists", dir.File("folder"),
         dir.File("progman.ini"), XFER_NO_SOURCE},
        {"target directory missing", dir.File("progman.ini"), dir.File("no/progman.ini"),
         XFER_NO_TEMP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XferCopy(c.source, c.target), c.rc);
        EXPECT_EQ(ReadText(dir.File("progman.ini")), "old");
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        // directory_iterator promises no order; a leftover temporary file would show as an extra
        // name.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"folder", "progman.ini"}));
    }
}

/*
 * Exercises file copying on real files in a temporary directory: CopyOneFile and CopyIntoDirectory
 * with their result codes, the parsing of copy list lines, and XferCopy. The tests look beyond the
 * returned code at what is left on disk: a failed copy has to keep the old target, a link in the
 * target's place is replaced without touching what it names, and no extra file may stay behind.
 * Memory slots are shared state, so the test that uses them up also gives them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "setup/installer.h"
#include "setup/xfer.h"
#include "setup_fixture.h"
#include "support/file_limit.h"

namespace {

// Mixes the index with its own high byte so that neighbouring stretches differ: byte 0 is 0, byte
// 256 is 0 ^ 1 = 1 and byte 8192 is 0 ^ 32 = 32. A copy that repeated or swapped a buffer would
// not compare equal.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i ^ (i >> 8));
    return b;
}

}  // namespace

TEST(CopyOneFile, CodesOverRealFiles) {
    TempDir dir;
    WriteBytes(dir.File("big"), Pattern(3 * 8192 + 5));  // several buffers and a short one
    WriteBytes(dir.File("empty"), {});
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        const char *name;
        std::string target, source;
        int16_t rc;
        bool copied;  // the target then equals the source
    };
    // Linux lets a directory be opened for reading but not read, which is how the last row gets
    // past the check for a missing source and reaches COPY_READ_FAILED.
    const Case cases[] = {
        {"copies across buffers", dir.File("big.copy"), dir.File("big"), COPY_OK, true},
        {"empty source", dir.File("empty.copy"), dir.File("empty"), COPY_OK, true},
        {"missing source", dir.File("none.copy"), dir.File("none"), COPY_NO_SOURCE, false},
        {"target directory missing", dir.File("no/dir/big"), dir.File("big"), COPY_NO_CREATE,
         false},
        {"a device is not replaced", "/dev/full", dir.File("big"), COPY_NO_CREATE, false},
        {"source cannot be read", dir.File("folder.copy"), dir.File("folder"), COPY_READ_FAILED,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyOneFile(c.target, c.source), c.rc);
        if (c.copied) {
            EXPECT_EQ(ReadBytes(c.target), ReadBytes(c.source));
        }
        // Not asked of the other failures, because /dev/full exists whatever the copy does.
        if (c.rc == COPY_NO_SOURCE) {
            EXPECT_FALSE(Exists(c.target));
        }
        // Failing copies must release their buffer slot just as successful ones do; checking
        // inside the loop names the row that leaks.
        EXPECT_EQ(MemSlotsInUse(), 0);
    }
}

TEST(CopyOneFile, AFailedCopyLeavesTheOldTargetAndALinkIsReplaced) {
    TempDir dir;
    WriteBytes(dir.File("big"), Pattern(3 * 8192 + 5));
    WriteText(dir.File("old"), "old");
    {
        // The limit lies inside the 24581-byte source, so writing starts and then fails part way.
        // The block lifts the limit before further files are written.
        ScopedFileSizeLimit full(10000);
        EXPECT_EQ(CopyOneFile(dir.File("old"), dir.File("big")), COPY_WRITE_FAILED);
    }
    EXPECT_EQ(ReadText(dir.File("old")), "old");
    // Neither a link to a file nor one to the source itself is written through.
    WriteText(dir.File("elsewhere"), "keep");
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("link"));
    std::filesystem::create_symlink(dir.File("big"), dir.File("link-to-source"));
    // Writing through link-to-source would truncate the very file being read. The content is
    // compared with a fresh Pattern and not with big, since both could be damaged alike.
    for (const char *link : {"link", "link-to-source"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(CopyOneFile(dir.File(link), dir.File("big")), COPY_OK);
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File(link)));
        EXPECT_EQ(ReadBytes(dir.File(link)), Pattern(3 * 8192 + 5));
    }
    EXPECT_EQ(ReadText(dir.File("elsewhere")), "keep");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort. The list is exact, so a temporary file left
    // by the failed or the successful copies would show.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big", "elsewhere", "link", "link-to-source", "old"}));

    std::filesystem::create_directory(dir.File("away"));
    std::filesystem::create_symlink(dir.File("away"), dir.File("sub"));
    // The link leads to a directory that exists and could be written, and is refused all the same.
    // The copy through a real directory below shows that the link was the reason.
    EXPECT_EQ(CopyIntoDirectory(dir.path(), "sub/f", dir.File("big")), COPY_LINK_ON_THE_WAY);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("away")));
    std::filesystem::create_directory(dir.File("real"));
    EXPECT_EQ(CopyIntoDirectory(dir.path(), "real/f", dir.File("big")), COPY_OK);
}

TEST(CopyOneFile, NoMemoryForTheBuffer) {
    TempDir dir;
    WriteText(dir.File("a"), "abc");
    ScopedRecordingPlatform rec;
    std::vector<int16_t> taken;
    // MemAlloc returns 0 once nothing is left, so the loop drains the slots whatever their number.
    // They must be freed before the second copy, which shows that only the shortage made the first
    // one fail.
    for (int16_t s; (s = MemAlloc(16)) != 0;) taken.push_back(s);
    EXPECT_EQ(CopyOneFile(dir.File("b"), dir.File("a")), COPY_NO_MEMORY);
    for (int16_t s : taken) MemFree(s);
    EXPECT_EQ(CopyOneFile(dir.File("b"), dir.File("a")), COPY_OK);
    EXPECT_EQ(ReadText(dir.File("b")), "abc");
}

TEST(CopyOneFile, NewTargetKeepsTheProgramRunnableAndSelfCopyKeepsTheFile) {
    TempDir dir;
    WriteBytes(dir.File("prog"), Pattern(100));
    chmod(dir.File("prog").c_str(), 0755);
    EXPECT_EQ(CopyOneFile(dir.File("prog.copy"), dir.File("prog")), COPY_OK);
    EXPECT_TRUE(IsExecutable(dir.File("prog.copy")));

    // Installing into the distribution itself must not empty its files.
    EXPECT_EQ(CopyOneFile(dir.File("prog"), dir.File("prog")), COPY_OK);
    EXPECT_EQ(ReadBytes(dir.File("prog")), Pattern(100));
}

TEST(CopyList, MarkerNameAndRefusedNames) {
    struct Case {
        const char *name;
        std::string line;
        int16_t kind;
        bool mustCopy;
        std::string file;
    };
    const Case cases[] = {
        {"plus marks a file that must copy", "+nebulite", LIST_FILE, true, "nebulite"},
        {"blank marker", " readme.txt", LIST_FILE, false, "readme.txt"},
        {"any other marker", "*setup", LIST_FILE, false, "setup"},
        {"subdirectory", "+doc/guide.txt", LIST_FILE, true, "doc/guide.txt"},
        {"dots inside a name", " a..b", LIST_FILE, false, "a..b"},
        {"empty line", "", LIST_BLANK, false, ""},
        {"marker only", "+", LIST_BAD_NAME, false, ""},
        {"only the directory itself", "+./", LIST_BAD_NAME, false, ""},
        {"absolute", "+/etc/passwd", LIST_BAD_NAME, false, ""},
        {"climbs out", " ../evil", LIST_BAD_NAME, false, ""},
        {"climbs out further in", "+bin/../../evil", LIST_BAD_NAME, false, ""},
        {"ends climbing", "+bin/..", LIST_BAD_NAME, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CopyListLine l;
        // The fields compared below matter for LIST_FILE only; in the other rows the mustCopy and
        // file columns are fillers.
        ASSERT_EQ(ParseCopyListLine(c.line, &l), c.kind);
        if (c.kind != LIST_FILE) continue;
        EXPECT_EQ(l.mustCopy, c.mustCopy);
        EXPECT_EQ(l.name, c.file);
    }
    for (std::string line : {"+nebulite\n", "+nebulite\r\n", "+nebulite"}) {
        StripLineEnd(&line);
        EXPECT_EQ(line, "+nebulite");  // a last line without its end keeps every character
    }
}

TEST(Xfer, ReplacesTheTargetWholeKeepingItsMode) {
    TempDir dir;
    WriteText(dir.File("progman.tmp"), "[Groups]\nGroup1=x\n");
    WriteText(dir.File("progman.ini"), "old");
    // A mode unlike the usual one for a new file, so that finding it again below shows it was
    // carried over from the old target.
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
    // In the second row the directory opens but yields no data, which counts as XFER_NO_SOURCE
    // too. The last row uses progman.ini as its source, so one check of its text serves all rows.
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
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"folder", "progman.ini"}));
    }
}

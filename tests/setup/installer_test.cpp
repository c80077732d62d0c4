/*
 * Tests the steps of the installer against real files in temporary directories: copying files,
 * reading the copy list, registering the group in progman.ini and writing the group file itself.
 * SetupState carries the directories from step to step, and most tests fill in only what their
 * step reads. Besides return codes, the tests compare the files left on disk and the messages
 * caught by a recording platform. File size limits stand in for a full disk and are confined to
 * small blocks, because they would otherwise affect later writes as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "setup/grpfile.h"
#include "setup/installer.h"
#include "setup_fixture.h"
#include "support/file_limit.h"

namespace {

// The high byte of the index is folded in so that the data does not simply repeat every 256 bytes.
// The second 8192-byte stretch starts with 32 where the first starts with 0, so buffers written
// twice or in the wrong order are noticed.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i ^ (i >> 8));
    return b;
}

// A state whose template and group file live in dir.
SetupState StateIn(const TempDir &dir, const std::string &targetDir) {
    // Creates the template's and the group file's directories, which the tests write to or expect
    // output in. targetDir is passed through as text and never created here.
    SetupState s;
    s.sourceDir = dir.File("dist");
    s.windowsDir = dir.File("win");
    s.targetDir = targetDir;
    std::filesystem::create_directories(s.sourceDir);
    std::filesystem::create_directories(s.windowsDir);
    return s;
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
    // The first row needs four reads of up to 8192 bytes, the last giving 5. The folder row relies
    // on Linux opening a directory for reading and failing only at the read, which separates
    // COPY_READ_FAILED from COPY_NO_SOURCE.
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
        // A missing source must be noticed before a target is made. The check cannot cover all
        // failures, as the device row names a target that exists anyway.
        if (c.rc == COPY_NO_SOURCE) {
            EXPECT_FALSE(Exists(c.target));
        }
        // Checked after each row, so that a buffer slot kept by an early return is blamed on the
        // right case.
        EXPECT_EQ(MemSlotsInUse(), 0);
    }
}

TEST(CopyOneFile, AFailedCopyLeavesTheOldTargetAndALinkIsReplaced) {
    TempDir dir;
    WriteBytes(dir.File("big"), Pattern(3 * 8192 + 5));
    WriteText(dir.File("old"), "old");
    {
        // 10000 bytes are fewer than the 24581 of the source, so the copy breaks off midway. The
        // old three-byte target must survive, which rules out truncating it before the new content
        // is complete.
        ScopedFileSizeLimit full(10000);
        EXPECT_EQ(CopyOneFile(dir.File("old"), dir.File("big")), COPY_WRITE_FAILED);
    }
    EXPECT_EQ(ReadText(dir.File("old")), "old");
    // Neither a link to a file nor one to the source itself is written through.
    WriteText(dir.File("elsewhere"), "keep");
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("link"));
    std::filesystem::create_symlink(dir.File("big"), dir.File("link-to-source"));
    for (const char *link : {"link", "link-to-source"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(CopyOneFile(dir.File(link), dir.File("big")), COPY_OK);
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File(link)));
        // Compared with newly made data: if the source had been emptied through link-to-source, a
        // comparison with the file itself could still succeed.
        EXPECT_EQ(ReadBytes(dir.File(link)), Pattern(3 * 8192 + 5));
    }
    EXPECT_EQ(ReadText(dir.File("elsewhere")), "keep");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // The iterator gives no fixed order. Comparing the full list also catches temporary files that
    // a copy failed to remove or rename.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"big", "elsewhere", "link", "link-to-source", "old"}));

    std::filesystem::create_directory(dir.File("away"));
    std::filesystem::create_symlink(dir.File("away"), dir.File("sub"));
    // Here the link is a directory on the way and not the target, and the copy is refused where a
    // link as target would be replaced. The empty away directory confirms that nothing passed
    // through it.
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
    // Takes slots until MemAlloc answers 0, so the test does not depend on how many there are. The
    // handles are kept because later tests share the slots and need them back.
    for (int16_t s; (s = MemAlloc(16)) != 0;) taken.push_back(s);
    EXPECT_EQ(CopyOneFile(dir.File("b"), dir.File("a")), COPY_NO_MEMORY);
    for (int16_t s : taken) MemFree(s);
    // The same call now succeeds, which ties the earlier failure to the missing slot and shows
    // that it left nothing in the way.
    EXPECT_EQ(CopyOneFile(dir.File("b"), dir.File("a")), COPY_OK);
    EXPECT_EQ(ReadText(dir.File("b")), "abc");
}

TEST(CopyOneFile, NewTargetKeepsTheProgramRunnableAndSelfCopyKeepsTheFile) {
    TempDir dir;
    WriteBytes(dir.File("prog"), Pattern(100));
    // The target does not exist yet, so its execute permission can only come from the source.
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
    // The first character is always the marker and never part of the name: "*setup" gives "setup",
    // and only '+' sets mustCopy. A name is refused for a ".." component, not for two dots as
    // such, so " a..b" passes while "+bin/.." does not.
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
        ASSERT_EQ(ParseCopyListLine(c.line, &l), c.kind);
        // Rows of another kind have no name to compare, and their last two columns are fillers.
        if (c.kind != LIST_FILE) continue;
        EXPECT_EQ(l.mustCopy, c.mustCopy);
        EXPECT_EQ(l.name, c.file);
    }
    // Takes a copy of each string because StripLineEnd changes its argument in place.
    for (std::string line : {"+nebulite\n", "+nebulite\r\n", "+nebulite"}) {
        StripLineEnd(&line);
        EXPECT_EQ(line, "+nebulite");  // a last line without its end keeps every character
    }
}

TEST(UpdateProgman, AppendsOneGroupAboveTheHighestUnlessRegistered) {
    struct Case {
        const char *name;
        std::string ini;
        std::string appended;  // what progman.tmp has beyond progman.ini; "@" = the group file
    };
    // Twelve entries bring in numbers of two digits, which must be compared as numbers: as text, 9
    // would rank above 12 and the next entry would be wrong.
    std::string twelve = "[Groups]\n";
    for (int i = 1; i <= 12; ++i)
        twelve += "Group" + std::to_string(i) + "=C:\\WINDOWS\\G" + std::to_string(i) + ".GRP\n";
    // The new number is the highest found plus one, wherever it stands: 3, 10 and 2 give 11.
    // "group9" and " Group8" do not count, for their case and leading blank, which leaves Group1
    // and gives 2. Only three digits are read, so Group1234 counts as 123 and gives 124. A last
    // line without its end gets one first, or the new entry would run into it.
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
        // The other directories stay unset, as this step works within the Windows directory alone.
        s.windowsDir = dir.path();
        const std::string group = s.windowsDir + "/NEBULITE.GRP";
        // Puts the group file's real path in for "@", because the temporary directory is known
        // only at run time.
        auto expand = [&](std::string t) {
            for (size_t at; (at = t.find('@')) != std::string::npos;) t.replace(at, 1, group);
            return t;
        };
        const std::string ini = expand(c.ini);
        WriteText(dir.File("progman.ini"), ini);
        ScopedRecordingPlatform rec;
        ASSERT_EQ(UpdateProgman(s), 0);
        EXPECT_TRUE(rec->events.empty());
        // The original text must come first and unchanged, with the new entry behind it. For a
        // group that is already registered, appended is empty and progman.tmp equals progman.ini.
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
        // The missing file is reported by UpdateProgman itself, with a message and a return value
        // of 1. The backup must not be created either, as there is nothing to back up.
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
        // Makes 9 + 7 + 200 + 1 = 217 bytes, more than the limit of 100 below, so the backup
        // cannot be completed.
        const std::string ini = "[Groups]\nGroup1=" + std::string(200, 'a') + "\n";
        WriteText(dir.File("progman.ini"), ini);
        WriteText(dir.File("progman.bak"), "old backup");
        ScopedRecordingPlatform rec;
        {
            ScopedFileSizeLimit full(100);
            // A failed backup comes back as the copy code and not as 1, so a caller can tell it
            // from errors already shown in a message.
            EXPECT_EQ(UpdateProgman(s), COPY_WRITE_FAILED);
        }
        EXPECT_TRUE(rec->events.empty());  // the main sequence reports the code
        EXPECT_EQ(ReadText(dir.File("progman.bak")), "old backup");
        EXPECT_EQ(ReadText(dir.File("progman.ini")), ini);
        // Counts what is left: progman.ini and progman.bak, with no progman.tmp and no partial
        // backup.
        int files = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) files += e.exists();
        EXPECT_EQ(files, 2);
    }
}

TEST(CreateGroup, ReplacesTheStringsAndMovesWhatLiesBehindThem) {
    struct Case {
        const char *name;
        GroupContents contents;
        std::string targetDir;
    };
    // Command and icon path are given the same text so that both shrink by the same amount, which
    // the expected size relies on.
    GroupContents longOld;
    longOld.command = "/a/rather/long/old/installation/directory/nebulite";
    longOld.iconPath = longOld.command;
    GroupContents iconFirst;
    iconFirst.iconBeforeStrings = true;
    const Case cases[] = {
        {"strings grow", {}, "/opt/astro/nebulite"},
        {"strings shrink", longOld, "/t"},
        {"icon data before the strings stays", iconFirst, "/home/someone/nebulite"},
        // The command alone grows past where the icon data began.
        {"growth past the icon data", {}, "/" + std::string(700, 'd')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetupState s = StateIn(dir, c.targetDir);
        Bytes old = MakeGroupFile(c.contents);
        WriteBytes(s.sourceDir + "/nebulite.grp", old);
        ScopedRecordingPlatform rec;
        ASSERT_EQ(CreateGroup(s), 0);
        EXPECT_TRUE(rec->events.empty());

        Bytes f = ReadBytes(s.windowsDir + "/NEBULITE.GRP");
        const std::string program = c.targetDir + "/nebulite";
        // Two strings change from the old command's length to the new program's. With
        // /home/someone/nebulite that is 22 + 9 = 31 against 8, so 46 bytes more; with 700 letters
        // it is 710 against 8, so 1404 more. Signed arithmetic is needed for the row that shrinks.
        const long delta = 2 * (long(program.size()) - long(c.contents.command.size()));
        ASSERT_EQ(long(f.size()), long(old.size()) + delta);
        EXPECT_EQ(GroupWord(f.data(), GRP_SIZE), f.size());
        EXPECT_EQ(GroupWordSum(f.data(), f.size()), 0);
        GroupItemLayout l;
        // Must hold before the strings are read, since StringAt follows the offsets in l without
        // any check of its own.
        ASSERT_EQ(CheckGroupItem(f.data(), f.size(), &l), GROUP_OK);
        EXPECT_EQ(StringAt(f, l.command), program);
        EXPECT_EQ(StringAt(f, l.iconPath), program);
        EXPECT_EQ(StringAt(f, ItemWord(f, ITEM_NAME)), "Nebulite");
        EXPECT_EQ(StringAt(f, GroupWord(f.data(), GRP_NAME)), "Nebulite");
        // Each icon block moved exactly when it lay behind the strings, and holds the same bytes.
        const size_t blocks[][2] = {{ITEM_HEADER, ITEM_RESOURCE_SIZE},
                                    {ITEM_AND, ITEM_AND_SIZE},
                                    {ITEM_XOR, ITEM_XOR_SIZE}};
        // Offset field first, size field second. With the icon data ahead of the strings the
        // offsets must stay, although the file as a whole still grows.
        for (const auto &b : blocks) {
            long was = ItemWord(old, b[0]), now = ItemWord(f, b[0]);
            EXPECT_EQ(now, c.contents.iconBeforeStrings ? was : was + delta) << "field " << b[0];
            size_t n = ItemWord(old, b[1]);
            EXPECT_TRUE(std::equal(old.begin() + was, old.begin() + was + n, f.begin() + now));
        }
    }
}

TEST(CreateGroup, RefusesMalformedTemplatesWithAMessage) {
    struct Case {
        const char *name;
        std::function<void(Bytes &)> spoil;
        std::string message;  // "%s" stands for the template's path
    };
    // Finds the item through the header, so it must run while GRP_FIRST_ITEM is still intact.
    auto setItem = [](Bytes &f, size_t field, uint16_t v) {
        SetGroupWord(f.data(), GroupWord(f.data(), GRP_FIRST_ITEM) + field, v);
    };
    // Each row spoils one thing in an otherwise valid template, so the message can be traced to
    // it. The stated size is compared with the bytes present, here 10 too many, while a size that
    // is too small shows up as bad offsets. An AND mask one byte into the command is refused
    // because moving the strings would tear it apart.
    const Case cases[] = {
        {"shorter than 256 bytes", [](Bytes &f) { f.resize(100); },
         "Error reading template for filesize 100 256"},
        {"size word beyond the file",
         [](Bytes &f) { SetGroupWord(f.data(), GRP_SIZE, uint16_t(f.size() + 10)); },
         "Error reading template file " + std::to_string(MakeGroupFile({}).size()) + " " +
             std::to_string(MakeGroupFile({}).size() + 10)},
        {"size word too small for a header", [](Bytes &f) { SetGroupWord(f.data(), GRP_SIZE, 20); },
         "Bad offsets in template file %s"},
        {"item outside", [](Bytes &f) { SetGroupWord(f.data(), GRP_FIRST_ITEM, 0xFFF0); },
         "Bad offsets in template file %s"},
        {"command outside", [&](Bytes &f) { setItem(f, ITEM_COMMAND, 0xFFFF); },
         "Bad offsets in template file %s"},
        {"icon path not behind the command", [&](Bytes &f) { setItem(f, ITEM_ICON_PATH, 0); },
         "Bad offsets in template file %s"},
        {"XOR image runs past the end", [&](Bytes &f) { setItem(f, ITEM_XOR_SIZE, 0xF000); },
         "Bad offsets in template file %s"},
        {"AND mask inside the strings",
         [&](Bytes &f) { setItem(f, ITEM_AND, ItemWord(f, ITEM_COMMAND) + 1); },
         "Bad offsets in template file %s"},
        {"icon path not terminated",
         [](Bytes &f) {
             GroupItemLayout l;
             // Called only to learn where the path starts; the template is still valid at this
             // point.
             CheckGroupItem(f.data(), f.size(), &l);
             // Three bytes of the path, "neb", remain within the stated size and its NUL does not.
             SetGroupWord(f.data(), GRP_SIZE, uint16_t(l.iconPath + 3));  // cut inside the path
         },
         "Unterminated string in template file %s"},
        {"no template", nullptr, "Error opening  %s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetupState s = StateIn(dir, "/opt/nebulite");
        const std::string path = s.sourceDir + "/nebulite.grp";
        // The row without a function leaves the template out, which leads to the message about
        // opening it.
        if (c.spoil) {
            Bytes f = MakeGroupFile({});
            c.spoil(f);
            WriteBytes(path, f);
        }
        ScopedRecordingPlatform rec;
        EXPECT_EQ(CreateGroup(s), 1);
        std::string expected = c.message;
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        // Exactly one message is wanted, and the event read below has to exist.
        ASSERT_EQ(rec->events.size(), 1u);
        EXPECT_EQ(rec->events[0].caption, "CreateGroup ERROR");
        EXPECT_EQ(rec->events[0].text, expected);
        EXPECT_FALSE(Exists(s.windowsDir + "/NEBULITE.GRP"));
    }
}

TEST(CreateGroup, GroupFileThatCannotBeWritten) {
    struct Case {
        const char *name;
        std::function<void(SetupState &)> prepare;
        std::string message;  // "%s" stands for the group file's path
        rlim_t fileLimit;     // a full disk at this size; 0: none
    };
    const size_t templateSize = MakeGroupFile({}).size();
    // The paths /opt/n/nebulite and nebulite have 15 and 8 characters, which gives the 2 * 7 of
    // the full disk row. For the long directory, 40001 + 9 - 8 = 40002 per string makes 80004 more
    // bytes, beyond what 16-bit offsets can address, so the file is refused by its size.
    const Case cases[] = {
        {"no Windows directory", [](SetupState &s) { s.windowsDir += "/missing"; },
         "Error creating  %s", 0},
        {"full disk", [](SetupState &) {},
         "Error writing group file file 100 " + std::to_string(templateSize + 2 * 7), 100},
        {"a directory in its place",
         [](SetupState &s) { std::filesystem::create_directory(s.windowsDir + "/NEBULITE.GRP"); },
         "Error creating  %s", 0},
        {"too large for 16-bit offsets",
         [](SetupState &s) { s.targetDir = "/" + std::string(40000, 'x'); },
         "Group file too large: " + std::to_string(templateSize + 2 * (40001 + 9 - 8)) + " bytes",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetupState s = StateIn(dir, "/opt/n");  // "/opt/n/nebulite": 7 more than "nebulite"
        WriteBytes(s.sourceDir + "/nebulite.grp", MakeGroupFile({}));
        // Comes after the template is written, so changing windowsDir or targetDir affects only
        // what CreateGroup does next.
        c.prepare(s);
        ScopedRecordingPlatform rec;
        {
            // Stays null in rows without a limit. Leaving the block ends the limit before the
            // result is examined.
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileLimit);
            EXPECT_EQ(CreateGroup(s), 1);
        }
        // Asks for a regular file because one row has a directory of that name, which is no sign
        // of a written group. In the full disk row it shows that the first 100 bytes were not left
        // behind.
        EXPECT_FALSE(std::filesystem::is_regular_file(s.windowsDir + "/NEBULITE.GRP"));
        std::string expected = c.message;
        if (size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, s.windowsDir + "/NEBULITE.GRP");
        ASSERT_EQ(rec->events.size(), 1u);
        EXPECT_EQ(rec->events[0].caption, "CreateGroup ERROR");
        EXPECT_EQ(rec->events[0].text, expected);
    }
}

TEST(CreateGroup, ALinkInThePlaceOfTheGroupFileIsReplacedNotFollowed) {
    TempDir dir;
    SetupState s = StateIn(dir, "/opt/n");
    WriteBytes(s.sourceDir + "/nebulite.grp", MakeGroupFile({}));
    WriteText(dir.File("elsewhere"), "keep");
    // The link names an existing file, so following it would overwrite "keep" without any error;
    // the checks below would notice.
    std::filesystem::create_symlink(dir.File("elsewhere"), s.windowsDir + "/NEBULITE.GRP");
    ScopedRecordingPlatform rec;
    ASSERT_EQ(CreateGroup(s), 0);
    EXPECT_EQ(ReadText(dir.File("elsewhere")), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(s.windowsDir + "/NEBULITE.GRP"));
    Bytes group = ReadBytes(s.windowsDir + "/NEBULITE.GRP");
    // Passes no layout, as only the validity of the new file is of interest.
    EXPECT_EQ(CheckGroupItem(group.data(), group.size(), nullptr), GROUP_OK);
}

/*
 * Tests how CreateGroup turns the template nebulite.grp in the source directory into NEBULITE.GRP
 * in the Windows directory, with the command and icon path replaced by the installed program's
 * path. MakeGroupFile builds the template, a test may damage it or its surroundings, and the
 * result is read back through GroupWord and CheckGroupItem. A recording platform catches the
 * messages: success must show none, and each refused case exactly one, with a return value of 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/recording_platform.h"
#include "setup/grpfile.h"
#include "setup/installer.h"
#include "setup_fixture.h"
#include "support/file_limit.h"

namespace {

// Reads up to the first NUL, so offset must lie inside f with a terminator somewhere behind it.
std::string StringAt(const Bytes &f, size_t offset) {
    return std::string(reinterpret_cast<const char *>(f.data() + offset));
}

// Takes two steps: the header word at GRP_FIRST_ITEM gives the item's offset, and field counts
// from there. For fields such as ITEM_NAME the result is again an offset into the file.
uint16_t ItemWord(const Bytes &f, size_t field) {
    return GroupWord(f.data(), GroupWord(f.data(), GRP_FIRST_ITEM) + field);
}

// A state whose template and group file live in dir.
SetupState StateIn(const TempDir &dir, const std::string &targetDir) {
    // Both directories are created because the template is written into one and the group file
    // into the other. targetDir is not: the tests need it only as text for the group's strings.
    SetupState s;
    s.sourceDir = dir.File("dist");
    s.windowsDir = dir.File("win");
    s.targetDir = targetDir;
    std::filesystem::create_directories(s.sourceDir);
    std::filesystem::create_directories(s.windowsDir);
    return s;
}

}  // namespace

TEST(GroupFile, GeneratedTemplateIsAValidOneItemGroup) {
    Bytes f = MakeGroupFile({});
    ASSERT_GT(f.size(), 256u);
    EXPECT_EQ(std::memcmp(f.data(), "PMCC", 4), 0);
    EXPECT_EQ(GroupWord(f.data(), GRP_SIZE), f.size());
    // The word sum over the whole file has to come out as 0, so a change to one word must be
    // balanced elsewhere.
    EXPECT_EQ(GroupWordSum(f.data(), f.size()), 0);
    EXPECT_EQ(GroupWord(f.data(), GRP_ITEM_COUNT), 1);
    EXPECT_EQ(StringAt(f, GroupWord(f.data(), GRP_NAME)), "Nebulite");
    GroupItemLayout l;
    ASSERT_EQ(CheckGroupItem(f.data(), f.size(), &l), GROUP_OK);
    EXPECT_EQ(StringAt(f, ItemWord(f, ITEM_NAME)), "Nebulite");
    EXPECT_EQ(StringAt(f, l.command), "nebulite");
    EXPECT_EQ(StringAt(f, l.iconPath), "nebulite");
    // A 32 x 32 icon: 12-byte header, 4-byte AND rows and 16-colour XOR rows, inside the file.
    EXPECT_EQ(ItemWord(f, ITEM_RESOURCE_SIZE), 12);
    // A row of 32 pixels takes 4 bytes at one bit each and 16 bytes at four bits each, which gives
    // 128 bytes for the AND mask and 512 for the XOR image.
    EXPECT_EQ(ItemWord(f, ITEM_AND_SIZE), 32 * 4);
    EXPECT_EQ(ItemWord(f, ITEM_XOR_SIZE), 32 * 16);
    EXPECT_EQ(GroupWord(f.data(), ItemWord(f, ITEM_HEADER) + 4), 32);
    EXPECT_LE(ItemWord(f, ITEM_XOR) + 32u * 16, f.size());
}

TEST(CreateGroup, ReplacesTheStringsAndMovesWhatLiesBehindThem) {
    struct Case {
        const char *name;
        GroupContents contents;
        std::string targetDir;
    };
    // Both strings get the same old length here, as the size calculation below counts the
    // command's length for both.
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
        // Command and icon path both become the program path, hence the factor 2. For
        // /opt/astro/nebulite the path has 19 + 9 = 28 characters against 8, so the file grows by
        // 40 bytes; for /t it has 11 against 50, so it shrinks by 78. The casts to long keep that
        // negative value from wrapping.
        const long delta = 2 * (long(program.size()) - long(c.contents.command.size()));
        ASSERT_EQ(long(f.size()), long(old.size()) + delta);
        EXPECT_EQ(GroupWord(f.data(), GRP_SIZE), f.size());
        EXPECT_EQ(GroupWordSum(f.data(), f.size()), 0);
        GroupItemLayout l;
        ASSERT_EQ(CheckGroupItem(f.data(), f.size(), &l), GROUP_OK);
        EXPECT_EQ(StringAt(f, l.command), program);
        EXPECT_EQ(StringAt(f, l.iconPath), program);
        EXPECT_EQ(StringAt(f, ItemWord(f, ITEM_NAME)), "Nebulite");
        EXPECT_EQ(StringAt(f, GroupWord(f.data(), GRP_NAME)), "Nebulite");
        // Each icon block moved exactly when it lay behind the strings, and holds the same bytes.
        const size_t blocks[][2] = {{ITEM_HEADER, ITEM_RESOURCE_SIZE},
                                    {ITEM_AND, ITEM_AND_SIZE},
                                    {ITEM_XOR, ITEM_XOR_SIZE}};
        // Each pair holds the field with a block's offset and the field with its size. The size is
        // taken from the old file, so the bytes are compared over their original length.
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
        // Damages a valid template in place. When empty, no template is written at all.
        std::function<void(Bytes &)> spoil;
        std::string message;  // "%s" stands for the template's path
    };
    auto setItem = [](Bytes &f, size_t field, uint16_t v) {
        SetGroupWord(f.data(), GroupWord(f.data(), GRP_FIRST_ITEM) + field, v);
    };
    // The rows that change a single word do not rebalance the word sum, yet the expected message
    // names the size, offset or string at fault. The two numbers in the first messages are the
    // bytes found and the bytes wanted, such as 100 and 256.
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
             CheckGroupItem(f.data(), f.size(), &l);
             // Leaves only "neb" of the path inside the stated size, so its terminator lies beyond
             // the end although the bytes are still in the file.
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
        if (c.spoil) {
            Bytes f = MakeGroupFile({});
            c.spoil(f);
            WriteBytes(path, f);
        }
        ScopedRecordingPlatform rec;
        EXPECT_EQ(CreateGroup(s), 1);
        std::string expected = c.message;
        // Messages that carry numbers have no "%s" and stay as they are.
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        // Stops here unless exactly one message came, since the lines below index the first event.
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
    // Both strings grow alike, so the row for the full disk expects 2 * 7 = 14 bytes more than the
    // template. In the last row the path has 40001 + 9 = 40010 characters against 8; the file
    // would gain 2 * 40002 = 80004 bytes and pass 65535, the largest 16-bit offset.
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
        // Runs once the template is in place, so that these rows fail on the output side. The
        // expected path is built from s afterwards and so includes an added /missing.
        c.prepare(s);
        ScopedRecordingPlatform rec;
        {
            // A pointer, because only one row wants a limit. The inner block lifts it as soon as
            // CreateGroup returns.
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileLimit);
            EXPECT_EQ(CreateGroup(s), 1);
        }
        // A plain existence check would trip over the directory that one row puts there itself.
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
    std::filesystem::create_symlink(dir.File("elsewhere"), s.windowsDir + "/NEBULITE.GRP");
    ScopedRecordingPlatform rec;
    ASSERT_EQ(CreateGroup(s), 0);
    EXPECT_EQ(ReadText(dir.File("elsewhere")), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(s.windowsDir + "/NEBULITE.GRP"));
    Bytes group = ReadBytes(s.windowsDir + "/NEBULITE.GRP");
    // A null layout is accepted when only the verdict is wanted.
    EXPECT_EQ(CheckGroupItem(group.data(), group.size(), nullptr), GROUP_OK);
}

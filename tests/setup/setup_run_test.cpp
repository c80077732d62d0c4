/*
 * Runs SetupMain from start to end on real files in temporary directories, with a ScriptedHost
 * answering the dialogs and a recording platform taking the message boxes. Installation builds the
 * distribution and the Windows directory; a test may then alter them or the host's answers, and
 * after the run it checks the result, messages, files and programs started. A completed run
 * returns 0 even when the restart is put off, and a stopped one returns 1. The last two tests use
 * an assembled distribution and exist only where NEBULITE_DIST_DIR is defined.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/recording_platform.h"
#include "setup/installer.h"
#include "setup/setup_run.h"
#include "setup_fixture.h"
#include "support/file_limit.h"

namespace {

// The first character of a line is a mark and the rest is the file name. A file marked + must be
// copied or the run stops; one marked with a blank may be missing.
const char *kList = "+nebulite\n readme.txt\n";

// A distribution in dir/dist, a Windows directory dir/win with a progman.ini, and a host
// that installs into dir/inst.
struct Installation {
    // Must stay the first member: the paths below are initialised from it, and members are set up
    // in the order they are declared.
    TempDir dir;
    std::string dist = dir.File("dist"), win = dir.File("win"), inst = dir.File("inst");
    // One group is registered already, so a completed run adds Group2.
    std::string ini = "[Settings]\nWindow=1\n[Groups]\nGroup1=C:\\WINDOWS\\MAIN.GRP\n";
    ScriptedHost host;
    explicit Installation(const std::string &list = kList) {
        MakeDistribution(dist, list);
        std::filesystem::create_directories(win);
        WriteText(win + "/progman.ini", ini);
        // MakeDistribution writes no file of this name. The path serves to tell the installer
        // which directory it was started from.
        host.program = dist + "/setup";
        // inst is not created here, so that the runs also show the installer making it.
        host.targetDir = inst;
    }
    rlim_t fileLimit = 0;  // a full disk at this file size while the installer runs; 0: none
    int Run() {
        // The limit holds only while SetupMain runs. The constructor has written the 20000-byte
        // viewer before it, and the checks that follow Run work without it.
        std::unique_ptr<ScopedFileSizeLimit> full;
        if (fileLimit) full = std::make_unique<ScopedFileSizeLimit>(fileLimit);
        return SetupMain(host, win);
    }
};

}  // namespace

TEST(SetupRun, WholeRunWithTheCopyUtility) {
    Installation in;
    ScopedRecordingPlatform rec;
    EXPECT_EQ(in.Run(), 0);
    // The CopyBox is gone before the IconBox asks about the group, which is why STOP there leaves
    // the copied files in place.
    EXPECT_EQ(in.host.steps, (std::vector<std::string>{"main", "question", "setup", "copybox",
                                                       "copybox-gone", "icon"}));
    EXPECT_EQ(in.host.shownSources,
              (std::vector<std::string>{in.dist + "/nebulite", in.dist + "/readme.txt"}));
    EXPECT_EQ(ReadBytes(in.inst + "/nebulite"), ViewerBytes());
    EXPECT_TRUE(IsExecutable(in.inst + "/nebulite"));
    EXPECT_EQ(ReadText(in.inst + "/readme.txt"), "Nebulite\n");

    Bytes group = ReadBytes(in.win + "/NEBULITE.GRP");
    GroupItemLayout l;
    // An ASSERT, because the layout's offsets are used to read the group's bytes right below and
    // mean nothing unless the check passed.
    ASSERT_EQ(CheckGroupItem(group.data(), group.size(), &l), GROUP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(group.data() + l.command)),
              in.inst + "/nebulite");
    // The stored checksum is chosen so that the file's words add up to 0. A command path written
    // without renewing it would show here.
    EXPECT_EQ(GroupWordSum(group.data(), group.size()), 0);

    // The copy utility really ran: progman.ini now holds the new group.
    ASSERT_EQ(in.host.runs.size(), 1u);
    EXPECT_EQ(in.host.runs[0], (std::vector<std::string>{in.dist + "/xfer", in.win + "/progman.tmp",
                                                         in.win + "/progman.ini"}));
    // Group1 was taken, so the new entry is Group2. The backup below still has the text from
    // before the run.
    EXPECT_EQ(ReadText(in.win + "/progman.ini"), in.ini + "Group2=" + in.win + "/NEBULITE.GRP\n");
    EXPECT_EQ(ReadText(in.win + "/progman.bak"), in.ini);

    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].caption, "Restart Windows?");
    EXPECT_EQ(rec->events[0].text, "Windows needs to be restarted to complete the installation");
    // Masked so that the test fixes the choice of buttons and leaves the other style bits open.
    EXPECT_EQ(rec->events[0].style & MB_BUTTONMASK, unsigned(MB_OKCANCEL));
}

// Refusing the restart and a copy utility that cannot run end alike: the files are installed,
// progman.tmp is ready, progman.ini is untouched, and a closing message tells the user which copy
// is left to do. Both still return 0.
TEST(SetupRun, WithoutTheRestartTheClosingMessageNamesBothFiles) {
    struct Case {
        const char *name;
        int answer;
        bool withUtility;
    };
    const Case cases[] = {{"Cancel at Restart Windows?", IDCANCEL, true},
                          {"the copy utility fails", IDOK, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Installation in;
        // Taken away after the constructor has made the distribution, so the run gets as far as OK
        // at the restart question and fails when it starts the utility.
        if (!c.withUtility) std::filesystem::remove(in.dist + "/xfer");
        ScopedRecordingPlatform rec;
        rec->messageAnswers.push_back(c.answer);
        EXPECT_EQ(in.Run(), 0);
        // The first event is the restart question and the second is the closing message.
        ASSERT_EQ(rec->events.size(), 2u);
        EXPECT_EQ(rec->events[1].caption, "SETUP done Oops - not quite");
        EXPECT_EQ(rec->events[1].text, "To complete installation exit windows and copy " + in.win +
                                           "/progman.tmp  to " + in.win + "/progman.ini");
        // Nothing but the copy utility writes the real progman.ini, so it has to be unchanged
        // here.
        EXPECT_EQ(ReadText(in.win + "/progman.ini"), in.ini);
        EXPECT_EQ(ReadText(in.win + "/progman.tmp"),
                  in.ini + "Group2=" + in.win + "/NEBULITE.GRP\n");
    }
}

TEST(SetupRun, StopsAndErrors) {
    using Prepare = std::function<void(Installation &)>;
    // One way for a run to go. prepare is called on a finished Installation just before the run,
    // so it can delete files or change the host's answers; nullptr changes nothing. An empty name
    // in installed or absent stands for the target directory itself.
    struct Case {
        const char *name;
        std::string list;
        Prepare prepare;
        std::string message;  // the last message box, "" = none; $D = dist, $I = inst
        int result;
        std::vector<std::string> installed;  // must exist in inst afterwards ("" = inst itself)
        std::vector<std::string> absent;     // must not
    };
    const std::string badName = "Bad file name ";
    // The lists show how far a run got. On the full disk the limit of 10000 is below the viewer's
    // 20000 bytes, so that copy fails, no part of it stays, and readme.txt is never reached. A bad
    // name is found only when its line comes up: readme.txt, listed before ../escape, is already
    // installed. In the case of $I/a/b the parent is missing, and the installer makes the last
    // directory only, so "a" must not appear. The group is made after the copying, so failures
    // there leave nebulite installed.
    const Case cases[] = {
        {"QuestionBox CANCEL",
         kList,
         [](Installation &i) { i.host.questionAnswer = 1; },
         "",
         1,
         {},
         {""}},
        {"SetupBox CANCEL",
         kList,
         [](Installation &i) { i.host.setupAnswer = 1; },
         "",
         1,
         {},
         {""}},
        {"IconBox STOP",
         kList,
         [](Installation &i) { i.host.iconAnswer = 1; },
         "",
         1,
         {"nebulite", "readme.txt"},
         {}},
        {"CANCEL in the CopyBox before the second file",
         kList,
         [](Installation &i) { i.host.cancelAtFile = 1; },
         "",
         1,
         {"nebulite"},
         {"readme.txt"}},
        {"missing file marked +",
         "+missing\n readme.txt\n",
         nullptr,
         "Error 1 copying $D/missing to $I/missing",
         1,
         {},
         {"readme.txt"}},
        {"missing file marked blank",
         " missing\n+nebulite\n",
         nullptr,
         "",
         0,
         {"nebulite"},
         {"missing"}},
        {"+ file onto a full disk",
         kList,
         [](Installation &i) { i.fileLimit = 10000; },
         "Error 6 copying $D/nebulite to $I/nebulite",
         1,
         {""},
         {"nebulite", "readme.txt"}},
        {"name climbing out",
         " readme.txt\n+../escape\n",
         nullptr,
         badName + "../escape in copylist $D/setup.lst",
         1,
         {"readme.txt"},
         {"../escape"}},
        {"absolute name",
         "+/tmp/escape\n",
         nullptr,
         badName + "/tmp/escape in copylist $D/setup.lst",
         1,
         {},
         {}},
        {"blank lines skipped",
         "\n+nebulite\n\n readme.txt",
         nullptr,
         "",
         0,
         {"nebulite", "readme.txt"},
         {}},
        {"no copy list",
         kList,
         [](Installation &i) { std::filesystem::remove(i.dist + "/setup.lst"); },
         "Error opening copylist $D/setup.lst",
         1,
         {""},
         {"nebulite"}},
        {"target cannot be created",
         kList,
         [](Installation &i) { i.host.targetDir = i.inst + "/a/b"; },
         "Error 2 creating directory $I/a/b",
         1,
         {},
         {"a"}},
        {"own file name unknown",
         kList,
         [](Installation &i) { i.host.program.clear(); },
         "Error 2 determining input directory",
         1,
         {},
         {""}},
        {"no template group file",
         kList,
         [](Installation &i) { std::filesystem::remove(i.dist + "/nebulite.grp"); },
         "Error 1 Creating Nebulite group",
         1,
         {"nebulite"},
         {}},
        {"no progman.ini",
         kList,
         [](Installation &i) { std::filesystem::remove(i.win + "/progman.ini"); },
         "Error 1 installing Nebulite group",
         1,
         {"nebulite"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Installation in(c.list);
        // Has to follow the constructor, which would put back a file removed earlier, and precede
        // Run.
        if (c.prepare) c.prepare(in);
        ScopedRecordingPlatform rec;
        EXPECT_EQ(in.Run(), c.result);
        std::string expected = c.message;
        // The paths are known only now, so the markers are filled in here. The loops end because
        // the paths put in contain neither marker.
        for (size_t at; (at = expected.find("$D")) != std::string::npos;)
            expected.replace(at, 2, in.dist);
        for (size_t at; (at = expected.find("$I")) != std::string::npos;)
            expected.replace(at, 2, in.inst);
        // A run stopped by the user's own choice must show no message box at all, while one
        // stopped by an error must end with the expected text. Earlier boxes are not compared.
        if (c.result == 1) {
            if (expected.empty()) {
                EXPECT_TRUE(rec->events.empty());
            } else {
                ASSERT_FALSE(rec->events.empty());
                EXPECT_EQ(rec->events.back().caption, "SETUP ERROR");
                EXPECT_EQ(rec->events.back().text, expected);
            }
            // A stopped run must not have reached the copy utility, whichever step stopped it.
            EXPECT_TRUE(in.host.runs.empty());
        } else {
            // A completed run still shows boxes such as the restart question, so the list cannot
            // be expected empty; it is searched for errors instead.
            for (const RecordingPlatform::Event &e : rec->events)
                EXPECT_NE(e.caption, "SETUP ERROR") << e.text;
        }
        // An empty name gives inst + "/", which is found only if inst is a directory.
        for (const std::string &f : c.installed) EXPECT_TRUE(Exists(in.inst + "/" + f)) << f;
        for (const std::string &f : c.absent) EXPECT_FALSE(Exists(in.inst + "/" + f)) << f;
        // This is where inst/../escape would land, so it is checked in every case.
        EXPECT_FALSE(Exists(in.dir.File("escape")));
    }
}

TEST(SetupRun, LinksAlreadyInTheTargetAreNeverFollowed) {
    // A link to a file elsewhere once had that file overwritten by the viewer; a link to a
    // directory elsewhere had a file created there.
    {
        SCOPED_TRACE("a link in the place of a file: replaced by the file");
        Installation in;
        WriteText(in.dir.File("elsewhere"), "keep");
        std::filesystem::create_directories(in.inst);
        // Placed before the run under the name the viewer will get. Opening that name for writing
        // would follow the link and change elsewhere.
        std::filesystem::create_symlink(in.dir.File("elsewhere"), in.inst + "/nebulite");
        ScopedRecordingPlatform rec;
        EXPECT_EQ(in.Run(), 0);
        EXPECT_EQ(ReadText(in.dir.File("elsewhere")), "keep");
        // Reading through a link would give the viewer's bytes as well, so the check on the bytes
        // alone would not prove that the link was replaced.
        EXPECT_FALSE(std::filesystem::is_symlink(in.inst + "/nebulite"));
        EXPECT_EQ(ReadBytes(in.inst + "/nebulite"), ViewerBytes());
        EXPECT_TRUE(IsExecutable(in.inst + "/nebulite"));
    }
    {
        SCOPED_TRACE("a link to a directory on the way: refused");
        // This list names a file in a subdirectory, which MakeDistribution does not make, so the
        // source is added by hand below.
        Installation in("+sub/nebulite\n");
        std::filesystem::create_directories(in.dist + "/sub");
        WriteBytes(in.dist + "/sub/nebulite", ViewerBytes());
        std::filesystem::create_directories(in.dir.File("away"));
        std::filesystem::create_directories(in.inst);
        std::filesystem::create_symlink(in.dir.File("away"), in.inst + "/sub");
        ScopedRecordingPlatform rec;
        // Unlike a link in the file's own place, a link among the directories is not replaced: the
        // file marked + fails with error 8 and the run stops.
        EXPECT_EQ(in.Run(), 1);
        ASSERT_FALSE(rec->events.empty());
        EXPECT_EQ(rec->events.back().text,
                  "Error 8 copying " + in.dist + "/sub/nebulite to " + in.inst + "/sub/nebulite");
        // The error text alone would not show whether something was created behind the link first.
        EXPECT_TRUE(std::filesystem::is_empty(in.dir.File("away")));
    }
}

TEST(SetupRun, WindowsDirectoryFromOptionEnvironmentOrDataDirectory) {
    TempDir dir;
    const char *savedEnv = getenv("NEBULITE_WINDOWS_DIR");
    const char *savedXdg = getenv("XDG_DATA_HOME");
    // Copies, because the setenv calls below may make the text returned by getenv invalid. The two
    // pointers are used later only to tell whether a variable was set.
    std::string env = savedEnv ? savedEnv : "", xdg = savedXdg ? savedXdg : "";
    struct Case {
        const char *name;
        std::string option, environment, dataHome, result;
    };
    // The order is option, environment, data directory. The first case also shows that a slash at
    // the end of the option is dropped: "opt/" gives "opt".
    const Case cases[] = {
        {"option first", dir.File("opt") + "/", dir.File("env"), dir.path(), dir.File("opt")},
        {"then the environment", "", dir.File("env"), dir.path(), dir.File("env")},
        {"else made under the data directory", "", "", dir.File("data"),
         dir.File("data/nebulite/windows")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set to an empty text rather than removed, so the cases also show that an empty variable
        // counts as none and the next source is asked.
        setenv("NEBULITE_WINDOWS_DIR", c.environment.c_str(), 1);
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        EXPECT_EQ(WindowsDirectory(c.option), c.result);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("data/nebulite/windows")));
    // The directory made by default gets a progman.ini with an empty group list, without which the
    // later UpdateProgman would fail.
    EXPECT_EQ(ReadText(dir.File("data/nebulite/windows/progman.ini")), "[Groups]\n");
    savedEnv ? setenv("NEBULITE_WINDOWS_DIR", env.c_str(), 1) : unsetenv("NEBULITE_WINDOWS_DIR");
    savedXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(SourceDirOf("/opt/dist/setup"), "/opt/dist");
    // Empty for a program in the root, so that adding "/" and a file name still gives a right
    // path: "" and "/setup.lst" make "/setup.lst".
    EXPECT_EQ(SourceDirOf("/setup"), "");
}

#ifdef NEBULITE_DIST_DIR
TEST(SetupRun, InstallsFromTheAssembledDistribution) {
    const std::string dist = NEBULITE_DIST_DIR;
    // setup and xfer carry the blank mark, so an install can complete without them; the three
    // viewer files are required.
    EXPECT_EQ(ReadText(dist + "/setup.lst"),
              "+nebulite\n+nebulite-window.so\n+nebulite-tiles\n setup\n xfer\n");
    for (const char *program : {"nebulite", "nebulite-tiles", "setup", "xfer"})
        EXPECT_TRUE(IsExecutable(dist + "/" + program)) << program;
    Bytes grp = ReadBytes(dist + "/nebulite.grp");
    // Checks the template as it is delivered, before an install builds a group from it. No layout
    // is wanted, hence the nullptr.
    ASSERT_EQ(CheckGroupItem(grp.data(), grp.size(), nullptr), GROUP_OK);
    EXPECT_EQ(GroupWordSum(grp.data(), grp.size()), 0);

    TempDir dir;
    ScriptedHost host;
    host.program = dist + "/setup";
    host.targetDir = dir.File("inst");
    std::filesystem::create_directories(dir.File("win"));
    WriteText(dir.File("win/progman.ini"), "[Groups]\nGroup1=a\n");
    ScopedRecordingPlatform rec;
    EXPECT_EQ(SetupMain(host, dir.File("win")), 0);
    EXPECT_EQ(ReadBytes(dir.File("inst/nebulite")), ReadBytes(NEBULITE_EXE));
    EXPECT_EQ(ReadBytes(dir.File("inst/nebulite-window.so")),
              ReadBytes(dist + "/nebulite-window.so"));
    EXPECT_TRUE(IsExecutable(dir.File("inst/nebulite")));
    EXPECT_TRUE(IsExecutable(dir.File("inst/nebulite-tiles")));  // where the viewer looks for it
    EXPECT_TRUE(IsExecutable(dir.File("inst/xfer")));
    // The new line is here only if the distribution's own xfer ran and copied progman.tmp over
    // progman.ini.
    EXPECT_EQ(ReadText(dir.File("win/progman.ini")),
              "[Groups]\nGroup1=a\nGroup2=" + dir.File("win") + "/NEBULITE.GRP\n");
}

TEST(SetupRun, InstallsWithItsDefaultsOnAFreshAccount) {
    // A new HOME: no Program Manager directory yet, nothing set in the environment. The
    // default one is made and the run completes through the real copy utility.
    const std::string dist = NEBULITE_DIST_DIR;
    TempDir home;
    struct Saved {
        std::string name, value;
        bool set;
    };
    // Whether a variable was set is kept apart from its value, so that one set to an empty text
    // comes back empty and is not removed.
    std::vector<Saved> saved;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "NEBULITE_WINDOWS_DIR"}) {
        const char *v = getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("NEBULITE_WINDOWS_DIR");
    ScriptedHost host;
    host.program = dist + "/setup";
    // Asked for after HOME has changed, since the default lies under it: the viewer is looked for
    // in nebulite/ of the new home below.
    host.targetDir = DefaultTargetDir();
    ScopedRecordingPlatform rec;
    // The empty name leaves the choice of the Windows directory to the installer. With no variable
    // set it falls to .local/share under HOME.
    int result = SetupMain(host, "");
    // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
    // would then run with the temporary HOME.
    for (const Saved &s : saved)
        s.set ? setenv(s.name.c_str(), s.value.c_str(), 1) : unsetenv(s.name.c_str());
    EXPECT_EQ(result, 0);
    const std::string win = home.File(".local/share/nebulite/windows");
    for (const RecordingPlatform::Event &e : rec->events)
        EXPECT_NE(e.caption, "SETUP ERROR") << e.text;
    // Group1, since the progman.ini just made for this account had no group in it.
    EXPECT_EQ(ReadText(win + "/progman.ini"), "[Groups]\nGroup1=" + win + "/NEBULITE.GRP\n");
    EXPECT_TRUE(IsExecutable(home.File("nebulite/nebulite")));
    // One start of a program, the copy utility, which put the finished progman.ini in place.
    ASSERT_EQ(host.runs.size(), 1u);
}
#endif

/*
 * Builds the distribution the installer tests copy from, and answers the installer's dialogs from
 * preset fields. ScriptedHost notes dialog steps, shown files and program runs in separate lists,
 * so a test can check their order afterwards. The flag given to CopyBoxCreate is kept and later
 * set by CopyBoxShow, so CopyBoxCreate must come first and the flag must outlive the copying.
 */
#include "setup_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

Bytes ViewerBytes() {
    Bytes b(20000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: b[0] is 0, but b[256] is
    // 1792 + 1, cut to 1. Misplaced blocks therefore show up in a comparison.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

void MakeDistribution(const std::string &dir, const std::string &copyList,
                      const GroupContents &contents, bool withXfer) {
    std::filesystem::create_directories(dir);
    WriteBytes(dir + "/nebulite", ViewerBytes());
    chmod((dir + "/nebulite").c_str(), 0755);
    WriteText(dir + "/readme.txt", "Nebulite\n");
    WriteText(dir + "/setup.lst", copyList);
    WriteBytes(dir + "/nebulite.grp", MakeGroupFile(contents));
    if (withXfer) {
        // copy_file throws when the target exists, so a directory can be filled with the utility
        // only once.
        std::filesystem::copy_file(XFER_EXE, dir + "/xfer");
        chmod((dir + "/xfer").c_str(), 0755);
    }
}

bool Exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool IsExecutable(const std::string &path) {
    struct stat st;
    // Follows links, unlike Exists, and looks at the owner's bit alone.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

WindowRef ScriptedHost::CreateMainWindow() {
    steps.push_back("main");
    return &window_;
}

int ScriptedHost::QuestionBox(WindowRef) {
    steps.push_back("question");
    return questionAnswer;
}

int ScriptedHost::IconBox(WindowRef) {
    steps.push_back("icon");
    return iconAnswer;
}

int ScriptedHost::SetupBox(WindowRef, std::string *dir) {
    steps.push_back("setup");
    if (setupAnswer == 0) *dir = targetDir;
    return setupAnswer;
}

void ScriptedHost::CopyBoxCreate(WindowRef, int16_t *cancel) {
    steps.push_back("copybox");
    cancel_ = cancel;
    *cancel_ = 0;
}

void ScriptedHost::CopyBoxShow(const std::string &source, const std::string &) {
    // Compared before the push, while the size is still this file's index. The cancelled file is
    // recorded too.
    if (cancelAtFile == static_cast<int>(shownSources.size())) *cancel_ = 1;
    shownSources.push_back(source);
}

void ScriptedHost::CopyBoxDestroy() { steps.push_back("copybox-gone"); }

int ScriptedHost::ModuleFileName(std::string *path) {
    if (program.empty()) return ENOENT;
    *path = program;
    return 0;
}

bool ScriptedHost::ExitWindowsExec(const std::string &p, const std::vector<std::string> &args) {
    std::vector<std::string> run{p};
    run.insert(run.end(), args.begin(), args.end());
    runs.push_back(run);
    // The run is recorded above even if nothing is started; with runPrograms off the answer is
    // false, as for a failure.
    return runPrograms && SetupHost::ExitWindowsExec(p, args);
}

std::string StringAt(const Bytes &f, size_t offset) {
    // Needs offset inside f and a NUL after it, since nothing here stops at the end of the data.
    return std::string(reinterpret_cast<const char *>(f.data() + offset));
}

uint16_t ItemWord(const Bytes &f, size_t field) {
    // The word at GRP_FIRST_ITEM is itself an offset, that of the first item; field counts in
    // bytes from there.
    return GroupWord(f.data(), GroupWord(f.data(), GRP_FIRST_ITEM) + field);
}

/*
 * Drives the installation in one pass. SetupMain fills a SetupState step by step (Windows
 * directory, main window, source directory from the program's own path, target from the SetupBox),
 * and CopyFiles, CreateGroup and UpdateProgman then work from it. A stop or a reported error
 * returns 1 at once, and files already copied stay. The final restart is different: when it is
 * refused or fails, the user is told which copy to make by hand and the result is still 0.
 */
#include "setup/setup_run.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits.h>

extern char **environ;

int SetupHost::ModuleFileName(std::string *path) {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // Falls back to -1 so that a failure cannot return 0, which the caller reads as success.
    if (n <= 0) return errno ? errno : -1;
    // readlink writes no terminating zero, so the length must come from n.
    path->assign(buf.data(), static_cast<size_t>(n));
    return 0;
}

bool SetupHost::ExitWindowsExec(const std::string &program, const std::vector<std::string> &args) {
    return SpawnAndWait(program, args);
}

bool SpawnAndWait(const std::string &program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait with EINTR; waiting again keeps the child's result from
    // being lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // The exit status has a meaning only after a normal exit, so WIFEXITED is tested first; a
    // child killed by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

constexpr const char *kCaption = "SETUP ERROR";

void ShowError(const SetupState &state, const std::string &text) {
    MessageBox(state.mainWindow, text.c_str(), kCaption, MB_OK);
}

bool IsDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Steps 7 to 10: the target directory and the copy list. true when every line was done.
bool CopyFiles(SetupHost &host, SetupState &state) {
    // mkdir makes one level only: for /a/b/c, /a/b must exist already. An existing directory is
    // used as it is.
    if (!IsDirectory(state.targetDir) && mkdir(state.targetDir.c_str(), 0777) != 0) {
        ShowError(state, Format("Error %d creating directory %s", errno, state.targetDir.c_str()));
        return false;
    }
    const std::string listPath = state.sourceDir + "/" + kCopyList;
    FILE *list = std::fopen(listPath.c_str(), "r");
    if (!list) {
        ShowError(state, Format("Error opening copylist %s", listPath.c_str()));
        return false;
    }
    bool done = true;
    std::string line;
    for (;;) {
        line.clear();
        // An int, so that EOF stays distinct from a byte of value 0xFF.
        int c;
        while ((c = std::fgetc(list)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        // A last line without a newline still counts; the loop ends only when EOF comes with
        // nothing read.
        if (c == EOF && line.empty()) break;
        StripLineEnd(&line);
        CopyListLine entry;
        int16_t kind = ParseCopyListLine(line, &entry);
        if (kind == LIST_BLANK) continue;
        if (kind == LIST_BAD_NAME) {
            // The offset skips the marker, so "+../x" is shown as "../x"; the line is not empty
            // here, since blank ones were passed over above.
            ShowError(state, Format("Bad file name %s in copylist %s", line.c_str() + 1,
                                    listPath.c_str()));
            done = false;
            break;
        }
        const std::string source = state.sourceDir + "/" + entry.name;
        const std::string target = state.targetDir + "/" + entry.name;
        host.CopyBoxShow(source, target);
        // Events run just before each copy, so a CANCEL pressed during one file takes effect
        // before the next; a copy under way is not interrupted.
        host.PumpEvents();
        if (state.cancel) {
            done = false;
            break;
        }
        int16_t rc = CopyIntoDirectory(state.targetDir, entry.name, source);
        // Without the "+" marker a failed copy is passed over silently and the loop goes on.
        if (entry.mustCopy && rc != COPY_OK) {
            ShowError(state,
                      Format("Error %d copying %s to %s", rc, source.c_str(), target.c_str()));
            done = false;
            break;
        }
    }
    std::fclose(list);
    return done;
}

}  // namespace

int SetupMain(SetupHost &host, const std::string &windowsDirOption) {
    SetupState state;
    state.windowsDir = WindowsDirectory(windowsDirOption);
    if (state.windowsDir.empty()) return 1;
    state.mainWindow = host.CreateMainWindow();

    std::string program;
    if (int rc = host.ModuleFileName(&program)) {
        ShowError(state, Format("Error %d determining input directory", rc));
        return 1;
    }
    state.sourceDir = SourceDirOf(program);

    if (host.QuestionBox(state.mainWindow) != 0) return 1;
    if (host.SetupBox(state.mainWindow, &state.targetDir) != 0) return 1;
    host.CopyBoxCreate(state.mainWindow, &state.cancel);
    if (!CopyFiles(host, state)) return 1;  // the box goes with the program
    host.CopyBoxDestroy();

    if (host.IconBox(state.mainWindow) != 0) return 1;
    if (int16_t rc = CreateGroup(state)) {
        ShowError(state, Format("Error %d Creating Nebulite group", rc));
        return 1;
    }
    if (int16_t rc = UpdateProgman(state)) {
        ShowError(state, Format("Error %d installing Nebulite group", rc));
        return 1;
    }

    int answer = MessageBox(state.mainWindow,
                            "Windows needs to be restarted to complete the installation",
                            "Restart Windows?", MB_OKCANCEL);
    const std::string tmp = state.windowsDir + "/progman.tmp";
    const std::string ini = state.windowsDir + "/progman.ini";
    // On CANCEL the && skips the copy utility; a refusal and a failed run both fall through to the
    // closing message.
    if (answer == IDOK && host.ExitWindowsExec(state.sourceDir + "/" + kCopyUtility, {tmp, ini}))
        return 0;
    const std::string closing = Format("To complete installation exit windows and copy %s to %s",
                                       (tmp + " ").c_str(), ini.c_str());
    MessageBox(state.mainWindow, closing.c_str(), "SETUP done Oops - not quite", MB_OK);
    return 0;
}

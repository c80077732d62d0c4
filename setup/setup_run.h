// setup/setup_run.h: the installer's main sequence, and the host that shows its windows.
#pragma once
#include <string>
#include <vector>

#include "setup/installer.h"

// The windows of the installer and the few operating-system services it needs. The Qt
// program shows real dialogs; tests script the answers. Message boxes and beeps go
// through the platform (platform/platform.h).
class SetupHost {
public:
    virtual ~SetupHost() = default;

    // Creates and shows the main window; the result owns every box that follows.
    virtual WindowRef CreateMainWindow() = 0;
    // QuestionBox, IconBox: 0 = OK (go on), 1 = the second button (stop).
    virtual int QuestionBox(WindowRef owner) = 0;
    virtual int IconBox(WindowRef owner) = 0;
    // SetupBox: 0 with *targetDir set from its field (never empty), 1 = CANCEL.
    virtual int SetupBox(WindowRef owner, std::string *targetDir) = 0;
    // The modeless CopyBox: made with *cancel cleared; its CANCEL sets *cancel to 1 and
    // destroys it. Show and Destroy on a box that is gone do nothing.
    virtual void CopyBoxCreate(WindowRef owner, int16_t *cancel) = 0;
    virtual void CopyBoxShow(const std::string &source, const std::string &target) = 0;
    virtual void CopyBoxDestroy() = 0;
    // Runs every event waiting, so the CopyBox repaints and its CANCEL is seen.
    virtual void PumpEvents() = 0;

    // The running program's full file name; 0, or an error number.
    virtual int ModuleFileName(std::string *path);
    // Stands for ending and restarting Windows with a program run in between: runs
    // program with args, waits for it and returns true when it succeeded, after which
    // the installation is complete; false when it could not be run or failed.
    virtual bool ExitWindowsExec(const std::string &program, const std::vector<std::string> &args);
};

// Runs program with args (no shell) and waits. true when it ran and exited with 0.
bool SpawnAndWait(const std::string &program, const std::vector<std::string> &args);

// The whole installation, from reading the Windows directory to the closing message.
// windowsDirOption is the command line's setting ("" = none). Returns the program's
// result: 0 after a completed run or the closing message, 1 after a stop or an error.
int SetupMain(SetupHost &host, const std::string &windowsDirOption);

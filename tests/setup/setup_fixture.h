// tests/setup/setup_fixture.h: distributions, Windows directories and a scripted host for
// the installer's tests.
#pragma once
#include <string>
#include <vector>

#include "setup/grpfile.h"
#include "setup/setup_run.h"
#include "support/fits_fixture.h"

// A distribution directory: "nebulite" (20000 bytes, mode 0755), "readme.txt", the copy
// list, a template group file with those contents and, when withXfer, the real copy utility.
void MakeDistribution(const std::string &dir, const std::string &copyList,
                      const GroupContents &contents = {}, bool withXfer = true);
// The viewer's bytes as MakeDistribution writes them.
Bytes ViewerBytes();
bool Exists(const std::string &path);
// The NUL-ended string at offset of a group file, and word field of its first item.
std::string StringAt(const Bytes &f, size_t offset);
uint16_t ItemWord(const Bytes &f, size_t field);
bool IsExecutable(const std::string &path);

// Answers the installer's dialogs from its fields and records what it was asked.
class ScriptedHost : public SetupHost {
public:
    std::string program;  // ModuleFileName's answer; empty = error 2 (ENOENT)
    int questionAnswer = 0;
    int setupAnswer = 0;
    std::string targetDir;  // what the SetupBox's field holds when OK is pressed
    int iconAnswer = 0;
    int cancelAtFile = -1;    // CANCEL is pressed while the CopyBox shows file n (0-based)
    bool runPrograms = true;  // ExitWindowsExec really runs the program

    std::vector<std::string>
        steps;  // "main", "question", "setup", "copybox", "icon", "copybox-gone"
    std::vector<std::string> shownSources;
    std::vector<std::vector<std::string>> runs;  // program then arguments

    WindowRef CreateMainWindow() override;
    int QuestionBox(WindowRef) override;
    int IconBox(WindowRef) override;
    int SetupBox(WindowRef, std::string *dir) override;
    void CopyBoxCreate(WindowRef, int16_t *cancel) override;
    void CopyBoxShow(const std::string &source, const std::string &target) override;
    void CopyBoxDestroy() override;
    void PumpEvents() override {}
    int ModuleFileName(std::string *path) override;
    bool ExitWindowsExec(const std::string &program, const std::vector<std::string> &args) override;

private:
    int16_t *cancel_ = nullptr;
    int window_ = 0;
};

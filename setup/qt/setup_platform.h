// setup/qt/setup_platform.h: the installer's platform under Qt: message boxes, beeps,
// cursors. The installer never opens the viewer's load progress box, a file chooser or
// help, so those do nothing here (a chooser counts as cancelled).
#pragma once
#include "platform/platform.h"

class SetupQtPlatform : public Platform {
public:
    void ErrorBox(const char *text) override;
    int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) override;
    void MessageBeep(unsigned sound) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void EnableWindow(WindowRef window, bool enable) override;
    void InvalidateWindow(WindowRef window) override;
    void ProgressOpen(WindowRef, std::function<void()>) override {}
    void ProgressSetText(int, const char *) override {}
    void ProgressClose() override {}
    void PumpEvents() override;
    bool ChooseFile(const FileChooserRequest &, std::string *) override { return false; }
    void ShowHelp(WindowRef, const char *) override {}
};

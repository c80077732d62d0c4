// platform/console_platform.h: the platform of the command line: messages on stderr.
#pragma once
#include "platform/platform.h"

// Boxes print "Caption: text" on stderr and answer with their first button (OK or Yes);
// there is no progress output, no chooser (always cancelled) and no help window.
class ConsolePlatform : public Platform {
public:
    void ErrorBox(const char *text) override;
    int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) override;
    void MessageBeep(unsigned) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void EnableWindow(WindowRef, bool) override {}
    void InvalidateWindow(WindowRef) override {}
    void ProgressOpen(WindowRef, std::function<void()>) override {}
    void ProgressSetText(int, const char *) override {}
    void ProgressClose() override {}
    void PumpEvents() override {}
    bool ChooseFile(const FileChooserRequest &, std::string *) override { return false; }
    void ShowHelp(WindowRef, const char *) override {}
};

// tests/fuzz/fuzz_support.h: what the harnesses share: a silent platform and a file in
// memory-backed storage holding the input.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

// Shows nothing and answers every box with its first button: the fuzzers run millions
// of inputs and the messages are not what they look at.
class SilentPlatform : public Platform {
public:
    void ErrorBox(const char *) override {}
    int MessageBox(WindowRef, const char *, const char *, unsigned style) override {
        unsigned buttons = style & MB_BUTTONMASK;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    }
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

inline void InstallSilentPlatform() {
    static SilentPlatform silent;
    InstallPlatform(&silent);
}

// A per-process scratch file name in /dev/shm (or /tmp) for the input of one run.
inline std::string ScratchPath(const char *suffix) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/nebulite-fuzz-" + std::to_string(getpid()) + suffix;
}

inline bool WriteScratch(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// tests/fuzz/fuzz_support.h: what the harnesses share: a silent platform and a file in
// memory-backed storage holding the input.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console_platform.h"

// wcslib 7.12 keeps a message now and then on the error paths of a header it refuses
// (wcsset's unit checks, the translations), which no caller can free; cfitsio 4.2 loses a
// few bytes on some of its own error paths (two blocks of 4 bytes for a corrupt tile
// table). Those are the libraries' own: leak reports of anything else stand.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:wcserr_set\nleak:wcserr_copy\nleak:libcfitsio.so\n";
}

// The console's answers without its output: the fuzzers run millions of inputs and the
// messages are not what they look at.
class SilentPlatform : public ConsolePlatform {
public:
    void ErrorBox(const char *) override {}
    int MessageBox(WindowRef, const char *, const char *, unsigned style) override {
        unsigned buttons = style & MB_BUTTONMASK;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    }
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

// tests/support/user_dirs.h: a test process's own settings, data and cache folders.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/fits_fixture.h"

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME (and so those of
// every program the process starts) at folders of a temporary directory of its own, removed
// with it; the old values come back. Test processes running side by side then never share
// what the viewer keeps across runs, and never read or write the user's. Make it before the
// QApplication: Qt reads the folders once.
class ScopedUserDirs {
public:
    ScopedUserDirs() {
        const std::pair<const char *, const char *> dirs[] = {{"XDG_CONFIG_HOME", "config"},
                                                              {"XDG_DATA_HOME", "data"},
                                                              {"XDG_CACHE_HOME", "cache"},
                                                              {"XDG_STATE_HOME", "state"}};
        for (const auto &[variable, folder] : dirs) {
            const char *old = std::getenv(variable);
            saved_.push_back({variable, old ? old : "", old != nullptr});
            const std::string path = dir_.File(folder);
            mkdir(path.c_str(), 0700);
            setenv(variable, path.c_str(), 1);
        }
    }
    ~ScopedUserDirs() {
        for (const Saved &s : saved_) {
            if (s.was) setenv(s.variable, s.value.c_str(), 1);
            else unsetenv(s.variable);
        }
    }
    ScopedUserDirs(const ScopedUserDirs &) = delete;
    ScopedUserDirs &operator=(const ScopedUserDirs &) = delete;
    // The folder that settings go to (XDG_CONFIG_HOME).
    std::string ConfigHome() const { return dir_.File("config"); }

private:
    struct Saved {
        const char *variable;
        std::string value;
        bool was;
    };
    TempDir dir_;
    std::vector<Saved> saved_;
};

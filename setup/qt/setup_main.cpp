// setup: installs Nebulite from the directory this program lies in.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "setup/qt/setup_host.h"
#include "setup/qt/setup_platform.h"
#include "setup/setup_run.h"

namespace {

int Usage(FILE *out) {
    std::fprintf(out,
                 "Usage: setup [--windows-dir DIR]\n"
                 "DIR holds progman.ini and receives the group file; without it\n"
                 "$NEBULITE_WINDOWS_DIR, else $XDG_DATA_HOME/nebulite/windows\n"
                 "(~/.local/share/nebulite/windows).\n");
    // Requested help counts as success; a bad command line returns 2.
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)  // before Qt, which needs a display
        if (std::strcmp(argv[i], "--help") == 0) return Usage(stdout);
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    // Otherwise closing the last visible window would ask Qt to quit while SetupMain still has
    // steps to run.
    app.setQuitOnLastWindowClosed(false);
    std::string windowsDir;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, --windows-dir has no value and falls through to the usage error.
        if (std::strcmp(argv[i], "--windows-dir") == 0 && i + 1 < argc) {
            windowsDir = argv[++i];
        } else if (std::strncmp(argv[i], "--windows-dir=", 14) == 0) {
            // The prefix is 14 characters long, so --windows-dir=/tmp/w leaves /tmp/w.
            windowsDir = argv[i] + 14;
        } else {
            return Usage(stderr);
        }
    }
    SetupQtPlatform platform;
    InstallPlatform(&platform);
    int result;
    {
        // The inner block destroys the host and its windows while the platform is still installed
        // and app still exists.
        QtSetupHost host;
        result = SetupMain(host, windowsDir);
    }
    InstallPlatform(nullptr);
    return result;
}

// Fuzzes the installer's group-file patching: the input is the template group file;
// CreateGroup writes the group file from it (or refuses it), never reading or writing
// outside it.
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "setup/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    static const std::string dir = [] {
        std::string d = ScratchPath(".grp.d");
        mkdir(d.c_str(), 0700);
        return d;
    }();
    if (!WriteScratch(dir + "/" + kGroupTemplate, data, size)) return 0;
    SetupState state;
    state.windowsDir = dir;
    state.sourceDir = dir;
    state.targetDir = "/opt/nebulite/with/a/longer/path/than/the/template/holds";
    CreateGroup(state);
    state.targetDir = "/n";
    CreateGroup(state);
    return 0;
}

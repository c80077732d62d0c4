// The program's side: the module found beside the program (the build directory, a
// distribution, an installation made by setup) or where `cmake --install` puts it, named
// from the program's directory (NEBULITE_MODULE_DIR, say ../lib/nebulite).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/window_module.h"

namespace {

// The directory of the running program, with its slash; empty when it cannot be told.
std::string ProgramDirectory() {
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return "";
    std::string exe(path.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
}

void *LoadModule() {
    std::string why;
    std::vector<std::string> places;
    const std::string here = ProgramDirectory();
    if (!here.empty()) {
        places.push_back(here + kWindowModuleName);
#ifdef NEBULITE_MODULE_DIR
        places.push_back(here + NEBULITE_MODULE_DIR + "/" + kWindowModuleName);
#endif
    }
    for (const std::string &place : places) {
        if (access(place.c_str(), F_OK) != 0) continue;
        if (void *module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        const char *error = dlerror();
        why = error ? error : place;
        break;
    }
    if (why.empty()) why = std::string(kWindowModuleName) + " not found";
    std::fprintf(stderr, "nebulite: cannot load the viewer window: %s\n", why.c_str());
    return nullptr;
}

}  // namespace

void *WindowModuleEntry(const char *name) {
    static void *module = LoadModule();
    if (!module) return nullptr;
    void *entry = dlsym(module, name);
    if (!entry) std::fprintf(stderr, "nebulite: cannot load the viewer window: no %s\n", name);
    return entry;
}

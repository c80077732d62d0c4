// nebulite: the FITS viewer, or one of its headless forms.
#include <cstdio>

#include "app/headless.h"
#ifdef NEBULITE_WITH_QT
#include "app/window_module.h"
#endif

int main(int argc, char **argv) {
    int status = RunHeadless(argc, argv);
    if (status >= 0) return status;
#ifdef NEBULITE_WITH_QT
    auto run = reinterpret_cast<RunViewerEntry>(WindowModuleEntry(kRunViewerEntry));
    return run ? run(argc, argv) : 2;
#else
    std::fprintf(stderr, "nebulite: built without the viewer window; see --help\n");
    return 2;
#endif
}

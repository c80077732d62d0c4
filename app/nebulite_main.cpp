// nebulite: the FITS viewer, or one of its headless forms.
#include <cstdio>

#include "app/headless.h"

int main(int argc, char **argv) {
    int status = RunHeadless(argc, argv);
    if (status >= 0) return status;
    // The window comes with the viewer's Qt layer.
    std::fprintf(stderr, "nebulite: the viewer window is not built yet; see --help\n");
    return 2;
}

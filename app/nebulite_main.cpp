// nebulite: the FITS viewer. Headless forms run the viewer's own code for scripts.
#include <cstdio>
#include <cstring>

#include "fits/fstring.h"
#include "platform/platform.h"

namespace {

int Usage(FILE *out) {
    std::fprintf(out,
                 "Usage: nebulite [FILE]\n"
                 "       nebulite --help\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
    return Usage(stderr);
}

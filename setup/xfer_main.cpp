// xfer: copies one file over another, all or nothing. The installer runs it to put
// progman.tmp in the place of progman.ini.
#include <cstdio>

#include "setup/xfer.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: xfer SOURCE TARGET\n");
        return 2;
    }
    int16_t rc = XferCopy(argv[1], argv[2]);
    if (rc == XFER_OK) return 0;
    static const char *const what[] = {"", "cannot read", "cannot make a temporary file beside",
                                       "cannot write the copy of", "cannot replace"};
    const char *file = rc == XFER_NO_SOURCE ? argv[1] : argv[2];
    std::fprintf(stderr, "xfer: %s %s\n", what[rc], file);
    return 1;
}

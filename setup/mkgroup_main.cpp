// mkgroup: writes the distribution's template group file "nebulite.grp".
#include <cstdio>

#include "setup/grpfile.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: mkgroup OUTPUT\n");
        return 2;
    }
    std::vector<uint8_t> file = MakeGroupFile(GroupContents{});
    FILE *out = std::fopen(argv[1], "wb");
    // The tests run left to right: a failed open skips the write, and fclose is checked because
    // buffered bytes may fail only when they are flushed there.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "mkgroup: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

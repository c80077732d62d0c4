// Fuzzes the index reader: the input after its first byte is a directory's index, searched
// for a few positions in the equinox the first byte picks (the index's own, 2000 or 1950).
#include <string>

#include "fits/imageslots.h"
#include "fuzz_support.h"
#include "positions/lookpos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < 1) return 0;
    static const std::string path = ScratchPath("-findex.txt");
    if (!WriteScratch(path, data + 1, size - 1)) return 0;
    const float equinoxes[] = {-1, 2000, 1950, 2000};
    outputEquinox = equinoxes[data[0] & 3];
    const double positions[][2] = {{150.2, -1.6}, {0, 0}, {359.99, 89.99}, {12.5, -45}};
    for (const auto &p : positions) {
        lookRa = p[0];
        lookDec = p[1];
        std::string name;
        if (SearchIndex(nullptr, path.c_str(), &name) == 0) PathDirectoryWithSeparator(path + name);
    }
    return 0;
}

// bench/gz_pass: passes of the gzip reader over a whole compressed file, in reads of the
// size the disk store asks for, printing the bytes, the decoder it was built with and the
// time of each pass. A pass after the first starts again with a seek to 0, as the range,
// the histogram and the picture do; it runs on the restart points and the read-ahead the
// first pass made possible.
//   gz_pass FILE.gz [PASSES [WORKERS]]     default 1 pass; WORKERS as GzSetReadAhead takes
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: gz_pass FILE.gz [PASSES [WORKERS]]\n");
        return 2;
    }
    int passes = argc > 2 ? std::atoi(argv[2]) : 1;
    if (argc > 3) GzSetReadAhead(std::atoi(argv[3]), int64_t(1) << 20);
    FString *name = MakeFString(argv[1]);
    int16_t slot = FileOpenRead(name);
    if (slot <= 0 || GzOpen(slot) != 0) return 1;
    std::vector<unsigned char> buffer(46 * 2880);
    long long total = 0;
    int16_t rc = 1;
    for (int pass = 0; pass < passes && rc == 1; ++pass) {
        auto start = std::chrono::steady_clock::now();
        rc = GzSeek(0);
        total = 0;
        while (rc == 0) {
            int32_t count = static_cast<int32_t>(buffer.size());
            rc = GzRead(&count, buffer.data());
            total += count;
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (passes > 1) std::printf("pass %d: %.3f s\n", pass + 1, took.count());
    }
    GzClose();
    FileClose(slot);
    KillFString(name);
    std::printf("%lld bytes through %s\n", total, GzDecoderName());
    return rc == 1 ? 0 : 1;
}

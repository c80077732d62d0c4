// bench/gz_pass: one pass of the gzip reader over a whole compressed file, in reads of
// the size the disk store asks for, printing the bytes and the decoder it was built with.
//   gz_pass FILE.gz
#include <cstdio>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gz_pass FILE.gz\n");
        return 2;
    }
    FString *name = MakeFString(argv[1]);
    int16_t slot = FileOpenRead(name);
    if (slot <= 0 || GzOpen(slot) != 0) return 1;
    std::vector<unsigned char> buffer(46 * 2880);
    long long total = 0;
    int16_t rc = 0;
    while (rc == 0) {
        int32_t count = static_cast<int32_t>(buffer.size());
        rc = GzRead(&count, buffer.data());
        total += count;
    }
    GzClose();
    FileClose(slot);
    KillFString(name);
    std::printf("%lld bytes through %s\n", total, GzDecoderName());
    return rc == 1 ? 0 : 1;
}

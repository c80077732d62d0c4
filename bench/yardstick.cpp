// yardstick: the plainest single pass over the data of a FITS file: 128 KiB blocks read
// with fread (or zlib's gzread for a gzip file), each big-endian value decoded and taken
// into the running minimum and maximum.
//   yardstick FILE
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_fits.h"

namespace {

template <int kBitpix>
float Decode(const unsigned char *p) {
    if constexpr (kBitpix == 8) {
        return float(p[0]);
    } else if constexpr (kBitpix == 16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return float(int16_t(__builtin_bswap16(v)));
    } else if constexpr (kBitpix == 32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return float(int32_t(__builtin_bswap32(v)));
    } else if constexpr (kBitpix == -32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    } else {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v = __builtin_bswap64(v);
        double d;
        std::memcpy(&d, &v, 8);
        return float(d);
    }
}

template <int kBitpix>
void Pass(const unsigned char *block, int64_t n, float *lo, float *hi) {
    constexpr int size = kBitpix == 8 ? 1 : kBitpix == 16 ? 2 : kBitpix == -64 ? 8 : 4;
    float a = *lo, b = *hi;
    for (int64_t i = 0; i < n; ++i) {
        float v = Decode<kBitpix>(block + i * size);
        a = v < a ? v : a;
        b = v > b ? v : b;
    }
    *lo = a;
    *hi = b;
}

}  // namespace

int main(int argc, char **argv) {
    BenchHeader h;
    if (argc != 2 || !ReadBenchHeader(argv[1], &h)) {
        std::fprintf(stderr, "usage: yardstick FILE (a FITS image, plain or gzip)\n");
        return 2;
    }
    int64_t bytes = int64_t{h.axes[0]} * h.axes[1] * ValueBytes(h.bitpix);  // the first plane
    const int64_t kBlock = 128 * 1024;
    std::vector<unsigned char> block(kBlock);
    FILE *plain = nullptr;
    gzFile packed = nullptr;
    if (h.gzip) {
        packed = gzopen(argv[1], "rb");
        gzbuffer(packed, 128 * 1024);
        gzseek(packed, h.dataOffset, SEEK_SET);
    } else {
        plain = std::fopen(argv[1], "rb");
        fseeko(plain, h.dataOffset, SEEK_SET);
    }
    float lo = 1e35f, hi = -1e35f;
    for (int64_t done = 0; done < bytes;) {
        int64_t want = bytes - done < kBlock ? bytes - done : kBlock;
        int64_t got = h.gzip ? gzread(packed, block.data(), unsigned(want))
                             : int64_t(std::fread(block.data(), 1, size_t(want), plain));
        if (got != want) {
            std::fprintf(stderr, "yardstick: short read\n");
            return 1;
        }
        int64_t n = got / ValueBytes(h.bitpix);
        switch (h.bitpix) {
        case 8: Pass<8>(block.data(), n, &lo, &hi); break;
        case 16: Pass<16>(block.data(), n, &lo, &hi); break;
        case 32: Pass<32>(block.data(), n, &lo, &hi); break;
        case -32: Pass<-32>(block.data(), n, &lo, &hi); break;
        case -64: Pass<-64>(block.data(), n, &lo, &hi); break;
        default: return 1;
        }
        done += got;
    }
    if (packed) gzclose(packed);
    if (plain) std::fclose(plain);
    std::printf("min %.9g max %.9g\n", lo, hi);
    return 0;
}

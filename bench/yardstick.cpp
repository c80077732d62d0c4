// yardstick: the tightest plain single pass over the first plane of a FITS file that the
// export is measured against: 128 KiB blocks read with fread (or zlib's gzread for a gzip
// file), each block's big-endian values swapped and widened to floats in a loop the
// compiler vectorises, then its minimum and maximum kept in independent vector lanes (no
// chain of dependent selects). Prints the extremes and its own time.
//   yardstick FILE
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_fits.h"

namespace {

typedef float F4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef uint16_t H8 __attribute__((vector_size(16)));
typedef int16_t S8 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

// Four big-endian 32-bit words swapped at once.
inline U4 Swap4(const unsigned char *p) {
    U4 w;
    std::memcpy(&w, p, 16);
    return (w << 24) | ((w << 8) & 0x00FF0000u) | ((w >> 8) & 0x0000FF00u) | (w >> 24);
}

// The values of one block as floats.
template <int kBitpix>
void Widen(const unsigned char *block, int64_t n, float *out) {
    int64_t i = 0;
    if constexpr (kBitpix == -32) {
        for (; i + 4 <= n; i += 4) {
            U4 w = Swap4(block + 4 * i);
            std::memcpy(out + i, &w, 16);
        }
    } else if constexpr (kBitpix == 16) {
        for (; i + 8 <= n; i += 8) {
            H8 w;
            std::memcpy(&w, block + 2 * i, 16);
            w = (w << 8) | (w >> 8);
            F8 f = __builtin_convertvector(reinterpret_cast<S8 &>(w), F8);
            std::memcpy(out + i, &f, 32);
        }
    }
    for (; i < n; ++i) {
        if constexpr (kBitpix == 8) {
            out[i] = float(block[i]);
        } else if constexpr (kBitpix == 16) {
            uint16_t v;
            std::memcpy(&v, block + 2 * i, 2);
            out[i] = float(int16_t(__builtin_bswap16(v)));
        } else if constexpr (kBitpix == 32) {
            uint32_t v;
            std::memcpy(&v, block + 4 * i, 4);
            out[i] = float(int32_t(__builtin_bswap32(v)));
        } else if constexpr (kBitpix == -32) {
            uint32_t v;
            std::memcpy(&v, block + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(out + i, &v, 4);
        } else {
            uint64_t v;
            std::memcpy(&v, block + 8 * i, 8);
            v = __builtin_bswap64(v);
            double d;
            std::memcpy(&d, &v, 8);
            out[i] = float(d);
        }
    }
}

// Minimum and maximum in two sets of four lanes each, folded at the end.
void Extremes8(const float *v, int64_t n, float *lo, float *hi) {
    F4 a0, a1, b0, b1;
    for (int k = 0; k < 4; ++k) a0[k] = a1[k] = *lo, b0[k] = b1[k] = *hi;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        F4 x, y;
        std::memcpy(&x, v + i, sizeof x);
        std::memcpy(&y, v + i + 4, sizeof y);
        a0 = x < a0 ? x : a0;
        a1 = y < a1 ? y : a1;
        b0 = x > b0 ? x : b0;
        b1 = y > b1 ? y : b1;
    }
    float a = *lo, b = *hi;
    for (int k = 0; k < 4; ++k) {
        a = std::fmin(a, std::fmin(a0[k], a1[k]));
        b = std::fmax(b, std::fmax(b0[k], b1[k]));
    }
    for (; i < n; ++i) a = std::fmin(a, v[i]), b = std::fmax(b, v[i]);
    *lo = a;
    *hi = b;
}

}  // namespace

int main(int argc, char **argv) {
    const auto start = std::chrono::steady_clock::now();
    BenchHeader h;
    if (argc != 2 || !ReadBenchHeader(argv[1], &h)) {
        std::fprintf(stderr, "usage: yardstick FILE (a FITS image, plain or gzip)\n");
        return 2;
    }
    const int size = ValueBytes(h.bitpix);
    int64_t bytes = int64_t{h.axes[0]} * h.axes[1] * size;  // the first plane
    const int64_t kBlock = 128 * 1024;
    std::vector<unsigned char> block(kBlock);
    std::vector<float> values(kBlock);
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
    float lo = INFINITY, hi = -INFINITY;
    for (int64_t done = 0; done < bytes;) {
        int64_t want = bytes - done < kBlock ? bytes - done : kBlock;
        int64_t got = h.gzip ? gzread(packed, block.data(), unsigned(want))
                             : int64_t(std::fread(block.data(), 1, size_t(want), plain));
        if (got != want) {
            std::fprintf(stderr, "yardstick: short read\n");
            return 1;
        }
        int64_t n = got / size;
        switch (h.bitpix) {
        case 8: Widen<8>(block.data(), n, values.data()); break;
        case 16: Widen<16>(block.data(), n, values.data()); break;
        case 32: Widen<32>(block.data(), n, values.data()); break;
        case -32: Widen<-32>(block.data(), n, values.data()); break;
        case -64: Widen<-64>(block.data(), n, values.data()); break;
        default: return 1;
        }
        Extremes8(values.data(), n, &lo, &hi);
        done += got;
    }
    if (packed) gzclose(packed);
    if (plain) std::fclose(plain);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("min %.9g max %.9g seconds %.4f\n", lo, hi, took.count());
    return 0;
}

// bench/bench_fits.h: the little the benchmark programs need to know about a FITS file:
// BITPIX, the axes and where the data begin, read plain or through zlib.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct BenchHeader {
    int bitpix = 0;
    std::vector<int32_t> axes;
    int64_t dataOffset = 0;  // bytes of the header records
    bool gzip = false;
};

inline bool IsGzip(const char *path) {
    unsigned char magic[2] = {0, 0};
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    return got == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// Reads the header records (through zlib for a gzip file) up to the END card.
inline bool ReadBenchHeader(const char *path, BenchHeader *h) {
    h->gzip = IsGzip(path);
    gzFile in = gzopen(path, "rb");
    if (!in) return false;
    char record[2880];
    int naxis = 0;
    bool end = false;
    while (!end && gzread(in, record, 2880) == 2880) {
        h->dataOffset += 2880;
        for (int c = 0; c < 36 && !end; ++c) {
            std::string card(record + 80 * c, 80);
            std::string key = card.substr(0, 8);
            long value = card.size() > 10 ? std::strtol(card.c_str() + 10, nullptr, 10) : 0;
            if (key == "END     ") end = true;
            else if (key == "BITPIX  ") h->bitpix = int(value);
            else if (key == "NAXIS   ") naxis = int(value);
            else if (key.compare(0, 5, "NAXIS") == 0) h->axes.push_back(int32_t(value));
        }
    }
    gzclose(in);
    return end && h->bitpix != 0 && naxis >= 2 && int(h->axes.size()) == naxis;
}

inline int ValueBytes(int bitpix) { return std::abs(bitpix) / 8; }

// The work both programs end with for every value: its running minimum and maximum.
inline void Extremes(const float *v, int64_t n, float *lo, float *hi) {
    float a = *lo, b = *hi;
    for (int64_t i = 0; i < n; ++i) {
        a = v[i] < a ? v[i] : a;
        b = v[i] > b ? v[i] : b;
    }
    *lo = a;
    *hi = b;
}

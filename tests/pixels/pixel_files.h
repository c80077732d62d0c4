// tests/pixels/pixel_files.h: small FITS data files for the store, window and matrix tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "support/fits_fixture.h"

// An FString for the length of a scope.
struct Name {
    explicit Name(const std::string &text) : s(MakeFString(text.c_str())) {}
    ~Name() { KillFString(s); }
    Name(const Name &) = delete;
    Name &operator=(const Name &) = delete;
    FString *s;
};

inline uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The header of a file made by DataFile: one record.
constexpr int64_t kHeaderBytes = 2880;

// A header of one record for the axes, then the raw big-endian values, padded to whole
// records unless pad is false. Returns the file's bytes.
inline Bytes DataFile(int bitpix, const std::vector<long long> &axes,
                      const std::vector<double> &values, bool pad = true) {
    Bytes out = HeaderBytes(BasicCards(bitpix, axes));
    Bytes data = EncodeValues(bitpix, values);
    if (pad) data = PadToRecords(data);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::vector<double> Values(int64_t n, const std::function<double(int64_t)> &value) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = value(i);
    return v;
}

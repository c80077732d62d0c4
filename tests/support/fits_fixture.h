// tests/support/fits_fixture.h: FITS files and gzip streams written by the tests themselves.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path()/name
    std::string File(const std::string &name) const;

private:
    std::string path_;
};

void WriteBytes(const std::string &path, const Bytes &data);
void WriteText(const std::string &path, const std::string &text);
Bytes ReadBytes(const std::string &path);
// The file's bytes as text; empty when it cannot be read.
std::string ReadText(const std::string &path);
// a followed by b.
Bytes Concat(Bytes a, const Bytes &b);
// The little-endian 32-bit value at b[at .. at + 3].
uint32_t Le32(const Bytes &b, size_t at);

// One 80-character card: text padded with blanks (cut at 80).
std::string Card(const std::string &text);
// Fixed-format cards: the keyword in columns 1-8, "= " in 9-10, the value right-aligned
// to column 30 (strings start in column 11), then an optional " / comment".
std::string IntCard(const std::string &key, long long value, const std::string &comment = "");
std::string RealCard(const std::string &key, double value, const std::string &comment = "");
std::string StringCard(const std::string &key, const std::string &value,
                       const std::string &comment = "");
std::string LogicalCard(const std::string &key, bool value);

// The header bytes of cards, padded with blanks to whole 2880-byte records. An "END"
// card is appended unless withEnd is false.
Bytes HeaderBytes(const std::vector<std::string> &cards, bool withEnd = true);
// Raw big-endian values of BITPIX 8, 16, 32, -32 or -64 (integers rounded toward zero).
Bytes EncodeValues(int bitpix, const std::vector<double> &values);
// Pads data with zeros to whole records.
Bytes PadToRecords(Bytes data);

// The cards SIMPLE, BITPIX, NAXIS and NAXISn for the given axis lengths.
std::vector<std::string> BasicCards(int bitpix, const std::vector<long long> &axes);

// A whole FITS file: header of BasicCards + extra, then the values of every pixel,
// value(i) for linear index i, padded to whole records.
Bytes MakeFits(int bitpix, const std::vector<long long> &axes,
               const std::function<double(long long)> &value,
               const std::vector<std::string> &extraCards = {});

// gzip (RFC 1952) of data. level 0 gives stored blocks. name, comment and extra set
// the FNAME, FCOMMENT and FEXTRA fields when not empty.
struct GzipOptions {
    int level = 6;
    std::string name;
    std::string comment;
    Bytes extra;
    int strategy = 0;  // Z_DEFAULT_STRATEGY; Z_FIXED (4) gives fixed Huffman blocks
};
Bytes Gzip(const Bytes &data, const GzipOptions &options = {});
// The inflated bytes of a gzip stream (through zlib), for comparisons.
Bytes Gunzip(const Bytes &data);

// tests/support/fits_writer.h: FITS cards, headers, data and gzip streams written by our own
// programs: the tests' fixtures, the sample images and the benchmark images. Needs only zlib.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
struct gzFile_s;  // zlib's

// One 80-character card: text padded with blanks (cut at 80).
std::string Card(const std::string &text);
// Fixed-format cards: the keyword in columns 1-8, "= " in 9-10, the value right-aligned
// to column 30 (strings start in column 11), then an optional " / comment".
std::string IntCard(const std::string &key, long long value, const std::string &comment = "");
// The value as "%.17G", with "." after a number that shows neither point nor exponent.
std::string RealCard(const std::string &key, double value, const std::string &comment = "");
// The value with `digits` significant digits ("%.*G"), with ".0" after a number that shows
// neither point nor exponent: the form of the sample and benchmark images.
std::string RealCard(const std::string &key, double value, int digits,
                     const std::string &comment = "");
std::string StringCard(const std::string &key, const std::string &value,
                       const std::string &comment = "");
std::string LogicalCard(const std::string &key, bool value);

// The cards of a followed by those of b.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b);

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

// A FITS file written in pieces, for images too large to build in memory: plain, or
// gzip-compressed through zlib's file writer at gzipLevel 1 to 9.
class FitsFileWriter {
public:
    static constexpr int kPlain = -1;
    // Creates (or truncates) path; ok() tells whether that worked.
    FitsFileWriter(const std::string &path, int gzipLevel = kPlain);
    // Closes the file, padded or not, when Finish was not called.
    ~FitsFileWriter();
    FitsFileWriter(const FitsFileWriter &) = delete;
    FitsFileWriter &operator=(const FitsFileWriter &) = delete;

    // Appends bytes; after a failure, writes nothing more.
    void Write(const Bytes &bytes);
    void Write(const void *data, size_t size);
    // Pads what was written with zeros to whole records and closes the file. Returns true
    // when every step since the file was created succeeded.
    bool Finish();
    bool ok() const { return ok_; }

private:
    FILE *plain_ = nullptr;
    gzFile_s *gz_ = nullptr;
    uint64_t written_ = 0;
    bool ok_ = false;
};

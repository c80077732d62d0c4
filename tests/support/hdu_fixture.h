// tests/support/hdu_fixture.h: multi-extension FITS files written by the tests, by hand
// and through cfitsio's writing API (tile-compressed images), and cfitsio's own full read
// of an image HDU to compare decoded pixels with.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fits_fixture.h"

// A primary HDU without data (NAXIS = 0, EXTEND = T) and the extra cards.
Bytes EmptyPrimary(const std::vector<std::string> &extraCards = {});
// An IMAGE extension: XTENSION, BITPIX, NAXIS, NAXISn, PCOUNT 0, GCOUNT 1, the extra cards,
// then the values value(i) of every pixel, padded to whole records.
Bytes ImageExtension(int bitpix, const std::vector<long long> &axes,
                     const std::function<double(long long)> &value,
                     const std::vector<std::string> &extraCards = {});
// A BINTABLE extension of rows x width bytes (one column of width bytes), all zero.
Bytes TableExtension(long long rows, long long width,
                     const std::vector<std::string> &extraCards = {});
// The parts one after the other.
Bytes JoinHdus(const std::vector<Bytes> &parts);

// How cfitsio is to compress an image.
struct Compression {
    Compression(int algorithm_, std::vector<long> tile_ = {}, float quantize_ = 0,
                bool lossless_ = false, int dither_ = 0, int ditherSeed_ = 0, float hcompScale_ = 0,
                int hcompSmooth_ = 0)
        : algorithm(algorithm_), tile(std::move(tile_)), quantize(quantize_), lossless(lossless_),
          dither(dither_), ditherSeed(ditherSeed_), hcompScale(hcompScale_),
          hcompSmooth(hcompSmooth_) {}
    int algorithm;           // RICE_1, GZIP_1, GZIP_2, HCOMPRESS_1, PLIO_1
    std::vector<long> tile;  // tile lengths per axis; empty: cfitsio's default (rows)
    float quantize;          // quantisation level of floats; 0: cfitsio's default
    bool lossless;           // floats not quantised (GZIP only)
    int dither;              // NO_DITHER (-1), SUBTRACTIVE_DITHER_1 (1) or _2 (2); 0 default
    int ditherSeed;          // ZDITHER0; 0: cfitsio's default
    float hcompScale;        // HCOMPRESS scale; 0 lossless
    int hcompSmooth;         // HCOMPRESS smoothing when decoding
};

// Writes an empty primary, then the image (bitpix, axes, value(i) for pixel i; a NaN value
// is written as a null: ZBLANK or NaN, as cfitsio does) as a tile-compressed HDU with the
// extra cards in its header. Throws std::runtime_error with cfitsio's reason on failure.
void WriteCompressedImage(const std::string &path, int bitpix, const std::vector<long> &axes,
                          const std::function<double(long long)> &value, const Compression &c,
                          const std::vector<std::string> &extraCards = {});

// cfitsio's full read of HDU number hdu (1 = the primary) as doubles (its scaling
// applied; null pixels as NaN), with the image's axes in *axes.
std::vector<double> CfitsioReadImage(const std::string &path, int hdu, std::vector<long> *axes);

// Where the heap of a tile-compressed file begins: the first HDU with XTENSION after the
// primary, its data after its header, the heap after NAXIS1 x NAXIS2 bytes of table.
size_t TileHeapStart(const Bytes &file);

// Tile-compressed files on which cfitsio 4.2's own decoders read or write out of bounds or
// follow a null pointer (found by fuzzing the tile store): cfitsio writes a small image,
// then one or two bytes are changed. Written through scratch (a file path).
struct DamagedTiles {
    std::string name;
    Bytes file;
};
std::vector<DamagedTiles> TilesThatCrashCfitsio(const std::string &scratch);

// A tile-compressed image of ZCMPTYPE = 'NOCOMPRESS' (which cfitsio does not write),
// written by hand after an empty primary: each tile of the given lengths (the last along an
// axis cut short) stored as its values in the image's type, big-endian, in the heap. The
// tiles stand in COMPRESSED_DATA as bytes when inCompressedData (as astropy writes them),
// else in UNCOMPRESSED_DATA as values (as cfitsio stores a tile it cannot compress); the
// extra cards go into the table's header.
Bytes NoCompressImage(int bitpix, const std::vector<long long> &axes,
                      const std::vector<long long> &tile,
                      const std::function<double(long long)> &value, bool inCompressedData,
                      const std::vector<std::string> &extraCards = {});

// The world coordinates of an HST image with lookup-table distortions: TAN-SIP, a detector
// table (D2IMARR 1) of axis 1 and prior tables (WCSDVARR 1 and 2) of both axes.
std::vector<std::string> LookupDistortedSkyCards();

/*
 * Makes FITS files for the tests in two ways and reads them back. The hand-written HDUs turn a
 * list of cards into header records and append data padded to whole records, so finished pieces
 * can simply be put end to end. The cfitsio functions pass one status through a run of calls;
 * cfitsio does nothing once it is non-zero, so a check after several calls still reports the first
 * failure. The damaged files join both ways: cfitsio writes a file to a scratch path, its bytes
 * are read back, and a few are changed at places found from the heap's start or by searching the
 * header.
 */
#include "support/hdu_fixture.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "fits/hdu.h"

namespace {

// Turns a cfitsio status into an exception and returns quietly on 0. The short status text comes
// first, then each message on cfitsio's error stack, oldest first; reading them also empties the
// stack, so they do not turn up in a later failure's text.
void Check(int status, const char *what) {
    if (!status) return;
    char text[FLEN_STATUS];
    fits_get_errstatus(status, text);
    std::string why = std::string(what) + ": " + text;
    char message[FLEN_ERRMSG];
    while (fits_read_errmsg(message)) why += std::string(" / ") + message;
    throw std::runtime_error(why);
}

}  // namespace

// NAXIS = 0 means that no data follows, so the padded header is the whole HDU and an extension can
// start right after it.
Bytes EmptyPrimary(const std::vector<std::string> &extraCards) {
    std::vector<std::string> cards = {LogicalCard("SIMPLE", true), IntCard("BITPIX", 8),
                                      IntCard("NAXIS", 0), LogicalCard("EXTEND", true)};
    cards.insert(cards.end(), extraCards.begin(), extraCards.end());
    return HeaderBytes(cards);
}

Bytes ImageExtension(int bitpix, const std::vector<long long> &axes,
                     const std::function<double(long long)> &value,
                     const std::vector<std::string> &extraCards) {
    std::vector<std::string> cards = {StringCard("XTENSION", "IMAGE"), IntCard("BITPIX", bitpix),
                                      IntCard("NAXIS", static_cast<long long>(axes.size()))};
    for (size_t i = 0; i < axes.size(); ++i)
        cards.push_back(IntCard("NAXIS" + std::to_string(i + 1), axes[i]));
    // In an extension PCOUNT and GCOUNT must directly follow the last NAXISn, so the caller's
    // cards can only come after them.
    cards.push_back(IntCard("PCOUNT", 0));
    cards.push_back(IntCard("GCOUNT", 1));
    cards.insert(cards.end(), extraCards.begin(), extraCards.end());
    Bytes out = HeaderBytes(cards);
    // With no axes the product would stay 1, yet an HDU with NAXIS = 0 has no pixels, hence the
    // start at 0. An axis of length 0 also gives no pixels.
    long long count = axes.empty() ? 0 : 1;
    for (long long n : axes) count *= n;
    std::vector<double> values(static_cast<size_t>(count));
    // The first axis runs fastest: with axes {3, 2}, index 4 is column 1 of row 1, counted from 0.
    for (long long i = 0; i < count; ++i) values[static_cast<size_t>(i)] = value(i);
    Bytes data = PadToRecords(EncodeValues(bitpix, values));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The single column must fill the row, so its repeat count is the width itself: 3 rows of 8 bytes
// give NAXIS1 = 8, TFORM1 = '8B' and 24 data bytes before padding.
Bytes TableExtension(long long rows, long long width, const std::vector<std::string> &extraCards) {
    std::vector<std::string> cards = {StringCard("XTENSION", "BINTABLE"),
                                      IntCard("BITPIX", 8),
                                      IntCard("NAXIS", 2),
                                      IntCard("NAXIS1", width),
                                      IntCard("NAXIS2", rows),
                                      IntCard("PCOUNT", 0),
                                      IntCard("GCOUNT", 1),
                                      IntCard("TFIELDS", 1),
                                      StringCard("TFORM1", std::to_string(width) + "B")};
    cards.insert(cards.end(), extraCards.begin(), extraCards.end());
    Bytes out = HeaderBytes(cards);
    Bytes data = PadToRecords(Bytes(static_cast<size_t>(rows * width), 0));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Adds no padding, so each part must already be whole 2880-byte records, or the next header would
// not start on a record boundary.
Bytes JoinHdus(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void WriteCompressedImage(const std::string &path, int bitpix, const std::vector<long> &axes,
                          const std::function<double(long long)> &value, const Compression &c,
                          const std::vector<std::string> &extraCards) {
    std::remove(path.c_str());
    fitsfile *f = nullptr;
    int status = 0;
    // The leading "!" tells cfitsio to replace a file of that name instead of failing.
    std::string name = "!" + path;
    fits_create_file(&f, name.c_str(), &status);
    Check(status, "create");
    // A tile-compressed image is stored as a binary table, which cannot be the primary HDU, so an
    // empty one goes first.
    fits_create_img(f, 8, 0, nullptr, &status);  // the empty primary
    // These requests are kept with the open file and used when the next image is created, so all
    // of them must come before that call. A field left at its default makes no call and leaves
    // cfitsio's own choice in force.
    fits_set_compression_type(f, c.algorithm, &status);
    if (!c.tile.empty())
        fits_set_tile_dim(f, static_cast<int>(c.tile.size()), const_cast<long *>(c.tile.data()),
                          &status);
    if (c.quantize != 0) fits_set_quantize_level(f, c.quantize, &status);
    // Level 0 switches quantisation off in cfitsio, while a quantize field of 0 means "not set";
    // hence the separate flag. As it comes second, it wins when both are given.
    if (c.lossless) fits_set_quantize_level(f, 0.0f, &status);
    if (c.dither != 0) fits_set_quantize_method(f, c.dither, &status);
    if (c.ditherSeed != 0) fits_set_dither_seed(f, c.ditherSeed, &status);
    if (c.hcompScale != 0) fits_set_hcomp_scale(f, c.hcompScale, &status);
    if (c.hcompSmooth != 0) fits_set_hcomp_smooth(f, c.hcompSmooth, &status);
    Check(status, "compression parameters");
    fits_create_img(f, bitpix, static_cast<int>(axes.size()), const_cast<long *>(axes.data()),
                    &status);
    Check(status, "create image");
    for (const std::string &card : extraCards) {
        char text[FLEN_CARD];
        // Holds 80 characters and the closing zero, so a longer card is cut here.
        std::snprintf(text, sizeof text, "%s", card.c_str());
        fits_write_record(f, text, &status);
    }
    long long count = 1;
    for (long n : axes) count *= n;
    std::vector<double> values(static_cast<size_t>(count));
    // The pixels are all computed before any is written, because whether there are nulls decides
    // if BLANK is needed, and that card has to be in the header before the first tile is
    // compressed.
    bool nulls = false;
    for (long long i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = value(i);
        nulls = nulls || std::isnan(values[static_cast<size_t>(i)]);
    }
    // Compressed images take their own datatype only.
    auto write = [&](auto sample, int type, auto null) {
        using T = decltype(sample);
        // The first argument only supplies the type T; its value is unused. The type code must
        // name the same C type, since cfitsio reads this buffer through an untyped pointer.
        std::vector<T> data(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            data[i] = std::isnan(values[i]) ? null : static_cast<T>(values[i]);
        // Without a NaN no null value is passed, so a real 255 in an 8-bit image stays an ordinary
        // pixel.
        if (nulls) {
            T n = null;
            fits_write_imgnull(f, type, 1, count, data.data(), &n, &status);
        } else {
            fits_write_img(f, type, 1, count, data.data(), &status);
        }
    };
    // For BITPIX 8, 16 and 32 this must equal the null passed in the switch below, or readers
    // would not recognise the null pixels. Floating-point images need no such card, as NaN is
    // their null.
    if (nulls && bitpix > 0) {
        // Integer images mark nulls with BLANK, which cfitsio carries into ZBLANK.
        long long blank = bitpix == 8 ? 255 : bitpix == 16 ? -32768 : -2147483647LL - 1;
        fits_write_key(f, TLONGLONG, "BLANK", &blank, "null pixels", &status);
    }
    switch (bitpix) {
    case 8: write(static_cast<unsigned char>(0), TBYTE, static_cast<unsigned char>(255)); break;
    case 16: write(static_cast<short>(0), TSHORT, static_cast<short>(-32768)); break;
    // USHORT_IMG is cfitsio's own code, not a FITS BITPIX: the pixels are stored as signed 16-bit
    // with BZERO = 32768, so a sample of 40000 is stored as 7232.
    case USHORT_IMG:
        write(static_cast<unsigned short>(0), TUSHORT, static_cast<unsigned short>(0));
        break;
    case 32: write(0, TINT, -2147483647 - 1); break;
    case -32: write(0.0f, TFLOAT, std::numeric_limits<float>::quiet_NaN()); break;
    default: write(0.0, TDOUBLE, std::numeric_limits<double>::quiet_NaN()); break;
    }
    Check(status, "write image");
    // Closing flushes what cfitsio still buffers, so a write can fail as late as this, and the
    // status is checked once more.
    fits_close_file(f, &status);
    Check(status, "close");
}

std::vector<double> CfitsioReadImage(const std::string &path, int hdu, std::vector<long> *axes) {
    fitsfile *f = nullptr;
    int status = 0, type = 0, naxis = 0, bitpix = 0;
    fits_open_file(&f, path.c_str(), READONLY, &status);
    Check(status, "open");
    // HDUs are counted from 1. A failed move leaves the status set, the next call then does
    // nothing, and the check after it reports the move.
    fits_movabs_hdu(f, hdu, &type, &status);
    long dims[9] = {0};
    // For a tile-compressed HDU cfitsio answers with the type and axes of the image, not those of
    // the table that holds it. At most 9 axis lengths are stored.
    fits_get_img_param(f, 9, &bitpix, &naxis, dims, &status);
    Check(status, "image parameters");
    axes->assign(dims, dims + naxis);
    long long count = 1;
    for (int i = 0; i < naxis; ++i) count *= dims[i];
    std::vector<double> values(static_cast<size_t>(count));
    double null = std::numeric_limits<double>::quiet_NaN();
    int anynul = 0;
    // Pixels are counted from 1. A non-zero null value makes cfitsio put it in place of each null
    // pixel, here NaN, so nulls look the same for integer and floating-point images.
    fits_read_img(f, TDOUBLE, 1, count, &null, values.data(), &anynul, &status);
    Check(status, "read image");
    fits_close_file(f, &status);
    return values;
}

size_t TileHeapStart(const Bytes &file) {
    // Compares a whole eight-character keyword field, so keywords must be given padded with
    // blanks. The length test comes first, which makes an offset past the end a plain mismatch.
    auto at = [&](size_t offset, const char *text) {
        return offset + 8 <= file.size() && std::memcmp(&file[offset], text, 8) == 0;
    };
    // Walks the 80-byte cards from the start of a header and stops at END, so that data bytes are
    // not taken for cards. A keyword that is not found gives 0.
    auto value = [&](size_t header, const char *keyword) {
        for (size_t card = header; card + 80 <= file.size(); card += 80) {
            if (at(card, keyword))
                return std::atoll(CardValue(reinterpret_cast<const char *>(&file[card])).c_str());
            if (at(card, "END     ")) break;
        }
        return 0LL;
    };
    // Headers start on record boundaries, so looking at the first card of each record is enough;
    // the primary's first record is skipped.
    size_t header = kHduRecordBytes;
    while (header < file.size() && !at(header, "XTENSION")) header += kHduRecordBytes;
    size_t data = header;
    // The step still runs after the record holding END, so data ends up at the record behind it.
    // For a header at 2880 whose END is in its second record, data is 8640; with NAXIS1 = 8 and
    // NAXIS2 = 9 the heap begins at 8712.
    for (bool end = false; !end && data < file.size(); data += kHduRecordBytes)
        for (size_t card = 0; card < 36; ++card) end = end || at(data + 80 * card, "END     ");
    return data + static_cast<size_t>(value(header, "NAXIS1  ") * value(header, "NAXIS2  "));
}

std::vector<DamagedTiles> TilesThatCrashCfitsio(const std::string &scratch) {
    auto ramp = [](long long i) { return double(i % 23); };
    // The calls share one scratch path and each replaces the file before it, so the bytes are
    // taken into memory at once.
    auto write = [&](int bitpix, const std::vector<long> &axes, const Compression &c) {
        WriteCompressedImage(scratch, bitpix, axes, ramp, c);
        return ReadBytes(scratch);
    };
    std::vector<DamagedTiles> out;
    // A bit of the second tile's Rice stream flipped: the decoder runs off its buffer.
    Bytes rice = write(16, {20, 9}, {RICE_1, {20, 3}});
    rice[TileHeapStart(rice) + 36] = 0x7F;
    out.push_back({"a garbled Rice tile", rice});
    // The first dimension an HCOMPRESS stream gives its tile made larger than the tile:
    // the decoder clears memory past its output.
    Bytes hcompress = write(16, {20, 16}, {HCOMPRESS_1, {20, 16}, 0, false, 0, 0, 2.0f, 1});
    hcompress[TileHeapStart(hcompress) + 4] = 0x05;
    out.push_back({"an HCOMPRESS tile wider than its tile", hcompress});
    // Quantised floats whose header says ZBITPIX = -64: cfitsio follows a null pointer when
    // it dequantises them into doubles.
    Bytes quantised = write(-32, {20, 9}, {RICE_1, {8, 4}, 8, false, 2, 5});
    // Both texts have the same length, so the copy changes the card in place and no later offset
    // moves. If the card is not found, the file is kept as cfitsio wrote it.
    const std::string from = "ZBITPIX =                  -32",
                      to = "ZBITPIX =                  -64";
    auto card = std::search(quantised.begin(), quantised.end(), from.begin(), from.end());
    if (card != quantised.end()) std::copy(to.begin(), to.end(), card);
    out.push_back({"quantised floats said to be doubles", quantised});
    return out;
}

namespace {

// The big-endian bytes of a descriptor's 32-bit count or offset.
void PutInt32(Bytes *out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The TFORM letter of the column type that holds values of this BITPIX; anything not listed, -64
// included, is taken as double.
const char *ColumnLetter(int bitpix) {
    switch (bitpix) {
    case 8: return "B";
    case 16: return "I";
    case 32: return "J";
    case -32: return "E";
    default: return "D";
    }
}

}  // namespace

// Needs one positive tile length for each axis. Each tile appends its encoded values to the heap
// and a 16-byte row to the table: two descriptors, each a count and an offset.
Bytes NoCompressImage(int bitpix, const std::vector<long long> &axes,
                      const std::vector<long long> &tile,
                      const std::function<double(long long)> &value, bool inCompressedData,
                      const std::vector<std::string> &extraCards) {
    // The tiles in the order of the table: the first axis fastest.
    std::vector<long long> tilesAlong;
    long long tileCount = 1, mostPixels = 1;
    for (size_t i = 0; i < axes.size(); ++i) {
        // Rounds up so that a part tile counts: an axis of 10 with tiles of 4 gives 13 / 4 = 3.
        tilesAlong.push_back((axes[i] + tile[i] - 1) / tile[i]);
        tileCount *= tilesAlong.back();
        mostPixels *= tile[i];
    }
    Bytes table, heap;
    std::vector<long long> index(axes.size(), 0);  // the tile's place along each axis
    for (long long t = 0; t < tileCount; ++t) {
        std::vector<long long> first(axes.size()), length(axes.size());
        long long pixels = 1;
        for (size_t i = 0; i < axes.size(); ++i) {
            first[i] = index[i] * tile[i];
            // The last tile along an axis is cut at the image's edge: axis 10, tile 4, place 2
            // starts at 8 and has min(4, 2) = 2 pixels.
            length[i] = std::min(tile[i], axes[i] - first[i]);
            pixels *= length[i];
        }
        std::vector<double> values;
        for (long long p = 0; p < pixels; ++p) {
            // Splits p into a place along each axis of the tile and rebuilds the index in the
            // whole image. With axes {10, 6}, a tile starting at {8, 3} of lengths {2, 3} and p =
            // 3: the first axis gives 8 + 1 = 9, the second (3 + 1) * 10 = 40, so the pixel is 49.
            long long rest = p, at = 0, stride = 1;
            for (size_t i = 0; i < axes.size(); ++i) {
                at += (first[i] + rest % length[i]) * stride;
                rest /= length[i];
                stride *= axes[i];
            }
            values.push_back(value(at));
        }
        Bytes bytes = EncodeValues(bitpix, values);
        // COMPRESSED_DATA counts bytes, UNCOMPRESSED_DATA values; the other column is empty.
        PutInt32(&table, inCompressedData ? static_cast<uint32_t>(bytes.size()) : 0);
        // The offset counts from the heap's start, so it must be taken before this tile's bytes
        // are appended.
        PutInt32(&table, inCompressedData ? static_cast<uint32_t>(heap.size()) : 0);
        PutInt32(&table, inCompressedData ? 0 : static_cast<uint32_t>(pixels));
        PutInt32(&table, inCompressedData ? 0 : static_cast<uint32_t>(heap.size()));
        heap.insert(heap.end(), bytes.begin(), bytes.end());
        // Counts like an odometer: an axis that reaches its end returns to 0 and carries into the
        // next. With {3, 2} tiles, {2, 0} is followed by {0, 1}.
        for (size_t i = 0; i < axes.size() && ++index[i] == tilesAlong[i]; ++i) index[i] = 0;
    }
    std::vector<std::string> cards = {
        StringCard("XTENSION", "BINTABLE"),
        IntCard("BITPIX", 8),
        IntCard("NAXIS", 2),
        IntCard("NAXIS1", 16),
        IntCard("NAXIS2", tileCount),
        IntCard("PCOUNT", static_cast<long long>(heap.size())),
        IntCard("GCOUNT", 1),
        IntCard("TFIELDS", 2),
        StringCard("TTYPE1", "COMPRESSED_DATA"),
        StringCard("TFORM1",
                   "1PB(" +
                       std::to_string(inCompressedData ? mostPixels * std::abs(bitpix) / 8 : 0) +
                       ")"),
        StringCard("TTYPE2", "UNCOMPRESSED_DATA"),
        StringCard("TFORM2", "1P" + std::string(ColumnLetter(bitpix)) + "(" +
                                 std::to_string(mostPixels) + ")"),
        LogicalCard("ZIMAGE", true),
        StringCard("ZCMPTYPE", "NOCOMPRESS"),
        IntCard("ZBITPIX", bitpix),
        IntCard("ZNAXIS", static_cast<long long>(axes.size()))};
    for (size_t i = 0; i < axes.size(); ++i)
        cards.push_back(IntCard("ZNAXIS" + std::to_string(i + 1), axes[i]));
    for (size_t i = 0; i < axes.size(); ++i)
        cards.push_back(IntCard("ZTILE" + std::to_string(i + 1), tile[i]));
    cards.insert(cards.end(), extraCards.begin(), extraCards.end());
    // The heap must touch the last row, because the offsets count from NAXIS1 x NAXIS2; padding
    // therefore comes after the two are joined, and PCOUNT counts the heap without it.
    table.insert(table.end(), heap.begin(), heap.end());
    Bytes hdu = HeaderBytes(cards);
    Bytes data = PadToRecords(table);
    hdu.insert(hdu.end(), data.begin(), data.end());
    return JoinHdus({EmptyPrimary(), hdu});
}

// DP1, DP2 and D2IM1 repeat on purpose: each card holds one "field: value" pair, and EXTVER picks
// the table extension, which the caller has to supply. The polynomial terms are small: 10 pixels
// from CRPIX1 along the first axis, A_2_0 adds 1e-4 * 100 = 0.01 pixel.
std::vector<std::string> LookupDistortedSkyCards() {
    return {StringCard("CTYPE1", "RA---TAN-SIP"),
            StringCard("CTYPE2", "DEC--TAN-SIP"),
            RealCard("CRPIX1", 20.5),
            RealCard("CRPIX2", 15.5),
            RealCard("CRVAL1", 150),
            RealCard("CRVAL2", 30),
            RealCard("CD1_1", -1e-4),
            RealCard("CD1_2", 1e-5),
            RealCard("CD2_1", 1e-5),
            RealCard("CD2_2", 1e-4),
            IntCard("A_ORDER", 2),
            RealCard("A_2_0", 1e-4),
            RealCard("A_1_1", -5e-5),
            IntCard("B_ORDER", 2),
            RealCard("B_0_2", 8e-5),
            StringCard("CPDIS1", "Lookup"),
            StringCard("DP1", "EXTVER: 1"),
            StringCard("DP1", "NAXES: 2"),
            StringCard("DP1", "AXIS.1: 1"),
            StringCard("DP1", "AXIS.2: 2"),
            StringCard("CPDIS2", "Lookup"),
            StringCard("DP2", "EXTVER: 2"),
            StringCard("DP2", "NAXES: 2"),
            StringCard("DP2", "AXIS.1: 1"),
            StringCard("DP2", "AXIS.2: 2"),
            StringCard("D2IMDIS1", "Lookup"),
            StringCard("D2IM1", "EXTVER: 1"),
            StringCard("D2IM1", "NAXES: 2"),
            StringCard("D2IM1", "AXIS.1: 1"),
            StringCard("D2IM1", "AXIS.2: 2")};
}

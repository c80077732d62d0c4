/*
 * Builds FITS data in memory and writes it to plain or gzip files. The card functions lay out one
 * 80-column line each, HeaderBytes joins such lines into 2880-byte records, and MakeFits appends
 * the encoded pixels, padded to the same record size. Gzip and Gunzip convert whole buffers, while
 * FitsFileWriter streams pieces to disk and remembers the first failure until Finish reports it.
 */
#include "support/fits_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

// Longer text is cut at column 80 and shorter text is filled with blanks, so cards can be joined
// without separators.
std::string Card(const std::string &text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

namespace {

// Yields exactly 10 columns: the name cut or padded to 8, then the value indicator, so a value
// starts in column 11.
std::string Keyword(const std::string &key) {
    std::string k = key.substr(0, 8);
    k.resize(8, ' ');
    return k + "= ";
}

std::string WithComment(std::string card, const std::string &comment) {
    if (!comment.empty()) card += " / " + comment;
    return Card(card);
}

// Fills to 20 columns, which ends a number or logical in column 30, the FITS fixed format. Longer
// values are kept whole and run past it.
std::string RightAligned(const std::string &value) {
    return value.size() >= 20 ? value : std::string(20 - value.size(), ' ') + value;
}

}  // namespace

std::string IntCard(const std::string &key, long long value, const std::string &comment) {
    return WithComment(Keyword(key) + RightAligned(std::to_string(value)), comment);
}

// 17 significant digits let a double be read back exactly. A result with neither point nor
// exponent gets a point, so 2 becomes "2." and stays a real, not an integer.
std::string RealCard(const std::string &key, double value, const std::string &comment) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", value);
    std::string v = text;
    if (v.find_first_of(".E") == std::string::npos) v += ".";
    return WithComment(Keyword(key) + RightAligned(v), comment);
}

// Rounds to the given number of significant digits: 2000 with 6 gives "2000.0", 1234567 with 3
// gives "1.23E+06".
std::string RealCard(const std::string &key, double value, int digits, const std::string &comment) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    std::string v = text;
    if (v.find_first_of(".E") == std::string::npos) v += ".0";
    return WithComment(Keyword(key) + RightAligned(v), comment);
}

std::string StringCard(const std::string &key, const std::string &value,
                       const std::string &comment) {
    std::string v;
    // A quote inside a FITS string is written twice. Padding to 8 comes after the doubling, so
    // O'HARA becomes 'O''HARA ' with one blank.
    for (char c : value) v += c == '\'' ? std::string("''") : std::string(1, c);
    if (v.size() < 8) v.resize(8, ' ');
    return WithComment(Keyword(key) + "'" + v + "'", comment);
}

std::string LogicalCard(const std::string &key, bool value) {
    return Card(Keyword(key) + RightAligned(value ? "T" : "F"));
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes HeaderBytes(const std::vector<std::string> &cards, bool withEnd) {
    std::string text;
    for (const std::string &c : cards) text += Card(c);
    if (withEnd) text += Card("END");
    // Rounds up to whole records of 36 cards: 37 cards are 2960 bytes and fill 2 records, 5760
    // bytes. Header padding is blanks, whereas PadToRecords uses zeros for data.
    size_t records = (text.size() + 2879) / 2880;
    text.resize(records * 2880, ' ');
    return Bytes(text.begin(), text.end());
}

Bytes EncodeValues(int bitpix, const std::vector<double> &values) {
    Bytes out;
    // Emits the highest byte first, as FITS requires, whatever the host's byte order: 258 in 2
    // bytes becomes 01 02.
    auto put = [&out](uint64_t bits, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    };
    for (double v : values) {
        switch (bitpix) {
        case 8: put(static_cast<uint8_t>(static_cast<int>(v)), 1); break;
        // Goes through the signed type because converting a negative double straight to unsigned
        // is undefined; -1 gives FF FF. Fractions are dropped, and v must fit the signed type.
        case 16: put(static_cast<uint16_t>(static_cast<int16_t>(v)), 2); break;
        case 32: put(static_cast<uint32_t>(static_cast<int32_t>(v)), 4); break;
        case -32: {
            float f = static_cast<float>(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put(bits, 4);
            break;
        }
        case -64: {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            put(bits, 8);
            break;
        }
        default: throw std::invalid_argument("EncodeValues: bitpix");
        }
    }
    return out;
}

Bytes PadToRecords(Bytes data) {
    data.resize((data.size() + 2879) / 2880 * 2880, 0);
    return data;
}

std::vector<std::string> BasicCards(int bitpix, const std::vector<long long> &axes) {
    std::vector<std::string> cards = {LogicalCard("SIMPLE", true), IntCard("BITPIX", bitpix),
                                      IntCard("NAXIS", static_cast<long long>(axes.size()))};
    // Axis keywords count from 1 and follow NAXIS directly, the order FITS demands; MakeFits
    // therefore adds its extra cards after these.
    for (size_t i = 0; i < axes.size(); ++i)
        cards.push_back(IntCard("NAXIS" + std::to_string(i + 1), axes[i]));
    return cards;
}

Bytes MakeFits(int bitpix, const std::vector<long long> &axes,
               const std::function<double(long long)> &value,
               const std::vector<std::string> &extraCards) {
    std::vector<std::string> cards = BasicCards(bitpix, axes);
    cards.insert(cards.end(), extraCards.begin(), extraCards.end());
    Bytes out = HeaderBytes(cards);
    long long count = 1;
    // An axis of 0 or less counts as 1 here though its card keeps the given number, and an empty
    // axes list still yields one value, hence one data record.
    for (long long n : axes) count *= n > 0 ? n : 1;
    std::vector<double> values(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) values[static_cast<size_t>(i)] = value(i);
    Bytes data = PadToRecords(EncodeValues(bitpix, values));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Gzip(const Bytes &data, const GzipOptions &options) {
    // Adding 16 to the 15 window bits selects a gzip wrapper instead of a zlib one.
    z_stream z{};
    if (deflateInit2(&z, options.level, Z_DEFLATED, 15 + 16, 9, options.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    gz_header header{};
    // zlib keeps only pointers to these header fields and reads them during deflate, so the copies
    // must live until that call is done.
    std::string name = options.name, comment = options.comment;
    Bytes extra = options.extra;
    header.os = 3;
    if (!name.empty()) header.name = reinterpret_cast<Bytef *>(&name[0]);
    if (!comment.empty()) header.comment = reinterpret_cast<Bytef *>(&comment[0]);
    if (!extra.empty()) {
        header.extra = extra.data();
        header.extra_len = static_cast<uInt>(extra.size());
    }
    deflateSetHeader(&z, &header);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 1024);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The whole stream is made in one call, so out must have room for all of it; any result but
    // Z_STREAM_END throws.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Gunzip(const Bytes &data) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
    Bytes out;
    unsigned char chunk[65536];
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int rc;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Keeps only the part of chunk filled in this round. Truncated input ends the loop with an
        // error code and throws below; bytes after the first gzip member are not decoded.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("inflate");
    return out;
}

// Failure to open does not throw: ok_ turns false, later writes do nothing and Finish returns
// false.
FitsFileWriter::FitsFileWriter(const std::string &path, int gzipLevel) {
    if (gzipLevel == kPlain) {
        plain_ = std::fopen(path.c_str(), "wb");
        ok_ = plain_ != nullptr;
    } else {
        const std::string mode = "wb" + std::to_string(gzipLevel);
        gz_ = gzopen(path.c_str(), mode.c_str());
        ok_ = gz_ != nullptr;
    }
}

// Closes only what Finish has not already closed, and adds no padding.
FitsFileWriter::~FitsFileWriter() {
    if (plain_) std::fclose(plain_);
    if (gz_) gzclose(gz_);
}

void FitsFileWriter::Write(const Bytes &bytes) { Write(bytes.data(), bytes.size()); }

void FitsFileWriter::Write(const void *data, size_t size) {
    if (!ok_ || size == 0) return;
    if (plain_) {
        ok_ = std::fwrite(data, 1, size, plain_) == size;
    } else {
        // gzwrite takes an unsigned count: large pieces go in steps.
        const char *p = static_cast<const char *>(data);
        for (size_t left = size; ok_ && left > 0;) {
            // At most 2^30 bytes per step also keeps gzwrite's int result comparable with step.
            const unsigned step = left > (1u << 30) ? 1u << 30 : static_cast<unsigned>(left);
            ok_ = gzwrite(gz_, p, step) == static_cast<int>(step);
            p += step;
            left -= step;
        }
    }
    // Counts bytes before compression, which is what Finish pads by.
    written_ += size;
}

bool FitsFileWriter::Finish() {
    // The outer remainder turns a full 2880 into 0, so complete records get no padding; 2881 bytes
    // written get 2879 zeros.
    Write(Bytes(static_cast<size_t>((2880 - written_ % 2880) % 2880), 0));
    // The close stands before ok_ so that it runs even after a failed write; buffered data may
    // fail only here.
    if (plain_) ok_ = std::fclose(plain_) == 0 && ok_;
    if (gz_) ok_ = gzclose(gz_) == Z_OK && ok_;
    plain_ = nullptr;
    gz_ = nullptr;
    return ok_;
}

#include "support/fits_fixture.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nebulite-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string &name) const { return path_ + "/" + name; }

void WriteBytes(const std::string &path, const Bytes &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string &path, const std::string &text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string &path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint32_t Le32(const Bytes &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Card(const std::string &text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

namespace {

std::string Keyword(const std::string &key) {
    std::string k = key.substr(0, 8);
    k.resize(8, ' ');
    return k + "= ";
}

std::string WithComment(std::string card, const std::string &comment) {
    if (!comment.empty()) card += " / " + comment;
    return Card(card);
}

std::string RightAligned(const std::string &value) {
    return value.size() >= 20 ? value : std::string(20 - value.size(), ' ') + value;
}

}  // namespace

std::string IntCard(const std::string &key, long long value, const std::string &comment) {
    return WithComment(Keyword(key) + RightAligned(std::to_string(value)), comment);
}

std::string RealCard(const std::string &key, double value, const std::string &comment) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", value);
    std::string v = text;
    if (v.find_first_of(".E") == std::string::npos) v += ".";
    return WithComment(Keyword(key) + RightAligned(v), comment);
}

std::string StringCard(const std::string &key, const std::string &value,
                       const std::string &comment) {
    std::string v;
    for (char c : value) v += c == '\'' ? std::string("''") : std::string(1, c);
    if (v.size() < 8) v.resize(8, ' ');
    return WithComment(Keyword(key) + "'" + v + "'", comment);
}

std::string LogicalCard(const std::string &key, bool value) {
    return Card(Keyword(key) + RightAligned(value ? "T" : "F"));
}

Bytes HeaderBytes(const std::vector<std::string> &cards, bool withEnd) {
    std::string text;
    for (const std::string &c : cards) text += Card(c);
    if (withEnd) text += Card("END");
    size_t records = (text.size() + 2879) / 2880;
    text.resize(records * 2880, ' ');
    return Bytes(text.begin(), text.end());
}

Bytes EncodeValues(int bitpix, const std::vector<double> &values) {
    Bytes out;
    auto put = [&out](uint64_t bits, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    };
    for (double v : values) {
        switch (bitpix) {
        case 8: put(static_cast<uint8_t>(static_cast<int>(v)), 1); break;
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
    for (long long n : axes) count *= n > 0 ? n : 1;
    std::vector<double> values(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) values[static_cast<size_t>(i)] = value(i);
    Bytes data = PadToRecords(EncodeValues(bitpix, values));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Gzip(const Bytes &data, const GzipOptions &options) {
    z_stream z{};
    if (deflateInit2(&z, options.level, Z_DEFLATED, 15 + 16, 9, options.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    gz_header header{};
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
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("inflate");
    return out;
}

#include "display/png.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

int16_t WriteIndexedPng(const std::string &path, int32_t width, int32_t height, int32_t stride,
                        const uint8_t *bottomUp, const uint8_t *rgb, int32_t colors) {
    if (width <= 0 || height <= 0 || stride < width || !bottomUp || !rgb || colors < 1 ||
        colors > 256)
        return 0;
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filter, no interlace
    Chunk(file, "IHDR", header);
    Chunk(file, "PLTE", std::vector<uint8_t>(rgb, rgb + 3 * colors));

    // Rows top first, each after its filter byte 0 (none).
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return 0;
    std::vector<uint8_t> row(static_cast<size_t>(width) + 1), packed;
    std::vector<uint8_t> piece(1 << 16);
    int rc = Z_OK;
    for (int32_t y = 0; y < height && rc == Z_OK; ++y) {
        row[0] = 0;
        const uint8_t *src = bottomUp + static_cast<int64_t>(height - 1 - y) * stride;
        std::copy(src, src + width, row.begin() + 1);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            rc = deflate(&z, flush);
            packed.insert(packed.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0 && rc == Z_OK);
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return 0;
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});

    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    size_t written = std::fwrite(file.data(), 1, file.size(), f);
    bool ok = written == file.size() && !std::ferror(f);
    if (std::fclose(f) != 0) ok = false;
    return ok ? 1 : 0;
}

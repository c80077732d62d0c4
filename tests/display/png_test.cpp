#include "display/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pixels/planerows.h"
#include "support/file_limit.h"
#include "support/fits_fixture.h"

namespace {

uint32_t Get32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Png {
    uint32_t width = 0, height = 0;
    Bytes palette, pixels;  // pixels: the filtered rows, top first
    bool crcOk = true;
};

// Reads back what WriteIndexedPng writes: chunks, CRCs, and the inflated rows.
Png Parse(const Bytes &file) {
    Png png;
    Bytes idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t n = Get32(file, at);
        std::string type(file.begin() + at + 4, file.begin() + at + 8);
        uLong crc = crc32(0L, file.data() + at + 4, n + 4);
        png.crcOk = png.crcOk && crc == Get32(file, at + 8 + n);
        const uint8_t *data = file.data() + at + 8;
        if (type == "IHDR") {
            png.width = Get32(file, at + 8);
            png.height = Get32(file, at + 12);
        } else if (type == "PLTE") {
            png.palette.assign(data, data + n);
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + n);
        }
        at += 12 + n;
    }
    png.pixels.resize(png.height * (png.width + 1));
    uLongf size = png.pixels.size();
    // Z_OK only when the stream ends where it should and its Adler-32 holds.
    if (uncompress(png.pixels.data(), &size, idat.data(), idat.size()) != Z_OK ||
        size != png.pixels.size())
        png.pixels.clear();
    return png;
}

}  // namespace

TEST(Png, BottomRowOfTheBitmapIsTheBottomOfThePicture) {
    TempDir dir;
    // 3 x 2 picture in rows of 4 bytes; bottom row 1 2 3, top row 4 5 6.
    const uint8_t bitmap[] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint8_t> rgb(3 * 128);
    for (int i = 0; i < 128; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(2 * i);
    ASSERT_EQ(WriteIndexedPng(dir.File("p.png"), 3, 2, 4, bitmap, rgb.data(), 128), 1);
    Bytes file = ReadBytes(dir.File("p.png"));
    ASSERT_EQ(Bytes(file.begin(), file.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    Png png = Parse(file);
    EXPECT_TRUE(png.crcOk);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.palette, Bytes(rgb.begin(), rgb.end()));
    EXPECT_EQ(png.pixels, (Bytes{0, 4, 5, 6, 0, 1, 2, 3}));
}

// A picture of several deflate blocks (rows of 701 bytes, 1200 of them) reads back whole,
// and the file is the same whatever the threads.
TEST(Png, LargePicturesAreTheSameOnEveryThreadCount) {
    TempDir dir;
    const int32_t width = 700, height = 1200, stride = 704;
    std::vector<uint8_t> bitmap(size_t(stride) * height);
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(1 + (i * 7919 / 13) % 127);
    std::vector<uint8_t> rgb(3 * 128, 9);
    Bytes files[2];
    for (int threads : {1, 3}) {
        SetRowThreads(threads, 0);
        const std::string path = dir.File("p" + std::to_string(threads) + ".png");
        ASSERT_EQ(WriteIndexedPng(path, width, height, stride, bitmap.data(), rgb.data(), 128), 1);
        files[threads == 1 ? 0 : 1] = ReadBytes(path);
    }
    SetRowThreads(0, 0);
    EXPECT_EQ(files[0], files[1]);
    Png png = Parse(files[1]);
    EXPECT_TRUE(png.crcOk);
    ASSERT_EQ(png.pixels.size(), size_t(height) * (width + 1));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = png.pixels.data() + int64_t{y} * (width + 1);
        ASSERT_EQ(row[0], 0) << y;
        const uint8_t *src = bitmap.data() + int64_t{height - 1 - y} * stride;
        ASSERT_TRUE(std::equal(src, src + width, row + 1)) << "row " << y;
    }
}

// Pictures whose blocks (of about 256 KiB of filtered rows) meet every boundary: a row wider
// than a block, one row, a width no multiple of 4 with more blocks than threads and a short
// last block, bytes that do not compress (stored blocks), one colour (long runs). Each reads
// back whole through zlib (CRCs, the stream's end and its Adler-32), and the file is the same
// on 1 thread and on 4.
TEST(Png, EveryShapeReadsBackWholeOnEveryThreadCount) {
    enum Fill { kNoise, kRandomBytes, kOneColour };
    struct Case {
        const char *name;
        int32_t width, height, stride;
        Fill fill;
    };
    const Case cases[] = {{"rows wider than a block", 300001, 2, 300004, kNoise},
                          {"one row", 5, 1, 8, kNoise},
                          {"odd width, short last block", 997, 262 * 11 + 7, 1000, kNoise},
                          {"bytes that do not compress", 1021, 600, 1024, kRandomBytes},
                          {"one colour", 4096, 400, 4096, kOneColour}};
    TempDir dir;
    std::vector<uint8_t> rgb(3 * 256, 7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bitmap(size_t(c.stride) * c.height);
        std::mt19937 random(17);
        for (size_t i = 0; i < bitmap.size(); ++i)
            bitmap[i] = c.fill == kOneColour     ? 5
                        : c.fill == kRandomBytes ? uint8_t(random())
                                                 : uint8_t(1 + (i * 7919 / 13) % 127);
        Bytes files[2];
        for (int k = 0; k < 2; ++k) {
            SetRowThreads(k == 0 ? 1 : 4, 0);
            const std::string path = dir.File("p" + std::to_string(k) + ".png");
            ASSERT_EQ(WriteIndexedPng(path, c.width, c.height, c.stride, bitmap.data(), rgb.data(),
                                      256),
                      1);
            files[k] = ReadBytes(path);
        }
        SetRowThreads(0, 0);
        EXPECT_EQ(files[0], files[1]);
        Png png = Parse(files[1]);
        EXPECT_TRUE(png.crcOk);
        ASSERT_EQ(png.pixels.size(), size_t(c.height) * (c.width + 1));
        for (int32_t y = 0; y < c.height; ++y) {
            const uint8_t *row = png.pixels.data() + int64_t{y} * (c.width + 1);
            ASSERT_EQ(row[0], 0) << y;
            const uint8_t *src = bitmap.data() + int64_t{c.height - 1 - y} * c.stride;
            ASSERT_TRUE(std::equal(src, src + c.width, row + 1)) << "row " << y;
        }
    }
}

TEST(Png, FailsOnPathsItCannotWrite) {
    const uint8_t bitmap[4] = {0};
    const uint8_t rgb[3] = {0};
    EXPECT_EQ(WriteIndexedPng("/nonexistent/dir/p.png", 1, 1, 4, bitmap, rgb, 1), 0);
    EXPECT_EQ(WriteIndexedPng("/dev/full", 1, 1, 4, bitmap, rgb, 1), 0);
    EXPECT_EQ(WriteIndexedPng("/tmp/x.png", 0, 1, 4, bitmap, rgb, 1), 0);
}

// A full disk, before the first rows or at the last chunk, leaves the older file as it was
// and no temporary file beside it.
TEST(Png, AFailedExportLeavesTheOlderFileAsItWas) {
    TempDir dir;
    const std::string path = dir.File("old.png");
    const Bytes older(3000, 0xEE);
    const int32_t width = 700, height = 1200, stride = 704;
    std::vector<uint8_t> bitmap(size_t(stride) * height);
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(1 + (i * 7919 / 13) % 127);
    std::vector<uint8_t> rgb(3 * 128, 9);
    ASSERT_EQ(WriteIndexedPng(dir.File("whole.png"), width, height, stride, bitmap.data(),
                              rgb.data(), 128),
              1);
    const rlim_t whole = ReadBytes(dir.File("whole.png")).size();
    std::filesystem::remove(dir.File("whole.png"));
    for (rlim_t limit : {rlim_t{100}, whole / 2, whole - 5}) {
        SCOPED_TRACE(limit);
        WriteBytes(path, older);
        {
            ScopedFileSizeLimit full(limit);
            EXPECT_EQ(WriteIndexedPng(path, width, height, stride, bitmap.data(), rgb.data(), 128),
                      0);
        }
        EXPECT_TRUE(ReadBytes(path) == older);
        int entries = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir.File("")))
            entries += !e.is_directory();
        EXPECT_EQ(entries, 1);
    }
    ASSERT_EQ(WriteIndexedPng(path, width, height, stride, bitmap.data(), rgb.data(), 128), 1);
    EXPECT_EQ(ReadBytes(path).size(), whole);
}

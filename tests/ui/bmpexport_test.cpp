#include "ui/bmpexport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/colors.h"
#include "display/dib.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/file_limit.h"
#include "support/fits_fixture.h"

namespace {

// Pixel k of the test pictures: no period that divides the writer's chunks.
uint8_t PixelValue(int64_t k) { return static_cast<uint8_t>((k * 2654435761u) >> 25 & 0x7F); }

// A slot's display record with a W x H bitmap laid out as the load does it, in grey with
// the shown colours exported.
struct SavedBitmap {
    SavedBitmap(int32_t w, int32_t h) {
        std::memset(&display, 0, sizeof display);
        display.bitmapWidth = w;
        display.bitmapHeight = h;
        display.colorCount = 128;
        FillBitmapFileHeader(&display);
        display.dibSlot = MemAlloc(DibBytes(display.fileHeader));
        uint8_t *dib = static_cast<uint8_t *>(MemLock(display.dibSlot));
        WriteDibHeader(dib, w, h);
        for (int64_t k = 0; k < int64_t(w) * h; ++k) DibPixels(dib)[k] = PixelValue(k);
        MemUnlock(display.dibSlot);
        GrayTable(&display);
        ExportColorTable(display.dibSlot, 128, 128, 128, display.red, display.green, display.blue);
    }
    ~SavedBitmap() { MemFree(display.dibSlot); }
    DisplayRecord display;
};

void Le(Bytes &out, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The file a W x H grey bitmap must give, written out field by field.
Bytes ExpectedFile(uint32_t w, uint32_t h) {
    Bytes out = {'B', 'M'};
    Le(out, 566 + w * h, 4);
    Le(out, 0, 2);
    Le(out, 0, 2);
    Le(out, 566, 4);
    Le(out, 40, 4);
    Le(out, w, 4);
    Le(out, h, 4);
    Le(out, 1, 2);
    Le(out, 8, 2);
    Le(out, 0, 4);
    Le(out, w * h, 4);
    Le(out, 0, 4);
    Le(out, 0, 4);
    Le(out, 128, 4);
    Le(out, 128, 4);
    for (int j = 0; j < 128; ++j) {
        uint8_t v = j == 0 ? 255 : static_cast<uint8_t>(2 * j);  // blank is white in files
        out.insert(out.end(), {v, v, v, 0});
    }
    for (int64_t k = 0; k < int64_t(w) * h; ++k) out.push_back(PixelValue(k));
    return out;
}

}  // namespace

TEST(BitmapExport, FilesByteForByte) {
    const struct {
        const char *name;
        int32_t w, h;
        size_t size;
        int64_t older;  // bytes of an older file there, which the picture replaces; -1: none
    } cases[] = {
        {"100 x 75 image over a longer file", 100, 76, 8166, 8166 + 5000},
        {"1023 x 1023 image: 32 whole chunks and 584 bytes", 1024, 1024, 1049142, 1049142},
        {"40000 x 10 image: sides past 16 bits", 40000, 10, 400566, 1000},
        {"a new file", 100, 76, 8166, -1},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SavedBitmap bitmap(c.w, c.h);
        ScopedRecordingPlatform rec;
        std::string path = dir.File("nebulite.bmp");
        std::remove(path.c_str());
        if (c.older >= 0) WriteBytes(path, Bytes(static_cast<size_t>(c.older), 0xEE));
        EXPECT_EQ(WriteBitmapFile(&bitmap.display, path.c_str()), 1);
        Bytes file = ReadBytes(path);
        EXPECT_EQ(file.size(), c.size);
        EXPECT_TRUE(file == ExpectedFile(c.w, c.h));
        EXPECT_TRUE(rec->events.empty());
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(MemLockCount(bitmap.display.dibSlot), 0);
    }
}

TEST(BitmapExport, UncreatableFileIsNamed) {
    TempDir dir;
    SavedBitmap bitmap(4, 2);
    ScopedRecordingPlatform rec;
    std::string path = dir.File("no-such-folder/nebulite.bmp");
    EXPECT_EQ(WriteBitmapFile(&bitmap.display, path.c_str()), 0);
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].kind, "message");
    EXPECT_EQ(rec->events[0].caption, "Nebulite");
    EXPECT_EQ(rec->events[0].text, "Error creating file " + path);
    EXPECT_EQ(rec->events[0].style, MB_OK);
    EXPECT_EQ(FileSlotsInUse(), 0);
}

TEST(BitmapExport, BitmapsPastTheFilesSizeFieldAreRefused) {
    TempDir dir;
    DisplayRecord display{};
    display.bitmapWidth = 70000;  // 4.9 GB: more than a BMP file's size field counts
    display.bitmapHeight = 70000;
    FillBitmapFileHeader(&display);
    EXPECT_EQ(display.fileHeader.bfSize, UINT32_MAX);
    ScopedRecordingPlatform rec;
    const std::string path = dir.File("huge.bmp");
    EXPECT_EQ(WriteBitmapFile(&display, path.c_str()), 0);
    const std::string refusal = "Bitmap of 70000 x 70000 pixels is too large for a BMP file";
    EXPECT_EQ(rec->Texts("message"), std::vector<std::string>{refusal});
    EXPECT_EQ(rec->events.at(0).caption, "Nebulite");
    EXPECT_FALSE(std::ifstream(path).good());  // nothing created
    EXPECT_TRUE(BmpFileFits(65535, 65535));
    EXPECT_FALSE(BmpFileFits(65536, 65536));
}

TEST(BitmapExport, LaterFailuresReturnZeroWithoutABox) {
    TempDir dir;
    const struct {
        const char *name;
        int16_t w, h;
        std::string path;
        bool dropBitmap;  // dibSlot 0
        bool shortBlock;  // the header promises more than the block holds
    } cases[] = {
        {"disk full in the middle of the pixels", 1024, 1024, "/dev/full", false, false},
        {"disk full shows only at the close", 4, 2, "/dev/full", false, false},
        {"no bitmap", 4, 2, dir.File("a.bmp"), true, false},
        {"header larger than the bitmap", 4, 2, dir.File("b.bmp"), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SavedBitmap bitmap(c.w, c.h);
        DisplayRecord display = bitmap.display;
        if (c.dropBitmap) display.dibSlot = 0;
        if (c.shortBlock) display.fileHeader.bfSize += 1;
        ScopedRecordingPlatform rec;
        EXPECT_EQ(WriteBitmapFile(&display, c.path.c_str()), 0);
        EXPECT_TRUE(rec->events.empty());
        EXPECT_EQ(FileSlotsInUse(), 0);  // a failed close keeps no slot
        EXPECT_EQ(MemLockCount(bitmap.display.dibSlot), 0);
    }
}

TEST(BitmapExport, AFailedSaveLeavesTheOlderFileAsItWas) {
    TempDir dir;
    const std::string path = dir.File("old.bmp");
    const Bytes older(3000, 0xEE);
    const struct {
        const char *name;
        int16_t w, h;
        rlim_t limit;     // the disk is full past this many bytes of a file
        bool shortBlock;  // the header promises more than the block holds
    } cases[] = {
        {"disk full in the middle of the pixels", 1024, 1024, 200000, false},
        {"disk full shows only at the close", 40, 20, 100, false},
        {"header larger than the bitmap", 4, 2, RLIM_INFINITY, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, older);
        SavedBitmap bitmap(c.w, c.h);
        DisplayRecord display = bitmap.display;
        if (c.shortBlock) display.fileHeader.bfSize += 1;
        ScopedRecordingPlatform rec;
        {
            ScopedFileSizeLimit full(c.limit);
            EXPECT_EQ(WriteBitmapFile(&display, path.c_str()), 0);
        }
        EXPECT_TRUE(rec->events.empty());
        EXPECT_TRUE(ReadBytes(path) == older);
        int entries = 0;  // no temporary file is left beside it
        for (const auto &e : std::filesystem::directory_iterator(dir.File("")))
            entries += !e.is_directory();
        EXPECT_EQ(entries, 1);
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(MemLockCount(bitmap.display.dibSlot), 0);
    }
}

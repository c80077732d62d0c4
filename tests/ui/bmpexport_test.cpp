#include "ui/bmpexport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cmath>

#include "display/colors.h"
#include "display/dib.h"
#include "fits/image.h"
#include "fits/loaddriver.h"
#include "pixels/planerows.h"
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

// A picture of file as the viewer loads it into slot 0, written to out either as Save BMP
// writes the slot's bitmap or with its rows written as they are rendered. Returns the texts
// of the boxes shown, the write's result last.
struct ShownPicture {
    int plane = 0;
    int16_t mapping = 0, flip = 0;
    float low = 0, high = 0;  // a range of the user's when not both 0
};
std::vector<std::string> ExportSlotPicture(const std::string &file, const ShownPicture &o,
                                           bool asRendered, const std::string &out) {
    ScopedRecordingPlatform rec;
    InitImageSlots();
    ImageRecord &ir = imageRecords[0];
    DisplayRecord &dr = displayRecords[0];
    std::strcpy(ir.fileName, file.c_str());
    dr.plane = o.plane;
    dr.mapping = o.mapping;
    dr.flip = o.flip;
    dr.rangeLow = o.low;
    dr.rangeHigh = o.high;
    GrayTable(&dr);
    FlameTable(&dr);
    int16_t written = 0;
    BitmapFileRows rows(0);
    if (asRendered) {
        EXPECT_TRUE(rows.Open(out.c_str()));
        if (FITS2DIBRows(&ir, &dr, &rows) == kLoadDone && ir.loaded) {
            EXPECT_EQ(MemSize(dr.dibSlot), kDibPixelsOffset);  // no bitmap held whole
            ExportColorTable(dr.dibSlot, 100, 150, 128, dr.red, dr.green, dr.blue);
            written = rows.Finish(&dr, out.c_str());
        }
    } else if (FITS2DIB(&ir, &dr, nullptr, nullptr, 0) == kLoadDone && ir.loaded) {
        ExportColorTable(dr.dibSlot, 100, 150, 128, dr.red, dr.green, dr.blue);
        written = WriteBitmapFile(&dr, out.c_str());
    }
    FreeImageSlots(KillImage);
    std::vector<std::string> said;
    for (const RecordingPlatform::Event &e : rec->events)
        if (e.kind == "error" || e.kind == "message") said.push_back(e.text);
    said.push_back(std::to_string(written));
    return said;
}

// The row threads of the passes, for the length of a scope: n, each worth 4096 pixels.
struct ExportThreads {
    explicit ExportThreads(int n) { SetRowThreads(n, 4096); }
    ~ExportThreads() { SetRowThreads(0, 0); }
};

}  // namespace

// Rows written to the file as they are rendered, by one thread or several, whatever the
// picture's padding, flip, mapping and blanks: the file Save BMP writes of the slot's bitmap.
TEST(BitmapExport, RowsWrittenAsRenderedGiveTheFileOfTheSlotsBitmap) {
    TempDir dir;
    // Padding columns and an odd height; the second plane blank and NaN throughout. Planes of
    // more than kPlaneCopyPixels are mapped from the file by the threads; the smaller float
    // planes from the copy that the range pass keeps.
    WriteBytes(
        dir.File("short.fit"),
        MakeFits(16, {1027, 1031, 2},
                 [](long long i) { return i < 1027 * 1031 ? (i * 7919) % 60001 - 30000 : -5; },
                 {IntCard("BLANK", -5), RealCard("BSCALE", 2.0), RealCard("BZERO", 30000.0)}));
    WriteBytes(dir.File("float.fit"), MakeFits(-32, {640, 257, 2}, [](long long i) {
                   return i >= 640 * 257 || i % 97 == 0 ? NAN : std::sin(i * 0.001) * 1e4;
               }));
    const struct {
        const char *name, *file;
        ShownPicture shown;
    } cases[] = {
        {"scaled integers", "short.fit", {}},
        {"flipped", "short.fit", {0, 0, 1, 0, 0}},
        {"equalised and flipped", "short.fit", {0, 2, 1, 0, 0}},
        {"square root in a range of the user's", "short.fit", {0, 1, 0, 29000, 60000}},
        {"a blank plane", "short.fit", {1, 0, 0, 0, 0}},
        {"floats with NaN", "float.fit", {}},
        {"floats equalised", "float.fit", {0, 2, 0, 0, 0}},
        {"a plane with no finite value", "float.fit", {1, 0, 1, 0, 0}},
    };
    for (int threads : {1, 5}) {
        const ExportThreads set(threads);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            const std::string file = dir.File(c.file);
            const std::vector<std::string> saved = ExportSlotPicture(file, c.shown, false,
                                                                     dir.File("a.bmp"));
            const std::vector<std::string> rendered = ExportSlotPicture(file, c.shown, true,
                                                                        dir.File("b.bmp"));
            EXPECT_EQ(rendered, saved);
            EXPECT_EQ(saved.back(), "1");
            EXPECT_TRUE(ReadBytes(dir.File("b.bmp")) == ReadBytes(dir.File("a.bmp")));
        }
    }
    int entries = 0;  // no temporary file is left beside them
    for (const auto &e : std::filesystem::directory_iterator(dir.File("")))
        entries += !e.is_directory();
    EXPECT_EQ(entries, 4);
}

// Rows that cannot all be written leave the older file as it was; a device is no file to
// write so (Save BMP writes it directly).
TEST(BitmapExport, RowsThatCannotBeWrittenLeaveTheOlderFile) {
    TempDir dir;
    WriteBytes(dir.File("in.fit"), MakeFits(16, {2000, 700}, [](long long i) { return i % 3001; }));
    const std::string path = dir.File("old.bmp");
    const Bytes older(3000, 0xEE);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ExportThreads set(threads);
        WriteBytes(path, older);
        std::vector<std::string> said;
        {
            ScopedFileSizeLimit full(400000);
            said = ExportSlotPicture(dir.File("in.fit"), {}, true, path);
        }
        EXPECT_EQ(said, std::vector<std::string>{"0"});
        EXPECT_TRUE(ReadBytes(path) == older);
        int entries = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir.File("")))
            entries += !e.is_directory();
        EXPECT_EQ(entries, 2);
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
    BitmapFileRows device(0);
    EXPECT_FALSE(device.Open("/dev/null"));
    EXPECT_EQ(FileSlotsInUse(), 0);
}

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

// nebulite --export, run as a program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/colorbar.h"
#include "display/colors.h"
#include "display/render.h"
#include "display/scale.h"
#include "support/fits_fixture.h"
#include "support/run_program.h"

namespace {

uint32_t Be32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// A decoded 8-bit indexed PNG: palette and rows top first.
struct DecodedPng {
    uint32_t width = 0, height = 0;
    Bytes palette;
    std::vector<Bytes> rows;
};

bool DecodePng(const Bytes &file, DecodedPng *png) {
    if (file.size() < 8 || file[0] != 0x89 || file[1] != 'P') return false;
    Bytes packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t n = Be32(file, at);
        std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        Bytes data(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + n);
        if (type == "IHDR") {
            png->width = Be32(data, 0);
            png->height = Be32(data, 4);
            if (data[8] != 8 || data[9] != 3) return false;
        } else if (type == "PLTE") {
            png->palette = data;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data.begin(), data.end());
        }
        at += 12 + n;
    }
    Bytes raw(size_t(png->height) * (png->width + 1));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) return false;
    for (uint32_t y = 0; y < png->height; ++y) {
        const uint8_t *row = raw.data() + size_t(y) * (png->width + 1);
        if (row[0] != 0) return false;  // no filter
        png->rows.emplace_back(row + 1, row + 1 + png->width);
    }
    return true;
}

// A 6 x 3 image: row y holds 20 y + 3 x, so 0 .. 55.
Bytes SmallImage() {
    return MakeFits(16, {6, 3}, [](long long i) { return double(i / 6 * 20 + i % 6 * 3); });
}

}  // namespace

TEST(Export, BitmapFileAsSaveBmpWritesIt) {
    TempDir dir;
    WriteBytes(dir.File("in.fit"), SmallImage());
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--export", dir.File("out.bmp"), dir.File("in.fit"),
                                                "--range", "0", "127"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Bytes bmp = ReadBytes(dir.File("out.bmp"));
    // 8 x 4 pixels after the 566 bytes of headers and colours.
    ASSERT_EQ(bmp.size(), 566u + 32);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 598u);
    EXPECT_EQ(Le32(bmp, 10), 566u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 8u);
    EXPECT_EQ(Le32(bmp, 22), 4u);
    EXPECT_EQ(Le32(bmp, 46), 128u);
    EXPECT_EQ(Le32(bmp, 54), 0x00FFFFFFu);  // entry 0, blank and padding, white in the file
    // The grey table seen through the start-up brightness and contrast of 127.
    for (int16_t j = 1; j < 128; ++j)
        EXPECT_EQ(Le32(bmp, 54 + 4 * size_t(j)),
                  uint32_t(2 * ShownEntry(j, 127, 127, 128)) * 0x010101u)
            << j;
    const Bytes rows(bmp.begin() + 566, bmp.end());
    // v + 0.5 truncated, at least 1; the first FITS row at the bottom, the padding row on top.
    const Bytes want = {1,  3,  6,  9,  12, 15, 0, 0,  //
                        20, 23, 26, 29, 32, 35, 0, 0,  //
                        40, 43, 46, 49, 52, 55, 0, 0,  //
                        0,  0,  0,  0,  0,  0,  0, 0};
    EXPECT_EQ(rows, want);
}

TEST(Export, PngShowsTheSamePicture) {
    TempDir dir;
    Bytes image = MakeFits(-32, {37, 21}, [](long long i) { return double((i * 7919) % 1000); });
    WriteBytes(dir.File("in.fiz"), Gzip(image));
    struct Case {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {{"automatic linear, grey", {}},
                 {"flipped flame, brighter",
                  {"--flip", "--colors", "flame", "--brightness", "180"}},
                 {"reversed contour, histogram",
                  {"--mapping", "histeq", "--colors", "contour", "--reverse", "--contrast", "60"}},
                 {"square root over a range", {"--mapping", "nonlinear", "--range", "100", "900"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> bmpArgs = {"--export", dir.File("out.bmp"), dir.File("in.fiz")};
        std::vector<std::string> pngArgs = {"--export", dir.File("out.png"), dir.File("in.fiz")};
        bmpArgs.insert(bmpArgs.end(), c.options.begin(), c.options.end());
        pngArgs.insert(pngArgs.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunProgram(NEBULITE_EXE, bmpArgs).status, 0);
        ProgramResult r = RunProgram(NEBULITE_EXE, pngArgs);
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes bmp = ReadBytes(dir.File("out.bmp"));
        DecodedPng png;
        ASSERT_TRUE(DecodePng(ReadBytes(dir.File("out.png")), &png));
        const uint32_t width = Le32(bmp, 18), height = Le32(bmp, 22);
        ASSERT_EQ(png.width, width);
        ASSERT_EQ(png.height, height);
        ASSERT_EQ(png.palette.size(), 3u * 128);
        for (size_t j = 0; j < 128; ++j) {
            // BMP entries are blue, green, red, 0.
            EXPECT_EQ(png.palette[3 * j], bmp[54 + 4 * j + 2]) << j;
            EXPECT_EQ(png.palette[3 * j + 1], bmp[54 + 4 * j + 1]) << j;
            EXPECT_EQ(png.palette[3 * j + 2], bmp[54 + 4 * j]) << j;
        }
        // The PNG's top row is the BMP's last.
        for (uint32_t y = 0; y < height; ++y) {
            auto start = bmp.begin() + 566 + long(height - 1 - y) * width;
            ASSERT_EQ(png.rows[y], Bytes(start, start + width)) << y;
        }
    }
    EXPECT_EQ(ReadBytes(dir.File("in.fiz")), Gzip(image));
}

TEST(Export, OptionsChangeThePicture) {
    TempDir dir;
    WriteBytes(dir.File("in.fit"), SmallImage());
    auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {
            "--export", dir.File("o.bmp"), dir.File("in.fit"), "--range", "0", "127"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(RunProgram(NEBULITE_EXE, args).status, 0);
        return ReadBytes(dir.File("o.bmp"));
    };
    Bytes plain = run({}), flipped = run({"--flip"}), reversed = run({"--reverse"});
    Bytes bright = run({"--brightness", "200"});
    // Flipped: the last FITS row at the bottom, the padding row still on top.
    EXPECT_EQ(Bytes(flipped.begin() + 566, flipped.begin() + 574),
              Bytes({40, 43, 46, 49, 52, 55, 0, 0}));
    EXPECT_EQ(Bytes(flipped.end() - 8, flipped.end()), Bytes(8, 0));
    EXPECT_EQ(Bytes(reversed.begin() + 566, reversed.end()),
              Bytes(plain.begin() + 566, plain.end()));
    EXPECT_NE(Bytes(reversed.begin() + 54, reversed.begin() + 566),
              Bytes(plain.begin() + 54, plain.begin() + 566));
    EXPECT_GT(bright[54 + 4 * 30], plain[54 + 4 * 30]);
}

TEST(Export, ScalesLimitsAndColourMapsToo) {
    // SmallImage: rows 0..15, 20..35, 40..55 in steps of 3; min 0, max 55.
    TempDir dir;
    WriteBytes(dir.File("in.fit"), SmallImage());
    auto pixels = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"--export", dir.File("o.bmp"), dir.File("in.fit")};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramResult r = RunProgram(NEBULITE_EXE, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadBytes(dir.File("o.bmp"));
    };
    struct Case {
        const char *name;
        std::vector<std::string> options;
        int16_t mapping;
        double low, high;
    };
    const Case cases[] = {
        {"log over min-max", {"--scale", "log"}, kMapLog, 0, 55},
        {"squared over the user's range",
         {"--scale", "squared", "--limits", "user", "--range", "10", "40"},
         kMapSquared,
         10,
         40},
        {"linear over min-max", {"--limits", "minmax"}, kMapLinear, 0, 55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bmp = pixels(c.options);
        ASSERT_EQ(bmp.size(), 566u + 8 * 4);
        for (int i = 0; i < 18; ++i) {
            const double v = i / 6 * 20 + i % 6 * 3;
            const double t = (v - c.low) / (c.high - c.low);
            const int want = c.mapping == kMapLinear
                                 ? std::min(127, std::max(1, int(t * 127 + 0.5)))
                                 : StretchLevelOf(c.mapping, t);
            EXPECT_EQ(bmp[566 + (i / 6) * 8 + i % 6], want) << i;
        }
    }
    // A colour map fills the table: level 1 shows viridis's first colour (blue, green, red).
    const Bytes viridis = pixels({"--colors", "viridis"});
    EXPECT_EQ(Bytes(viridis.begin() + 54 + 4, viridis.begin() + 54 + 8), Bytes({84, 1, 68, 0}));
    for (const char *bad : {"--scale", "--limits"}) {
        EXPECT_EQ(RunProgram(NEBULITE_EXE,
                             {"--export", dir.File("o.bmp"), dir.File("in.fit"), bad, "bogus"})
                      .status,
                  2);
    }
}

TEST(Export, AColourBarGoesUnderThePictureOnlyWhenAsked) {
    TempDir dir;
    WriteBytes(dir.File("in.fit"),
               MakeFits(16, {120, 10}, [](long long i) { return double(i % 120); }));
    auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"--export", dir.File("o.bmp"), dir.File("in.fit")};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(RunProgram(NEBULITE_EXE, args).status, 0);
        return ReadBytes(dir.File("o.bmp"));
    };
    const Bytes plain = run({}), barred = run({"--colorbar"});
    ASSERT_EQ(plain.size(), 566u + 120 * 10);
    ASSERT_EQ(barred.size(), 566u + 120 * (10 + kColorBarRows));
    EXPECT_EQ(barred[22] | barred[23] << 8, 10 + kColorBarRows);  // biHeight
    EXPECT_EQ(Bytes(barred.begin() + 54, barred.begin() + 566),
              Bytes(plain.begin() + 54, plain.begin() + 566));
    // The picture sits above the bar, unchanged: the bar's rows come first from the bottom.
    EXPECT_EQ(Bytes(barred.begin() + 566 + 120 * kColorBarRows, barred.end()),
              Bytes(plain.begin() + 566, plain.end()));
    // The strip: every level from left to right, four rows below the picture.
    const size_t strip = 566 + 120 * (kColorBarRows - 1 - 4);
    for (int x = 0; x < 120; ++x) EXPECT_EQ(barred[strip + size_t(x)], ColorBarIndex(x, 120)) << x;
    // The labels' ink (the darker end level, 1 in grey) below the strip, the rest blank.
    int ink = 0;
    for (size_t k = 566; k < 566 + 120 * 10; ++k) ink += barred[k] == 1;
    EXPECT_GT(ink, 20);
}

// A BMP file's rows are written as they are rendered; written to a pipe, the same picture is
// written from the whole bitmap, as Save BMP writes it. The two are the same bytes.
TEST(Export, APictureWrittenAsItIsRenderedIsTheOneSaveBmpWrites) {
    TempDir dir;
    // Enough pixels for threads of their own; padding columns and an odd height.
    WriteBytes(dir.File("in.fit"), MakeFits(16, {1031, 1029}, [](long long i) {
                   return (i * 7919) % 5003 - (i % 1031 == 7 ? 30000 : 0);
               }));
    const std::vector<std::vector<std::string>> options = {{},
                                                           {"--flip"},
                                                           {"--colorbar"},
                                                           {"--mapping", "histeq", "--flip",
                                                            "--colorbar"},
                                                           {"--scale", "asinh", "--colors",
                                                            "viridis", "--brightness", "90"}};
    for (const std::vector<std::string> &o : options) {
        SCOPED_TRACE(o.empty() ? "no options" : o[0]);
        std::vector<std::string> file = {"--export", dir.File("o.bmp"), dir.File("in.fit")};
        std::vector<std::string> pipe = {"--export", "/dev/stdout", dir.File("in.fit")};
        file.insert(file.end(), o.begin(), o.end());
        pipe.insert(pipe.end(), o.begin(), o.end());
        ProgramResult rendered = RunProgram(NEBULITE_EXE, file),
                      whole = RunProgram(NEBULITE_EXE, pipe);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(rendered.err, whole.err);
        const Bytes bytes = ReadBytes(dir.File("o.bmp"));
        EXPECT_GE(bytes.size(), 566u + 1032 * 1030);
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == whole.out);
    }
}

TEST(Export, FailuresReportAndExitNonZero) {
    TempDir dir;
    WriteBytes(dir.File("in.fit"), SmallImage());
    const Bytes source = ReadBytes(dir.File("in.fit"));

    ProgramResult missing = RunProgram(NEBULITE_EXE,
                                       {"--export", dir.File("a.bmp"), dir.File("none.fit")});
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.err, "Nebulite Error: FITSinOpen: Error opening file " +
                               dir.File("none.fit") +
                               "\nNebulite Error: LoadImage: Error reading header 1\n"
                               "FITS2DIB: Error 1 reading FITS header\n");

    ProgramResult unwritable = RunProgram(NEBULITE_EXE, {"--export", dir.File("no/such/dir/a.bmp"),
                                                         dir.File("in.fit")});
    EXPECT_NE(unwritable.status, 0);
    EXPECT_EQ(unwritable.err, "Nebulite: Error creating file " + dir.File("no/such/dir/a.bmp") +
                                  "\nNebulite: Error writing bitmap file\n");
    ProgramResult png = RunProgram(NEBULITE_EXE,
                                   {"--export", dir.File("no/such/a.png"), dir.File("in.fit")});
    EXPECT_NE(png.status, 0);
    EXPECT_EQ(png.err, "Nebulite: Error writing file " + dir.File("no/such/a.png") + "\n");

    // The file of a HDU named by its number is the image itself as well.
    for (const char *out : {"in.fit", "./in.fit"}) {
        for (const char *name : {"in.fit", "in.fit[0]"}) {
            ProgramResult self = RunProgram(NEBULITE_EXE,
                                            {"--export", dir.path() + "/" + out, dir.File(name)});
            EXPECT_NE(self.status, 0);
            EXPECT_NE(self.err.find("is the image itself"), std::string::npos) << self.err;
        }
    }
    for (const char *out : {"in.fit"}) {
        ProgramResult self = RunProgram(NEBULITE_EXE,
                                        {"--export", dir.path() + "/" + out, dir.File("in.fit")});
        EXPECT_NE(self.status, 0);
        EXPECT_NE(self.err.find("is the image itself"), std::string::npos) << self.err;
    }
    EXPECT_EQ(ReadBytes(dir.File("in.fit")), source);

    // A plane with too few pixels for equalisation.
    ProgramResult few = RunProgram(NEBULITE_EXE, {"--export", dir.File("b.bmp"), dir.File("in.fit"),
                                                  "--mapping", "histeq", "--range", "50", "60"});
    EXPECT_NE(few.status, 0);
    EXPECT_EQ(few.err,
              "Nebulite Error: Too few pixels in Pixel Range - Please reset\n"
              "FITS2DIB: Error in histogram equalization/range\n");

    for (std::vector<std::string> bad : {std::vector<std::string>{"--export", "x.bmp"},
                                         {"--export", "x.bmp", "in.fit", "--plane", "0"},
                                         {"--export", "x.bmp", "in.fit", "--mapping", "log"},
                                         {"--export", "x.bmp", "in.fit", "--range", "1"},
                                         {"--export", "x.bmp", "in.fit", "--brightness", "256"},
                                         {"--export", "x.bmp", "in.fit", "--colors", "rainbow"},
                                         {"--export", "x.bmp", "in.fit", "--sharpen"}}) {
        ProgramResult r = RunProgram(NEBULITE_EXE, bad);
        EXPECT_EQ(r.status, 2) << bad.back();
        EXPECT_NE(r.err.find("--export OUT FILE"), std::string::npos);
    }
    EXPECT_NE(RunProgram(NEBULITE_EXE, {"--help"}).out.find("--export OUT FILE"),
              std::string::npos);
}

// A header may promise any image; what is allocated for it stays bounded by the bitmap's
// 16-bit sizes, and a bitmap the system cannot give is the load's own failure.
TEST(Export, ImagesLargerThanMemoryFailWithTheAllocationMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#endif
    TempDir dir;
    // 32764 x 32766 pixels (a bitmap of 1 GiB), header only: the range is given, so the
    // bitmap is asked for before any pixel is read.
    std::vector<std::string> cards = BasicCards(16, {32764, 32766});
    cards.push_back(RealCard("DATAMAX", 100.0));
    cards.push_back(RealCard("DATAMIN", 0.0));
    WriteBytes(dir.File("huge.fit"), HeaderBytes(cards));
    // 512 MiB of address space: the program itself fits, its bitmap does not.
    // (The PNG form holds the bitmap; a BMP is written as it is rendered and holds none.)
    ProgramResult r = RunProgram("/bin/sh",
                                 {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"", NEBULITE_EXE,
                                  "--export", dir.File("a.png"), dir.File("huge.fit")});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "FITS2DIB: Error allocating memory for image\n");
    ProgramResult streamed = RunProgram("/bin/sh", {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"",
                                                    NEBULITE_EXE, "--export", dir.File("a.bmp"),
                                                    dir.File("huge.fit")});
    EXPECT_NE(streamed.status, 0);
    EXPECT_EQ(streamed.err.find("Error allocating memory"), std::string::npos) << streamed.err;
    EXPECT_NE(streamed.err.find("FITS2DIB: Error in histogram equalization/range\n"),
              std::string::npos)
        << streamed.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.bmp")));
    // With the memory there, the missing data are what fails (in the range's histogram).
    ProgramResult whole = RunProgram(NEBULITE_EXE,
                                     {"--export", dir.File("b.bmp"), dir.File("huge.fit")});
    EXPECT_NE(whole.status, 0);
    EXPECT_EQ(whole.err.substr(0, 45), "Nebulite Error: DskStoreRead_buffer: Error re")
        << whole.err;
    EXPECT_NE(whole.err.find("FITS2DIB: Error in histogram equalization/range\n"),
              std::string::npos);

    // Past a gibibyte the bitmap waits for the plane: 32768 x 32768 pixels with the range
    // given, so that nothing else is read first, fail at the read, within the same limit.
    WriteBytes(dir.File("larger.fit"), HeaderBytes(BasicCards(8, {32768, 32768})));
    ProgramResult larger = RunProgram("/bin/sh", {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"",
                                                  NEBULITE_EXE, "--export", dir.File("c.bmp"),
                                                  dir.File("larger.fit"), "--range", "0", "100"});
    EXPECT_NE(larger.status, 0);
    EXPECT_EQ(larger.err.find("Error allocating memory"), std::string::npos) << larger.err;
    EXPECT_NE(larger.err.find("FITS2DIB: Error reading FITS image\n"), std::string::npos)
        << larger.err;
}

TEST(Export, CompressedDataThatFailTheirCheckAreNoPicture) {
    // Stored blocks: one flipped byte in the data decodes without complaint; it once gave a
    // picture, with status 0, of values the file does not hold.
    TempDir dir;
    GzipOptions stored;
    stored.level = 0;
    Bytes flipped = Gzip(MakeFits(16, {100, 100}, [](long long i) { return i % 1999; }), stored);
    flipped[flipped.size() / 2] ^= 0x40;
    Bytes cut = Gzip(MakeFits(16, {100, 100}, [](long long i) { return i % 1999; }));
    cut.resize(cut.size() - 3);
    WriteBytes(dir.File("flipped.fiz"), flipped);
    WriteBytes(dir.File("cut.fiz"), cut);
    const struct {
        const char *file, *first;
    } cases[] = {
        {"flipped.fiz", "Nebulite Error: CRC-32 check failed: the data give "},
        {"cut.fiz",
         "Nebulite Error: Unexpected end of input detected.\n"
         "Nebulite Error: I/O Error decompressing gzip file.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ProgramResult r = RunProgram(NEBULITE_EXE,
                                     {"--export", dir.File("a.bmp"), dir.File(c.file)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.compare(0, std::strlen(c.first), c.first), 0) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.bmp")));
    }
}

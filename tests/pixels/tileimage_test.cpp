// Tile-compressed images written by cfitsio, decoded through the pixel window and tied to
// cfitsio's own full read of the same HDU.
#include "pixels/tileimage.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fits/hdu.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "pixels/planerows.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/hdu_fixture.h"
#include "support/run_program.h"

namespace {

// Stars on a sloping sky, with a few negative and zero pixels.
double SkyValue(long long i) {
    long long x = i % 61, y = (i / 61) % 47;
    double v = 100 + 0.5 * x - 0.25 * y + ((x * 7 + y * 13) % 17);
    if ((x - 30) * (x - 30) + (y - 20) * (y - 20) < 9) v += 900;
    if (i % 101 == 0) v = 0;
    return v;
}

// Every pixel of every plane through the matrix, as the readout reads them.
std::vector<float> ReadAll(Image *image) {
    const MatrixDescriptor *d = image->matrix->descriptor;
    int64_t total = MatrixPixelCount(image->matrix);
    std::vector<float> out;
    MatrixAddress *a = MakeMatrixAddress(d->naxis, nullptr);
    for (int64_t i = 0; i < total; ++i) {
        int64_t rest = i;
        for (int32_t k = 0; k < d->naxis; ++k) {
            a->index[k] = static_cast<int32_t>(rest % d->dim[k]);
            rest /= d->dim[k];
        }
        out.push_back(MatrixGetPixel(image->matrix, a));
    }
    KillMatrixAddress(a);
    return out;
}

// cfitsio's values as the window holds them: floats, nulls as BLANK_MARK.
std::vector<float> AsWindow(const std::vector<double> &values) {
    std::vector<float> out;
    for (double v : values) out.push_back(std::isnan(v) ? BLANK_MARK : static_cast<float>(v));
    return out;
}

struct TileLoaded {
    TileLoaded(const std::string &file) {
        image = MakeImage();
        FString *name = MakeFString(file.c_str());
        status = LoadImageFile(name, image);
        KillFString(name);
    }
    ~TileLoaded() { KillImage(image); }
    Image *image = nullptr;
    int32_t status = -99;
};

}  // namespace

TEST(TileImage, EveryAlgorithmDecodesAsCfitsioReadsIt) {
    auto nulls = [](long long i) { return i % 37 == 5 ? std::nan("") : SkyValue(i); };
    struct Row {
        const char *name;
        int bitpix;
        std::vector<long> axes;
        Compression c;
        double (*value)(long long);
    };
    const Row rows[] = {
        {"RICE_1 16-bit, row tiles", 16, {61, 47}, {RICE_1}, SkyValue},
        {"RICE_1 float, dither 1, odd tiles",
         -32,
         {61, 47},
         {RICE_1, {10, 7}, 8, false, 1, 17},
         SkyValue},
        {"RICE_1 float, dither 2 keeps zeros",
         -32,
         {61, 47},
         {RICE_1, {61, 5}, 4, false, 2, 3},
         SkyValue},
        {"RICE_1 float, no dither", -32, {61, 47}, {RICE_1, {}, 16, false, -1}, SkyValue},
        {"GZIP_1 32-bit, 8 x 5 tiles", 32, {61, 47}, {GZIP_1, {8, 5}}, SkyValue},
        {"GZIP_2 float lossless", -32, {61, 47}, {GZIP_2, {}, 0, true}, SkyValue},
        {"GZIP_1 double lossless", -64, {61, 47}, {GZIP_1, {13, 13}, 0, true}, SkyValue},
        {"HCOMPRESS_1 with smoothing",
         16,
         {61, 47},
         {HCOMPRESS_1, {16, 16}, 0, false, 0, 0, 2.5f, 1},
         SkyValue},
        {"PLIO_1", 32, {61, 47}, {PLIO_1}, SkyValue},
        {"8-bit", 8, {61, 47}, {RICE_1, {7, 9}}, [](long long i) { return double(i % 251); }},
        {"nulls in 16-bit (BLANK)", 16, {61, 47}, {RICE_1}, nulls},
        {"nulls in quantised floats", -32, {61, 47}, {RICE_1, {9, 9}, 8}, nulls},
        {"tiles spanning planes", -32, {9, 6, 4}, {GZIP_1, {4, 3, 2}, 0, true}, SkyValue},
        {"a spectrum", -32, {300}, {RICE_1, {64}}, SkyValue},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        TempDir dir;
        std::string path = dir.File("tiles.fits.fz");
        try {
            WriteCompressedImage(path, r.bitpix, r.axes, r.value, r.c);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        std::vector<long> axes;
        std::vector<float> want = AsWindow(CfitsioReadImage(path, 2, &axes));
        TileLoaded l(path);
        ASSERT_EQ(l.status, 0) << (rec->Errors().empty() ? "" : rec->Errors()[0]);
        ASSERT_EQ(l.image->descriptor->naxis, static_cast<int32_t>(r.axes.size()));
        std::vector<float> got = ReadAll(l.image);
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::memcmp(&got[i], &want[i], 4) != 0 && differ++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << got[i] << " != " << want[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_TRUE(rec->Errors().empty());
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

// Tiles stored as they are (ZCMPTYPE = 'NOCOMPRESS', written by hand) in either column:
// the values written, scaled by the header's BSCALE and BZERO, BLANK as blank; the raw data
// of a copy are the values as written.
TEST(TileImage, NoCompressTilesOpenWithTheirValues) {
    auto ramp = [](long long i) { return double(i % 97) - 20; };
    struct Row {
        const char *name;
        bool inCompressedData;
        int bitpix;
        std::vector<long long> axes, tile;
        std::vector<std::string> cards;
        double scale, zero, blank;
    };
    const std::vector<std::string> none;
    const double noBlank = 1e300;
    const Row rows[] = {
        {"16-bit in UNCOMPRESSED_DATA, tiles cut short",
         false,
         16,
         {20, 9},
         {7, 4},
         none,
         1,
         0,
         noBlank},
        {"floats in UNCOMPRESSED_DATA, tiles spanning planes",
         false,
         -32,
         {6, 5, 3},
         {4, 2, 2},
         none,
         1,
         0,
         noBlank},
        {"16-bit in COMPRESSED_DATA, tiles cut short",
         true,
         16,
         {20, 9},
         {7, 4},
         none,
         1,
         0,
         noBlank},
        {"32-bit in COMPRESSED_DATA, scaled, with BLANK",
         true,
         32,
         {20, 9},
         {20, 1},
         {RealCard("BSCALE", 0.5), RealCard("BZERO", 100.), IntCard("BLANK", 50)},
         0.5,
         100,
         50},
        {"floats in COMPRESSED_DATA, tiles spanning planes",
         true,
         -32,
         {6, 5, 3},
         {4, 2, 2},
         none,
         1,
         0,
         noBlank},
        {"8-bit in COMPRESSED_DATA", true, 8, {30, 4}, {30, 4}, none, 1, 0, noBlank},
        {"doubles in COMPRESSED_DATA", true, -64, {11, 3}, {5, 3}, none, 1, 0, noBlank},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        TempDir dir;
        const std::string path = dir.File("nocompress.fits.fz");
        auto value = [&](long long i) { return r.bitpix == 8 ? ramp(i) + 20 : ramp(i); };
        WriteBytes(path,
                   NoCompressImage(r.bitpix, r.axes, r.tile, value, r.inCompressedData, r.cards));
        TileLoaded l(path);
        ASSERT_EQ(l.status, 0) << (rec->Errors().empty() ? "" : rec->Errors()[0]);
        std::vector<float> got = ReadAll(l.image);
        long long total = 1;
        for (long long n : r.axes) total *= n;
        ASSERT_EQ(got.size(), static_cast<size_t>(total));
        size_t differ = 0;
        std::vector<double> written;
        for (long long i = 0; i < total; ++i) {
            written.push_back(value(i));
            const float want = value(i) == r.blank
                                   ? BLANK_MARK
                                   : static_cast<float>(value(i) * r.scale + r.zero);
            if (got[i] != want && differ++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << got[i] << " != " << want;
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_TRUE(rec->Errors().empty()) << rec->Errors()[0];

        TileHduPlace tileHdu;
        tileHdu.path = path;
        tileHdu.hdu = 1;
        tileHdu.hduStart = 2880;
        tileHdu.hduBytes = static_cast<int64_t>(ReadBytes(path).size()) - 2880;
        Bytes raw;
        std::string problem;
        EXPECT_EQ(TileImageRawData(
                      tileHdu,
                      [&](const uint8_t *bytes, size_t n) {
                          raw.insert(raw.end(), bytes, bytes + n);
                          return true;
                      },
                      &problem),
                  0)
            << problem;
        EXPECT_TRUE(raw == EncodeValues(r.bitpix, written));
    }
}

TEST(TileImage, TheUncompressedImagesKeywordsDriveTheImage) {
    TempDir dir;
    std::string path = dir.File("u16.fits.fz");
    // Unsigned 16-bit: cfitsio writes BITPIX 16 with BZERO 32768.
    WriteCompressedImage(path, USHORT_IMG, {20, 10}, [](long long i) { return 40000.0 + i; },
                         {RICE_1}, {"OBJECT  = 'M 51'", "EQUINOX =               2000.0"});
    TileLoaded l(path);
    ASSERT_EQ(l.status, 0);
    const ImageDescriptor *d = l.image->descriptor;
    EXPECT_STREQ(FStringText(d->object), "M 51");
    EXPECT_EQ(d->equinox, 2000.0f);
    EXPECT_EQ(d->axes[0]->length, 20);
    std::string cards(d->headerCards, static_cast<size_t>(d->headerCardCount) * 80);
    EXPECT_NE(cards.find("BZERO   ="), std::string::npos);
    EXPECT_EQ(cards.find("ZCMPTYPE"), std::string::npos);
    EXPECT_EQ(cards.find("TFORM1"), std::string::npos);
    std::vector<float> got = ReadAll(l.image);
    EXPECT_EQ(got.front(), 40000.0f);
    EXPECT_EQ(got.back(), 40199.0f);

    // The same keywords and values as cfitsio's own mapping of the header, but for how
    // each frames it (cfitsio shows an image without ZSIMPLE or ZTENSION as a primary
    // array, with its own COMMENT lines).
    auto pairs = [](const std::string &text) {
        std::multiset<std::string> out;
        for (size_t at = 0; at + 80 <= text.size(); at += 80) {
            std::string key = CardKeyword(&text[at]);
            for (const char *framing :
                 {"SIMPLE", "XTENSION", "EXTEND", "PCOUNT", "GCOUNT", "COMMENT", "END"})
                if (key == framing) key.clear();
            if (!key.empty()) out.insert(key + "=" + CardValue(&text[at]));
        }
        return out;
    };
    fitsfile *f = nullptr;
    int status = 0, type = 0, keys = 0;
    char *header = nullptr;
    fits_open_file(&f, path.c_str(), READONLY, &status);
    fits_movabs_hdu(f, 2, &type, &status);
    fits_convert_hdr2str(f, 0, nullptr, 0, &header, &keys, &status);
    ASSERT_EQ(status, 0);
    std::multiset<std::string> theirs = pairs(std::string(header, static_cast<size_t>(keys) * 80));
    fits_free_memory(header, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(pairs(cards), theirs);
}

TEST(TileImage, ARowByRowPassDecodesEachBandOnce) {
    TempDir dir;
    std::string path = dir.File("bands.fits.fz");
    // Windows of 16 rows of 2000 pixels over bands of 8 rows.
    WriteCompressedImage(path, 16, {2000, 40, 3}, SkyValue, {RICE_1, {2000, 8, 1}});
    const int64_t before = TileBandsDecoded();  // the load fills the first window
    TileLoaded l(path);
    ASSERT_EQ(l.status, 0);
    Matrix *m = l.image->matrix;
    ASSERT_EQ(m->descriptor->rows, 16);
    PixelBufferLock(m->window->buffer);
    for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t y = 0; y < 40; ++y) {
            MatrixSetPosition(m, 0, y, plane, 0, 0, 0, 0);
            ASSERT_EQ(m->window->error, 0);
        }
    PixelBufferUnlock(m->window->buffer);
    EXPECT_EQ(TileBandsDecoded() - before, 3 * 5);
}

TEST(TileImage, CorruptTilesAndTablesGiveOneMessageAndNoPicture) {
    TempDir dir;
    std::string good = dir.File("good.fits.fz");
    WriteCompressedImage(good, 16, {61, 47}, SkyValue, {RICE_1, {61, 1}},
                         {"DATAMAX =                1000.", "DATAMIN =                   0."});
    Bytes bytes = ReadBytes(good);
    // The table's data start after the second header; its first row's descriptor is the
    // first 8 bytes there (count, then offset into the heap).
    size_t second = 2880;
    while (std::memcmp(&bytes[second], "XTENSION", 8) != 0) second += 2880;
    size_t data = second;
    while (true) {
        bool end = false;
        for (size_t c = 0; c < 36; ++c)
            end = end || std::memcmp(&bytes[data + 80 * c], "END     ", 8) == 0;
        data += 2880;
        if (end) break;
    }
    Bytes outside = bytes;
    outside[data + 4] = 0x7F;  // row 0 points far outside its heap
    Bytes huge = bytes;
    huge[data] = 0x7F;  // row 0 claims two billion bytes
    // Garbled GZIP tiles: zlib refuses them. (cfitsio 4.2's Rice decoder may read past its
    // buffer on a garbled stream, so RICE_1 is not garbled here.)
    std::string gzipTiles = dir.File("gzip.fits.fz");
    WriteCompressedImage(gzipTiles, 16, {61, 47}, SkyValue, {GZIP_1, {61, 1}},
                         {"DATAMAX =                1000.", "DATAMIN =                   0."});
    Bytes garbled = ReadBytes(gzipTiles);
    for (size_t i = garbled.size() - 2000; i < garbled.size() - 1000; ++i) garbled[i] ^= 0x5A;
    struct Row {
        const char *name;
        Bytes file;
    };
    // A NOCOMPRESS tile whose bytes fall short of its values.
    Bytes stored = NoCompressImage(16, {61, 47}, {61, 1}, SkyValue, true);
    stored[TileHeapStart(stored) - 16 * 47 + 3] -= 2;
    // A tile of values in UNCOMPRESSED_DATA that claims 256 values more than the tile has
    // (cfitsio would copy them all into the tile's buffer).
    Bytes values = NoCompressImage(16, {61, 47}, {61, 1}, SkyValue, false);
    values[TileHeapStart(values) - 16 * 47 + 10] += 1;
    const Row rows[] = {{"a tile outside its heap", outside},
                        {"a tile longer than a tile can be", huge},
                        {"garbled tiles", garbled},
                        {"a stored tile cut short", stored},
                        {"a tile of more values than pixels", values}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        std::string path = dir.File("bad.fits.fz");
        WriteBytes(path, r.file);
        InitImageSlots();
        std::snprintf(imageRecords[0].fileName, sizeof imageRecords[0].fileName, "%s",
                      path.c_str());
        int16_t rc = FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0);
        // The range pass meets the bad tiles first: no picture either way.
        EXPECT_TRUE(rc == kLoadRangeFailed || rc == kLoadReadFailed + 1) << rc;
        EXPECT_EQ(imageRecords[0].loaded, 0);
        std::vector<std::string> errors = rec->Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].rfind("TileStore: Error decoding the tiles of rows", 0), 0u)
            << errors[0];
        FreeImageSlots(KillImage);
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(TileImage, ALosslessTileImageShowsThePictureOfItsPlainTwin) {
    TempDir dir;
    const std::string plain = dir.File("plain.fits"), tiles = dir.File("tiles.fits.fz");
    WriteBytes(plain, MakeFits(16, {300, 200}, SkyValue));
    WriteCompressedImage(tiles, 16, {300, 200}, SkyValue, {GZIP_1, {37, 11}});
    // One thread through the window, and four with a source of their own each.
    std::vector<uint8_t> pictures[4];
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ScopedRecordingPlatform rec;
        SetRowThreads(k < 2 ? 1 : 4, 1000);
        InitImageSlots();
        std::snprintf(imageRecords[0].fileName, sizeof imageRecords[0].fileName, "%s",
                      (k % 2 ? tiles : plain).c_str());
        displayRecords[0].mapping = 2;  // histogram equalisation: every pass reads every pixel
        ASSERT_EQ(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0), kLoadDone);
        ASSERT_EQ(imageRecords[0].loaded, 1);
        const uint8_t *dib = static_cast<const uint8_t *>(MemLock(displayRecords[0].dibSlot));
        pictures[k].assign(dib, dib + MemSize(displayRecords[0].dibSlot));
        MemUnlock(displayRecords[0].dibSlot);
        FreeImageSlots(KillImage);
        EXPECT_TRUE(rec->Errors().empty());
    }
    SetRowThreads(0, 0);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(pictures[k], pictures[0]) << k;
}

// cfitsio's faults on these tiles end the worker: the viewer and the command line each say
// once which tiles of which HDU of which file, and go on. (The garbled Rice stream is read
// past its end only where the allocator leaves no readable byte after it, as under
// AddressSanitizer; elsewhere cfitsio refuses it.)
TEST(TileImage, TilesOnWhichCfitsioCrashesEndItsWorkerWithOneMessage) {
    TempDir dir;
    const std::string path = dir.File("damaged.fits.fz");
    const std::string refused = "TileStore: Error decoding the tiles of rows ";
    const std::string stopped = "are damaged: the decoder stopped on them (";
    for (const DamagedTiles &d : TilesThatCrashCfitsio(dir.File("scratch.fits"))) {
        SCOPED_TRACE(d.name);
        WriteBytes(path, d.file);
        const bool always = d.name != std::string("a garbled Rice tile");
        {
            ScopedRecordingPlatform rec;
            InitImageSlots();
            std::snprintf(imageRecords[0].fileName, sizeof imageRecords[0].fileName, "%s",
                          path.c_str());
            EXPECT_NE(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0), 0);
            EXPECT_EQ(imageRecords[0].loaded, 0);
            std::vector<std::string> errors = rec->Errors();
            ASSERT_FALSE(errors.empty());
            const std::string &e = errors[0];
            EXPECT_NE(e.find("of HDU 1 of " + path), std::string::npos) << e;
            EXPECT_TRUE(e.find(stopped) != std::string::npos ||
                        (!always && e.rfind(refused, 0) == 0))
                << e;
            for (size_t i = 1; i < errors.size(); ++i)
                EXPECT_EQ(errors[i].find("TileStore"), std::string::npos);
            FreeImageSlots(KillImage);
            EXPECT_EQ(FileSlotsInUse(), 0);
        }
        ProgramResult r = RunProgram(NEBULITE_EXE, {"--export", dir.File("out.bmp"), path});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("of HDU 1 of " + path), std::string::npos) << r.err;
        if (always) {
            EXPECT_NE(r.err.find(stopped), std::string::npos) << r.err;
        }
    }
}

// The worker is found beside the program; without it, the image is refused in one line.
TEST(TileImage, AMissingWorkerIsNamedWhenATileImageIsOpened) {
    TempDir dir;
    const std::string path = dir.File("good.fits.fz");
    WriteCompressedImage(path, 16, {61, 47}, SkyValue, {RICE_1, {61, 1}});
    ProgramResult found = RunProgram(NEBULITE_EXE, {"--export", dir.File("a.bmp"), path});
    EXPECT_EQ(found.status, 0) << found.err;
    setenv("NEBULITE_TILE_WORKER", dir.File("nebulite-tiles").c_str(), 1);
    ProgramResult missing = RunProgram(NEBULITE_EXE, {"--export", dir.File("b.bmp"), path});
    unsetenv("NEBULITE_TILE_WORKER");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("LoadImage: Error reading the tiles of HDU 1 of " + path +
                               ": the tile decoder " + dir.File("nebulite-tiles") +
                               " cannot be started: No such file or directory"),
              std::string::npos)
        << missing.err;
}

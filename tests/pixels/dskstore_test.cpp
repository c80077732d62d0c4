/*
 * Exercises reading FITS pixels from disk as floats through a DskStore. Typically a test writes a
 * small file into a temporary directory, makes a store over it, reads a range of pixels and
 * compares the floats, the store's error and the messages caught by a recording platform with what
 * it expects. Gzipped files go through one reader that the stores share, so one test switches
 * between two files to make it change over. The last test loads whole images instead and takes
 * cfitsio's reading of the same file as the truth.
 */
#include "pixels/dskstore.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fits/image.h"
#include "pixels/gzreader.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "pixels/pixel_files.h"
#include "platform/recording_platform.h"
#include "support/hdu_fixture.h"
#include "support/test_numbers.h"

namespace {

// A store over a file written from bytes; released at the end of the scope.
struct StoreFile {
    // Sizes given to the store count four-byte floats whatever the BITPIX, hence pixels * 4;
    // kHeaderBytes is the file offset where the data start. The compressed flag is set after the
    // store is made and has to agree with how the bytes were written.
    StoreFile(const Bytes &bytes, int bitpix, int64_t pixels, int32_t blank = 0, bool gzip = false,
              const std::string &file = "data.fit")
        : path(dir.File(file)), name(path) {
        WriteBytes(path, gzip ? Gzip(bytes) : bytes);
        store = MakeDskStore(pixels * 4, name.s, bitpix, 1.0, 0.0, blank, kHeaderBytes);
        if (store) store->compressed = gzip ? 1 : 0;
    }
    // Runs before the members are destroyed, so the store is released while its file and name
    // still exist.
    ~StoreFile() { DskStoreRelease(store); }
    // count pixels from pixel first, into an array filled with fill beforehand.
    std::vector<float> Read(int64_t first, int64_t count, float fill = 7.0f) {
        // Pixels that a read leaves alone keep the fill value, which tells them from decoded ones.
        // The offset counts bytes of the float array, so pixel 100 is at 400 even when the file
        // holds two-byte values.
        std::vector<float> out(static_cast<size_t>(count), fill);
        DskStoreRead_file(store, count, first * 4, out.data());
        return out;
    }
    // Has to stay ahead of path and name: path is built from dir and name from path, and members
    // are initialised in the order of their declaration.
    TempDir dir;
    std::string path;
    Name name;
    DskStore *store = nullptr;
};

// Every read gives its file slot back and leaves the record buffer unlocked.
void ExpectNothingHeld(const DskStore *store) {
    EXPECT_EQ(FileSlotsInUse(), 0);
    EXPECT_EQ(MemLockCount(store->bufSlot), 0);
    EXPECT_EQ(store->buffer, nullptr);
}

// Compares bit patterns, so 0 and -0 differ and equal NaNs would match. ASSERT returns from this
// helper only, so the calling test goes on after a mismatch.
void ExpectSameBits(const std::vector<float> &got, const std::vector<float> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(FloatBits(got[i]), FloatBits(want[i]))
            << "pixel " << i << ": " << got[i] << " for " << want[i];
}

}  // namespace

TEST(DskStore, BlankMarkHasItsBitPattern) {
    EXPECT_EQ(FloatBits(BLANK_MARK), 0xD88C5A6Du);
    // Floats near 1.2e15 lie 2^27, about 1.34e8, apart, so the nearest one can be up to 6.7e7 off;
    // the tolerance of 1e8 leaves room for that.
    EXPECT_NEAR(BLANK_MARK, -1.23456e15, 1e8);
}

// One BITPIX and BLANK with the values put in the file and the floats they must give. A blank of 0
// means that there is none, so zeros then stay zeros.
struct DecodeCase {
    const char *name;
    int bitpix;
    int32_t blank;
    std::vector<double> values;
    std::vector<float> want;
};

// Integers equal to BLANK become BLANK_MARK. Floating-point data ignore BLANK, so the 5 in the -32
// case stays 5, but NaN and infinities turn blank. At -64 finite values are limited to 1e38 either
// way, so 3e38 gives 1e38 although a float could hold it, while FLT_MAX passes unchanged at -32.
// 16777217 is 2^24 + 1, which no float holds, and rounds to 16777216.
TEST(DskStore, DecodesEveryBitpixWithItsBlankRule) {
    const float B = BLANK_MARK;
    const DecodeCase cases[] = {
        {"8 without BLANK", 8, 0, {0, 1, 200, 255}, {0, 1, 200, 255}},
        {"8 BLANK 255", 8, 255, {0, 255, 254}, {0, B, 254}},
        {"8 BLANK -1 never matches a byte", 8, -1, {255, 0}, {255, 0}},
        {"16 BLANK 0 means none", 16, 0, {0, -1, 32767}, {0, -1, 32767}},
        {"16 BLANK -32768", 16, -32768, {-32768, 32767, -32767, 0}, {B, 32767, -32767, 0}},
        {"32 rounds to the nearest float",
         32,
         0,
         {16777217, 2147483647, -2147483648.0, -3},
         {16777216.0f, 2147483648.0f, -2147483648.0f, -3}},
        {"32 BLANK", 32, 7, {7, -7, 0}, {B, -7, 0}},
        {"-32 NaN and infinities blank",
         -32,
         5,
         {kNaN, kInf, -kInf, FLT_MAX, -0.5, 5, 1e-40},
         {B, B, B, FLT_MAX, -0.5f, 5, static_cast<float>(1e-40)}},
        {"-64 limited to 1e38",
         -64,
         0,
         {1e300, -1e300, kNaN, kInf, 1.5, -2.25e-3, 3e38},
         {1e38f, -1e38f, B, B, 1.5f, static_cast<float>(-2.25e-3), 1e38f}},
    };
    ScopedRecordingPlatform rec;
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The values over and over, past 16 of them: runs of eight decode together, the
        // rest one by one.
        std::vector<double> values;
        std::vector<float> want;
        // Lists of two or three values grow to 18, of four to 20 and of seven to 21. None is a
        // multiple of eight, so each case has both whole runs and a remainder.
        while (values.size() <= 16) {
            values.insert(values.end(), c.values.begin(), c.values.end());
            want.insert(want.end(), c.want.begin(), c.want.end());
        }
        int64_t n = static_cast<int64_t>(values.size());
        StoreFile f(DataFile(c.bitpix, {n}, values), c.bitpix, n, c.blank);
        ASSERT_NE(f.store, nullptr);
        ExpectSameBits(f.Read(0, n), want);
        EXPECT_EQ(f.store->error, 0);
        // A single value further on: the file position counts whole values.
        ExpectSameBits(f.Read(n - 1, 1), {want.back()});
        ExpectNothingHeld(f.store);
    }
    EXPECT_TRUE(rec->Errors().empty());
}

TEST(DskStore, LongReadsFromAnyStartDecodeEveryValue) {
    const int bitpixes[] = {8, 16, 32, -32, -64};
    const int64_t n = 200000;
    // The last run is placed around record edges: 720 four-byte pixels fill a 2880-byte record, so
    // 1442 pixels from 719 take the last pixel of the first record, two whole records and the
    // first pixel of the fourth.
    struct Run {
        int64_t first, count;
    } runs[] = {{0, n}, {12345, 150001}, {n - 1, 1}, {719, 1442}};
    ScopedRecordingPlatform rec;
    for (int bitpix : bitpixes) {
        SCOPED_TRACE(bitpix);
        // Each formula stays within its type and is exact in a float: 0 to 250 for bytes, -15000
        // to 15010 for the wider integers, and quarter steps from -9000 to 40999.75 for floating
        // point. Thus the bits can be compared without a tolerance.
        auto value = [bitpix](int64_t i) {
            return bitpix == 8  ? double(i % 251)
                   : bitpix < 0 ? i * 0.25 - 9000
                                : double(i % 30011 - 15000);
        };
        StoreFile f(DataFile(bitpix, {n}, Values(n, value)), bitpix, n);
        for (const Run &r : runs) {
            SCOPED_TRACE(r.first);
            std::vector<float> want(static_cast<size_t>(r.count));
            for (int64_t i = 0; i < r.count; ++i)
                want[static_cast<size_t>(i)] = float(value(r.first + i));
            ExpectSameBits(f.Read(r.first, r.count), want);
        }
        EXPECT_EQ(f.store->error, 0);
        ExpectNothingHeld(f.store);
    }
    EXPECT_TRUE(rec->Errors().empty());
}

TEST(DskStore, IllegalBitpixWritesNothing) {
    for (int bitpix : {12, 24}) {
        SCOPED_TRACE(bitpix);
        ScopedRecordingPlatform rec;
        // The file holds 32-bit data and only the BITPIX told to the store is wrong. 24 makes a
        // whole number of bytes and must be refused all the same.
        StoreFile f(DataFile(32, {10}, Values(10, [](int64_t i) { return double(i); })), bitpix,
                    10);
        std::vector<float> out = f.Read(0, 10, 7.0f);
        EXPECT_EQ(out, std::vector<float>(10, 7.0f));
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{"get_scl_array: Illegal BITPIX " +
                                                          std::to_string(bitpix)});
        // A refused BITPIX is reported but not kept in the store, unlike a failed open or read.
        EXPECT_EQ(f.store->error, 0);
        ExpectNothingHeld(f.store);
    }
}

struct ShortCase {
    const char *name;
    int bitpix;
    int64_t dataBytes;  // bytes of data in the file (no padding)
    int64_t count;      // pixels read from pixel 0
    int64_t decoded;    // pixels decoded before the failure
    int64_t shortBy;    // bytes of the refill that came short; -1 = no failure
};

// A record that comes short is dropped whole if the read needs more than arrived. With 3380 bytes
// of floats, 845 values are in the file, but only the 720 of the first record are delivered and
// the message ends with the 500 bytes that came. With 2882 bytes of 16-bit data the second refill
// brings just two bytes, yet that is the one value still wanted, so nothing fails.
TEST(DskStore, ShortDataFailsAtTheRecordThatCameShort) {
    const ShortCase cases[] = {
        {"first record short", 16, 1000, 1441, 0, 1000},
        {"second record short", -32, 2880 + 500, 2000, 720, 500},
        {"data end on a record boundary", -32, 2880 * 3, 2200, 2160, 0},
        {"ends right after the last value", 16, 2882, 1441, 1441, -1},
        {"one value of two bytes", 16, 2, 1, 1, -1},
    };
    for (const ShortCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        int size = c.bitpix == 16 ? 2 : 4;
        int64_t held = c.dataBytes / size;
        auto value = [](int64_t i) { return double(i % 1000); };
        // The header declares all c.count pixels while only the held values are written, so the
        // shortage shows up in the data and not in the header.
        StoreFile f(DataFile(c.bitpix, {c.count}, Values(held, value), false), c.bitpix, c.count);
        std::vector<float> out = f.Read(0, c.count);
        for (int64_t i = 0; i < c.count; ++i)
            ASSERT_EQ(out[size_t(i)], i < c.decoded ? float(value(i)) : 7.0f) << "pixel " << i;
        if (c.shortBy < 0) {
            EXPECT_EQ(f.store->error, 0);
            EXPECT_TRUE(rec->Errors().empty());
        } else {
            EXPECT_EQ(f.store->error, 1);
            EXPECT_EQ(rec->Errors(),
                      std::vector<std::string>{"DskStoreRead_buffer: Error reading " + f.path +
                                               " " + std::to_string(c.shortBy)});
        }
        ExpectNothingHeld(f.store);
    }
}

TEST(DskStore, FailureIsStickyAndEveryLaterReadReportsIt) {
    ScopedRecordingPlatform rec;
    Bytes bytes = DataFile(16, {4}, {1, 2, 3, 4});
    StoreFile f(bytes, 16, 4);
    // The store was made while the file existed and keeps it closed between reads, so removing it
    // makes the next read fail at the open.
    std::remove(f.path.c_str());
    f.Read(0, 4);
    EXPECT_EQ(f.store->error, 1);
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"DskStoreRead_file: Error opening file " + f.path,
                                        "DskStoreRead_file: Error 1 opening file " + f.path,
                                        "DskStoreRead_file: Error 1 in file " + f.path}));
    // The file is back, but the store keeps its failure and reads nothing.
    WriteBytes(f.path, bytes);
    // Cleared so that the second read's messages stand alone: the two that repeat the kept error
    // 1, without the one from an actual attempt to open the file.
    rec->Clear();
    EXPECT_EQ(f.Read(0, 4), std::vector<float>(4, 7.0f));
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"DskStoreRead_file: Error 1 opening file " + f.path,
                                        "DskStoreRead_file: Error 1 in file " + f.path}));
    ExpectNothingHeld(f.store);
}

TEST(DskStore, RefusedOutputAndMissingStore) {
    ScopedRecordingPlatform rec;
    StoreFile f(DataFile(16, {20}, Values(20, [](int64_t i) { return double(i); })), 16, 20);
    // The output has to lie in a block from MemAlloc for its size to be checked; the vectors used
    // by the other tests are outside the memory slots.
    int16_t block = MemAlloc(40);
    float *small = static_cast<float *>(MemLock(block));
    EXPECT_EQ(DskStoreRead_file(f.store, 20, 0, small), 5);  // 80 bytes into a 40-byte block
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"DskStoreRead_file: Error 5 opening file " + f.path,
                                        "DskStoreRead_file: Error 5 in file " + f.path}));
    MemFree(block);
    ExpectNothingHeld(f.store);

    rec->Clear();
    float out[1];
    EXPECT_EQ(DskStoreRead_file(nullptr, 1, 0, out), -1);
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"DskStoreRead: Invalid file object"});
}

TEST(DskStore, NoStoreWithoutAMemorySlot) {
    const int slotsBefore = MemSlotsInUse();  // the gzip reader may hold one
    ScopedRecordingPlatform rec;
    std::vector<int16_t> held;
    // Takes slots until MemAlloc returns 0. That last call reports an error of its own, which the
    // Clear below removes, so the messages compared are those of MakeDskStore.
    for (int16_t s; (s = MemAlloc(8)) != 0;) held.push_back(s);
    Name name("x.fit");
    rec->Clear();
    EXPECT_EQ(MakeDskStore(40, name.s, 16, 1, 0, 0, 2880), nullptr);
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"All memory allocation slots used ",
                                        "MakeDskStore: Memory allocation failed for buffer"}));
    for (int16_t s : held) MemFree(s);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
}

TEST(DskStore, CompressedReadsMatchThePlainFileInAnyOrder) {
    ScopedRecordingPlatform rec;
    const int64_t n = 120000;
    auto value = [](int64_t i) { return std::sin(i * 0.001) * 1000 + (i % 7); };
    Bytes bytes = DataFile(-32, {200, 200, 3}, Values(n, value));
    StoreFile plain(bytes, -32, n);
    StoreFile packed(bytes, -32, n, 0, true, "data.fiz");
    StoreFile other(bytes, -32, n, 0, true, "other.fiz");
    // Forward window by window, backward, then across another file's use of the reader.
    const int64_t starts[] = {0, 32600, 65200, 97800, 65200, 0, 97800, 1, 119999};
    for (int64_t first : starts) {
        SCOPED_TRACE(first);
        // Cuts the last window at the end of the image: from 97800 only 22200 pixels remain, and
        // from 119999 just one.
        int64_t count = first + 32600 > n ? n - first : 32600;
        ExpectSameBits(packed.Read(first, count), plain.Read(first, count));
        // Takes the reader away from packed, so its next read, at 65200 the first time and at 1
        // the second, has to attach its own file again and find its place anew.
        if (first == 97800) other.Read(50000, 10);
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
    EXPECT_EQ(packed.store->error, 0);
    EXPECT_TRUE(rec->Errors().empty());
    // packed made the last compressed read, so the reader is still attached to its file although
    // no file slot is in use.
    EXPECT_STREQ(FStringText(GzFileName()), packed.path.c_str());
    DskStoreRelease(packed.store);  // a compressed store detaches the reader
    // The destructor of packed releases the store too, and without this it would release the same
    // one twice.
    packed.store = nullptr;
    EXPECT_EQ(GzFileName(), nullptr);
}

TEST(DskStore, CompressedFailuresAreReported) {
    const int64_t n = 3000;
    Bytes bytes = DataFile(16, {n}, Values(n, [](int64_t i) { return double(i); }));
    {
        SCOPED_TRACE("positioned past the end of the stream");
        ScopedRecordingPlatform rec;
        // The store is told of 10000 pixels over a file of 3000. Pixel 9000 lies 18000 bytes into
        // the data, which take 6000 bytes, or 8640 when padded to whole records.
        StoreFile f(bytes, 16, 10000, 0, true, "a.fiz");
        f.Read(9000, 10);
        EXPECT_EQ(f.store->error, 3);
        EXPECT_EQ(rec->Errors(),
                  std::vector<std::string>{"DskStoreRead_file: Error positioning file " + f.path +
                                           " to " + std::to_string(kHeaderBytes + 9000 * 2)});
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
    {
        SCOPED_TRACE("stream ends inside the read");
        ScopedRecordingPlatform rec;
        // 1500 values are 3000 bytes: one record of 1440 values and 120 bytes of the next. The 60
        // values in those bytes are not delivered, which is why pixel 1440 keeps its fill.
        Bytes cut(bytes.begin(), bytes.begin() + kHeaderBytes + 2 * 1500);
        StoreFile f(cut, 16, n, 0, true, "b.fiz");
        std::vector<float> out = f.Read(0, n);
        EXPECT_EQ(out[1439], 1439.0f);  // the first record arrived whole
        EXPECT_EQ(out[1440], 7.0f);
        EXPECT_EQ(f.store->error, 1);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{"DskStoreRead_buffer: Error reading " +
                                                          f.path + " 120"});
        ExpectNothingHeld(f.store);
    }
    {
        SCOPED_TRACE("compressed bytes cut short");
        ScopedRecordingPlatform rec;
        TempDir dir;
        std::string path = dir.File("c.fiz");
        Bytes gz = Gzip(bytes);
        gz.resize(gz.size() / 2);
        WriteBytes(path, gz);
        Name name(path);
        // Built by hand because StoreFile can only compress whole input, not cut the result. The
        // owner is declared after dir and name, so the store is released before them, even when an
        // ASSERT leaves the test early.
        std::unique_ptr<DskStore, decltype(&DskStoreRelease)> owner(
            MakeDskStore(n * 4, name.s, 16, 1, 0, 0, kHeaderBytes), DskStoreRelease);
        DskStore *s = owner.get();
        s->compressed = 1;
        std::vector<float> out(n);
        EXPECT_EQ(DskStoreRead_file(s, n, 0, out.data()), 1);
        std::vector<std::string> errors = rec->Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), "Unexpected end of input detected.");
        // Only the start of the message is compared, since the byte count at its end depends on
        // how much could be inflated from the half that is left.
        EXPECT_EQ(errors.back().rfind("DskStoreRead_buffer: Error reading " + path + " ", 0), 0u);
        ExpectNothingHeld(s);
    }
}

// Integers beyond a float's 24 bits: the unsigned conventions (BZERO = 2^63, exact up to
// 2^53; BZERO = 2^31), a 64-bit BLANK and a 32-bit offset that cancels its raw values, as
// cfitsio reads the same file.
TEST(DskStore, WideIntegersReadAsCfitsioReadsThem) {
    const uint64_t unsignedValues[] = {0,          5,
                                       1ull << 40, (1ull << 53) + 1,
                                       1ull << 63, (1ull << 63) + 12345,
                                       ~0ull};
    const int64_t signedValues[] = {0, -7, 1ll << 50, INT64_MIN, INT64_MAX};
    // 10140 and 10141 are stored as values close to -2^31, where floats lie 128 apart. Rounding to
    // float before adding BZERO would turn both into 10112, so the offset must be added with more
    // precision.
    const uint32_t unsigned32[] = {0, 10140, 10141, 1u << 31, 0xFFFFFFFFu};
    const int32_t offset32[] = {-1073741824 + 3, -1073741824 + 1000001, INT32_MIN, 7};
    struct Row {
        const char *name;
        int bitpix;
        std::vector<std::string> cards;
        std::vector<uint64_t> raw;
    };
    std::vector<uint64_t> unsignedRaw, signedRaw, unsigned32Raw, offset32Raw;
    // Flipping the top bit is the same as subtracting 2^63 modulo 2^64, which gives the signed
    // value that BZERO brings back: 0 is stored as INT64_MIN. The 32-bit list does this with 2^31.
    for (uint64_t u : unsignedValues) unsignedRaw.push_back(u ^ (1ull << 63));
    for (int64_t v : signedValues) signedRaw.push_back(static_cast<uint64_t>(v));
    for (uint32_t u : unsigned32) unsigned32Raw.push_back(u ^ (1u << 31));
    for (int32_t v : offset32) offset32Raw.push_back(static_cast<uint32_t>(v));
    const Row rows[] = {
        {"unsigned 64",
         64,
         {Card("BZERO   =  9223372036854775808"), RealCard("BSCALE", 1.0)},
         unsignedRaw},
        {"signed 64, scaled, BLANK",
         64,
         {RealCard("BSCALE", 2.0), RealCard("BZERO", 10.0), IntCard("BLANK", INT64_MIN)},
         signedRaw},
        {"unsigned 32",
         32,
         {IntCard("BZERO", 2147483648LL), RealCard("BSCALE", 1.0)},
         unsigned32Raw},
        {"32 with an offset of 2^30, scaled, BLANK",
         32,
         {RealCard("BSCALE", 0.5), IntCard("BZERO", 1073741824LL), IntCard("BLANK", INT32_MIN)},
         offset32Raw},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        TempDir dir;
        std::string path = dir.File("wide.fits");
        std::vector<std::string> cards = BasicCards(r.bitpix,
                                                    {static_cast<long long>(r.raw.size())});
        cards.insert(cards.end(), r.cards.begin(), r.cards.end());
        Bytes file = HeaderBytes(cards);
        // FITS stores integers with the most significant byte first, so b runs down from 7 or 3 to
        // 0. At 32 bits only the low half of v is written.
        for (uint64_t v : r.raw)
            for (int b = r.bitpix / 8 - 1; b >= 0; --b)
                file.push_back(static_cast<uint8_t>(v >> (8 * b)));
        WriteBytes(path, PadToRecords(file));

        std::vector<long> axes;
        std::vector<double> want = CfitsioReadImage(path, 1, &axes);
        Image *image = MakeImage();
        FString *name = MakeFString(path.c_str());
        ASSERT_EQ(LoadImageFile(name, image), 0);
        KillFString(name);
        MatrixAddress *a = MakeMatrixAddress(1, nullptr);
        for (size_t i = 0; i < r.raw.size(); ++i) {
            a->index[0] = static_cast<int32_t>(i);
            float got = MatrixGetPixel(image->matrix, a);
            // cfitsio's result marks a blank as NaN where the matrix holds BLANK_MARK. Other
            // values are compared after rounding the double once to float; in the scaled 64-bit
            // row, raw -7 gives 2 * -7 + 10 = -4.
            if (std::isnan(want[i])) EXPECT_EQ(got, BLANK_MARK) << i;
            else EXPECT_EQ(got, static_cast<float>(want[i])) << i;
        }
        KillMatrixAddress(a);
        KillImage(image);
        EXPECT_TRUE(rec->Errors().empty());
    }
}

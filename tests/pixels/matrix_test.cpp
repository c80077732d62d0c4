/*
 * Exercises a matrix that keeps one window of an image in memory and fetches another from the file
 * when a position outside it is needed. Pixels are read singly through MatrixGetPixel, or by rows:
 * lock the buffer, set the position, check the window's error, then index the locked pointer by
 * MatrixPositionOffset. Both ways share one window, so a pixel read can move it under a row
 * reader. Results are compared with values computed from the pixel index, and locks, memory slots
 * and file slots are counted to see that they are given back.
 */
#include "pixels/matrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pixels/pixel_files.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"

namespace {

// A matrix set up over a file written from bytes; killed at the end of the scope.
struct MatrixFile {
    MatrixFile(const Bytes &bytes, int bitpix, const std::vector<int32_t> &dims, int32_t blank = 0,
               double bscale = 1, double bzero = 0, bool gzip = false)
        : path(dir.File(gzip ? "m.fiz" : "m.fit")), name(path) {
        WriteBytes(path, gzip ? Gzip(bytes) : bytes);
        matrix = MakeMatrix();
        MatrixSetup(matrix, int32_t(dims.size()), dims.data(), name.s, bitpix, kHeaderBytes, blank,
                    bscale, bzero, gzip ? 1 : 0);
    }
    ~MatrixFile() { KillMatrix(matrix); }
    float Pixel(int32_t x, int32_t y, int32_t p = 0) {
        int32_t idx[3] = {x, y, p};
        // The address takes as many indices as the image has axes, so p is ignored for two axes.
        // Setup must have succeeded, since a refused shape leaves descriptor null.
        MatrixAddress *a = MakeMatrixAddress(matrix->descriptor->naxis, idx);
        float v = MatrixGetPixel(matrix, a);
        KillMatrixAddress(a);
        return v;
    }
    // Every row of every plane through the row protocol; false at a window error.
    bool ReadRows(int32_t planes, std::vector<float> *out, std::vector<int64_t> *chunks) {
        const MatrixDescriptor *d = matrix->descriptor;
        // One lock spans all rows and keeps base valid while MatrixSetPosition refills the buffer;
        // both ways out release it.
        float *base = PixelBufferLock(matrix->window->buffer);
        for (int32_t p = 0; p < planes; ++p) {
            for (int32_t y = 0; y < d->dim[1]; ++y) {
                MatrixSetPosition(matrix, 0, y, p, 0, 0, 0, 0);
                if (matrix->window->error) {
                    PixelBufferUnlock(matrix->window->buffer);
                    return false;
                }
                // A window number is noted when it differs from the last one, so 600 rows in
                // windows of 163 give 0, 1, 2, 3.
                if (chunks->empty() || chunks->back() != matrix->window->chunk)
                    chunks->push_back(matrix->window->chunk);
                int64_t k = MatrixPositionOffset(matrix, 0, y, p, 0, 0, 0, 0);
                // A row lies wholly inside one window, so dim[0] values can be copied from offset
                // k in one piece.
                out->insert(out->end(), base + k, base + k + d->dim[0]);
            }
        }
        PixelBufferUnlock(matrix->window->buffer);
        return true;
    }
    // The order of these members matters: path is built from dir, and name from path. The
    // destructor body kills the matrix before any of them goes.
    TempDir dir;
    std::string path;
    Name name;
    Matrix *matrix = nullptr;
};

using MatrixPtr = std::unique_ptr<Matrix, decltype(&KillMatrix)>;

// Stays within -16000 to 15999, which 16-bit pixels hold. The period of 32000 differs from the
// window lengths used here, so data from a wrong window shows: pixel 0 gives -16000, pixel 32600
// gives -15400.
double CubeValue(int64_t i) { return double(i % 32000 - 16000); }

}  // namespace

TEST(Matrix, StartValues) {
    Matrix *m = MakeMatrix();
    ASSERT_NE(m->window, nullptr);
    EXPECT_EQ(m->descriptor, nullptr);
    EXPECT_EQ(m->address, nullptr);
    EXPECT_EQ(m->blankMark, 0.0f);
    EXPECT_EQ(m->eqValid, 0);
    EXPECT_EQ(m->statsMapping, -1);
    for (float f : {m->statsLow, m->statsHigh, m->statsMean, m->statsSigma})
        EXPECT_EQ(FloatBits(f), FloatBits(BLANK_MARK));
    EXPECT_EQ(MatrixPixelCount(m), 0);
    EXPECT_EQ(MatrixWindowCapacity(m), 0);
    KillMatrix(m);
    KillMatrix(nullptr);
}

// rows is the expected number of rows in a window; size is the running product of the axis
// lengths, such as 200, 200 * 200 = 40000, 40000 * 3 = 120000. The length of size is also the
// expected axis count.
struct LayoutCase {
    const char *name;
    std::vector<int32_t> dims;
    int32_t rows;
    std::vector<int64_t> size;
};

TEST(Matrix, WindowsHoldWholeRows) {
    // A window takes as many whole rows as fit, at least one and no more than the second axis has.
    // With rows of 200 pixels, 163 rows make 32600 pixels and a 164th would pass the limit; a row
    // of 40000 is over it alone and still gets a window.
    const LayoutCase cases[] = {
        {"100 x 100", {100, 100}, 100, {100, 10000}},
        {"200 x 200 x 3", {200, 200, 3}, 163, {200, 40000, 120000}},
        {"10 x 1000: the whole image", {10, 1000}, 1000, {10, 10000}},
        {"40000 x 2: a window of one row", {40000, 2}, 1, {40000, 80000}},
        {"one axis is one row", {1000}, 1, {1000}},
        {"8 axes: the first 7", {2, 2, 2, 2, 2, 2, 2, 5}, 2, {2, 4, 8, 16, 32, 64, 128}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        MatrixDescriptor *d = MakeMatrixDescriptor(int32_t(c.dims.size()), c.dims.data());
        EXPECT_EQ(d->rows, c.rows);
        EXPECT_EQ(d->naxis, int32_t(c.size.size()));
        for (int i = 0; i < kMatrixAxes; ++i) {
            // Entries past naxis must be zero, and testing present first keeps the index inside
            // the case's vectors.
            bool present = i < d->naxis;
            EXPECT_EQ(d->size[i], present ? c.size[size_t(i)] : 0);
            EXPECT_EQ(d->dim[i], present ? c.dims[size_t(i)] : 0);
            EXPECT_EQ(d->lo[i], 0);
            EXPECT_EQ(d->hi[i], present ? c.dims[size_t(i)] - 1 : 0);
        }
        KillMatrixDescriptor(d);
    }
    int32_t dims[3] = {200, 200, 3}, at[3] = {5, 7, 2};
    MatrixDescriptor *d = MakeMatrixDescriptor(3, dims);
    EXPECT_EQ(MatrixLinearIndex(d, 3, at), 5 + 7 * 200 + 2 * 40000);
    EXPECT_EQ(MatrixLinearIndex(d, 2, at), 5 + 7 * 200);
    // Window 2 starts at pixel 2 * 32600 = 65200, so linear index 81405 lies 16205 pixels into it.
    EXPECT_EQ(MatrixWindowOffset(d, 3, at, 2), 5 + 7 * 200 + 2 * 40000 - 2 * 32600);
    KillMatrixDescriptor(d);
}

TEST(Matrix, RowsOfACubeComeWindowByWindow) {
    ScopedRecordingPlatform rec;
    const int64_t n = 200 * 200 * 3;
    MatrixFile f(DataFile(16, {200, 200, 3}, Values(n, CubeValue)), 16, {200, 200, 3});
    EXPECT_EQ(MatrixPixelCount(f.matrix), n);
    EXPECT_EQ(MatrixWindowCapacity(f.matrix), 32600);

    // Row 0 of plane 1 lies in window 1, which starts at row 163 of plane 0.
    float *base = PixelBufferLock(f.matrix->window->buffer);
    // Rows are numbered on through the planes, so this is row 200 of the cube, and 200 / 163 gives
    // window 1.
    MatrixSetPosition(f.matrix, 0, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(f.matrix->window->chunk, 1);
    EXPECT_EQ(f.matrix->window->first, 32600);
    int64_t k = MatrixPositionOffset(f.matrix, 0, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(k, 40000 - 32600);
    EXPECT_EQ(base[k], float(CubeValue(40000)));
    PixelBufferUnlock(f.matrix->window->buffer);

    std::vector<float> rows;
    std::vector<int64_t> chunks;
    ASSERT_TRUE(f.ReadRows(3, &rows, &chunks));
    ASSERT_EQ(int64_t(rows.size()), n);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(rows[size_t(i)], float(CubeValue(i))) << i;
    EXPECT_EQ(chunks, (std::vector<int64_t>{0, 1, 2, 3}));  // one fetch per window
    EXPECT_EQ(MemLockCount(f.matrix->window->buffer->slot), 0);
    EXPECT_EQ(FileSlotsInUse(), 0);
    EXPECT_TRUE(rec->Errors().empty());
}

TEST(Matrix, RowsLongerThanTheWindowComeOneAWindow) {
    const int64_t n = 40000 * 3;
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        ScopedRecordingPlatform rec;
        MatrixFile f(DataFile(16, {40000, 3}, Values(n, CubeValue)), 16, {40000, 3}, 0, 1, 0, gzip);
        EXPECT_EQ(MatrixWindowCapacity(f.matrix), 40000);
        std::vector<float> rows;
        std::vector<int64_t> chunks;
        ASSERT_TRUE(f.ReadRows(1, &rows, &chunks));
        ASSERT_EQ(int64_t(rows.size()), n);
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(rows[size_t(i)], float(CubeValue(i))) << i;
        EXPECT_EQ(chunks, (std::vector<int64_t>{0, 1, 2}));
        EXPECT_EQ(f.Pixel(39999, 2), float(CubeValue(2 * 40000 + 39999)));
        // Goes back from window 2 to window 0, which for gzip means returning to data already
        // passed, and reads beyond index 32767, the top of a signed 16-bit number.
        EXPECT_EQ(f.Pixel(32768, 0), float(CubeValue(32768)));
        EXPECT_TRUE(rec->Errors().empty());
    }
}

TEST(Matrix, AWindowLongerThanAHeaderAloneGetsWaitsForItsRow) {
    // Rows of 40000 pixels: the window of one row is made once the file has shown it holds
    // the first; a header alone gets no window of 160 KB.
    const Bytes full = DataFile(16, {40000, 2}, Values(80000, CubeValue));
    // Two-byte pixels make the first row 80000 bytes, so 79998 lacks its last pixel. attached
    // tells whether setup should give the window a buffer and a store; if not, the window's error
    // is set and a message is recorded.
    const struct {
        const char *name;
        size_t bytes;  // of the file kept
        bool gzip, attached;
    } cases[] = {
        {"the whole data", full.size(), false, true},
        {"the first row and no more", 2880 + 80000, false, true},
        {"one pixel short of the first row", 2880 + 79998, false, false},
        {"a header alone", 2880, false, false},
        {"a header alone, compressed", 2880, true, false},
        {"the first row, compressed", 2880 + 80000, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        // The prefix is cut before MatrixFile compresses it, so the gzip cases hold an intact
        // stream with short content, not a broken stream.
        MatrixFile f(Bytes(full.begin(), full.begin() + long(c.bytes)), 16, {40000, 2}, 0, 1, 0,
                     c.gzip);
        FWindow *w = f.matrix->window;
        EXPECT_EQ(w->buffer != nullptr, c.attached);
        EXPECT_EQ(w->store != nullptr, c.attached);
        EXPECT_EQ(w->error == 0, c.attached);
        EXPECT_EQ(rec->Errors().empty(), c.attached);
        if (c.attached) {
            EXPECT_EQ(f.Pixel(39999, 0), float(CubeValue(39999)));
        }
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(Matrix, GetPixelScalesAllButBlanks) {
    ScopedRecordingPlatform rec;
    // 100 x 100, BITPIX 16, BLANK -32768 at every 7th pixel, BSCALE 2, BZERO 10.
    auto value = [](int64_t i) { return i % 7 == 0 ? -32768.0 : double(i % 1000); };
    MatrixFile f(DataFile(16, {100, 100}, Values(10000, value)), 16, {100, 100}, -32768, 2.0, 10.0);
    // The picks include both ends of rows: 99 ends row 0, and 100 starts row 1 and gives 100 * 2 +
    // 10 = 210. The multiples of 7 must give the marker itself, not a scaled -32768 * 2 + 10 =
    // -65526.
    for (int64_t i : {1, 2, 99, 100, 5001, 9999, 0, 7, 9996}) {
        SCOPED_TRACE(i);
        float want = i % 7 == 0 ? BLANK_MARK : float(value(i) * 2.0 + 10.0);
        EXPECT_EQ(FloatBits(f.Pixel(int32_t(i % 100), int32_t(i / 100))), FloatBits(want));
    }
    EXPECT_EQ(f.matrix->window->chunk, 0);  // every pixel from window 0
    EXPECT_TRUE(rec->Errors().empty());

    // As a linear index this would be 100 + 3 * 100 = 400, a real pixel of row 4, so the limit has
    // to be checked axis by axis.
    f.Pixel(100, 3);  // index[0] = dim[0]
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"MatrixGetPixel:Illegal address 100 3 0"});
    EXPECT_EQ(MemLockCount(f.matrix->window->buffer->slot), 0);
    EXPECT_EQ(MatrixGetPixel(f.matrix, nullptr), BLANK_MARK);
    EXPECT_EQ(MatrixGetPixel(nullptr, nullptr), BLANK_MARK);
}

TEST(Matrix, APixelReadDuringARowReadGivesBackOnlyItsOwnLock) {
    ScopedRecordingPlatform rec;
    MatrixFile f(DataFile(16, {200, 200, 3}, Values(120000, CubeValue)), 16, {200, 200, 3});
    PixelBuffer *b = f.matrix->window->buffer;
    float *base = PixelBufferLock(b);
    MatrixSetPosition(f.matrix, 0, 10, 0, 0, 0, 0, 0);
    // Row 150 of plane 2 is row 550 of the cube, in window 3. It replaces window 0 in the shared
    // buffer, so offsets taken earlier no longer fit.
    EXPECT_EQ(f.Pixel(3, 150, 2), float(CubeValue(3 + 150 * 200 + 2 * 40000)));  // moves the window
    // The row reader positions again, as it must after letting others run.
    MatrixSetPosition(f.matrix, 0, 20, 0, 0, 0, 0, 0);
    int64_t k = MatrixPositionOffset(f.matrix, 0, 20, 0, 0, 0, 0, 0);
    // base still holds because the outer lock was kept throughout; had the pixel read released
    // that one too, the pointer could be stale. Pixel 4005 gives -11995.
    EXPECT_EQ(base[k + 5], float(CubeValue(20 * 200 + 5)));
    PixelBufferUnlock(b);
    EXPECT_EQ(MemLockCount(b->slot), 0);
    // data is null once the last lock is gone, so a pointer must not be kept past its unlock.
    EXPECT_EQ(b->data, nullptr);
}

// dims and dataOffset go to the setup that must fail. Axis numbers in message count from 1, so
// dims[0] is axis 1.
struct RefusalCase {
    const char *name;
    std::vector<int32_t> dims;
    int64_t dataOffset;
    std::string message;
};

TEST(Matrix, ShapesThatCannotBeLaidOutAreRefused) {
    const int slotsBefore = MemSlotsInUse();  // the gzip reader may hold one
    // The two overflow cases differ: seven axes of 2^15 make 2^105 pixels, beyond 64 bits, while
    // 2^61 pixels can be counted but would take 2^64 bytes at 8 bytes each. The latter is refused
    // although setup is given BITPIX 16.
    const RefusalCase cases[] = {
        {"zero columns", {0, 10}, 2880, "MatrixSetup: Illegal length 0 of axis 1"},
        {"negative rows", {10, -3}, 2880, "MatrixSetup: Illegal length -3 of axis 2"},
        {"zero planes", {10, 10, 0}, 2880, "MatrixSetup: Illegal length 0 of axis 3"},
        {"no axes", {}, 2880, "MatrixSetup: Illegal number of axes 0"},
        {"more pixels than 64 bits count",
         {32768, 32768, 32768, 32768, 32768, 32768, 32768},
         2880,
         "MatrixSetup: Too many pixels in the image"},
        {"just too many for 8-byte values",
         {32768, 32768, 32768, 32768, 2},
         2880,
         "MatrixSetup: Too many pixels in the image"},
        {"negative data offset", {10, 10}, -1, "MatrixSetup: Illegal data offset -1"},
    };
    TempDir dir;
    Name name(dir.File("r.fit"));
    WriteBytes(dir.File("r.fit"), DataFile(16, {10, 10}, Values(100, CubeValue)));
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        Matrix *m = MakeMatrix();
        int32_t good[2] = {10, 10};
        MatrixSetup(m, 2, good, name.s, 16, 2880, 0, 1, 0);  // a previous image is dropped
        MatrixSetup(m, int32_t(c.dims.size()), c.dims.data(), name.s, 16, c.dataOffset, 0, 1, 0);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(m->window->error, kWindowBadShape);
        EXPECT_EQ(m->descriptor, nullptr);
        EXPECT_EQ(m->window->buffer, nullptr);
        // The good image set up first took memory of its own, so an unchanged count shows that the
        // refusal released it as well.
        EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
        EXPECT_EQ(MatrixPixelCount(m), 0);
        // Without a descriptor these calls must still return, with offset 0 and the blank marker.
        MatrixSetPosition(m, 0, 1, 0, 0, 0, 0, 0);
        EXPECT_EQ(MatrixPositionOffset(m, 0, 1, 0, 0, 0, 0, 0), 0);
        int32_t at[2] = {0, 0};
        MatrixAddress *a = MakeMatrixAddress(2, at);
        EXPECT_EQ(MatrixGetPixel(m, a), BLANK_MARK);
        KillMatrixAddress(a);
        // The next image sets up afresh.
        MatrixSetup(m, 2, good, name.s, 16, 2880, 0, 1, 0);
        EXPECT_EQ(m->window->error, 0);
        KillMatrix(m);
        EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
    }
}

TEST(Matrix, WindowWithoutStoreGivesBlank) {
    ScopedRecordingPlatform rec;
    TempDir dir;
    Name name(dir.File("s.fit"));
    WriteBytes(dir.File("s.fit"), DataFile(16, {10, 10}, Values(100, CubeValue)));
    std::vector<int16_t> held;
    // Takes slots until MemAlloc returns 0, then gives one back, so setup runs with a single free
    // slot and ends up without a store.
    for (int16_t s; (s = MemAlloc(8)) != 0;) held.push_back(s);
    MemFree(held.back());
    held.pop_back();
    Matrix *m = MakeMatrix();
    int32_t dims[2] = {10, 10};
    MatrixSetup(m, 2, dims, name.s, 16, 2880, 0, 1, 0);
    // Released before the read, so that the blank comes from the missing store and not from a
    // shortage of slots at that moment.
    for (int16_t s : held) MemFree(s);
    EXPECT_EQ(m->window->store, nullptr);
    int32_t at[2] = {9, 9};
    MatrixAddress *a = MakeMatrixAddress(2, at);
    EXPECT_EQ(MatrixGetPixel(m, a), BLANK_MARK);
    KillMatrixAddress(a);
    KillMatrix(m);
}

TEST(Matrix, WindowBoundsStayInsideTheAxes) {
    ScopedRecordingPlatform rec;
    int32_t dims[3] = {100, 50, 3};
    MatrixDescriptor *d = MakeMatrixDescriptor(3, dims);
    int32_t hi[3] = {80, 60, 2};  // 60 is outside the second axis
    // Bounds are judged axis by axis: 80 is taken although 60 is refused, which leaves hi[1] at
    // 49, the last index of 50. A call with a refused axis records one message listing all its
    // values.
    MatrixDescriptorSet_window_hi(d, hi);
    EXPECT_EQ(d->hi[0], 80);
    EXPECT_EQ(d->hi[1], 49);
    EXPECT_EQ(d->hi[2], 2);
    int32_t lo[3] = {81, 10, 0};  // 81 lies above hi[0]
    MatrixDescriptorSet_window_lo(d, lo);
    EXPECT_EQ(d->lo[0], 0);
    EXPECT_EQ(d->lo[1], 10);
    int32_t hi2[3] = {80, 5, 2};  // below lo[1]
    // The order of calls matters: lo[1] is 10 by now, so an upper bound of 5 would cross it,
    // though it lies inside the axis.
    MatrixDescriptorSet_window_hi(d, hi2);
    EXPECT_EQ(d->hi[1], 49);
    EXPECT_EQ(rec->Errors(), (std::vector<std::string>{
                                 "MatrixDescriptorSet_window_hi: Illegal window hi 80 60 2",
                                 "MatrixDescriptorSet_window_lo: Illegal window lo 81 10 0",
                                 "MatrixDescriptorSet_window_hi: Illegal window hi 80 5 2"}));
    MatrixDescriptorSet_window_lo(nullptr, lo);
    KillMatrixDescriptor(d);
}

TEST(Matrix, CompressedRowsAndPixelsMatchThePlainFile) {
    ScopedRecordingPlatform rec;
    const int64_t n = 200 * 200 * 3;
    // Steps of 0.5 from -30000 to 29999.5 are exact in a 32-bit float and differ for each pixel,
    // so the two files can be compared for equality.
    Bytes bytes = DataFile(-32, {200, 200, 3}, Values(n, [](int64_t i) { return i * 0.5 - 3e4; }));
    MatrixFile plain(bytes, -32, {200, 200, 3});
    MatrixFile packed(bytes, -32, {200, 200, 3}, 0, 1, 0, true);
    std::vector<float> a, b;
    std::vector<int64_t> ca, cb;
    ASSERT_TRUE(plain.ReadRows(3, &a, &ca));
    ASSERT_TRUE(packed.ReadRows(3, &b, &cb));
    EXPECT_EQ(a, b);
    // Backward through the windows, then forward again.
    for (int32_t p : {2, 1, 0, 2})
        for (int32_t y : {199, 0})
            EXPECT_EQ(packed.Pixel(17, y, p), plain.Pixel(17, y, p)) << p << " " << y;
    // The loop went through windows 3, 2, 2, 1, 1, 0 and then 3, 2.
    EXPECT_EQ(packed.matrix->window->error, 0);
    EXPECT_TRUE(rec->Errors().empty());
    EXPECT_EQ(FileSlotsInUse(), 0);
}

// The first case has 3072000000 pixels, more than a signed 32-bit count holds. The second has
// 800000000, which fits, but at 8 bytes each its offsets still pass 4 GiB.
struct LargeCase {
    const char *name;
    int bitpix;
    std::vector<int32_t> dims;
};

// Sparse files whose last rows lie more than 4 GiB into the file.
TEST(Matrix, ReadsPixelsBeyondFourGigabytes) {
    const LargeCase cases[] = {
        {"BITPIX 16, 32000 x 32000 x 3", 16, {32000, 32000, 3}},
        {"BITPIX -64, 20000 x 20000 x 2", -64, {20000, 20000, 2}},
    };
    for (const LargeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        TempDir dir;
        std::string path = dir.File("big.fit");
        // Widened to 64 bits before multiplying, because 32000 * 32000 * 3 overflows int32_t.
        int64_t width = c.dims[0], height = c.dims[1], planes = c.dims[2];
        int64_t n = width * height * planes;
        int size = c.bitpix == 16 ? 2 : 8;
        auto value = [](int64_t i) { return double(i % 20011 - 10000); };
        // The last row of the last plane holds values; the rest of the file is a hole.
        int64_t lastRow = n - width;
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        Bytes header = HeaderBytes(BasicCards(c.bitpix, {width, height, planes}));
        std::fwrite(header.data(), 1, header.size(), out);
        Bytes row = EncodeValues(c.bitpix,
                                 Values(width, [&](int64_t i) { return value(lastRow + i); }));
        // Seeking past the header leaves a gap that reads back as zeros, so gigabytes need not be
        // written.
        ASSERT_EQ(fseeko(out, off_t(kHeaderBytes + lastRow * size), SEEK_SET), 0);
        std::fwrite(row.data(), 1, row.size(), out);
        ASSERT_EQ(std::fclose(out), 0);
        // Checks the test's own premise: in the first case the row starts at 2880 + 3071968000 * 2
        // = 6143938880, above 4294967296.
        ASSERT_GT(kHeaderBytes + lastRow * size, int64_t{1} << 32);

        Name name(path);
        // A failing ASSERT returns from the test at once, so the owner is what frees the matrix on
        // that path.
        MatrixPtr owner(MakeMatrix(), KillMatrix);
        Matrix *m = owner.get();
        MatrixSetup(m, 3, c.dims.data(), name.s, c.bitpix, kHeaderBytes, 0, 1, 0);
        ASSERT_EQ(m->window->error, 0);
        EXPECT_EQ(MatrixPixelCount(m), n);
        int32_t at[3] = {int32_t(width - 1), int32_t(height - 1), int32_t(planes - 1)};
        MatrixAddress *a = MakeMatrixAddress(3, at);
        EXPECT_EQ(MatrixGetPixel(m, a), float(value(n - 1)));
        KillMatrixAddress(a);

        float *base = PixelBufferLock(m->window->buffer);
        MatrixSetPosition(m, 0, int32_t(height - 1), int32_t(planes - 1), 0, 0, 0, 0);
        ASSERT_EQ(m->window->error, 0);
        int64_t k = MatrixPositionOffset(m, 0, int32_t(height - 1), int32_t(planes - 1), 0, 0, 0,
                                         0);
        for (int64_t i = 0; i < width; ++i) ASSERT_EQ(base[k + i], float(value(lastRow + i))) << i;
        // Rows this long get a window each, so this fetches another window and the offset must be
        // computed again.
        MatrixSetPosition(m, 0, int32_t(height - 2), int32_t(planes - 1), 0, 0, 0, 0);  // the hole
        k = MatrixPositionOffset(m, 0, int32_t(height - 2), int32_t(planes - 1), 0, 0, 0, 0);
        // Zero bytes decode to 0 both as 16-bit integers and as doubles.
        EXPECT_EQ(base[k], 0.0f);
        PixelBufferUnlock(m->window->buffer);
        EXPECT_EQ(m->window->error, 0);
        EXPECT_TRUE(rec->Errors().empty());
        owner.reset();
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

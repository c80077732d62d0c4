/*
 * Drives VisitPlaneRows over generated files, plain and gzipped, and compares what its workers
 * hand over with MatrixGetPixel or with the values written. Plane writes the file, sets up a
 * matrix on it and records the rows and visit counts of one Visit call; the tests read those
 * vectors straight after it, since the next call resets them. A return of 1 means the rows were
 * handed out, 0 that the pass was refused. The thread settings outlive a test, so Threads puts
 * them back.
 */
#include "pixels/planerows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/matrix.h"
#include "pixels/pixel_files.h"
#include "platform/recording_platform.h"

namespace {

// Threads for the length of a test, back to the defaults after it.
struct Threads {
    Threads(int n, int64_t minimumPixels) { SetRowThreads(n, minimumPixels); }
    // Zeros select the defaults, which the last test here pins to 262144 pixels and at least one
    // thread.
    ~Threads() { SetRowThreads(0, 0); }
};

struct Plane {
    Plane(const Bytes &bytes, int bitpix, const std::vector<int32_t> &dims, int32_t blank = 0,
          bool gzip = false)
        : path(dir.File("p.fit")), name(path) {
        WriteBytes(path, gzip ? Gzip(bytes) : bytes);
        matrix = MakeMatrix();
        MatrixSetup(matrix, int32_t(dims.size()), dims.data(), name.s, bitpix, kHeaderBytes, blank,
                    1, 0);
        // MatrixSetup is not told about gzip, so the store's flag is set by hand, before any test
        // reads a pixel.
        matrix->window->store->compressed = gzip ? 1 : 0;
    }
    ~Plane() { KillMatrix(matrix); }
    // Each row's values as the visitors saw them, and how often each row was visited.
    int Visit(int32_t plane, int32_t from, int32_t to, int workers) {
        const int32_t width = matrix->descriptor->dim[0], height = matrix->descriptor->dim[1];
        // A row that is not visited stays empty with a count of 0, so tests check the count before
        // they index the row.
        rows.assign(size_t(height), {});
        visits.assign(size_t(height), 0);
        std::mutex lock;
        return VisitPlaneRows(matrix, plane, from, to, workers,
                              [&](int w, int32_t first, int32_t n, const float *v) {
                                  // Workers call this from several threads. The lock keeps the
                                  // counts right even if two of them were to bring the same row.
                                  std::lock_guard<std::mutex> hold(lock);
                                  EXPECT_GE(w, 0);
                                  EXPECT_LT(w, workers);
                                  // The row number first counts from the top of the plane, not
                                  // from the range asked for, while v starts at that row. With
                                  // width 3000 and first 10, i = 3 copies v[9000] to v[11999] into
                                  // row 13.
                                  for (int32_t i = 0; i < n; ++i) {
                                      rows[size_t(first + i)].assign(v + i * width,
                                                                     v + (i + 1) * width);
                                      ++visits[size_t(first + i)];
                                  }
                              });
    }
    // Must stay above path and name: members are built in this order and path is made from dir.
    // The matrix is killed in the destructor's body, before the directory goes.
    TempDir dir;
    std::string path;
    Name name;
    Matrix *matrix = nullptr;
    std::vector<std::vector<float>> rows;
    std::vector<int> visits;
};

TEST(PlaneRows, EveryRowOnceWithTheValuesTheWindowDecodes) {
    ScopedRecordingPlatform platform;
    // Rows of 3000 pixels make bands of 10 rows; 3 planes of 50 rows.
    const int32_t w = 3000, h = 50;
    struct Case {
        const char *name;
        int bitpix;
        int32_t blank;
        int32_t plane, from, to;
        int workers;
    } cases[] = {
        {"16 bits with BLANK, plane 1, 3 threads", 16, -7, 1, 0, 50, 3},
        {"float with NaN as blank, the last plane, 7 threads", -32, 0, 2, 0, 50, 7},
        {"64-bit reals, rows 13 to 40 only", -64, 0, 0, 13, 41, 4},
        {"more threads than rows", 8, 0, 0, 45, 48, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each 101st pixel is blank: the BLANK value for integers, NaN for reals. The others run
        // from -90 to 109, or 0 to 199 for unsigned 8-bit. The ramp also meets BLANK -7 by itself,
        // at i = 69: 483 % 200 - 90.
        std::vector<double> values = Values(int64_t{w} * h * 3, [&](int64_t i) {
            if (i % 101 == 0) return c.bitpix > 0 ? double(c.blank) : double(NAN);
            return double((i * 7) % 200) - (c.bitpix == 8 ? 0 : 90);
        });
        Plane p(DataFile(c.bitpix, {w, h, 3}, values), c.bitpix, {w, h, 3}, c.blank);
        ASSERT_EQ(p.Visit(c.plane, c.from, c.to, c.workers), 1);
        for (int32_t y = 0; y < h; ++y) {
            const bool inside = y >= c.from && y < c.to;
            ASSERT_EQ(p.visits[size_t(y)], inside ? 1 : 0) << "row " << y;
            if (!inside) continue;
            for (int32_t x = 0; x < w; x += 37) {
                int32_t idx[3] = {x, y, c.plane};
                MatrixAddress *a = MakeMatrixAddress(3, idx);
                float expected = MatrixGetPixel(p.matrix, a);
                KillMatrixAddress(a);
                // Comparing bits makes the match exact and lets a NaN equal itself, which == on
                // floats would not.
                ASSERT_EQ(FloatBits(p.rows[size_t(y)][size_t(x)]), FloatBits(expected))
                    << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(platform->Errors().empty());
}

// Each case spoils one condition of a pass that could otherwise run: a whole plain file, four
// workers, plane 0, rows 0 to 40.
TEST(PlaneRows, RefusedWithoutAWordWhereTheWindowMustRead) {
    ScopedRecordingPlatform platform;
    const int32_t w = 100, h = 40;
    std::vector<double> values = Values(w * h, [](int64_t i) { return double(i % 50); });
    Bytes whole = DataFile(16, {w, h}, values);
    // At two bytes a pixel this keeps 6000 of the 8000 data bytes, so rows 30 to 39 are missing.
    Bytes cut(whole.begin(), whole.begin() + kHeaderBytes + 2 * w * 30);  // 30 rows of 40
    struct Case {
        const char *name;
        Bytes bytes;
        bool gzip;
        int workers;
        int32_t plane, from, to;
    } cases[] = {
        {"a file that ends after row 30", cut, false, 4, 0, 0, 40},
        {"a gzip file", whole, true, 4, 0, 0, 40},
        {"one thread", whole, false, 1, 0, 0, 40},
        {"a plane past the last", whole, false, 4, 1, 0, 40},
        {"rows past the last", whole, false, 4, 0, 0, 41},
        {"no rows", whole, false, 4, 0, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Plane p(c.bytes, 16, {w, h}, 0, c.gzip);
        EXPECT_EQ(p.Visit(c.plane, c.from, c.to, c.workers), 0);
    }
    // Looks at all events, not only errors: a refusal must leave the platform untouched.
    EXPECT_TRUE(platform->events.empty());
}

TEST(PlaneRows, AGzipStreamOnceAPassHasLaidRestartPointsOverTheRows) {
    ScopedRecordingPlatform platform;
    // 14 MB of floats in 3 planes: the reader lays a restart point every few MiB.
    const int32_t w = 3000, h = 400;
    std::vector<double> values = Values(int64_t{w} * h * 3, [](int64_t i) {
        return i % 211 == 0 ? double(NAN) : double((i * 13) % 997) - 300.5;
    });
    Plane p(DataFile(-32, {w, h, 3}, values), -32, {w, h, 3}, 0, true);
    // Before any pass the stream is read in order, through the window.
    EXPECT_EQ(p.Visit(1, 0, h, 5), 0);
    int32_t last[3] = {w - 1, h - 1, 2};
    MatrixAddress *end = MakeMatrixAddress(3, last);
    MatrixGetPixel(p.matrix, end);  // a pass through the window to the data's end
    KillMatrixAddress(end);
    const bool apart = std::string(GzDecoderName()) == "ISA-L";  // zlib decodes alone
    const struct {
        int32_t plane, from, to;
        int workers;
    } cases[] = {{1, 0, h, 5}, {2, 13, 341, 4}, {0, 0, h, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plane);
        const int64_t before = GzBytesDecoded();
        ASSERT_EQ(p.Visit(c.plane, c.from, c.to, c.workers), apart ? 1 : 0);
        if (!apart) continue;
        // A lower bound, as decoding may begin at a restart point ahead of the first row. Rows 13
        // to 341 need at least 4 * 3000 * 328 = 3936000 bytes.
        EXPECT_GE(GzBytesDecoded() - before, int64_t{4} * w * (c.to - c.from));
        for (int32_t y = 0; y < h; ++y) {
            const bool inside = y >= c.from && y < c.to;
            ASSERT_EQ(p.visits[size_t(y)], inside ? 1 : 0) << "row " << y;
            if (!inside) continue;
            // The first column shifts with the row, so the samples do not all fall in the same
            // columns.
            for (int32_t x = y % 7; x < w; x += 331) {
                // Place of the pixel in the written values: plane 2, row 13, x 6 gives (2 * 400 +
                // 13) * 3000 + 6 = 2439006.
                const int64_t i = (int64_t{c.plane} * h + y) * w + x;
                const float want = std::isnan(values[size_t(i)]) ? BLANK_MARK
                                                                 : float(values[size_t(i)]);
                ASSERT_EQ(FloatBits(p.rows[size_t(y)][size_t(x)]), FloatBits(want))
                    << x << "," << y;
            }
        }
    }
    // A file cut short since: refused without a word (the window then says what failed).
    std::filesystem::resize_file(p.path, std::filesystem::file_size(p.path) / 2);
    // The same matrix is used again, after its full pass over the longer file, so the refusal has
    // to come from this visit. With zlib the answer is 0 in any case.
    EXPECT_EQ(p.Visit(2, 0, h, 5), 0);
    EXPECT_TRUE(platform->events.empty());
}

TEST(PlaneRows, WorkersGrowWithThePixelsUpToTheThreads) {
    Threads threads(6, 1000);
    EXPECT_EQ(RowThreads(), 6);
    // One worker for each full 1000 pixels, at least 1 and at most 6: 1999 gives 1, 3000 gives 3,
    // and 1000000 would give 1000 but is held to 6.
    EXPECT_EQ(RowWorkersFor(0), 1);
    EXPECT_EQ(RowWorkersFor(1999), 1);
    EXPECT_EQ(RowWorkersFor(3000), 3);
    EXPECT_EQ(RowWorkersFor(1000000), 6);
    // Resets early so that the defaults can be checked; the destructor's second reset changes
    // nothing.
    SetRowThreads(0, 0);
    EXPECT_EQ(RowMinimumPixels(), 262144);
    EXPECT_GE(RowThreads(), 1);
}

}  // namespace

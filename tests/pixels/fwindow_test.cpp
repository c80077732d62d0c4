/*
 * Writes small FITS files with predictable pixels and checks what a window over them holds after
 * attach, fetch and release. Attach gives the window a pixel buffer and a disk store, each taking
 * one memory slot; a fetch then fills the buffer from the file and leaves it locked, so the test
 * unlocks it after looking at the pixels. Slots are shared by the whole process, so the tests
 * compare counts with a starting value and must give back whatever they take.
 */
#include "pixels/fwindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pixels/pixel_files.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"

namespace {

// The remainder keeps values within a signed 16-bit pixel and exact as a float: pixel 32600 holds
// 2600.
double Value(int64_t i) { return double(i % 30000); }

// A window attached to a BITPIX 16 file of the given axes; killed at the end of the scope.
struct WindowFile {
    // Members are built in declaration order, so dir must stay ahead of path, and path ahead of
    // name.
    WindowFile(const std::vector<long long> &axes, int64_t capacity)
        : path(dir.File("w.fit")), name(path) {
        int64_t n = 1;
        for (long long a : axes) n *= a;
        WriteBytes(path, DataFile(16, axes, Values(n, Value)));
        window = MakeFWindow();
        FWindowAttach(window, n, capacity, name.s, 16, kHeaderBytes, 0, 1.0, 0.0);
    }
    // Runs before the members are destroyed, so the window goes while its name and directory still
    // exist.
    ~WindowFile() { FWindowRelease(window); }
    TempDir dir;
    std::string path;
    Name name;
    FWindow *window = nullptr;
};

}  // namespace

TEST(PixelBuffer, LocksNestAndTheLastUnlockForgetsTheAddress) {
    const int slotsBefore = MemSlotsInUse();  // the gzip reader may hold one
    PixelBuffer *b = MakePixelBuffer(10, 3);
    ASSERT_NE(b, nullptr);
    // 10 x 3 floats of 4 bytes each.
    EXPECT_EQ(MemSize(b->slot), 120);
    float *p = PixelBufferLock(b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[29], 0.0f);  // a new buffer holds zeros
    EXPECT_EQ(PixelBufferLock(b), p);
    EXPECT_EQ(MemLockCount(b->slot), 2);
    PixelBufferUnlock(b);
    EXPECT_EQ(b->data, p);  // the outer lock still holds it
    PixelBufferUnlock(b);
    EXPECT_EQ(b->data, nullptr);
    PixelBufferUnlock(b);  // not locked: nothing
    EXPECT_EQ(MemLockCount(b->slot), 0);
    PixelBufferLock(b);
    // Stands in for a second owner: the first release only drops the count, the second frees the
    // slot.
    b->refCount = 2;
    PixelBufferRelease(b);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 1);
    PixelBufferRelease(b);  // killed while locked
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);

    // Refused sizes return null and, as the last count shows, take no slot.
    EXPECT_EQ(MakePixelBuffer(0, 1), nullptr);
    EXPECT_EQ(MakePixelBuffer(5, -1), nullptr);
    EXPECT_EQ(PixelBufferLock(nullptr), nullptr);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
}

// Both first and last are inclusive pixel indexes, and chunk is first / capacity. For the cube of
// 120000 pixels, 97800 / 32600 gives chunk 3, and the window stops at 119999 because a full
// capacity would run to 130399.
struct FetchCase {
    const char *name;
    std::vector<long long> axes;
    int64_t capacity, first;
    int64_t last, chunk;
};

TEST(FWindow, FetchHoldsACapacityOrTheRestOfTheData) {
    const FetchCase cases[] = {
        {"100 x 100 in one window", {100, 100}, 10000, 0, 9999, 0},
        {"last window of a 200 x 200 x 3 cube", {200, 200, 3}, 32600, 97800, 119999, 3},
        {"a middle window", {200, 200, 3}, 32600, 32600, 65199, 1},
    };
    for (const FetchCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        WindowFile f(c.axes, c.capacity);
        ASSERT_NE(f.window->store, nullptr);
        FWindowFetch(f.window, c.first);
        EXPECT_EQ(f.window->error, 0);
        EXPECT_EQ(f.window->first, c.first);
        EXPECT_EQ(f.window->last, c.last);
        EXPECT_EQ(f.window->chunk, c.chunk);
        const float *data = f.window->buffer->data;
        ASSERT_NE(data, nullptr);  // the fetch leaves the buffer locked
        EXPECT_EQ(MemLockCount(f.window->buffer->slot), 1);
        // The buffer is indexed from the window's start: with first 97800, data[0] is pixel 97800,
        // value 7800.
        for (int64_t i = c.first; i <= c.last; ++i)
            ASSERT_EQ(data[i - c.first], float(Value(i))) << "pixel " << i;
        PixelBufferUnlock(f.window->buffer);
        EXPECT_EQ(MemLockCount(f.window->buffer->slot), 0);
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_TRUE(rec->Errors().empty());
    }
}

TEST(FWindow, StartValuesAndAttach) {
    const int slotsBefore = MemSlotsInUse();  // the gzip reader may hold one
    FWindow *w = MakeFWindow();
    EXPECT_EQ(w->error, 0);
    EXPECT_EQ(w->refCount, 1);
    EXPECT_EQ(w->first, -1);
    EXPECT_EQ(w->last, -1);
    EXPECT_EQ(w->chunk, -1);
    // The range starts inverted, with the maximum below the minimum.
    EXPECT_EQ(w->dataMax, -1e20f);
    EXPECT_EQ(w->dataMin, 1e20f);
    Name name("any.fit");
    FWindowAttach(w, 5000, 0, name.s, -64, 2880, 0, 2.0, 3.0);  // no window size: all pixels
    EXPECT_EQ(w->buffer->width, 5000);
    EXPECT_EQ(w->buffer->height, 1);
    // The store counts pixels as 4-byte floats, 5000 x 4, although each value in the file takes 8
    // bytes.
    EXPECT_EQ(w->store->totalBytes, 20000);
    EXPECT_EQ(w->store->valueSize, 8);
    EXPECT_EQ(w->store->bscale, 2.0);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 2);
    FWindowAttach(w, 100, 10, name.s, 16, 2880, 0, 1.0, 0.0);  // the old ones are dropped
    EXPECT_EQ(w->buffer->width, 10);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 2);
    w->refCount = 2;
    // Release returns 1 only when it drops the last reference; an earlier release, or a null
    // window, gives 0.
    EXPECT_EQ(FWindowRelease(w), 0);
    EXPECT_EQ(FWindowRelease(w), 1);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
    EXPECT_EQ(FWindowRelease(nullptr), 0);
}

TEST(FWindow, WithoutBufferOrStoreFetchesChangeNothing) {
    const int slotsBefore = MemSlotsInUse();  // the gzip reader may hold one
    ScopedRecordingPlatform rec;
    Name name("none.fit");
    std::vector<int16_t> held;
    // Takes slots until MemAlloc returns 0, so the test controls exactly how many are left.
    for (int16_t s; (s = MemAlloc(8)) != 0;) held.push_back(s);
    MemFree(held.back());  // one slot left: the buffer gets it, the store does not
    held.pop_back();
    // Drops the message from the allocation that ended the loop.
    rec->Clear();

    FWindow *w = MakeFWindow();
    FWindowAttach(w, 100, 100, name.s, 16, 2880, 0, 1, 0);
    EXPECT_NE(w->buffer, nullptr);
    EXPECT_EQ(w->store, nullptr);
    // A missing store alone does not set error; only a missing buffer does, further down.
    EXPECT_EQ(w->error, 0);
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"All memory allocation slots used ",
                                        "MakeDskStore: Memory allocation failed for buffer"}));
    rec->Clear();
    FWindowFetch(w, 0);
    EXPECT_EQ(w->first, -1);
    EXPECT_EQ(w->chunk, -1);
    EXPECT_TRUE(rec->Errors().empty());

    // With the window's own slot taken too, the buffer cannot be made: error 1, no store.
    PixelBufferRelease(w->buffer);
    // Attach drops the buffer the window already has, so a pointer to the released one must not
    // remain.
    w->buffer = nullptr;
    // Takes back the slot that the release has just freed.
    held.push_back(MemAlloc(8));
    rec->Clear();
    FWindowAttach(w, 100, 100, name.s, 16, 2880, 0, 1, 0);
    EXPECT_EQ(w->error, 1);
    EXPECT_EQ(w->buffer, nullptr);
    EXPECT_EQ(w->store, nullptr);
    // A single message: without a buffer, the store is not even tried.
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"All memory allocation slots used "});
    FWindowFetch(w, 0);
    EXPECT_EQ(w->first, -1);
    FWindowRelease(w);
    for (int16_t s : held) MemFree(s);
    EXPECT_EQ(MemSlotsInUse() - slotsBefore, 0);
}

TEST(FWindow, AReadErrorIsReportedAgainByEveryFetch) {
    ScopedRecordingPlatform rec;
    WindowFile f({100, 100}, 10000);
    // Removed after the attach, so the failure first shows when the fetch opens the file by name.
    std::remove(f.path.c_str());
    FWindowFetch(f.window, 0);
    EXPECT_EQ(f.window->error, 1);
    EXPECT_EQ(rec->Errors().back(), "FWindowFetch:Error 1 moving window");
    rec->Clear();
    // The earlier error does not stop this fetch: it reports the standing error with the requested
    // pixel, then tries the file again and fails anew.
    FWindowFetch(f.window, 5000);
    EXPECT_EQ(rec->Errors(),
              (std::vector<std::string>{"FWindowFetch: Error 1 exists, file position=5000",
                                        "DskStoreRead_file: Error opening file " + f.path,
                                        "DskStoreRead_file: Error 1 opening file " + f.path,
                                        "DskStoreRead_file: Error 1 in file " + f.path,
                                        "FWindowFetch:Error 1 moving window"}));
    EXPECT_EQ(f.window->error, 1);
    PixelBufferUnlock(f.window->buffer);
    EXPECT_EQ(FileSlotsInUse(), 0);
}

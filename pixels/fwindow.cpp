/*
 * Keeps one run of consecutive raw pixels in a movable memory block and refills it on demand from
 * the image's store. FWindowAttach has to give the window a buffer and a store before FWindowFetch
 * does anything; a fetch then locks the buffer, works out how many pixels remain from the wanted
 * one, lets the store decode them into it and takes over the store's error code. Buffers and
 * windows are reference counted. Indexes of -1 mark a window that holds nothing.
 */
#include "pixels/fwindow.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "pixels/slots.h"
#include "platform/platform.h"

PixelBuffer *MakePixelBuffer(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return nullptr;
    PixelBuffer *b = new (std::nothrow) PixelBuffer{};
    if (!b) return nullptr;
    // Widened before multiplying, because 32-bit arithmetic would overflow from 2^29 pixels on:
    // 40000 x 40000 pixels need 6,400,000,000 bytes.
    int64_t bytes = int64_t{width} * height * 4;
    b->slot = MemAlloc(bytes);
    if (!b->slot) {
        delete b;
        return nullptr;
    }
    // A read that writes nothing (an unknown BITPIX) must not expose old heap contents.
    if (void *p = MemLock(b->slot)) std::memset(p, 0, static_cast<size_t>(bytes));
    MemUnlock(b->slot);
    b->width = width;
    b->height = height;
    b->refCount = 1;
    return b;
}

// Does not look at refCount, so a buffer with other holders must go through PixelBufferRelease
// instead.
void KillPixelBuffer(PixelBuffer *buffer) {
    if (!buffer) return;
    while (buffer->locks > 0) PixelBufferUnlock(buffer);
    MemFree(buffer->slot);
    delete buffer;
}

void PixelBufferRelease(PixelBuffer *buffer) {
    if (buffer && --buffer->refCount <= 0) KillPixelBuffer(buffer);
}

float *PixelBufferLock(PixelBuffer *buffer) {
    if (!buffer || !buffer->slot) return nullptr;
    float *p = static_cast<float *>(MemLock(buffer->slot));
    if (!p) return nullptr;
    // The address holds only until the last unlock; after that the block may move, which is why
    // PixelBufferUnlock forgets it.
    buffer->data = p;
    ++buffer->locks;
    return p;
}

// Locks nest: a pixel readout made while a row reader holds the buffer must give back
// only its own lock, or the reader's lock would never be undone.
void PixelBufferUnlock(PixelBuffer *buffer) {
    if (!buffer || buffer->locks <= 0) return;
    MemUnlock(buffer->slot);
    if (--buffer->locks == 0) buffer->data = nullptr;
}

FWindow *MakeFWindow() {
    FWindow *w = new (std::nothrow) FWindow{};
    if (!w) return nullptr;
    w->refCount = 1;
    w->first = w->last = w->chunk = -1;
    // The range starts inverted, with the maximum below the minimum, so it reads as empty until
    // real values are put in.
    w->dataMax = -1e20f;
    w->dataMin = 1e20f;
    return w;
}

void KillFWindow(FWindow *window) {
    if (!window) return;
    DskStoreRelease(window->store);
    PixelBufferRelease(window->buffer);
    delete window;
}

int FWindowRelease(FWindow *window) {
    if (!window) return 0;
    if (--window->refCount > 0) return 0;
    KillFWindow(window);
    return 1;
}

// The pointers are cleared after each release, so a second detach or a later KillFWindow cannot
// drop the same reference twice. dataMin and dataMax keep their values.
void FWindowDetach(FWindow *window, int32_t error) {
    if (!window) return;
    window->error = error;
    window->first = window->last = window->chunk = -1;
    DskStoreRelease(window->store);
    window->store = nullptr;
    PixelBufferRelease(window->buffer);
    window->buffer = nullptr;
}

namespace {

// The store of a window larger than any header may ask for on its own, once it has read
// the last pixel of the window's first fill; null (the window's error set, after the
// store's messages) when that cannot be read.
DskStore *ProvenStore(FWindow *window, int64_t totalPixels, int64_t windowPixels,
                      const FString *fileName, int32_t bitpix, int64_t dataOffset, int32_t blank,
                      double bscale, double bzero, int16_t compressed) {
    DskStore *store = MakeDskStore(totalPixels * 4, fileName, bitpix, bscale, bzero, blank,
                                   dataOffset);
    if (!store) {
        window->error = kWindowNoBuffer;
        return nullptr;
    }
    // Must be set before the test read, which has to know whether the bytes come through the gzip
    // reader.
    store->compressed = compressed;
    float last = 0;
    // Store offsets count 4 bytes a pixel whatever the BITPIX. A window of 40000 over 100000
    // pixels tests pixel 39999 at byte 159996; with 35000 pixels in all it tests 34999, where the
    // first fill would end.
    const int64_t lastPixel = std::min(windowPixels, totalPixels) - 1;
    if (DskStoreRead_file(store, 1, lastPixel * 4, &last) != 0) {
        // A read can fail without leaving a code in the store; the fallback keeps the window from
        // showing 0 after a failure.
        window->error = store->error ? store->error : kWindowNoBuffer;
        DskStoreRelease(store);
        return nullptr;
    }
    return store;
}

}  // namespace

void FWindowAttach(FWindow *window, int64_t totalPixels, int64_t windowPixels,
                   const FString *fileName, int32_t bitpix, int64_t dataOffset, int32_t blank,
                   double bscale, double bzero, int16_t compressed) {
    if (!window) return;
    // The whole image becomes one window. If it has no pixels the size stays 0, MakePixelBuffer
    // refuses it and the window ends with kWindowNoBuffer.
    if (windowPixels < 1) windowPixels = totalPixels;
    FWindowDetach(window, 0);
    // totalPixels x 8 (the bytes of BITPIX -64 data) must stay countable.
    if (totalPixels < 0 || totalPixels > std::numeric_limits<int64_t>::max() / 8 ||
        windowPixels > std::numeric_limits<int32_t>::max()) {
        window->error = kWindowNoBuffer;
        return;
    }
    if (windowPixels > kWindowUnprovenPixels) {
        // The store comes before the buffer here, the reverse of the ordinary path below, so that
        // the data is tested before the large block is asked for. It stays in a local until the
        // buffer exists, so a failure leaves the window with neither.
        DskStore *store = ProvenStore(window, totalPixels, windowPixels, fileName, bitpix,
                                      dataOffset, blank, bscale, bzero, compressed);
        if (!store) return;
        window->buffer = MakePixelBuffer(static_cast<int32_t>(windowPixels), 1);
        if (!window->buffer) {
            DskStoreRelease(store);
            window->error = kWindowNoBuffer;
            return;
        }
        window->store = store;
        return;
    }
    window->buffer = MakePixelBuffer(static_cast<int32_t>(windowPixels), 1);
    if (!window->buffer) {
        window->error = kWindowNoBuffer;
        return;
    }
    window->store = MakeDskStore(totalPixels * 4, fileName, bitpix, bscale, bzero, blank,
                                 dataOffset);
    // Without a store error stays 0; FWindowFetch then returns at its first test.
    if (window->store) window->store->compressed = compressed;
}

void FWindowFetch(FWindow *window, int64_t first) {
    if (!window || !window->store || !window->buffer || first < 0) return;
    PixelBuffer *b = window->buffer;
    if (!b->data && !PixelBufferLock(b)) window->error = kWindowNoLock;
    if (window->error)
        ErrorBox(Format("FWindowFetch: Error %ld exists, file position=%ld",
                        static_cast<long>(window->error), static_cast<long>(first))
                     .c_str());
    int64_t capacity = int64_t{b->width} * b->height;
    window->chunk = first / capacity;
    int64_t total = window->store->totalBytes;
    int64_t count;
    if (first > total / 4) {
        count = total / 4 - first;  // past the data: the store refuses the negative count
    } else {
        // The last fill is cut to what remains. With 100 pixels (total 400), capacity 32 and first
        // 96, 384 + 128 passes 400, so bytes is 16, count 4 and last 99. A first of exactly 100
        // gives count 0 and last 99.
        int64_t bytes = capacity * 4;
        if (first * 4 + bytes >= total) bytes = total - first * 4;
        count = bytes / 4;
    }
    window->first = first;
    window->last = first + count - 1;
    const int64_t maxByte = std::numeric_limits<int64_t>::max();
    // The byte offset is capped because first * 4 would overflow for an index beyond a quarter of
    // the 64-bit range.
    DskStoreRead_file(window->store, count, first > maxByte / 4 ? maxByte : first * 4, b->data);
    window->error = window->store->error;
    if (window->error)
        ErrorBox(Format("FWindowFetch:Error %ld moving window", static_cast<long>(window->error))
                     .c_str());
}

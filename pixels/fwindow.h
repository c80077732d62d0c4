// pixels/fwindow.h: the pixel window, one run of consecutive decoded pixels of an image
// held in a movable memory block and refilled from the image's DskStore.
#pragma once
#include <cstdint>

#include "fits/fstring.h"
#include "pixels/dskstore.h"

// A reference-counted array of width x height floats in a memory slot.
struct PixelBuffer {
    int32_t width;
    int32_t height;    // 1 for a window's buffer
    int32_t refCount;  // starts at 1
    int16_t slot;      // memory slot of width x height x 4 bytes
    float *data;       // the array while locked through PixelBufferLock, else null
    int32_t locks;     // PixelBufferLock calls not yet undone
};

// A zero-filled array of width x height floats; null when either is below 1 or the memory
// cannot be had.
PixelBuffer *MakePixelBuffer(int32_t width, int32_t height);
// Unlocks what is still locked, frees the memory slot and the record; null is ignored.
void KillPixelBuffer(PixelBuffer *buffer);
// Drops one reference; the last one kills the buffer. Null is ignored.
void PixelBufferRelease(PixelBuffer *buffer);
// The array's address, adding one lock (locks nest); null for a null buffer or no slot.
float *PixelBufferLock(PixelBuffer *buffer);
// Undoes one lock; the address is forgotten when the last lock goes. Nothing when the
// buffer is not locked.
void PixelBufferUnlock(PixelBuffer *buffer);

// Floats a window may have on the word of a header alone: 128 KB, the window of whole rows
// of 32768 pixels. A larger one (a row longer than that) is taken only once the data has
// shown that it can fill it, so that a header cannot make the program ask for more memory
// than its file holds.
constexpr int64_t kWindowUnprovenPixels = 32768;

// Window error codes besides the store's own (1, 3, 4, 5 of dskstore.h).
constexpr int32_t kWindowNoBuffer = 1;  // the buffer could not be made
constexpr int32_t kWindowNoLock = 6;    // the buffer could not be locked
constexpr int32_t kWindowBadShape = 7;  // the image cannot be laid out in windows

struct FWindow {
    int32_t error;        // 0 = good; sticky; readers test it after every positioning
    int32_t refCount;     // starts at 1
    int64_t first;        // pixel index (whole data, from 0) of the first pixel held; -1 = empty
    int64_t last;         // pixel index of the last pixel held; -1 = empty
    int64_t chunk;        // first / capacity at the last fetch; -1 = empty
    float dataMax;        // largest physical value of the image; start -1e20
    float dataMin;        // smallest physical value; start 1e20
    PixelBuffer *buffer;  // owned reference; element k holds the raw value of pixel first + k
    DskStore *store;      // owned reference
};

// An empty window with no buffer and no store; null when memory runs out.
FWindow *MakeFWindow();
// Releases the store and the buffer, frees the record; null is ignored.
void KillFWindow(FWindow *window);
// Drops one reference: 1 when this call killed the window, else 0 (null gives 0).
int FWindowRelease(FWindow *window);
// Gives the window a buffer of windowPixels floats (totalPixels when windowPixels < 1)
// and a store for one image (compressed: read through the gzip reader), dropping the
// previous ones. error 1 when the buffer cannot be made (the window then has no store
// either); a store that cannot be made leaves the window without one, and fetches then do
// nothing. A window of more than kWindowUnprovenPixels is made only after the store has
// read the last pixel of its first fill: a read that fails leaves the window without
// buffer and store, error the store's (after the store's messages).
void FWindowAttach(FWindow *window, int64_t totalPixels, int64_t windowPixels,
                   const FString *fileName, int32_t bitpix, int64_t dataOffset, int32_t blank,
                   double bscale, double bzero, int16_t compressed = 0);
// Refills the window from pixel index first up to its capacity or the end of the data.
// Locks the buffer when it is not locked and leaves it locked; error becomes the store's
// error. A window without store or buffer, or a negative first, is left as it is.
void FWindowFetch(FWindow *window, int64_t first);
// Drops the buffer and the store and empties the window, keeping error as given.
void FWindowDetach(FWindow *window, int32_t error);

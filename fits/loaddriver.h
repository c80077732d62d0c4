// fits/loaddriver.h: FITS2DIB, the one way a FITS file gets into an image slot and onto
// the screen: the header is loaded unless the slot holds that file already, a summary of
// it is copied into the ImageRecord, and the slot's 8-bit bitmap is built for the plane,
// mapping, range and flip of the DisplayRecord.
#pragma once
#include <cstdint>

#include "fits/imageslots.h"
#include "platform/platform.h"

// 1 while the load progress box is open, else 0.
extern int16_t progressDialog;
// 1 once the box's Cancel has been pressed during the current load. FITS2DIB sets it to 0
// when it starts; it keeps its value after FITS2DIB returns.
extern int16_t loadCancelled;

// Returns of FITS2DIB.
constexpr int16_t kLoadDone = 0;    // bitmap ready; or fileName empty; or cancelled
constexpr int16_t kLoadFailed = 1;  // null record, header failed, image too large, no bitmap memory
constexpr int16_t kLoadRangeFailed = -1;  // the display range could not be computed
constexpr int16_t kLoadReadFailed = 10;   // + the pixel window's error: reading the pixels failed

// Loads image->fileName into the slot (unless that file is loaded there already) and
// builds the bitmap. Returns the codes above, after showing why with boxes captioned
// "FITS2DIB" owned by owner (the messages of the header, range and pixel code come
// first, through ErrorBox). instance is not used.
//
// Telling the outcomes apart: 0 with image->loaded = 1 is a finished load; 0 with
// loadCancelled = 1 is a cancelled one (fileName and fileTitle are then empty, loaded 0,
// no bitmap); 0 with an empty fileName and loadCancelled = 0 means there was nothing to
// load.
//
// With showProgress the progress box (ProgressOpen, its ProgressItems) reports every
// 5 % of the rows and PumpEvents runs the program's events there, the owner window
// disabled. Whatever runs then finds the slot consistent: loaded stays 0 until the bitmap
// is complete, and the driver positions the pixel window on its row again afterwards, so a
// handler may read pixels (MatrixGetPixel) or paint. It must not start another load of the
// same slot. Without showProgress the wait cursor is shown and no event runs.
//
// An image whose bitmap cannot be had is refused with a box before any bitmap memory is
// taken: one whose sides would pass 32 bits (NAXIS1 above 2147483644, NAXIS2 above
// 2147483646), or whose bitmap is larger than the machine's memory (MemPhysicalBytes).
// After a failure or a cancel the image commands stay grayed (SetImageMenus).
int16_t FITS2DIB(ImageRecord *image, DisplayRecord *display, WindowRef owner, void *instance,
                 int16_t showProgress);

// Where the rows of a build go when the slot does not keep them: a file written while the
// picture is rendered, say. The driver calls Begin on its own thread before any row, and
// again (with workers 1) before it maps every row once more, when its threads could not map
// them all: what was placed before is then forgotten. In between, Place and Put for bands of
// consecutive bitmap rows (0-based, the bottom row first, bitmapWidth bytes each), from up
// to `workers` threads at once, each with its own worker (0 .. workers - 1), so that a
// worker's place is its own until it puts rows of it: the whole band, or (a single thread
// only) a stretch of it, each byte of the rows put written. Every row of the bitmap is put
// once by the time the build ends well; a failed build may leave rows unput. A single
// thread places the bands of BitmapBandRows whole, and may place one again for rows it has
// not put yet. Place returns null when it has no room, and Put is still called: the sink
// then fails.
class BitmapRows {
public:
    virtual ~BitmapRows() = default;
    virtual void Begin(int32_t bitmapWidth, int32_t bitmapHeight, int workers) = 0;
    virtual uint8_t *Place(int worker, int32_t first, int32_t count) = 0;
    virtual void Put(int worker, int32_t first, int32_t count) = 0;
};

// Bitmap rows of a band that one thread places: bands from row 0 up, this many rows each (the
// last one as many as are left), about 1 MiB; at least 1.
int32_t BitmapBandRows(int32_t bitmapWidth);

// FITS2DIB without an owner or a progress box, whose bitmap rows go to rows as they are
// mapped, not into the slot: the slot's bitmap (dibSlot) holds only the information header
// and the start colours (kDibPixelsOffset bytes), its file header describes the whole
// bitmap. Same returns, boxes and slot fields as FITS2DIB otherwise. With rows null it is
// FITS2DIB(image, display, nullptr, nullptr, 0).
int16_t FITS2DIBRows(ImageRecord *image, DisplayRecord *display, BitmapRows *rows);

// The FITS2DIB calls under way, whoever made them: 1 while a load runs (what its progress
// box lets run meanwhile sees it), else 0.
int16_t LoadsRunning();

// 1 when the slot's loaded image reads its pixels from the slot's fileName, so that FITS2DIB
// builds its bitmap again without reading the header; 0 otherwise (another name was put in
// fileName, nothing is loaded, or null).
int16_t SlotHoldsItsFile(const ImageRecord *image);

// What the progress box's Cancel does (the platform calls it through ProgressOpen's
// onCancel): loadCancelled = 1, the owner window enabled again, the box closed,
// progressDialog = 0. FITS2DIB stops at its next check and cleans up.
void LoadProgressCancel();

// The file name without its directory, into title (size bytes, NUL-terminated; cut only
// when it does not fit).
void FileTitleOf(const char *path, char *title, int size);

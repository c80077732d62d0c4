// ui/bmpexport.h: Save BMP: a slot's bitmap as a Windows bitmap file.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/outfile.h"
#include "platform/platform.h"

// Writes display's 14-byte file header, then the bfSize - 14 bytes of its packed bitmap
// (memory slot dibSlot) to path: to a temporary file beside it, which replaces the file
// there (a link's target) only once it is whole and synced, so that a failed save leaves an
// older file as it was; a device or a pipe that path names is written directly. The colour
// entries go out as they stand: the caller puts the shown colours there first
// (ExportColorTable).
// Returns 1 when the whole file was written and put in place, else 0. Boxes of its own,
// caption "Nebulite", no owner: "Bitmap of %d x %d pixels is too large for a BMP file" when
// its size passes the file's 32-bit size field (nothing is created), "Error creating file
// %s" when no file can be made there, "Error writing file %s" when the file header cannot be
// written; later failures (the bitmap cannot be locked or holds fewer bytes than the header
// says, a write, the close or the rename fails) return 0 without a box. No temporary file
// is left behind.
int16_t WriteBitmapFile(const DisplayRecord *display, const char *path);

// A BMP file written while its picture is rendered (FITS2DIBRows), so that no bitmap is held
// whole: rows are gathered in the bands of BitmapBandRows, and a writer thread of its own
// writes each whole band to a temporary file beside the path at its place (few large
// writes, while the next rows are mapped). Finish writes the headers and
// colours in front and puts the file in place, as WriteBitmapFile would have written the
// slot's bitmap: the same bytes, the same temporary file, returns and boxes. barRows rows
// of the file lie below the picture's (PutBelow). The file slot is taken by Open and given
// back by Finish or the destructor, which removes an unfinished file.
class BitmapFileRows : public BitmapRows {
public:
    explicit BitmapFileRows(int32_t barRows) : barRows_(barRows) {}
    ~BitmapFileRows() override;
    BitmapFileRows(const BitmapFileRows &) = delete;
    BitmapFileRows &operator=(const BitmapFileRows &) = delete;

    // Makes the temporary file beside path, without a box; false when path names something
    // other than a regular file (a device or a pipe is written directly, by WriteBitmapFile)
    // or no file can be made there (WriteBitmapFile says so).
    bool Open(const char *path);
    void Begin(int32_t bitmapWidth, int32_t bitmapHeight, int workers) override;
    uint8_t *Place(int worker, int32_t first, int32_t count) override;
    void Put(int worker, int32_t first, int32_t count) override;
    // The barRows rows below the picture, the bottom one first, bitmapWidth bytes each.
    void PutBelow(const uint8_t *rows);
    // Writes display's file header and the information header and colours of its bitmap
    // (the first kDibPixelsOffset bytes of dibSlot) in front of the rows, then puts the file
    // in place. WriteBitmapFile's returns and boxes, path as the boxes name it: "Bitmap of
    // %d x %d pixels is too large for a BMP file", "Error writing file %s" when the headers
    // cannot be written; a failed row, close or rename returns 0 without a box, and so does a
    // bitmap whose rows were not all put.
    int16_t Finish(const DisplayRecord *display, const char *path);

private:
    // A band of the file being gathered: its rows' bytes, and how many of them are put.
    struct Band {
        std::vector<uint8_t> bytes;
        int32_t filled = 0;
        bool written = false;
    };
    // Held for a few instructions at a time: no thread sleeps on it.
    class SpinLock {
    public:
        void lock();
        void unlock() { held_.clear(std::memory_order_release); }

    private:
        std::atomic_flag held_ = ATOMIC_FLAG_INIT;
    };

    int32_t RowsOf(size_t band) const;
    uint8_t *BandBytes(size_t band);
    void Fill(size_t band, int32_t rows);
    void Fail();
    void Spare(std::vector<uint8_t> *bytes);
    void Write(size_t band, std::vector<uint8_t> *bytes);
    void WriteQueued();
    void SpinFor(const std::atomic<int> &count);
    void StartWriteback();
    static constexpr int kSpins = 2000;
    void Drain();

    int32_t barRows_;
    OutputFile place_;
    int16_t file_ = 0;
    int fd_ = -1;
    int32_t width_ = 0, height_ = 0, bandRows_ = 1;
    bool fits_ = true;  // the file's size field can describe the bitmap
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> written_{0};                         // bytes of rows written
    std::atomic<int> writebackWanted_{0}, writebackDone_{0};  // steps of written_ flushed

    SpinLock lock_;                          // guards what follows
    std::vector<Band> bands_;                // the bitmap's bands, bottom first
    std::vector<std::vector<uint8_t>> own_;  // each worker's place for rows across bands
    std::vector<int32_t> placed_;            // the first row of each worker's own place

    // The writer: one thread writes the whole bands, so that no mapping thread waits for the
    // file, which takes one write at a time.
    std::mutex queueLock_;  // guards what follows
    std::condition_variable queued_, spared_;
    std::deque<std::pair<size_t, std::vector<uint8_t>>> queue_;  // whole bands to write
    std::vector<std::vector<uint8_t>> spare_;  // bytes of bands written, for the next ones
    int made_ = 0;                             // band bytes made
    int mostBands_ = 1;                        // made at most
    std::atomic<bool> stop_{false};
    std::atomic<int> queued_count_{0}, spares_{0};  // queue_ and spare_'s sizes, read unlocked
    std::thread writer_;
};

// True when out is the file image names (the same file, by device and inode), after the box
// "Error creating file %s: it is the image itself" (caption "Nebulite", owner owner): a
// picture written there would replace the image, whose pixels are still read from it.
bool RefuseImageItself(WindowRef owner, const char *out, const char *image);

// True when out is a file that a loaded slot's image reads its pixels from, in either slot
// (the same file by device and inode as the file its pixel store reads, whatever the
// slot's fileName says since a Preview), after the box "Error creating file %s: it is the
// image itself" (caption "Nebulite", owner owner): a file written there would change an
// image still shown.
bool RefuseShownImage(WindowRef owner, const char *out);

#include "ui/bmpexport.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/hdu.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "pixels/outfile.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Writes of 1 MiB: few enough calls that their cost vanishes beside the copy itself.
constexpr int64_t kChunk = 1 << 20;

// Where a picture goes: a temporary file beside the path, put in its place only once it is
// whole, so that a failed save leaves an older file there as it was; a device or a pipe
// that the path names is written directly (it holds no file to keep).
struct Target {
    OutputFile place;
    bool direct = false;
    int16_t file = 0;
};

// Opens the file the bytes go to; false when none can be made.
bool OpenTarget(const char *path, Target *t) {
    const int16_t begun = OutputFileBegin(path, true, &t->place);
    t->direct = begun == OUT_NOT_REGULAR;
    if (begun != OUT_OK && !t->direct) return false;
    FString *name = MakeFString(t->direct ? path : t->place.temp.c_str());
    t->file = FileOpenWrite(name);
    KillFString(name);
    if (t->file >= 1 && t->file <= kFileSlots) return true;  // else 999: no memory for the name
    OutputFileDrop(&t->place);
    return false;
}

// Closes the file and, when every byte was written, puts it in its place; 1 when the
// picture is there. A failed close (buffered bytes on a full disk) keeps the file slot;
// closing again lets it go, or every failed save would cost a slot.
int16_t FinishTarget(Target *t, bool written) {
    if (!FileClose(t->file)) {
        FileClose(t->file);
        written = false;
    }
    if (written && !t->direct && OutputFilePlace(&t->place) != OUT_OK) written = false;
    OutputFileDrop(&t->place);
    return written ? 1 : 0;
}

// The packed bitmap after the file header: false when the bitmap cannot be locked, holds
// fewer bytes than the header says, or a write fails.
bool WritePackedBitmap(const DisplayRecord *display, int16_t file) {
    int64_t remaining = DibBytes(display->fileHeader);
    const uint8_t *place = static_cast<const uint8_t *>(MemLock(display->dibSlot));
    // A header that promises more than the block holds must not read past it.
    bool written = MemReadable(place, std::max<int64_t>(remaining, 0));
    while (written && remaining > 0) {
        int64_t n = std::min(kChunk, remaining);
        written = FileWrite(file, place, n) != 0;
        place += n;
        remaining -= n;
    }
    MemUnlock(display->dibSlot);
    return written;
}

}  // namespace

int16_t WriteBitmapFile(const DisplayRecord *display, const char *path) {
    if (!display || !path) return 0;
    if (!BmpFileFits(display->bitmapWidth, display->bitmapHeight)) {
        MessageBox(nullptr,
                   Format("Bitmap of %d x %d pixels is too large for a BMP file",
                          display->bitmapWidth, display->bitmapHeight)
                       .c_str(),
                   "Nebulite", MB_OK);
        return 0;
    }
    Target target;
    if (!OpenTarget(path, &target)) {
        MessageBox(nullptr, Format("Error creating file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }
    uint8_t header[kBitmapFileHeaderSize];
    StoreBitmapFileHeader(display->fileHeader, header);
    if (!FileWrite(target.file, header, kBitmapFileHeaderSize)) {
        FinishTarget(&target, false);
        MessageBox(nullptr, Format("Error writing file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }
    // Buffered bytes reach the disk only at the close; a full disk may show first there.
    return FinishTarget(&target, WritePackedBitmap(display, target.file));
}

BitmapFileRows::~BitmapFileRows() {
    Drain();
    if (file_ && !FileClose(file_)) FileClose(file_);
    OutputFileDrop(&place_);
}

bool BitmapFileRows::Open(const char *path) {
    if (!path || OutputFileBegin(path, true, &place_) != OUT_OK) return false;
    FString *name = MakeFString(place_.temp.c_str());
    file_ = FileOpenWrite(name);
    KillFString(name);
    if (file_ < 1 || file_ > kFileSlots) {  // 999: no memory for the name
        file_ = 0;
        OutputFileDrop(&place_);
        return false;
    }
    fd_ = FileDescriptor(file_);
    return true;
}

void BitmapFileRows::Begin(int32_t bitmapWidth, int32_t bitmapHeight, int workers) {
    Drain();
    width_ = bitmapWidth;
    // A file too large for its size field is refused by Finish; no row is written for it.
    fits_ = bitmapHeight <= INT32_MAX - barRows_ &&
            BmpFileFits(bitmapWidth, bitmapHeight + barRows_);
    const size_t n = static_cast<size_t>(workers > 0 ? workers : 1);
    try {
        bands_.assign(2 * n + 2, {});
        held_.assign(n, kNone);
        free_.clear();
        for (size_t i = 0; i < bands_.size(); ++i) free_.push_back(i);
        stop_ = false;
        writer_ = std::thread([this] { WriteQueued(); });
    } catch (const std::bad_alloc &) {
        failed_ = true;
    } catch (const std::system_error &) {
        // No thread: each Put writes its band itself.
    }
}

int64_t BitmapFileRows::RowOffset(int64_t fileRow) const {
    return kBitmapBitsOffset + fileRow * width_;
}

uint8_t *BitmapFileRows::Place(int worker, int32_t, int32_t count) {
    if (!fits_ || worker < 0 || static_cast<size_t>(worker) >= held_.size()) return nullptr;
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !free_.empty() || failed_; });
    if (failed_) return nullptr;
    const size_t i = free_.back();
    free_.pop_back();
    held_[static_cast<size_t>(worker)] = i;
    hold.unlock();
    Band &band = bands_[i];
    try {
        band.bytes.resize(static_cast<size_t>(int64_t{count} * width_));
    } catch (const std::bad_alloc &) {
        failed_ = true;
        return nullptr;
    }
    return band.bytes.data();
}

void BitmapFileRows::Put(int worker, int32_t first, int32_t count) {
    const size_t w = static_cast<size_t>(worker);
    std::unique_lock<std::mutex> hold(lock_);
    const size_t i = worker >= 0 && w < held_.size() ? held_[w] : kNone;
    if (i == kNone) {  // Place found no room
        failed_ = true;
        changed_.notify_all();
        return;
    }
    held_[w] = kNone;
    Band &band = bands_[i];
    band.at = RowOffset(int64_t{barRows_} + first);
    band.size = int64_t{count} * width_;
    if (static_cast<int64_t>(band.bytes.size()) < band.size) failed_ = true;
    if (writer_.joinable()) {
        queued_.push_back(i);
    } else {
        Write(&band);
        free_.push_back(i);
    }
    changed_.notify_all();
}

// Called by one thread at a time: the writer, or a Put under the lock when there is none.
void BitmapFileRows::Write(Band *band) {
    if (failed_) return;
    if (!OutputFileWriteAt(fd_, band->bytes.data(), band->size, band->at)) {
        failed_ = true;
        return;
    }
    // Every few MiB the disk is given what has been written so far, so that the sync before
    // the rename finds little left.
    constexpr int64_t kWritebackStep = int64_t{8} << 20;
    const int64_t before = written_ / kWritebackStep;
    written_ += band->size;
    if (written_ / kWritebackStep != before) OutputFileStartWriteback(fd_, 0, 0);
}

// The writer thread: the bands in the order they were put, until Drain stops it.
void BitmapFileRows::WriteQueued() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return !queued_.empty() || stop_; });
        if (queued_.empty()) return;
        const size_t i = queued_.front();
        queued_.pop_front();
        hold.unlock();
        Write(&bands_[i]);
        hold.lock();
        free_.push_back(i);
        changed_.notify_all();
    }
}

// Every band put is written and the writer has ended.
void BitmapFileRows::Drain() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void BitmapFileRows::PutBelow(const uint8_t *rows) {
    if (!fits_ || !OutputFileWriteAt(fd_, rows, int64_t{barRows_} * width_, RowOffset(0)))
        failed_ = true;
}

int16_t BitmapFileRows::Finish(const DisplayRecord *display, const char *path) {
    Drain();
    if (!file_ || !display) return 0;
    if (!BmpFileFits(display->bitmapWidth, display->bitmapHeight)) {
        MessageBox(nullptr,
                   Format("Bitmap of %d x %d pixels is too large for a BMP file",
                          display->bitmapWidth, display->bitmapHeight)
                       .c_str(),
                   "Nebulite", MB_OK);
        return 0;
    }
    // The headers and colours in front: the file header, then the bitmap's own.
    uint8_t head[kBitmapBitsOffset];
    StoreBitmapFileHeader(display->fileHeader, head);
    const uint8_t *dib = static_cast<const uint8_t *>(MemLock(display->dibSlot));
    const bool readable = MemReadable(dib, kDibPixelsOffset) != 0;
    if (readable) std::memcpy(head + kBitmapFileHeaderSize, dib, kDibPixelsOffset);
    MemUnlock(display->dibSlot);
    if (!readable || failed_) return 0;
    if (!OutputFileWriteAt(fd_, head, kBitmapBitsOffset, 0)) {
        MessageBox(nullptr, Format("Error writing file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }
    // Every row put: the file is as long as its header says.
    const bool whole = FileLength(file_) == kBitmapFileHeaderSize + DibBytes(display->fileHeader);
    Target target;
    target.place = place_;
    target.file = file_;
    place_.temp.clear();
    file_ = 0;
    return FinishTarget(&target, whole);
}

bool RefuseImageItself(WindowRef owner, const char *out, const char *image) {
    // An image named by its HDU (FILE[SCI]) is read from FILE.
    std::string path, problem;
    HduSelector selector;
    if (image && SplitHduName(image, &path, &selector, &problem) == 0) image = path.c_str();
    FString *outName = MakeFString(out), *imageName = MakeFString(image);
    bool same = FileSameAs(outName, imageName) != 0;
    KillFString(outName);
    KillFString(imageName);
    if (same)
        MessageBox(owner, Format("Error creating file %s: it is the image itself", out).c_str(),
                   "Nebulite", MB_OK);
    return same;
}

bool RefuseShownImage(WindowRef owner, const char *out) {
    for (const ImageRecord &r : imageRecords) {
        const Image *image = r.loaded ? r.image : nullptr;
        const FWindow *window = image && image->matrix ? image->matrix->window : nullptr;
        const DskStore *store = window ? window->store : nullptr;
        // An image with no store of pixels yet is known by the slot's name alone.
        const char *file = store && store->fileName ? FStringText(store->fileName)
                           : r.loaded               ? r.fileName
                                                    : nullptr;
        if (file && RefuseImageItself(owner, out, file)) return true;
    }
    return false;
}

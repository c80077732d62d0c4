#include "ui/bmpexport.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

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

// The file slot of path opened for writing; 0 when none (999 from the slots: no memory for
// the name).
int16_t OpenWriteSlot(const char *path) {
    FString *name = MakeFString(path);
    const int16_t file = FileOpenWrite(name);
    KillFString(name);
    return file >= 1 && file <= kFileSlots ? file : 0;
}

// Opens the file the bytes go to; false when none can be made.
bool OpenTarget(const char *path, Target *t) {
    const int16_t begun = OutputFileBegin(path, true, &t->place);
    t->direct = begun == OUT_NOT_REGULAR;
    if (begun != OUT_OK && !t->direct) return false;
    t->file = OpenWriteSlot(t->direct ? path : t->place.temp.c_str());
    if (t->file) return true;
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

// True when a BMP file's size field can describe display's bitmap; else false after the box
// that says so.
bool FitsBmpFile(const DisplayRecord *display) {
    if (BmpFileFits(display->bitmapWidth, display->bitmapHeight)) return true;
    MessageBox(nullptr,
               Format("Bitmap of %d x %d pixels is too large for a BMP file", display->bitmapWidth,
                      display->bitmapHeight)
                   .c_str(),
               "Nebulite", MB_OK);
    return false;
}

}  // namespace

int16_t WriteBitmapFile(const DisplayRecord *display, const char *path) {
    if (!display || !path) return 0;
    if (!FitsBmpFile(display)) return 0;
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

void BitmapFileRows::SpinLock::lock() {
    while (held_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

bool BitmapFileRows::Open(const char *path) {
    if (!path || OutputFileBegin(path, true, &place_) != OUT_OK) return false;
    file_ = OpenWriteSlot(place_.temp.c_str());
    if (!file_) {
        OutputFileDrop(&place_);
        return false;
    }
    fd_ = FileDescriptor(file_);
    return true;
}

void BitmapFileRows::Begin(int32_t bitmapWidth, int32_t bitmapHeight, int workers) {
    Drain();  // what was put before is written
    width_ = bitmapWidth;
    height_ = bitmapHeight;
    bandRows_ = BitmapBandRows(bitmapWidth);
    // A file too large for its size field is refused by Finish; no row is written for it.
    fits_ = bitmapHeight <= INT32_MAX - barRows_ &&
            BmpFileFits(bitmapWidth, bitmapHeight + barRows_);
    const int64_t count = fits_ ? (int64_t{bitmapHeight} + bandRows_ - 1) / bandRows_ : 0;
    try {
        // Bands written before stay written: the rows put again are the same.
        std::vector<bool> written(static_cast<size_t>(count), false);
        for (size_t i = 0; i < bands_.size() && i < written.size(); ++i)
            written[i] = bands_[i].written;
        bands_.assign(static_cast<size_t>(count), {});
        for (size_t i = 0; i < bands_.size(); ++i) bands_[i].written = written[i];
        own_.assign(static_cast<size_t>(workers > 0 ? workers : 1), {});
        placed_.assign(own_.size(), 0);
        // Each thread's band, the band the next rows begin, and a few for the writer; the
        // bytes of bands given up above are gone.
        mostBands_ = static_cast<int>(own_.size()) + 4;
        made_ = static_cast<int>(spare_.size());
    } catch (const std::bad_alloc &) {
        failed_ = true;
    }
    if (fits_)
        OutputFileReserve(fd_,
                          kBitmapBitsOffset + int64_t{bitmapWidth} * (bitmapHeight + barRows_));
    if (failed_ || !fits_) return;
    try {
        writer_ = std::thread([this] { WriteQueued(); });
    } catch (const std::system_error &) {
        // No writer: the thread that completes a band writes it.
    }
}

int32_t BitmapFileRows::RowsOf(size_t band) const {
    const int64_t first = static_cast<int64_t>(band) * bandRows_;
    return static_cast<int32_t>(std::min<int64_t>(bandRows_, height_ - first));
}

// The bytes of a band, made (from a spare when there is one) the first time; null when no
// memory is left. With as many bands made as the mapping threads may hold at once and the
// writer may have waiting, it waits for the writer to spare one.
uint8_t *BitmapFileRows::BandBytes(size_t band) {
    lock_.lock();
    uint8_t *at = bands_[band].bytes.empty() ? nullptr : bands_[band].bytes.data();
    lock_.unlock();
    if (at) return at;
    std::vector<uint8_t> bytes;
    SpinFor(spares_);
    {
        std::unique_lock<std::mutex> hold(queueLock_);
        spared_.wait(hold, [this] {
            return !spare_.empty() || made_ < mostBands_ || failed_ || !writer_.joinable();
        });
        if (failed_) return nullptr;
        if (!spare_.empty()) {
            bytes.swap(spare_.back());
            spare_.pop_back();
            --spares_;
        } else {
            ++made_;
        }
    }
    try {
        bytes.resize(static_cast<size_t>(int64_t{bandRows_} * width_));
    } catch (const std::bad_alloc &) {
        Fail();
        return nullptr;
    }
    lock_.lock();
    if (bands_[band].bytes.empty()) bands_[band].bytes.swap(bytes);  // else another made it
    at = bands_[band].bytes.data();
    lock_.unlock();
    if (!bytes.empty()) Spare(&bytes);
    return at;
}

// The file is given up: no more rows are written, and no thread waits for a band's bytes.
void BitmapFileRows::Fail() {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        failed_ = true;
    }
    spared_.notify_all();
}

// Keeps the bytes of a band for the next one.
void BitmapFileRows::Spare(std::vector<uint8_t> *bytes) {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        spare_.push_back(std::move(*bytes));
        ++spares_;
    }
    spared_.notify_one();
}

// Counts rows of a band as put; a whole band goes to the writer (or is written here when
// there is none).
void BitmapFileRows::Fill(size_t band, int32_t rows) {
    std::vector<uint8_t> bytes;
    lock_.lock();
    Band &b = bands_[band];
    b.filled += rows;
    const bool whole = b.filled >= RowsOf(band);
    if (whole) {
        bytes.swap(b.bytes);
        b.filled = 0;
    }
    lock_.unlock();
    if (!whole) return;
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(queueLock_);
            queue_.emplace_back(band, std::move(bytes));
            ++queued_count_;
        }
        queued_.notify_one();
        StartWriteback();
        return;
    }
    Write(band, &bytes);
}

// The writeback the writer has asked for, by the first thread that sees it.
void BitmapFileRows::StartWriteback() {
    int asked = writebackWanted_.load();
    int done = writebackDone_.load();
    if (asked > done && writebackDone_.compare_exchange_strong(done, asked))
        OutputFileStartWriteback(fd_, 0, 0);
}

// Writes a whole band at its place and keeps its bytes for another.
void BitmapFileRows::Write(size_t band, std::vector<uint8_t> *bytes) {
    const int64_t n = int64_t{RowsOf(band)} * width_;
    const int64_t at = kBitmapBitsOffset + (int64_t{barRows_} + int64_t(band) * bandRows_) * width_;
    if (failed_ || static_cast<int64_t>(bytes->size()) < n ||
        !OutputFileWriteAt(fd_, bytes->data(), n, at)) {
        Fail();
        return;
    }
    // Every few MiB the disk is to be given what has been written so far, so that the sync
    // before the rename finds little left: by a mapping thread (StartWriteback), since the
    // writer has the file's writes to do.
    constexpr int64_t kWritebackStep = int64_t{8} << 20;
    const int64_t before = written_.fetch_add(n);
    if ((before + n) / kWritebackStep != before / kWritebackStep) {
        if (writer_.joinable()) ++writebackWanted_;
        else OutputFileStartWriteback(fd_, 0, 0);
    }
    lock_.lock();
    bands_[band].written = true;
    lock_.unlock();
    Spare(bytes);
}

// The writer thread: whole bands in the order they came, until Drain stops it.
void BitmapFileRows::WriteQueued() {
    for (;;) {
        SpinFor(queued_count_);
        std::unique_lock<std::mutex> hold(queueLock_);
        queued_.wait(hold, [this] { return !queue_.empty() || stop_; });
        if (queue_.empty()) return;
        std::pair<size_t, std::vector<uint8_t>> next = std::move(queue_.front());
        queue_.pop_front();
        --queued_count_;
        hold.unlock();
        Write(next.first, &next.second);
    }
}

// Waits a little while, without sleeping, for count to rise above 0: what the other side
// gives comes within microseconds while the rows are mapped, and a thread put to sleep takes
// far longer to wake.
void BitmapFileRows::SpinFor(const std::atomic<int> &count) {
    for (int i = 0; i < kSpins && count.load(std::memory_order_acquire) <= 0 && !stop_.load(); ++i)
        std::this_thread::yield();
}

// Every band given to the writer is written, and the writer has ended.
void BitmapFileRows::Drain() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        stop_ = true;
    }
    queued_.notify_one();
    writer_.join();
    stop_ = false;
}

uint8_t *BitmapFileRows::Place(int worker, int32_t first, int32_t count) {
    const size_t w = static_cast<size_t>(worker);
    if (!fits_ || failed_ || worker < 0 || w >= own_.size() || first < 0 || count < 1 ||
        first + count > height_)
        return nullptr;
    const size_t band = static_cast<size_t>(first / bandRows_);
    // Rows inside one band are mapped in place; rows across bands are copied there at Put.
    if (static_cast<size_t>((first + count - 1) / bandRows_) == band) {
        uint8_t *bytes = BandBytes(band);
        return bytes ? bytes + int64_t{first - int32_t(band) * bandRows_} * width_ : nullptr;
    }
    try {
        own_[w].resize(static_cast<size_t>(int64_t{count} * width_));
    } catch (const std::bad_alloc &) {
        Fail();
        return nullptr;
    }
    placed_[w] = first;
    return own_[w].data();
}

void BitmapFileRows::Put(int worker, int32_t first, int32_t count) {
    const size_t w = static_cast<size_t>(worker);
    if (!fits_ || failed_ || worker < 0 || w >= own_.size() || first < 0 || count < 1 ||
        first + count > height_) {
        Fail();
        return;
    }
    const size_t low = static_cast<size_t>(first / bandRows_);
    const size_t high = static_cast<size_t>((first + count - 1) / bandRows_);
    if (low == high) {
        Fill(low, count);
        return;
    }
    for (size_t band = low; band <= high && !failed_; ++band) {
        const int32_t start = std::max(first, int32_t(band) * bandRows_);
        const int32_t end = std::min(first + count, int32_t(band) * bandRows_ + RowsOf(band));
        uint8_t *bytes = BandBytes(band);
        if (!bytes) return;
        std::memcpy(bytes + int64_t{start - int32_t(band) * bandRows_} * width_,
                    own_[w].data() + int64_t{start - placed_[w]} * width_,
                    static_cast<size_t>(int64_t{end - start} * width_));
        Fill(band, end - start);
    }
}

void BitmapFileRows::PutBelow(const uint8_t *rows) {
    if (!fits_ || !OutputFileWriteAt(fd_, rows, int64_t{barRows_} * width_, kBitmapBitsOffset))
        Fail();
}

int16_t BitmapFileRows::Finish(const DisplayRecord *display, const char *path) {
    Drain();
    if (!file_ || !display) return 0;
    if (!FitsBmpFile(display)) return 0;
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
    bool whole = true;  // every band written
    for (const Band &band : bands_) whole = whole && band.written;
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

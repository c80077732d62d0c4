#include "display/png.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pixels/deflater.h"
#include "pixels/inflater.h"
#include "pixels/outfile.h"
#include "pixels/planerows.h"

namespace {

// Filtered bytes (rows top first, each after its filter byte 0) that one thread deflates
// at a time: small enough that the blocks in flight stay a few MiB, large enough that a
// block boundary costs nothing measurable.
constexpr int64_t kBlockBytes = 1 << 18;
// Blocks in flight for each worker: one it deflates, one that waits to be written.
constexpr int kSlotsPerWorker = 2;
// Bytes before a chunk's data (length, type) and after it (CRC).
constexpr size_t kChunkHead = 8, kChunkTail = 4;
// The zlib stream's header: deflate with a 32 KiB window, fastest level.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

struct Picture {
    int32_t width, height, stride;
    const uint8_t *bottomUp;
};

void StoreBe32(uint8_t *p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Puts length, type and CRC around the n data bytes at chunk + kChunkHead (the PNG's CRC
// is the gzip one); returns the chunk's whole size.
size_t CloseChunk(const char type[4], uint8_t *chunk, size_t n) {
    StoreBe32(chunk, static_cast<uint32_t>(n));
    std::copy(type, type + 4, chunk + 4);
    StoreBe32(chunk + kChunkHead + n, StreamCrc32(0, chunk + 4, n + 4));
    return kChunkHead + n + kChunkTail;
}

void AppendChunk(std::vector<uint8_t> *file, const char type[4], const uint8_t *data, size_t n) {
    const size_t at = file->size();
    file->resize(at + kChunkHead + n + kChunkTail);
    std::copy(data, data + n, file->data() + at + kChunkHead);
    CloseChunk(type, file->data() + at, n);
}

// Writes all n bytes at data to fd; false when it cannot.
bool WriteAll(int fd, const uint8_t *data, size_t n) {
    while (n > 0) {
        const ssize_t put = write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The file's first chunks: signature, header, palette.
std::vector<uint8_t> FileStart(const Picture &p, const uint8_t *rgb, int32_t colors) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    StoreBe32(header, static_cast<uint32_t>(p.width));
    StoreBe32(header + 4, static_cast<uint32_t>(p.height));
    const uint8_t rest[5] = {8, 3, 0, 0, 0};  // 8 bits, indexed, deflate, no filter, no interlace
    std::copy(rest, rest + 5, header + 8);
    AppendChunk(&file, "IHDR", header, 13);
    AppendChunk(&file, "PLTE", rgb, static_cast<size_t>(3 * colors));
    return file;
}

// The file's last chunks: the zlib stream's Adler-32 in an IDAT of its own, and the end.
std::vector<uint8_t> FileEnd(uint32_t adler) {
    std::vector<uint8_t> file;
    uint8_t trailer[4];
    StoreBe32(trailer, adler);
    AppendChunk(&file, "IDAT", trailer, 4);
    AppendChunk(&file, "IEND", nullptr, 0);
    return file;
}

// One block in flight: claimed by a worker, deflated into chunk as a whole IDAT chunk (a
// raw DEFLATE piece ending on a byte boundary, the final one for the last block, after
// the zlib header for the first), then written by the caller and free for the block that
// comes a ring's length later.
struct Slot {
    enum State { kFree, kClaimed, kReady };
    State state = kFree;
    int32_t block = 0;  // the block it holds, or the one it is free for
    std::condition_variable freed;
    std::unique_ptr<uint8_t[]> chunk;
    size_t size = 0;      // bytes of chunk to write
    uint32_t adler = 1;   // Adler-32 of the block's filtered rows
    int64_t inBytes = 0;  // their length
    bool ok = false;
};

// Blocks deflated by worker threads, each taking the next block not yet taken into its
// slot of a ring, and written in order by the caller while the others are deflated; with
// one thread (or one block) the caller does both, block by block.
class Deflaters {
public:
    Deflaters(const Picture &p, int32_t rowsPerBlock, int32_t blocks, int workers)
        : p_(p), rowsPerBlock_(rowsPerBlock), blocks_(blocks), workers_(workers),
          slots_(static_cast<size_t>(std::min(blocks, kSlotsPerWorker * workers))) {
        for (size_t k = 0; k < slots_.size(); ++k) slots_[k].block = static_cast<int32_t>(k);
    }

    // Writes every block's chunk to fd in order and folds their Adler-32s into *adler;
    // false when a block failed, a write failed or a thread could not be started.
    bool Run(int fd, uint32_t *adler) {
        if (workers_ == 1) return RunAlone(fd, adler);
        std::vector<std::thread> threads;
        bool ok = true;
        for (int w = 0; w < workers_ && ok; ++w) {
            try {
                threads.emplace_back(&Deflaters::Work, this);
            } catch (const std::system_error &) {
                ok = false;
            }
        }
        for (int32_t i = 0; i < blocks_ && ok; ++i) ok = WriteBlock(i, fd, adler);
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        for (Slot &s : slots_) s.freed.notify_all();
        for (std::thread &t : threads) t.join();
        return ok;
    }

private:
    // One thread asked for: every block deflated and written by the caller, in one slot.
    bool RunAlone(int fd, uint32_t *adler) {
        std::unique_ptr<Deflater> deflater = MakeDeflater();
        std::unique_ptr<uint8_t[]> in(NewBlockInput());
        bool ok = deflater && in;
        for (int32_t i = 0; i < blocks_ && ok; ++i) {
            slots_[0].ok = DeflateBlock(i, deflater.get(), in.get(), &slots_[0]);
            ok = Put(slots_[0], fd, adler);
        }
        return ok;
    }

    // Writes the chunk of a deflated block and folds its Adler-32 into *adler.
    static bool Put(const Slot &s, int fd, uint32_t *adler) {
        if (!s.ok || !WriteAll(fd, s.chunk.get(), s.size)) return false;
        *adler = static_cast<uint32_t>(adler32_combine64(*adler, s.adler, s.inBytes));
        return true;
    }

    // A worker's buffer for the filtered rows of a block; null when memory runs out.
    uint8_t *NewBlockInput() const {
        return new (std::nothrow) uint8_t[static_cast<size_t>(rowsPerBlock_) * RowBytes()];
    }

    // Waits for block i, writes it and frees its slot.
    bool WriteBlock(int32_t i, int fd, uint32_t *adler) {
        Slot &s = slots_[static_cast<size_t>(i) % slots_.size()];
        {
            std::unique_lock<std::mutex> hold(lock_);
            ready_.wait(hold, [&] { return s.state == Slot::kReady; });
        }
        const bool ok = Put(s, fd, adler);
        {
            std::lock_guard<std::mutex> hold(lock_);
            s.state = Slot::kFree;
            s.block += static_cast<int32_t>(slots_.size());
        }
        s.freed.notify_one();
        return ok;
    }

    // Takes the next block and waits until its slot is free; false when there is none
    // left or the caller stopped.
    bool Claim(int32_t *block) {
        std::unique_lock<std::mutex> hold(lock_);
        if (stop_ || next_ >= blocks_) return false;
        *block = next_++;
        Slot &s = slots_[static_cast<size_t>(*block) % slots_.size()];
        s.freed.wait(hold, [&] { return stop_ || (s.state == Slot::kFree && s.block == *block); });
        if (stop_) return false;
        s.state = Slot::kClaimed;
        return true;
    }

    void Work() {
        // A worker without its deflater or buffer still takes blocks, to report them failed.
        std::unique_ptr<Deflater> deflater = MakeDeflater();
        std::unique_ptr<uint8_t[]> in(NewBlockInput());
        int32_t i = 0;
        while (Claim(&i)) {
            Slot &s = slots_[static_cast<size_t>(i) % slots_.size()];
            s.ok = deflater && in && DeflateBlock(i, deflater.get(), in.get(), &s);
            {
                std::lock_guard<std::mutex> hold(lock_);
                s.state = Slot::kReady;
            }
            ready_.notify_one();
        }
    }

    // The filtered rows of block i into in, then their chunk into s.
    bool DeflateBlock(int32_t i, Deflater *deflater, uint8_t *in, Slot *s) {
        const int32_t first = i * rowsPerBlock_;
        const int32_t rows = std::min(rowsPerBlock_, p_.height - first);
        const size_t rowBytes = RowBytes();
        for (int32_t r = 0; r < rows; ++r) {
            const int64_t y = p_.height - 1 - (first + r);
            const uint8_t *src = p_.bottomUp + y * p_.stride;
            uint8_t *row = in + static_cast<size_t>(r) * rowBytes;
            row[0] = 0;
            std::copy(src, src + p_.width, row + 1);
        }
        s->inBytes = int64_t{rows} * static_cast<int64_t>(rowBytes);
        const size_t n = static_cast<size_t>(s->inBytes);
        s->adler = StreamAdler32(1, in, n);
        const size_t lead = i == 0 ? sizeof kZlibHeader : 0;
        const size_t room = deflater->Bound(static_cast<size_t>(rowsPerBlock_) * rowBytes);
        if (!s->chunk)
            s->chunk.reset(new (std::nothrow)
                               uint8_t[kChunkHead + sizeof kZlibHeader + room + kChunkTail]);
        if (!s->chunk) return false;
        uint8_t *data = s->chunk.get() + kChunkHead;
        std::copy(kZlibHeader, kZlibHeader + lead, data);
        const size_t made = deflater->Piece(in, n, i + 1 == blocks_, data + lead, room);
        if (made == 0) return false;
        s->size = CloseChunk("IDAT", s->chunk.get(), lead + made);
        return true;
    }

    // A filtered row: its filter byte and its pixels.
    size_t RowBytes() const { return static_cast<size_t>(p_.width) + 1; }

    const Picture p_;
    const int32_t rowsPerBlock_, blocks_;
    const int workers_;
    std::vector<Slot> slots_;
    std::mutex lock_;
    std::condition_variable ready_;  // a slot became ready
    int32_t next_ = 0;               // the next block to take
    bool stop_ = false;
};

// The picture's chunks into fd: one zlib stream over the IDAT chunks, its header and the
// blocks' raw pieces one after the other (a chunk each), its Adler-32 in a chunk of its own.
bool WriteChunks(int fd, const Picture &p, const uint8_t *rgb, int32_t colors) {
    const std::vector<uint8_t> start = FileStart(p, rgb, colors);
    if (!WriteAll(fd, start.data(), start.size())) return false;
    const int64_t rowBytes = int64_t{p.width} + 1;
    const int32_t rowsPerBlock = static_cast<int32_t>(std::max<int64_t>(1, kBlockBytes / rowBytes));
    const int32_t blocks = (p.height + rowsPerBlock - 1) / rowsPerBlock;
    const int workers = std::max(1, std::min(RowThreads(), static_cast<int>(blocks)));
    uint32_t adler = 1;
    Deflaters deflaters(p, rowsPerBlock, blocks, workers);
    if (!deflaters.Run(fd, &adler)) return false;
    const std::vector<uint8_t> end = FileEnd(adler);
    return WriteAll(fd, end.data(), end.size());
}

}  // namespace

int16_t WriteIndexedPng(const std::string &path, int32_t width, int32_t height, int32_t stride,
                        const uint8_t *bottomUp, const uint8_t *rgb, int32_t colors) {
    if (width <= 0 || height <= 0 || stride < width || !bottomUp || !rgb || colors < 1 ||
        colors > 256)
        return 0;
    // Written beside the path and put in its place once whole, so that a failed export
    // leaves an older file there as it was; a device or pipe is written directly.
    OutputFile place;
    const int16_t begun = OutputFileBegin(path, true, &place);
    const bool direct = begun == OUT_NOT_REGULAR;
    if (begun != OUT_OK && !direct) return 0;
    const int fd = direct ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                          : open(place.temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        OutputFileDrop(&place);
        return 0;
    }
    bool ok = WriteChunks(fd, Picture{width, height, stride, bottomUp}, rgb, colors);
    if (close(fd) != 0) ok = false;
    if (ok && !direct && OutputFilePlace(&place) != OUT_OK) ok = false;
    OutputFileDrop(&place);
    return ok ? 1 : 0;
}

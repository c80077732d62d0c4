#include "display/png.h"

#include <zlib.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pixels/planerows.h"
#include "pixels/outfile.h"

namespace {

// Filtered bytes (rows top first, each after its filter byte 0) that one thread deflates
// at a time: small enough that the blocks in flight stay a few MiB, large enough that a
// block boundary costs nothing measurable.
constexpr int64_t kBlockBytes = 1 << 18;
// Deflate of the indexed rows: level 1 with run-length matches only, chosen by measurement
// (bench/export_bench.sh): as small as level 6 on sky images at a fraction of its time.
constexpr int kLevel = 1;
constexpr int kStrategy = Z_RLE;
// Bytes before a chunk's data (length, type) and after it (CRC).
constexpr size_t kChunkHead = 8, kChunkTail = 4;

struct Picture {
    int32_t width, height, stride;
    const uint8_t *bottomUp;
};

// The rows of one block and what deflating them gave: a whole IDAT chunk holding a raw
// DEFLATE piece that ends on a byte boundary (sync flush), or for the last block the final
// one, after the zlib header for the first; and the Adler-32 of the block's input.
struct Block {
    int32_t first = 0, rows = 0;  // picture rows, top first
    std::vector<uint8_t> out;
    uLong adler = 1;
    bool ok = false;
};

void StoreBe32(uint8_t *p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Length, type and CRC around the data that b->out holds after its first kChunkHead bytes.
void CloseChunk(std::vector<uint8_t> *out) {
    const size_t n = out->size() - kChunkHead;
    uint8_t *c = out->data();
    StoreBe32(c, static_cast<uint32_t>(n));
    static const char kType[] = "IDAT";
    std::copy(kType, kType + 4, c + 4);
    uLong crc = crc32(0L, c + 4, static_cast<uInt>(n + 4));
    out->resize(out->size() + kChunkTail);
    StoreBe32(out->data() + kChunkHead + n, static_cast<uint32_t>(crc));
}

void Deflate(const Picture &p, bool first, bool last, Block *b) {
    b->out.clear();
    b->adler = adler32(0L, Z_NULL, 0);
    z_stream z{};
    b->ok = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, kStrategy) == Z_OK;
    if (!b->ok) return;
    const int64_t in = int64_t{b->rows} * (p.width + 1);
    const size_t start = kChunkHead + (first ? 2 : 0);
    b->out.resize(start + deflateBound(&z, static_cast<uLong>(in)) + 16);
    if (first) {  // the zlib header: deflate with a 32 KiB window, level 1
        b->out[kChunkHead] = 0x78;
        b->out[kChunkHead + 1] = 0x01;
    }
    z.next_out = b->out.data() + start;
    z.avail_out = static_cast<uInt>(b->out.size() - start);
    std::vector<uint8_t> row(static_cast<size_t>(p.width) + 1, 0);
    for (int32_t i = 0; i < b->rows && b->ok; ++i) {
        const int32_t y = b->first + i;
        const uint8_t *src = p.bottomUp + static_cast<int64_t>(p.height - 1 - y) * p.stride;
        std::copy(src, src + p.width, row.begin() + 1);
        b->adler = adler32(b->adler, row.data(), static_cast<uInt>(row.size()));
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        const bool end = i + 1 == b->rows;
        int rc = deflate(&z, end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        b->ok = z.avail_in == 0 && (end && last ? rc == Z_STREAM_END : rc == Z_OK);
    }
    b->out.resize(b->out.size() - z.avail_out);
    deflateEnd(&z);
    if (b->ok) CloseChunk(&b->out);
}

// The file as it is written: chunks with their CRCs.
class PngFile {
public:
    explicit PngFile(FILE *f) : f_(f) {}
    bool ok() const { return ok_; }
    void Raw(const void *data, size_t n) {
        if (ok_ && n && std::fwrite(data, 1, n, f_) != n) ok_ = false;
    }
    void Chunk(const char type[4], const uint8_t *data, size_t n) {
        uint8_t head[8];
        StoreBe32(head, static_cast<uint32_t>(n));
        std::copy(type, type + 4, head + 4);
        uLong crc = crc32(0L, head + 4, 4);
        if (n > 0) crc = crc32(crc, data, static_cast<uInt>(n));  // a null buffer would restart it
        uint8_t tail[4];
        StoreBe32(tail, static_cast<uint32_t>(crc));
        Raw(head, 8);
        Raw(data, n);
        Raw(tail, 4);
    }

private:
    FILE *f_;
    bool ok_ = true;
};

// Blocks deflated by worker threads, block i by worker i % workers into that worker's one
// slot, and written in order by the caller, which frees the slot for the worker's next.
class Deflaters {
public:
    Deflaters(const Picture &p, int32_t rowsPerBlock, int32_t blocks, int workers)
        : p_(p), rowsPerBlock_(rowsPerBlock), blocks_(blocks), slots_(static_cast<size_t>(workers)),
          state_(static_cast<size_t>(workers), kFree) {}

    // Writes every block's chunk to file in order; false when a block failed or a thread
    // could not be started.
    bool Run(PngFile *file, uLong *adler) {
        std::vector<std::thread> threads;
        bool started = true;
        for (size_t w = 0; w < slots_.size() && started; ++w) {
            try {
                threads.emplace_back(&Deflaters::Work, this, static_cast<int>(w));
            } catch (const std::system_error &) {
                started = false;
            }
        }
        bool ok = started;
        for (int32_t i = 0; i < blocks_ && ok; ++i) {
            const size_t w = static_cast<size_t>(i) % slots_.size();
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return state_[w] == kReady; });
            Block &b = slots_[w];
            hold.unlock();
            ok = b.ok;
            if (ok) {
                file->Raw(b.out.data(), b.out.size());
                *adler = adler32_combine(*adler, b.adler, int64_t{b.rows} * (p_.width + 1));
            }
            hold.lock();
            state_[w] = kFree;
            changed_.notify_all();
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            changed_.notify_all();
        }
        for (std::thread &t : threads) t.join();
        return ok;
    }

private:
    enum State { kFree, kReady };

    void Work(int w) {
        const int workers = static_cast<int>(slots_.size());
        for (int32_t i = w; i < blocks_; i += workers) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold,
                              [&] { return stop_ || state_[static_cast<size_t>(w)] == kFree; });
                if (stop_) return;
            }
            Block &b = slots_[static_cast<size_t>(w)];
            b.first = i * rowsPerBlock_;
            b.rows = std::min(rowsPerBlock_, p_.height - b.first);
            Deflate(p_, i == 0, i + 1 == blocks_, &b);
            std::lock_guard<std::mutex> hold(lock_);
            state_[static_cast<size_t>(w)] = kReady;
            changed_.notify_all();
        }
    }

    const Picture p_;
    const int32_t rowsPerBlock_, blocks_;
    std::vector<Block> slots_;
    std::vector<State> state_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false;
};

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
    FILE *f = std::fopen(direct ? path.c_str() : place.temp.c_str(), "wb");
    if (!f) {
        OutputFileDrop(&place);
        return 0;
    }
    PngFile file(f);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.Raw(signature, 8);
    uint8_t header[13];
    StoreBe32(header, static_cast<uint32_t>(width));
    StoreBe32(header + 4, static_cast<uint32_t>(height));
    const uint8_t rest[5] = {8, 3, 0, 0, 0};  // 8 bits, indexed, deflate, no filter, no interlace
    std::copy(rest, rest + 5, header + 8);
    file.Chunk("IHDR", header, 13);
    file.Chunk("PLTE", rgb, static_cast<size_t>(3 * colors));

    // One zlib stream over the IDAT chunks: its header, the blocks' raw pieces one after the
    // other (a chunk each), the Adler-32 of all the filtered rows in a chunk of its own.
    const Picture p{width, height, stride, bottomUp};
    const int64_t rowBytes = int64_t{width} + 1;
    const int32_t rowsPerBlock = static_cast<int32_t>(std::max<int64_t>(1, kBlockBytes / rowBytes));
    const int32_t blocks = (height + rowsPerBlock - 1) / rowsPerBlock;
    const int workers = std::max(1, std::min(RowThreads(), static_cast<int>(blocks)));
    uLong adler = adler32(0L, Z_NULL, 0);
    Deflaters deflaters(p, rowsPerBlock, blocks, workers);
    bool ok = deflaters.Run(&file, &adler);
    uint8_t trailer[4];
    StoreBe32(trailer, static_cast<uint32_t>(adler));
    file.Chunk("IDAT", trailer, 4);
    file.Chunk("IEND", nullptr, 0);
    ok = ok && file.ok() && !std::ferror(f);
    if (std::fclose(f) != 0) ok = false;
    if (ok && !direct && OutputFilePlace(&place) != OUT_OK) ok = false;
    OutputFileDrop(&place);
    return ok ? 1 : 0;
}

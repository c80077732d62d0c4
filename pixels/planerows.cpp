#include "pixels/planerows.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pixels/dskstore.h"
#include "pixels/gzapart.h"
#include "pixels/matrix.h"
#include "pixels/pixelsource.h"
#include "pixels/slots.h"

namespace {

constexpr int kMostThreads = 16;
constexpr int64_t kDefaultMinimumPixels = 262144;
// Pixels a band holds at most: its raw bytes and floats stay in the core's cache.
constexpr int64_t kBandPixels = 32768;

int setThreads = 0;
int64_t setMinimumPixels = 0;

int DefaultThreads() {
    static const int threads = [] {
        const char *text = std::getenv("NEBULITE_THREADS");
        if (text && *text) {
            char *end = nullptr;
            long n = std::strtol(text, &end, 10);
            if (*end == '\0' && n >= 1)
                return static_cast<int>(n < kMostThreads ? n : kMostThreads);
        }
        unsigned cores = std::thread::hardware_concurrency();
        return cores < 1 ? 1 : cores > kMostThreads ? kMostThreads : static_cast<int>(cores);
    }();
    return threads;
}

// Reads exactly n bytes at offset; false when the file comes short or fails.
bool ReadAt(int fd, unsigned char *to, int64_t n, int64_t offset) {
    while (n > 0) {
        ssize_t got = pread(fd, to, static_cast<size_t>(n), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        n -= got;
        offset += got;
    }
    return true;
}

// What every thread of one pass shares.
struct Pass {
    const DskStore *store;
    int fd;
    // A store whose pixels come from a source: one copy of it per thread, read in place
    // of the file (a tile image).
    std::vector<std::unique_ptr<PixelSource>> sources;
    // A gzip stream: a decoder per thread, apart from the reader, and the rows in pieces
    // that each begin at one of the reader's restart points (pieceRows: the first row of each
    // piece, then the pass's last row + 1), handed out one at a time.
    GzApartSource gz;
    std::vector<std::unique_ptr<GzApartReader>> gzReaders;
    std::vector<int32_t> pieceRows;
    std::atomic<int32_t> nextPiece{0};
    int32_t width;
    int64_t planeStart;  // linear index of the plane's first pixel
    int32_t rowsPerBand;
    int32_t from, to;                  // the rows of the pass
    std::atomic<int32_t> nextBand{0};  // bands of the file handed out so far
    const RowVisitor *visit;
    RowWatch *watch;
    std::atomic<bool> failed{false};
    std::atomic<int> finished{0};  // threads done, the caller's not counted
};

// The next rows a thread of the pass visits, into *row and *rows; false when none are left.
// A file's bands are handed out one at a time, so that a thread that other work on the
// machine slows down takes fewer of them. A pixel source keeps one consecutive stretch
// (up to *to) per thread, since its bands share the tiles they are decoded from; a gzip
// stream's threads take a piece at a time and its bands in order.
bool NextBand(Pass *p, int32_t *row, int32_t *rows, int32_t *to) {
    if (p->sources.empty() && p->gzReaders.empty()) {
        const int64_t band = p->nextBand.fetch_add(1, std::memory_order_relaxed);
        const int64_t first = p->from + band * p->rowsPerBand;
        if (first >= p->to) return false;
        *row = static_cast<int32_t>(first);
        *rows = static_cast<int32_t>(std::min<int64_t>(p->rowsPerBand, p->to - first));
        return true;
    }
    *row += *rows;
    if (*row >= *to && !p->gzReaders.empty()) {
        const size_t piece = static_cast<size_t>(
            p->nextPiece.fetch_add(1, std::memory_order_relaxed));
        if (piece + 1 >= p->pieceRows.size()) return false;
        *row = p->pieceRows[piece];
        *to = p->pieceRows[piece + 1];
    }
    if (*row >= *to) return false;
    *rows = std::min(p->rowsPerBand, *to - *row);
    return true;
}

// Raw values first .. first + n - 1 of the data into raw, decoded into values.
bool ReadBand(Pass *p, int worker, int64_t first, int64_t n, unsigned char *raw, float *values) {
    const int32_t size = p->store->valueSize;
    const int64_t offset = p->store->dataOffset + first * size;
    if (!p->sources.empty())
        return p->sources[static_cast<size_t>(worker)]->Read(first, n, values) == 0;
    const bool read = p->gzReaders.empty()
                          ? ReadAt(p->fd, raw, n * size, offset)
                          : p->gzReaders[static_cast<size_t>(worker)]->Read(offset, raw, n * size);
    return read && DskStoreDecode(p->store, raw, n, values) == 0;
}

// One thread's share of the rows, band after band: the bands it takes from the file, or
// its stretch from .. to - 1 of a pixel source.
void RunStretch(Pass *p, int worker, int32_t from, int32_t to) {
    const int32_t size = p->store->valueSize;
    const int64_t bandPixels = int64_t{p->rowsPerBand} * p->width;
    std::vector<unsigned char> raw;
    std::vector<float> values;
    try {
        raw.resize(static_cast<size_t>(bandPixels * size));
        values.resize(static_cast<size_t>(bandPixels));
    } catch (const std::bad_alloc &) {
        p->failed = true;
        return;
    }
    int32_t row = from, rows = 0;
    while (!p->failed && NextBand(p, &row, &rows, &to)) {
        const int64_t n = int64_t{rows} * p->width;
        if (!ReadBand(p, worker, p->planeStart + int64_t{row} * p->width, n, raw.data(),
                      values.data())) {
            p->failed = true;
            return;
        }
        (*p->visit)(worker, row, rows, values.data());
        if (!p->watch) continue;
        p->watch->rowsDone += rows;
        if (worker == 0 && p->watch->tick && !p->watch->tick()) {
            p->watch->stopped = true;
            p->failed = true;
        }
    }
}

// A worker thread's stretch, counted as finished whatever happens in it.
void OtherStretch(Pass *p, int worker, int32_t from, int32_t to) {
    RunStretch(p, worker, from, to);
    ++p->finished;
}

// The plane's first pixel, or -1 when the matrix cannot be read this way.
int64_t PlaneStart(const Matrix *m, int32_t plane) {
    if (!m || !m->descriptor || !m->window || !m->window->store) return -1;
    const DskStore *s = m->window->store;
    const MatrixDescriptor *d = m->descriptor;
    // A gzip stream is read apart from the reader only where it laid restart points
    // (GzipPieces); a pixel source that cannot be copied for the threads (a tile image
    // inside a gzip file) is read through the window.
    if (s->error || m->window->error) return -1;
    if (s->valueSize != 1 && s->valueSize != 2 && s->valueSize != 4 && s->valueSize != 8) return -1;
    const int32_t planes = d->naxis >= 3 ? d->dim[2] : 1;
    if (plane < 0 || plane >= planes) return -1;
    const int64_t rows = d->naxis >= 2 ? d->dim[1] : 1;
    return int64_t{plane} * rows * d->dim[0];
}

// For a gzip stream: a decoder for each of `workers` threads and the pieces of rows
// from .. to - 1 that begin at the reader's restart points; false when the rows cannot be
// decoded apart from the reader (no pass has laid points over them yet, say).
bool GzipPieces(Pass *p, const Matrix *m, int32_t from, int32_t to, int workers) {
    const int64_t size = p->store->valueSize, start = p->store->dataOffset;
    auto byteOf = [&](int32_t row) {
        return start + (p->planeStart + int64_t{row} * p->width) * size;
    };
    if (!GzApartOpen(m->window->store->fileName, byteOf(from), byteOf(to), &p->gz)) return false;
    p->gz.fd = p->fd;
    p->pieceRows.assign(1, from);
    for (int64_t at : GzApartStarts(p->gz, byteOf(from), byteOf(to))) {
        // The first row that begins at or after the point.
        const int64_t pixel = (at - start + size - 1) / size - p->planeStart;
        const int64_t row = (pixel + p->width - 1) / p->width;
        if (row > p->pieceRows.back() && row < to)
            p->pieceRows.push_back(static_cast<int32_t>(row));
    }
    p->pieceRows.push_back(to);
    for (int w = 0; w < workers; ++w) {
        p->gzReaders.emplace_back(new (std::nothrow) GzApartReader(p->gz));
        if (!p->gzReaders.back()) return false;
    }
    return true;
}

// Decoded apart from the reader by the threads of a gzip pass, for GzBytesDecoded.
void CountGzip(const Pass &p) {
    int64_t bytes = 0;
    for (const auto &r : p.gzReaders) bytes += r ? r->decoded() : 0;
    if (bytes) GzApartCount(bytes);
}

}  // namespace

int RowThreads() { return setThreads > 0 ? setThreads : DefaultThreads(); }

int64_t RowMinimumPixels() {
    return setMinimumPixels > 0 ? setMinimumPixels : kDefaultMinimumPixels;
}

void SetRowThreads(int threads, int64_t minimumPixels) {
    setThreads = threads > kMostThreads ? kMostThreads : threads < 0 ? 0 : threads;
    setMinimumPixels = minimumPixels < 0 ? 0 : minimumPixels;
}

int RowWorkersFor(int64_t pixels) {
    int64_t worth = pixels / RowMinimumPixels();
    int64_t n = RowThreads();
    if (worth < n) n = worth;
    return n < 1 ? 1 : static_cast<int>(n);
}

int VisitPlaneRows(Matrix *m, int32_t plane, int32_t from, int32_t to, int workers,
                   const RowVisitor &visit, RowWatch *watch) {
    const int64_t planeStart = PlaneStart(m, plane);
    const int32_t rows = m && m->descriptor
                             ? (m->descriptor->naxis >= 2 ? m->descriptor->dim[1] : 1)
                             : 0;
    if (planeStart < 0 || workers < 2 || from < 0 || to > rows || from >= to) return 0;
    const int32_t total = to - from;
    if (workers > total) workers = total;
    Pass p;
    p.store = m->window->store;
    p.fd = -1;
    p.width = m->descriptor->dim[0];
    p.planeStart = planeStart;
    p.rowsPerBand = static_cast<int32_t>(kBandPixels / p.width > 0 ? kBandPixels / p.width : 1);
    p.from = from;
    p.to = to;
    p.visit = &visit;
    p.watch = watch;
    int16_t slot = 0;
    if (const PixelSource *source = p.store->source) {
        for (int w = 0; w < workers; ++w) {
            p.sources.emplace_back(source->Clone());
            if (!p.sources.back()) return 0;
        }
    } else {
        slot = FileOpenRead(m->window->store->fileName);
        p.fd = FileDescriptor(slot);
        if (p.fd < 0 || (p.store->compressed && !GzipPieces(&p, m, from, to, workers))) {
            FileClose(slot);
            return 0;
        }
    }

    // Stretches of nearly equal rows, the caller's thread taking the first; a gzip stream's
    // threads start with none and take pieces.
    const bool pieces = !p.gzReaders.empty();
    std::vector<std::thread> threads;
    auto bound = [&](int w) {
        return pieces ? from : from + static_cast<int32_t>(int64_t{total} * w / workers);
    };
    for (int w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(OtherStretch, &p, w, bound(w), bound(w + 1));
        } catch (const std::system_error &) {
            p.failed = true;
            break;
        }
    }
    RunStretch(&p, 0, bound(0), bound(1));
    while (watch && watch->tick && p.finished < static_cast<int>(threads.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!p.failed && !watch->tick()) {
            watch->stopped = true;
            p.failed = true;
        }
    }
    for (std::thread &t : threads) t.join();
    CountGzip(p);
    if (slot) FileClose(slot);
    return p.failed ? 0 : 1;
}

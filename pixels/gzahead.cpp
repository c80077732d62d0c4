/*
 * Decodes stretches of a gzip stream ahead of the reader, each on its own thread, starting from
 * restart points found earlier. Plan queues stretches that follow one another without a gap, and
 * Take waits for the front one, copies its bytes out in order and plans again as the queue drains.
 * A worker's result is read only after its thread has been joined, so the ok flag needs no lock.
 * Cancel, or any failed stretch, empties the whole queue.
 */
#include "pixels/gzahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <thread>

// A stretch between two restart points, decoded once already, decoded again by a thread of
// its own. The worker touches nothing but this record and its file descriptor.
struct GzStretch {
    size_t point = 0;  // the stretch runs from points[point] to points[point + 1]
    int64_t from = 0, to = 0;
    // A copy of the restart point, so the worker does not depend on the caller's points vector,
    // whose elements may move when it grows.
    InflatePoint start;
    // Mapped, so that only the pages the worker has written and the reader not yet taken
    // count as memory.
    unsigned char *data = nullptr;
    int64_t released = 0;  // the pages before this offset are given back
    std::atomic<bool> stop{false};
    bool ok = false;  // set by the worker: data holds the whole stretch
    std::thread worker;
    // The order matters: unmapping before the join would pull the memory from under a worker still
    // writing. The worker looks at stop between Decode calls, so the join may wait for one call to
    // end.
    ~GzStretch() {
        stop = true;
        if (worker.joinable()) worker.join();
        if (data) munmap(data, static_cast<size_t>(to - from));
    }
};

bool GzRefillInput(int fd, std::vector<uint8_t> *input, int64_t *filePos, size_t *next,
                   size_t *have) {
    // Being asked for more while bytes are still unread counts as failure, which keeps a decoder
    // that makes no progress from looping forever.
    if (*next < *have) return false;
    ssize_t got;
    do {
        // pread leaves the file offset alone. Duplicated descriptors share that offset, so plain
        // reads by several threads would disturb one another.
        got = pread(fd, input->data(), input->size(), static_cast<off_t>(*filePos));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    *filePos += got;
    *next = 0;
    *have = static_cast<size_t>(got);
    return true;
}

namespace {

constexpr size_t kAheadInput = 64 * 1024;

// Decodes a's stretch from its point, reading the compressed bytes through fd.
void DecodeStretch(GzStretch *a, int fd) {
    std::unique_ptr<Inflater> d = MakeInflater();
    std::vector<uint8_t> input(kAheadInput);
    int64_t made = 0, want = a->to - a->from, inPos = a->start.in;
    size_t next = 0, have = 0;
    if (d && d->Resume(a->start)) {
        while (made < want && !a->stop) {
            size_t used = 0, out = 0;
            Inflater::Result r = d->Decode(input.data() + next, have - next, a->data + made,
                                           static_cast<size_t>(want - made), &used, &out);
            next += used;
            made += static_cast<int64_t>(out);
            if (r == Inflater::kNeedInput) {
                if (!GzRefillInput(fd, &input, &inPos, &next, &have)) break;
            } else if (r == Inflater::kBad || r == Inflater::kNoMemory ||
                       (r == Inflater::kStreamEnd && made < want)) {
                break;
            }
        }
    }
    // The worker owns this descriptor, a duplicate made by Plan, and closes it on success and
    // failure alike.
    close(fd);
    a->ok = made == want;
}

}  // namespace

GzReadAhead::GzReadAhead() = default;

GzReadAhead::~GzReadAhead() { Cancel(); }

void GzReadAhead::SetLimits(int workers, int64_t minStretch) {
    Cancel();
    workers_ = workers;
    minStretch_ = minStretch;
}

// Destroying each stretch stops and joins its worker, so no worker is running once this returns.
void GzReadAhead::Cancel() { stretches_.clear(); }

int GzReadAhead::Workers() const {
    if (workers_ >= 0) return workers_;
    static const unsigned cores = std::thread::hardware_concurrency();
    // One core is left to the reader: 4 cores give 3 workers, 16 also give 3. A single core, or a
    // count reported as 0 for unknown, gives none and turns reading ahead off.
    return cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0;
}

void GzReadAhead::Plan(const std::vector<GzPoint> &points, int64_t outPos, int fd) {
    if (points.empty() || fd < 0) return;
    const int workers = Workers();
    if (workers <= 0) return;
    size_t next;
    if (!stretches_.empty()) {
        // Indexes are kept between calls, so points must not be reordered or shortened while
        // stretches are queued.
        next = stretches_.back()->point + 1;
    } else {
        // Finds the first point strictly beyond outPos; points must be sorted by at.out. With
        // points at 0, 100, 200 and 300 and outPos 150, the first stretch is 200 to 300, since the
        // reader is already inside the one before.
        auto after = std::upper_bound(points.begin(), points.end(), outPos,
                                      [](int64_t v, const GzPoint &p) { return v < p.at.out; });
        next = static_cast<size_t>(after - points.begin());
    }
    int64_t held = 0;
    for (const auto &a : stretches_) held += a->to - a->from;
    // The stretch being delivered counts beside the workers still decoding.
    while (static_cast<int>(stretches_.size()) <= workers && next + 1 < points.size()) {
        const GzPoint &p = points[next], &q = points[next + 1];
        int64_t length = q.at.out - p.at.out;
        // Stops instead of skipping to a later stretch, because the queue must stay free of gaps.
        if (p.byFallback || length < minStretch_ || held + length > maxBytes_) return;
        int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return;
        std::unique_ptr<GzStretch> a(new (std::nothrow) GzStretch);
        if (a) {
            a->point = next;
            a->from = p.at.out;
            a->to = q.at.out;
            void *map = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            a->data = map == MAP_FAILED ? nullptr : static_cast<unsigned char *>(map);
            // Copying the point or starting the thread may throw. That only ends the planning: the
            // duplicate is closed below and the record unmaps its memory. All fields the worker
            // uses are set before it starts.
            try {
                a->start = p.at;
                if (a->data) a->worker = std::thread(DecodeStretch, a.get(), copy);
            } catch (...) {
            }
        }
        if (!a || !a->worker.joinable()) {
            close(copy);
            return;
        }
        held += length;
        // Only the pointer moves; the record stays at the address the worker was given.
        stretches_.push_back(std::move(a));
        ++next;
    }
}

int64_t GzReadAhead::Take(const std::vector<GzPoint> &points, int fd, int64_t outPos, uint8_t *out,
                          int64_t wanted, int64_t *decoded) {
    int64_t copied = 0;
    while (copied < wanted && !stretches_.empty()) {
        GzStretch &a = *stretches_.front();
        if (a.from > outPos) break;  // the reader is still in the stretch before
        if (a.worker.joinable()) {
            a.worker.join();
            // Reached once per stretch, as the thread is joinable only before its first join, so
            // the length is not counted twice.
            if (a.ok) *decoded += a.to - a.from;
        }
        // The reader gets what was copied so far, and a result below wanted leaves the rest for
        // the caller to decode.
        if (!a.ok) {
            stretches_.clear();
            break;
        }
        if (a.to <= outPos) {
            stretches_.pop_front();
            continue;
        }
        int64_t n = std::min(wanted - copied, a.to - outPos);
        std::memcpy(out + copied, a.data + (outPos - a.from), static_cast<size_t>(n));
        copied += n;
        outPos += n;
        static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        // Only pages read to their end are given back: with 4096-byte pages and 10000 bytes taken,
        // the first 8192 go. Released pages read as zeros afterwards, so outPos must not go back
        // within a stretch without a Cancel first.
        int64_t taken = (outPos - a.from) / page * page;
        if (taken > a.released) {
            madvise(a.data + a.released, static_cast<size_t>(taken - a.released), MADV_DONTNEED);
            a.released = taken;
        }
        // This destroys the record behind a, which must not be used from here on.
        if (outPos == a.to) stretches_.pop_front();
        Plan(points, outPos, fd);
    }
    return copied;
}

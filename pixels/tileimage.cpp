#include "pixels/tileimage.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "fits/hdu.h"
#include "pixels/tileworker.h"
#include "platform/platform.h"

extern char **environ;

namespace {

constexpr int kDefaultPatienceMs = 60000;

std::atomic<int> patienceMs{0};
std::atomic<int64_t> bandsDecoded{0};

int Patience() {
    int p = patienceMs.load();
    return p > 0 ? p : kDefaultPatienceMs;
}

int64_t ShapePixels(const TileShapeRecord &shape) {
    int64_t pixels = 1;
    for (int i = 0; i < shape.naxis; ++i) pixels *= shape.dims[i];
    return pixels;
}

// A shape that a source can serve: every axis and tile at least 1, the pixels countable.
bool Sane(const TileShapeRecord &shape) {
    if (shape.naxis < 1 || shape.naxis > kTileWorkerAxes) return false;
    int64_t pixels = 1;
    for (int i = 0; i < shape.naxis; ++i) {
        if (shape.dims[i] < 1 || shape.tiles[i] < 1 || shape.tiles[i] > shape.dims[i]) return false;
        if (__builtin_mul_overflow(pixels, shape.dims[i], &pixels)) return false;
    }
    return true;
}

// One worker process and the socket to it. Every failure to talk to it stops it for good,
// and *why says how it ended.
class Worker {
public:
    Worker() = default;
    ~Worker() { Stop(); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    bool running() const { return pid_ > 0; }
    const TileBuffer *buffer() const { return buffer_; }
    // The rows of the band the worker was decoding when it stopped (0 0: none).
    void DiedOn(int64_t *firstRow, int64_t *lastRow) const {
        *firstRow = diedFirst_;
        *lastRow = diedLast_;
    }

    // Starts the worker for tileHdu and reads the shape it answers with. 0; 1 when the decoder
    // refuses the HDU (*problem its reason); 2 when the worker stops (*problem says how);
    // 3 when it cannot be started (*problem says why).
    int Start(const TileHduPlace &tileHdu, TileShapeRecord *shape, std::string *problem) {
        if (!Spawn(tileHdu, problem)) return 3;
        TileReply reply;
        if (!Next(&reply, problem)) return 2;
        if (reply.kind == kTileFailedReply) {
            int rc = Reason(reply, problem) ? 1 : 2;
            Stop();
            return rc;
        }
        if (reply.kind != kTileShapeReply || reply.size != sizeof *shape ||
            !Payload(shape, sizeof *shape, problem))
            return Nonsense(problem);
        if (!Sane(*shape)) return Nonsense(problem);
        return 0;
    }

    // Sends a request; false when the worker is gone.
    bool Ask(const TileRequest &ask, std::string *why) {
        if (TileSendAll(fd_, &ask, sizeof ask)) return true;
        Ended(1, why);
        return false;
    }

    // The next reply's head, within the patience. False when the worker stopped.
    bool Next(TileReply *reply, std::string *why) {
        int rc = TileReceiveAll(fd_, reply, sizeof *reply, Patience());
        if (rc == 0 && reply->size >= 0) return true;
        if (rc == 0) return Nonsense(why) == 0;
        Ended(rc, why);
        return false;
    }

    // The payload of the reply just read.
    bool Payload(void *to, int64_t n, std::string *why) {
        int rc = TileReceiveAll(fd_, to, n, Patience());
        if (rc == 0) return true;
        Ended(rc, why);
        return false;
    }

    // The reason a kTileFailedReply carries, into *reason. False when the worker stopped.
    bool Reason(const TileReply &reply, std::string *reason) {
        if (reply.size > kTileReasonBytes) return Nonsense(reason) == 0;
        std::string text(static_cast<size_t>(reply.size), '\0');
        if (!Payload(&text[0], reply.size, reason)) return false;
        *reason = text;
        return true;
    }

    // An answer out of the protocol: the worker is stopped. Returns 2.
    int Nonsense(std::string *why) {
        Stop();
        *why = "its answer made no sense";
        return 2;
    }

    // Ends the worker without waiting for it (Stop collects it).
    void Kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // Ends the worker (if it has not ended) and collects it; returns its wait status.
    int Stop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        int status = 0;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (pid_ > 0 && buffer_) diedFirst_ = buffer_->firstRow, diedLast_ = buffer_->lastRow;
        pid_ = -1;
        Unmap();
        return status;
    }

private:
    bool Spawn(const TileHduPlace &tileHdu, std::string *problem) {
        const std::string program = TileWorkerPath();
        if (::access(program.c_str(), X_OK) != 0) {
            *problem = Format("the tile decoder %s cannot be started: %s", program.c_str(),
                              std::strerror(errno));
            return false;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            *problem = Format("no socket for the tile decoder: %s", std::strerror(errno));
            return false;
        }
        int theirs = AboveWorkerFds(ends[1]);
        int memory = SharedBuffer(problem);
        if (memory < 0 || theirs < 0) {
            if (memory >= 0) ::close(memory);
            if (theirs >= 0) ::close(theirs);
            ::close(ends[0]);
            if (theirs < 0)
                *problem = Format("no socket for the tile decoder: %s", std::strerror(errno));
            return false;
        }
        std::vector<std::string> args = TileWorkerArguments(tileHdu);
        args.insert(args.begin(), program);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_adddup2(&actions, theirs, kTileWorkerFd);
        posix_spawn_file_actions_adddup2(&actions, memory, kTileBufferFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // cfitsio and the C library may print on a fault; the message here says it once.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Nothing else of the viewer's reaches it: not the files it shows or writes.
        posix_spawn_file_actions_addclosefrom_np(&actions, kTileBufferFd + 1);
        // The worker starts with no signal blocked or ignored, whatever the viewer's thread has.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(theirs);
        ::close(memory);
        if (rc != 0) {
            Unmap();
            ::close(ends[0]);
            *problem = Format("the tile decoder %s cannot be started: %s", program.c_str(),
                              std::strerror(rc));
            return false;
        }
        pid_ = pid;
        fd_ = ends[0];
        return true;
    }

    // fd, or a copy of it above the worker's descriptors (dup2 onto itself would keep
    // close-on-exec, and the first dup2 must not overwrite the second's source). -1 when
    // none can be made.
    static int AboveWorkerFds(int fd) {
        if (fd < 0 || fd > kTileBufferFd) return fd;
        int above = ::fcntl(fd, F_DUPFD_CLOEXEC, kTileBufferFd + 1);
        ::close(fd);
        return above;
    }

    // The memory file of the pixels, mapped here and sealed at its size so that the worker
    // cannot shrink it under the mapping; its descriptor, or -1 with *problem.
    int SharedBuffer(std::string *problem) {
        const size_t bytes = sizeof(TileBuffer);
        int fd = ::memfd_create("nebulite-tiles", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        bool made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
                    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
        void *at = made ? ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (at == MAP_FAILED) {
            *problem = Format("no shared memory for the tile decoder: %s", std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return -1;
        }
        buffer_ = static_cast<const TileBuffer *>(at);
        return AboveWorkerFds(fd);
    }

    void Unmap() {
        if (buffer_) ::munmap(const_cast<TileBuffer *>(buffer_), sizeof(TileBuffer));
        buffer_ = nullptr;
    }

    // The worker could not be read (receive code rc): it is stopped, *why says how it ended.
    void Ended(int rc, std::string *why) {
        const int error = errno;
        if (rc == 2) {
            Stop();
            *why = Format("it answered nothing for %g s and was stopped", Patience() / 1000.0);
            return;
        }
        int status = Stop();
        if (WIFSIGNALED(status))
            *why = Format("signal %d, %s", WTERMSIG(status), strsignal(WTERMSIG(status)));
        else if (WIFEXITED(status) && rc == 1) *why = Format("exit status %d", WEXITSTATUS(status));
        else *why = Format("its answer could not be read: %s", std::strerror(error));
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    const TileBuffer *buffer_ = nullptr;  // shared with the worker, read only here
    int64_t diedFirst_ = 0, diedLast_ = 0;
};

// The workers of one image that no source uses at the moment, for the next clone: each
// pass over a plane's rows makes a clone per thread, and the next pass takes their workers
// again rather than starting new ones (a start costs some 10 ms: cfitsio brings a network
// library with it). At most kMostIdle are kept, until the image's last source goes.
class WorkerPool {
public:
    ~WorkerPool() {
        for (std::unique_ptr<Worker> &w : idle_) w->Kill();  // all at once, then collected
    }
    std::unique_ptr<Worker> Take() {
        std::lock_guard<std::mutex> lock(lock_);
        if (idle_.empty()) return nullptr;
        std::unique_ptr<Worker> w = std::move(idle_.back());
        idle_.pop_back();
        return w;
    }
    void Give(std::unique_ptr<Worker> w) {
        std::lock_guard<std::mutex> lock(lock_);
        if (w && w->running() && idle_.size() < kMostIdle) idle_.push_back(std::move(w));
    }

private:
    static constexpr size_t kMostIdle = 16;
    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> idle_;
};

class TileSource : public PixelSource {
public:
    TileSource(const TileHduPlace &tileHdu, const TileShapeRecord &shape, bool quiet,
               std::shared_ptr<WorkerPool> pool)
        : tileHdu_(tileHdu), shape_(shape), quiet_(quiet), pool_(std::move(pool)) {}
    ~TileSource() override {
        if (quiet_ && !stopped_) pool_->Give(std::move(worker_));
    }

    // Starts the worker. 0; else Worker::Start's code with *problem.
    int Open(std::string *problem) {
        worker_.reset(new (std::nothrow) Worker);
        if (!worker_) {
            *problem = "no memory";
            return 1;
        }
        return worker_->Start(tileHdu_, &shape_, problem);
    }

    PixelSource *Clone() const override {
        if (tileHdu_.gzip) return nullptr;
        return new (std::nothrow) TileSource(tileHdu_, shape_, true, pool_);
    }

    int32_t Read(int64_t first, int64_t count, float *out) override {
        std::lock_guard<std::mutex> lock(lock_);
        const int64_t total = ShapePixels(shape_);
        if (first < 0 || count < 0 || first > total - count) {
            Show(Format("TileStore: Pixels %lld to %lld lie outside the image",
                        static_cast<long long>(first), static_cast<long long>(first + count - 1)));
            return 3;
        }
        if (stopped_) return 1;
        std::string why;
        if (!worker_ && !StartClone(&why)) {
            stopped_ = true;
            Show(Format("TileStore: Error reading the tiles of HDU %d of %s: %s", tileHdu_.hdu,
                        tileHdu_.path.c_str(), why.c_str()));
            return 1;
        }
        return Receive(first, count, out);
    }

private:
    // A clone's worker, started at its first read; false with *why.
    bool StartClone(std::string *why) {
        worker_ = pool_->Take();
        if (worker_) return true;
        worker_.reset(new (std::nothrow) Worker);
        if (!worker_) {
            *why = "no memory";
            return false;
        }
        TileShapeRecord shape;
        int rc = worker_->Start(tileHdu_, &shape, why);
        if (rc == 0 && std::memcmp(&shape, &shape_, sizeof shape) != 0) {
            worker_->Stop();
            *why = "its second decoder saw another image";
            return false;
        }
        if (rc == 2) *why = "the decoder stopped on them (" + *why + ")";
        return rc == 0;
    }

    // Copies the pixels out of the shared buffer, asking the worker for those it does not
    // hold. Each request reads ahead to a full buffer, so that a pass over the rows asks once
    // for every buffer's worth, not for every few rows.
    int32_t Receive(int64_t first, int64_t count, float *out) {
        int64_t done = 0;
        do {  // once at least: a read of no pixels still finds a stopped worker
            const int64_t at = first + done;
            if (count == 0 || at < heldFirst_ || at >= heldFirst_ + heldCount_) {
                int32_t rc = AskFrom(at, count - done);
                if (rc != 0) return rc;
            }
            const int64_t n = std::min(count - done, heldFirst_ + heldCount_ - at);
            if (n > 0)
                std::memcpy(out + done, worker_->buffer()->pixels + (at - heldFirst_),
                            static_cast<size_t>(n) * sizeof(float));
            done += n;
        } while (done < count);
        return 0;
    }

    // Asks for a buffer's worth of pixels from at on, or only the want pixels needed now
    // when those ahead are refused. 0; else Read's failure, shown.
    int32_t AskFrom(int64_t at, int64_t want) {
        int64_t firstRow = 0, lastRow = 0;
        std::string why;
        const int64_t needed = std::min(want, kTileChunkPixels);
        const int64_t ahead = want == 0 ? 0 : std::min(kTileChunkPixels, ShapePixels(shape_) - at);
        int rc = Piece(at, ahead, &firstRow, &lastRow, &why);
        if (rc == 1 && ahead > needed) rc = Piece(at, needed, &firstRow, &lastRow, &why);
        if (rc == 1) {
            Show(Format(
                "TileStore: Error decoding the tiles of rows %lld to %lld of HDU %d of %s: %s",
                static_cast<long long>(firstRow), static_cast<long long>(lastRow), tileHdu_.hdu,
                tileHdu_.path.c_str(), why.c_str()));
            return 1;
        }
        if (rc == 2) return Stopped(firstRow, lastRow, why);
        return 0;
    }

    // One request of n pixels, which the shared buffer then holds. 0; 1 when the decoder
    // refused them (*why its reason, the
    // rows of the band in *firstRow and *lastRow); 2 when the worker stopped (*why says how,
    // the rows are those it stopped on).
    int Piece(int64_t first, int64_t n, int64_t *firstRow, int64_t *lastRow, std::string *why) {
        heldFirst_ = heldCount_ = 0;
        TileRequest ask;
        ask.op = kTileAskPixels;
        ask.first = first;
        ask.count = n;
        TileReply reply;
        int rc = 2;
        if (worker_->Ask(ask, why) && worker_->Next(&reply, why)) {
            if (reply.kind == kTilePixelsReply && reply.size == 0 && reply.first == first &&
                reply.last == n && reply.bands >= 0) {
                heldFirst_ = first;
                heldCount_ = n;
                bandsDecoded += reply.bands;
                return 0;
            }
            if (reply.kind == kTileFailedReply) {
                *firstRow = reply.first, *lastRow = reply.last;
                rc = worker_->Reason(reply, why) ? 1 : 2;
                if (rc == 1) return 1;
            } else {
                rc = worker_->Nonsense(why);
            }
        }
        worker_->DiedOn(firstRow, lastRow);
        return rc;
    }

    // The message of a worker that stopped on rows firstRow .. lastRow (0: before any band).
    int32_t Stopped(int64_t firstRow, int64_t lastRow, const std::string &why) {
        stopped_ = true;
        if (lastRow > 0)
            Show(
                Format("TileStore: The tiles of rows %lld to %lld of HDU %d of %s are damaged: "
                       "the decoder stopped on them (%s)",
                       static_cast<long long>(firstRow), static_cast<long long>(lastRow),
                       tileHdu_.hdu, tileHdu_.path.c_str(), why.c_str()));
        else
            Show(
                Format("TileStore: The tile data of HDU %d of %s are damaged: the decoder stopped "
                       "on them (%s)",
                       tileHdu_.hdu, tileHdu_.path.c_str(), why.c_str()));
        return 1;
    }

    void Show(const std::string &text) const {
        if (!quiet_) ErrorBox(text.c_str());
    }

    TileHduPlace tileHdu_;
    TileShapeRecord shape_;
    const bool quiet_;  // a clone: its caller reads again through the first source
    std::shared_ptr<WorkerPool> pool_;
    std::mutex lock_;
    std::unique_ptr<Worker> worker_;         // a clone's is taken or started at its first read
    bool stopped_ = false;                   // the worker stopped: every later read fails at once
    int64_t heldFirst_ = 0, heldCount_ = 0;  // the pixels the shared buffer holds
};

// The raw data's replies after the request, each band's bytes handed to put.
int32_t ReceiveRawData(Worker *worker, const TileShapeRecord &shape,
                       const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                       std::string *problem) {
    // A band's raw bytes: the first axis times a tile along the second, 8 bytes a value.
    const int64_t mostBytes = shape.dims[0] * (shape.naxis > 1 ? shape.tiles[1] : 1) * 8;
    int64_t firstRow = 0, lastRow = 0;
    std::string why;
    TileRequest ask;
    ask.op = kTileAskRawData;
    bool talking = worker->Ask(ask, &why);
    TileReply reply;
    std::vector<uint8_t> band;
    while (talking && worker->Next(&reply, &why)) {
        if (reply.kind == kTileRawReply && reply.size <= mostBytes) {
            firstRow = reply.first, lastRow = reply.last;
            try {
                band.resize(static_cast<size_t>(reply.size));
            } catch (const std::bad_alloc &) {
                *problem = Format("no memory for a band of %lld bytes",
                                  static_cast<long long>(reply.size));
                return 1;
            }
            if (!worker->Payload(band.data(), reply.size, &why)) break;
            if (!put(band.data(), band.size())) {
                *problem = "the copy could not be written";
                return 1;
            }
        } else if (reply.kind == kTileDoneReply && reply.size == 0) {
            return 0;
        } else if (reply.kind == kTileFailedReply) {
            if (!worker->Reason(reply, &why)) break;
            *problem = Format("the tiles of rows %lld to %lld: %s",
                              static_cast<long long>(reply.first),
                              static_cast<long long>(reply.last), why.c_str());
            return 1;
        } else {
            worker->Nonsense(&why);
            break;
        }
    }
    worker->DiedOn(&firstRow, &lastRow);
    *problem = Format("the decoder stopped on the tiles of rows %lld to %lld (%s)",
                      static_cast<long long>(firstRow), static_cast<long long>(lastRow),
                      why.c_str());
    return 1;
}

}  // namespace

TileHduPlace TileHduPlaceOf(const std::string &path, const HduInfo &hdu, bool gzip) {
    TileHduPlace place;
    place.path = path;
    place.hdu = hdu.index;
    place.gzip = gzip;
    place.hduStart = hdu.headerStart;
    place.hduBytes = HduEnd(hdu) - hdu.headerStart;
    return place;
}

PixelSource *MakeTileSource(const TileHduPlace &tileHdu, std::string *problem) {
    std::shared_ptr<WorkerPool> pool(new (std::nothrow) WorkerPool);
    std::unique_ptr<TileSource> source(
        pool ? new (std::nothrow) TileSource(tileHdu, TileShapeRecord{}, false, pool) : nullptr);
    if (!source) {
        *problem = "no memory";
        return nullptr;
    }
    int rc = source->Open(problem);
    if (rc == 2) *problem = "the decoder stopped on them (" + *problem + ")";
    return rc == 0 ? source.release() : nullptr;
}

int32_t TileImageRawData(const TileHduPlace &tileHdu,
                         const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                         std::string *problem) {
    Worker worker;
    TileShapeRecord shape;
    int rc = worker.Start(tileHdu, &shape, problem);
    if (rc == 2) *problem = "the decoder stopped on them (" + *problem + ")";
    if (rc != 0) return 1;
    return ReceiveRawData(&worker, shape, put, problem);
}

int64_t TileBandsDecoded() { return bandsDecoded.load(); }

void SetTileWorkerPatience(int milliseconds) { patienceMs = milliseconds > 0 ? milliseconds : 0; }

std::string TileWorkerPath() {
    const char *set = std::getenv("NEBULITE_TILE_WORKER");
    if (set && *set) return set;
    std::string self(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", &self[0], self.size());
    self.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           kTileWorkerProgram;
}

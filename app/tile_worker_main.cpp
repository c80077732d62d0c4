// nebulite-tiles: the tile worker. The viewer starts it for one tile-compressed HDU and
// asks it for pixels over the socket it is given as descriptor 3 (pixels/tileworker.h);
// cfitsio decodes the tiles here, where its faults on corrupt tiles end this process only.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>

#include "pixels/tileworker.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEBULITE_WORKER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NEBULITE_WORKER_ASAN 1
#endif

#ifdef NEBULITE_WORKER_ASAN
// AddressSanitizer reserves terabytes of address space before main, so no RLIMIT_AS can be
// set: its allocator refuses absurd sizes with null instead (as a limited malloc does), and
// a worker that grows past 4 GiB is ended.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1:hard_rss_limit_mb=4096:detect_leaks=0";
}
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

int main(int argc, char **argv) {
    TileHduPlace tileHdu;
    const size_t bufferBytes = sizeof(TileBuffer);
    struct stat buffer {};
    if (!ParseTileWorkerArguments(argc, argv, &tileHdu) || fcntl(kTileWorkerFd, F_GETFD) < 0 ||
        fstat(kTileBufferFd, &buffer) != 0 || buffer.st_size < static_cast<off_t>(bufferBytes)) {
        std::fprintf(stderr,
                     "nebulite-tiles decodes tile-compressed images for nebulite, "
                     "which starts it; it is not run by hand.\n");
        return 2;
    }
    // The socket is for this process alone, not for what it may start.
    fcntl(kTileWorkerFd, F_SETFD, FD_CLOEXEC);
    void *shared = mmap(nullptr, bufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kTileBufferFd, 0);
    close(kTileBufferFd);
    if (shared == MAP_FAILED) return 2;
    return TileWorkerServe(kTileWorkerFd, static_cast<TileBuffer *>(shared), tileHdu,
                           kLimitAddressSpace);
}

/*
 * Passes an HDU's place between processes as five strings, and moves whole messages over a stream
 * socket that may split them. Writer and parser of the strings must agree on their order. Both
 * transfer loops advance a pointer as the count left falls, so a failure can leave a message
 * partly transferred.
 */
#include "pixels/tileworker.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::vector<std::string> TileWorkerArguments(const TileHduPlace &tileHdu) {
    return {tileHdu.path, std::to_string(tileHdu.hdu), std::to_string(tileHdu.hduStart),
            std::to_string(tileHdu.hduBytes), tileHdu.gzip ? "gzip" : "plain"};
}

bool ParseTileWorkerArguments(int argc, char **argv, TileHduPlace *tileHdu) {
    // The program's name and five arguments.
    if (argc != 6) return false;
    auto number = [](const char *text, int64_t *value) {
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(text, &end, 10);
        *value = v;
        // Overflow shows only in errno, hence its reset above; the end checks refuse empty text
        // and trailing characters, as in "12x".
        return errno == 0 && end != text && *end == '\0' && v >= 0;
    };
    int64_t hdu = 0;
    tileHdu->path = argv[1];
    bool gzip = std::strcmp(argv[5], "gzip") == 0, plain = std::strcmp(argv[5], "plain") == 0;
    tileHdu->gzip = gzip;
    bool ok = number(argv[2], &hdu) && number(argv[3], &tileHdu->hduStart) &&
              number(argv[4], &tileHdu->hduBytes) && (gzip || plain) && hdu <= INT32_MAX;
    tileHdu->hdu = static_cast<int32_t>(hdu);
    return ok;
}

bool TileSendAll(int fd, const void *bytes, int64_t n) {
    const char *at = static_cast<const char *>(bytes);
    while (n > 0) {
        ssize_t sent = ::send(fd, at, static_cast<size_t>(std::min<int64_t>(n, 1 << 30)),
                              MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        at += sent;
        n -= sent;
    }
    return true;
}

int TileReceiveAll(int fd, void *bytes, int64_t n, int patienceMs) {
    char *at = static_cast<char *>(bytes);
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts afresh for each piece, so patienceMs bounds silence, not the whole
        // transfer.
        int ready = ::poll(&p, 1, patienceMs < 0 ? -1 : patienceMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return 3;
        if (ready == 0) return 2;
        ssize_t got = ::recv(fd, at, static_cast<size_t>(std::min<int64_t>(n, 1 << 30)), 0);
        // Readiness may prove false on a non-blocking socket; poll again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return 3;
        if (got == 0) return 1;
        at += got;
        n -= got;
    }
    return 0;
}

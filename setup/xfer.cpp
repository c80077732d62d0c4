/*
 * Every step that can fail before the swap works on a temporary file, and the target changes only
 * in the final rename. XferCopy settles the permission bits first, CopyStream then moves the bytes
 * through WriteAll, and one result code carried through the closing steps decides whether the
 * temporary file is renamed or removed.
 */
#include "setup/xfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool WriteAll(int fd, const char *data, size_t count) {
    while (count > 0) {
        // write may take fewer bytes than asked: 4096 taken of 65536 leaves 61440 for the next
        // round.
        ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies everything from in to out: 0, XFER_NO_SOURCE or XFER_WRITE_FAILED.
int16_t CopyStream(int in, int out) {
    std::vector<char> buf(65536);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return XFER_NO_SOURCE;
        if (n == 0) return XFER_OK;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return XFER_WRITE_FAILED;
    }
}

}  // namespace

int16_t XferCopy(const std::string &source, const std::string &target) {
    // A link as target is replaced, never written through.
    const std::string &place = target;
    int in = open(source.c_str(), O_RDONLY);
    if (in < 0) return XFER_NO_SOURCE;
    struct stat st;
    mode_t mode;
    if (lstat(place.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        close(in);  // a directory, a device or a FIFO takes no file's place
        return XFER_NO_RENAME;
    }
    if (lstat(place.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. A source of 0664
        // under 022 gives 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = fstat(in, &st) == 0 ? (st.st_mode & 0777 & ~mask) : (0644 & ~mask);
    }

    size_t slash = place.rfind('/');
    std::string dir = slash == std::string::npos ? "." : place.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? place : place.substr(slash + 1);
    // "a/b.ini" gives "a/.b.ini.xfer-XXXXXX"; staying in the target's directory matters because
    // rename cannot cross file systems.
    std::string pattern = (slash == std::string::npos ? "" : dir) + "." + base + ".xfer-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int out = mkstemp(temp.data());
    if (out < 0) {
        close(in);
        return XFER_NO_TEMP;
    }
    int16_t rc = CopyStream(in, out);
    close(in);
    // mkstemp creates the file as 0600, hence the fchmod. The sync precedes the rename so that the
    // target's name never moves to data still unwritten.
    if (rc == XFER_OK && (fchmod(out, mode) != 0 || fsync(out) != 0)) rc = XFER_WRITE_FAILED;
    if (close(out) != 0 && rc == XFER_OK) rc = XFER_WRITE_FAILED;
    if (rc == XFER_OK && rename(temp.data(), place.c_str()) != 0) rc = XFER_NO_RENAME;
    if (rc != XFER_OK) unlink(temp.data());
    return rc;
}

/*
 * Stages an output in a hidden sibling file and swaps it in by rename. OutputFileBegin fills the
 * OutputFile record, the caller writes to the file named by temp, and OutputFilePlace or
 * OutputFileDrop ends the job. A non-empty temp is what tells those two that a file is still
 * pending, so both clear it.
 */
#include "pixels/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

int16_t OutputFileBegin(const std::string &target, bool followLink, OutputFile *out) {
    out->place = target;
    out->temp.clear();
    struct stat st;
    if (followLink) {
        // realpath gives null for a target that does not exist yet, and place then stays as passed
        // in.
        if (char *real = realpath(target.c_str(), nullptr)) {
            out->place = real;
            std::free(real);
        }
    }
    // A device, a FIFO or a directory is no file to put another in the place of.
    if (lstat(out->place.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !(S_ISLNK(st.st_mode) && !followLink))
        return OUT_NOT_REGULAR;
    // For "out/a.fits" the pattern is "out/.a.fits.part-XXXXXX"; sharing the directory keeps the
    // later rename within one file system.
    size_t slash = out->place.rfind('/');
    std::string dir = slash == std::string::npos ? "" : out->place.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? out->place : out->place.substr(slash + 1);
    std::string pattern = dir + "." + base + ".part-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkstemp(temp.data());
    if (fd < 0) return OUT_NO_TEMP;
    close(fd);
    out->temp = temp.data();
    return OUT_OK;
}

int16_t OutputFilePlace(OutputFile *out) {
    if (out->temp.empty()) return OUT_NOT_PLACED;
    struct stat st;
    mode_t mode;
    if (stat(out->place.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int fd = open(out->temp.c_str(), O_RDONLY | O_CLOEXEC);
    // The sync must precede the rename, or a crash could leave the final name on incomplete data.
    bool ok = fd >= 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(out->temp.c_str(), out->place.c_str()) == 0) {
        out->temp.clear();
        return OUT_OK;
    }
    OutputFileDrop(out);
    return OUT_NOT_PLACED;
}

void OutputFileDrop(OutputFile *out) {
    if (!out->temp.empty()) unlink(out->temp.c_str());
    out->temp.clear();
}

bool OutputFileWriteAt(int fd, const void *bytes, int64_t n, int64_t offset) {
    const char *from = static_cast<const char *>(bytes);
    if (n < 0 || offset < 0) return false;
    while (n > 0) {
        const ssize_t put = pwrite(fd, from, static_cast<size_t>(n), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure, since retrying it could loop forever.
        if (put <= 0) return false;
        from += put;
        n -= put;
        offset += put;
    }
    return true;
}

void OutputFileStartWriteback(int fd, int64_t offset, int64_t n) {
    // n 0: to the end of the file.
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)n;
#endif
}

void OutputFileReserve(int fd, int64_t n) {
    // This also extends a shorter file to n bytes, so writing less leaves zeros at the end.
    if (n > 0) (void)posix_fallocate(fd, 0, static_cast<off_t>(n));
}

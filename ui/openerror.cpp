/*
 * Turns a failed open into text for a message box. The reason is sought from the file system
 * first, then from the file's first bytes, and only then from the messages the load gathered, so
 * the most basic cause wins. The functions keep no state and show nothing themselves.
 */
#include "ui/openerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ui/choosers.h"

std::string OpenFailureReason(const std::string &path,
                              const std::vector<MessageGathering::Message> &messages) {
    // Looked at without waiting: a FIFO opened for reading would wait for a writer.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    char head[9] = {};
    ssize_t got = 0;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return std::strerror(errno);
        got = ::read(fd, head, sizeof head);
        ::close(fd);
        // A FITS file starts with its SIMPLE card; a gzip-compressed one is judged by its load.
        const bool gzip = got >= 2 && static_cast<unsigned char>(head[0]) == 0x1F &&
                          static_cast<unsigned char>(head[1]) == 0x8B;
        // A file shorter than 9 bytes is refused by its count alone. A gzip file passes on to the
        // messages below.
        if (!gzip && (got < 9 || std::memcmp(head, "SIMPLE  =", 9) != 0)) return "not a FITS file";
    }
    // The whole list is searched before its first message is used, since the telling one may come
    // later in the load.
    for (const MessageGathering::Message &m : messages)
        if (m.text.find("no SIMPLE") != std::string::npos ||
            m.text.find("Not FITS") != std::string::npos)
            return "not a FITS file";
    if (!messages.empty()) return messages.front().text;
    return "it could not be loaded";
}

std::string OpenFailureText(const std::string &path, const std::string &reason) {
    return "Could not open " + PathTitle(path) + ": " + reason;
}

std::string OpenFailureDetails(const std::string &path,
                               const std::vector<MessageGathering::Message> &messages) {
    std::string details = path + "\n";
    for (const MessageGathering::Message &m : messages) details += m.caption + ": " + m.text + "\n";
    return details;
}

/*
 * Handles the framing bytes around DEFLATE data in a gzip file. The header is pulled byte by byte
 * through the caller's function, while the stated size is read by seeking within the slot and
 * going back. The trailer check works on bytes already in memory and leaves showing its message to
 * the caller, whereas header errors are shown at once.
 */
#include "pixels/gzmember.h"

#include <string>

#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

int16_t Fail(int16_t code, const std::string &text) {
    ErrorBox(text.c_str());
    return code;
}

}  // namespace

int16_t ReadGzipHeader(const std::function<int()> &next) {
    bool failed = false;
    // After the first negative result this gives 0 without calling next again, so several bytes
    // can be read in a row and failed tested once afterwards.
    auto byte = [&]() -> unsigned {
        if (failed) return 0;
        int b = next();
        failed = b < 0;
        return failed ? 0 : static_cast<unsigned>(b);
    };
    const std::string ioError = "I/O Error decompressing gzip file.";
    unsigned id1 = byte(), id2 = byte();
    if (failed) return Fail(-7, ioError);
    if (id1 != 0x1F || id2 != 0x8B) return Fail(-8, "Wrong magic number for gzip.");
    unsigned method = byte();
    if (failed) return Fail(-7, ioError);
    if (method != 8)
        return Fail(-10, Format("Compression method %s is not supported.",
                                std::to_string(method).c_str()));
    unsigned flags = byte();
    if (failed) return Fail(-7, ioError);
    // Bit 0 passes because it adds no field; bits 2 to 4 pass because their fields are skipped
    // below.
    if (flags & 0xE2)
        return Fail(-11, Format("Compression type %s is not supported.",
                                Format("0x%02X", flags).c_str()));
    for (int i = 0; i < 6; ++i) byte();  // MTIME, XFL, OS
    if (flags & 0x04) {                  // FEXTRA: XLEN, then XLEN bytes
        unsigned xlen = byte();
        // A separate statement fixes the read order, low byte first: 0x02 then 0x01 gives 258.
        xlen |= byte() << 8;
        for (unsigned i = 0; i < xlen && !failed; ++i) byte();
    }
    for (unsigned bit : {0x08u, 0x10u})  // FNAME, then FCOMMENT: zero-terminated
        if (flags & bit)
            while (!failed && byte() != 0) {
            }
    return failed ? Fail(-7, ioError) : 0;
}

int64_t GzStatedSize(int16_t slot, int64_t resume, bool *moved) {
    int64_t length = FileLength(slot);
    unsigned char t[4] = {};
    bool read = length >= resume + 8 && FileSeek(slot, length - 4) && FileRead(slot, t, 4) == 4;
    *moved = FileSeek(slot, resume) == 1;
    // Widening before the shift keeps a top byte of 0x80 or more positive: four 0xFF bytes give
    // 4294967295.
    return read ? int64_t(t[0]) | int64_t(t[1]) << 8 | int64_t(t[2]) << 16 | int64_t(t[3]) << 24
                : 0;
}

int16_t CheckGzipTrailer(const uint8_t trailer[8], uint32_t crc, int64_t size,
                         std::string *message) {
    auto word = [trailer](int at) {
        return uint32_t(trailer[at]) | uint32_t(trailer[at + 1]) << 8 |
               uint32_t(trailer[at + 2]) << 16 | uint32_t(trailer[at + 3]) << 24;
    };
    // The CRC is compared first, so data wrong in both respects gives -12.
    if (word(0) != crc) {
        *message = Format("CRC-32 check failed: the data give %08X, the gzip trailer says %08X.",
                          crc, word(0));
        return -12;
    }
    // The trailer holds the size modulo 2^32, so a size of 4294967301 is compared as 5.
    uint32_t length = static_cast<uint32_t>(size);
    if (word(4) != length) {
        *message = Format(
            "Length check failed: the data hold %u bytes (modulo 2^32), the gzip "
            "trailer says %u.",
            length, word(4));
        return -13;
    }
    return 0;
}

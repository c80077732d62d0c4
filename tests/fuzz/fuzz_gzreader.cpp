// Fuzzes the gzip reader: the first bytes of the input script seeks and reads, the rest
// is the file. Every byte delivered must be the byte zlib itself decodes at that offset,
// a read that crosses the end must say so, and a stream zlib refuses, or a member whose
// trailer does not match its data, must fail in the reader too (with zlib behind the
// reader: at the same byte). Concatenated members are one stream.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"

namespace {

constexpr size_t kScript = 16;
constexpr size_t kMaxOut = 1 << 20;

// Length of the member header as the reader parses it; 0 when it would refuse it.
size_t HeaderLength(const uint8_t *d, size_t n) {
    if (n < 10 || d[0] != 0x1F || d[1] != 0x8B || d[2] != 8 || (d[3] & 0xE2)) return 0;
    size_t at = 10;
    if (d[3] & 0x04) {
        if (at + 2 > n) return 0;
        at += 2 + (d[at] | d[at + 1] << 8);
    }
    for (unsigned bit : {0x08u, 0x10u})
        if (d[3] & bit) {
            while (at < n && d[at] != 0) ++at;
            ++at;
        }
    return at <= n ? at : 0;
}

uint32_t Word(const uint8_t *d) {
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

// zlib's reading of the members from the DEFLATE data at data (just after the first
// header), at most kMaxOut bytes: each member's trailer checked, the next member read when
// the bytes after a trailer begin with 0x1F, anything else ending the data. *ended when it
// met the end, *failed when it met a fault (a trailer that is short or does not match).
std::vector<uint8_t> Reference(const uint8_t *data, size_t size, bool *ended, bool *failed) {
    std::vector<uint8_t> out;
    *ended = *failed = false;
    size_t member = 0;  // output offset where the member began
    for (;;) {
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) return out;
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = static_cast<uInt>(size);
        uint8_t chunk[65536];
        int rc = Z_OK;
        while (rc == Z_OK && out.size() < kMaxOut) {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            rc = inflate(&z, Z_NO_FLUSH);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
            if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0))
                rc = Z_BUF_ERROR;
        }
        const uint8_t *rest = z.next_in;
        size_t left = z.avail_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END) {
            *failed = rc == Z_DATA_ERROR || rc == Z_BUF_ERROR;
            return out;
        }
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, out.data() + member, static_cast<uInt>(out.size() - member)));
        if (left < 8 || Word(rest) != crc || Word(rest + 4) != uint32_t(out.size() - member)) {
            *failed = true;
            return out;
        }
        rest += 8;
        left -= 8;
        if (left == 0 || rest[0] != 0x1F) {
            *ended = true;
            return out;
        }
        size_t header = HeaderLength(rest, left);
        if (!header) {
            *failed = true;
            return out;
        }
        data = rest + header;
        size = left - header;
        member = out.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < kScript) return 0;
    const uint8_t *script = data;
    const uint8_t *file = data + kScript;
    size_t fileSize = size - kScript;
    static const std::string path = ScratchPath(".fiz");
    if (!WriteScratch(path, file, fileSize)) return 0;

    size_t header = HeaderLength(file, fileSize);
    bool ended = false, failed = false;
    std::vector<uint8_t> ref;
    if (header) ref = Reference(file + header, fileSize - header, &ended, &failed);
    const int64_t known = static_cast<int64_t>(ref.size());
    const bool capped = !ended && !failed;  // only the first kMaxOut bytes are known

    FString *name = MakeFString(path.c_str());
    int16_t slot = FileOpenRead(name);
    int16_t opened = GzOpen(slot);
    if (header && fileSize > header && opened != 0) __builtin_trap();
    int64_t at = opened == 0 ? 0 : -1;  // stream offset of the next read; -1 unknown
    std::vector<uint8_t> buf(70000);
    for (size_t op = 0; opened == 0 && op + 3 <= kScript; op += 3) {
        uint32_t arg = script[op + 1] | script[op + 2] << 8;
        if ((script[op] & 1) || at < 0) {
            int64_t pos = static_cast<int64_t>(arg) * (known + 64) / 65535;
            if (capped && pos > known - 70000) pos = 0;
            int16_t rc = GzSeek(pos);
            if (rc == 0) {
                at = pos;
            } else {
                // Only a seek past the end may end short; only a damaged stream may fail.
                if (rc == 1 && !(ended && pos > known) && !failed) __builtin_trap();
                if (rc < 0 && !failed) __builtin_trap();
                at = -1;
                continue;
            }
        }
        int32_t wanted = 1 + static_cast<int32_t>((arg * 2654435761u >> 16) % 70000);
        int32_t count = wanted;
        int16_t rc = GzRead(&count, buf.data());
        if (rc >= 0 && (count < 0 || count > wanted)) __builtin_trap();
        for (int32_t i = 0; rc >= 0 && i < count && at + i < known; ++i)
            if (buf[i] != ref[at + i]) __builtin_trap();
        if (ended) {
            if (rc < 0) __builtin_trap();
            if (rc == 0 && (count != wanted || at + count > known)) __builtin_trap();
            if (rc == 1 && at + count != known) __builtin_trap();
        } else if (capped && at + wanted <= known && (rc != 0 || count != wanted)) {
            __builtin_trap();
        }
        at = rc == 0 ? at + count : -1;
    }
    GzClose();
    FileClose(slot);
    KillFString(name);
    return 0;
}

// pixels/deflater.h: raw DEFLATE (RFC 1951) of separate pieces that join into one stream,
// by the library the build picks (deflater_isal.cpp with ISA-L, else deflater_zlib.cpp),
// and the Adler-32 of the zlib stream around them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class Deflater {
public:
    virtual ~Deflater() = default;
    // "zlib" or "ISA-L".
    virtual const char *Name() const = 0;
    // The most bytes Piece writes for n bytes of input.
    virtual size_t Bound(size_t n) const = 0;
    // Compresses in (n bytes, 1 up; nothing before them is looked back at) into out (room
    // bytes, at least Bound(n)): DEFLATE blocks that end on a byte boundary, the last of
    // them final when last, else an empty stored block after which the next piece's
    // blocks follow as they are. Returns the bytes written; 0 on a failure.
    virtual size_t Piece(const uint8_t *in, size_t n, bool last, uint8_t *out, size_t room) = 0;
};

// A deflater of the build's library, for one thread at a time; null when memory runs out.
std::unique_ptr<Deflater> MakeDeflater();
// adler32(adler, data, n) as zlib counts it, by the library that deflates.
uint32_t StreamAdler32(uint32_t adler, const uint8_t *data, size_t n);

// The build found no ISA-L: the pieces are deflated by zlib, at level 1 with run-length
// matches only (as small as level 6 on sky images at a fraction of its time).
#include <zlib.h>

#include <new>

#include "pixels/deflater.h"

namespace {

class ZlibDeflater : public Deflater {
public:
    ~ZlibDeflater() override { deflateEnd(&z_); }
    bool Start() { return deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK; }
    const char *Name() const override { return "zlib"; }
    // deflateBound with room for the sync flush's empty stored block.
    size_t Bound(size_t n) const override {
        return deflateBound(const_cast<z_stream *>(&z_), static_cast<uLong>(n)) + 16;
    }
    size_t Piece(const uint8_t *in, size_t n, bool last, uint8_t *out, size_t room) override {
        if (deflateReset(&z_) != Z_OK) return 0;
        z_.next_in = const_cast<uint8_t *>(in);
        z_.avail_in = static_cast<uInt>(n);
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A sync flush that filled the room may not be done yet.
        const bool whole = z_.avail_in == 0 &&
                           (last ? rc == Z_STREAM_END : rc == Z_OK && z_.avail_out > 0);
        return whole ? room - z_.avail_out : 0;
    }

private:
    z_stream z_{};
};

}  // namespace

std::unique_ptr<Deflater> MakeDeflater() {
    std::unique_ptr<ZlibDeflater> d(new (std::nothrow) ZlibDeflater);
    if (!d || !d->Start()) return nullptr;
    return d;
}

uint32_t StreamAdler32(uint32_t adler, const uint8_t *data, size_t n) {
    return static_cast<uint32_t>(adler32_z(adler, data, n));
}

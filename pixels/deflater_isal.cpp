// The pieces deflated by ISA-L at its level 1, each in one stateless call: several times
// faster than zlib's fastest level, and a few per cent larger.
#include <isa-l/igzip_lib.h>

#include <new>

#include "pixels/deflater.h"
#include "pixels/isal_vectors.h"

namespace {

class IsalDeflater : public Deflater {
public:
    bool Start() {
        levelBuf_.reset(new (std::nothrow) uint8_t[kLevelBufBytes]);
        return levelBuf_ != nullptr;
    }
    const char *Name() const override { return "ISA-L"; }
    // Where compressing does not pay, ISA-L stores the input in blocks of at most 65535
    // bytes with a 5-byte head each.
    size_t Bound(size_t n) const override { return n + 5 * (n / 65535 + 2) + 64; }
    size_t Piece(const uint8_t *in, size_t n, bool last, uint8_t *out, size_t room) override {
        isal_zstream s;
        isal_deflate_stateless_init(&s);
        s.level = 1;
        s.level_buf = levelBuf_.get();
        s.level_buf_size = kLevelBufBytes;
        s.next_in = const_cast<uint8_t *>(in);
        s.avail_in = static_cast<uint32_t>(n);
        s.next_out = out;
        s.avail_out = static_cast<uint32_t>(room);
        s.end_of_stream = last ? 1 : 0;
        s.flush = last ? NO_FLUSH : FULL_FLUSH;  // a full flush ends on a byte boundary
        const int rc = isal_deflate_stateless(&s);
        ClearUpperVectors();
        return rc == COMP_OK && s.avail_in == 0 ? room - s.avail_out : 0;
    }

private:
    // The hash table and token room of level 1, as ISA-L suggests for it.
    static constexpr uint32_t kLevelBufBytes = ISAL_DEF_LVL1_DEFAULT;
    std::unique_ptr<uint8_t[]> levelBuf_;
};

}  // namespace

std::unique_ptr<Deflater> MakeDeflater() {
    std::unique_ptr<IsalDeflater> d(new (std::nothrow) IsalDeflater);
    if (!d || !d->Start()) return nullptr;
    return d;
}

uint32_t StreamAdler32(uint32_t adler, const uint8_t *data, size_t n) {
    const uint32_t value = isal_adler32(adler, data, n);
    ClearUpperVectors();
    return value;
}

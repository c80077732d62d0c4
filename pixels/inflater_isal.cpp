// The ISA-L decoder: a restart point may be kept anywhere, its state being the decoder's
// own (bit buffer, history and the codes of the block in progress); it does not say which
// fault it met, so the reader lets zlib decode a failed stretch again.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstring>
#include <new>

#include "pixels/inflater.h"
#include "pixels/isal_vectors.h"

namespace {

class IsalInflater : public Inflater {
public:
    const char *Name() const override { return "ISA-L"; }
    bool Start() override {
        if (!s_) s_.reset(new (std::nothrow) inflate_state);
        if (!s_) return false;
        isal_inflate_init(s_.get());
        s_->crc_flag = ISAL_DEFLATE;
        return true;
    }
    Result Decode(const uint8_t *in, size_t inSize, uint8_t *out, size_t room, size_t *used,
                  size_t *made) override {
        s_->next_in = const_cast<uint8_t *>(in);
        s_->avail_in = static_cast<uint32_t>(inSize);
        s_->next_out = out;
        s_->avail_out = static_cast<uint32_t>(room > (1u << 30) ? (1u << 30) : room);
        uint32_t inBefore = s_->avail_in, outBefore = s_->avail_out;
        int rc = isal_inflate(s_.get());
        ClearUpperVectors();
        *used = inBefore - s_->avail_in;
        *made = outBefore - s_->avail_out;
        if (rc < 0) return kBad;
        if (s_->block_state == ISAL_BLOCK_FINISH) return kStreamEnd;
        // Only an empty input stops it: with input left it goes on at the next call.
        return *made == 0 && *used == inSize ? kNeedInput : kMoved;
    }
    Fault LastFault() const override { return kFaultData; }
    bool Precise() const override { return false; }
    bool ReadsAhead() const override { return true; }
    size_t Overread() const override {
        return s_->read_in_length > 0 ? static_cast<size_t>(s_->read_in_length / 8) : 0;
    }
    bool CanSave() const override { return s_ && s_->block_state != ISAL_BLOCK_FINISH; }
    // All of the state up to its output buffer, and of that buffer the bytes it holds (the
    // history among them).
    size_t StateSize() const override {
        int32_t held = s_->tmp_out_valid;
        int32_t room = static_cast<int32_t>(sizeof s_->tmp_out_buffer);
        return offsetof(inflate_state, tmp_out_buffer) + static_cast<size_t>(held < 0      ? 0
                                                                             : held > room ? room
                                                                                           : held);
    }
    int BitsHeld() const override { return 0; }
    bool Save(InflatePoint *p) const override {
        const uint8_t *state = reinterpret_cast<const uint8_t *>(s_.get());
        p->bits = 0;
        p->state.assign(state, state + StateSize());
        return true;
    }
    bool Resume(const InflatePoint &p) override {
        if (!Start()) return false;
        std::memcpy(s_.get(), p.state.data(), p.state.size());
        return true;
    }
    std::unique_ptr<Inflater> Copy() const override {
        std::unique_ptr<IsalInflater> c(new (std::nothrow) IsalInflater);
        if (!c || !c->Start()) return nullptr;
        std::memcpy(c->s_.get(), s_.get(), StateSize());
        return c;
    }
    size_t CopySize() const override { return StateSize(); }

private:
    std::unique_ptr<inflate_state> s_;
};

}  // namespace

std::unique_ptr<Inflater> MakeInflater() {
    return std::unique_ptr<Inflater>(new (std::nothrow) IsalInflater);
}

const char *InflaterName() { return "ISA-L"; }

uint32_t StreamCrc32(uint32_t crc, const uint8_t *data, size_t n) {
    const uint32_t value = crc32_gzip_refl(crc, data, n);
    ClearUpperVectors();
    return value;
}

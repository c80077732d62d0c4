// The zlib decoder: stops at every block end, where a restart point needs only the 32 KiB
// of history and the unused bits of the last byte; tells its faults by zlib's messages.
#include <zlib.h>

#include <cstring>
#include <new>

#include "pixels/inflater.h"

namespace {

constexpr size_t kZlibWindow = 32768;
// What a copy of the whole decoder holds: the window and zlib's own tables.
constexpr size_t kZlibCopyBytes = kZlibWindow + 8192;

// Wraps one z_stream. ready_ says that zlib's state is allocated and guards inflateEnd.
// atBlockEnd_ is set by a Decode that returns kBlockEnd and cleared by the next Decode or Resume,
// since a restart point fits only at a block end.
class ZlibInflater : public Inflater {
public:
    ~ZlibInflater() override {
        if (ready_) inflateEnd(&z_);
    }
    const char *Name() const override { return "zlib"; }
    bool Start() override {
        // Resets instead of initialising again, since a second inflateInit2 would lose the memory
        // zlib already holds.
        if (ready_) return inflateReset(&z_) == Z_OK;
        z_ = z_stream{};
        // Negative window bits select raw DEFLATE without a zlib or gzip wrapper; 15 allows the
        // full 32 KiB of history.
        ready_ = inflateInit2(&z_, -15) == Z_OK;
        return ready_;
    }
    Result Decode(const uint8_t *in, size_t inSize, uint8_t *out, size_t room, size_t *used,
                  size_t *made) override;
    Fault LastFault() const override { return fault_; }
    bool Precise() const override { return true; }
    bool ReadsAhead() const override { return false; }
    size_t Overread() const override { return 0; }
    bool CanSave() const override { return atBlockEnd_; }
    size_t StateSize() const override { return kZlibWindow; }
    int BitsHeld() const override { return z_.data_type & 7; }
    bool Save(InflatePoint *p) const override {
        p->bits = BitsHeld();
        p->state.resize(kZlibWindow);
        uInt have = 0;
        if (inflateGetDictionary(const_cast<z_stream *>(&z_), p->state.data(), &have) != Z_OK)
            return false;
        // Early in a stream there is less history than a full window, so the state shrinks to what
        // zlib returned.
        p->state.resize(have);
        return true;
    }
    bool Resume(const InflatePoint &p) override {
        if (!Start()) return false;
        // DEFLATE uses a byte from its low end, so the unused bits are the top ones. With bits 3
        // and lastByte 0xA6 the shift by 5 gives 5, binary 101, which goes in before the input
        // from p.in.
        if (p.bits) inflatePrime(&z_, p.bits, p.lastByte >> (8 - p.bits));
        inflateSetDictionary(&z_, p.state.data(), static_cast<uInt>(p.state.size()));
        atBlockEnd_ = false;
        return true;
    }
    std::unique_ptr<Inflater> Copy() const override {
        std::unique_ptr<ZlibInflater> c(new (std::nothrow) ZlibInflater);
        if (!c || !ready_ || inflateCopy(&c->z_, const_cast<z_stream *>(&z_)) != Z_OK)
            return nullptr;
        // Set only after inflateCopy succeeded: until then the destructor of c must not call
        // inflateEnd on a stream that has no state.
        c->ready_ = true;
        c->atBlockEnd_ = atBlockEnd_;
        return c;
    }
    size_t CopySize() const override { return kZlibCopyBytes; }

private:
    // Sorts zlib's message text into a Fault, so the strings must match zlib's exactly. Other
    // text, or none, stays kFaultData.
    Result Bad() {
        const char *msg = z_.msg ? z_.msg : "";
        fault_ = kFaultData;
        if (std::strcmp(msg, "invalid block type") == 0) fault_ = kFaultBlockType;
        if (std::strcmp(msg, "invalid code lengths set") == 0 ||
            std::strcmp(msg, "invalid literal/lengths set") == 0 ||
            std::strcmp(msg, "invalid distances set") == 0)
            fault_ = kFaultCodeSet;
        return kBad;
    }

    z_stream z_{};
    bool ready_ = false;
    bool atBlockEnd_ = false;
    Fault fault_ = kFaultData;
};

Inflater::Result ZlibInflater::Decode(const uint8_t *in, size_t inSize, uint8_t *out, size_t room,
                                      size_t *used, size_t *made) {
    atBlockEnd_ = false;
    z_.next_in = const_cast<Bytef *>(in);
    z_.avail_in = static_cast<uInt>(inSize);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(room > (1u << 30) ? (1u << 30) : room);
    uInt inBefore = z_.avail_in, outBefore = z_.avail_out;
    // Z_BLOCK makes inflate return at block boundaries, which the other usual flush modes would
    // run past.
    int rc = inflate(&z_, Z_BLOCK);
    *used = inBefore - z_.avail_in;
    *made = outBefore - z_.avail_out;
    switch (rc) {
    case Z_STREAM_END: return kStreamEnd;
    case Z_MEM_ERROR: return kNoMemory;
    case Z_BUF_ERROR:
        // No progress: only more input can help, and with input left it never comes.
        return z_.avail_in > 0 ? Bad() : kNeedInput;
    case Z_OK:
        // Bit 128 of data_type marks a stop right after an end-of-block code; without it the
        // output was full or the input ran out.
        if (!(z_.data_type & 128)) return kMoved;
        atBlockEnd_ = true;
        return kBlockEnd;
    default: return Bad();
    }
}

// --- Telling an incomplete Huffman code from a malformed one ------------------------
// zlib reports both as one error; a dynamic block header is short, so it is read again
// and its code lengths judged here.

struct Bits {
    const uint8_t *data;
    int64_t size;
    int64_t bit;
    // Stays set: bit does not move once the data run out, so later reads fail too and a caller may
    // test once after several reads.
    bool overrun = false;
    unsigned Get(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= size) {
                overrun = true;
                return 0;
            }
            // The first bit read becomes the lowest. From the byte 0x05, Get(1) gives 1 and Get(2)
            // then gives 2.
            v |= static_cast<unsigned>((data[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return v;
    }
};

enum class Code { kComplete, kOversubscribed, kIncomplete };

Code Judge(const unsigned char *lengths, int n) {
    int count[16] = {0};
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        count[lengths[i]]++;
        if (lengths[i] > longest) longest = lengths[i];
    }
    if (longest == 0) return Code::kComplete;
    // left counts the codes still free at each length. Lengths 1, 2, 2 take it from 1 to 1 to 0,
    // complete; 2, 2, 2 leave 1 at length 2, incomplete; 1, 1, 1 give -1, oversubscribed.
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return Code::kOversubscribed;
    }
    // A set whose codes all have length 1 may be incomplete (a single code).
    return left > 0 && longest != 1 ? Code::kIncomplete : Code::kComplete;
}

// Decodes one symbol of the canonical code given by lengths; -1 when none matches.
int DecodeSymbol(Bits &bits, const unsigned char *lengths, int n) {
    int code = 0, first = 0, index = 0;
    int count[16] = {0};
    for (int i = 0; i < n; ++i) count[lengths[i]]++;
    for (int len = 1; len <= 15; ++len) {
        // Huffman codes arrive highest bit first, unlike the plain numbers that Get builds, so
        // each new bit joins at the low end.
        code |= static_cast<int>(bits.Get(1));
        if (bits.overrun) return -1;
        int c = count[len];
        if (code - c < first) {
            int k = index + (code - first);
            for (int s = 0; s < n; ++s)
                if (lengths[s] == len && k-- == 0) return s;
            return -1;
        }
        index += c;
        first += c;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// The literal/length and distance code lengths into lengths; false when malformed.
bool ReadLengths(Bits &bits, const unsigned char *codeLengths, int total, unsigned char *lengths) {
    // The literal/length and distance lengths form one run, so a repeat may cross from the first
    // set into the second.
    for (int i = 0; i < total;) {
        int sym = DecodeSymbol(bits, codeLengths, 19);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<unsigned char>(sym);
            continue;
        }
        int repeat;
        unsigned char value = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.Get(2));
        } else {
            repeat = sym == 17 ? 3 + static_cast<int>(bits.Get(3))
                               : 11 + static_cast<int>(bits.Get(7));
        }
        if (bits.overrun || i + repeat > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    return true;
}

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater() {
    return std::unique_ptr<Inflater>(new (std::nothrow) ZlibInflater);
}

// Reads the header again from its first bit and stops at the first thing that settles the answer.
// -4 also comes back when the lengths prove complete, so the result has meaning only for a header
// that decoding has already rejected.
int16_t JudgeCodeSet(const uint8_t *data, int64_t size, int bit) {
    Bits bits{data, size, bit};
    bits.Get(1);
    if (bits.Get(2) != 2) return -4;
    int nlen = static_cast<int>(bits.Get(5)) + 257;
    int ndist = static_cast<int>(bits.Get(5)) + 1;
    int ncode = static_cast<int>(bits.Get(4)) + 4;
    // Code lengths are stored in this fixed order, and those not sent stay 0: with ncode 4 only
    // 16, 17, 18 and 0 can have codes.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned char codeLengths[19] = {0};
    for (int i = 0; i < ncode; ++i) codeLengths[order[i]] = static_cast<unsigned char>(bits.Get(3));
    // Caps the sum at 316, so the 320 places of lengths below are enough.
    if (bits.overrun || nlen > 286 || ndist > 30) return -4;
    Code c = Judge(codeLengths, 19);
    if (c != Code::kComplete) return c == Code::kIncomplete ? -6 : -4;
    unsigned char lengths[320] = {0};
    if (!ReadLengths(bits, codeLengths, nlen + ndist, lengths)) return -4;
    Code lit = Judge(lengths, nlen);
    Code dist = Judge(lengths + nlen, ndist);
    // Oversubscription wins when one set is oversubscribed and the other incomplete.
    if (lit == Code::kOversubscribed || dist == Code::kOversubscribed) return -4;
    return lit == Code::kIncomplete || dist == Code::kIncomplete ? -6 : -4;
}

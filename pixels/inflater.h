// pixels/inflater.h: the raw DEFLATE (RFC 1951) decoder behind the gzip reader, as one
// interface with one implementation per library: inflater_zlib.cpp always, and the one the
// build picks for MakeInflater (inflater_isal.cpp with ISA-L, else inflater_pick_zlib.cpp).
// A decoder only turns bytes into bytes: the reader feeds it, keeps its restart points and
// turns its faults into the reader's codes and messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A place where decoding can start again: output offset out, input offset in, and what
// the decoder needs there (state, and the bits still unused of the byte before in).
struct InflatePoint {
    int64_t out = 0;
    int64_t in = 0;
    int bits = 0;          // unused low bits of lastByte that belong to the next block
    uint8_t lastByte = 0;  // the compressed byte at in - 1
    std::vector<uint8_t> state;
};

class Inflater {
public:
    enum Result {
        kMoved,      // decoded some; call again
        kBlockEnd,   // a block ended just now (a restart point may be kept: CanSave)
        kStreamEnd,  // the final block is done
        kNeedInput,  // no progress without more input than was given
        kBad,        // malformed data (Fault tells which, when Precise)
        kNoMemory
    };
    // What malformed data broke, as far as the decoder tells.
    enum Fault { kFaultData, kFaultBlockType, kFaultCodeSet };

    virtual ~Inflater() = default;
    // "zlib" or "ISA-L".
    virtual const char *Name() const = 0;
    // A fresh state at the start of a DEFLATE stream; false when memory runs out.
    virtual bool Start() = 0;
    // Decodes from in (inSize bytes) into out (room bytes): *used and *made say how many
    // were taken and given.
    virtual Result Decode(const uint8_t *in, size_t inSize, uint8_t *out, size_t room, size_t *used,
                          size_t *made) = 0;
    // After kBad: which fault; kFaultData when the decoder cannot tell.
    virtual Fault LastFault() const = 0;
    // True when its faults are told exactly (zlib); a decoder that is not lets the reader
    // decode the failed stretch again with zlib, so that every failure reads alike.
    virtual bool Precise() const = 0;
    // True when worker threads may decode stretches ahead with decoders of this kind.
    virtual bool ReadsAhead() const = 0;
    // After kStreamEnd: whole bytes taken in past the end of the DEFLATE data (into the
    // decoder's bit buffer), which belong to what follows it.
    virtual size_t Overread() const = 0;

    // True when a restart point may be kept where the decoder stands (zlib: just after a
    // block end; ISA-L: anywhere), and the bytes one would hold.
    virtual bool CanSave() const = 0;
    virtual size_t StateSize() const = 0;
    // Bits of the last consumed byte not yet used (valid after kBlockEnd).
    virtual int BitsHeld() const = 0;
    // Fills p->state and p->bits for a point here; false when it cannot.
    virtual bool Save(InflatePoint *p) const = 0;
    // Stands at p, ready to decode the byte at p.out; false when memory runs out.
    virtual bool Resume(const InflatePoint &p) = 0;
    // The whole decoder as it stands, to come back to anywhere (null when memory runs
    // out), and the bytes such a copy holds.
    virtual std::unique_ptr<Inflater> Copy() const = 0;
    virtual size_t CopySize() const = 0;
};

// The decoder the build picked; null when memory runs out. InflaterName: its Name().
std::unique_ptr<Inflater> MakeInflater();
const char *InflaterName();
// zlib's, which tells its faults exactly.
std::unique_ptr<Inflater> MakeZlibInflater();
// crc32(crc, data, n) as zlib counts it (the gzip trailer's CRC-32), by the library that
// decodes: ISA-L's folding code is several times faster than zlib's tables.
uint32_t StreamCrc32(uint32_t crc, const uint8_t *data, size_t n);

// The bytes of a dynamic block header, from bit `bit` of data (size bytes): -6 when its
// code lengths describe an incomplete Huffman code (except the single code that RFC 1951
// allows), -4 when they are malformed otherwise.
int16_t JudgeCodeSet(const uint8_t *data, int64_t size, int bit);

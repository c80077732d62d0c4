// pixels/gzapart.h: bytes of the attached gzip stream decoded apart from the reader, by
// threads of their own, from the restart points that an earlier pass over the same bytes
// laid: a later pass over them (the histogram, the picture) then runs on every core. The
// reader itself is not touched, so its single-threaded callers keep their contract.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "fits/fstring.h"

struct GzPoint;
class Inflater;

// What the threads of one pass share. The points are the reader's own, which stay as they
// are while the reader is not used: the pass must end before it is used again.
struct GzApartSource {
    const std::vector<GzPoint> *points = nullptr;
    int64_t streamStart = 0;  // file offset of the first member's DEFLATE data
    int fd = -1;              // the file of the compressed data, read with pread
};

// True, with *source filled (fd left to the caller), when bytes from .. to - 1 of the
// stream of file `name` can be decoded apart: the reader is attached to that file, has
// decoded past `to` without a failure or a failed check, with a decoder whose points other
// threads may decode from (ISA-L), none of the points from the last before `from` on kept
// by the fallback decoder.
bool GzApartOpen(const FString *name, int64_t from, int64_t to, GzApartSource *source);
// The output offsets of the points inside from .. to - 1, in order: where a stretch that a
// thread may decode from a point of its own begins.
std::vector<int64_t> GzApartStarts(const GzApartSource &source, int64_t from, int64_t to);
// Adds bytes decoded apart to what GzBytesDecoded counts; on the reader's thread only.
void GzApartCount(int64_t bytes);

// One thread's decoder.
class GzApartReader {
public:
    explicit GzApartReader(const GzApartSource &source);
    ~GzApartReader();
    GzApartReader(const GzApartReader &) = delete;
    GzApartReader &operator=(const GzApartReader &) = delete;
    // Bytes pos .. pos + n - 1 into out: on from where the last read ended, else from the
    // last point at or before pos. False when they cannot be had (memory, a short file, data
    // that no longer decode, the end of a member).
    bool Read(int64_t pos, uint8_t *out, int64_t n);
    // The bytes decoded so far, delivered or skipped over.
    int64_t decoded() const { return decoded_; }

private:
    bool Stand(int64_t pos);
    bool Decode(uint8_t *out, int64_t n);

    const GzApartSource source_;
    std::unique_ptr<Inflater> decoder_;
    std::vector<uint8_t> input_;
    size_t next_ = 0, have_ = 0;  // unused input bytes: input_[next_ .. have_ - 1]
    int64_t inPos_ = 0;           // file offset of the byte after input_[have_ - 1]
    int64_t outPos_ = -1;         // stream offset of the next byte decoded; -1: nowhere
    int64_t decoded_ = 0;
};

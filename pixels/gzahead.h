// pixels/gzahead.h: read-ahead for the gzip reader. Once a pass has laid restart points,
// the stretches between them are decoded again by worker threads ahead of the reader, each
// with a decoder of its own and its own copy of the file descriptor: a later pass over the
// data (the range, the histogram and the picture each read a plane) then runs on as many
// cores.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "pixels/inflater.h"

// A restart point of the reader, and whether the fallback (zlib) decoder kept it.
struct GzPoint {
    InflatePoint at;
    bool byFallback = false;
    uint32_t crc = 0;       // CRC-32 of the member's data before the point
    int64_t memberOut = 0;  // output offset where the point's member began
};

struct GzStretch;

// The next compressed bytes for a decoder that reads the file apart from the reader: from fd at
// *filePos into input (its whole size), once the decoder has used all it had (*next == *have).
// False at the file's end, when reading fails, or when the decoder asks for more while bytes
// are left (the stream is at fault there).
bool GzRefillInput(int fd, std::vector<uint8_t> *input, int64_t *filePos, size_t *next,
                   size_t *have);

class GzReadAhead {
public:
    GzReadAhead();
    ~GzReadAhead();
    // The threads (-1: one less than the cores, at most 3; 0: none) and the least stretch
    // worth a thread. Cancels what runs.
    void SetLimits(int workers, int64_t minStretch);
    // Stops the workers and drops what they hold.
    void Cancel();
    bool Idle() const { return stretches_.empty(); }
    // False when the limits allow no thread.
    bool Threads() const { return Workers() > 0; }
    // Starts workers on the stretches after the one that holds outPos (or after those under
    // way), as far as points reach and the limits allow; fd: the file of the compressed data.
    void Plan(const std::vector<GzPoint> &points, int64_t outPos, int fd);
    // Copies into out what the workers hold from outPos on, at most wanted bytes, planning
    // on through fd as stretches are used up (fd -1: none planned). Returns the bytes
    // copied; *decoded grows by the bytes of each stretch finished whole.
    int64_t Take(const std::vector<GzPoint> &points, int fd, int64_t outPos, uint8_t *out,
                 int64_t wanted, int64_t *decoded);

private:
    int Workers() const;

    std::deque<std::unique_ptr<GzStretch>> stretches_;  // consecutive, from the reader on
    int workers_ = -1;
    int64_t minStretch_ = int64_t(1) << 20;
    int64_t maxBytes_ = int64_t(16) << 20;  // what the buffers may hold at once
};

// pixels/gzstate.h: the gzip reader's one record and the steps that work on it, shared by
// gzreader.cpp (attaching, positioning, reading, read-ahead) and gzdecode.cpp (decoding
// from the file: the input, the decoders, restart points and the seek mark).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "pixels/gzahead.h"
#include "pixels/gzlookahead.h"
#include "pixels/inflater.h"

namespace gz {

// Compressed bytes are taken from the file in large pieces; inPos still counts exactly
// the bytes the decoder has consumed, and every seek refills from there.
constexpr int kInputSize = 64 * 1024;
constexpr int64_t kHistorySize = 32768;
// A restart point is kept once the output since the last one is at least this many
// times the point's own size, so that the points cost less than 1/64 of the data
// (2.5 MiB apart for 32 KiB of history).
constexpr int64_t kPointSpacingFactor = 80;

// The decoder as it stood at the last backward seek: a pass that read forward to there and
// went back tends to come the same way again (a movie reads each plane twice, then the
// next), so a later seek to it resumes there instead of at a restart point far behind.
struct SeekMark {
    bool held = false;
    InflatePoint at;  // positions and last byte; the state is in copy
    int64_t blockBit = 0;
    bool byFallback = false;
    uint32_t crc = 0;       // CRC-32 of the member's data up to the mark
    int64_t memberOut = 0;  // output offset where the mark's member began
    std::unique_ptr<Inflater> copy;
};

struct Reader {
    int16_t fileSlot = 0;
    FString *fileName = nullptr;
    int64_t inPos = 0;        // file offset of the next unconsumed compressed byte
    int64_t outPos = 0;       // stream offset of the next uncompressed byte
    int64_t streamStart = 0;  // file offset of the DEFLATE data
    int16_t failed = 999;
    bool atEnd = false;
    bool streamDone = false;  // the decoder has finished the final block
    unsigned char input[kInputSize];
    int inNext = 0, inHave = 0;
    std::unique_ptr<Inflater> primary;   // the build's decoder, kept from first use to GzClose
    std::unique_ptr<Inflater> fallback;  // zlib, when the primary does not tell its faults
    Inflater *cur = nullptr;             // the one decoding now; null before the first byte
    int16_t historySlot = 0;
    int64_t blockBit = 0;         // bit offset in the file of the block being decoded
    unsigned char lastByte = 0;   // the last compressed byte consumed
    std::vector<GzPoint> points;  // in increasing order of output offset
    int64_t pointBytes = 0;       // the states the points hold
    int64_t furthest = 0;         // the furthest output offset reached
    int64_t statedSize = 0;       // the uncompressed size the trailer states
    int64_t decoded = 0;          // output made since GzOpen, delivered or skipped
    bool sound = true;            // no decoding has failed since the decoder was made
    SeekMark mark;
    GzReadAhead ahead;             // stretches from outPos on, decoded by workers
    bool stale = false;            // outPos came from read-ahead: the decoder stands elsewhere
    int64_t aheadBytes = 0;        // output delivered from read-ahead since GzOpen
    GzLookahead look;              // the stretch after the decoder, decoded by a thread
    std::vector<uint8_t> pending;  // a stretch it made, delivered from pendingFrom on;
    int64_t pendingFrom = 0;       // while outPos < pendingTo the decoder stands at
    int64_t pendingTo = 0;         // pendingTo (stale is set)
    uint32_t pendingCrc = 0;       // the member's CRC-32 before pendingTo
    SeekMark pendingStart;         // the decoder as it stood at pendingFrom
    int64_t lookBytes = 0;         // output delivered from the lookahead since GzOpen
    int64_t lookBlocked = 0;       // no lookahead from before this offset (one stopped short)
    uint32_t crc = 0;              // CRC-32 of the current member's data before outPos
    int64_t memberOut = 0;         // output offset where the current member's data begin
    int64_t dataEnd = 0;           // where the last HDU's data end; 0: not known
    int16_t checkCode = 0;         // a failed trailer check, kept until GzOpen; 0: none
    std::string checkMessage;      // its message
};

extern Reader g;

int16_t Fail(int16_t code, const char *text);
int16_t IoError();   // -7 "I/O Error decompressing gzip file."
int16_t NoMemory();  // -9 "Memory allocation failure."
void EmptyInput();
// Refills an empty input buffer at inPos. False when no byte came: then, unless quiet,
// the input has failed (with its message).
bool Refill(bool quiet = false);
// One header byte; -1 with failed set when the input ends.
int NextByte();
// No decoder in use: the next decode starts the primary afresh at inPos.
void DiscardDecoder();
// Back at the start of the stream: no decoder, offsets and CRC-32 at the first member.
void Rewind();
// A failed check of the stream: shown, and kept so that every later read or seek ends the
// same way until GzOpen.
int16_t CheckFailed(int16_t code, const std::string &message);
// After the last data of the file (dataEnd): decodes on with a copy of the decoder through
// what is left of the member, at most one FITS record, and checks its trailer; the reader
// stays where it stands. 0 when good or out of reach; else the failure (shown, kept).
int16_t CheckToEnd(unsigned char *scratch);
// Decodes up to wanted bytes into out (adding them to *produced): 0 when all came,
// 1 at the end of the data, a negative code on failure (shown). scratch: 32 KiB.
int16_t DecodeRun(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch);
// The decoder stands at p, ready to decode; false when it cannot be made.
bool Resume(const GzPoint &p);
// The last restart point at or before pos, or null.
const GzPoint *PointBefore(int64_t pos);
// The bytes the mark holds.
int64_t MarkBytes(const SeekMark &m);
// Copies the decoder as it stands into m, when it stands somewhere worth coming back to
// and the points with it stay under 1/64 of the uncompressed size.
bool TakeMark(SeekMark &m);
// The decoder stands at the mark (which is kept), ready to decode; false when it cannot.
bool ResumeMark(const SeekMark &m);

}  // namespace gz

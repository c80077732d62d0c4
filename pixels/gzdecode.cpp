#include <algorithm>
#include <cstring>

#include "pixels/gzstate.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace gz {

Reader g;

namespace {

// A restart point is kept once the output since the last one is at least this many
// times the point's own size, so that the points cost less than 1/64 of the data
// (2.5 MiB apart for 32 KiB of history).
constexpr int64_t kPointSpacingFactor = 80;

}  // namespace

int16_t Fail(int16_t code, const char *text) {
    ErrorBox(text);
    return code;
}

int16_t IoError() { return Fail(-7, "I/O Error decompressing gzip file."); }
int16_t NoMemory() { return Fail(-9, "Memory allocation failure."); }

void EmptyInput() { g.inNext = g.inHave = 0; }

bool Refill(bool quiet) {
    int64_t got = g.fileSlot > 0 ? FileRead(g.fileSlot, g.input, kInputSize) : 0;
    if (got <= 0) {
        if (quiet) return false;
        g.failed = 1;
        ErrorBox("Unexpected end of input detected.");
        return false;
    }
    g.inNext = 0;
    g.inHave = static_cast<int>(got);
    return true;
}

int NextByte() {
    if (g.failed) return -1;
    if (g.inNext == g.inHave && !Refill()) return -1;
    ++g.inPos;
    return g.input[g.inNext++];
}

void DiscardDecoder() {
    g.cur = nullptr;
    g.streamDone = false;
    g.sound = true;
    g.stale = false;
}

namespace {

// The decoder that tells faults exactly: the primary itself, or zlib beside it.
Inflater *Fallback() {
    if (g.primary && g.primary->Precise()) return g.primary.get();
    if (!g.fallback) g.fallback = MakeZlibInflater();
    return g.fallback.get();
}

// Makes d the decoder in use, fresh at the stream's start; false when memory runs out.
bool StartWith(Inflater *d) {
    if (!d || !d->Start()) return false;
    g.cur = d;
    g.streamDone = false;
    g.blockBit = g.inPos * 8;
    return true;
}

bool StartPrimary() {
    if (!g.primary) g.primary = MakeInflater();
    return StartWith(g.primary.get());
}

// -6 when the dynamic header at bit offset `at` of the file holds an incomplete code,
// else -4.
int16_t ClassifyHeader(int64_t at) {
    unsigned char buf[512];
    if (!FileSeek(g.fileSlot, at / 8)) return -4;
    int64_t got = FileRead(g.fileSlot, buf, sizeof buf);
    EmptyInput();  // the next decode refills at inPos
    FileSeek(g.fileSlot, g.inPos);
    return JudgeCodeSet(buf, got, static_cast<int>(at % 8));
}

int16_t DataError() {
    switch (g.cur->LastFault()) {
    case Inflater::kFaultBlockType: return Fail(-1, Format("Bad block type %d.", 3).c_str());
    case Inflater::kFaultCodeSet:
        if (ClassifyHeader(g.blockBit) == -6) return Fail(-6, "Incomplete literal tree.");
        break;
    default: break;
    }
    return Fail(-4, "Data could not be decompressed.");
}

// True when a point of `bytes` may be kept here.
bool PointDue(int64_t bytes) {
    int64_t last = g.points.empty() ? 0 : g.points.back().at.out;
    return g.outPos - last >= kPointSpacingFactor * bytes;
}

// Keeps a restart point where the decoder stands, when it may and the last lies far behind.
void KeepPoint() {
    if (!g.cur->CanSave() || !PointDue(static_cast<int64_t>(g.cur->StateSize()))) return;
    GzPoint p;
    p.at.out = g.outPos;
    p.at.in = g.inPos;
    p.at.lastByte = g.lastByte;
    p.byFallback = g.cur != g.primary.get();
    if (!g.cur->Save(&p.at)) return;
    g.pointBytes += static_cast<int64_t>(p.at.state.size());
    g.points.push_back(std::move(p));
}

}  // namespace

bool Resume(const GzPoint &p) {
    DiscardDecoder();
    g.inPos = p.at.in;
    g.outPos = p.at.out;
    g.lastByte = p.at.lastByte;
    g.blockBit = p.at.in * 8 - p.at.bits;
    if (!p.byFallback && !g.primary) g.primary = MakeInflater();
    Inflater *d = p.byFallback ? Fallback() : g.primary.get();
    if (!d || !d->Resume(p.at)) return false;
    g.cur = d;
    return true;
}

namespace {

// The primary stops at the first fault without saying which; zlib then decodes the same
// bytes again from the start, so that failures end with exactly the bytes, code and
// messages of zlib. start: the output offset at which the failed request began; scratch
// holds 32 KiB for the bytes before it.
int16_t ReplayPrecisely(unsigned char *out, int64_t wanted, int64_t *produced, int64_t start,
                        unsigned char *scratch) {
    DiscardDecoder();
    g.inPos = g.streamStart;
    g.outPos = 0;
    EmptyInput();
    if (!FileSeek(g.fileSlot, g.inPos)) return Fail(-5, "Unexpected end of input detected.");
    if (!StartWith(Fallback())) return NoMemory();
    while (g.outPos < start) {
        int64_t skipped = 0;
        int16_t rc = DecodeRun(scratch, std::min(start - g.outPos, kHistorySize), &skipped, scratch);
        if (rc != 0) return rc;
    }
    *produced = 0;
    return DecodeRun(out, wanted, produced, scratch);
}

}  // namespace

int16_t DecodeRun(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    if (!g.cur && !StartPrimary()) return NoMemory();
    const int64_t start = g.outPos - *produced;
    while (*produced < wanted) {
        if (g.streamDone) return 1;
        size_t used = 0, made = 0;
        // Input is fetched only when the decoder can go no further without it: the final
        // block may end at the file's last byte.
        Inflater::Result r =
            g.cur->Decode(g.input + g.inNext, static_cast<size_t>(g.inHave - g.inNext),
                          out + *produced, static_cast<size_t>(wanted - *produced), &used, &made);
        if (used > 0) g.lastByte = g.input[g.inNext + used - 1];
        g.inNext += static_cast<int>(used);
        g.inPos += static_cast<int64_t>(used);
        g.outPos += static_cast<int64_t>(made);
        *produced += static_cast<int64_t>(made);
        const bool precise = g.cur->Precise();
        switch (r) {
        case Inflater::kStreamEnd: g.streamDone = true; break;
        case Inflater::kBlockEnd:
            g.blockBit = g.inPos * 8 - g.cur->BitsHeld();
            KeepPoint();
            break;
        case Inflater::kMoved: KeepPoint(); break;
        case Inflater::kNeedInput:
            if (precise && !Refill()) return IoError();
            if (!precise && (g.inNext < g.inHave || !Refill(true)))
                return ReplayPrecisely(out, wanted, produced, start, scratch);
            break;
        case Inflater::kBad:
            return precise ? DataError() : ReplayPrecisely(out, wanted, produced, start, scratch);
        case Inflater::kNoMemory: return NoMemory();
        }
    }
    return 0;
}

const GzPoint *PointBefore(int64_t pos) {
    auto after = std::upper_bound(g.points.begin(), g.points.end(), pos,
                                  [](int64_t v, const GzPoint &p) { return v < p.at.out; });
    return after == g.points.begin() ? nullptr : &*(after - 1);
}

int64_t MarkBytes(const SeekMark &m) {
    return m.held && m.copy ? static_cast<int64_t>(m.copy->CopySize()) : 0;
}

// Copies the decoder as it stands into m, when it stands somewhere worth coming back to
// and the points with it stay under 1/64 of the uncompressed size (as the trailer states
// it, or as far as the output has been seen).
bool TakeMark(SeekMark &m) {
    if (!g.cur || !g.sound || g.streamDone || g.atEnd || g.stale) return false;
    int64_t bytes = static_cast<int64_t>(g.cur->CopySize());
    if ((g.pointBytes + bytes) * 64 >= std::max(g.furthest, g.statedSize)) return false;
    m.copy = g.cur->Copy();
    if (!m.copy) return false;
    m.at.out = g.outPos;
    m.at.in = g.inPos;
    m.at.lastByte = g.lastByte;
    m.blockBit = g.blockBit;
    m.byFallback = g.cur != g.primary.get();
    m.held = true;
    return true;
}

bool ResumeMark(const SeekMark &m) {
    DiscardDecoder();
    std::unique_ptr<Inflater> d = m.copy->Copy();
    if (!d) return false;
    (m.byFallback ? g.fallback : g.primary) = std::move(d);
    g.cur = m.byFallback ? g.fallback.get() : g.primary.get();
    g.inPos = m.at.in;
    g.outPos = m.at.out;
    g.lastByte = m.at.lastByte;
    g.blockBit = m.blockBit;
    return true;
}

}  // namespace gz

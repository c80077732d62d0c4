#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pixels/gzmember.h"
#include "pixels/gzstate.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace gz {

Reader g;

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

void Rewind() {
    DiscardDecoder();
    g.outPos = 0;
    g.inPos = g.streamStart;
    g.crc = 0;
    g.memberOut = 0;
}

int16_t CheckFailed(int16_t code, const std::string &message) {
    g.checkCode = code;
    g.checkMessage = message;
    return Fail(code, message.c_str());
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
    p.crc = g.crc;
    p.memberOut = g.memberOut;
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
    g.crc = p.crc;
    g.memberOut = p.memberOut;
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
    Rewind();
    EmptyInput();
    if (!FileSeek(g.fileSlot, g.inPos)) return Fail(-5, "Unexpected end of input detected.");
    if (!StartWith(Fallback())) return NoMemory();
    while (g.outPos < start) {
        int64_t skipped = 0;
        int16_t rc = DecodeRun(scratch, std::min(start - g.outPos, kHistorySize), &skipped,
                               scratch);
        if (rc != 0) return rc;
    }
    *produced = 0;
    return DecodeRun(out, wanted, produced, scratch);
}

// The end of a member's DEFLATE data: its trailer checked, then the next member's header
// read when one follows, as gzip reads concatenated members as one stream; other bytes
// after a member end the data. 0, or a failure (shown).
int16_t EndMember() {
    // The trailer starts where the DEFLATE data end, though the decoder may have taken more.
    if (int64_t back = static_cast<int64_t>(g.cur->Overread())) {
        g.inPos -= back;
        if (g.inNext >= back) {
            g.inNext -= static_cast<int>(back);
        } else {
            EmptyInput();
            if (!FileSeek(g.fileSlot, g.inPos))
                return Fail(-5, "Unexpected end of input detected.");
        }
    }
    uint8_t trailer[8];
    for (uint8_t &b : trailer) {
        int c = NextByte();  // a missing byte has shown "Unexpected end of input detected."
        if (c < 0) return CheckFailed(-7, "I/O Error decompressing gzip file.");
        b = static_cast<uint8_t>(c);
    }
    std::string why;
    if (int16_t rc = CheckGzipTrailer(trailer, g.crc, g.outPos - g.memberOut, &why))
        return CheckFailed(rc, why);
    if ((g.inNext == g.inHave && !Refill(true)) || g.input[g.inNext] != 0x1F) {
        g.streamDone = true;
        return 0;
    }
    if (int16_t rc = ReadGzipHeader(NextByte)) return rc;
    if (!StartWith(g.cur)) return NoMemory();
    g.crc = 0;
    g.memberOut = g.outPos;
    return 0;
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
        Inflater::Result r = g.cur->Decode(g.input + g.inNext,
                                           static_cast<size_t>(g.inHave - g.inNext),
                                           out + *produced, static_cast<size_t>(wanted - *produced),
                                           &used, &made);
        if (used > 0) g.lastByte = g.input[g.inNext + used - 1];
        g.inNext += static_cast<int>(used);
        g.inPos += static_cast<int64_t>(used);
        g.crc = StreamCrc32(g.crc, out + *produced, made);
        g.outPos += static_cast<int64_t>(made);
        *produced += static_cast<int64_t>(made);
        const bool precise = g.cur->Precise();
        switch (r) {
        case Inflater::kStreamEnd:
            if (int16_t rc = EndMember()) return rc;
            break;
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
    m.crc = g.crc;
    m.memberOut = g.memberOut;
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
    g.crc = m.crc;
    g.memberOut = m.memberOut;
    return true;
}

namespace {

// The compressed bytes after the reader's: what its buffer holds, then the file through
// a descriptor of its own, so that the reader's file position stays.
struct LookAhead {
    int fd;
    int64_t fileAt;  // offset of the next byte to fetch from the file
    std::vector<uint8_t> bytes;
    size_t next = 0;
    // More bytes; false at the end of the file.
    bool Fetch() {
        bytes.resize(kInputSize);
        ssize_t got = fd >= 0 ? pread(fd, bytes.data(), bytes.size(), fileAt) : -1;
        if (got <= 0) return false;
        bytes.resize(static_cast<size_t>(got));
        fileAt += got;
        next = 0;
        return true;
    }
};

// The input ended before the member's trailer: the messages of a file cut short.
int16_t CutShort() {
    ErrorBox("Unexpected end of input detected.");
    return CheckFailed(-7, "I/O Error decompressing gzip file.");
}

}  // namespace

int16_t CheckToEnd(unsigned char *scratch) {
    std::unique_ptr<Inflater> probe = g.cur->Copy();
    if (!probe) return 0;
    LookAhead in{g.fileSlot > 0 ? FileDescriptor(g.fileSlot) : -1, g.inPos + (g.inHave - g.inNext),
                 std::vector<uint8_t>(g.input + g.inNext, g.input + g.inHave)};
    uint32_t crc = g.crc;
    int64_t made = 0, taken = 0;
    Inflater::Result r = Inflater::kMoved;
    while (r != Inflater::kStreamEnd) {
        size_t used = 0, got = 0;
        r = probe->Decode(in.bytes.data() + in.next, in.bytes.size() - in.next, scratch,
                          static_cast<size_t>(kHistorySize), &used, &got);
        in.next += used;
        taken += static_cast<int64_t>(used);
        crc = StreamCrc32(crc, scratch, static_cast<size_t>(got));
        made += static_cast<int64_t>(got);
        if (made > 2880) return 0;  // more data follow: no trailer within reach
        if (r == Inflater::kBad) return CheckFailed(-4, "Data could not be decompressed.");
        if (r == Inflater::kNoMemory) return 0;
        if (r == Inflater::kNeedInput && in.next == in.bytes.size() && !in.Fetch())
            return CutShort();
    }
    // The trailer starts where the DEFLATE data end, though the decoder may have taken more.
    uint8_t trailer[8];
    int64_t at = g.inPos + taken - static_cast<int64_t>(probe->Overread());
    if (in.fd < 0 || pread(in.fd, trailer, sizeof trailer, at) != ssize_t(sizeof trailer))
        return CutShort();
    std::string why;
    int16_t rc = CheckGzipTrailer(trailer, crc, g.outPos + made - g.memberOut, &why);
    return rc ? CheckFailed(rc, why) : 0;
}
}  // namespace gz

#include "pixels/gzreader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pixels/gzmember.h"
#include "pixels/gzstate.h"
#include "pixels/slots.h"

namespace gz {
namespace {

int FileFd() { return g.fileSlot > 0 ? FileDescriptor(g.fileSlot) : -1; }

// The pieces the lookahead thread hands over (a 512 x 512 plane of 16-bit pixels each), and
// the least stretch worth a thread.
constexpr int64_t kLookaheadPiece = int64_t(512) << 10;
constexpr int64_t kLookaheadLeast = int64_t(64) << 10;

// No stretch is decoded ahead, none is held.
void DropLookahead() {
    g.look.Cancel();
    std::vector<uint8_t>().swap(g.pending);
    g.pendingFrom = g.pendingTo = 0;
    g.pendingStart = SeekMark{};
}

// A seek to pos away from a piece held: the decoder as it stood at the piece's start
// becomes the seek mark, as the decoder itself would where it stood (a pass read again in
// windows comes back there) when the seek leaves from inside the piece, or when it is the
// latest place at or before pos to resume from; so long as the points with it stay under
// 1/64 of the uncompressed size.
void MarkPendingStart(int64_t pos) {
    SeekMark &m = g.pendingStart;
    if (!m.held) return;
    const bool inside = g.pendingTo > g.outPos;
    const bool nearer = m.at.out <= pos &&
                        (!g.mark.held || g.mark.at.out > pos || g.mark.at.out < m.at.out);
    if (!inside && !nearer) return;
    const int64_t bytes = static_cast<int64_t>(m.copy->CopySize());
    if ((g.pointBytes + bytes) * 64 < std::max(g.furthest, g.statedSize)) g.mark = std::move(m);
}

// Starts the lookahead thread on the stream after the place where the decoder stands (at
// outPos, or at the end of the piece held), when that lies where no read has gone yet
// (what was read before is served by the seek mark and by the read-ahead between restart
// points), the decoder is the primary and sound, decodes on other threads (ISA-L), no
// read-ahead runs and the limits allow a thread; up to the data's end when it is known.
void PlanLookahead() {
    const bool holding = g.pendingTo > g.outPos;
    if (g.look.Active() || g.failed || !g.sound || !g.primary || g.cur != g.primary.get() ||
        !g.primary->ReadsAhead() || g.streamDone || (g.stale && !holding) || !g.ahead.Idle() ||
        !g.ahead.Threads())
        return;
    const int64_t from = holding ? g.pendingTo : g.outPos;
    if (from < g.furthest || from < g.lookBlocked) return;
    const int64_t bytes = g.dataEnd > 0 ? g.dataEnd - from : INT64_MAX - from;
    const int fd = FileFd();
    if (bytes < kLookaheadLeast || fd < 0) return;
    GzLookahead::Start start;
    start.decoder = g.cur->Copy();
    if (!start.decoder) return;
    start.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (start.fd < 0) return;
    start.from = from;
    start.bytes = bytes;
    start.piece = kLookaheadPiece;
    start.inPos = g.inPos;
    start.in.assign(g.input + g.inNext, g.input + g.inHave);
    start.crc = holding ? g.pendingCrc : g.crc;
    start.memberOut = g.memberOut;
    start.lastPoint = g.points.empty() ? 0 : g.points.back().at.out;
    start.pointSpacing = kPointSpacingFactor;
    g.look.Begin(std::move(start));
}

// The lookahead thread's next piece, which starts at outPos, made the reader's: its decoder
// (standing at the piece's end) the reader's, its points the reader's, its bytes held for
// delivery, the buffer of the piece delivered before given back. False when the thread
// stopped short: the reader then decodes itself.
bool AdoptLookahead() {
    if (!g.look.Finish() || g.look.InputLeft().size() > static_cast<size_t>(kInputSize) ||
        !FileSeek(g.fileSlot, g.look.InPos() + static_cast<int64_t>(g.look.InputLeft().size()))) {
        g.lookBlocked = g.look.From() + g.look.Bytes();  // the reader decodes past it itself
        g.look.Cancel();
        return false;
    }
    SeekMark &start = g.pendingStart;
    start = SeekMark{};
    start.at.out = g.outPos;
    start.at.in = g.inPos;
    start.at.lastByte = g.lastByte;
    start.blockBit = g.blockBit;
    start.crc = g.crc;
    start.memberOut = g.memberOut;
    start.copy = std::move(g.primary);
    start.held = true;
    g.primary = g.look.TakeDecoder();
    g.cur = g.primary.get();
    const std::vector<uint8_t> &left = g.look.InputLeft();
    std::copy(left.begin(), left.end(), g.input);
    g.inNext = 0;
    g.inHave = static_cast<int>(left.size());
    g.inPos = g.look.InPos();
    g.lastByte = g.look.LastByte();
    g.blockBit = g.inPos * 8;
    for (GzPoint &p : g.look.Points()) {
        if (!g.points.empty() && p.at.out <= g.points.back().at.out) continue;
        g.pointBytes += static_cast<int64_t>(p.at.state.size());
        g.points.push_back(std::move(p));
    }
    g.look.Recycle(std::move(g.pending));
    g.pending = g.look.TakeData();
    g.pendingFrom = g.outPos;
    g.pendingTo = g.outPos + g.look.Bytes();
    g.pendingCrc = g.look.Crc();
    g.look.Pop();
    g.stale = true;
    PlanLookahead();
    return true;
}

// Delivers into out what the lookahead made from outPos on, adopting its stretch when the
// reader reaches its start.
void TakeLookahead(unsigned char *out, int64_t wanted, int64_t *produced) {
    while (*produced < wanted) {
        if (g.pendingTo > g.outPos && g.outPos >= g.pendingFrom) {
            const int64_t n = std::min(wanted - *produced, g.pendingTo - g.outPos);
            std::memcpy(out + *produced, g.pending.data() + (g.outPos - g.pendingFrom),
                        static_cast<size_t>(n));
            g.crc = StreamCrc32(g.crc, out + *produced, static_cast<size_t>(n));
            *produced += n;
            g.outPos += n;
            g.decoded += n;
            g.lookBytes += n;
            g.furthest = std::max(g.furthest, g.outPos);
            if (g.outPos == g.pendingTo) g.stale = false;  // the decoder stands here
            continue;
        }
        if (!g.look.Active() || g.look.From() != g.outPos || g.stale || !AdoptLookahead()) return;
    }
}

// Starts read-ahead from outPos on, once earlier passes have laid points to run between.
void PlanAhead() {
    if (g.sound && g.primary && g.cur == g.primary.get() && g.primary->ReadsAhead())
        g.ahead.Plan(g.points, g.outPos, FileFd());
}

// The decoder stands at outPos again after read-ahead delivered up to there: at the
// restart point the last stretch ended on. False when it cannot be made.
bool Realign(unsigned char *scratch) {
    const GzPoint *p = PointBefore(g.outPos);
    int64_t target = g.outPos;
    if (p) {
        if (!Resume(*p)) return false;
    } else {
        Rewind();
    }
    EmptyInput();
    if (!FileSeek(g.fileSlot, g.inPos)) return false;
    int16_t rc = 0;
    while (rc == 0 && g.outPos < target) {
        int64_t produced = 0;
        rc = DecodeRun(scratch, std::min(target - g.outPos, kHistorySize), &produced, scratch);
        g.decoded += produced;
    }
    return rc == 0 && g.outPos == target;
}

// Delivers into out what read-ahead holds at outPos. False when the decoder had to stand at
// outPos again and could not.
bool TakeAhead(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    int64_t n = g.ahead.Take(g.points, g.sound ? FileFd() : -1, g.outPos, out + *produced,
                             wanted - *produced, &g.decoded);
    if (n > 0) {
        g.crc = StreamCrc32(g.crc, out + *produced, static_cast<size_t>(n));
        *produced += n;
        g.outPos += n;
        g.aheadBytes += n;
        g.stale = true;
    }
    if (*produced < wanted && g.stale) {
        // scratch may be out itself (a seek skipping forward): realign through a buffer of
        // its own.
        std::vector<unsigned char> skip(static_cast<size_t>(kHistorySize));
        return Realign(out == scratch ? skip.data() : scratch);
    }
    return true;
}

int16_t Decode(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    if (g.failed) return IoError();
    TakeLookahead(out, wanted, produced);
    if (*produced >= wanted) return 0;
    if (g.look.Active()) DropLookahead();  // the decoder moves on itself
    if (!TakeAhead(out, wanted, produced, scratch)) {
        g.failed = 1;
        return IoError();
    }
    if (*produced >= wanted) return 0;
    int64_t before = *produced;
    int16_t rc = DecodeRun(out, wanted, produced, scratch);
    if (*produced > before) g.decoded += *produced - before;  // a replay starts again
    g.furthest = std::max(g.furthest, g.outPos);
    if (rc < 0) g.sound = false;
    if (rc == 0) {
        PlanAhead();
        PlanLookahead();
    }
    return rc;
}

// Behind the reader, decoding starts again from the nearest restart point or the mark, or
// from the start; either ahead of the reader saves decoding forward too. False when the
// decoder cannot be made.
bool Reposition(int64_t pos, bool stale) {
    const GzPoint *p = PointBefore(pos);
    bool useMark = g.mark.held && g.mark.at.out <= pos && (!p || g.mark.at.out > p->at.out);
    int64_t from = useMark ? g.mark.at.out : p ? p->at.out : 0;
    if (!stale && pos >= g.outPos && from <= g.outPos) return true;
    SeekMark left;
    if (pos < g.outPos) TakeMark(left);
    bool resumed = true;
    if (useMark) resumed = ResumeMark(g.mark);
    else if (p) resumed = Resume(*p);
    if (left.held) g.mark = std::move(left);
    if (!resumed) return false;
    if (!useMark && !p) Rewind();
    return true;
}

}  // namespace
}  // namespace gz

int16_t GzOpen(int16_t slot) {
    using namespace gz;
    g.ahead.Cancel();
    DropLookahead();
    g.fileSlot = slot;
    g.atEnd = false;
    KillFString(g.fileName);
    g.fileName = MakeFString("");
    if (!FileSlotName(slot, g.fileName)) {
        KillFString(g.fileName);
        g.fileName = nullptr;
        return IoError();
    }
    g.inPos = g.outPos = 0;
    g.failed = 0;
    EmptyInput();
    DiscardDecoder();
    g.points.clear();
    g.pointBytes = g.furthest = g.statedSize = g.decoded = g.aheadBytes = 0;
    g.lookBytes = g.lookBlocked = 0;
    g.crc = 0;
    g.memberOut = g.dataEnd = 0;
    g.checkCode = 0;
    g.mark = SeekMark{};
    if (!FileSeek(slot, 0)) return Fail(-5, "Unexpected end of input detected.");
    if (int16_t rc = ReadGzipHeader(NextByte)) return rc;
    g.streamStart = g.inPos;
    bool moved = true;
    g.statedSize = GzStatedSize(g.fileSlot, g.inPos + (g.inHave - g.inNext), &moved);
    if (!moved) {
        g.failed = 1;
        return IoError();
    }
    if (!g.historySlot) {
        g.historySlot = MemAlloc(kHistorySize);
        if (!g.historySlot) return NoMemory();
    }
    return 0;
}

int16_t GzSeek(int64_t pos) {
    using namespace gz;
    if (g.checkCode) return Fail(g.checkCode, g.checkMessage.c_str());
    g.failed = 0;
    bool stale = false;  // read-ahead delivered up to outPos: the decoder is not there
    if (pos != g.outPos) {
        g.ahead.Cancel();
        MarkPendingStart(pos);
        DropLookahead();
        stale = g.stale;
    }
    if (!Reposition(pos, stale)) return NoMemory();
    int64_t offset = g.inPos;
    EmptyInput();
    if (!FileSeek(g.fileSlot, offset)) return Fail(-5, "Unexpected end of input detected.");
    g.atEnd = false;
    if (pos == g.outPos) return 0;
    unsigned char *scratch = static_cast<unsigned char *>(MemLock(g.historySlot));
    if (!scratch) return NoMemory();
    int16_t rc = 0;
    while (rc == 0 && g.outPos < pos) {
        int64_t produced = 0;
        rc = Decode(scratch, std::min(pos - g.outPos, kHistorySize), &produced, scratch);
    }
    MemUnlock(g.historySlot);
    if (rc != 0) return rc;
    if (g.outPos != pos) {
        g.failed = 1;
        return IoError();
    }
    return 0;
}

int16_t GzRead(int32_t *count, void *buffer) {
    using namespace gz;
    if (g.checkCode) return Fail(g.checkCode, g.checkMessage.c_str());
    if (g.failed == 999) return IoError();  // detached: there is no file to read
    if (g.atEnd) return 1;
    unsigned char *scratch = static_cast<unsigned char *>(MemLock(g.historySlot));
    if (!scratch) return NoMemory();
    int64_t wanted = count && *count > 0 ? *count : 0;
    int64_t produced = 0;
    int16_t rc = wanted > 0 && buffer
                     ? Decode(static_cast<unsigned char *>(buffer), wanted, &produced, scratch)
                     : 0;
    // The read that delivers the last data decodes on to the trailer, so that a pass over
    // the whole data is checked.
    bool last = rc == 0 && g.dataEnd > 0 && g.outPos >= g.dataEnd &&
                g.outPos - produced < g.dataEnd && g.cur && !g.stale && !g.streamDone;
    if (last) rc = CheckToEnd(scratch);
    if (count) *count = static_cast<int32_t>(produced);
    MemUnlock(g.historySlot);
    if (rc < 0) return rc;
    // The end counts as reached once a read has come up short, whichever decoder noticed
    // the final block's end with the last byte.
    g.atEnd = rc == 1;
    return rc;
}

bool GzRecord(uint8_t *buffer) {
    int32_t count = 2880;
    return GzRead(&count, buffer) == 0 && count == 2880;
}

int16_t GzClose() {
    using namespace gz;
    g.ahead.Cancel();
    DropLookahead();
    DiscardDecoder();
    g.primary.reset();
    g.fallback.reset();
    g.points.clear();
    g.pointBytes = g.furthest = g.statedSize = 0;
    g.mark = SeekMark{};
    MemFree(g.historySlot);
    g.historySlot = 0;
    KillFString(g.fileName);
    g.fileName = nullptr;
    g.fileSlot = 0;
    g.failed = 999;
    g.atEnd = false;
    EmptyInput();
    return 0;
}

const FString *GzFileName() { return gz::g.fileName; }

int64_t GzRestartBytes() { return gz::g.pointBytes + gz::MarkBytes(gz::g.mark); }

int64_t GzBytesDecoded() { return gz::g.decoded; }

int64_t GzBytesReadAhead() { return gz::g.aheadBytes; }

int64_t GzBytesLookedAhead() { return gz::g.lookBytes; }

void GzSetReadAhead(int workers, int64_t minStretch) { gz::g.ahead.SetLimits(workers, minStretch); }

const char *GzDecoderName() { return InflaterName(); }

void GzSetDataEnd(int64_t end) { gz::g.dataEnd = end; }

void GzAttachSlot(int16_t slot) { gz::g.fileSlot = slot; }

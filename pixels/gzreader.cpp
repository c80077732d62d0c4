#include "pixels/gzreader.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef NEBULITE_WITH_ISAL
#include <fcntl.h>
#include <sys/mman.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>
#endif

#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Compressed bytes are taken from the file in large pieces; inPos still counts exactly
// the bytes the decoder has consumed, and every seek refills from there.
constexpr int kInputSize = 64 * 1024;
constexpr int64_t kHistorySize = 32768;
// A restart point is kept once the output since the last one is at least this many
// times the point's own size, so that the points cost less than 1/64 of the data
// (2.5 MiB apart for 32 KiB of history).
constexpr int64_t kPointSpacingFactor = 80;

enum class Engine { kNone, kZlib, kIsal };

// A place where decoding can start again at output offset `out`, input offset `in`.
// zlib: a block boundary, with the bits of the last consumed byte still unused and the
// 32 KiB history in `state`. ISA-L: anywhere; `state` is the decoder's own state, which
// holds its bit buffer, its history and the codes of the block in progress.
struct RestartPoint {
    Engine kind;
    int64_t out;
    int64_t in;
    int bits;
    unsigned char lastByte;
    std::vector<unsigned char> state;
};

// The state left behind by the last backward seek: a pass that read forward to there and
// went back tends to come the same way again (a movie reads each plane twice, then the
// next), so a later seek to it resumes there instead of at a restart point far behind.
// zlib keeps its whole decoder in `z` (a mark may lie inside a block; on the heap, since
// a zlib stream may not move), ISA-L its state.
struct SeekMark {
    bool held = false;
    RestartPoint at{};
    int64_t blockBit = 0;
    std::unique_ptr<z_stream> z;
};

#ifdef NEBULITE_WITH_ISAL
// A stretch between two restart points, decoded once already, decoded again by a thread of
// its own ahead of the reader: a later pass over the data (the range, the histogram and
// the picture each read the plane) then runs on as many cores. The worker touches nothing
// but this record and its own copy of the file descriptor.
struct Ahead {
    size_t point = 0;  // the stretch runs from points[point] to points[point + 1]
    int64_t from = 0, to = 0;
    int64_t in = 0;
    std::vector<unsigned char> state;
    // Mapped, so that only the pages the worker has written and the reader not yet
    // taken count as memory.
    unsigned char *data = nullptr;
    int64_t released = 0;  // the pages before this offset are given back
    std::atomic<bool> stop{false};
    bool ok = false;  // set by the worker: data holds the whole stretch
    std::thread worker;
    ~Ahead() {
        stop = true;
        if (worker.joinable()) worker.join();
        if (data) munmap(data, static_cast<size_t>(to - from));
    }
};

// Read-ahead limits: the threads, the least stretch worth a thread, and the most that the
// buffers may hold (a stretch is under 1/80 of the output, so large streams have long ones).
struct AheadLimits {
    int workers = -1;  // -1: one less than the cores, at most 3
    int64_t minStretch = int64_t(1) << 20;
    int64_t maxBytes = int64_t(16) << 20;
};
#endif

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
    z_stream z{};
    bool zReady = false;
    int16_t historySlot = 0;
    int64_t blockBit = 0;  // bit offset in the file of the block being decoded
    unsigned char lastByte = 0;  // the last compressed byte consumed
    std::vector<RestartPoint> points;  // in increasing order of out
    int64_t pointBytes = 0;            // the states the points and the mark hold
    int64_t furthest = 0;              // the furthest output offset reached
    int64_t statedSize = 0;            // the uncompressed size the trailer states
    int64_t decoded = 0;               // output made since GzOpen, delivered or skipped
    bool sound = true;                 // no decoding has failed since the decoder was made
    SeekMark mark;
    Engine engine = Engine::kNone;  // the decoder in use; none before the first byte
#ifdef NEBULITE_WITH_ISAL
    inflate_state *isal = nullptr;  // kept from first use to GzClose
    std::deque<std::unique_ptr<Ahead>> ahead;  // consecutive stretches from outPos on
    bool stale = false;  // outPos came from read-ahead: the decoder stands elsewhere
    int64_t aheadBytes = 0;  // output delivered from read-ahead since GzOpen
    AheadLimits limits;
#endif
};

Reader g;

int16_t Fail(int16_t code, const char *text) {
    ErrorBox(text);
    return code;
}

int16_t IoError() { return Fail(-7, "I/O Error decompressing gzip file."); }

void EmptyInput() { g.inNext = g.inHave = 0; }

// Refills an empty input buffer at inPos. False when no byte came: then, unless quiet,
// the input has failed (with its message).
bool Refill(bool quiet = false) {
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

// One header byte; 0 with failed set when the input ends.
unsigned NextByte() {
    if (g.failed) return 0;
    if (g.inNext == g.inHave && !Refill()) return 0;
    ++g.inPos;
    return g.input[g.inNext++];
}

void DiscardDecoder() {
    if (g.zReady) inflateEnd(&g.z);
    g.zReady = false;
    g.streamDone = false;
    g.engine = Engine::kNone;
    g.sound = true;
#ifdef NEBULITE_WITH_ISAL
    g.stale = false;
#endif
}

#ifdef NEBULITE_WITH_ISAL
void CancelAhead() { g.ahead.clear(); }
#else
void CancelAhead() {}
#endif

bool StartZlib() {
    if (g.zReady) return true;
    g.z = z_stream{};
    if (inflateInit2(&g.z, -15) != Z_OK) return false;
    g.zReady = true;
    g.streamDone = false;
    g.blockBit = g.inPos * 8;
    g.engine = Engine::kZlib;
    return true;
}

// --- Telling an incomplete Huffman code from a malformed one -------------------------
// The decoder library reports both as the same error; a dynamic block header is short,
// so on such an error it is read again from the file and its code lengths judged here.

struct Bits {
    const unsigned char *data;
    int64_t size;
    int64_t bit;
    bool overrun = false;
    unsigned Get(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= size) {
                overrun = true;
                return 0;
            }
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

// -6 when the dynamic header at bit offset `at` of the file holds an incomplete code,
// else -4.
int16_t ClassifyHeader(int64_t at) {
    unsigned char buf[512];
    if (!FileSeek(g.fileSlot, at / 8)) return -4;
    int64_t got = FileRead(g.fileSlot, buf, sizeof buf);
    EmptyInput();  // the next decode refills at inPos
    FileSeek(g.fileSlot, g.inPos);
    Bits bits{buf, got, at % 8};
    bits.Get(1);
    if (bits.Get(2) != 2) return -4;
    int nlen = static_cast<int>(bits.Get(5)) + 257;
    int ndist = static_cast<int>(bits.Get(5)) + 1;
    int ncode = static_cast<int>(bits.Get(4)) + 4;
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned char codeLengths[19] = {0};
    for (int i = 0; i < ncode; ++i) codeLengths[order[i]] = static_cast<unsigned char>(bits.Get(3));
    if (bits.overrun || nlen > 286 || ndist > 30) return -4;
    Code c = Judge(codeLengths, 19);
    if (c != Code::kComplete) return c == Code::kIncomplete ? -6 : -4;
    unsigned char lengths[320] = {0};
    for (int i = 0; i < nlen + ndist;) {
        int sym = DecodeSymbol(bits, codeLengths, 19);
        if (sym < 0) return -4;
        if (sym < 16) {
            lengths[i++] = static_cast<unsigned char>(sym);
            continue;
        }
        int repeat;
        unsigned char value = 0;
        if (sym == 16) {
            if (i == 0) return -4;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.Get(2));
        } else {
            repeat = sym == 17 ? 3 + static_cast<int>(bits.Get(3)) : 11 + static_cast<int>(bits.Get(7));
        }
        if (bits.overrun || i + repeat > nlen + ndist) return -4;
        while (repeat--) lengths[i++] = value;
    }
    Code lit = Judge(lengths, nlen);
    Code dist = Judge(lengths + nlen, ndist);
    if (lit == Code::kOversubscribed || dist == Code::kOversubscribed) return -4;
    return lit == Code::kIncomplete || dist == Code::kIncomplete ? -6 : -4;
}

int16_t DataError() {
    const char *msg = g.z.msg ? g.z.msg : "";
    if (std::strcmp(msg, "invalid block type") == 0)
        return Fail(-1, Format("Bad block type %d.", 3).c_str());
    int16_t code = -4;
    if (std::strcmp(msg, "invalid code lengths set") == 0 ||
        std::strcmp(msg, "invalid literal/lengths set") == 0 ||
        std::strcmp(msg, "invalid distances set") == 0)
        code = ClassifyHeader(g.blockBit);
    return code == -6 ? Fail(-6, "Incomplete literal tree.")
                      : Fail(-4, "Data could not be decompressed.");
}

// True when a point of `bytes` may be kept here.
bool PointDue(int64_t bytes) {
    int64_t last = g.points.empty() ? 0 : g.points.back().out;
    return g.outPos - last >= kPointSpacingFactor * bytes;
}

// At a zlib block boundary: keeps a restart point when the last one lies far enough behind.
void KeepZlibPoint() {
    if (!PointDue(kHistorySize)) return;
    RestartPoint p{Engine::kZlib, g.outPos, g.inPos, g.z.data_type & 7, g.lastByte,
                   std::vector<unsigned char>(kHistorySize)};
    uInt have = 0;
    if (inflateGetDictionary(&g.z, p.state.data(), &have) != Z_OK) return;
    p.state.resize(have);
    g.pointBytes += have;
    g.points.push_back(std::move(p));
}

#ifdef NEBULITE_WITH_ISAL
bool StartIsal() {
    if (g.engine == Engine::kIsal) return true;
    if (!g.isal) g.isal = new (std::nothrow) inflate_state;
    if (!g.isal) return false;
    isal_inflate_init(g.isal);
    g.isal->crc_flag = ISAL_DEFLATE;
    g.engine = Engine::kIsal;
    g.streamDone = false;
    return true;
}

// The part of the ISA-L state that matters: all of it up to its output buffer, and of
// that buffer the bytes it holds (the history among them).
size_t IsalStateBytes() {
    int32_t held = g.isal->tmp_out_valid;
    int32_t room = static_cast<int32_t>(sizeof g.isal->tmp_out_buffer);
    return offsetof(inflate_state, tmp_out_buffer) + static_cast<size_t>(held < 0 ? 0 : held > room ? room : held);
}

void KeepIsalPoint() {
    size_t bytes = IsalStateBytes();
    if (!PointDue(static_cast<int64_t>(bytes))) return;
    const unsigned char *state = reinterpret_cast<const unsigned char *>(g.isal);
    g.points.push_back({Engine::kIsal, g.outPos, g.inPos, 0, 0,
                        std::vector<unsigned char>(state, state + bytes)});
    g.pointBytes += static_cast<int64_t>(bytes);
}
#endif

// The decoder stands at p, ready to decode; false when it cannot be made.
bool Resume(const RestartPoint &p) {
    DiscardDecoder();
    g.inPos = p.in;
    g.outPos = p.out;
#ifdef NEBULITE_WITH_ISAL
    if (p.kind == Engine::kIsal) {
        if (!StartIsal()) return false;
        std::memcpy(g.isal, p.state.data(), p.state.size());
        return true;
    }
#endif
    if (!StartZlib()) return false;
    if (p.bits) inflatePrime(&g.z, p.bits, p.lastByte >> (8 - p.bits));
    inflateSetDictionary(&g.z, p.state.data(), static_cast<uInt>(p.state.size()));
    g.lastByte = p.lastByte;
    g.blockBit = p.in * 8 - p.bits;
    return true;
}

// What a zlib mark holds: the window and the decoder's own tables.
constexpr int64_t kZlibMarkBytes = kHistorySize + 8192;

int64_t MarkBytes(const SeekMark &m) {
    if (!m.held) return 0;
    return m.z ? kZlibMarkBytes : static_cast<int64_t>(m.at.state.size());
}

void DropMark(SeekMark &m) {
    if (m.z) inflateEnd(m.z.get());
    m = SeekMark{};
}

// Copies the decoder as it stands into m, when it stands somewhere worth coming back to
// and the points with it stay under 1/64 of the uncompressed size (as the trailer states
// it, or as far as the output has been seen).
bool TakeMark(SeekMark &m) {
    if (g.engine == Engine::kNone || !g.sound || g.streamDone || g.atEnd) return false;
#ifdef NEBULITE_WITH_ISAL
    if (g.stale) return false;  // the decoder does not stand at outPos
#endif
    int64_t bytes = kZlibMarkBytes;
#ifdef NEBULITE_WITH_ISAL
    if (g.engine == Engine::kIsal) bytes = static_cast<int64_t>(IsalStateBytes());
#endif
    if ((g.pointBytes + bytes) * 64 >= std::max(g.furthest, g.statedSize)) return false;
    m.at = RestartPoint{g.engine, g.outPos, g.inPos, 0, g.lastByte, {}};
    m.blockBit = g.blockBit;
#ifdef NEBULITE_WITH_ISAL
    if (g.engine == Engine::kIsal) {
        const unsigned char *state = reinterpret_cast<const unsigned char *>(g.isal);
        m.at.state.assign(state, state + bytes);
        m.held = true;
        return true;
    }
#endif
    m.z.reset(new (std::nothrow) z_stream{});
    if (!m.z || inflateCopy(m.z.get(), &g.z) != Z_OK) {
        m.z.reset();
        return false;
    }
    m.held = true;
    return true;
}

// The decoder stands at the mark, ready to decode; false when it cannot be made.
bool ResumeMark(SeekMark &m) {
    if (!m.z) return Resume(m.at);
    DiscardDecoder();
    g.z = z_stream{};
    if (inflateCopy(&g.z, m.z.get()) != Z_OK) return false;
    g.zReady = true;
    g.engine = Engine::kZlib;
    g.inPos = m.at.in;
    g.outPos = m.at.out;
    g.lastByte = m.at.lastByte;
    g.blockBit = m.blockBit;
    return true;
}

// The last restart point at or before pos, or null.
const RestartPoint *PointBefore(int64_t pos) {
    auto after = std::upper_bound(g.points.begin(), g.points.end(), pos,
                                  [](int64_t v, const RestartPoint &p) { return v < p.out; });
    return after == g.points.begin() ? nullptr : &*(after - 1);
}

// Decodes up to wanted bytes into out (adding them to *produced): 0 when all came,
// 1 at the end of the data, a negative code on failure (shown).
int16_t DecodeZlib(unsigned char *out, int64_t wanted, int64_t *produced) {
    if (!StartZlib()) return Fail(-9, "Memory allocation failure.");
    while (*produced < wanted) {
        if (g.streamDone) return 1;
        int64_t room = wanted - *produced;
        // Input is fetched only when the decoder can go no further without it: the final
        // block may end at the file's last byte.
        g.z.next_in = g.input + g.inNext;
        g.z.avail_in = static_cast<uInt>(g.inHave - g.inNext);
        g.z.next_out = out + *produced;
        g.z.avail_out = static_cast<uInt>(room > (1 << 30) ? (1 << 30) : room);
        uInt inBefore = g.z.avail_in, outBefore = g.z.avail_out;
        int rc = inflate(&g.z, Z_BLOCK);
        int consumed = static_cast<int>(inBefore - g.z.avail_in);
        int64_t made = outBefore - g.z.avail_out;
        if (consumed > 0) g.lastByte = g.input[g.inNext + consumed - 1];
        g.inNext += consumed;
        g.inPos += consumed;
        g.outPos += made;
        *produced += made;
        if (rc == Z_STREAM_END) {
            g.streamDone = true;
        } else if (rc == Z_DATA_ERROR) {
            return DataError();
        } else if (rc == Z_MEM_ERROR) {
            return Fail(-9, "Memory allocation failure.");
        } else if (rc == Z_BUF_ERROR) {
            // No progress: only more input can help (with input left it never comes).
            if (g.inNext < g.inHave) return DataError();
            if (!Refill()) return IoError();
        } else if (rc != Z_OK) {
            return DataError();
        } else if (g.z.data_type & 128) {
            g.blockBit = g.inPos * 8 - (g.z.data_type & 7);
            KeepZlibPoint();
        }
    }
    return 0;
}

#ifdef NEBULITE_WITH_ISAL
// ISA-L stops at the first fault without saying which; zlib then decodes the same bytes
// again from the start, so that failures end with exactly the bytes, code and messages
// of zlib. start: the output offset at which the failed request began; scratch holds
// 32 KiB for the bytes before it.
int16_t ReplayWithZlib(unsigned char *out, int64_t wanted, int64_t *produced, int64_t start,
                       unsigned char *scratch) {
    DiscardDecoder();
    g.inPos = g.streamStart;
    g.outPos = 0;
    EmptyInput();
    if (!FileSeek(g.fileSlot, g.inPos)) return Fail(-5, "Unexpected end of input detected.");
    while (g.outPos < start) {
        int64_t skipped = 0;
        int16_t rc = DecodeZlib(scratch, std::min(start - g.outPos, kHistorySize), &skipped);
        if (rc != 0) return rc;
    }
    *produced = 0;
    return DecodeZlib(out, wanted, produced);
}

int16_t DecodeIsal(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    if (!StartIsal()) return Fail(-9, "Memory allocation failure.");
    const int64_t start = g.outPos - *produced;
    while (*produced < wanted) {
        if (g.streamDone) return 1;
        bool pending = g.isal->block_state == ISAL_BLOCK_INPUT_DONE;  // output still held
        if (g.inNext == g.inHave && !pending && !Refill(true))
            return ReplayWithZlib(out, wanted, produced, start, scratch);
        int64_t room = wanted - *produced;
        g.isal->next_in = g.input + g.inNext;
        g.isal->avail_in = static_cast<uint32_t>(g.inHave - g.inNext);
        g.isal->next_out = out + *produced;
        g.isal->avail_out = static_cast<uint32_t>(room > (1 << 30) ? (1 << 30) : room);
        uint32_t inBefore = g.isal->avail_in, outBefore = g.isal->avail_out;
        int rc = isal_inflate(g.isal);
        int consumed = static_cast<int>(inBefore - g.isal->avail_in);
        int64_t made = outBefore - g.isal->avail_out;
        g.inNext += consumed;
        g.inPos += consumed;
        g.outPos += made;
        *produced += made;
        if (rc < 0) return ReplayWithZlib(out, wanted, produced, start, scratch);
        if (g.isal->block_state == ISAL_BLOCK_FINISH)
            g.streamDone = true;
        else
            KeepIsalPoint();
    }
    return 0;
}
#endif

int16_t DecodeWith(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
#ifdef NEBULITE_WITH_ISAL
    if (g.engine != Engine::kZlib) return DecodeIsal(out, wanted, produced, scratch);
#else
    (void)scratch;
#endif
    return DecodeZlib(out, wanted, produced);
}

#ifdef NEBULITE_WITH_ISAL
// Decodes a's stretch from its point's state, reading the compressed bytes through fd.
void DecodeAhead(Ahead *a, int fd) {
    std::unique_ptr<inflate_state> s(new (std::nothrow) inflate_state);
    std::vector<unsigned char> input(kInputSize);
    int64_t made = 0, want = a->to - a->from, inPos = a->in;
    if (s) {
        isal_inflate_init(s.get());
        std::memcpy(s.get(), a->state.data(), a->state.size());
        size_t next = 0, have = 0;
        while (made < want && !a->stop) {
            if (next == have && s->block_state != ISAL_BLOCK_INPUT_DONE) {
                ssize_t got = pread(fd, input.data(), input.size(), inPos);
                if (got <= 0) break;
                inPos += got;
                next = 0;
                have = static_cast<size_t>(got);
            }
            s->next_in = input.data() + next;
            s->avail_in = static_cast<uint32_t>(have - next);
            s->next_out = a->data + made;
            s->avail_out = static_cast<uint32_t>(want - made);
            uint32_t inBefore = s->avail_in, outBefore = s->avail_out;
            int rc = isal_inflate(s.get());
            next += inBefore - s->avail_in;
            made += outBefore - s->avail_out;
            bool moved = inBefore != s->avail_in || outBefore != s->avail_out;
            if (rc < 0 || !moved || (s->block_state == ISAL_BLOCK_FINISH && made < want)) break;
        }
    }
    close(fd);
    a->ok = made == want;
}

int AheadWorkers() {
    if (g.limits.workers >= 0) return g.limits.workers;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0;
}

// Starts workers on the stretches after the one the reader is in, as far as the points
// known from an earlier pass reach and the limits allow.
void PlanAhead() {
    if (!g.sound || g.points.empty()) return;
    const int workers = AheadWorkers();
    if (workers <= 0) return;
    size_t next;
    if (!g.ahead.empty()) {
        next = g.ahead.back()->point + 1;
    } else {
        const RestartPoint *p = PointBefore(g.outPos);
        next = p ? static_cast<size_t>(p - g.points.data()) + 1 : 0;
    }
    int64_t held = 0;
    for (const auto &a : g.ahead) held += a->to - a->from;
    // The stretch being delivered counts beside the workers still decoding.
    while (static_cast<int>(g.ahead.size()) <= workers && next + 1 < g.points.size()) {
        const RestartPoint &p = g.points[next], &q = g.points[next + 1];
        int64_t length = q.out - p.out;
        if (p.kind != Engine::kIsal || length < g.limits.minStretch ||
            held + length > g.limits.maxBytes)
            return;
        int fd = g.fileSlot > 0 ? FileDescriptor(g.fileSlot) : -1;
        fd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0) return;
        std::unique_ptr<Ahead> a(new (std::nothrow) Ahead);
        if (a) {
            a->point = next;
            a->from = p.out;
            a->to = q.out;
            a->in = p.in;
            void *map = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            a->data = map == MAP_FAILED ? nullptr : static_cast<unsigned char *>(map);
            try {
                a->state = p.state;
                if (a->data) a->worker = std::thread(DecodeAhead, a.get(), fd);
            } catch (...) {
            }
        }
        if (!a || !a->worker.joinable()) {
            close(fd);
            return;
        }
        held += length;
        g.ahead.push_back(std::move(a));
        ++next;
    }
}

// The decoder stands at outPos again after read-ahead delivered up to there: at the
// restart point the last stretch ended on. False when it cannot be made.
bool Realign(unsigned char *scratch) {
    const RestartPoint *p = PointBefore(g.outPos);
    int64_t target = g.outPos;
    if (p) {
        if (!Resume(*p)) return false;
    } else {
        DiscardDecoder();
        g.outPos = 0;
        g.inPos = g.streamStart;
    }
    EmptyInput();
    if (!FileSeek(g.fileSlot, g.inPos)) return false;
    int16_t rc = 0;
    while (rc == 0 && g.outPos < target) {
        int64_t produced = 0;
        rc = DecodeWith(scratch, std::min(target - g.outPos, kHistorySize), &produced, scratch);
        g.decoded += produced;
    }
    return rc == 0 && g.outPos == target;
}

// Delivers into out what read-ahead holds at outPos. False when the decoder had to stand at
// outPos again and could not.
bool TakeAhead(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    while (*produced < wanted && !g.ahead.empty()) {
        Ahead &a = *g.ahead.front();
        if (a.from > g.outPos) break;  // the reader is still in the stretch before
        if (a.worker.joinable()) {
            a.worker.join();
            if (a.ok) g.decoded += a.to - a.from;
        }
        if (!a.ok || a.to <= g.outPos) {
            if (!a.ok) {
                g.ahead.clear();
                break;
            }
            g.ahead.pop_front();
            continue;
        }
        int64_t n = std::min(wanted - *produced, a.to - g.outPos);
        std::memcpy(out + *produced, a.data + (g.outPos - a.from), static_cast<size_t>(n));
        *produced += n;
        g.outPos += n;
        static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        int64_t taken = (g.outPos - a.from) / page * page;
        if (taken > a.released) {
            madvise(a.data + a.released, static_cast<size_t>(taken - a.released), MADV_DONTNEED);
            a.released = taken;
        }
        g.aheadBytes += n;
        g.stale = true;
        if (g.outPos == a.to) g.ahead.pop_front();
        PlanAhead();
    }
    if (*produced < wanted && g.stale) {
        // scratch may be out itself (a seek skipping forward): realign through a buffer of
        // its own.
        std::vector<unsigned char> skip(static_cast<size_t>(kHistorySize));
        return Realign(out == scratch ? skip.data() : scratch);
    }
    return true;
}
#endif

// ISIZE of the member's trailer (the size modulo 2^32; 0 when the file is too short),
// read without moving the input on.
int64_t StatedSize() {
    int64_t length = FileLength(g.fileSlot), resume = g.inPos + (g.inHave - g.inNext);
    unsigned char t[4] = {};
    bool read = length >= resume + 8 && FileSeek(g.fileSlot, length - 4) &&
                FileRead(g.fileSlot, t, 4) == 4;
    if (!FileSeek(g.fileSlot, resume)) g.failed = 1;
    return read ? int64_t(t[0]) | int64_t(t[1]) << 8 | int64_t(t[2]) << 16 | int64_t(t[3]) << 24 : 0;
}

int16_t Decode(unsigned char *out, int64_t wanted, int64_t *produced, unsigned char *scratch) {
    if (g.failed) return IoError();
#ifdef NEBULITE_WITH_ISAL
    if (!TakeAhead(out, wanted, produced, scratch)) {
        g.failed = 1;
        return IoError();
    }
    if (*produced >= wanted) return 0;
#endif
    int64_t before = *produced;
    int16_t rc = DecodeWith(out, wanted, produced, scratch);
    if (*produced > before) g.decoded += *produced - before;  // a replay starts again
    g.furthest = std::max(g.furthest, g.outPos);
    if (rc < 0) g.sound = false;
#ifdef NEBULITE_WITH_ISAL
    if (rc == 0 && g.engine == Engine::kIsal) PlanAhead();
#endif
    return rc;
}

}  // namespace

int16_t GzOpen(int16_t slot) {
    CancelAhead();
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
    g.pointBytes = g.furthest = g.statedSize = g.decoded = 0;
#ifdef NEBULITE_WITH_ISAL
    g.aheadBytes = 0;
#endif
    DropMark(g.mark);
    if (!FileSeek(slot, 0)) return Fail(-5, "Unexpected end of input detected.");

    unsigned id1 = NextByte(), id2 = NextByte();
    if (g.failed) return IoError();
    if (id1 != 0x1F || id2 != 0x8B) return Fail(-8, "Wrong magic number for gzip.");
    unsigned method = NextByte();
    if (g.failed) return IoError();
    if (method != 8)
        return Fail(-10, Format("Compression method %s is not supported.",
                                std::to_string(method).c_str()).c_str());
    unsigned flags = NextByte();
    if (g.failed) return IoError();
    if (flags & 0xE2)
        return Fail(-11, Format("Compression type %s is not supported.",
                                Format("0x%02X", flags).c_str()).c_str());
    for (int i = 0; i < 6; ++i) NextByte();  // MTIME, XFL, OS
    if (flags & 0x04) {
        unsigned xlen = NextByte();
        xlen |= NextByte() << 8;
        for (unsigned i = 0; i < xlen && !g.failed; ++i) NextByte();
    }
    for (unsigned bit : {0x08u, 0x10u})  // FNAME, then FCOMMENT: zero-terminated
        if (flags & bit)
            while (!g.failed && NextByte() != 0) {
            }
    if (g.failed) return IoError();
    g.streamStart = g.inPos;
    g.statedSize = StatedSize();
    if (g.failed) return IoError();
    if (!g.historySlot) {
        g.historySlot = MemAlloc(kHistorySize);
        if (!g.historySlot) return Fail(-9, "Memory allocation failure.");
    }
    return 0;
}

int16_t GzSeek(int64_t pos) {
    g.failed = 0;
    bool stale = false;  // read-ahead delivered up to outPos: the decoder is not there
    if (pos != g.outPos) {
        CancelAhead();
#ifdef NEBULITE_WITH_ISAL
        stale = g.stale;
#endif
    }
    // Behind the reader, decoding starts again from the nearest restart point or the mark,
    // or from the start; either ahead of the reader saves decoding forward too.
    const RestartPoint *p = PointBefore(pos);
    bool useMark = g.mark.held && g.mark.at.out <= pos && (!p || g.mark.at.out > p->out);
    int64_t from = useMark ? g.mark.at.out : p ? p->out : 0;
    if (stale || pos < g.outPos || from > g.outPos) {
        SeekMark left;
        if (pos < g.outPos) TakeMark(left);
        bool resumed = true;
        if (useMark)
            resumed = ResumeMark(g.mark);
        else if (p)
            resumed = Resume(*p);
        if (left.held) {
            DropMark(g.mark);
            g.mark = std::move(left);
        }
        if (!resumed) return Fail(-9, "Memory allocation failure.");
        if (!useMark && !p) {
            g.outPos = 0;
            g.inPos = g.streamStart;
            DiscardDecoder();
        }
    }
    int64_t offset = g.inPos;
    EmptyInput();
    if (!FileSeek(g.fileSlot, offset)) return Fail(-5, "Unexpected end of input detected.");
    g.atEnd = false;
    if (pos == g.outPos) return 0;
    unsigned char *scratch = static_cast<unsigned char *>(MemLock(g.historySlot));
    if (!scratch) return Fail(-9, "Memory allocation failure.");
    int16_t rc = 0;
    while (rc == 0 && g.outPos < pos) {
        int64_t produced = 0;
        int64_t step = pos - g.outPos < kHistorySize ? pos - g.outPos : kHistorySize;
        rc = Decode(scratch, step, &produced, scratch);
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
    if (g.atEnd) return 1;
    unsigned char *scratch = static_cast<unsigned char *>(MemLock(g.historySlot));
    if (!scratch) return Fail(-9, "Memory allocation failure.");
    int64_t wanted = count && *count > 0 ? *count : 0;
    int64_t produced = 0;
    int16_t rc = wanted > 0 && buffer
                     ? Decode(static_cast<unsigned char *>(buffer), wanted, &produced, scratch)
                     : 0;
    if (count) *count = static_cast<int32_t>(produced);
    MemUnlock(g.historySlot);
    if (rc < 0) return rc;
    // The end counts as reached once a read has come up short, whichever decoder noticed
    // the final block's end with the last byte.
    g.atEnd = rc == 1;
    return rc;
}

int16_t GzClose() {
    CancelAhead();
    DiscardDecoder();
#ifdef NEBULITE_WITH_ISAL
    delete g.isal;
    g.isal = nullptr;
#endif
    g.points.clear();
    g.pointBytes = g.furthest = g.statedSize = 0;
    DropMark(g.mark);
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

const FString *GzFileName() { return g.fileName; }

int64_t GzRestartBytes() { return g.pointBytes + MarkBytes(g.mark); }

int64_t GzBytesDecoded() { return g.decoded; }

#ifdef NEBULITE_WITH_ISAL
int64_t GzBytesReadAhead() { return g.aheadBytes; }

void GzSetReadAhead(int workers, int64_t minStretch) {
    CancelAhead();
    g.limits.workers = workers;
    g.limits.minStretch = minStretch;
}
#else
int64_t GzBytesReadAhead() { return 0; }

void GzSetReadAhead(int, int64_t) {}
#endif

const char *GzDecoderName() {
#ifdef NEBULITE_WITH_ISAL
    return "ISA-L";
#else
    return "zlib";
#endif
}

void GzAttachSlot(int16_t slot) { g.fileSlot = slot; }

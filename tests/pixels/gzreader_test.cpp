#include "pixels/gzreader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

// Text-like runs (long back-references) mixed with noise (literals), so that requests
// end inside copies, literals and block boundaries alike.
Bytes Sample(size_t size, unsigned seed = 7) {
    std::mt19937 rng(seed);
    Bytes out;
    const std::string words = "SIMPLE  =                    T / FITS ";
    while (out.size() < size) {
        if (rng() % 3 == 0) {
            for (int i = 0; i < 200; ++i) out.push_back(static_cast<uint8_t>(rng()));
        } else {
            size_t n = 100 + rng() % 3000;
            for (size_t i = 0; i < n; ++i)
                out.push_back(static_cast<uint8_t>(words[i % words.size()]));
        }
    }
    out.resize(size);
    return out;
}

// An open gzip file attached to the reader; detaches and closes on destruction.
class GzFile {
public:
    explicit GzFile(const Bytes &compressed) {
        path_ = dir_.File("data.fiz");
        WriteBytes(path_, compressed);
        name_ = MakeFString(path_.c_str());
        slot_ = FileOpenRead(name_);
        opened_ = GzOpen(slot_);
    }
    ~GzFile() {
        GzClose();
        FileClose(slot_);
        KillFString(name_);
    }
    int16_t opened() const { return opened_; }
    int16_t slot() const { return slot_; }
    const std::string &path() const { return path_; }
    void Reopen() {  // as the disk store does before each read
        FileClose(slot_);
        slot_ = FileOpenRead(name_);
        GzAttachSlot(slot_);
    }

private:
    TempDir dir_;
    std::string path_;
    FString *name_ = nullptr;
    int16_t slot_ = 0;
    int16_t opened_ = 0;
};

// Reads the rest of the stream in requests of `step`; the last result code in *rc.
Bytes ReadAll(int32_t step, int16_t *rc) {
    Bytes out;
    std::vector<uint8_t> buf(static_cast<size_t>(step));
    for (;;) {
        int32_t count = step;
        *rc = GzRead(&count, buf.data());
        out.insert(out.end(), buf.begin(), buf.begin() + count);  // also before a fault
        if (*rc != 0) return out;
    }
}

Bytes GzipHeader(uint8_t method = 8, uint8_t flags = 0) {
    return {0x1F, 0x8B, method, flags, 0, 0, 0, 0, 0, 3};
}

// Least-significant-bit-first bit packer for hand-made DEFLATE data.
struct BitWriter {
    Bytes bytes;
    int used = 8;
    void Put(unsigned value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used);
            ++used;
        }
    }
    // Huffman codes go most significant bit first.
    void PutCode(unsigned code, int n) {
        for (int i = n - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
};

// A final dynamic block header whose literal/length code gives symbols 0..255 the
// length `literalLength` and the end code 256 the length `endLength`; one distance code
// of length 1. The code-length code: symbols 0, 1, 8, 9 with two bits each.
Bytes DynamicHeader(int literalLength, int endLength) {
    BitWriter w;
    w.Put(1, 1);   // BFINAL
    w.Put(2, 2);   // dynamic
    w.Put(0, 5);   // 257 literal/length codes
    w.Put(0, 5);   // 1 distance code
    w.Put(14, 4);  // 18 code-length code lengths
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int sym : order) w.Put(sym == 0 || sym == 1 || sym == 8 || sym == 9 ? 2 : 0, 3);
    // Canonical codes for lengths 2: 0 -> 00, 1 -> 01, 8 -> 10, 9 -> 11.
    auto put = [&w](int length) {
        unsigned code = length == 0 ? 0 : length == 1 ? 1 : length == 8 ? 2 : 3;
        w.PutCode(code, 2);
    };
    for (int i = 0; i < 256; ++i) put(literalLength);
    put(endLength);
    put(1);  // the distance code
    // Then an unassigned code: a decoder that takes the header fails right after it.
    for (int i = 0; i < 8; ++i) w.Put(0xFF, 8);
    return w.bytes;
}

}  // namespace

TEST(GzReader, ResumesAfterEveryOutputByte) {
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(150000);
    struct Form {
        const char *name;
        GzipOptions options;
    };
    GzipOptions stored, fixed, best;
    stored.level = 0;
    fixed.strategy = Z_FIXED;
    best.level = 9;
    const Form forms[] = {{"dynamic", GzipOptions{}},
                          {"stored", stored},
                          {"fixed", fixed},
                          {"level 9", best}};
    for (const Form &form : forms) {
        GzFile file(Gzip(data, form.options));
        ASSERT_EQ(file.opened(), 0);
        for (int32_t step : {1, 2, 7, 2880, 65536}) {
            SCOPED_TRACE(std::string(form.name) + " step " + std::to_string(step));
            ASSERT_EQ(GzSeek(0), 0);
            int16_t rc = 0;
            EXPECT_EQ(ReadAll(step, &rc), data);
            EXPECT_EQ(rc, 1);
        }
    }
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, SkipsOptionalHeaderFields) {
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(5000);
    struct Case {
        const char *name;
        std::string fname, comment;
        Bytes extra;
    };
    const Case cases[] = {{"plain", "", "", {}},
                          {"name", "image.fit", "", {}},
                          {"comment", "", "made by a test", {}},
                          {"name and comment", "image.fit", "a comment", {}},
                          {"extra", "", "", Bytes(300, 0x55)},
                          {"all three", "x.fit", "c", Bytes{1, 2, 3, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GzipOptions o;
        o.name = c.fname;
        o.comment = c.comment;
        o.extra = c.extra;
        GzFile file(Gzip(data, o));
        ASSERT_EQ(file.opened(), 0);
        int16_t rc = 0;
        EXPECT_EQ(ReadAll(2880, &rc), data);
    }
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, RejectsHeadersItCannotRead) {
    struct Case {
        const char *name;
        Bytes file;
        int16_t rc;
        std::vector<std::string> messages;
    };
    const Bytes body = Gzip(Sample(100));
    const Bytes rest(body.begin() + 10, body.end());
    const Case cases[] = {
        {"not gzip",
         Concat({'S', 'I', 'M', 'P', 'L', 'E'}, Bytes(100, ' ')),
         -8,
         {"Wrong magic number for gzip."}},
        {"method 7", Concat(GzipHeader(7), rest), -10, {"Compression method 7 is not supported."}},
        {"header crc",
         Concat(GzipHeader(8, 0x02), rest),
         -11,
         {"Compression type 0x02 is not supported."}},
        {"reserved bit 5",
         Concat(GzipHeader(8, 0x20), rest),
         -11,
         {"Compression type 0x20 is not supported."}},
        {"cut inside the header",
         {0x1F, 0x8B, 8, 0, 0},
         -7,
         {"Unexpected end of input detected.", "I/O Error decompressing gzip file."}},
        {"name never ends",
         Concat(GzipHeader(8, 0x08), {'a', 'b'}),
         -7,
         {"Unexpected end of input detected.", "I/O Error decompressing gzip file."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        GzFile file(c.file);
        EXPECT_EQ(file.opened(), c.rc);
        EXPECT_EQ(rec->Errors(), c.messages);
    }
}

TEST(GzReader, SeeksForwardBackwardAndPastTheEnd) {
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(300000);
    GzFile file(Gzip(data));
    ASSERT_EQ(file.opened(), 0);
    EXPECT_EQ(GzSeek(0), 0);
    uint8_t buf[100];
    for (int64_t pos :
         {int64_t(200000), int64_t(100000), int64_t(100000), int64_t(299900), int64_t(5)}) {
        SCOPED_TRACE(pos);
        ASSERT_EQ(GzSeek(pos), 0);
        int32_t count = 100;
        ASSERT_EQ(GzRead(&count, buf), 0);
        ASSERT_EQ(count, 100);
        EXPECT_EQ(Bytes(buf, buf + 100), Bytes(data.begin() + pos, data.begin() + pos + 100));
    }
    EXPECT_EQ(GzSeek(300001), 1);
    EXPECT_EQ(GzSeek(300000), 0);  // the end itself is a position
    int32_t count = 10;
    EXPECT_EQ(GzRead(&count, buf), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, ShortReadAtTheEndThenEndAtOnce) {
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(3880);
    GzFile file(Gzip(data));
    std::vector<uint8_t> buf(2880);
    int32_t count = 2880;
    ASSERT_EQ(GzRead(&count, buf.data()), 0);
    count = 2880;
    EXPECT_EQ(GzRead(&count, buf.data()), 1);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 1000), Bytes(data.begin() + 2880, data.end()));
    count = 2880;
    EXPECT_EQ(GzRead(&count, buf.data()), 1);
    EXPECT_EQ(count, 2880);  // unchanged
}

TEST(GzReader, RequestEndingExactlyAtTheEndSucceeds) {
    const Bytes data = Sample(2880 * 3);
    GzFile file(Gzip(data));
    std::vector<uint8_t> buf(2880);
    for (int i = 0; i < 3; ++i) {
        int32_t count = 2880;
        EXPECT_EQ(GzRead(&count, buf.data()), 0);
        EXPECT_EQ(count, 2880);
    }
    int32_t count = 2880;
    EXPECT_EQ(GzRead(&count, buf.data()), 1);
}

TEST(GzReader, DataEndingAtTheFilesLastByteEnd) {
    // The final block ends at the file's last byte or just before the trailer: the decoder
    // holds the last bits already and must not ask the file for more before the data are
    // out. Without the trailer the member is cut short.
    const Bytes abc = Gzip(Bytes{'a', 'b', 'c'});
    const Bytes abcDeflate(abc.begin() + 10, abc.end() - 8);
    const Bytes abcTrailer(abc.end() - 8, abc.end());
    const Bytes emptyTrailer = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::string> cut = {"Unexpected end of input detected.",
                                          "I/O Error decompressing gzip file."};
    struct Case {
        const char *name;
        Bytes member;
        Bytes data;
        int16_t rc;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"empty fixed block", Concat({0x03, 0x00}, emptyTrailer), {}, 1, {}},
        {"three literals", Concat(abcDeflate, abcTrailer), {'a', 'b', 'c'}, 1, {}},
        {"empty fixed block, no trailer", {0x03, 0x00}, {}, -7, cut},
        {"three literals, no trailer", abcDeflate, {'a', 'b', 'c'}, -7, cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        GzFile file(Concat(GzipHeader(), c.member));
        ASSERT_EQ(file.opened(), 0);
        int16_t rc = 0;
        EXPECT_EQ(ReadAll(64, &rc), c.data);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(rec->Errors(), c.errors);
    }
}

TEST(GzReader, TruncatedStreamFailsAndStaysFailed) {
    const Bytes whole = Gzip(Sample(200000, 3));
    ScopedRecordingPlatform rec;
    GzFile file(Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    ASSERT_EQ(file.opened(), 0);
    int16_t rc = 0;
    ReadAll(2880, &rc);
    EXPECT_EQ(rc, -7);
    EXPECT_EQ(rec->Errors(), (std::vector<std::string>{"Unexpected end of input detected.",
                                                       "I/O Error decompressing gzip file."}));
    rec->Clear();
    uint8_t b[10];
    int32_t count = 10;
    EXPECT_EQ(GzRead(&count, b), -7);
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"I/O Error decompressing gzip file."});
    rec->Clear();
    // A seek behind starts over and reads again.
    EXPECT_EQ(GzSeek(0), 0);
    count = 10;
    EXPECT_EQ(GzRead(&count, b), 0);
}

TEST(GzReader, MalformedDataGivesItsCode) {
    struct Case {
        const char *name;
        Bytes deflate;
        int16_t rc;
        const char *message;
    };
    const Case cases[] = {
        {"block type 3", {0x07, 0, 0, 0}, -1, "Bad block type 3."},
        // An empty fixed block, then type 3 in the bits already taken with its end code.
        {"block type 3 after a block", {0x02, 0x1C}, -1, "Bad block type 3."},
        {"stored lengths disagree",
         {0x01, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'},
         -4,
         "Data could not be decompressed."},
        {"incomplete literal code", DynamicHeader(9, 8), -6, "Incomplete literal tree."},
        {"oversubscribed literal code", DynamicHeader(8, 8), -4, "Data could not be decompressed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        GzFile file(Concat(GzipHeader(), c.deflate));
        ASSERT_EQ(file.opened(), 0);
        uint8_t buf[64];
        int32_t count = 64;
        EXPECT_EQ(GzRead(&count, buf), c.rc);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{c.message});
    }
}

TEST(GzReader, IncompleteCodeAfterEarlierBlocksIsFound) {
    // The bad header lies behind a whole stored block, so it must be found at its own
    // bit position.
    ScopedRecordingPlatform rec;
    Bytes deflate = {0x00, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c'};  // stored, not final
    deflate = Concat(deflate, DynamicHeader(9, 8));
    GzFile file(Concat(GzipHeader(), deflate));
    uint8_t buf[64];
    int32_t count = 64;
    EXPECT_EQ(GzRead(&count, buf), -6);
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"Incomplete literal tree."});
}

TEST(GzReader, FollowsTheFileIntoANewSlot) {
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(100000);
    GzFile file(Gzip(data));
    ASSERT_NE(GzFileName(), nullptr);
    EXPECT_EQ(std::string(GzFileName()->data), file.path());
    std::vector<uint8_t> buf(40000);
    int32_t count = 40000;
    ASSERT_EQ(GzRead(&count, buf.data()), 0);
    file.Reopen();
    ASSERT_EQ(GzSeek(40000), 0);  // no rewind: the reader stands there
    count = 40000;
    ASSERT_EQ(GzRead(&count, buf.data()), 0);
    EXPECT_EQ(buf, Bytes(data.begin() + 40000, data.begin() + 80000));
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, HistoryWindowLivesFromOpenToClose) {
    int before = MemSlotsInUse();
    {
        GzFile file(Gzip(Sample(1000)));
        EXPECT_EQ(MemSlotsInUse(), before + 1);
        uint8_t b[10];
        int32_t count = 10;
        GzRead(&count, b);
        EXPECT_EQ(MemLockCount(1), 0);  // locked only during a read
    }
    EXPECT_EQ(MemSlotsInUse(), before);
    EXPECT_EQ(GzFileName(), nullptr);
    // Detached, a read has no file: the input error, not a memory one.
    ScopedRecordingPlatform rec;
    uint8_t b[10];
    int32_t count = 10;
    EXPECT_EQ(GzRead(&count, b), -7);
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"I/O Error decompressing gzip file."});
}

TEST(GzReader, SeeksAnywhereInALongStreamDeliverTheSameBytes) {
    // Long enough for several restart points; fixed codes leave odd bit positions at the
    // block boundaries, stored blocks whole bytes.
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(12 << 20, 11);
    GzipOptions fixed, stored;
    fixed.strategy = Z_FIXED;
    stored.level = 0;
    for (const GzipOptions &o : {GzipOptions{}, fixed, stored}) {
        SCOPED_TRACE(o.level * 100 + o.strategy);
        GzFile file(Gzip(data, o));
        std::mt19937 rng(5);
        std::vector<int64_t> targets = {
            int64_t(data.size()) - 4000, 0,      3 << 20, (3 << 20) - 1, (5 << 19) + 17,
            int64_t(data.size()) - 1,    7 << 20};
        for (int i = 0; i < 20; ++i) targets.push_back(rng() % (data.size() - 4000));
        for (int64_t pos : targets) {
            SCOPED_TRACE(pos);
            ASSERT_EQ(GzSeek(pos), 0);
            std::vector<uint8_t> buf(4000);
            int32_t count = 4000;
            int16_t rc = GzRead(&count, buf.data());
            int64_t expect = std::min<int64_t>(4000, int64_t(data.size()) - pos);
            ASSERT_EQ(count, expect);
            EXPECT_EQ(rc, expect < 4000 ? 1 : 0);
            ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + count, data.begin() + pos));
        }
    }
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, PassesReadTwiceResumeWhereTheyBeganWithinTheMemoryBound) {
    // As a movie reads a cube: each plane twice in windows, then the next. From the mark
    // left by a pass's backward seek, the second pass of the next plane decodes only that
    // plane. A trailer that overstates the size changes no byte and lets one mark more
    // (until the read that reaches it fails its check).
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(12 << 20, 3);
    const int64_t plane = 512 << 10, window = 64 << 10, planes = int64_t(data.size()) / plane;
    const int64_t size = int64_t(data.size());
    Bytes overstated = Gzip(data);
    std::fill(overstated.end() - 4, overstated.end(), 0xFF);
    const struct {
        Bytes gz;
        int64_t bound;
    } files[] = {{Gzip(data), size / 64}, {overstated, size / 80 + 90000}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.bound);
        GzFile file(f.gz);
        std::vector<uint8_t> buf(window);
        // The last plane's last window reaches the trailer.
        for (int64_t p = 0; p < planes - 1; ++p) {
            for (int pass = 0; pass < 2; ++pass) {
                int64_t before = GzBytesDecoded();
                for (int64_t at = p * plane; at < (p + 1) * plane; at += window) {
                    ASSERT_EQ(GzSeek(at), 0);
                    int32_t count = int32_t(window);
                    ASSERT_EQ(GzRead(&count, buf.data()), 0);
                    ASSERT_EQ(count, window);
                    ASSERT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + at)) << at;
                }
                if (p > 0) {
                    EXPECT_EQ(GzBytesDecoded() - before, plane) << p << " " << pass;
                }
            }
            ASSERT_LT(GzRestartBytes(), f.bound);
        }
        EXPECT_GT(GzRestartBytes(), 0);
        EXPECT_TRUE(rec->events.empty());
        ASSERT_EQ(GzSeek(size - window), 0);
        buf.resize(window + 1);
        int32_t count = int32_t(window + 1);
        EXPECT_EQ(GzRead(&count, buf.data()), f.gz == overstated ? -13 : 1);
    }
    EXPECT_EQ(rec->Errors(),
              std::vector<std::string>{
                  Format("Length check failed: the data hold %u bytes (modulo 2^32), the "
                         "gzip trailer says 4294967295.",
                         unsigned(size))});
}

TEST(GzReader, AFirstPassIsDecodedAheadOnAThreadOfItsOwnAsTheReaderWouldDecodeIt) {
    // Where no read has gone yet, the stream is decoded by a thread piece after piece while
    // the caller works: the same bytes, decoded once, restart points laid, and a second
    // member's header, a fault, a cut and a failed trailer check met as the reader alone
    // meets them, in reads that end inside pieces or not, once the thread has run as far
    // ahead as it may and waits.
    ScopedRecordingPlatform rec;
    const Bytes a = Sample(5 << 20, 21), b = Sample(3 << 20, 22);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    Bytes twoMembers = Gzip(a), second = Gzip(b);
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    Bytes damaged = Gzip(both);
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
    Bytes cut = Gzip(both);
    cut.resize(cut.size() * 2 / 3);
    Bytes wrongCrc = Gzip(both);
    wrongCrc[wrongCrc.size() - 8] ^= 1;
    const bool isal = std::string(GzDecoderName()) == "ISA-L";
    struct Defaults {
        ~Defaults() { GzSetReadAhead(-1, 1 << 20); }
    } restore;
    const int64_t size = int64_t(both.size());
    const struct {
        const char *name;
        Bytes gz;
        int64_t dataEnd;  // 0: not known
        int16_t rc;       // of the last read; 1: the end, -1: any failure
    } files[] = {{"one member", Gzip(both), 0, 1},
                 {"one member, its data end known", Gzip(both), size, 1},
                 {"two members", twoMembers, 0, 1},
                 {"damaged", damaged, 0, -1},
                 {"cut short", cut, 0, -1},
                 {"wrong CRC-32", wrongCrc, 0, -12},
                 {"wrong CRC-32, the data end known", wrongCrc, size, -12}};
    for (const auto &f : files) {
        for (int32_t step : {64 * 1024, 300000}) {
            SCOPED_TRACE(std::string(f.name) + ", reads of " + std::to_string(step));
            struct Seen {
                Bytes got;
                int16_t rc = 0;
                int64_t decoded = 0, points = 0, ahead = 0;
                std::vector<std::string> messages;
            } seen[2];
            for (int threads : {0, 1}) {
                GzSetReadAhead(threads ? 3 : 0, 1 << 20);
                ScopedRecordingPlatform messages;
                GzFile file(f.gz);
                GzSetDataEnd(f.dataEnd);
                Seen &s = seen[threads];
                s.got.resize(static_cast<size_t>(step));
                int32_t count = step;
                ASSERT_EQ(GzRead(&count, s.got.data()), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                const Bytes rest = ReadAll(step, &s.rc);
                s.got.insert(s.got.end(), rest.begin(), rest.end());
                s.decoded = GzBytesDecoded();
                s.points = GzRestartBytes();
                s.ahead = GzBytesLookedAhead();
                s.messages = messages->Errors();
            }
            EXPECT_TRUE(seen[1].got == seen[0].got);
            EXPECT_EQ(seen[1].rc, seen[0].rc);
            EXPECT_EQ(seen[1].messages, seen[0].messages);
            EXPECT_EQ(seen[1].decoded, seen[0].decoded);
            EXPECT_GT(seen[1].points, 0);
            EXPECT_EQ(seen[0].ahead, 0);
            if (f.rc == -1) {
                EXPECT_LT(seen[0].rc, 0);
                EXPECT_FALSE(seen[0].messages.empty());
                continue;
            }
            EXPECT_EQ(seen[0].rc, f.rc);
            EXPECT_TRUE(seen[0].got == both);
            if (isal) {
                EXPECT_GT(seen[1].ahead, int64_t(a.size()) / 2);
            }
        }
    }
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, ASeekDropsWhatWasDecodedAheadAndReadsOn) {
    // A seek made while the thread waits with its pieces done, forward into the piece the
    // reader delivers from and back before it: the stream's own bytes from wherever.
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(6 << 20, 23);
    GzFile file(Gzip(data));
    std::vector<uint8_t> buf(64 * 1024);
    int32_t count = int32_t(buf.size());
    ASSERT_EQ(GzRead(&count, buf.data()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int64_t at : {int64_t(100000), int64_t(3) << 20, int64_t(0)}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(GzSeek(at), 0);
        int16_t rc = 0;
        EXPECT_TRUE(ReadAll(300000, &rc) == Bytes(data.begin() + at, data.end()));
        EXPECT_EQ(rc, 1);
    }
    EXPECT_TRUE(rec->events.empty());
}

TEST(GzReader, LaterPassesReadAheadOnWorkerThreadsAndDeliverTheSameBytes) {
    // Once the first pass has laid restart points, the passes after it are decoded ahead
    // by worker threads: sequential reads, reads through a reopened slot as the disk store
    // makes them, and seeks anywhere all deliver the stream's own bytes.
    ScopedRecordingPlatform rec;
    const Bytes data = Sample(12 << 20, 13);
    const bool isal = std::string(GzDecoderName()) == "ISA-L";
    struct Defaults {
        ~Defaults() { GzSetReadAhead(-1, 1 << 20); }
    } restore;             // for the tests after this one, whatever fails here
    GzSetReadAhead(3, 1);  // every stretch, however short
    {
        GzFile file(Gzip(data));
        int16_t rc = 0;
        EXPECT_EQ(ReadAll(46 * 2880, &rc), data);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(GzBytesReadAhead(), 0);  // nothing known ahead on the first pass

        ASSERT_EQ(GzSeek(0), 0);
        EXPECT_EQ(ReadAll(46 * 2880, &rc), data);
        EXPECT_EQ(rc, 1);
        if (isal) {
            EXPECT_GT(GzBytesReadAhead(), 0);  // the stretches between the points laid
        }

        const int64_t window = 100000;
        std::vector<uint8_t> buf(window);
        for (int64_t at = 0; at + window <= int64_t(data.size()); at += window) {
            file.Reopen();
            ASSERT_EQ(GzSeek(at), 0);
            int32_t count = int32_t(window);
            ASSERT_EQ(GzRead(&count, buf.data()), 0);
            ASSERT_EQ(count, window);
            ASSERT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + at)) << at;
        }
        std::mt19937 rng(9);
        for (int i = 0; i < 40; ++i) {
            int64_t pos = rng() % (data.size() - window), length = 1 + rng() % window;
            ASSERT_EQ(GzSeek(pos), 0);
            int32_t count = int32_t(length);
            ASSERT_EQ(GzRead(&count, buf.data()), 0);
            ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + length, data.begin() + pos)) << pos;
        }
    }
    EXPECT_TRUE(rec->events.empty());

    // A file cut short after the first pass: the workers run out of input and leave the
    // fault to the reader, so the bytes, the code and the messages are those of a reader
    // without read-ahead.
    auto damagedPass = [&data](int workers, std::vector<std::string> *messages) {
        GzSetReadAhead(workers, 1);
        ScopedRecordingPlatform seen;
        const Bytes gz = Gzip(data);
        GzFile file(gz);
        int16_t rc = 0;
        ReadAll(46 * 2880, &rc);
        WriteBytes(file.path(), Bytes(gz.begin(), gz.begin() + gz.size() / 2));
        file.Reopen();
        EXPECT_EQ(GzSeek(0), 0);
        Bytes got = ReadAll(46 * 2880, &rc);
        *messages = seen->Texts("error");
        got.push_back(static_cast<uint8_t>(rc));
        return got;
    };
    std::vector<std::string> alone, ahead;
    Bytes withoutAhead = damagedPass(0, &alone), withAhead = damagedPass(3, &ahead);
    EXPECT_EQ(withAhead, withoutAhead);
    EXPECT_EQ(ahead, alone);
    EXPECT_FALSE(alone.empty());
    EXPECT_NE(Bytes(withoutAhead.begin(), withoutAhead.end() - 1), data);
}

namespace {

// zlib's own reading of the DEFLATE data of a plain gzip member: every byte it delivers,
// and whether it ended in a fault, ran out of input, or ended on a trailer that does not
// match its bytes.
Bytes ReferenceInflate(const Bytes &gzip, bool *failed) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out, chunk(1 << 16);
    z.next_in = const_cast<Bytef *>(gzip.data() + 10);
    z.avail_in = static_cast<uInt>(gzip.size() - 10);
    int rc;
    do {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (rc == Z_OK);
    bool trailerGood = false;
    if (rc == Z_STREAM_END && z.avail_in >= 8) {
        const Bytef *t = z.next_in;
        uint32_t crc = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 |
                       uint32_t(t[3]) << 24;
        uint32_t size = uint32_t(t[4]) | uint32_t(t[5]) << 8 | uint32_t(t[6]) << 16 |
                        uint32_t(t[7]) << 24;
        trailerGood = crc == crc32(0, out.data(), static_cast<uInt>(out.size())) &&
                      size == static_cast<uint32_t>(out.size());
    }
    inflateEnd(&z);
    *failed = !trailerGood;
    return out;
}

}  // namespace

TEST(GzReader, DamagedStreamsGiveWhatZlibGives) {
    // Whichever decoder serves the reader, a damaged stream delivers exactly the bytes zlib
    // delivers before it stops, and fails where zlib fails.
    const Bytes data = Sample(200000, 21);
    const Bytes whole = Gzip(data);
    std::mt19937 rng(17);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        Bytes damaged = whole;
        int flips = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < flips; ++i)
            damaged[10 + rng() % (damaged.size() - 18)] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (trial % 5 == 0) damaged.resize(10 + rng() % (damaged.size() - 10));  // cut short too
        bool refFailed = false;
        const Bytes expected = ReferenceInflate(damaged, &refFailed);
        ScopedRecordingPlatform rec;
        GzFile file(damaged);
        ASSERT_EQ(file.opened(), 0);
        int16_t rc = 0;
        Bytes got = ReadAll(4000, &rc);
        EXPECT_EQ(got, expected);
        if (refFailed) EXPECT_LT(rc, 0);
        else EXPECT_EQ(rc, 1);
    }
}

namespace {

Bytes Cut(const Bytes &b, size_t bytes) { return Bytes(b.begin(), b.end() - bytes); }

}  // namespace

TEST(GzReader, TrailerIsCheckedWhereTheDataEndAndAFailedCheckSticks) {
    // Stored blocks: a flipped data byte decodes without complaint, only the CRC-32 tells.
    const Bytes data = Sample(100000, 5);
    GzipOptions stored;
    stored.level = 0;
    const Bytes whole = Gzip(data, stored);
    Bytes flipped = whole, badCrc = whole, badSize = whole;
    flipped[whole.size() / 2] ^= 0x10;
    badCrc[whole.size() - 8] ^= 0x01;
    badSize[whole.size() - 4] ^= 0x01;
    const std::string crcMessage = "CRC-32 check failed: the data give ";
    const std::string cut = "Unexpected end of input detected.";
    const std::string ioError = "I/O Error decompressing gzip file.";
    struct Case {
        const char *name;
        Bytes file;
        int16_t rc;
        std::string first;  // how the first message begins
        size_t bytes;       // delivered
        bool sticks;        // a seek to the start fails the same way
    };
    std::vector<Case> cases = {
        {"whole", whole, 1, "", data.size(), false},
        {"a data byte flipped", flipped, -12, crcMessage, data.size(), true},
        {"wrong CRC-32", badCrc, -12, crcMessage, data.size(), true},
        {"wrong ISIZE", badSize, -13,
         "Length check failed: the data hold 100000 bytes (modulo "
         "2^32), the gzip trailer says 100001.",
         data.size(), true},
        {"cut into the data", Cut(whole, 9), -7, cut, data.size() - 1, false},
    };
    for (size_t n = 1; n <= 8; ++n)
        cases.push_back({"trailer cut short", Cut(whole, n), -7, cut, data.size(), true});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(whole.size() - c.file.size()));
        ScopedRecordingPlatform rec;
        GzFile file(c.file);
        ASSERT_EQ(file.opened(), 0);
        int16_t rc = 0;
        EXPECT_EQ(ReadAll(2880, &rc).size(), c.bytes);
        EXPECT_EQ(rc, c.rc);
        std::vector<std::string> errors = rec->Errors();
        if (c.rc == 1) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].compare(0, c.first.size(), c.first), 0) << errors[0];
        EXPECT_EQ(errors.back(), c.rc == -7 ? ioError : errors[0]);
        rec->Clear();
        EXPECT_EQ(GzSeek(0), c.sticks ? c.rc : 0);
        if (c.sticks) {
            EXPECT_EQ(rec->Errors(), std::vector<std::string>{errors.back()});
        }
    }
}

TEST(GzReader, ConcatenatedMembersReadAsOneStream) {
    // gzip's multi-member files (header and data in two, say) deliver one stream; what
    // follows the last member and is no gzip header ends the data.
    ScopedRecordingPlatform rec;
    const Bytes a = Sample(7000, 1), b = Sample(300000, 2);
    const Bytes both = Concat(a, b);
    GzipOptions named;
    named.name = "second.fit";
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"two members", Concat(Gzip(a), Gzip(b, named))},
        {"two members and zeros", Concat(Concat(Gzip(a), Gzip(b)), Bytes(100, 0))},
    };
    for (const auto &c : cases) {
        GzFile file(c.file);
        for (int32_t step : {1, 7, 2880, 65536}) {
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            ASSERT_EQ(GzSeek(0), 0);
            int16_t rc = 0;
            EXPECT_EQ(ReadAll(step, &rc), both);
            EXPECT_EQ(rc, 1);
        }
        for (int64_t pos : {int64_t(6990), int64_t(200000), int64_t(10)}) {
            ASSERT_EQ(GzSeek(pos), 0);
            uint8_t buf[100];
            int32_t count = 100;
            ASSERT_EQ(GzRead(&count, buf), 0);
            EXPECT_TRUE(std::equal(buf, buf + 100, both.begin() + pos)) << pos;
        }
    }
    EXPECT_TRUE(rec->events.empty());

    // The second member's check is its own.
    Bytes second = Gzip(b);
    second[second.size() - 8] ^= 0x01;
    GzFile file(Concat(Gzip(a), second));
    int16_t rc = 0;
    EXPECT_EQ(ReadAll(2880, &rc), both);
    EXPECT_EQ(rc, -12);
}

TEST(GzReader, TheReadOfTheLastDataChecksTheTrailerAndStaysWhereItWas) {
    // A reader that stops at the end of the data, short of the padding, still has the
    // trailer checked; a good one leaves the reader standing at the padding.
    const Bytes data = Sample(2880 * 5, 9);
    const int64_t dataEnd = 2880 * 4 + 1000;  // the padding: the rest of the last record
    GzipOptions stored;
    stored.level = 0;
    Bytes badCrc = Gzip(data, stored);
    badCrc[badCrc.size() - 8] ^= 0x01;
    const struct {
        const char *name;
        Bytes file;
        int16_t rc;
    } cases[] = {{"good", Gzip(data), 0},
                 {"good, stored", Gzip(data, stored), 0},
                 {"wrong CRC-32", badCrc, -12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        GzFile file(c.file);
        GzSetDataEnd(dataEnd);
        std::vector<uint8_t> buf(static_cast<size_t>(dataEnd));
        ASSERT_EQ(GzSeek(0), 0);
        int32_t count = int32_t(dataEnd);
        EXPECT_EQ(GzRead(&count, buf.data()), c.rc);
        EXPECT_EQ(count, dataEnd);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin()));
        count = 100;
        EXPECT_EQ(GzRead(&count, buf.data()), c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, data.begin() + dataEnd));
            EXPECT_TRUE(rec->events.empty());
        } else {
            EXPECT_EQ(rec->Errors().size(), 2u);  // the check, then the same again: it sticks
        }
    }
}

/*
 * Writes small FITS files, plain or compressed, opens each with a FITSin and checks the returned
 * size, the fields left behind and the exact error messages. Opening reads records of 2880 bytes
 * and passes their 80-character cards to the header parser until END. The size is positive for an
 * image, negative for a complete header without a usable image and 0 when nothing was read or
 * reading failed; a status other than 0 stops further reading. Many tests also compare file and
 * memory slots before and after, which for compressed input needs GzClose first.
 */
#include "fits/fitsin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

const char kNotFits[] = "FITSinRead_buffer: Not FITS image";
const char kParseError[] =
    "FITSin_get_head: Error -1 parsing FITS header; me is not a valid FITS image";

// A file written by the test and a reader of it; the reader is killed with the object.
class HeaderFile {
public:
    explicit HeaderFile(const Bytes &bytes, const std::string &fileName = "image.fit") {
        path_ = dir_.File(fileName);
        WriteBytes(path_, bytes);
        FString *name = MakeFString(path_.c_str());
        in_ = MakeFITSin(name);
        KillFString(name);
    }
    ~HeaderFile() { KillFITSin(in_); }
    FITSin *in() { return in_; }
    const std::string &path() const { return path_; }

private:
    // Declared first so that it is destroyed last: the destructor's body kills the reader before
    // the directory holding its file goes away.
    TempDir dir_;
    std::string path_;
    FITSin *in_ = nullptr;
};

std::vector<std::string> Filler(int n) {
    std::vector<std::string> cards;
    for (int i = 0; i < n; ++i) cards.push_back(Card("COMMENT   filler " + std::to_string(i)));
    return cards;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n must not exceed the size of a, or the range runs past its end.
Bytes Prefix(const Bytes &a, size_t n) { return Bytes(a.begin(), a.begin() + n); }

struct GoodCase {
    const char *name;
    Bytes file;
    int64_t size;
    // Holds the length of every axis in order; pixels is the product of those that count, and size
    // is the header's length in bytes, not the file's.
    std::vector<int32_t> axes;
    int64_t pixels;
};

// Headers that open: sizes by the record holding END, and what was read from them.
std::vector<GoodCase> GoodCases() {
    auto data = [](long long i) { return static_cast<double>(i % 100); };
    // A record holds 36 cards of 80 characters. Two axes take 5 cards, so 30 fillers and END fill
    // it exactly and one more filler opens the next; three axes with 80 fillers and END make 87
    // cards, hence three records. Several of these files end after the header, since opening does
    // not need the pixels. The largest product, (2^31 - 1)^2, is about half of what a signed
    // 64-bit count can hold.
    return {
        {"one small record", MakeFits(16, {5, 4}, data), 2880, {5, 4}, 20},
        // 5 basic cards + 30 + END = 36 cards: END is the last card of record 1.
        {"END is card 36",
         Concat(HeaderBytes(Join(BasicCards(8, {3, 2}), Filler(30))), Bytes(2880, 7)),
         2880,
         {3, 2},
         6},
        {"END is card 37", HeaderBytes(Join(BasicCards(8, {3, 2}), Filler(31))), 5760, {3, 2}, 6},
        // NAXIS2 is the first card of record 2.
        {"axis card in the second record",
         HeaderBytes(Join(Join({LogicalCard("SIMPLE", true), IntCard("BITPIX", 16),
                                IntCard("NAXIS", 2), IntCard("NAXIS1", 10)},
                               Filler(32)),
                          {IntCard("NAXIS2", 20)})),
         5760,
         {10, 20},
         200},
        {"three records",
         HeaderBytes(Join(BasicCards(-32, {2, 2, 2}), Filler(80))),
         8640,
         {2, 2, 2},
         8},
        {"zero and negative lengths of higher axes are skipped",
         HeaderBytes(BasicCards(16, {7, 6, 0, -3})),
         2880,
         {7, 6, 0, -3},
         42},
        {"largest lengths in 64 bits",
         HeaderBytes(BasicCards(8, {2147483647, 2147483647})),
         2880,
         {2147483647, 2147483647},
         2147483647LL * 2147483647LL},
    };
}

void ExpectRead(FITSin *in, const GoodCase &c, int64_t size) {
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(in->status, 0);
    EXPECT_EQ(in->open, 1);
    EXPECT_EQ(in->headerRead, 1);
    EXPECT_EQ(in->naxis, static_cast<int32_t>(c.axes.size()));
    // Entries beyond the last axis must be 0, so code that reads them finds no stray lengths.
    for (int i = 0; i < kMaxAxes; ++i)
        EXPECT_EQ(in->axisLength[i], i < static_cast<int>(c.axes.size()) ? c.axes[i] : 0) << i;
    EXPECT_EQ(in->pixelCount, c.pixels);
}

}  // namespace

TEST(FITSin, HeaderSizeIsTheRecordsUpToEnd) {
    for (const GoodCase &c : GoodCases()) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        // Taken before the reader exists, so the checks after closing show that both kinds of slot
        // went back.
        int files = FileSlotsInUse(), blocks = MemSlotsInUse();
        {
            HeaderFile f(c.file);
            ASSERT_NE(f.in(), nullptr);
            // FITSinOpen runs while the arguments are evaluated; ExpectRead then sees the fields
            // as the open left them.
            ExpectRead(f.in(), c, FITSinOpen(f.in()));
            EXPECT_EQ(f.in()->compressed, 0);
            EXPECT_EQ(FileSlotsInUse(), files + 1);
            FITSinClose(f.in());
            EXPECT_EQ(f.in()->open, 0);
            EXPECT_EQ(f.in()->bufferSlot, 0);
            EXPECT_EQ(FileSlotsInUse(), files);
            EXPECT_EQ(MemSlotsInUse(), blocks);
        }
        EXPECT_TRUE(rec->Errors().empty());
    }
}

TEST(FITSin, GzipFilesAreKnownByTheirFirstBytes) {
    struct Form {
        const char *name;
        GzipOptions options;
    };
    GzipOptions stored;
    stored.level = 0;  // at least as long as the data: the first plain read is a full record
    GzipOptions named;
    named.name = "image.fit";
    named.comment = "a comment";
    named.extra = {1, 2, 3};
    // A name, a comment and an extra field stand between the fixed gzip header and the data, and
    // the reader must step over all three to find the first card.
    for (const Form &form : {Form{"default", {}}, Form{"stored blocks", stored},
                             Form{"name, comment and extra field", named}}) {
        for (const GoodCase &c : GoodCases()) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            ScopedRecordingPlatform rec;
            int files = FileSlotsInUse(), blocks = MemSlotsInUse();
            Bytes gz = Gzip(c.file, form.options);
            if (form.options.level == 0) {
                EXPECT_GT(gz.size(), 2880u);
            }
            {
                // The name gives no hint of compression, so the gzip form has to be found from the
                // content.
                HeaderFile f(gz, "plain-looking.fit");
                ExpectRead(f.in(), c, FITSinOpen(f.in()));
                EXPECT_EQ(f.in()->compressed, 1);
                FITSinClose(f.in());
                EXPECT_EQ(FileSlotsInUse(), files);
            }
            GzClose();  // the reader keeps its history window until then
            EXPECT_EQ(MemSlotsInUse(), blocks);
            EXPECT_TRUE(rec->Errors().empty());
        }
    }
}

TEST(FITSin, SmallGzipFileOpens) {
    ScopedRecordingPlatform rec;
    Bytes gz = Gzip(HeaderBytes(BasicCards(16, {3, 3})), {});
    // The whole file is shorter than one record, so the first plain read comes up short. For a
    // plain file that would mean "Not FITS image"; here the gzip bytes must be noticed first.
    ASSERT_LT(gz.size(), 2880u);
    {
        HeaderFile f(gz, "small.fiz");
        EXPECT_EQ(FITSinOpen(f.in()), 2880);
        EXPECT_EQ(f.in()->status, 0);
        EXPECT_EQ(f.in()->compressed, 1);
        EXPECT_EQ(f.in()->pixelCount, 9);
    }
    GzClose();
    EXPECT_TRUE(rec->Errors().empty());
}

TEST(FITSin, BadHeadersFailWithTheirMessage) {
    struct Row {
        const char *name;
        Bytes file;
        int32_t status;
        int64_t size;
        std::vector<std::string> errors;
    };
    const std::vector<std::string> simple = {LogicalCard("SIMPLE", true), IntCard("BITPIX", 16)};
    // 5 + 40 cards and END make 46, so END lies in the second record. Cutting at 4000 bytes leaves
    // the first record whole and 1120 bytes of the second.
    Bytes twoRecords = HeaderBytes(Join(BasicCards(16, {4, 4}), Filler(40)));
    // In these rows status 4 means that a full record could not be had before END, -1 that the
    // parser refused a card, and 1 that the header is complete but describes no usable image. That
    // last case gives the header's length with a minus sign, -2880, where the other failures give
    // 0. A header with one axis opens, and cards after END are not read, so NAXIS2 stays 2 in that
    // row.
    const Row rows[] = {
        {"empty file", {}, 4, 0, {kNotFits}},
        {"shorter than a record",
         Prefix(HeaderBytes(BasicCards(16, {4, 4})), 2000),
         4,
         0,
         {kNotFits}},
        {"no END before the end of the file",
         HeaderBytes(BasicCards(16, {4, 4}), false),
         4,
         0,
         {kNotFits}},
        {"second record cut short", Prefix(twoRecords, 4000), 4, 0, {kNotFits}},
        {"first card not SIMPLE",
         HeaderBytes({IntCard("BITPIX", 16), IntCard("NAXIS", 0)}),
         -1,
         0,
         {"FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)", kParseError}},
        {"SIMPLE = F",
         HeaderBytes({LogicalCard("SIMPLE", false), IntCard("NAXIS", 0)}),
         -1,
         0,
         {"FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)", kParseError}},
        {"binary zeros",
         Bytes(2880, 0),
         -1,
         0,
         {"FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)", kParseError}},
        {"NAXIS missing",
         HeaderBytes(simple),
         1,
         -2880,
         {"FITSin_get_head: no NAXIS keyword - not FITS?"}},
        {"NAXIS = 0 and nothing after",
         HeaderBytes(BasicCards(16, {})),
         1,
         -2880,
         {"FITSin_get_head: Not Image FITS - FILE holds no image: NAXIS = 0 and no image "
          "extension follows"}},
        {"NAXIS = 1: a strip", HeaderBytes(BasicCards(16, {512})), 0, 2880, {}},
        {"NAXIS1 = 0",
         HeaderBytes(BasicCards(16, {0})),
         1,
         -2880,
         {"FITSin_get_head: Not Image FITS - dimension 0 0"}},
        {"negative NAXIS1",
         HeaderBytes(BasicCards(16, {-5, 256})),
         1,
         -2880,
         {"FITSin_get_head: Not Image FITS - dimension -5 256"}},
        {"NAXIS2 = 0",
         HeaderBytes(BasicCards(16, {512, 0})),
         1,
         -2880,
         {"FITSin_get_head: Not Image FITS - dimension 512 0"}},
        {"NAXIS2 after END",
         HeaderBytes(Join(BasicCards(16, {512, 2}), {"END", IntCard("NAXIS2", 9)})),
         0,
         2880,
         {}},
        {"pixel count beyond 64 bits",
         HeaderBytes(BasicCards(16, {2147483647, 2147483647, 2147483647})),
         1,
         -2880,
         {"FITSin_get_head: Image too large - the 3 axis lengths give more than 2^63 pixels"}},
        {"BITPIX as a text",
         HeaderBytes(
             {LogicalCard("SIMPLE", true), StringCard("BITPIX", "16"), IntCard("NAXIS", 2)}),
         -1,
         0,
         {"FITShead:eat_card: BITPIX = '16      ' is not an integer", kParseError}},
        {"BITPIX without a value",
         HeaderBytes({LogicalCard("SIMPLE", true), Card("BITPIX  ="), IntCard("NAXIS", 2)}),
         -1,
         0,
         {"FITShead:eat_card: BITPIX =  is not an integer", kParseError}},
        {"eleven axes",
         HeaderBytes(Join(simple, {IntCard("NAXIS", 11)})),
         -1,
         0,
         {"FITShead:eat_card: NAXIS = 11 is not supported (0 to 10 axes)", kParseError}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        int files = FileSlotsInUse(), blocks = MemSlotsInUse();
        {
            HeaderFile f(r.file);
            EXPECT_EQ(FITSinOpen(f.in()), r.size);
            EXPECT_EQ(f.in()->status, r.status);
            EXPECT_EQ(f.in()->compressed, 0);
            // The path is known only once the file is made, so the table writes FILE and the loop
            // puts the path in.
            std::vector<std::string> errors = r.errors;  // FILE: the file's path
            for (std::string &e : errors)
                if (e.find("FILE") != std::string::npos) e.replace(e.find("FILE"), 4, f.path());
            EXPECT_EQ(rec->Errors(), errors);
            // After a failed read the buffer is given back at once, while the reader still exists.
            if (r.status == 4) {
                EXPECT_EQ(f.in()->bufferSlot, 0);
            }
        }
        // FITSinClose was not called: killing the reader must give back whatever it still held.
        EXPECT_EQ(FileSlotsInUse(), files);
        EXPECT_EQ(MemSlotsInUse(), blocks);
    }
}

TEST(FITSin, BadGzipStreamsFailAsNotFits) {
    Bytes header = HeaderBytes(Join(BasicCards(16, {64, 64}), Filler(60)));
    Bytes file = Concat(header, EncodeValues(16, std::vector<double>(64 * 64, 5)));
    Bytes gz = Gzip(file);
    Bytes badBlockType = gz;
    // Bit 0 of this byte marks the last block and bits 1 and 2 hold the type. Setting both type
    // bits gives 3, which deflate reserves, whatever type was there before.
    badBlockType[10] |= 0x06;  // the first block header (just after the 10-byte member header)
    GzipOptions stored;
    stored.level = 0;
    Bytes storedGz = Gzip(header, stored);
    Bytes badLength = storedGz;
    // With level 0 the data starts with a stored block: its header byte at 10, LEN at 11 and 12,
    // NLEN at 13 and 14.
    badLength[13] ^= 0xFF;  // NLEN no longer the complement of LEN
    const std::string endOfInput = "Unexpected end of input detected.";
    const std::string ioError = "I/O Error decompressing gzip file.";
    struct Row {
        const char *name;
        Bytes file;
        int32_t status;
        std::vector<std::string> errors;
    };
    // When the stream itself is damaged, the decompressor's messages come first and the FITS
    // reader's follows. A sound stream that merely ends too early gives the reader's message
    // alone, just as a plain file does. In the row named "not deflate" the third byte is the
    // method, 7 where deflate has 8.
    const Row rows[] = {
        {"cut short", Prefix(gz, gz.size() / 4), 4, {endOfInput, ioError, kNotFits}},
        {"cut inside a stored block", Prefix(storedGz, 3000), 4, {endOfInput, ioError, kNotFits}},
        {"bad block type", badBlockType, 4, {"Bad block type 3.", kNotFits}},
        {"stored block length damaged",
         badLength,
         4,
         {"Data could not be decompressed.", kNotFits}},
        {"magic bytes only", {0x1F, 0x8B}, 4, {endOfInput, ioError, kNotFits}},
        {"not deflate",
         {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3},
         4,
         {"Compression method 7 is not supported.", kNotFits}},
        {"stream shorter than a record", Gzip(Bytes(1000, ' ')), 4, {kNotFits}},
        {"no END in the stream", Gzip(HeaderBytes(BasicCards(16, {4, 4}), false)), 4, {kNotFits}},
        {"compressed header not SIMPLE",
         Gzip(HeaderBytes({IntCard("NAXIS", 2)})),
         -1,
         {"FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)", kParseError}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        int files = FileSlotsInUse(), blocks = MemSlotsInUse();
        {
            HeaderFile f(r.file, "image.fiz");
            EXPECT_EQ(FITSinOpen(f.in()), 0);
            EXPECT_EQ(f.in()->status, r.status);
            // The file still counts as compressed after a failure, even with nothing but the two
            // magic bytes.
            EXPECT_EQ(f.in()->compressed, 1);
            EXPECT_EQ(rec->Errors(), r.errors);
        }
        // Must come before the memory check, since the decompressor's window would count as a slot
        // in use.
        GzClose();
        EXPECT_EQ(FileSlotsInUse(), files);
        EXPECT_EQ(MemSlotsInUse(), blocks);
    }
}

TEST(FITSin, MissingFileFailsToOpen) {
    ScopedRecordingPlatform rec;
    TempDir dir;
    std::string path = dir.File("absent.fit");
    FString *name = MakeFString(path.c_str());
    FITSin *in = MakeFITSin(name);
    KillFString(name);
    // Counted with the reader already made and compared after it is killed, so the reader takes no
    // slot until a file is open.
    int files = FileSlotsInUse(), blocks = MemSlotsInUse();
    EXPECT_EQ(FITSinOpen(in), 0);
    EXPECT_EQ(in->status, 1);
    EXPECT_EQ(in->open, 0);
    EXPECT_EQ(rec->Errors(), std::vector<std::string>({"FITSinOpen: Error opening file " + path}));
    FITSinClose(in);  // not open: nothing
    // Closing does not wipe out the reason for the failure.
    EXPECT_EQ(in->status, 1);
    KillFITSin(in);
    EXPECT_EQ(FileSlotsInUse(), files);
    EXPECT_EQ(MemSlotsInUse(), blocks);
}

TEST(FITSin, StartValuesAndNullArguments) {
    EXPECT_EQ(MakeFITSin(nullptr), nullptr);
    KillFITSin(nullptr);
    EXPECT_EQ(FITSinOpen(nullptr), 0);
    FITSinClose(nullptr);
    FITSinRead_buffer(nullptr);
    EXPECT_EQ(FITSin_get_head(nullptr), 0);

    HeaderFile f(HeaderBytes(BasicCards(16, {4, 4})));
    FITSin *in = f.in();
    EXPECT_EQ(in->cardIndex, 999);
    EXPECT_EQ(in->firstRecord, 1);
    EXPECT_EQ(in->open, 0);
    EXPECT_EQ(in->status, 0);
    EXPECT_STREQ(in->name->data, f.path().c_str());
    EXPECT_STREQ(in->messageName->data, f.path().c_str());
    // Equal texts but two separate strings, so a change to one name leaves the other alone.
    EXPECT_NE(in->name, in->messageName);
    FITSinRead_card(in, nullptr);
}

TEST(FITSin, ReadingStopsOnceFailed) {
    ScopedRecordingPlatform rec;
    HeaderFile f(HeaderBytes(BasicCards(16, {4, 4})));
    FITSin *in = f.in();
    FString *card = MakeFString("untouched");
    FITSinRead_card(in, card);  // not open
    // Reading without an open file sets the status and leaves the card as it was, but reports
    // nothing. The message checked below comes from FITSin_get_head, which refuses to start once
    // the status is not 0.
    EXPECT_EQ(in->status, 3);
    EXPECT_STREQ(card->data, "untouched");
    EXPECT_EQ(FITSin_get_head(in), 0);
    EXPECT_EQ(in->headerRead, 0);
    EXPECT_EQ(rec->Errors(),
              std::vector<std::string>({"FITSin_get_head: FITS error condition exists"}));
    KillFString(card);
}

TEST(FITSin, HeaderIsReadOnceAndCardsComeInOrder) {
    ScopedRecordingPlatform rec;
    HeaderFile f(HeaderBytes(Join(BasicCards(16, {4, 4}), Filler(40))));
    FITSin *in = f.in();
    // 5 + 40 cards and END need two records, so the header has a boundary to cross further down.
    EXPECT_EQ(FITSinOpen(in), 5760);
    // A returned 0 is not always a failure: here nothing new was read, and the status of 0 tells
    // the two apart.
    EXPECT_EQ(FITSinOpen(in), 0);  // already open
    EXPECT_EQ(FITSin_get_head(in), 0);
    EXPECT_EQ(in->status, 0);
    FITSinClose(in);
    EXPECT_EQ(FITSinOpen(in), 0);  // opened again: the header is not read twice
    EXPECT_EQ(in->status, 0);
    EXPECT_EQ(in->open, 1);
    // The cards of the open file follow one another across records.
    FString *card = MakeBlankFString(80);
    // The second open did not read the header, so the file still stands at its start and the first
    // card is SIMPLE.
    FITSinRead_card(in, card);
    EXPECT_EQ(std::string(card->data), Card("SIMPLE  =                    T"));
    FITSinRead_card(in, card);
    EXPECT_EQ(std::string(card->data), IntCard("BITPIX", 16));
    // Jumps to the last card of the record in the buffer. Cards count from 0 and the basic ones
    // take 0 to 4, so card 35 is filler 30. The next read must fetch the second record, return its
    // first card, filler 31, and leave the index at 1.
    in->cardIndex = 35;
    FITSinRead_card(in, card);
    EXPECT_EQ(std::string(card->data), Filler(31)[30]);
    FITSinRead_card(in, card);  // first card of the next record
    EXPECT_EQ(std::string(card->data), Filler(32)[31]);
    EXPECT_EQ(in->cardIndex, 1);
    KillFString(card);
    EXPECT_TRUE(rec->Errors().empty());
}

TEST(FITSin, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    // A FIFO with no writer would block an ordinary open for ever.
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo.fit").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.fit"));
    std::filesystem::create_symlink(dir.File("folder.fit"), dir.File("link.fit"));
    struct Row {
        const char *name;
        std::string path, message;
    };
    // A link is judged by what it points to, but the message names the path that was asked for.
    // The device matters because /dev/zero never ends, so reading it to the end would not finish.
    const Row rows[] = {
        {"FIFO", dir.File("fifo.fit"), dir.File("fifo.fit") + " is not a regular file"},
        {"device", "/dev/zero", "/dev/zero is not a regular file"},
        {"directory", dir.File("folder.fit"), dir.File("folder.fit") + " is a directory"},
        {"link to a directory", dir.File("link.fit"), dir.File("link.fit") + " is a directory"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        FString *name = MakeFString(r.path.c_str());
        FITSin *in = MakeFITSin(name);
        KillFString(name);
        EXPECT_EQ(FITSinOpen(in), 0);
        EXPECT_EQ(in->status, 1);
        // Exactly one message: the specific reason takes the place of the general "Error opening
        // file".
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{r.message});
        KillFITSin(in);
        // An absolute 0, not a comparison with an earlier count, so this also relies on no other
        // test leaving a file open.
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(FITSin, HeaderWithoutEndStopsAtTheBound) {
    // More records than the bound, none of them with END: plain and compressed alike stop
    // there instead of reading on to the end of the file.
    Bytes header = HeaderBytes(Join(BasicCards(16, {4, 4}),
                                    std::vector<std::string>(36 * kMaxHeaderRecords, Card(""))),
                               false);
    // Five basic cards and 36 blank ones for each allowed record spill into one record more than
    // the bound. The END added here would let a reader without the bound succeed, so the test
    // would notice if the bound were gone.
    header = Concat(header, HeaderBytes(BasicCards(16, {4, 4})));  // an END too late
    // The bound of 30000 records means more than 86 million bytes, so the quickest level keeps the
    // test short.
    GzipOptions fast;
    fast.level = 1;
    const struct {
        const char *name;
        Bytes file;
    } rows[] = {{"plain", header}, {"gzip", Gzip(header, fast)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        HeaderFile f(r.file);
        EXPECT_EQ(FITSinOpen(f.in()), 0);
        // The bound has its own status, apart from the 4 of a file that ends before END.
        EXPECT_EQ(f.in()->status, 5);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{"No END card in the first 30000 header "
                                                          "records of " +
                                                          f.path()});
    }
    // Once is enough, after both readers are gone; it releases the decompressor's window for the
    // tests that follow.
    GzClose();
}

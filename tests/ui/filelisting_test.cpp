/*
 * Writes small files to a temporary folder and compares the text built from them, byte for byte,
 * with what a reader should see. FITS headers come out as one line for each card, with a title
 * line before each HDU when there are several, and other files come out as text with CR LF line
 * ends. Plain and gzip copies must give the same listing. Because file slots, memory slots and the
 * gzip reader are shared by the whole program, several tests also count the slots to prove that a
 * listing, finished or failed, gives back what it took.
 */
#include "ui/filelisting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

Bytes Of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The listing of cards: each one a line ended by CR LF.
std::string CardLines(const std::vector<std::string> &cards) {
    std::string out;
    for (const std::string &c : cards) out += c + "\r\n";
    return out;
}

// SIMPLE, BITPIX, NAXIS, then COMMENT cards up to `count` cards, the last of them END.
std::vector<std::string> HeaderOf(int count) {
    // The loop stops one short of count because END is added elsewhere: HeaderOf(40) returns 39
    // cards. The number in each COMMENT is its place counted from 1, so a lost, doubled or
    // misplaced card shows up in the comparison.
    std::vector<std::string> cards = BasicCards(16, {});
    while (static_cast<int>(cards.size()) < count - 1)
        cards.push_back(Card("COMMENT card " + std::to_string(cards.size() + 1)));
    return cards;
}

// Completes the expected cards, since HeaderBytes() writes END into the file by itself unless its
// second argument is false. The list is taken by value, so the caller's own copy stays without END
// and can still be passed to HeaderBytes().
std::vector<std::string> WithEnd(std::vector<std::string> cards) {
    cards.push_back(Card("END"));
    return cards;
}

// The bytes to write to disk and the exact text they must be listed as; name only labels a
// failure.
struct ListingCase {
    const char *name;
    Bytes file;
    std::string listing;
};

}  // namespace

TEST(FileListing, ListsFitsHeadersAndTextFiles) {
    // 40 cards of 80 bytes are 3200 bytes, so END lies in the second 2880-byte record and reading
    // must go on past the first.
    std::vector<std::string> forty = HeaderOf(40);
    Bytes fortyFile = HeaderBytes(forty);
    fortyFile.resize(fortyFile.size() + 2880, 'x');  // data after the header is not listed

    std::vector<std::string> odd = BasicCards(8, {});
    odd.push_back(Card(std::string("COMMENT tab\there, high \xE9\xFF, back\\slash, del \x7F.")));
    std::vector<std::string> oddShown = odd;
    // Index 3 is the added card, behind the three basic ones. Each replaced byte becomes exactly
    // one blank, so the card keeps its 80 columns.
    oddShown[3] = Card("COMMENT tab here, high   , back slash, del  .");

    // A header that runs out inside the second record without END: only the bytes that
    // are there, the cut card as a short line.
    std::vector<std::string> noEnd = HeaderOf(37);  // 36 cards, no END
    // 36 cards of 80 bytes fill the first record exactly. The second record then holds only the
    // tail, one whole card and 10 bytes of the next.
    Bytes cutFile = HeaderBytes(noEnd, false);
    std::string tail = Card("COMMENT in the second record") + "0123456789";
    cutFile.insert(cutFile.end(), tail.begin(), tail.end());
    std::vector<std::string> cutShown = noEnd;
    cutShown.push_back(Card("COMMENT in the second record"));
    cutShown.push_back("0123456789");

    // The first word looks like FITS, but the file is shorter than one 2880-byte record, so it is
    // treated as text and its lines are not cut into cards.
    std::string shortFits = "SIMPLE  =                    T\nEND\n";
    // The CR ending the first record stands before the LF that begins the second.
    std::string acrossBlocks = std::string(2879, 'a') + "\r\nb\n";

    // The case with a CR at a record's end needs the last byte remembered from one block to the
    // next; judged by its own block alone, the LF would get a second CR. The NUL case gives its
    // length, 7, because a string built from the bare literal would already end at the NUL.
    const ListingCase cases[] = {
        {"40 cards: two records read, the blank cards after END not shown", fortyFile,
         CardLines(WithEnd(forty))},
        {"tab, bytes above 0x7E, DEL and backslash shown as blanks", HeaderBytes(odd),
         CardLines(WithEnd(oddShown))},
        {"header cut short inside a record", cutFile, CardLines(cutShown)},
        {"LF line ends get CR LF", Of("one\ntwo\n\nthree"), "one\r\ntwo\r\n\r\nthree"},
        {"CR LF line ends unchanged", Of("one\r\ntwo\r\n"), "one\r\ntwo\r\n"},
        {"a lone CR stays, a first byte LF gets its CR", Of("\nab\rcd"), "\r\nab\rcd"},
        {"CR at the end of a record counts for the LF after it", Of(acrossBlocks),
         std::string(2879, 'a') + "\r\nb\r\n"},
        {"a short file beginning SIMPLE is text", Of(shortFits),
         "SIMPLE  =                    T\r\nEND\r\n"},
        {"text keeps tabs and high bytes", Of("a\tb\xE9\n"), "a\tb\xE9\r\n"},
        {"the text ends at a NUL byte", Of(std::string("abc\0def", 7)), "abc"},
        {"empty file", Bytes(), ""},
        {"gzip FITS is listed by cards", Gzip(fortyFile), CardLines(WithEnd(forty))},
        {"gzip text shorter than a record", Gzip(Of("gz\ntext\n")), "gz\r\ntext\r\n"},
        {"gzip text of several records", Gzip(Of(std::string(3000, 'z') + "\n")),
         std::string(3000, 'z') + "\r\n"},
        {"gzip of nothing", Gzip(Bytes()), ""},
    };
    TempDir dir;
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform platform;
        // Every case reuses this one name without a suffix, so gzip data has to be recognised by
        // content.
        std::string path = dir.File("listed");
        WriteBytes(path, c.file);
        GzClose();  // a reader left open by an earlier test would hold a memory slot
        int memBefore = MemSlotsInUse();
        // The old value must be gone even when the file lists nothing, as with the empty file.
        std::string text = "stale";
        EXPECT_EQ(BuildFileListing(path.c_str(), &text), 1);
        EXPECT_EQ(text, c.listing);
        EXPECT_TRUE(platform->events.empty());
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(MemSlotsInUse(), memBefore);  // the blocks and the gzip reader released
    }
}

TEST(FileListing, HeadersAreListedWholeAndTextIsCutWithALineSayingSo) {
    // The 828 cards before END fill 23 records of 36 cards exactly, so END opens a record of its
    // own.
    std::vector<std::string> many = HeaderOf(829);  // 828 cards and END: 23 records
    std::string big(kListingLimit + 5000, 'q');
    // The notice begins with its own CR LF because the limit can fall in the middle of a line, as
    // it does in this text without line ends.
    const std::string cut = std::string("\r\n") + kListingCutLine + "\r\n";
    const ListingCase cases[] = {
        {"829 cards", HeaderBytes(many), CardLines(WithEnd(many))},
        {"text past the limit", Of(big), big.substr(0, kListingLimit) + cut},
        {"gzip text past the limit", Gzip(Of(big)), big.substr(0, kListingLimit) + cut},
    };
    TempDir dir;
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File("long");
        WriteBytes(path, c.file);
        std::string text;
        EXPECT_EQ(BuildFileListing(path.c_str(), &text), 1);
        EXPECT_EQ(text.size(), c.listing.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts; the size
        // check before it still gives a useful number.
        EXPECT_TRUE(text == c.listing);
    }
}

TEST(FileListing, EveryHduIsListedAfterALineNamingIt) {
    std::vector<std::string> primary = {LogicalCard("SIMPLE", true), IntCard("BITPIX", 8),
                                        IntCard("NAXIS", 0), LogicalCard("EXTEND", true)};
    std::vector<std::string> image = {StringCard("XTENSION", "IMAGE"),
                                      IntCard("BITPIX", -32),
                                      IntCard("NAXIS", 2),
                                      IntCard("NAXIS1", 30),
                                      IntCard("NAXIS2", 40),
                                      IntCard("PCOUNT", 0),
                                      IntCard("GCOUNT", 1),
                                      StringCard("EXTNAME", "SCI")};
    // With these the image has 68 cards and END, more than the 36 of one record, so its header
    // takes two records and the data start only after both.
    for (int i = 0; i < 60; ++i) image.push_back(Card("HISTORY line " + std::to_string(i)));
    std::vector<std::string> table = {StringCard("XTENSION", "BINTABLE"),
                                      IntCard("BITPIX", 8),
                                      IntCard("NAXIS", 2),
                                      IntCard("NAXIS1", 4),
                                      IntCard("NAXIS2", 3),
                                      IntCard("PCOUNT", 0),
                                      IntCard("GCOUNT", 1)};
    // In records the file is 1 for the primary, 2 for the image's header, 2 for its 30 x 40 x 4 =
    // 4800 data bytes, 1 for the table's header and 1 for its data: 7 in all.
    Bytes file = HeaderBytes(primary);
    for (const Bytes &part : {HeaderBytes(image), PadToRecords(Bytes(30 * 40 * 4, 1)),
                              HeaderBytes(table), PadToRecords(Bytes(12, 2))})
        file.insert(file.end(), part.begin(), part.end());
    const std::string listed = "---- HDU 0  -  PRIMARY  no data  BITPIX 8 ----\r\n" +
                               CardLines(WithEnd(primary)) +
                               "---- HDU 1  SCI  IMAGE  30 x 40  BITPIX -32 ----\r\n" +
                               CardLines(WithEnd(image)) +
                               "---- HDU 2  -  BINTABLE  4 x 3  BITPIX 8 ----\r\n" +
                               CardLines(WithEnd(table));
    // Dropping 3 of the 7 records leaves the primary, the image's whole header and 2880 of its
    // 4800 data bytes. Although that header is complete, its cards are not listed: the message
    // takes the place of both title and cards.
    Bytes cut = file;
    // The table's header and data gone, and part of the image's data: the walk stops at
    // the image, whose data run past the end.
    cut.resize(cut.size() - 3 * 2880);
    const ListingCase cases[] = {
        {"plain", file, listed},
        {"gzip", Gzip(file), listed},
        {"a chain cut short", cut,
         "---- HDU 0  -  PRIMARY  no data  BITPIX 8 ----\r\n" + CardLines(WithEnd(primary)) +
             "---- HDU 1 of FILE: its 4800 data bytes run past the end of the file ----\r\n"},
    };
    TempDir dir;
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform platform;
        std::string path = dir.File("mef.fits");
        WriteBytes(path, c.file);
        std::string text, want = c.listing;
        // The message names the file, whose path is known only once the temporary folder exists,
        // so the table carries the word FILE in its place.
        if (want.find("FILE") != std::string::npos) want.replace(want.find("FILE"), 4, path);
        EXPECT_EQ(BuildFileListing(path.c_str(), &text), 1);
        EXPECT_EQ(text, want);
        std::string named;  // a name that picks a HDU lists its whole file
        EXPECT_EQ(BuildFileListing((path + "[1]").c_str(), &named), 1);
        EXPECT_EQ(named, want);
        EXPECT_TRUE(platform->Errors().empty());
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(FileListing, FailuresLeaveTheBoxEmptyAndReleaseEverything) {
    TempDir dir;
    int calls = 0;
    // Counts calls and ignores the text: after a failure nothing may be put in the box, not even
    // an empty string.
    auto put = [&calls](const char *) { ++calls; };
    {
        SCOPED_TRACE("missing file");
        ScopedRecordingPlatform platform;
        EXPECT_EQ(FillFileListing(dir.File("none").c_str(), put), 0);
        EXPECT_EQ(FillFileListing(nullptr, put), 0);
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(platform->events.empty());
    }
    std::string path = dir.File("text");
    WriteText(path, "text\n");
    {
        SCOPED_TRACE("no memory slot for the block");
        ScopedRecordingPlatform platform;
        // Takes every free memory slot, so the listing's own request must fail after the file
        // itself could be opened. The slots are freed at the end of the block, since later tests
        // need them.
        std::vector<int16_t> taken;
        while (MemSlotsInUse() < kMemSlots) taken.push_back(MemAlloc(16));
        EXPECT_EQ(FillFileListing(path.c_str(), put), 0);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(MemSlotsInUse(), kMemSlots);
        EXPECT_EQ(FileSlotsInUse(), 0);
        for (int16_t s : taken) MemFree(s);
    }
    {
        SCOPED_TRACE("gzip stream that cannot be started");
        ScopedRecordingPlatform platform;
        Bytes bad = Gzip(Of("SIMPLE  =                    T"));
        // The gzip format uses 8, deflate, here; any other value has to be refused before data are
        // unpacked.
        bad[2] = 9;  // compression method
        WriteBytes(path, bad);
        GzClose();
        int memBefore = MemSlotsInUse();
        std::string text = "stale";
        // Unlike a missing file, this returns 1: the listing counts as made but is empty, and the
        // reason goes out as an error message.
        EXPECT_EQ(BuildFileListing(path.c_str(), &text), 1);
        EXPECT_EQ(text, "");
        EXPECT_EQ(platform->Errors(),
                  std::vector<std::string>{"Compression method 9 is not supported."});
        EXPECT_EQ(MemSlotsInUse(), memBefore);
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(FileListing, BoxTextHasNewlineLineEnds) {
    // Only a CR directly before an LF is dropped. The lone CR between c and d stays, and so does
    // the last one, which follows its LF.
    EXPECT_EQ(ListingWithNewlines("a\r\nb\r\n\r\nc\rd\n\r"), "a\nb\n\nc\rd\n\r");
}

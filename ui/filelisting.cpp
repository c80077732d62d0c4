#include "ui/filelisting.h"

#include <cstring>

#include "fits/fstring.h"
#include "fits/hdu.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"

const char kListingCutLine[] = "---- The listing is cut here: the file goes on past 16 MiB ----";

namespace {

constexpr int kCardBytes = 80;

// Where the next block comes from: the file itself or, for a gzip file, the reader.
struct BlockSource {
    int16_t fileSlot = 0;
    bool gzip = false;
    bool gzipAtEnd = false;  // the reader said the data ended; nothing more comes

    int64_t Next(uint8_t *block) {
        if (!gzip) return FileRead(fileSlot, block, kListingBlockSize);
        if (gzipAtEnd) return 0;
        int32_t count = static_cast<int32_t>(kListingBlockSize);
        int16_t rc = GzRead(&count, block);
        if (rc < 0) return 0;
        // The end comes with the last bytes delivered; a later call would repeat the count.
        if (rc == 1) gzipAtEnd = true;
        return count;
    }
};

// The listing as it grows. Text stops at the limit; FITS cards are never cut.
struct Output {
    std::string text;
    bool cut = false;  // the limit was reached: the cut line ends the listing
    // Adds one character of a text file; true once the listing has reached its limit.
    bool Put(char c) {
        text += c;
        if (static_cast<int64_t>(text.size()) < kListingLimit) return false;
        cut = true;
        return true;
    }
    // One card as a line: bytes outside 0x20..0x7E and backslashes as blanks.
    void Card(const uint8_t *card, int64_t bytes) {
        for (int64_t i = 0; i < bytes; ++i) {
            uint8_t b = card[i];
            text += (b < 0x20 || b > 0x7E || b == '\\') ? ' ' : static_cast<char>(b);
        }
        text += "\r\n";
    }
    void Line(const std::string &line) {
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += line + "\r\n";
    }
};

// The cards of one block; a short block has its last card cut where the bytes end. True
// at END.
bool ListCards(const uint8_t *block, int64_t n, Output *o) {
    for (int64_t start = 0; start < n; start += kCardBytes) {
        const uint8_t *card = block + start;
        int64_t bytes = n - start < kCardBytes ? n - start : kCardBytes;
        o->Card(card, bytes);
        if (bytes >= 8 && std::memcmp(card, "END     ", 8) == 0) return true;
    }
    return false;
}

// The bytes of one block with CR LF line ends; *previous is the file's byte before it.
bool ListText(const uint8_t *block, int64_t n, int *previous, Output *o) {
    for (int64_t i = 0; i < n; ++i) {
        uint8_t b = block[i];
        if (b == '\n' && *previous != '\r' && o->Put('\r')) return true;
        *previous = b;
        if (o->Put(static_cast<char>(b))) return true;
    }
    return false;
}

struct Chain {
    Output *out;
    bool first = true;
};

bool ListHdu(const HduInfo &info, const std::string &cards, void *context) {
    Chain *chain = static_cast<Chain *>(context);
    Output *o = chain->out;
    if (static_cast<int64_t>(o->text.size()) >= kListingLimit) {
        o->cut = true;
        return false;
    }
    o->Line(HduListingLine(info));
    for (size_t at = 0; at + kCardBytes <= cards.size(); at += kCardBytes) {
        const uint8_t *card = reinterpret_cast<const uint8_t *>(cards.data()) + at;
        o->Card(card, kCardBytes);
        if (std::memcmp(card, "END     ", 8) == 0) break;
    }
    return true;
}

// After a primary header that ended with END: the headers of the extensions that follow,
// each after its line; the primary's own lines get theirs first when there is any.
void ListExtensions(const BlockSource &source, int64_t fileBytes, const std::string &path,
                    Output *o) {
    std::string primaryCards;
    size_t end = o->text.size();
    // The primary's cards again, from the listing: 80 characters and CR LF each.
    for (size_t at = 0; at + kCardBytes + 2 <= end; at += kCardBytes + 2)
        primaryCards.append(o->text, at, kCardBytes);
    HduInfo primary;
    std::string problem;
    if (DescribeHdu(primaryCards, 0, 0, &primary, &problem) != 0) return;
    HduSource hdus;
    hdus.fileSlot = source.fileSlot;
    hdus.gzip = source.gzip;
    hdus.fileBytes = source.gzip ? -1 : fileBytes;
    std::string cards;
    int64_t next = HduEnd(primary);
    if (next < 0 || ReadHduHeader(hdus, next, &cards, &problem) == kHduNoMore) return;

    Output rest;
    Chain chain{&rest};
    rest.text.reserve(o->text.size());
    int32_t rc = WalkHdus(hdus, path, next, 1, ListHdu, &chain, &problem);
    o->text = HduListingLine(primary) + "\r\n" + o->text;
    o->text += rest.text;
    if (rc != 0) o->Line("---- " + problem + " ----");
    o->cut = rest.cut;
}

}  // namespace

int16_t FillFileListing(const char *path, const std::function<void(const char *text)> &put) {
    // A name that picks a HDU lists its file, every HDU of it.
    std::string filePath, problem;
    HduSelector selector;
    if (path && SplitHduName(path, &filePath, &selector, &problem) == 0) path = filePath.c_str();
    FString *name = MakeFString(path);
    int16_t file = name ? FileOpenRead(name) : 0;
    KillFString(name);
    if (file <= 0 || file > kFileSlots) return 0;

    int16_t inSlot = MemAlloc(kListingBlockSize);
    uint8_t *block = static_cast<uint8_t *>(MemLock(inSlot));
    if (!block) {
        MemFree(inSlot);
        FileClose(file);
        return 0;
    }

    BlockSource source;
    source.fileSlot = file;
    int64_t n = FileRead(file, block, kListingBlockSize);
    bool gzipOpened = false;
    if (n >= 2 && block[0] == 0x1F && block[1] == 0x8B) {
        source.gzip = true;
        n = 0;
        if (FileSeek(file, 0) == 1) {
            gzipOpened = true;
            if (GzOpen(file) == 0 && GzSeek(0) == 0) n = source.Next(block);
        }
    }
    bool fits = n == kListingBlockSize && std::memcmp(block, "SIMPLE  =     ", 14) == 0;

    Output o;
    int previous = -1;  // no byte before the first
    bool ended = false;
    while (n > 0) {
        bool stop = fits ? (ended = ListCards(block, n, &o)) : ListText(block, n, &previous, &o);
        if (stop) break;
        n = source.Next(block);
    }
    if (fits && ended) ListExtensions(source, FileLength(file), path, &o);
    if (o.cut) o.Line(kListingCutLine);
    FileClose(file);
    if (gzipOpened) GzClose();

    put(o.text.c_str());
    MemUnlock(inSlot);
    MemFree(inSlot);
    return 1;
}

int16_t BuildFileListing(const char *path, std::string *text) {
    text->clear();
    return FillFileListing(path, [text](const char *listing) { *text = listing; });
}

std::string ListingWithNewlines(const std::string &listing) {
    std::string out;
    out.reserve(listing.size());
    for (size_t i = 0; i < listing.size(); ++i)
        if (!(listing[i] == '\r' && i + 1 < listing.size() && listing[i + 1] == '\n'))
            out += listing[i];
    return out;
}

std::string HduListingLine(const HduInfo &info) { return "---- HDU " + HduSummary(info) + " ----"; }

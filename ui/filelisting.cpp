#include "ui/filelisting.h"

#include <cstring>

#include "fits/fstring.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"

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

struct Output {
    char *out;
    int32_t count = 0;
    // Adds one character; true once the listing is over its limit.
    bool Put(char c) {
        out[count++] = c;
        return count > kListingLimit;
    }
};

// The cards of one block; a short block has its last card cut where the bytes end.
bool ListCards(const uint8_t *block, int64_t n, Output *o) {
    for (int64_t start = 0; start < n; start += kCardBytes) {
        const uint8_t *card = block + start;
        int64_t bytes = n - start < kCardBytes ? n - start : kCardBytes;
        bool end = bytes >= 8 && std::memcmp(card, "END     ", 8) == 0;
        for (int64_t i = 0; i < bytes; ++i) {
            uint8_t b = card[i];
            o->out[o->count++] = (b < 0x20 || b > 0x7E || b == '\\') ? ' ' : static_cast<char>(b);
        }
        o->out[o->count++] = '\r';
        o->out[o->count++] = '\n';
        if (o->count > kListingLimit || end) return true;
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

}  // namespace

int16_t FillFileListing(const char *path, const std::function<void(const char *text)> &put) {
    FString *name = MakeFString(path);
    int16_t file = name ? FileOpenRead(name) : 0;
    KillFString(name);
    if (file <= 0 || file > kFileSlots) return 0;

    int16_t inSlot = MemAlloc(kListingBlockSize);
    int16_t outSlot = inSlot ? MemAlloc(kListingOutputSize) : 0;
    uint8_t *block = static_cast<uint8_t *>(MemLock(inSlot));
    char *out = static_cast<char *>(MemLock(outSlot));
    if (!block || !out) {
        // Whichever block was had goes back, or the slots would run out.
        MemFree(outSlot);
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

    Output o{out};
    int previous = -1;  // no byte before the first
    while (n > 0) {
        bool stop = fits ? ListCards(block, n, &o) : ListText(block, n, &previous, &o);
        if (stop) break;
        n = source.Next(block);
    }
    out[o.count] = '\0';
    FileClose(file);
    if (gzipOpened) GzClose();

    put(out);
    MemUnlock(outSlot);
    MemUnlock(inSlot);
    MemFree(outSlot);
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

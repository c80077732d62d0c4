#include "fits/fitsin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <string>

#include "fits/hdu.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

struct StringDeleter {
    void operator()(FString *s) const { KillFString(s); }
};
using OwnedString = std::unique_ptr<FString, StringDeleter>;

// Appends one card to the reader's copy of the header text; false when memory runs out.
bool KeepCard(FITSin *in, const FString *card) {
    if (in->headerCardCount == in->headerCardRoom) {
        const int32_t room = in->headerCardRoom ? 2 * in->headerCardRoom : kCardsPerRecord;
        const size_t bytes = static_cast<size_t>(room) * kCardLength + 1;
        char *grown = static_cast<char *>(std::realloc(in->headerCards, bytes));
        if (!grown) return false;
        in->headerCards = grown;
        in->headerCardRoom = room;
    }
    char *slot = in->headerCards + static_cast<size_t>(in->headerCardCount) * kCardLength;
    // FITSinRead_card hands over 80 raw characters; anything shorter is padded with blanks.
    const size_t have = card->data && card->length > 0 ? static_cast<size_t>(card->length) : 0;
    const size_t copied = have < static_cast<size_t>(kCardLength) ? have : kCardLength;
    if (copied) std::memcpy(slot, card->data, copied);
    std::memset(slot + copied, ' ', kCardLength - copied);
    slot[kCardLength] = '\0';
    ++in->headerCardCount;
    return true;
}

bool PrimaryChosen(FITSin *in, int32_t naxis);
std::string CardsRead(const FITSin *in);
int64_t ReadExtension(FITSin *in);
int64_t CheckImage(FITSin *in, int64_t records);

void FreeBuffer(FITSin *in) {
    MemFree(in->bufferSlot);  // drops the lock as well
    in->bufferSlot = 0;
    in->buffer = nullptr;
}

}  // namespace

FITSin *MakeFITSin(const FString *name) {
    if (!name) return nullptr;
    FITSin *in = static_cast<FITSin *>(std::calloc(1, sizeof(FITSin)));
    if (!in) return nullptr;
    in->cardIndex = 999;
    in->firstRecord = 1;
    in->hdu = new (std::nothrow) FITSinHdu();
    // The name may end in the [HDU] it picks: the file opened is the path before it.
    std::string path = FStringText(name);
    if (in->hdu && SplitHduName(path, &in->hdu->path, &in->hdu->selector, &in->hdu->problem) == 0)
        path = in->hdu->path;
    in->name = MakeFString(path.c_str());
    in->messageName = FStringDup(name);
    in->infoList = MakeInfoList();
    in->header = MakeFITShead();
    if (!in->hdu || !in->name || !in->messageName || !in->infoList || !in->header) {
        KillFITSin(in);
        return nullptr;
    }
    return in;
}

void KillFITSin(FITSin *in) {
    if (!in) return;
    FITSinClose(in);
    if (in->bufferSlot) FreeBuffer(in);
    KillFITShead(in->header);
    KillFString(in->name);
    KillFString(in->messageName);
    KillInfoList(in->infoList);
    std::free(in->headerCards);
    delete in->hdu;
    std::free(in);
}

int64_t FITSinOpen(FITSin *in) {
    if (!in || in->open) return 0;
    if (in->bufferSlot) FreeBuffer(in);
    in->bufferSlot = MemAlloc(kRecordBytes);
    if (!in->bufferSlot) {
        in->status = -1;
        return 0;
    }
    in->buffer = static_cast<uint8_t *>(MemLock(in->bufferSlot));
    if (!in->buffer) {
        in->status = -1;
        return 0;
    }
    // A name whose [HDU] picks nothing, and that names no file as written either.
    if (!in->hdu->problem.empty()) {
        ErrorBox(in->hdu->problem.c_str());
        in->status = 1;
        return 0;
    }
    int16_t slot = FileOpenRead(in->name);
    if (slot < 1 || slot > kFileSlots) {
        std::string why = NotRegularFileText(in->name);
        if (why.empty())
            why = Format("FITSinOpen: Error opening file %s", FStringText(in->messageName));
        ErrorBox(why.c_str());
        in->status = 1;
        return 0;
    }
    in->fileSlot = slot;
    in->status = 0;
    in->open = 1;
    in->cardIndex = kCardsPerRecord;
    int64_t records = FITSin_get_head(in);
    // Records read before a failure are not a header size.
    if (in->status != 0 && records > 0) return 0;
    return records * kRecordBytes;
}

void FITSinClose(FITSin *in) {
    if (!in || !in->open) return;
    if (in->bufferSlot) MemUnlock(in->bufferSlot);
    FreeBuffer(in);
    if (!FileClose(in->fileSlot)) {
        ErrorBox(
            Format("FITSinClose: Error closing file %s", FStringText(in->messageName)).c_str());
        in->status = 2;
        return;
    }
    in->fileSlot = 0;
    in->status = 0;
    in->open = 0;
}

void FITSinRead_buffer(FITSin *in) {
    if (!in) return;
    if (!in->open) in->status = 3;
    if (in->status != 0) return;

    bool ok = false;
    if (!in->buffer) {
        ok = false;
    } else if (in->compressed) {
        ok = GzRecord(in->buffer);
    } else {
        int64_t n = FileRead(in->fileSlot, in->buffer, kRecordBytes);
        // The signature is looked at even when the first read comes up short: a small
        // compressed file is shorter than one record.
        if (in->firstRecord && n >= 2 && in->buffer[0] == 0x1F && in->buffer[1] == 0x8B) {
            in->compressed = 1;
            ok = FileSeek(in->fileSlot, 0) == 1 && GzOpen(in->fileSlot) == 0 && GzSeek(0) == 0 &&
                 GzRecord(in->buffer);
        } else {
            ok = n == kRecordBytes;
        }
    }
    in->firstRecord = 0;
    if (ok) return;
    ErrorBox("FITSinRead_buffer: Not FITS image");
    if (in->bufferSlot) FreeBuffer(in);
    in->status = 4;
}

void FITSinRead_card(FITSin *in, FString *card) {
    if (!in || !card) return;
    if (in->cardIndex >= kCardsPerRecord || in->cardIndex < 0) {
        FITSinRead_buffer(in);
        in->cardIndex = 0;
    }
    if (in->status != 0 || !in->buffer) return;
    if (card->length != kCardLength || !card->data) {
        FStringSetText(card, std::string(kCardLength, ' ').c_str());
        if (card->length != kCardLength || !card->data) return;
    }
    std::memcpy(card->data, in->buffer + kCardLength * in->cardIndex, kCardLength);
    card->data[kCardLength] = '\0';
    ++in->cardIndex;
}

int64_t FITSin_get_head(FITSin *in) {
    if (!in) return 0;
    if (in->status != 0) {
        ErrorBox("FITSin_get_head: FITS error condition exists");
        return 0;
    }
    if (in->headerRead) return 0;
    in->headerRead = 1;
    OwnedString card(MakeBlankFString(kCardLength));
    if (!card) {
        in->status = -1;
        return 0;
    }

    int64_t records = 0;
    int32_t rc = 0;
    do {
        FITSinRead_card(in, card.get());
        if (in->status != 0) return records;
        if (in->cardIndex == 1 && ++records > kMaxHeaderRecords) {
            // A file without END is not read to its end, however long it is.
            ErrorBox(Format("No END card in the first %d header records of %s",
                            static_cast<int>(kMaxHeaderRecords), FStringText(in->messageName))
                         .c_str());
            in->status = 5;
            return records - 1;
        }
        if (!KeepCard(in, card.get())) {
            in->status = -1;
            return records;
        }
        rc = eat_card(in->header, card.get(), in->infoList);
    } while (rc == 0);
    if (rc != 1) {
        ErrorBox(
            Format("FITSin_get_head: Error %d parsing FITS header; me is not a valid FITS image",
                   rc)
                .c_str());
        in->status = rc;
        return records;
    }

    OwnedString naxisKey(MakeFString("NAXIS   "));
    int32_t type = 0, ndims = 0, dims[kInfoDims] = {0};
    int32_t naxis = 0;
    if (!naxisKey || InfoListGet(in->infoList, naxisKey.get(), &type, &ndims, dims, &naxis) != 0) {
        ErrorBox("FITSin_get_head: no NAXIS keyword - not FITS?");
        in->status = 1;
        return -1;
    }
    in->hdu->chosen = HduInfo();
    in->hdu->imageName = FStringText(in->messageName);
    if (!PrimaryChosen(in, naxis)) return ReadExtension(in);
    return CheckImage(in, records);
}

namespace {

bool PrimaryChosen(FITSin *in, int32_t naxis) {
    const HduSelector &selector = in->hdu->selector;
    if (selector.kind == HduSelector::kNone) return naxis > 0;
    HduInfo primary;
    std::string why;
    // A primary that cannot be described is still picked by [0]: its own checks follow.
    if (DescribeHdu(CardsRead(in), 0, 0, &primary, &why) != 0)
        return selector.kind == HduSelector::kIndex && selector.index == 0;
    return HduMatches(selector, primary);
}

// The axes of the header just read: at least one, none of length 0, their product
// countable. Returns records, or -1 (status 1) after the message.
int64_t CheckImage(FITSin *in, int64_t records) {
    OwnedString naxisKey(MakeFString("NAXIS   "));
    OwnedString lengthKey(MakeFString("NAXIS?  "));
    int32_t type = 0, ndims = 0, dims[kInfoDims] = {0};
    int32_t naxis = 0;
    if (!naxisKey || !lengthKey ||
        InfoListGet(in->infoList, naxisKey.get(), &type, &ndims, dims, &naxis) != 0) {
        ErrorBox("FITSin_get_head: no NAXIS keyword - not FITS?");
        in->status = 1;
        return -1;
    }
    in->naxis = naxis;
    if (naxis < 1) {
        ErrorBox(Format("FITSin_get_head: Not Image FITS - NAXIS = %d in %s", naxis,
                        FStringText(in->messageName))
                     .c_str());
        in->status = 1;
        return -1;
    }
    // eat_card refuses NAXIS above kMaxAxes and files no keyword with more values than
    // its scratch arrays, so this buffer always holds the node.
    int32_t lengths[kScratchValues] = {0};
    if (InfoListGet(in->infoList, lengthKey.get(), &type, &ndims, dims, lengths) != 0) {
        ErrorBox("FITSin_get_head: No NAXIS array");
        in->status = 1;
        return -1;
    }
    std::memcpy(in->axisLength, lengths, sizeof in->axisLength);
    // One axis is a strip one pixel high and axes of length 1 are shown as they are; the
    // first two axes must hold pixels (a higher axis of length 0 is refused where the
    // pixels are laid out, MatrixSetup).
    if (in->axisLength[0] < 1 || (naxis >= 2 && in->axisLength[1] < 1)) {
        ErrorBox(Format("FITSin_get_head: Not Image FITS - dimension %ld %ld",
                        static_cast<long>(in->axisLength[0]), static_cast<long>(in->axisLength[1]))
                     .c_str());
        in->status = 1;
        return -1;
    }
    int64_t pixels = 1;
    for (int32_t i = 0; i < naxis && i < kMaxAxes; ++i) {
        if (in->axisLength[i] <= 0) continue;
        if (__builtin_mul_overflow(pixels, static_cast<int64_t>(in->axisLength[i]), &pixels)) {
            ErrorBox(Format("FITSin_get_head: Image too large - the %d axis lengths give more "
                            "than 2^63 pixels",
                            static_cast<int>(naxis))
                         .c_str());
            in->status = 1;
            return -1;
        }
    }
    in->pixelCount = pixels;
    return records;
}

// The cards that were read, as one text of 80-character cards.
std::string CardsRead(const FITSin *in) {
    if (!in->headerCards) return std::string();
    return std::string(in->headerCards, static_cast<size_t>(in->headerCardCount) * kCardLength);
}

// What the walk looks for, and what it has seen on the way.
struct Search {
    const HduSelector *selector;
    std::vector<HduInfo> seen;  // from the primary on, the one found last
    std::string cards;          // the header of the one found
    bool found = false;
};

bool Visit(const HduInfo &info, const std::string &cards, void *context) {
    Search *search = static_cast<Search *>(context);
    search->seen.push_back(info);
    bool wanted = search->selector->kind == HduSelector::kNone
                      ? HduHoldsImage(info)
                      : HduMatches(*search->selector, info);
    if (!wanted) return true;
    search->found = true;
    search->cards = cards;
    return false;
}

int64_t Refuse(FITSin *in, const std::string &message) {
    ErrorBox(message.c_str());
    in->status = 1;
    return -1;
}

// The keyword list and headerCards become those of cards (an extension's, or the image's
// of a tile-compressed one), read by eat_card after a SIMPLE card of its own. -1 when
// memory runs out or eat_card refuses a card (status set, message shown).
int32_t ReadCardsAsHeader(FITSin *in, const std::string &cards) {
    KillInfoList(in->infoList);
    KillFITShead(in->header);
    in->infoList = MakeInfoList();
    in->header = MakeFITShead();
    OwnedString card(MakeBlankFString(kCardLength));
    char *copy = static_cast<char *>(std::malloc(cards.size() + 1));
    if (!in->infoList || !in->header || !card || !copy) {
        std::free(copy);
        in->status = -1;
        return -1;
    }
    std::memcpy(copy, cards.data(), cards.size());
    copy[cards.size()] = '\0';
    std::free(in->headerCards);
    in->headerCards = copy;
    in->headerCardCount = static_cast<int32_t>(cards.size() / kCardLength);
    in->headerCardRoom = in->headerCardCount;

    std::string simple = std::string("SIMPLE  =                    T") + std::string(50, ' ');
    int32_t rc = 0;
    for (size_t at = 0; rc == 0 && at <= cards.size(); at += kCardLength) {
        // The first card of an extension is its XTENSION card: SIMPLE stands in for it.
        std::string text = at == 0 ? simple : cards.substr(at - kCardLength, kCardLength);
        if (at > 0 && text.compare(0, 8, "XTENSION") == 0) continue;
        FStringSetText(card.get(), text.c_str());
        rc = eat_card(in->header, card.get(), in->infoList);
    }
    if (rc == 1) return 0;
    ErrorBox(
        Format("FITSin_get_head: Error %d parsing FITS header; me is not a valid FITS image", rc)
            .c_str());
    in->status = rc == 0 ? -1 : rc;
    return -1;
}

int64_t ReadExtension(FITSin *in) {
    FITSinHdu &h = *in->hdu;
    const std::string file = h.path;
    std::string primaryCards = CardsRead(in), problem;
    HduInfo primary;
    if (DescribeHdu(primaryCards, 0, 0, &primary, &problem) != 0)
        return Refuse(in, Format("HDU 0 of %s: %s", file.c_str(), problem.c_str()));

    HduSource source;
    source.fileSlot = in->fileSlot;
    source.gzip = in->compressed != 0;
    source.fileBytes = source.gzip ? -1 : FileLength(in->fileSlot);
    Search search;
    search.selector = &h.selector;
    search.seen.push_back(primary);
    int64_t start = HduEnd(primary);
    if (start < 0 ||
        (source.fileBytes >= 0 && primary.dataStart + primary.dataBytes > source.fileBytes))
        return Refuse(in, Format("HDU 0 of %s: its %lld data bytes run past the end of the file",
                                 file.c_str(), static_cast<long long>(primary.dataBytes)));
    if (WalkHdus(source, file, start, 1, Visit, &search, &problem) != 0) return Refuse(in, problem);

    int32_t count = static_cast<int32_t>(search.seen.size());
    if (!search.found) {
        switch (h.selector.kind) {
        case HduSelector::kIndex:
            return Refuse(in, Format("%s has %d HDUs (0 to %d)", file.c_str(), count, count - 1));
        case HduSelector::kName:
            return Refuse(in, Format("No HDU %s in %s", SelectorText(h.selector).c_str(),
                                     file.c_str()));
        default:
            return Refuse(in, Format("FITSin_get_head: Not Image FITS - %s holds no image: "
                                     "NAXIS = 0 and no image extension follows",
                                     file.c_str()));
        }
    }
    const HduInfo found = search.seen.back();
    if (!HduHoldsImage(found))
        return Refuse(in, Format("HDU %d of %s holds no image (%s, %s)", found.index, file.c_str(),
                                 HduTypeName(found).c_str(), HduDimensions(found).c_str()));

    std::string cards = search.cards;
    // The image's own keywords, as the standard maps the table's; cfitsio's mapping would
    // build the whole image in memory to tell them.
    if (found.type == kHduTileImage) cards = UncompressedImageCards(cards);
    if (found.inherit) cards = MergeInherited(cards, primaryCards);
    if (ReadCardsAsHeader(in, cards) != 0) return -1;

    search.seen.pop_back();
    h.chosen = found;
    h.imageName = HduName(file, found, search.seen);
    return CheckImage(in, found.dataStart / kRecordBytes);
}

}  // namespace

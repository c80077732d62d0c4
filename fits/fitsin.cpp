#include "fits/fitsin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

constexpr int kCardLength = 80;

struct StringDeleter {
    void operator()(FString *s) const { KillFString(s); }
};
using OwnedString = std::unique_ptr<FString, StringDeleter>;

bool GzRecord(uint8_t *buffer) {
    int32_t count = kRecordBytes;
    return GzRead(&count, buffer) == 0 && count == kRecordBytes;
}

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
    in->name = FStringDup(name);
    in->messageName = FStringDup(name);
    in->infoList = MakeInfoList();
    in->header = MakeFITShead();
    if (!in->name || !in->messageName || !in->infoList || !in->header) {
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
        ErrorBox(Format("FITSinClose: Error closing file %s", FStringText(in->messageName)).c_str());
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
        ErrorBox(Format("FITSin_get_head: Error %d parsing FITS header; me is not a valid FITS image",
                        rc)
                     .c_str());
        in->status = rc;
        return records;
    }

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
    // eat_card refuses NAXIS above kMaxAxes and files no keyword with more values than
    // its scratch arrays, so this buffer always holds the node.
    int32_t lengths[kScratchValues] = {0};
    if (InfoListGet(in->infoList, lengthKey.get(), &type, &ndims, dims, lengths) != 0) {
        ErrorBox("FITSin_get_head: No NAXIS array");
        in->status = 1;
        return -1;
    }
    std::memcpy(in->axisLength, lengths, sizeof in->axisLength);
    if (in->axisLength[0] < 2 || in->axisLength[1] < 2) {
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

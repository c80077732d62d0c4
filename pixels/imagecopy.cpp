/*
 * Copies one image of a FITS file into a new file of its own. SaveImageHdu lets the reader resolve
 * the source name and parse the header, keeps what it needs and frees the reader, then writes to a
 * temporary file in this order: the header from PrimaryHeaderOf, the data, and zero padding.
 * Tile-compressed data come through a callback of TileImageRawData, other data through CopyData. A
 * failed step skips the writes after it, and the temporary file takes the target's place only once
 * it is written and closed.
 */
#include "pixels/imagecopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fits/fitsin.h"
#include "fits/hdu.h"
#include "pixels/gzreader.h"
#include "pixels/outfile.h"
#include "pixels/slots.h"
#include "pixels/tileimage.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kRecordLength = 2880;

bool Compressionkeyword(const std::string &key) {
    static const char *const kNames[] = {"ZIMAGE",   "ZCMPTYPE", "ZBITPIX",  "ZNAXIS",   "ZQUANTIZ",
                                         "ZDITHER0", "ZSIMPLE",  "ZTENSION", "ZEXTEND",  "ZBLOCKED",
                                         "ZPCOUNT",  "ZGCOUNT",  "ZHECKSUM", "ZDATASUM", "ZBLANK",
                                         "ZSCALE",   "ZZERO"};
    for (const char *n : kNames)
        if (key == n) return true;
    // A stem counts only with a number behind it: ZVAL12 matches, while ZVAL alone and ZVALUE do
    // not. ZNAXIS without a number is caught by the list above.
    for (const char *stem : {"ZNAXIS", "ZTILE", "ZNAME", "ZVAL"})
        if (key.compare(0, std::strlen(stem), stem) == 0 && key.size() > std::strlen(stem) &&
            std::all_of(key.begin() + static_cast<long>(std::strlen(stem)), key.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    return false;
}

// Writes into the open slot; false after the message.
bool Write(int16_t out, const void *bytes, int64_t n) {
    // An empty write succeeds without calling FileWrite; this happens when the data already fill
    // whole records and the padding is empty.
    if (n == 0 || FileWrite(out, bytes, n)) return true;
    ErrorBox("SaveImageHdu: Error writing FITS file");
    return false;
}

// The data of a plain HDU: its bytes from dataStart, through the file or the gzip reader.
bool CopyData(const FString *path, bool gzip, const HduInfo &hdu, int16_t out) {
    int16_t in = FileOpenRead(path);
    if (in <= 0 || in > kFileSlots) {
        ErrorBox(Format("SaveImageHdu: Error opening file %s", FStringText(path)).c_str());
        return false;
    }
    bool ok = gzip ? GzOpen(in) == 0 && GzSeek(hdu.dataStart) == 0
                   : FileSeek(in, hdu.dataStart) == 1;
    std::vector<uint8_t> buffer(static_cast<size_t>(64 * kRecordLength));
    int64_t left = hdu.dataBytes;
    bool ended = false;  // the gzip reader said the data end
    while (ok && left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        int64_t got = 0;
        if (gzip) {
            int32_t count = static_cast<int32_t>(n);
            // The call that returns 1 may still deliver the last bytes, so its count is used, and
            // only a round after it counts as empty. A negative code counts as no bytes, whatever
            // count holds.
            int16_t rc = ended ? 1 : GzRead(&count, buffer.data());
            got = rc < 0 || ended ? 0 : count;
            ended = rc == 1;
        } else {
            got = FileRead(in, buffer.data(), n);
        }
        // A short read is fatal, since the header already written promises the full size. With
        // 1000 of 5000 bytes left and 300 read, the message says 4300 of 5000.
        if (got != n) {
            ErrorBox(Format("SaveImageHdu: %s ends after %lld of %lld data bytes",
                            FStringText(path), static_cast<long long>(hdu.dataBytes - left + got),
                            static_cast<long long>(hdu.dataBytes))
                         .c_str());
            ok = false;
            break;
        }
        ok = Write(out, buffer.data(), n);
        left -= n;
    }
    if (gzip) GzClose();
    FileClose(in);
    return ok;
}

}  // namespace

bool NamesOneHdu(const FString *source) {
    std::string path, problem;
    HduSelector selector;
    return source && SplitHduName(FStringText(source), &path, &selector, &problem) == 0 &&
           selector.kind != HduSelector::kNone;
}

std::string PrimaryHeaderOf(const std::string &cards) {
    std::string header = "SIMPLE  =                    T";
    header.resize(80, ' ');
    static const char *const kLeftOut[] = {"SIMPLE", "XTENSION", "PCOUNT",   "GCOUNT",
                                           "EXTEND", "INHERIT",  "CHECKSUM", "DATASUM"};
    bool ended = false;
    // Cards after END, and a last piece shorter than 80 characters, are ignored. END itself is
    // copied like other cards, so it is added below only when the input lacked it.
    for (size_t at = 0; at + 80 <= cards.size() && !ended; at += 80) {
        std::string key = CardKeyword(cards.data() + at);
        ended = key == "END";
        bool left = Compressionkeyword(key);
        for (const char *k : kLeftOut) left = left || key == k;
        if (!left) header.append(cards, at, 80);
    }
    if (!ended) {
        std::string end = "END";
        end.resize(80, ' ');
        header += end;
    }
    // Rounds up to whole records: 37 cards are 2960 bytes and grow to 5760, while 36 cards are
    // 2880 and stay as they are.
    header.resize((header.size() + kRecordLength - 1) / kRecordLength * kRecordLength, ' ');
    return header;
}

int16_t SaveImageHdu(const FString *source, const FString *target) {
    FITSin *in = MakeFITSin(source);
    if (!in || !target) {
        KillFITSin(in);
        return 0;
    }
    FITSinOpen(in);
    int32_t status = in->status;
    FITSinClose(in);
    if (status != 0) {
        KillFITSin(in);
        return 0;  // the reader has said why
    }
    // What the copy needs later is taken out here, because the reader is gone after KillFITSin.
    const HduInfo hdu = in->hdu->chosen;
    const bool gzip = in->compressed != 0;
    std::string cards(in->headerCards, static_cast<size_t>(in->headerCardCount) * 80);
    FString *path = FStringDup(in->name);
    KillFITSin(in);

    int16_t ok = 0;
    OutputFile place;
    int16_t out = 0;
    // Tested before OutputFileBegin, so that a refused copy onto the source starts no output file.
    if (FileSameAs(path, target)) {
        ErrorBox("SaveImageHdu: The output file is the input file itself");
    } else if (OutputFileBegin(FStringText(target), true, &place) == OUT_OK) {
        FString *temp = MakeFString(place.temp.c_str());
        out = FileOpenWrite(temp);
        KillFString(temp);
        if (out <= 0 || out > kFileSlots) {
            out = 0;
            ErrorBox("SaveImageHdu: Error opening output file");
        }
    } else {
        ErrorBox("SaveImageHdu: Error opening output file");
    }
    if (out) {
        std::string header = PrimaryHeaderOf(cards);
        bool written = Write(out, header.data(), static_cast<int64_t>(header.size()));
        int64_t dataBytes = 0;
        if (written && hdu.type == kHduTileImage) {
            std::string problem;
            written = TileImageRawData(
                          TileHduPlaceOf(FStringText(path), hdu, gzip),
                          [&](const uint8_t *bytes, size_t n) {
                              // Counted here because the expanded size, not hdu.dataBytes, decides
                              // the padding.
                              dataBytes += static_cast<int64_t>(n);
                              return Write(out, bytes, static_cast<int64_t>(n));
                          },
                          &problem) == 0;
            if (!written)
                ErrorBox(Format("SaveImageHdu: Error reading the tiles of HDU %d of %s: %s",
                                hdu.index, FStringText(path), problem.c_str())
                             .c_str());
        } else if (written) {
            written = CopyData(path, gzip, hdu, out);
            dataBytes = hdu.dataBytes;
        }
        // The outer remainder turns a full last record into no padding: 5760 bytes need 0, 3000
        // bytes need 2760.
        const int64_t padding = (kRecordLength - dataBytes % kRecordLength) % kRecordLength;
        std::vector<uint8_t> zeros(static_cast<size_t>(padding), 0);
        written = written && Write(out, zeros.data(), static_cast<int64_t>(zeros.size()));
        bool closed = FileClose(out);
        if (!closed) {
            ErrorBox("SaveImageHdu: Error closing output file");
            FileClose(out);
        }
        ok = written && closed && OutputFilePlace(&place) == OUT_OK;
        if (written && closed && !ok) ErrorBox("SaveImageHdu: Error writing FITS file");
    }
    // Runs after success and failure alike, even when OutputFileBegin was never called and place
    // still has its initial value.
    OutputFileDrop(&place);
    KillFString(path);
    return ok;
}

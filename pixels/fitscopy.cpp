#include "pixels/fitscopy.h"

#include <cstdlib>
#include <string>

#include "fits/fitsin.h"
#include "pixels/gzreader.h"
#include "pixels/imagecopy.h"
#include "pixels/outfile.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kRecord = 2880;

// What the source's header promises: where its data begin and how many bytes they hold.
struct Promise {
    int64_t headerBytes = 0;
    int64_t dataBytes = 0;
};

// Reads the source's header as a load would; false, after its messages, when the source
// is no FITS image. Nothing has been written then.
bool ReadPromise(const FString *source, Promise *p) {
    FITSin *in = MakeFITSin(source);
    if (!in) return false;
    int64_t header = FITSinOpen(in);
    bool image = in->status == 0 && header > 0;
    int32_t bitpix = 0, type = 0, ndims = 0, dims[kInfoDims] = {0};
    FString *key = MakeFString("BITPIX  ");
    if (image && key && InfoListGet(in->infoList, key, &type, &ndims, dims, &bitpix) == 0) {
        p->headerBytes = header;
        p->dataBytes = in->pixelCount * (std::abs(bitpix) / 8);
    }
    KillFString(key);
    // The copy reads a compressed source afresh: the reader is not left holding it.
    if (in->compressed) GzClose();
    KillFITSin(in);
    return image;
}

// The next record of the source into buffer; true when it came whole. *got: the bytes
// that came.
bool NextRecord(int16_t in, bool compressed, unsigned char *buffer, int64_t *got) {
    if (compressed) {
        int32_t count = kRecord;
        int16_t rc = GzRead(&count, buffer);
        *got = rc >= 0 ? count : 0;
        return rc == 0 && count == kRecord;
    }
    *got = FileRead(in, buffer, kRecord);
    return *got == kRecord;
}

// The whole records of the source into the open target; false after a write failure
// (shown). *bytes: what the source delivered, the part record after the last included.
bool CopyRecords(int16_t in, int16_t out, unsigned char *buffer, int32_t *records, int64_t *bytes) {
    int64_t got = FileRead(in, buffer, kRecord);
    // A gzip source is known by its first two bytes, however short the file.
    bool compressed = got >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
    bool whole = got == kRecord;
    if (compressed) {
        whole = FileSeek(in, 0) == 1 && GzOpen(in) == 0 && GzSeek(0) == 0 &&
                NextRecord(in, true, buffer, &got);
    }
    *bytes = whole ? 0 : got;
    bool written = true;
    while (whole) {
        ++*records;
        if (!FileWrite(out, buffer, kRecord)) {
            ErrorBox("DeepCopyFITSfile: Error writing FITS file");
            written = false;
            break;
        }
        whole = NextRecord(in, compressed, buffer, &got);
        *bytes = int64_t(*records) * kRecord + (whole ? 0 : got);
    }
    if (compressed) GzClose();
    return written;
}

// Copies source into the file open as out. False after the message of what failed.
bool CopyInto(const FString *source, int16_t in, int16_t out, const Promise &promise,
              int32_t *records) {
    int16_t bufSlot = MemAlloc(kRecord);
    if (!bufSlot) {
        ErrorBox("DeepCopyFITSfile: Memory allocation failed for buffer");
        return false;
    }
    unsigned char *buffer = static_cast<unsigned char *>(MemLock(bufSlot));
    int64_t bytes = 0;
    bool ok = buffer && CopyRecords(in, out, buffer, records, &bytes);
    MemFree(bufSlot);
    int64_t need = promise.headerBytes + promise.dataBytes;
    if (ok && bytes < need) {
        // A copy that stops short of the data is no copy, whatever its records.
        int64_t data = bytes > promise.headerBytes ? bytes - promise.headerBytes : 0;
        ErrorBox(Format("%s ends after %lld of %lld data bytes", FStringText(source),
                        static_cast<long long>(data), static_cast<long long>(promise.dataBytes))
                     .c_str());
        ok = false;
    }
    return ok;
}

// Closes the target slot; a failed close (buffered bytes that did not go out) lets the
// slot go as well.
bool CloseTarget(int16_t out) {
    if (FileClose(out)) return true;
    ErrorBox("DeepCopyFITSfile: Error closing output file");
    FileClose(out);
    return false;
}

}  // namespace

int16_t DeepCopyFITSfile(const FString *source, const FString *target) {
    // A name that picks one HDU is saved as that image alone.
    if (NamesOneHdu(source)) return SaveImageHdu(source, target);
    int16_t in = FileOpenRead(source);
    if (in <= 0 || in > kFileSlots) {
        std::string why = NotRegularFileText(source);
        ErrorBox(why.empty() ? "DeepCopyFITSfile: Error opening input file" : why.c_str());
        return 0;
    }
    // Opening the target for writing would truncate the source before it is read.
    if (FileSameAs(source, target)) {
        ErrorBox("DeepCopyFITSfile: The output file is the input file itself");
        FileClose(in);
        return 0;
    }
    Promise promise;
    if (!ReadPromise(source, &promise)) {
        FileClose(in);
        return 0;
    }
    // Written beside the target and put in its place only when whole.
    OutputFile place;
    int16_t out = 0;
    if (target && OutputFileBegin(FStringText(target), true, &place) == OUT_OK) {
        FString *temp = MakeFString(place.temp.c_str());
        out = FileOpenWrite(temp);
        KillFString(temp);
    }
    if (out <= 0 || out > kFileSlots) {
        ErrorBox("DeepCopyFITSfile: Error opening output file");
        OutputFileDrop(&place);
        FileClose(in);
        return 0;
    }
    int32_t records = 0;
    bool ok = CopyInto(source, in, out, promise, &records);
    if (!FileClose(in)) ErrorBox("DeepCopyFITSfile: Error closing input file");
    ok = CloseTarget(out) && ok;
    if (ok && OutputFilePlace(&place) != OUT_OK) {
        ErrorBox("DeepCopyFITSfile: Error writing FITS file");
        ok = false;
    }
    OutputFileDrop(&place);
    if (!ok) return 0;
    if (records < 3) {
        ErrorBox(
            Format("DeepCopyFITSfile: Error copying file %ld", static_cast<long>(records)).c_str());
        return 0;
    }
    return 1;
}

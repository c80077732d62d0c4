#include "pixels/fitscopy.h"

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kRecord = 2880;

// The next record of a compressed source; true when it came whole.
bool GzRecord(unsigned char *buffer) {
    int32_t count = kRecord;
    return GzRead(&count, buffer) == 0 && count == kRecord;
}

}  // namespace

int16_t DeepCopyFITSfile(const FString *source, const FString *target) {
    int16_t in = FileOpenRead(source);
    if (in <= 0 || in > kFileSlots) {
        ErrorBox("DeepCopyFITSfile: Error opening input file");
        return 0;
    }
    // Opening the target for writing would truncate the source before it is read.
    if (FileSameAs(source, target)) {
        ErrorBox("DeepCopyFITSfile: The output file is the input file itself");
        FileClose(in);
        return 0;
    }
    bool abandoned = false;
    int16_t out = FileOpenWrite(target);
    if (out <= 0 || out > kFileSlots) {
        ErrorBox("DeepCopyFITSfile: Error opening output file");
        out = 0;
        abandoned = true;
    }
    int16_t bufSlot = 0;
    unsigned char *buffer = nullptr;
    if (!abandoned) {
        bufSlot = MemAlloc(kRecord);
        if (!bufSlot) {
            ErrorBox("DeepCopyFITSfile: Memory allocation failed for buffer");
            abandoned = true;
        } else {
            buffer = static_cast<unsigned char *>(MemLock(bufSlot));
            abandoned = buffer == nullptr;
        }
    }

    bool whole = false, writeFailed = false;
    int32_t records = 0;
    if (!abandoned) {
        int64_t got = FileRead(in, buffer, kRecord);
        whole = got == kRecord;
        // A gzip source is known by its first two bytes, however short the file.
        bool compressed = got >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
        if (compressed)
            whole = FileSeek(in, 0) == 1 && GzOpen(in) == 0 && GzSeek(0) == 0 && GzRecord(buffer);
        while (whole) {
            ++records;
            if (!FileWrite(out, buffer, kRecord)) {
                ErrorBox("DeepCopyFITSfile: Error writing FITS file");
                writeFailed = true;
                break;
            }
            whole = compressed ? GzRecord(buffer) : FileRead(in, buffer, kRecord) == kRecord;
        }
    }

    if (bufSlot) {
        MemUnlock(bufSlot);
        MemFree(bufSlot);
    }
    if (!FileClose(in)) ErrorBox("DeepCopyFITSfile: Error closing input file");
    // A target that cannot be closed may not hold what was written to it.
    bool closeFailed = false;
    if (out && !FileClose(out)) {
        ErrorBox("DeepCopyFITSfile: Error closing output file");
        FileClose(out);  // the stream is gone; this frees its slot
        closeFailed = true;
    }
    if (abandoned || records == 0 || writeFailed) return 0;
    if (records < 3) {
        ErrorBox(Format("DeepCopyFITSfile: Error copying file %ld", static_cast<long>(records)).c_str());
        return 0;
    }
    return closeFailed ? 0 : 1;
}

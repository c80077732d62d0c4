#include "ui/bmpexport.h"

#include <algorithm>

#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/hdu.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "pixels/outfile.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Writes of 1 MiB: few enough calls that their cost vanishes beside the copy itself.
constexpr int64_t kChunk = 1 << 20;

// Where a picture goes: a temporary file beside the path, put in its place only once it is
// whole, so that a failed save leaves an older file there as it was; a device or a pipe
// that the path names is written directly (it holds no file to keep).
struct Target {
    OutputFile place;
    bool direct = false;
    int16_t file = 0;
};

// Opens the file the bytes go to; false when none can be made.
bool OpenTarget(const char *path, Target *t) {
    const int16_t begun = OutputFileBegin(path, true, &t->place);
    t->direct = begun == OUT_NOT_REGULAR;
    if (begun != OUT_OK && !t->direct) return false;
    FString *name = MakeFString(t->direct ? path : t->place.temp.c_str());
    t->file = FileOpenWrite(name);
    KillFString(name);
    if (t->file >= 1 && t->file <= kFileSlots) return true;  // else 999: no memory for the name
    OutputFileDrop(&t->place);
    return false;
}

// Closes the file and, when every byte was written, puts it in its place; 1 when the
// picture is there. A failed close (buffered bytes on a full disk) keeps the file slot;
// closing again lets it go, or every failed save would cost a slot.
int16_t FinishTarget(Target *t, bool written) {
    if (!FileClose(t->file)) {
        FileClose(t->file);
        written = false;
    }
    if (written && !t->direct && OutputFilePlace(&t->place) != OUT_OK) written = false;
    OutputFileDrop(&t->place);
    return written ? 1 : 0;
}

// The packed bitmap after the file header: false when the bitmap cannot be locked, holds
// fewer bytes than the header says, or a write fails.
bool WritePackedBitmap(const DisplayRecord *display, int16_t file) {
    int64_t remaining = DibBytes(display->fileHeader);
    const uint8_t *place = static_cast<const uint8_t *>(MemLock(display->dibSlot));
    // A header that promises more than the block holds must not read past it.
    bool written = MemReadable(place, std::max<int64_t>(remaining, 0));
    while (written && remaining > 0) {
        int64_t n = std::min(kChunk, remaining);
        written = FileWrite(file, place, n) != 0;
        place += n;
        remaining -= n;
    }
    MemUnlock(display->dibSlot);
    return written;
}

}  // namespace

int16_t WriteBitmapFile(const DisplayRecord *display, const char *path) {
    if (!display || !path) return 0;
    if (!BmpFileFits(display->bitmapWidth, display->bitmapHeight)) {
        MessageBox(nullptr,
                   Format("Bitmap of %d x %d pixels is too large for a BMP file",
                          display->bitmapWidth, display->bitmapHeight)
                       .c_str(),
                   "Nebulite", MB_OK);
        return 0;
    }
    Target target;
    if (!OpenTarget(path, &target)) {
        MessageBox(nullptr, Format("Error creating file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }
    uint8_t header[kBitmapFileHeaderSize];
    StoreBitmapFileHeader(display->fileHeader, header);
    if (!FileWrite(target.file, header, kBitmapFileHeaderSize)) {
        FinishTarget(&target, false);
        MessageBox(nullptr, Format("Error writing file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }
    // Buffered bytes reach the disk only at the close; a full disk may show first there.
    return FinishTarget(&target, WritePackedBitmap(display, target.file));
}

bool RefuseImageItself(WindowRef owner, const char *out, const char *image) {
    // An image named by its HDU (FILE[SCI]) is read from FILE.
    std::string path, problem;
    HduSelector selector;
    if (image && SplitHduName(image, &path, &selector, &problem) == 0) image = path.c_str();
    FString *outName = MakeFString(out), *imageName = MakeFString(image);
    bool same = FileSameAs(outName, imageName) != 0;
    KillFString(outName);
    KillFString(imageName);
    if (same)
        MessageBox(owner, Format("Error creating file %s: it is the image itself", out).c_str(),
                   "Nebulite", MB_OK);
    return same;
}

bool RefuseShownImage(WindowRef owner, const char *out) {
    for (const ImageRecord &r : imageRecords) {
        const Image *image = r.loaded ? r.image : nullptr;
        const FWindow *window = image && image->matrix ? image->matrix->window : nullptr;
        const DskStore *store = window ? window->store : nullptr;
        // An image with no store of pixels yet is known by the slot's name alone.
        const char *file = store && store->fileName ? FStringText(store->fileName)
                           : r.loaded               ? r.fileName
                                                    : nullptr;
        if (file && RefuseImageItself(owner, out, file)) return true;
    }
    return false;
}

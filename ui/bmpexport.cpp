#include "ui/bmpexport.h"

#include <algorithm>

#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/hdu.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Writes of 1 MiB: few enough calls that their cost vanishes beside the copy itself.
constexpr int64_t kChunk = 1 << 20;

// 1 when the file was cut after the bytes written and closed cleanly. A failed close
// (buffered bytes on a full disk) keeps the file slot; closing again lets it go, or every
// failed save would cost a slot.
int16_t Close(int16_t file) {
    const int16_t cut = FileCutHere(file);
    if (FileClose(file)) return cut;
    FileClose(file);
    return 0;
}

}  // namespace

int16_t WriteBitmapFile(const DisplayRecord *display, const char *path) {
    if (!display || !path) return 0;
    if (!BmpFileFits(display->bitmapWidth, display->bitmapHeight)) {
        MessageBox(nullptr,
                   Format("Bitmap of %d x %d pixels is too large for a BMP file",
                          display->bitmapWidth, display->bitmapHeight).c_str(),
                   "Nebulite", MB_OK);
        return 0;
    }
    FString *name = MakeFString(path);
    int16_t file = FileOpenOverwrite(name);
    KillFString(name);
    if (file < 1 || file > kFileSlots) {  // 999: no memory for the name
        MessageBox(nullptr, Format("Error creating file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }

    uint8_t header[kBitmapFileHeaderSize];
    StoreBitmapFileHeader(display->fileHeader, header);
    if (!FileWrite(file, header, kBitmapFileHeaderSize)) {
        Close(file);
        MessageBox(nullptr, Format("Error writing file %s", path).c_str(), "Nebulite", MB_OK);
        return 0;
    }

    int64_t remaining = DibBytes(display->fileHeader);
    const uint8_t *place = static_cast<const uint8_t *>(MemLock(display->dibSlot));
    // A header that promises more than the block holds must not read past it.
    if (!MemReadable(place, std::max<int64_t>(remaining, 0))) {
        MemUnlock(display->dibSlot);
        Close(file);
        return 0;
    }
    while (remaining > 0) {
        int64_t n = std::min(kChunk, remaining);
        if (!FileWrite(file, place, n)) {
            MemUnlock(display->dibSlot);
            Close(file);
            return 0;
        }
        place += n;
        remaining -= n;
    }
    // Buffered bytes reach the disk only here; a full disk may show first at the close.
    int16_t closed = Close(file);
    MemUnlock(display->dibSlot);
    return closed;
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
                           : r.loaded                ? r.fileName
                                                     : nullptr;
        if (file && RefuseImageItself(owner, out, file)) return true;
    }
    return false;
}

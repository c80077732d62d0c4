// Fuzzes the walk of a HDU chain: the input is a file (plain, or gzip by its first bytes);
// its HDUs are walked and described, it is listed as Preview lists it, and the image that
// the first byte's name picks (the file itself, [1], [2], [SCI] or [SCI,2]) is loaded and
// read at a few pixels.
#include <string>

#include "fits/hdu.h"
#include "fits/image.h"
#include "fuzz_support.h"
#include "pixels/gzreader.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "ui/filelisting.h"

namespace {

bool Count(const HduInfo &info, const std::string &, void *context) {
    *static_cast<int *>(context) += HduHoldsImage(info) ? 1 : 0;
    HduSummary(info);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < 1) return 0;
    static const std::string path = ScratchPath(".fits");
    if (!WriteScratch(path, data + 1, size - 1)) return 0;

    FString *name = MakeFString(path.c_str());
    int16_t slot = FileOpenRead(name);
    if (slot > 0 && slot <= kFileSlots) {
        HduSource source;
        source.fileSlot = slot;
        source.fileBytes = FileLength(slot);
        std::string cards, problem;
        HduInfo primary;
        if (ReadHduHeader(source, 0, &cards, &problem) == kHduRead &&
            DescribeHdu(cards, 0, 0, &primary, &problem) == 0 && HduEnd(primary) >= 0) {
            int images = 0;
            WalkHdus(source, path, HduEnd(primary), 1, Count, &images, &problem);
        }
        FileClose(slot);
    }
    KillFString(name);

    std::string listing;
    BuildFileListing(path.c_str(), &listing);

    static const char *const kNames[] = {"", "[1]", "[2]", "[SCI]", "[SCI,2]", "[0]"};
    std::string picked = path + kNames[data[0] % 6];
    Image *image = MakeImage();
    FString *imageName = MakeFString(picked.c_str());
    if (image && LoadImageFile(imageName, image) == 0 && image->matrix->descriptor) {
        const MatrixDescriptor *d = image->matrix->descriptor;
        for (int32_t k = 0; k < 3; ++k) {
            int32_t idx[7] = {
                k * (d->dim[0] - 1) / 2, d->naxis > 1 ? k * (d->dim[1] - 1) / 2 : 0, 0, 0, 0, 0, 0};
            MatrixAddress *a = MakeMatrixAddress(d->naxis, idx);
            if (MatrixAddressValid(image->matrix, a)) MatrixGetPixel(image->matrix, a);
            KillMatrixAddress(a);
        }
    }
    KillFString(imageName);
    KillImage(image);
    GzClose();
    return 0;
}

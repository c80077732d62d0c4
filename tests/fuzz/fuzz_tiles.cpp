// Fuzzes the tile store (cfitsio inside): the input is a file holding a tile-compressed
// image; it is loaded and shown as FITS2DIB shows it (every pixel of the plane the first
// byte picks is read), then saved as a plain file.
//
// RICE_1 inputs are passed over: cfitsio 4.2's Rice decoder reads past the end of a
// corrupt stream (its scan of a run of zero bytes has no bound), which is cfitsio's to
// mend.
#include <cstring>
#include <string>

#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "fuzz_support.h"
#include "pixels/imagecopy.h"
#include "pixels/slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < 1) return 0;
    static const char kRice[] = "'RICE_1";
    for (size_t i = 0; i + sizeof kRice - 1 <= size; ++i)
        if (std::memcmp(data + i, kRice, sizeof kRice - 1) == 0) return 0;
    static const std::string path = ScratchPath(".fits.fz"), saved = ScratchPath("-saved.fits");
    if (!WriteScratch(path, data + 1, size - 1)) return 0;
    static bool ready = false;
    if (!ready) {
        InitImageSlots();
        ready = true;
    }
    ImageRecord &ir = imageRecords[0];
    DisplayRecord &dr = displayRecords[0];
    std::snprintf(ir.fileName, sizeof ir.fileName, "%s[1]", path.c_str());
    ir.loaded = 0;
    dr.mapping = data[0] % 3;
    dr.plane = (data[0] >> 2) & 3;
    FITS2DIB(&ir, &dr, nullptr, nullptr, 0);
    KillImage(ir.image);
    ir.image = nullptr;
    MemFree(dr.dibSlot);
    dr.dibSlot = 0;
    if (data[0] & 0x80) {
        FString *source = MakeFString((path + "[1]").c_str()), *target = MakeFString(saved.c_str());
        SaveImageHdu(source, target);
        KillFString(source);
        KillFString(target);
    }
    return 0;
}

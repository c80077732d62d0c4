// Fuzzes the tile store (cfitsio inside): the input is a file holding a tile-compressed
// image; it is loaded and shown as FITS2DIB shows it (every pixel of the plane the first
// byte picks is read), then saved as a plain file.
//
// RICE_1, PLIO_1 and HCOMPRESS_1 inputs are passed over: cfitsio 4.2's Rice decoder reads
// past the end of a corrupt stream (its scan of a run of zero bytes has no bound), its PLIO
// decoder (pl_l2pi) follows a corrupt line list out of its arrays, and its HCOMPRESS
// decoder (fits_hdecompress) writes past its output; those are cfitsio's to mend. GZIP
// tiles, the tables, the descriptors and the headers are fuzzed. Even so cfitsio fails on
// some of them (quantised doubles, GZIP_2 with ZBITPIX -64): scripts/fuzz.sh runs this
// harness only when it is named.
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
    for (const char *skipped : {"'RICE_1", "'PLIO_1", "'HCOMPR"})
        for (size_t i = 0; i + 7 <= size; ++i)
            if (std::memcmp(data + i, skipped, 7) == 0) return 0;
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

// Fuzzes the tile store as the viewer runs it: the input is a file holding a
// tile-compressed image; it is loaded and shown as FITS2DIB shows it (every pixel of the
// plane the first byte picks is read), then saved as a plain file. The tiles are decoded
// by the real worker process (nebulite-tiles of this build), every algorithm: whatever
// cfitsio does to the worker, this process must come through with a message, in bounded
// time and memory. (The worker is a process of its own: its coverage does not guide the
// fuzzer, and what the sanitizers find in it ends it as cfitsio's faults do.)
#include <cstdlib>
#include <cstring>
#include <string>

#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "fuzz_support.h"
#include "pixels/imagecopy.h"
#include "pixels/planerows.h"
#include "pixels/slots.h"
#include "pixels/tileimage.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("NEBULITE_TILE_WORKER", NEBULITE_TILE_WORKER_EXE, 0);
    // One worker an image, and a hung one given up well before libFuzzer's own timeout.
    SetRowThreads(1, 0);
    SetTileWorkerPatience(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < 1) return 0;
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

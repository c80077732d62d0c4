// Fuzzes a whole load: the input is a file (plain FITS, or anything, gzip included)
// loaded into a slot through FITS2DIB without a window, in the display settings the
// first byte picks; then, at a few pixels, the pixel value, the sky position and back, and
// the control panel's readout.
#include <cstring>

#include "coords/pixelsky.h"
#include "display/colors.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "fuzz_support.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "ui/readout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    if (size < 1) return 0;
    static const std::string path = ScratchPath(".fit");
    if (!WriteScratch(path, data + 1, size - 1)) return 0;
    static bool ready = false;
    if (!ready) {
        InitImageSlots();
        ready = true;
    }
    ImageRecord &ir = imageRecords[0];
    DisplayRecord &dr = displayRecords[0];
    // A fresh load every time: another name first, so the same-file test does not skip it.
    std::strcpy(ir.fileName, path.c_str());
    ir.loaded = 0;
    dr.mapping = data[0] % 3;
    dr.flip = (data[0] >> 2) & 1;
    dr.plane = (data[0] >> 3) & 3;
    dr.rangeLow = (data[0] & 0x20) ? 10.0f : 0.0f;
    dr.rangeHigh = (data[0] & 0x40) ? 5.0f : 0.0f;
    if (FITS2DIB(&ir, &dr, nullptr, nullptr, 0) == kLoadDone && ir.loaded) {
        ExportColorTable(dr.dibSlot, dr.brightness, dr.contrast, dr.colorCount, dr.red, dr.green,
                         dr.blue);
        Matrix *m = ir.image ? ir.image->matrix : nullptr;
        for (int32_t k = 0; m && k < 4; ++k) {
            int32_t idx[7] = {k * 3 - 1, k * 5 - 2, dr.plane, 0, 0, 0, 0};
            MatrixAddress *a = MakeMatrixAddress(ir.naxis, idx);
            if (MatrixAddressValid(m, a)) MatrixGetPixel(m, a);
            KillMatrixAddress(a);
            const float pixel[3] = {float(idx[0]) + 1, float(idx[1]) + 1, float(dr.plane) + 1};
            double world[3] = {0, 0, 0};
            float x = 0, y = 0;
            if (PixelToSky(ir.image->descriptor, pixel, world) == 0)
                SkyToPixel(ir.image->descriptor, world[0], world[1], &x, &y);
            dr.cursorX = idx[0];
            dr.cursorY = idx[1];
            dr.fitShown = 1;  // as after a click, or the readout has nothing to show
            BuildReadout(nullptr, &dr, &ir, (data[0] & 0x80) ? 1950.0f : 2000.0f);
        }
    }
    // Forget the image so that the next input loads afresh.
    KillImage(ir.image);
    ir.image = nullptr;
    MemFree(dr.dibSlot);
    dr.dibSlot = 0;
    return 0;
}

// Fuzzes the mark-file reader: the input after its first byte is a mark file read entry
// by entry against a small image with a gnomonic description (upright or flipped, as the
// first byte picks); every entry inside is drawn into the bitmap and the view centred on
// it, as the mark command does. The first line is also read as a typed coordinate.
#include <cstdio>
#include <cstring>
#include <string>

#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "fuzz_support.h"
#include "positions/markpos.h"
#include "support/fits_fixture.h"

namespace {

// Slot 0 upright, slot 1 flipped, both on the same 61 x 51 image.
bool LoadImages() {
    const std::string path = ScratchPath("-marks.fit");
    const Bytes fits = MakeFits(16, {61, 51}, [](long long i) { return double(i % 97); },
                                {StringCard("CTYPE1", "RA---TAN"), RealCard("CRVAL1", 150),
                                 RealCard("CRPIX1", 30), RealCard("CDELT1", -0.01),
                                 StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL2", -2),
                                 RealCard("CRPIX2", 25), RealCard("CDELT2", 0.01)});
    if (!WriteScratch(path, fits.data(), fits.size())) return false;
    InitImageSlots();
    for (int s = 0; s < 2; ++s) {
        std::snprintf(imageRecords[s].fileName, kPathLength, "%s", path.c_str());
        displayRecords[s].flip = int16_t(s);
        displayRecords[s].viewWidth = 20;
        displayRecords[s].viewHeight = 16;
        if (FITS2DIB(&imageRecords[s], &displayRecords[s], nullptr, nullptr, 0) != kLoadDone)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InstallSilentPlatform();
    static const bool ready = LoadImages();
    if (!ready || size < 1) return 0;
    static const std::string path = ScratchPath("-marks.txt");
    if (!WriteScratch(path, data + 1, size - 1)) return 0;
    const int s = data[0] & 1;
    ImageRecord &record = imageRecords[s];
    DisplayRecord &display = displayRecords[s];

    std::string first(reinterpret_cast<const char *>(data + 1), size - 1);
    first = first.substr(0, first.find('\n'));
    double degrees = 0;
    if (ParseTypedCoordinate(first, (data[0] & 2) != 0, &degrees))
        TypedLatitudeSign(first, degrees);

    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    float x = 0, y = 0;
    int16_t inner = 0, outer = 0, error = 0;
    while (ReadMarkEntry(nullptr, file, &record, &x, &y, &inner, &outer, &error) == 1) {
        if (error != 0) continue;
        int32_t column = 0, row = 0;
        PixelToBitmapCell(display, record, x, y, &column, &row);
        DrawMark(display.dibSlot, column, row, inner, outer);
        CentreViewOn(&display, column, row);
    }
    return 0;  // ReadMarkEntry closed the file at the end of the list
}

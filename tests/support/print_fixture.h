// tests/support/print_fixture.h: slot 0 ready to be printed: a loaded 98 x 80 image whose
// centre lies at RA 187.5, DEC 0, and its 100 x 80 bitmap shown through a 60 x 40 view.
#pragma once
#include <cstdint>
#include <functional>

#include "display/dib.h"
#include "pixels/slots.h"
#include "support/slot_fixture.h"

class PrintFixture {
public:
    // pixel(x, y) is the colour index of bitmap column x, row y from the bottom.
    explicit PrintFixture(std::function<uint8_t(int, int)> pixel =
                              [](int x, int y) { return static_cast<uint8_t>((x + y) % 128); })
        : slot(16, {98, 80}, [](long long i) { return double(i); }, {"RA---CAR", "DEC--CAR"}) {
        // A plate carree about the equator, 0.375 degrees of RA and 0.25 of DEC a pixel.
        slot.descriptor.Axis(0, "RA---CAR", 187.5, 51, -0.375f).Axis(1, "DEC--CAR", 0, 41, 0.25f);
        ImageRecord &r = slot.record();
        r.crval[0] = 187.5;
        r.crpix[0] = 51;
        r.cdelt[0] = -0.375f;
        r.crpix[1] = 41;
        r.cdelt[1] = 0.25f;
        DisplayRecord &d = slot.display();
        d.bitmapWidth = 100;
        d.bitmapHeight = 80;
        FillBitmapFileHeader(&d);
        d.dibSlot = MemAlloc(DibBytes(d.fileHeader));
        uint8_t *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
        WriteDibHeader(dib, 100, 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) DibPixels(dib)[y * 100 + x] = pixel(x, y);
        MemUnlock(d.dibSlot);
        d.viewWidth = 60;
        d.viewHeight = 40;
        d.zoom = 1;
        d.centreX = 50;
        d.centreY = 40;
    }
    ImageRecord &record() { return slot.record(); }
    DisplayRecord &display() { return slot.display(); }

    SlotFixture slot;
};

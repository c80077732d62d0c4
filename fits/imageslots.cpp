/*
 * Keeps two image slots as parallel global arrays, file summary and display state sharing one
 * index. The accessors pick the pair through currentSlot. InitImageSlots makes the strings the
 * records own, and FreeImageSlots releases them.
 */
#include "fits/imageslots.h"

#include <cstring>
#include <initializer_list>

#include "display/colorbar.h"
#include "fits/fstring.h"
#include "pixels/slots.h"

int16_t currentSlot = 0;
int16_t otherSlot = 0;
float outputEquinox = -1.0f;
ImageRecord imageRecords[kImageSlots];
DisplayRecord displayRecords[kImageSlots];

// Any other value, such as 2 or -1, falls back to slot 0, so the index stays inside both arrays.
int16_t CurrentSlotIndex() { return currentSlot == 1 ? 1 : 0; }
ImageRecord &CurrentRecord() { return imageRecords[CurrentSlotIndex()]; }
DisplayRecord &CurrentDisplay() { return displayRecords[CurrentSlotIndex()]; }

void InitImageSlots() {
    for (int slot = 0; slot < kImageSlots; ++slot) {
        ImageRecord &image = imageRecords[slot];
        // Comes before the strings are made, since it would wipe their pointers.
        std::memset(&image, 0, sizeof image);
        image.object = MakeFString("unknown");
        image.bunit = MakeFString("unknown");
        image.dateObs = MakeFString("unknown");
        for (FString *&ctype : image.ctype) ctype = MakeFString("unknown");

        DisplayRecord &display = displayRecords[slot];
        std::memset(&display, 0, sizeof display);
        display.zoom = 1;
        display.colorCount = kColorCount;
        // How the last bitmap was mapped goes with the bitmap.
        shownScales[slot] = ShownScale{};
    }
    currentSlot = 0;
    otherSlot = 0;
    outputEquinox = -1.0f;
}

// Leaves loaded, fileName and the sizes as they were; only InitImageSlots resets those.
void FreeImageSlots(void (*killImage)(Image *)) {
    for (int slot = 0; slot < kImageSlots; ++slot) {
        DisplayRecord &display = displayRecords[slot];
        MemFree(display.dibSlot);
        display.dibSlot = 0;

        ImageRecord &image = imageRecords[slot];
        // The list holds the fields' addresses, so the loop nulls the record's own pointers, not
        // copies.
        for (FString **s : {&image.object, &image.bunit, &image.dateObs}) {
            KillFString(*s);
            *s = nullptr;
        }
        for (FString *&ctype : image.ctype) {
            KillFString(ctype);
            ctype = nullptr;
        }
        if (killImage && image.image) {
            killImage(image.image);
            image.image = nullptr;
        }
    }
}

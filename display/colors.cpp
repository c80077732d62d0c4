/*
 * Builds the base colour tables of a display and writes them, seen through brightness and
 * contrast, into the colour entries of a bitmap. The table builders only fill a DisplayRecord;
 * nothing shows until its arrays are passed to one of the apply or export functions. Those all end
 * in WriteColors, which asks ShownEntry for the source of each index, and differ in the colour of
 * blank, the error box and the repaint. Screen and export colours share the same bitmap entries,
 * so exportColorsHeld keeps a paint from overwriting the export ones.
 */
#include "display/colors.h"

#include <algorithm>
#include <utility>

#include "display/dib.h"
#include "pixels/slots.h"

PaletteHandle palette = nullptr;

namespace {

struct Band {
    int16_t first, last;
    uint8_t red, green, blue;
};

// The bands join without a gap from 1 to 127, the first 15 entries wide and the others 14.
const Band kContourBands[] = {
    {1, 15, 15, 15, 15},   {16, 29, 36, 0, 72},    {30, 43, 0, 0, 127},
    {44, 57, 15, 76, 203}, {58, 71, 0, 59, 0},     {72, 85, 0, 229, 0},
    {86, 99, 255, 255, 0}, {100, 113, 255, 89, 0}, {114, 127, 255, 0, 0},
};

// The green 31 at entry 55 and the dips at red 91 and blue 105 are part of the table.
const uint8_t kFlameRed[kColorCount] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   15,   // 0-15
    29,  36,  43,  49,  55,  59,  64,  68,  73,  77,  81,  84,  88,  91,  95,  98,   // 16-31
    102, 105, 109, 112, 114, 117, 120, 123, 126, 128, 131, 134, 137, 139, 142, 144,  // 32-47
    147, 149, 152, 154, 156, 158, 161, 163, 165, 167, 170, 172, 174, 176, 178, 180,  // 48-63
    183, 185, 187, 189, 191, 193, 195, 196, 198, 200, 202, 204, 207, 209, 211, 212,  // 64-79
    214, 216, 218, 219, 221, 223, 225, 226, 228, 230, 232, 231, 235, 236, 238, 240,  // 80-95
    242, 244, 246, 247, 248, 249, 251, 253, 255, 255, 255, 255, 255, 255, 255, 255,  // 96-111
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  // 112-127
};
// Green sets in for good at entry 63 and blue only at 97, while red is full from 104 on: the table
// runs from black through red and yellow towards white.
const uint8_t kFlameGreen[kColorCount] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-15
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 16-31
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 32-47
    0,   0,   0,   0,   0,   0,   0,   31,  0,   0,   0,   0,   0,   0,   0,   15,   // 48-63
    31,  38,  46,  51,  57,  62,  68,  72,  77,  81,  86,  89,  93,  97,  101, 104,  // 64-79
    107, 110, 114, 117, 120, 123, 127, 130, 133, 135, 138, 141, 144, 146, 149, 151,  // 80-95
    154, 156, 159, 162, 165, 167, 170, 172, 175, 179, 182, 185, 189, 192, 195, 198,  // 96-111
    202, 205, 209, 212, 215, 218, 222, 225, 228, 231, 234, 237, 240, 243, 246, 251,  // 112-127
};
const uint8_t kFlameBlue[kColorCount] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-15
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 16-31
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 32-47
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 48-63
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 64-79
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 80-95
    0,   26,  53,  66,  79,  89,  99,  108, 117, 115, 133, 140, 147, 154, 161, 167,  // 96-111
    174, 180, 186, 191, 197, 202, 208, 212, 219, 224, 229, 233, 238, 242, 248, 252,  // 112-127
};

// The clamp keeps the builders' loops inside the 128-entry arrays whatever colorCount holds; a
// negative count becomes 0, an empty table.
int Entries(const DisplayRecord *display) {
    return std::clamp<int>(display->colorCount, 0, kColorCount);
}

// Writes the colours of every index into the bitmap's entries; entry 0 gets blank.
int16_t WriteColors(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                    const uint8_t *red, const uint8_t *green, const uint8_t *blue, uint8_t blank) {
    // Once this lock succeeds, every way out has to unlock the slot again.
    uint8_t *dib = static_cast<uint8_t *>(MemLock(dibSlot));
    if (!dib) return 1;
    uint32_t used = DibColorsUsed(dib);
    // Checked before anything is written: with a larger count the loop would run past the bitmap's
    // colour entries, with a smaller one it would leave old colours behind. A bitmap with 256
    // colours against a count of 128 returns 266.
    if (used != static_cast<uint32_t>(count)) {
        MemUnlock(dibSlot);
        return static_cast<int16_t>(static_cast<uint16_t>(used + 10));
    }
    for (int16_t i = 0; i < count; ++i) {
        uint8_t *entry = DibColorEntry(dib, i);
        if (i == 0) {
            entry[0] = entry[1] = entry[2] = blank;
        } else {
            // The base table is only read, so a new brightness or contrast starts from the
            // original colours and changes do not pile up. The bytes go in as blue, green, red,
            // the order of a DIB colour entry.
            int16_t s = ShownEntry(i, brightness, contrast, count);
            entry[0] = blue[s];
            entry[1] = green[s];
            entry[2] = red[s];
        }
        entry[3] = 0;
    }
    MemUnlock(dibSlot);
    return 0;
}

int16_t Apply(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
              const uint8_t *red, const uint8_t *green, const uint8_t *blue, WindowRef window,
              PaletteHandle *palette, bool invalidate) {
    // The palette parameter hides the global of the same name. BuildPalette leaves it alone, so
    // with a null palette the invalidation below depends on the invalidate flag only, and it also
    // follows a failed build.
    int16_t rc = BuildPalette(dibSlot, brightness, contrast, count, red, green, blue, window,
                              palette);
    if (rc != 0)
        MessageBox(window, Format("Problem with color table, error %d", rc).c_str(), "Error",
                   MB_OK);
    if (invalidate && !(palette && *palette)) InvalidateWindow(window);
    return rc;
}

}  // namespace

void GrayTable(DisplayRecord *display) {
    if (!display) return;
    int n = Entries(display);
    // Zero entries must leave here, as 256 / n would divide by zero.
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
        // The division is done first, in integers, so the step is a whole number: 128 entries step
        // by 2 up to 254, while 100 entries also step by 2 and end at 198, short of white.
        uint8_t v = static_cast<uint8_t>(std::min(256 / n * i, 255));
        display->red[i] = display->green[i] = display->blue[i] = v;
    }
}

void ContourTable(DisplayRecord *display) {
    if (!display) return;
    int n = Entries(display);
    for (const Band &band : kContourBands) {
        // A shorter table is cut off, not squeezed: with 64 entries the bands above 63 do not
        // appear.
        for (int i = band.first; i <= band.last && i < n; ++i) {
            display->red[i] = band.red;
            display->green[i] = band.green;
            display->blue[i] = band.blue;
        }
    }
}

void FlameTable(DisplayRecord *display) {
    if (!display) return;
    int n = Entries(display);
    for (int i = 1; i < n; ++i) {
        display->red[i] = kFlameRed[i];
        display->green[i] = kFlameGreen[i];
        display->blue[i] = kFlameBlue[i];
    }
}

void ReverseTable(DisplayRecord *display) {
    if (!display) return;
    int n = Entries(display);
    // Starts at 1 because the partner of entry 0 would be entry n, past the table. It stops before
    // n / 2, since going on would swap the pairs back. With 128 entries, 1 trades with 127 and 63
    // with 65; a second call restores the table.
    for (int i = 1; i < n / 2; ++i) {
        std::swap(display->red[i], display->red[n - i]);
        std::swap(display->green[i], display->green[n - i]);
        std::swap(display->blue[i], display->blue[n - i]);
    }
}

int16_t ShownEntry(int16_t index, int16_t brightness, int16_t contrast, int16_t count) {
    if (index == 0) return 0;
    // The factor runs from -4 at contrast 0 through 1 at 128 to about 5.96 at 255; below about 102
    // it is negative and the order of the colours turns round.
    double factor = (contrast - 128) / 128.0 * 5.0 + 1;
    double offset = (brightness - 128) * 2.0;
    // Brightness is added before the factor applies, so higher contrast also magnifies its shift.
    // Index 30 at brightness 118 and contrast 192 gives (30 - 20) x 3.5 + 0.5 = 35.5, entry 35.
    int s = static_cast<int>((index + offset) * factor + 0.5);
    if (s >= count) s = count - 1;
    if (s < 0) s = 0;
    // A data index must not show entry 0, which belongs to blank, so everything that falls below
    // the table ends at entry 1.
    if (s == 0) s = 1;
    return static_cast<int16_t>(s);
}

int16_t BuildPalette(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                     const uint8_t *red, const uint8_t *green, const uint8_t *blue, WindowRef,
                     PaletteHandle *) {
    // Slot 0 counts as success here, so applying colours without a bitmap raises no error box.
    // ExportColorTable has no such exit.
    if (dibSlot == 0) return 0;
    return WriteColors(dibSlot, brightness, contrast, count, red, green, blue, 0);
}

int16_t ApplyColorTable(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                        const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                        WindowRef window, PaletteHandle *palette) {
    return Apply(dibSlot, brightness, contrast, count, red, green, blue, window, palette, true);
}

// Only ApplyColorTableForPaint looks at this; ApplyColorTable writes the screen colours even while
// it is set.
int16_t exportColorsHeld = 0;

int16_t ApplyColorTableForPaint(int16_t dibSlot, int16_t brightness, int16_t contrast,
                                int16_t count, const uint8_t *red, const uint8_t *green,
                                const uint8_t *blue, WindowRef window, PaletteHandle *palette) {
    if (exportColorsHeld) return 0;
    return Apply(dibSlot, brightness, contrast, count, red, green, blue, window, palette, false);
}

int16_t ExportColorTable(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                         const uint8_t *red, const uint8_t *green, const uint8_t *blue) {
    // The export colours stay in the bitmap after this returns. The screen colours come back only
    // when one of the apply functions or BuildPalette writes them again.
    return WriteColors(dibSlot, brightness, contrast, count, red, green, blue, 255);
}

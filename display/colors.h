// display/colors.h: colour tables, brightness and contrast, and the colours they put into
// a slot's bitmap. The bitmap's pixels are colour indices 0-127 and never change here:
// index 0 is blank (black on screen, white in print and BMP files), 1-127 carry data.
#pragma once
#include <cstdint>

#include "fits/imageslots.h"
#include "platform/platform.h"

// A logical palette of the display, null when none. No display that this viewer drives
// has one, so `palette` stays null and colours always go into the bitmap's own entries;
// the image window still selects it when it is not null.
using PaletteHandle = void *;
extern PaletteHandle palette;  // shared by both slots

// Base table builders on display's red, green and blue with n = colorCount entries (at
// most 128). Null: nothing.
// Entry i = grey (256 / n) x i, at most 255: 0, 2 ... 254 for 128 entries.
void GrayTable(DisplayRecord *display);
// Entries 1 .. n-1 from the colour contour table (nine bands); entry 0 unchanged.
void ContourTable(DisplayRecord *display);
// Entries 1 .. n-1 from the pseudo flame table; entry 0 unchanged.
void FlameTable(DisplayRecord *display);
// Swaps entry i with entry n - i for i = 1 .. n/2 - 1; entries 0 and n/2 stay.
void ReverseTable(DisplayRecord *display);

// The base entry that colour index shows under brightness and contrast (0-255; 128 and
// 128 show every index its own entry), with count entries: 0 for index 0, else 1 ..
// count - 1.
int16_t ShownEntry(int16_t index, int16_t brightness, int16_t contrast, int16_t count);

// Puts the table seen through brightness and contrast into the colour entries of the
// bitmap in memory slot dibSlot: entry i = (blue, green, red, 0) of the entry index i
// shows, entry 0 black. red, green and blue hold count entries. window and *palette are
// left alone: there is never a display palette. Returns 0 (also for dibSlot 0, at once),
// 1 when the bitmap cannot be locked, or the low 16 bits of biClrUsed + 10 when the
// bitmap's biClrUsed is not count (the bitmap is then unchanged).
int16_t BuildPalette(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                     const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                     WindowRef window, PaletteHandle *palette);

// BuildPalette, then a non-zero code is shown in a box owned by window, caption "Error",
// "Problem with color table, error %d"; then, as there is no palette, the whole window is
// invalidated to be painted again with the new colours. Returns BuildPalette's code.
int16_t ApplyColorTable(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                        const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                        WindowRef window, PaletteHandle *palette);
// ApplyColorTable without the invalidation: for the window's own paint, which is drawing
// the new colours already and would otherwise be asked to paint again, forever. While
// exportColorsHeld is non-zero it writes nothing and returns 0.
int16_t ApplyColorTableForPaint(int16_t dibSlot, int16_t brightness, int16_t contrast,
                                int16_t count, const uint8_t *red, const uint8_t *green,
                                const uint8_t *blue, WindowRef window, PaletteHandle *palette);

// Non-zero while a print holds ExportColorTable's colours in the bitmap: the events that
// the printer dialog and the spooling let run may paint, and must not put the shown
// colours back before the page is drawn. Whoever sets it clears it; 0 at start.
extern int16_t exportColorsHeld;

// For printing and BMP files: BuildPalette's colours with entry 0 white. Returns 0, 1
// when the bitmap cannot be locked (dibSlot 0 included), or the low 16 bits of
// biClrUsed + 10 as BuildPalette does.
int16_t ExportColorTable(int16_t dibSlot, int16_t brightness, int16_t contrast, int16_t count,
                         const uint8_t *red, const uint8_t *green, const uint8_t *blue);

// display/colormaps.h: the perceptually uniform colour maps offered beside the four colour
// tables of display/colors.h, built into a slot's base table the same way (entry 0 is
// blank's and is forced when the colours are combined; ReverseTable turns them round).
#pragma once
#include <cstdint>

#include "fits/imageslots.h"

constexpr int16_t kColorMapViridis = 1;
constexpr int16_t kColorMapMagma = 2;
constexpr int16_t kColorMapInferno = 3;
constexpr int16_t kColorMapCubehelix = 4;

// Fills display's red, green and blue (colorCount entries, at most 128) with map: entry i
// of a 128-entry table shows the map at (i - 1) / 126 for i >= 1, entry 0 its start.
// Returns 1; 0 for a null display or an unknown map (the table is then unchanged).
int16_t ColorMapTable(DisplayRecord *display, int16_t map);

// The map of a lower-case name ("viridis", "magma", "inferno", "cubehelix"), 0 for any
// other; and the name of a map, null for an unknown one.
int16_t ColorMapByName(const char *name);
const char *ColorMapName(int16_t map);

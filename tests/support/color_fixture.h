// tests/support/color_fixture.h: a display record's colour table as the colour tests read it.
#pragma once
#include <array>
#include <cstring>

#include "fits/imageslots.h"

using Rgb = std::array<int, 3>;

// Entry i of d's colour table as (red, green, blue).
inline Rgb Entry(const DisplayRecord &d, int i) { return {d.red[i], d.green[i], d.blue[i]}; }

// A display record of zeros with the 128 colours of a screen.
inline DisplayRecord ColorRecord() {
    DisplayRecord d;
    std::memset(&d, 0, sizeof d);
    d.colorCount = 128;
    return d;
}

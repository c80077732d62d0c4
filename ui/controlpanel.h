// ui/controlpanel.h: the display control panel's rules: the places of its labels and
// bars, their texts, the colour bars' steps, and what a drag of the panel does to the
// image window. The readout's lines come from ui/readout.h.
#pragma once
#include <cstdint>
#include <string>

// Module state, set from the panel's font when it is made.
extern int16_t panelCharWidth;  // average character width; the readout's left margin
extern int16_t lineHeight;      // character height plus external leading

constexpr const char *kControlPanelCaption = "Display Control";

// "Brightness (%3d)" and "Contrast   (%3d)".
std::string BrightnessLabel(int16_t brightness);
std::string ContrastLabel(int16_t contrast);

struct PanelRect {
    int16_t x, y, width, height;
};
struct ControlPanelLayout {
    PanelRect brightnessLabel, brightnessBar, contrastLabel, contrastBar;
};
// The places in the panel's client area, from panelCharWidth and lineHeight: each 20
// characters wide; labels one line high at lines 0 and 3, bars two lines high at lines 1
// and 4.
ControlPanelLayout LayoutControlPanel();

// The colour bars.
enum : int16_t { kBrightnessBar = 0, kContrastBar = 1 };

// A colour bar's value after a notification: lines of 1, pages of 15, top 0, bottom 255,
// the thumb's value; then kept in 0..255. Returns 1 with *next set; 0 for codes that change
// nothing (thumb tracking, end of scroll, any other).
int16_t StepColorBar(int16_t value, int16_t code, int16_t thumb, int16_t *next);

// A notification from bar (kBrightnessBar or kContrastBar): the current slot's brightness
// or contrast stepped, the bars set, the colours applied to the image window and the
// panel repainted. Returns 1 when handled; 0 for codes above 100, other bars and codes
// that change nothing (the default handling then applies).
int16_t ControlPanelScroll(int16_t bar, int16_t code, int16_t thumb);

// The user dragged the panel so that its client area's left edge is at x in the main
// window, whose client rectangle is (0, 0, right, bottom): for x > 0 the image window of
// the current slot takes the whole main window, right + 1 by bottom + 1. The caller
// repaints the panel in every case.
void ControlPanelMoved(int16_t x, int16_t right, int16_t bottom);

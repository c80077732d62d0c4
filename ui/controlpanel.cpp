/*
 * Turns the control panel's scroll notifications into a new brightness or contrast for the current
 * slot, and places the panel's labels and bars. ControlPanelScroll runs the old value through
 * StepColorBar, stores it in the slot's display record and hands the record's colours to
 * ApplyColorTable. panelCharWidth and lineHeight must be set before LayoutControlPanel is called,
 * since every place is a multiple of them.
 */
#include "ui/controlpanel.h"

#include <algorithm>

#include "display/colors.h"
#include "fits/imageslots.h"
#include "platform/platform.h"
#include "ui/imagewindow.h"
#include "ui/viewer.h"

int16_t panelCharWidth = 0;
int16_t lineHeight = 0;

std::string BrightnessLabel(int16_t brightness) { return Format("Brightness (%3d)", brightness); }

std::string ContrastLabel(int16_t contrast) { return Format("Contrast   (%3d)", contrast); }

ControlPanelLayout LayoutControlPanel() {
    const int16_t w = static_cast<int16_t>(20 * panelCharWidth);
    const int16_t bar = static_cast<int16_t>(lineHeight * 2.0);
    ControlPanelLayout l;
    l.brightnessLabel = {0, 0, w, lineHeight};
    l.brightnessBar = {0, lineHeight, w, bar};
    l.contrastLabel = {0, static_cast<int16_t>(3 * lineHeight), w, lineHeight};
    l.contrastBar = {0, static_cast<int16_t>(4 * lineHeight), w, bar};
    return l;
}

int16_t StepColorBar(int16_t value, int16_t code, int16_t thumb, int16_t *next) {
    int32_t v = value;
    switch (code) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= 15; break;
    case SB_PAGERIGHT: v += 15; break;
    case SB_THUMBPOSITION: v = thumb; break;
    case SB_LEFT: v = 0; break;
    case SB_RIGHT: v = 255; break;
    default: return 0;
    }
    // The sum is clamped before it is narrowed: a page right from 250 gives 265 and is kept at
    // 255, a page left from 10 gives -5 and is kept at 0.
    v = std::min<int32_t>(std::max<int32_t>(v, 0), 255);
    if (next) *next = static_cast<int16_t>(v);
    return 1;
}

int16_t ControlPanelScroll(int16_t bar, int16_t code, int16_t thumb) {
    if (code > 100) return 0;
    if (bar != kBrightnessBar && bar != kContrastBar) return 0;
    DisplayRecord &d = CurrentDisplay();
    int16_t &value = bar == kBrightnessBar ? d.brightness : d.contrast;
    // value refers into the display record, so the step is stored in place and the calls below
    // read it through d.
    if (!StepColorBar(value, code, thumb, &value)) return 0;
    ViewerWindows *w = InstalledViewerWindows();
    if (w) w->SetColorBars(d.brightness, d.contrast);
    ApplyColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue,
                    ViewerImageWindow(), &palette);
    if (w) w->EraseControlPanel();
    return 1;
}

void ControlPanelMoved(int16_t x, int16_t right, int16_t bottom) {
    if (x <= 0) return;
    DisplayRecord &d = CurrentDisplay();
    d.viewLeft = 0;
    d.clientWidth = static_cast<int16_t>(right + 1);
    d.clientHeight = static_cast<int16_t>(bottom + 1);
    d.viewWidth = d.clientWidth;
    d.viewHeight = d.clientHeight;
    SizeImageWindow(ViewerImageWindow(), currentSlot);
}

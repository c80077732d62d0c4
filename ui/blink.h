// ui/blink.h: the two image slots compared: Swap makes the other slot the current one;
// Blink shows both in turn in the image window, at the dwell chosen in "BlinkBox", until
// the user quits. Images of the same geometry blink with the same centre and zoom.
#pragma once
#include <cstdint>

#include "fits/imageslots.h"
#include "ui/dialogmodel.h"

const DialogTemplate &BlinkBoxTemplate();

// The controls of "BlinkBox" besides Quit (IDOK).
enum BlinkBoxControl : int16_t { kBlinkTitle = 110, kBlinkDwellText = 111, kBlinkDwellBar = 117 };

// Nonzero when slot b can take slot a's centre and zoom: the two file names are the same,
// or (each test against b's values, in this order) axes 1 and 2 have the same lengths;
// |crpix a - crpix b| <= 0.1 |crpix b| on both axes; |crval a - crval b| <= 0.1 |crpix b| on
// both axes; |crota 2 a - crota 2 b| <= 1; the same axis types 1 and 2. Slot numbers out
// of range give 0.
int16_t SameGeometry(int16_t a, int16_t b);

// The next dwell of the dwell bar: from dwellTenths by a scroll notification (line -1/+1,
// page -10/+10, thumb its value, top 0, bottom 100), kept within 1..100. Returns 1 with
// *next set, or 0 for codes that change nothing (thumb tracking, end of scroll, unknown).
int16_t BlinkDwellStep(int16_t dwellTenths, int16_t code, int32_t thumb, int16_t *next);

// "BlinkBox": shows slot 1 at once, then every dwellTenths / 10 seconds the other slot
// (0, 1, 0 ...), writing the slot shown into *shownSlot (currentSlot) and painting the
// image window at once. The dwell starts at 2.0 s; Quit and Close stop the timer and end
// with 0.
class BlinkDialog : public DialogModel {
public:
    explicit BlinkDialog(int16_t *shownSlot);
    void OnInit() override;
    void OnCommand(int16_t id) override;
    void OnClose() override { OnCommand(IDOK); }
    void OnScroll(int16_t id, int16_t code, int32_t thumb) override;
    void OnTimer() override;

    int16_t DwellTenths() const { return dwellTenths_; }

private:
    void ShowDwell();
    int16_t *shownSlot_;
    int16_t blinkShow_ = 1;
    int16_t dwellTenths_ = 20;
};

// kCmdSwap: with no slot loaded a beep and nothing else; otherwise otherSlot and
// currentSlot become the other slot, which takes the main window's layout, and the image
// window, the colour bars, the check marks and the toolbar follow it.
void SwapCommand();
// kCmdBlink: the other slot takes otherSlot's centre and zoom when SameGeometry allows,
// and its window sizes always; the Blink dialog runs; then currentSlot is otherSlot again
// and the image window is laid out for it.
void BlinkCommand();

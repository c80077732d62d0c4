/*
 * Switches the image window between the two image slots, once with SwapCommand or repeatedly on a
 * timer with BlinkCommand. otherSlot holds the slot that has been chosen, while currentSlot is the
 * one being painted. During blinking the dialog writes to currentSlot through a pointer and
 * otherSlot stays put, which is how the chosen slot is found again afterwards. Both commands first
 * copy layout values across, so that the slots share one window area.
 */
#include "ui/blink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fits/fstring.h"
#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/menustate.h"
#include "ui/viewer.h"

namespace {

bool ValidSlot(int16_t s) { return s == 0 || s == 1; }

// Within a tenth of the reference value's size.
bool Near(double a, double b, double reference) {
    // The limit is inclusive. A reference of 256 allows 25.6 either way, and a reference of 0
    // demands equality.
    return std::fabs(a - b) <= 0.1 * std::fabs(reference);
}

}  // namespace

const DialogTemplate &BlinkBoxTemplate() {
    static const DialogTemplate t = {
        "BlinkBox",
        -50,
        0,
        90,
        60,
        true,
        {{kBlinkTitle, ControlKind::CentredText, "Blink control ", 0, 8, 90, 8},
         {kBlinkDwellBar, ControlKind::HorizontalScrollBar, nullptr, 5, 5, 80, 15},
         {kBlinkDwellText, ControlKind::CentredText, "", 0, 25, 90, 15},
         {IDOK, ControlKind::DefaultPushButton, "Quit", 25, 45, 36, 14}}};
    return t;
}

// Equal file names settle the matter before any header value is compared. Otherwise sizes must
// match exactly and the rest within tolerance. The tolerance comes from b, so argument order can
// matter: a reference pixel of 100 against 90 fails (10 > 9), while 90 against 100 passes.
int16_t SameGeometry(int16_t a, int16_t b) {
    if (!ValidSlot(a) || !ValidSlot(b)) return 0;
    const ImageRecord &ra = imageRecords[a], &rb = imageRecords[b];
    if (std::strcmp(ra.fileName, rb.fileName) == 0) return 1;
    if (ra.axisLength[0] != rb.axisLength[0] || ra.axisLength[1] != rb.axisLength[1]) return 0;
    if (!Near(ra.crpix[0], rb.crpix[0], rb.crpix[0]) ||
        !Near(ra.crpix[1], rb.crpix[1], rb.crpix[1]))
        return 0;
    // The reference pixel sets the tolerance of the reference values too.
    if (!Near(ra.crval[0], rb.crval[0], rb.crpix[0]) ||
        !Near(ra.crval[1], rb.crval[1], rb.crpix[1]))
        return 0;
    if (std::fabs(double(ra.crota[1]) - double(rb.crota[1])) > 1.0) return 0;
    return FStringEqual(ra.ctype[0], rb.ctype[0]) && FStringEqual(ra.ctype[1], rb.ctype[1]) ? 1 : 0;
}

// Computes in 32 bits and then clamps to 1..100, so a page left from 5 gives 1, as does
// kScrollTop. An unknown code returns 0 and leaves *next untouched, which lets the caller pass its
// own field.
int16_t BlinkDwellStep(int16_t dwellTenths, int16_t code, int32_t thumb, int16_t *next) {
    int32_t d = dwellTenths;
    switch (code) {
    case kScrollLineLeft: d -= 1; break;
    case kScrollLineRight: d += 1; break;
    case kScrollPageLeft: d -= 10; break;
    case kScrollPageRight: d += 10; break;
    case kScrollThumbPosition: d = thumb; break;
    case kScrollTop: d = 0; break;
    case kScrollBottom: d = 100; break;
    default: return 0;
    }
    *next = int16_t(std::min(std::max(d, int32_t{1}), int32_t{100}));
    return 1;
}

// Keeps the pointer without owning it, so the target must outlive the dialog.
BlinkDialog::BlinkDialog(int16_t *shownSlot)
    : DialogModel(BlinkBoxTemplate()), shownSlot_(shownSlot) {}

void BlinkDialog::ShowDwell() {
    SetItemText(kBlinkDwellText, Format("Dwell %5.1f sec", dwellTenths_ * 0.1));
}

void BlinkDialog::OnInit() {
    SetCaption("Blink Control");
    blinkShow_ = 1;
    dwellTenths_ = 20;
    SetScrollRange(kBlinkDwellBar, 1, 100);
    SetScrollPos(kBlinkDwellBar, dwellTenths_);
    ShowDwell();
    // Tenths of a second times 100 are milliseconds: 20 becomes 2000.
    SetTimer(uint32_t(dwellTenths_) * 100);
    *shownSlot_ = blinkShow_;
    // Paints slot 1 at once instead of waiting a full dwell, then leaves 0 as the slot for the
    // first tick.
    PaintViewerImageWindowNow();
    blinkShow_ = 0;
}

void BlinkDialog::OnTimer() {
    *shownSlot_ = blinkShow_;
    // blinkShow_ names the slot for the next tick, so it flips after the current one has been
    // handed over.
    blinkShow_ = blinkShow_ == 1 ? 0 : 1;
    PaintViewerImageWindowNow();
}

void BlinkDialog::OnScroll(int16_t id, int16_t code, int32_t thumb) {
    if (id != kBlinkDwellBar || !BlinkDwellStep(dwellTenths_, code, thumb, &dwellTenths_)) return;
    SetScrollPos(kBlinkDwellBar, dwellTenths_);
    ShowDwell();
    // The running timer has the old period, so it is replaced and a full new dwell begins.
    KillTimer();
    SetTimer(uint32_t(dwellTenths_) * 100);
}

void BlinkDialog::OnCommand(int16_t id) {
    if (id != IDOK) return;
    KillTimer();
    EndDialog(0);
}

void SwapCommand() {
    if (!imageRecords[0].loaded && !imageRecords[1].loaded) {
        MessageBeep(BEEP_ASTERISK);
        return;
    }
    // Values other than 1 count as 0, which keeps the index within the two slots.
    const int16_t old = otherSlot == 1 ? 1 : 0;
    otherSlot = old == 0 ? 1 : 0;
    currentSlot = otherSlot;
    DisplayRecord &d = displayRecords[currentSlot];
    // The slot coming up may have been laid out for an earlier window size, so it takes the
    // present one before the window is sized.
    d.viewLeft = displayRecords[old].viewLeft;
    d.clientWidth = mainClientWidth;
    d.clientHeight = mainClientHeight;
    d.viewWidth = int16_t(d.clientWidth - d.viewLeft);
    d.viewHeight = d.clientHeight;
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    ViewerWindows *windows = InstalledViewerWindows();
    if (windows) windows->SetColorBars(d.brightness, d.contrast);
    for (CommandId id : {kCmdContour, kCmdFlame, kCmdGrey}) CheckViewerMenuItem(id, false);
    CheckViewerMenuItem(kCmdFlip, d.flip != 0);
    for (int16_t m = 0; m < 3; ++m) CheckViewerMenuItem(kMappingCommands[m], d.mapping == m);
    CheckZoomMenu(d.zoom);
    if (windows) {
        // The toolbar shows the new slot's settings, as the menu does.
        windows->ToolbarMappingState(d.mapping);
        windows->ToolbarZoomState(currentSlot);
        windows->EraseImageWindow();
    }
}

void BlinkCommand() {
    const int16_t from = otherSlot == 1 ? 1 : 0;
    const int16_t other = from == 0 ? 1 : 0;
    DisplayRecord &a = displayRecords[from], &b = displayRecords[other];
    // Centre and zoom carry over just for matching images, where the same pixel position shows the
    // same part of the sky.
    if (SameGeometry(from, other)) {
        b.centreX = a.centreX;
        b.centreY = a.centreY;
        b.zoom = a.zoom;
    }
    b.viewLeft = a.viewLeft;
    b.clientWidth = a.clientWidth;
    b.clientHeight = a.clientHeight;
    b.viewWidth = a.viewWidth;
    b.viewHeight = a.viewHeight;

    BlinkDialog dialog(&currentSlot);
    RunDialog(ViewerImageWindow(), dialog);
    // The last tick may have left either slot in currentSlot, so the chosen one is put back before
    // the window is sized for it.
    currentSlot = otherSlot;
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    InvalidateWindow(ViewerMainWindow());
}

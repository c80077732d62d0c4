/*
 * Lets the user pick the image plane and the pixel range through two modal dialogs that edit a
 * slot's DisplayRecord. Each command builds its dialog on the current slot and runs it; OnInit
 * fills the fields from the record and OnCommand handles the buttons. On OK the text goes through
 * a parser, and the record changes only when the parser accepts it. The dialog's end code, 0 for
 * OK and 1 for CANCEL, then decides whether the slot is redrawn.
 */
#include "ui/planerange.h"

#include "ui/viewer.h"

#include <cmath>
#include <cstdio>

const DialogTemplate &PlaneBoxTemplate() {
    // Built once, on the first call, and shared afterwards. The prompt and the edit field are
    // empty here because OnInit fills them.
    static const DialogTemplate t = {"PlaneBox",
                                     20,
                                     20,
                                     120,
                                     50,
                                     false,
                                     {{kPlanePrompt, ControlKind::CentredText, "", 0, 8, 116, 8},
                                      {kPlaneText, ControlKind::Edit, "", 0, 20, 116, 12},
                                      {IDOK, ControlKind::DefaultPushButton, "OK", 15, 34, 18, 14},
                                      {IDCANCEL, ControlKind::PushButton, "CANCEL", 40, 34, 38, 14},
                                      {kHelpButton, ControlKind::PushButton, "Help", 85, 34, 28,
                                       14}}};
    return t;
}

const DialogTemplate &PixRanBoxTemplate() {
    static const DialogTemplate t = {
        "PixRanBox",
        20,
        20,
        120,
        74,
        false,
        {{kRangeTitle, ControlKind::CentredText, "Enter range of pixel values", 0, 8, 116, 8},
         {kRangeOfImage, ControlKind::CentredText, "", 0, 20, 116, 8},
         {kRangeMinLabel, ControlKind::Text, "Min.", 0, 32, 16, 12},
         {kRangeMin, ControlKind::Edit, "", 17, 32, 100, 12},
         {kRangeMaxLabel, ControlKind::Text, "Max.", 0, 44, 16, 12},
         {kRangeMax, ControlKind::Edit, "", 17, 44, 100, 12},
         {IDOK, ControlKind::DefaultPushButton, "OK", 15, 58, 18, 14},
         {IDCANCEL, ControlKind::PushButton, "CANCEL", 40, 58, 38, 14},
         {kHelpButton, ControlKind::PushButton, "Help", 85, 58, 28, 14}}};
    return t;
}

int16_t ParsePlaneText(const std::string &text, int32_t planeCount, int32_t *plane) {
    int32_t n = 0;
    // The upper bound keeps the stored index below planeCount: with 5 planes, "5" stores 4, while
    // "0" and "6" are refused.
    if (!DialogTextToInt(text, false, &n) || n < 1 || n > planeCount) return 0;
    *plane = n - 1;
    return 1;
}

int16_t ParseRangeText(const std::string &text, float *value) {
    float v = 0;
    // Empty text makes sscanf return EOF and a word makes it return 0, so both are refused here.
    if (std::sscanf(text.c_str(), "%e", &v) != 1) return 0;
    // An infinite or NaN end would reach the renderer's index arithmetic.
    if (!std::isfinite(v)) return 0;
    *value = v;
    return 1;
}

PlaneDialog::PlaneDialog(DisplayRecord *display)
    : DialogModel(PlaneBoxTemplate()), display_(display) {}

void PlaneDialog::OnInit() {
    SetItemText(kPlanePrompt, Format("Enter image plane (1-%d)", display_->planeCount));
    // The field counts planes from 1 and the record from 0; ParsePlaneText takes the 1 off again.
    SetItemText(kPlaneText, Format("%u", static_cast<unsigned>(display_->plane + 1)));
}

void PlaneDialog::OnCommand(int16_t id) {
    switch (id) {
    case IDOK:
        // The parser writes directly into the record, and only on success, so a refused entry
        // leaves the old plane in place and the box open for another try.
        if (ParsePlaneText(ReadItemText(kPlaneText), display_->planeCount, &display_->plane))
            EndDialog(0);
        else MessageBeep(BEEP_ASTERISK);
        break;
    case IDCANCEL: EndDialog(1); break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Plane"); break;
    default: break;
    }
}

PixRanDialog::PixRanDialog(DisplayRecord *display, const ImageRecord *image)
    : DialogModel(PixRanBoxTemplate()), display_(display), image_(image) {}

void PixRanDialog::OnInit() {
    SetItemText(kRangeOfImage, Format("( %g -> %g)", image_->dataMin, image_->dataMax));
    SetItemText(kRangeMin, Format("%g", display_->rangeLow));
    SetItemText(kRangeMax, Format("%g", display_->rangeHigh));
}

void PixRanDialog::OnCommand(int16_t id) {
    switch (id) {
    case IDOK: {
        float low = 0, high = 0;
        // Both ends are parsed into locals before either is stored, so a bad maximum can't leave
        // the record with a new minimum and an old maximum.
        if (ParseRangeText(ReadItemText(kRangeMin), &low) &&
            ParseRangeText(ReadItemText(kRangeMax), &high)) {
            display_->rangeLow = low;
            display_->rangeHigh = high;
            EndDialog(0);
        } else {
            MessageBeep(BEEP_ASTERISK);
        }
        break;
    }
    case IDCANCEL: EndDialog(1); break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Pixel Range"); break;
    default: break;
    }
}

void PlaneCommand(WindowRef owner) {
    PlaneDialog dialog(&CurrentDisplay());
    if (RunDialog(owner, dialog) == 0) RedrawCurrentSlot();  // OK: shown at once
}

void PixRanCommand(WindowRef owner) {
    PixRanDialog dialog(&CurrentDisplay(), &CurrentRecord());
    if (RunDialog(owner, dialog) == 0) RedrawCurrentSlot();
}

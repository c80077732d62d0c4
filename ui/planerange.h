// ui/planerange.h: the plane dialog "PlaneBox" and the pixel-range dialog "PixRanBox",
// which choose what the next load of the current slot shows. Neither reloads the image.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"
#include "ui/dialogmodel.h"

const DialogTemplate &PlaneBoxTemplate();
const DialogTemplate &PixRanBoxTemplate();

// The controls of "PlaneBox" besides OK, CANCEL and kHelpButton.
enum PlaneBoxControl : int16_t { kPlanePrompt = 111, kPlaneText = 117 };
// The controls of "PixRanBox" besides OK, CANCEL and kHelpButton.
enum PixRanBoxControl : int16_t {
    kRangeTitle = 111,
    kRangeOfImage = 112,  // "( %g -> %g)"
    kRangeMinLabel = 113,
    kRangeMaxLabel = 114,
    kRangeMin = 117,
    kRangeMax = 118
};

// The plane typed into the plane dialog: 1 with *plane (0-based) set when text is an
// unsigned number from 1 to planeCount; else 0 and *plane unchanged.
int16_t ParsePlaneText(const std::string &text, int32_t planeCount, int32_t *plane);
// One range value as "%e" reads it: 1 with *value set when the text yields a number that
// is finite as a float; else 0 and *value unchanged.
int16_t ParseRangeText(const std::string &text, float *value);

// "PlaneBox" on a slot's display record (not owned): the prompt "Enter image plane (1-%d)"
// and plane + 1; OK stores a valid plane and ends with 0, else beeps; CANCEL ends with 1;
// Help shows "Plane".
class PlaneDialog : public DialogModel {
public:
    explicit PlaneDialog(DisplayRecord *display);
    void OnInit() override;
    void OnCommand(int16_t id) override;

private:
    DisplayRecord *display_;
};

// "PixRanBox" on a slot's records (not owned): the image's range "( %g -> %g)", the
// user's range in "%g"; OK stores both values when each field holds one number, else beeps
// and stores nothing; CANCEL ends with 1; Help shows "Pixel Range".
class PixRanDialog : public DialogModel {
public:
    PixRanDialog(DisplayRecord *display, const ImageRecord *image);
    void OnInit() override;
    void OnCommand(int16_t id) override;

private:
    DisplayRecord *display_;
    const ImageRecord *image_;
};

// kCmdPlane and kCmdPixelRange: the dialog, modal, owned by owner, on the current slot.
void PlaneCommand(WindowRef owner);
void PixRanCommand(WindowRef owner);

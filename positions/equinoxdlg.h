// positions/equinoxdlg.h: the equinox dialog "EquiBox": in which equinox positions are shown
// and typed for the rest of the run (outputEquinox): the image's own, J2000 or B1950.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "ui/dialogmodel.h"

const DialogTemplate &EquiBoxTemplate();

// The controls of "EquiBox" besides CANCEL and kHelpButton: the title and one radio
// button a choice.
enum EquiBoxControl : int16_t {
    kEquinoxTitle = 111,
    kEquinoxOfImage = 117,
    kEquinoxJ2000 = 118,
    kEquinoxB1950 = 119
};

// Opens with the choice of outputEquinox selected (above 1999 J2000, above 1949 B1950, else
// the image's own); a click on a choice stores -1, 2000 or 1950 into outputEquinox and
// ends with 0; CANCEL and Close end with 1 and change nothing; Help shows "Set Equinox".
class EquinoxDialog : public DialogModel {
public:
    EquinoxDialog();
    void OnInit() override;
    void OnCommand(int16_t id) override;
};

// kCmdSetEquinox: the dialog, owned by owner; then outputEquinox goes into the descriptor of
// every slot's image (slots without an image or whose image has no descriptor are passed).
void EquinoxCommand(WindowRef owner);

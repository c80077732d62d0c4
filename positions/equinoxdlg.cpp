/*
 * Lets the user choose the equinox for coordinates and hands the choice on to the images. The
 * global outputEquinox carries it: OnInit reads it to mark a radio button, OnCommand overwrites it
 * and ends the dialog, and EquinoxCommand then copies it into the image descriptors.
 */
#include "positions/equinoxdlg.h"

#include "fits/image.h"
#include "fits/imageslots.h"

const DialogTemplate &EquiBoxTemplate() {
    static const DialogTemplate t = {
        "EquiBox",
        20,
        20,
        120,
        80,
        false,
        {{kEquinoxTitle, ControlKind::CentredText, "Set Equinox for coordinates", 0, 6, 120, 8},
         {kEquinoxOfImage, ControlKind::RadioButton, "&Use equinox of image", 15, 20, 100, 12},
         {kEquinoxJ2000, ControlKind::RadioButton, "&J2000", 15, 32, 100, 12},
         {kEquinoxB1950, ControlKind::RadioButton, "&B1950", 15, 44, 100, 12},
         {IDCANCEL, ControlKind::DefaultPushButton, "CANCEL", 12, 60, 44, 14},
         {kHelpButton, ControlKind::PushButton, "Help", 64, 60, 44, 14}}};
    return t;
}

EquinoxDialog::EquinoxDialog() : DialogModel(EquiBoxTemplate()) {}

void EquinoxDialog::OnInit() {
    for (int16_t id : {kEquinoxOfImage, kEquinoxJ2000, kEquinoxB1950}) CheckItem(id, false);
    int16_t selected = kEquinoxOfImage;
    // The order matters, as the later test overrides the earlier one: 2000 passes both and selects
    // J2000, 1950 passes only the first, and -1 passes neither and keeps the image's own.
    if (outputEquinox > 1949) selected = kEquinoxB1950;
    if (outputEquinox > 1999) selected = kEquinoxJ2000;
    CheckItem(selected, true);
}

void EquinoxDialog::OnCommand(int16_t id) {
    switch (id) {
    case kEquinoxOfImage:
        // There is no OK button: a click on a choice both stores it and closes the dialog.
        outputEquinox = -1.0f;
        EndDialog(0);
        break;
    case kEquinoxJ2000:
        outputEquinox = 2000.0f;
        EndDialog(0);
        break;
    case kEquinoxB1950:
        outputEquinox = 1950.0f;
        EndDialog(0);
        break;
    case IDCANCEL: EndDialog(1); break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Set Equinox"); break;
    default: break;
    }
}

void EquinoxCommand(WindowRef owner) {
    EquinoxDialog dialog;
    RunDialog(owner, dialog);
    // Runs after a cancel as well; outputEquinox is then unchanged, so the descriptors get the
    // value chosen earlier.
    for (ImageRecord &record : imageRecords) {
        // An image whose header failed to load has no descriptor.
        if (record.image && record.image->descriptor)
            record.image->descriptor->outputEquinox = outputEquinox;
    }
}

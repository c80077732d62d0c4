// ui/dialogfit.h: a dialog laid out again from its template so that every text fits its
// control in the font it is shown in: a control too small for its text grows, the controls
// right of it (or below it) move along, and the dialog grows to hold them all and its
// caption. Nothing ever shrinks below the template's place and size.
#pragma once
#include <vector>

struct FitControl {
    int x, y, width, height;    // as the template places it, in pixels
    int needWidth, needHeight;  // what its text needs; 0 for none
    bool acrossDialog;          // a text as wide as the dialog: it widens with the dialog
};

struct FittedDialog {
    std::vector<FitControl> controls;  // in the order given, placed and sized anew
    int width, height;
};

// Each control grows to its need. A control moves right by the most that the controls
// wholly left of it and beside it (sharing some of its rows) grew and moved, and down by
// the most that the controls wholly above it and sharing some of its columns grew and
// moved; controls across the dialog stay where they are and take the dialog's new width
// (less the template's margins). The dialog keeps its template margins right of and below
// its controls, and is at least minWidth wide (its caption) and at most maxWidth (0: no
// limit).
FittedDialog FitDialogLayout(const std::vector<FitControl> &controls, int width, int height,
                             int minWidth, int maxWidth);

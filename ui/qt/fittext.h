// ui/qt/fittext.h: a dialog placed by hand from a template (dialog units) laid out again
// from the real font's metrics, so that no caption, label or button is clipped
// (ui/dialogfit.h has the rule).
#pragma once
#include <QSize>

class QDialog;
class QWidget;

// What the text of a label, push button, radio button or line edit needs to be shown whole
// in its own font: the text's advance plus the room the style keeps round it, and one line
// (or its lines) high. An empty size for other widgets and for no text.
QSize TextNeed(const QWidget *control);

// Grows the controls of dialog (its direct children, placed by hand) that their texts do
// not fit, moves their neighbours along and resizes the dialog (fixed) to hold them and its
// caption, at most as wide as its screen. The first call takes the places it finds as the
// template; later calls, after texts changed, start from those again. Dialogs with a layout
// are left to it.
void FitDialogToText(QDialog *dialog);

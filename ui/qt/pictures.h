// ui/qt/pictures.h: the viewer's pictures, drawn here: the toolbar's 16 x 16 buttons, the
// icon "NEBULITE" and the image window's cursor "NEBULITE".
#pragma once
#include <QCursor>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

// A toolbar picture by name (ui/toolbar.h: the BMP_ bitmaps and OPEN, SAVE, PRINT, HELP,
// NONLINEAR, LOOKUP); an empty pixmap for an unknown name.
QPixmap ToolbarPicture(const char *name);
// The program's icon, 32 x 32: a small spiral nebula among stars.
QIcon NebuliteIcon();
// The image window's cursor: a thin cross with an open centre, hot spot in the middle.
QCursor NebuliteCursor();

// The average character width the windows are measured in: that of the font, or of a digit
// when digits are wider (the readout is mostly digits, and 20 of them must fit the panel).
int AverageCharWidth(const QFontMetrics &metrics);

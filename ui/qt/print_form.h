// ui/qt/print_form.h: the page that Print makes of a file, printed into a PDF file without
// a display: the file opened in a main window of its start size, as Open would, then
// printed as Print would on a printer of A4 paper.
#pragma once
#include <cstdint>

// What the menus and the control panel would set: the plane (from 0), mapping, pixel range
// and flip before the file is opened, the colours after it.
struct PrintViewSettings {
    int32_t plane = 0;
    int16_t mapping = 0;
    float rangeLow = 0, rangeHigh = 0;
    int16_t flip = 0;
    int16_t limits = 0;       // display/scale.h
    int16_t colorTable = 62;  // the command: 60 contour, 61 pseudo flame, 62 grey scale
    int16_t colorMap = 0;     // a map of display/colormaps.h in its place; 0 none
    bool reverse = false;
    int16_t brightness = 127, contrast = 127;
};

// Prints file's page into pdfPath. Makes the application, on the offscreen platform, when
// none runs. Returns 0 when the page was written; 1 after the load's own messages, or after
// "Error writing file %s" (caption "Nebulite") when the PDF could not be written.
int PrintFileToPdf(const char *pdfPath, const char *file, const PrintViewSettings &settings);

// ui/printlayout.h: the printed page of a slot: the text block, the centre line, the part
// of the bitmap that the image window shows and the whole factor it is enlarged by. All
// positions are printer pixels from the page's top-left corner; texts are placed by the
// top of their line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fits/imageslots.h"

// What the page is laid out for: the printer font's line height (character height plus
// external leading) and average character width, and the page size.
struct PrinterMetrics {
    int32_t lineHeight;
    int32_t charWidth;
    int32_t pageWidth;
    int32_t pageHeight;
};

// A part of the bitmap: lower-left pixel (rows counted from the bottom row) and size.
struct PrintRegion {
    int32_t x0, y0;
    int32_t width, height;
};

// The region the image window shows around display's centre, in whole bitmap pixels:
// half the view (viewWidth / 2, viewHeight / 2 through the zoom) each side, at most half
// the bitmap, kept inside the bitmap. Even sizes.
PrintRegion PrintRegionOf(const DisplayRecord &display);

// The largest whole factor by which a width x height picture fits across the page and in
// the height left below top: min(pageWidth / width, (pageHeight - top) / height). 0 when
// it does not fit at all, or for an empty picture.
int32_t PrintScale(int32_t pageWidth, int32_t pageHeight, int32_t top, int32_t width,
                   int32_t height);

// The text block: the file name, "object = %s  ", the value range, "Observing date = %s
// coordinate epoch= %6.1f", the axis heading and one axis line per axis as the
// information box shows them.
std::vector<std::string> PrintTextLines(const ImageRecord &record);

// "center = %s %s (%d x %d) pixels" with the sky position of display's centre pixel (the
// full longitude and latitude texts of axes 1 and 2) and the region's size; "Invalid " and
// "Position" in place of the texts when the centre lies outside the image's data or the
// record has no image.
std::string PrintCentreLine(const ImageRecord &record, const DisplayRecord &display,
                            const PrintRegion &region);

struct PrintedText {
    int32_t x, y;  // top-left corner of the line
    std::string text;
};

struct PrintPage {
    std::vector<PrintedText> texts;          // the text block, then the centre line
    PrintRegion region;                      // the part of the bitmap printed
    int32_t pictureY;                        // the picture's top; its left edge is 0
    int32_t scale;                           // printer pixels per bitmap pixel; 0 = no picture
    int32_t colorBarY;                       // the colour bar's top, two lines below the picture
    int32_t colorBarHeight;                  // one line high, as wide as the picture; 0 = none
    std::vector<PrintedText> colorBarTexts;  // its labels, the line below it
};

// The colour bar under the picture of page, labelled with the values of shown
// (display/colorbar.h), when the page has room below the picture for it and its labels and
// shown is valid; else none (height 0).
struct ShownScale;
void LayoutPrintColorBar(PrintPage *page, const ShownScale &shown, const PrinterMetrics &metrics);

// The page: lines from 10 character widths in, the first one line height down, one line
// height apart; the picture one line below the centre line, region.width x scale by
// region.height x scale.
PrintPage LayoutPrintPage(const ImageRecord &record, const DisplayRecord &display,
                          const PrinterMetrics &metrics);

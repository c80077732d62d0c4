/*
 * Works out where the parts of a printed page go and what its texts say, without drawing anything.
 * LayoutPrintPage stacks the text lines downwards, asks PrintRegionOf which part of the bitmap is
 * in view, and gives the height left over to PrintScale. LayoutPrintColorBar is a second step on
 * the same page: it reads the region, scale and pictureY stored by the first, so it must run after
 * it, and it is also what fills the colour bar's fields.
 */
#include "ui/printlayout.h"

#include <algorithm>
#include <cstdio>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "display/colorbar.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/matrix.h"
#include "platform/platform.h"
#include "ui/imageinfo.h"
#include "ui/imagewindow.h"

// The size is fixed first and the corner is then moved to suit it, so near an edge the region
// shifts instead of shrinking. With a bitmap 101 wide and a view wider than that, halfW is 50 and
// w is 100; a centre at 100 gives x0 = 50, which is pulled back to 101 - 100 = 1.
PrintRegion PrintRegionOf(const DisplayRecord &display) {
    int32_t halfW = ScreenToBitmap(display.viewWidth / 2, display.zoom);
    int32_t halfH = ScreenToBitmap(display.viewHeight / 2, display.zoom);
    halfW = std::min(halfW, display.bitmapWidth / 2);
    halfH = std::min(halfH, display.bitmapHeight / 2);
    int32_t w = 2 * halfW, h = 2 * halfH;
    // 64 bits, so that a centre far outside the bitmap cannot overflow in the subtraction.
    int64_t x0 = int64_t{display.centreX} - halfW, y0 = int64_t{display.centreY} - halfH;
    if (x0 <= 0) x0 = 0;
    if (y0 <= 0) y0 = 0;
    x0 = std::min<int64_t>(x0, display.bitmapWidth - w);
    y0 = std::min<int64_t>(y0, display.bitmapHeight - h);
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), w, h};
}

int32_t PrintScale(int32_t pageWidth, int32_t pageHeight, int32_t top, int32_t width,
                   int32_t height) {
    // An empty region (a view not laid out yet) has no picture rather than a division by 0.
    if (width <= 0 || height <= 0) return 0;
    // Integer division rounds down, so the enlarged picture never exceeds the page. A 500 x 400
    // region on a 2400 x 3000 page with top = 600 gives min(4, 6) = 4. A region larger than the
    // page yields 0, and a top below the page's end yields 0 or less, which also becomes 0.
    int32_t scale = std::min(pageWidth / width, (pageHeight - top) / height);
    return scale > 0 ? scale : 0;
}

std::vector<std::string> PrintTextLines(const ImageRecord &record) {
    std::vector<std::string> lines;
    lines.push_back(record.fileName);
    lines.push_back(Format("object = %s  ", FStringText(record.object)));
    lines.push_back(Format("max. value = %f    min value = %f ", record.dataMax, record.dataMin));
    lines.push_back(Format("Observing date = %s  coordinate epoch= %6.1f",
                           FStringText(record.dateObs), record.equinox));
    lines.push_back(kAxisHeading);
    // Axis numbers start at 1, and no more are listed than a slot's record holds; naxis = 0 adds
    // no axis line.
    int axes = std::min(record.naxis, static_cast<int32_t>(kSlotAxes));
    for (int i = 1; i <= axes; ++i) lines.push_back(AxisInfoLine(record, i));
    return lines;
}

std::string PrintCentreLine(const ImageRecord &record, const DisplayRecord &display,
                            const PrintRegion &region) {
    const Image *image = record.image;
    const int32_t row = ImageRowOf(display, display.centreY);  // as a click reads it
    int32_t indices[kMatrixAxes] = {display.centreX, row, display.plane, 0, 0, 0, 0};
    // Limits the count to the length of indices, whatever naxis the record carries.
    int32_t naxis = std::max(0, std::min(record.naxis, static_cast<int32_t>(kMatrixAxes)));
    MatrixAddress *address = MakeMatrixAddress(naxis, indices);
    bool inside = image && image->matrix && address && MatrixAddressValid(image->matrix, address);
    KillMatrixAddress(address);

    char text1[kCoordTextSize] = "Invalid ";
    char text2[kCoordTextSize] = "Position";
    if (inside) {
        // Array indices count from 0 but FITS pixels from 1, so column 99 is passed as 100.0.
        const float pixel[3] = {display.centreX + 1.0f, row + 1.0f, 0.0f};
        double world[3] = {0, 0, 0};
        // A failure leaves the linear values; an image without coordinates says so.
        const ImageDescriptor *d = image->descriptor;
        if (PixelToSky(d, pixel, world) == kNoWorldCoordinates) {
            std::snprintf(text1, sizeof text1, "no");
            std::snprintf(text2, sizeof text2, "coordinates");
        } else {
            FormatWorldValue(d, 0, world[0], FStringText(record.ctype[0]), FormatLongitude, text1,
                             sizeof text1);
            FormatWorldValue(d, 1, world[1], FStringText(record.ctype[1]), FormatLatitude, text2,
                             sizeof text2);
        }
    }
    return Format("center = %s %s (%d x %d) pixels", text1, text2, region.width, region.height);
}

PrintPage LayoutPrintPage(const ImageRecord &record, const DisplayRecord &display,
                          const PrinterMetrics &metrics) {
    // With a line height of 20 and two axes, the seven text lines stand at 20 to 140, the centre
    // line at 160 and the picture at 180.
    PrintPage page;
    int32_t x = 10 * metrics.charWidth;
    int32_t y = metrics.lineHeight;
    for (std::string &line : PrintTextLines(record)) {
        page.texts.push_back({x, y, std::move(line)});
        y += metrics.lineHeight;
    }
    page.region = PrintRegionOf(display);
    page.texts.push_back({x, y, PrintCentreLine(record, display, page.region)});
    y += metrics.lineHeight;
    page.pictureY = y;
    page.scale = PrintScale(metrics.pageWidth, metrics.pageHeight, y, page.region.width,
                            page.region.height);
    return page;
}

void LayoutPrintColorBar(PrintPage *page, const ShownScale &shown, const PrinterMetrics &metrics) {
    // Cleared before any test, so an early return leaves a page without a bar and a repeated call
    // does not add labels twice.
    page->colorBarY = page->colorBarHeight = 0;
    page->colorBarTexts.clear();
    const int32_t width = page->scale * page->region.width;
    // With pictureY = 180, scale 4, a region 100 high and lines of 20, top is 180 + 400 + 40 =
    // 620, and the page must be at least 660 high.
    const int32_t top = page->pictureY + page->scale * page->region.height + 2 * metrics.lineHeight;
    if (!shown.valid || page->scale <= 0 || top + 2 * metrics.lineHeight > metrics.pageHeight)
        return;
    page->colorBarY = top;
    page->colorBarHeight = metrics.lineHeight;
    for (const ColorBarLabel &label : ColorBarLabels(shown, 5)) {
        const int32_t textWidth = static_cast<int32_t>(label.text.size()) * metrics.charWidth;
        const int32_t at = static_cast<int32_t>(label.fraction * (width - 1));
        // Centres the label on its level, then keeps it within the bar. On a bar 400 wide, a label
        // of 50 at fraction 1 would start at 399 - 25 = 374 and is moved to 350. A label wider
        // than the bar starts at 0.
        const int32_t x = std::min(std::max(at - textWidth / 2, int32_t{0}),
                                   std::max(int32_t{0}, width - textWidth));
        page->colorBarTexts.push_back(
            {x, top + metrics.lineHeight + metrics.lineHeight / 4, label.text});
    }
}

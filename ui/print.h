// ui/print.h: the Print command: one page with the image's description, the position of
// the view's centre and the part of the bitmap that the image window shows, spooled while
// a small box offers Cancel and the owner window is disabled.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fits/imageslots.h"
#include "platform/platform.h"
#include "ui/printlayout.h"

// The print box's text of the file printed ("PrintDlgBox").
constexpr int16_t kPrintBoxFile = 110;

// What printing needs of a window system: the printer dialog, a printer to draw one
// page on, and the print box. One device serves one call of ViewPrintDIB.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // The printer dialog owned by owner, one copy; false when the user cancels it.
    virtual bool ChoosePrinter(WindowRef owner) = 0;
    // Whether the printer can draw a bitmap stretched.
    virtual bool CanStretchBitmaps() = 0;
    virtual PrinterMetrics Metrics() = 0;
    // The owner window's caption, for the document name.
    virtual std::string OwnerCaption(WindowRef owner) = 0;

    // Shows the modeless print box "PrintDlgBox" owned by owner, its kPrintBoxFile showing
    // fileName, Close grayed; its Cancel button calls onCancel. Returns the box (null: none).
    virtual WindowRef OpenPrintBox(WindowRef owner, const char *fileName,
                                   std::function<void()> onCancel) = 0;
    virtual void DestroyPrintBox(WindowRef box) = 0;

    // Starts the document; the printer calls abortProc while it produces the page and
    // stops, failing the page, once it returns 0. false when the document cannot start.
    virtual bool StartDocument(const std::string &name, std::function<int16_t()> abortProc) = 0;
    virtual bool StartPage() = 0;
    virtual void TextOut(int32_t x, int32_t y, const std::string &text) = 0;
    // Draws the source region of the packed bitmap dib (colour entries as RGB, pixels at
    // pixels, bitmapWidth x bitmapHeight, bottom row first) into the destination rectangle
    // (top-left corner, size), every bitmap pixel a whole block of printer pixels. false
    // when nothing could be drawn.
    virtual bool StretchBitmap(const uint8_t *dib, const uint8_t *pixels, int32_t bitmapWidth,
                               int32_t bitmapHeight, int32_t dstX, int32_t dstY, int32_t dstWidth,
                               int32_t dstHeight, const PrintRegion &source) = 0;
    // false when the page could not be finished (a cancelled job included).
    virtual bool EndPage() = 0;
    // Ends the document; a cancelled one is discarded. false on failure.
    virtual bool EndDocument() = 0;
    // Lets go of the printer.
    virtual void ReleasePrinter() = 0;
};

// The print job's state: the user pressed Cancel; the print box, null when none.
extern int16_t userAbort;
extern WindowRef printBox;

// Prints the page of display and image on the printer the user chooses through device.
// Returns, whichever layer decided:
//   1 the page was printed and not cancelled;
//   1 at once, printing nothing: the slot has no bitmap or is not loaded, the printer
//     dialog was cancelled, or the printer cannot stretch bitmaps (after "Output device
//     cannot show image", caption "ViewPrintDIB");
//   0 the device could not start the document or the page, or end either (a PDF that is
//     not whole), or the user cancelled in the print box.
// A picture that cannot be drawn shows "Printing image failed" and the page goes on.
int16_t ViewPrintDIB(WindowRef owner, DisplayRecord *display, ImageRecord *image,
                     PrintDevice *device);

// True when the PDF file at path was written whole: it ends with "%%EOF" after a
// "startxref" whose offset is where its cross-reference table stands (an offset the writer
// counted itself, so bytes lost on the way to the file move the table away from it).
bool PdfFileIsWhole(const std::string &path);

// The abort procedure: while the job is not cancelled, lets the pending events run (the
// print box's Cancel among them). Returns 1 while not cancelled, else 0.
int16_t PrintAbortProc();

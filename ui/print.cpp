/*
 * Prints the visible part of a slot's picture on one page, and checks finished PDF files.
 * ViewPrintDIB runs the job in a fixed order: choose the printer, disable the owner, open the
 * print box, draw the page, end the document, restore the windows. Meanwhile the device calls
 * PrintAbortProc, which pumps events, so the box's Cancel can run PrintBoxCommand in the middle of
 * the job. Both sides share userAbort, printBox, activeDevice and activeOwner, which hold the
 * state of a single job.
 */
#include "ui/print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/colorbar.h"
#include "display/dib.h"
#include "pixels/slots.h"

int16_t userAbort = 0;
WindowRef printBox = nullptr;

namespace {

PrintDevice *activeDevice = nullptr;
WindowRef activeOwner = nullptr;

constexpr size_t kDocumentNameLength = 40;

// The print box's command: its Cancel button.
void PrintBoxCommand() {
    // Runs from inside the job, so it only marks it cancelled and takes the box down; ViewPrintDIB
    // sees the flag later and leaves the box alone.
    userAbort = 1;
    CurrentPlatform().EnableWindow(activeOwner, true);
    if (activeDevice) activeDevice->DestroyPrintBox(printBox);
    printBox = nullptr;
}

// The picture: the region of the bitmap stretched below the text. false when it could
// not be drawn.
bool PrintPicture(PrintDevice *device, const DisplayRecord &display, const PrintPage &page) {
    uint8_t *dib = static_cast<uint8_t *>(MemLock(display.dibSlot));
    if (!dib) return false;
    // bfOffBits counts from the start of a bitmap file, but the block in memory has no file
    // header, so that size comes off: with a 14-byte header, 1078 becomes 1064.
    int64_t offset = static_cast<int64_t>(display.fileHeader.bfOffBits) - kBitmapFileHeaderSize;
    int64_t needed = offset + int64_t(display.bitmapWidth) * display.bitmapHeight;
    // The block's size is checked before StretchBitmap gets pointers into it; the 64-bit product
    // keeps width times height from overflowing.
    bool ok = offset >= kDibPixelsOffset && MemSize(display.dibSlot) >= needed &&
              device->StretchBitmap(dib, dib + offset, display.bitmapWidth, display.bitmapHeight, 0,
                                    page.pictureY, page.scale * page.region.width,
                                    page.scale * page.region.height, page.region);
    MemUnlock(display.dibSlot);
    return ok;
}

// The colour bar: the 127 levels in the bitmap's printed colours, stretched under the picture,
// and its labels.
bool PrintColorBar(PrintDevice *device, const DisplayRecord &display, const PrintPage &page) {
    if (page.colorBarHeight <= 0) return true;
    const uint8_t *dib = static_cast<const uint8_t *>(MemLock(display.dibSlot));
    if (!dib) return false;
    constexpr int32_t kWidth = 128, kRows = 2;
    std::vector<uint8_t> bar(static_cast<size_t>(kDibPixelsOffset + kWidth * kRows));
    WriteDibHeader(bar.data(), kWidth, kRows);
    // The bar takes a copy of the picture's own colour table, so the slot can be unlocked before
    // drawing.
    std::memcpy(bar.data() + kDibHeaderSize, dib + kDibHeaderSize, kDibColorTableSize);
    MemUnlock(display.dibSlot);
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t x = 0; x < kWidth; ++x)
            bar[static_cast<size_t>(kDibPixelsOffset + r * kWidth + x)] = ColorBarIndex(x, kWidth);
    const bool ok = device->StretchBitmap(bar.data(), bar.data() + kDibPixelsOffset, kWidth, kRows,
                                          0, page.colorBarY, page.scale * page.region.width,
                                          page.colorBarHeight, {0, 0, kWidth, kRows});
    for (const PrintedText &t : page.colorBarTexts) device->TextOut(t.x, t.y, t.text);
    return ok;
}

}  // namespace

int16_t PrintAbortProc() {
    if (!userAbort) CurrentPlatform().PumpEvents();
    // Read again after the pump, because Cancel may have set it during those events.
    return userAbort ? 0 : 1;
}

int16_t ViewPrintDIB(WindowRef owner, DisplayRecord *display, ImageRecord *image,
                     PrintDevice *device) {
    if (!display || !image || !device || display->dibSlot == 0 || image->loaded == 0) return 1;
    if (!device->ChoosePrinter(owner)) return 1;
    if (!device->CanStretchBitmaps()) {
        MessageBox(owner, "Output device cannot show image", "ViewPrintDIB", MB_OK);
        device->ReleasePrinter();
        return 1;
    }
    PrinterMetrics metrics = device->Metrics();

    CurrentPlatform().EnableWindow(owner, false);
    userAbort = 0;
    // Set before the box opens, since its Cancel callback takes no arguments and finds the device
    // and owner here.
    activeDevice = device;
    activeOwner = owner;
    printBox = device->OpenPrintBox(owner, image->fileName, PrintBoxCommand);

    std::string name = device->OwnerCaption(owner).substr(0, kDocumentNameLength);
    bool failed = !(device->StartDocument(name, PrintAbortProc) && device->StartPage());
    if (!failed) {
        PrintPage page = LayoutPrintPage(*image, *display, metrics);
        // shownScales is indexed by slot, so the slot is found by comparing addresses; a record
        // outside displayRecords gets no colour bar layout.
        for (int slot = 0; slot < kImageSlots; ++slot)
            if (display == &displayRecords[slot])
                LayoutPrintColorBar(&page, shownScales[slot], metrics);
        for (const PrintedText &t : page.texts) device->TextOut(t.x, t.y, t.text);
        // The bar is tried only after the picture succeeded. A failure of either is shown but
        // leaves failed alone, so the result can still be 1.
        if (!PrintPicture(device, *display, page) || !PrintColorBar(device, *display, page))
            MessageBox(owner, "Printing image failed", "ViewPrintDIB", MB_OK);
        if (!device->EndPage()) failed = true;
    }
    if (!failed) failed = !device->EndDocument();
    if (userAbort) {
        // The print box has gone and enabled the owner itself.
        device->EndPage();
        device->EndDocument();
    } else {
        CurrentPlatform().EnableWindow(owner, true);
        device->DestroyPrintBox(printBox);
        printBox = nullptr;
    }
    device->ReleasePrinter();
    activeDevice = nullptr;
    activeOwner = nullptr;
    return !failed && !userAbort ? 1 : 0;
}

bool PdfFileIsWhole(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    bool read = !std::ferror(f);
    std::fclose(f);
    size_t end = bytes.find_last_not_of(" \r\n");
    if (!read || end == std::string::npos || end < 4 || bytes.compare(end - 4, 5, "%%EOF") != 0)
        return false;
    size_t at = bytes.rfind("startxref", end);
    if (at == std::string::npos) return false;
    char *stop = nullptr;
    unsigned long long xref = std::strtoull(bytes.c_str() + at + 9, &stop, 10);
    // Testing xref < at first keeps compare from throwing on an offset past the end. If the table
    // was written at 1200 and 100 bytes before it were lost, startxref still says 1200 while the
    // table stands at 1100, and the result is false.
    return stop != bytes.c_str() + at + 9 && xref < at && bytes.compare(xref, 4, "xref") == 0;
}

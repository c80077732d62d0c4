// ui/qt/printing.h: printing through QPrinter: the printer dialog, the print box
// "PrintDlgBox" and a printer device that builds the page while the box's Cancel works,
// then hands the finished page to the printer.
#pragma once
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fits/imageslots.h"
#include "ui/print.h"

class QPrinter;
class QWidget;

// "PrintDlgBox": "Sending", the file name (static kPrintBoxFile), "to print spooler." and
// Cancel (IDCANCEL), captioned "Nebulite", without Close. Cancel and Escape run onCancel.
class PrintBox : public QDialog {
    Q_OBJECT
public:
    PrintBox(QWidget *owner, const char *fileName, std::function<void()> onCancel);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> onCancel_;
};

// A print job on printer (not owned). The page is built as a list of texts and picture
// bands, the abort procedure running between the bands, and drawn on the printer when the
// document ends; a cancelled page never reaches it.
class QtPrintDevice : public PrintDevice {
public:
    // askPrinter: ChoosePrinter runs the printer dialog; showBox: the print box is shown.
    QtPrintDevice(QPrinter *printer, bool askPrinter, bool showBox);
    ~QtPrintDevice() override;

    // The document name when there is no owner window.
    void SetDocumentName(const std::string &name) { documentName_ = name; }

    bool ChoosePrinter(WindowRef owner) override;
    bool CanStretchBitmaps() override { return true; }
    PrinterMetrics Metrics() override;
    std::string OwnerCaption(WindowRef owner) override;
    WindowRef OpenPrintBox(WindowRef owner, const char *fileName,
                           std::function<void()> onCancel) override;
    void DestroyPrintBox(WindowRef box) override;
    bool StartDocument(const std::string &name, std::function<int16_t()> abortProc) override;
    bool StartPage() override { return !aborted_; }
    void TextOut(int32_t x, int32_t y, const std::string &text) override;
    bool StretchBitmap(const uint8_t *dib, const uint8_t *pixels, int32_t bitmapWidth,
                       int32_t bitmapHeight, int32_t dstX, int32_t dstY, int32_t dstWidth,
                       int32_t dstHeight, const PrintRegion &source) override;
    bool EndPage() override;
    bool EndDocument() override;
    void ReleasePrinter() override {}

    // The print box while it is shown, else null.
    PrintBox *printBox() const { return box_.data(); }
    // True when the page was to go to a file and that file could not be written whole (it
    // is left as it was).
    bool fileFailed() const { return fileFailed_; }

private:
    struct Item {
        QPoint at;  // a text's top-left corner
        QString text;
        QRect target;  // a band's place on the page
        QImage band;
    };
    // Runs the abort procedure; false (and the page abandoned) once it says stop.
    bool KeepGoing();
    // Draws the page's items on the printer; true when the painter ended well.
    bool Paint();

    QPrinter *printer_;
    bool askPrinter_, showBox_;
    std::string documentName_ = "Nebulite";
    std::function<int16_t()> abortProc_;
    std::vector<Item> items_;
    bool aborted_ = false;
    bool ended_ = false;
    bool printed_ = false;
    bool fileFailed_ = false;
    QPointer<PrintBox> box_;
};

// The Print command on a slot: ViewPrintDIB on a printer the user chooses, the print box
// owned by owner. The caller puts the exported colours into the bitmap first. Returns
// ViewPrintDIB's result.
int16_t PrintSlot(QWidget *owner, DisplayRecord *display, ImageRecord *image);

// ViewPrintDIB into the PDF file pdfPath, as on a printer of A4 paper at 1200 dots per
// inch, with documentName; no dialog and no box. Makes an offscreen application for the
// call when none runs. Returns ViewPrintDIB's result: 0 when the file cannot be written.
int16_t PrintToPdf(const char *pdfPath, DisplayRecord *display, ImageRecord *image,
                   const std::string &documentName);

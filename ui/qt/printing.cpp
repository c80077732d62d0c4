#include "ui/qt/printing.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "display/dib.h"
#include "pixels/outfile.h"
#include "platform/platform.h"
#include "ui/qt/boxunits.h"
#include "ui/qt/fittext.h"

namespace {

// Pixels of one picture band: the page is built band by band so that Cancel is looked at
// often, and no band copy of a large region needs much memory.
constexpr int64_t kBandPixels = 1 << 18;

QLabel *CentredText(QDialog *box, const BoxUnits &u, const QString &text, int y) {
    auto *label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setGeometry(u.Rect(0, y, 100, 8));
    return label;
}

// The printer's default font: the application's, at the printer's resolution. Without
// ligatures, so that the printed names read back as they were written.
QFont PrinterFont(QPaintDevice *printer) {
    QFont font(QGuiApplication::font(), printer);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

PrintBox::PrintBox(QWidget *owner, const char *fileName, std::function<void()> onCancel)
    // No parent: the owner is disabled while the box shows, and a disabled parent would
    // take the box's Cancel with it.
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint),
      onCancel_(std::move(onCancel)) {
    setObjectName("PrintDlgBox");
    setWindowTitle("Nebulite");
    setAttribute(Qt::WA_DeleteOnClose, false);
    BoxUnits u(font());
    setFixedSize(u.Size(100, 76));
    if (owner) move(owner->mapToGlobal(QPoint(0, 0)) + u.Point(20, 20));
    CentredText(this, u, "Sending", 10);
    QLabel *file = CentredText(this, u, QString::fromLocal8Bit(fileName ? fileName : ""), 20);
    file->setObjectName(QString::number(kPrintBoxFile));
    CentredText(this, u, "to print spooler.", 30);
    auto *cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setDefault(true);
    cancel->setGeometry(u.Rect(34, 50, 32, 14));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    FitDialogToText(this);
}

void PrintBox::reject() {
    if (onCancel_) onCancel_();
}

// Close is grayed: the window manager's close does nothing.
void PrintBox::closeEvent(QCloseEvent *event) { event->ignore(); }

QtPrintDevice::QtPrintDevice(QPrinter *printer, bool askPrinter, bool showBox)
    : printer_(printer), askPrinter_(askPrinter), showBox_(showBox) {}

QtPrintDevice::~QtPrintDevice() { DestroyPrintBox(box_.data()); }

bool QtPrintDevice::ChoosePrinter(WindowRef owner) {
    printer_->setCopyCount(1);
    if (!askPrinter_) return true;
    QPrintDialog dialog(printer_, static_cast<QWidget *>(owner));
    return dialog.exec() == QDialog::Accepted;
}

PrinterMetrics QtPrintDevice::Metrics() {
    QFontMetrics fm(PrinterFont(printer_), printer_);
    return {fm.height() + std::max(0, fm.leading()), fm.averageCharWidth(), printer_->width(),
            printer_->height()};
}

std::string QtPrintDevice::OwnerCaption(WindowRef owner) {
    if (!owner) return documentName_;
    return static_cast<QWidget *>(owner)->window()->windowTitle().toStdString();
}

WindowRef QtPrintDevice::OpenPrintBox(WindowRef owner, const char *fileName,
                                      std::function<void()> onCancel) {
    if (!showBox_) return nullptr;
    auto *ownerWidget = static_cast<QWidget *>(owner);
    box_ = new PrintBox(ownerWidget, fileName, std::move(onCancel));
    box_->show();
    // Kept above its owner without being its child.
    if (ownerWidget && ownerWidget->window()->windowHandle() && box_->windowHandle())
        box_->windowHandle()->setTransientParent(ownerWidget->window()->windowHandle());
    return box_.data();
}

void QtPrintDevice::DestroyPrintBox(WindowRef box) {
    auto *b = static_cast<PrintBox *>(box);
    if (!b || b != box_.data()) return;
    // The box may be inside its own button's click: it goes once that has returned.
    b->hide();
    b->deleteLater();
    box_ = nullptr;
}

bool QtPrintDevice::StartDocument(const std::string &name, std::function<int16_t()> abortProc) {
    abortProc_ = std::move(abortProc);
    printer_->setDocName(QString::fromStdString(name));
    items_.clear();
    aborted_ = ended_ = printed_ = false;
    return printer_->isValid();
}

bool QtPrintDevice::KeepGoing() {
    if (!aborted_ && abortProc_ && !abortProc_()) aborted_ = true;
    return !aborted_;
}

void QtPrintDevice::TextOut(int32_t x, int32_t y, const std::string &text) {
    if (aborted_) return;
    items_.push_back({QPoint(x, y), QString::fromLocal8Bit(text.c_str()), QRect(), QImage()});
}

bool QtPrintDevice::StretchBitmap(const uint8_t *dib, const uint8_t *pixels, int32_t bitmapWidth,
                                  int32_t bitmapHeight, int32_t dstX, int32_t dstY,
                                  int32_t dstWidth, int32_t dstHeight, const PrintRegion &source) {
    if (aborted_ || dstWidth <= 0 || dstHeight <= 0 || source.width <= 0 || source.height <= 0)
        return true;  // nothing to draw
    if (!dib || !pixels || source.x0 < 0 || source.y0 < 0 ||
        int64_t{source.x0} + source.width > bitmapWidth ||
        int64_t{source.y0} + source.height > bitmapHeight)
        return false;
    QList<QRgb> colors(256, qRgb(0, 0, 0));
    uint32_t used = std::min<uint32_t>(DibColorsUsed(dib), 256);
    for (uint32_t i = 0; i < used; ++i) {
        const uint8_t *e = dib + kDibHeaderSize + 4 * i;  // blue, green, red, 0
        colors[static_cast<int>(i)] = qRgb(e[2], e[1], e[0]);
    }
    const int w = source.width, h = source.height;
    const int bandRows = static_cast<int>(std::max<int64_t>(1, kBandPixels / w));
    // Picture rows from the top: row r is bitmap row y0 + h - 1 - r from the bottom.
    for (int r0 = 0; r0 < h; r0 += bandRows) {
        int rows = std::min(bandRows, h - r0);
        QImage band(w, rows, QImage::Format_Indexed8);
        if (band.isNull()) return false;
        band.setColorTable(colors);
        for (int r = 0; r < rows; ++r) {
            int64_t fromBottom = int64_t{source.y0} + h - 1 - (r0 + r);
            const uint8_t *row = pixels + fromBottom * bitmapWidth + source.x0;
            std::copy(row, row + w, band.scanLine(r));
        }
        int top = dstY + static_cast<int>(int64_t(r0) * dstHeight / h);
        int bottom = dstY + static_cast<int>(int64_t(r0 + rows) * dstHeight / h);
        items_.push_back({QPoint(), QString(), QRect(dstX, top, dstWidth, bottom - top), band});
        if (!KeepGoing()) return true;  // cancelled, not failed
    }
    return true;
}

bool QtPrintDevice::EndPage() { return KeepGoing(); }

bool QtPrintDevice::EndDocument() {
    if (ended_) return printed_;
    ended_ = true;
    if (aborted_) {
        items_.clear();
        return false;
    }
    // A page printed to a file is written beside it and replaces it only when whole: the
    // PDF writer does not tell of a full disk.
    const QString file = printer_->outputFileName();
    OutputFile place;
    if (!file.isEmpty()) {
        fileFailed_ = OutputFileBegin(file.toStdString(), true, &place) != OUT_OK;
        if (fileFailed_) {
            items_.clear();
            return false;
        }
        printer_->setOutputFileName(QString::fromStdString(place.temp));
    }
    printed_ = Paint();
    if (!file.isEmpty()) {
        printer_->setOutputFileName(file);
        fileFailed_ = !printed_ || !PdfFileIsWhole(place.temp) || OutputFilePlace(&place) != OUT_OK;
        OutputFileDrop(&place);
        printed_ = !fileFailed_;
    }
    return printed_;
}

bool QtPrintDevice::Paint() {
    QPainter painter;
    if (!painter.begin(printer_)) {
        items_.clear();
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(PrinterFont(printer_));  // the font Metrics measured
    QFontMetrics fm = painter.fontMetrics();
    for (const Item &item : items_) {
        if (item.band.isNull()) painter.drawText(item.at + QPoint(0, fm.ascent()), item.text);
        else painter.drawImage(item.target, item.band);
    }
    items_.clear();
    return painter.end();
}

int16_t PrintSlot(QWidget *owner, DisplayRecord *display, ImageRecord *image) {
    QPrinter printer(QPrinter::HighResolution);
    QtPrintDevice device(&printer, true, true);
    int16_t printed = ViewPrintDIB(owner, display, image, &device);
    if (device.fileFailed())
        MessageBox(owner,
                   Format("Error writing file %s",
                          printer.outputFileName().toLocal8Bit().constData())
                       .c_str(),
                   "Nebulite", MB_OK);
    return printed;
}

int16_t PrintToPdf(const char *pdfPath, DisplayRecord *display, ImageRecord *image,
                   const std::string &documentName) {
    // Fonts and the painter need a GUI application; offscreen needs no display.
    std::unique_ptr<QGuiApplication> app;
    static int argc = 3;
    static char arg0[] = "nebulite", arg1[] = "-platform", arg2[] = "offscreen";
    static char *argv[] = {arg0, arg1, arg2, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(pdfPath));
    printer.setPageSize(QPageSize(QPageSize::A4));
    QtPrintDevice device(&printer, false, false);
    device.SetDocumentName(documentName);
    return ViewPrintDIB(nullptr, display, image, &device);
}

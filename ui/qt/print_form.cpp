#include "ui/qt/print_form.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "display/colormaps.h"
#include "display/colors.h"
#include "fits/imageslots.h"
#include "platform/platform.h"
#include "ui/bmpexport.h"
#include "ui/qt/main_window.h"
#include "ui/qt/printing.h"
#include "ui/viewer.h"

namespace {

// The colours as the colour commands and the two bars would leave them.
void SetColors(DisplayRecord &d, const PrintViewSettings &s) {
    GrayTable(&d);
    if (s.colorTable == 60) ContourTable(&d);
    if (s.colorTable == 61) FlameTable(&d);
    if (s.colorMap) ColorMapTable(&d, s.colorMap);
    if (s.reverse) ReverseTable(&d);
    d.brightness = s.brightness;
    d.contrast = s.contrast;
}

}  // namespace

int PrintFileToPdf(const char *pdfPath, const char *file, const PrintViewSettings &settings) {
    // What goes wrong is told through the platform; Qt's own notes about the offscreen
    // platform are not for the user of a command line.
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtFatalMsg) std::abort();
        });
    // The region printed is the image window's, whose size comes from the main window's
    // layout: its menu, toolbar, font and scroll bars. That takes widgets, hence an
    // application of widgets; offscreen, it needs no display.
    static int argc = 3;
    static char arg0[] = "nebulite", arg1[] = "-platform", arg2[] = "offscreen";
    static char *argv[] = {arg0, arg1, arg2, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);

    StartViewerState();
    int status = 1;
    {
        MainWindow window;
        window.Create("");
        window.resize(MainWindow::kStartWidth, MainWindow::kStartHeight);
        window.show();
        QCoreApplication::processEvents();  // the layout of the client area

        DisplayRecord &d = displayRecords[currentSlot];
        ImageRecord &r = imageRecords[currentSlot];
        d.plane = settings.plane;
        d.mapping = settings.mapping;
        d.limits = settings.limits;
        d.rangeLow = settings.rangeLow;
        d.rangeHigh = settings.rangeHigh;
        d.flip = settings.flip;
        OpenFileByName(file);
        // A plane the image lacks is an error here, where the viewer would show its last.
        if (r.loaded && settings.plane >= d.planeCount) {
            MessageBox(nullptr,
                       Format("%s has %d planes", file, static_cast<int>(d.planeCount)).c_str(),
                       "Nebulite", MB_OK);
        } else if (r.loaded && !RefuseShownImage(nullptr, pdfPath)) {
            SetColors(d, settings);
            ExportColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green,
                             d.blue);
            exportColorsHeld = 1;  // the shown window's paints leave the printer's colours
            const int16_t printed = PrintToPdf(pdfPath, &d, &r, window.windowTitle().toStdString());
            exportColorsHeld = 0;
            if (printed) status = 0;
            else
                MessageBox(nullptr, Format("Error writing file %s", pdfPath).c_str(), "Nebulite",
                           MB_OK);
        }
        window.hide();
    }
    StopViewerState();
    app.reset();
    qInstallMessageHandler(previous);
    return status;
}

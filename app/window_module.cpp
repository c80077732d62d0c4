// The module's side: the two entries, with C names that dlsym finds.
#include "app/window_module.h"

#include "ui/qt/print_form.h"
#include "ui/qt/viewer_app.h"

extern "C" __attribute__((visibility("default"))) int NebuliteRunViewer(int argc, char **argv) {
    return RunViewer(argc, argv);
}

extern "C" __attribute__((visibility("default"))) int NebulitePrintToPdf(
    const char *pdfPath, const char *file, const PrintViewSettings *settings) {
    return PrintFileToPdf(pdfPath, file, *settings);
}

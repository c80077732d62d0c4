// app/window_module.h: the viewer's window and the print form, which need Qt, built as a
// module of their own (nebulite-window.so) that nebulite loads only when one of them runs,
// so that the command-line forms start without loading Qt and the libraries it pulls in.
// The module takes the core from the program that loads it.
#pragma once

#include "ui/qt/print_form.h"

extern "C" {
// The module's entries, by the names kRunViewerEntry and kPrintToPdfEntry: RunViewer and
// PrintFileToPdf (ui/qt/viewer_app.h, ui/qt/print_form.h).
typedef int (*RunViewerEntry)(int argc, char **argv);
typedef int (*PrintToPdfEntry)(const char *pdfPath, const char *file,
                               const PrintViewSettings *settings);
}

constexpr char kWindowModuleName[] = "nebulite-window.so";
constexpr char kRunViewerEntry[] = "NebuliteRunViewer";
constexpr char kPrintToPdfEntry[] = "NebulitePrintToPdf";

// The module's entry called name, the module loaded on first use from the program's own
// directory, else from where `cmake --install` puts it beside that directory. Null, after
// "nebulite: cannot load the viewer window: <why>" on stderr, when it cannot be had.
void *WindowModuleEntry(const char *name);

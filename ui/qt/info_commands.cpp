#include "ui/qt/info_commands.h"

#include <QWidget>

#include "display/colors.h"
#include "fits/imageslots.h"
#include "ui/choosers.h"
#include "ui/commandids.h"
#include "ui/qt/infobox.h"
#include "ui/qt/printing.h"
#include "ui/viewer.h"

namespace {

QWidget *MainWidget() { return static_cast<QWidget *>(ViewerMainWindow()); }

// The chosen path goes into the current slot's file name, the buffer Open uses: a later
// Reload or Save as works on the previewed file.
void Preview() {
    char title[kFileTitleLength] = "";
    ImageRecord &r = imageRecords[currentSlot];
    if (ChooseFitsFile(ViewerMainWindow(), r.fileName, title)) ViewFile(MainWidget(), r.fileName);
}

void ImageInfo() {
    ShowImageInfo(MainWidget(), &imageRecords[currentSlot], displayRecords[currentSlot].flipShown);
}

// The shown colours go into the bitmap for the printer, blank white, and back afterwards.
void Print() {
    DisplayRecord &d = displayRecords[currentSlot];
    ExportColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue);
    exportColorsHeld = 1;
    PrintSlot(MainWidget(), &d, &imageRecords[currentSlot]);
    exportColorsHeld = 0;
    ApplyColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue,
                    ViewerImageWindow(), &palette);
    if (ViewerWindows *w = InstalledViewerWindows()) w->EraseImageWindow();
}

}  // namespace

void RegisterInfoCommands() {
    RegisterViewerCommand(kCmdPreview, Preview);
    RegisterViewerCommand(kCmdImageInfo, ImageInfo);
    RegisterViewerCommand(kCmdPrint, Print);
}

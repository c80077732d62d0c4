/*
 * Carries out the viewer's commands and mouse actions on the current slot and keeps the main
 * window's layout values. ViewerCommand finds the handler of an id in the table; the handler
 * changes the slot's DisplayRecord, then either has the bitmap made again by the load driver or
 * just has it laid out or recoloured, and asks the installed ViewerWindows to repaint. Opening a
 * file goes through OpenCurrentSlotFile, which can put the old image back. StartViewerState has to
 * come first, as it sets up the slots that the rest works on, and StopViewerState frees them.
 */
#include "ui/viewer.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "coords/fitpoint.h"
#include "display/colors.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/fitscopy.h"
#include "ui/bmpexport.h"
#include "ui/choosers.h"
#include "ui/desktopmenu.h"
#include "ui/commandids.h"
#include "ui/hduchoice.h"
#include "ui/imagewindow.h"
#include "ui/keptslot.h"
#include "ui/menustate.h"
#include "ui/openerror.h"
#include "ui/poslog.h"

int16_t mainClientWidth = 0, mainClientHeight = 0;
int16_t charWidth = 0, charHeight = 0;

namespace {

// Null until InstallViewerWindows is called, so each use below tests it first.
ViewerWindows *windows = nullptr;

void ApplyColors() {
    DisplayRecord &d = CurrentDisplay();
    ApplyColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue,
                    ViewerImageWindow(), &palette);
}

void SetTitleNow() { SetTitle(ViewerMainWindow(), CurrentDisplay().fileTitle); }

// The load driver on the current slot, with the progress box.
int16_t LoadCurrentSlot() {
    return FITS2DIB(&CurrentRecord(), &CurrentDisplay(), ViewerMainWindow(), nullptr, 1);
}

void LoggingOff() {
    logEnabled = 0;
    CheckViewerMenuItem(kCmdLogPositions, false);
    if (windows) windows->ToolbarLogState(0);
}

// Appends the current slot's selection to the log; a failure switches logging off.
void LogSelection(WindowRef owner) {
    // The owner is the window the action came from, so that a box about a failed log belongs to
    // it.
    if (!LogPosition(owner, logFileName.c_str(), &CurrentDisplay(), &CurrentRecord())) LoggingOff();
}

// False, after a box, for a name longer than a path can be: refused rather than cut, as a
// cut name is another file.
bool NameFits(const char *path) {
    // The length must be below the buffer size, not equal to it, because the closing zero needs a
    // byte too: a buffer of 260 bytes would take names of up to 259 characters.
    if (std::strlen(path) < sizeof CurrentRecord().fileName) return true;
    MessageBox(ViewerMainWindow(), "File name too long", "Nebulite", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void OpenCommand() {
    ImageRecord &r = CurrentRecord();
    DisplayRecord &d = CurrentDisplay();
    // The chooser gets the slot's own buffers, so the old name and title are copied first. They go
    // back when the HDU list is cancelled or the name with its HDU is too long.
    const std::string oldName = r.fileName, oldTitle = d.fileTitle;
    if (ChooseFitsFile(ViewerMainWindow(), r.fileName, d.fileTitle)) {
        // A file of several images: the one to show is picked from the list of its HDUs.
        std::string name;
        if (ChooseImageHdu(ViewerMainWindow(), r.fileName, &name) && NameFits(name.c_str())) {
            CopyText(r.fileName, sizeof r.fileName, name.c_str());
            OpenCurrentSlotFile();
        } else {
            CopyText(r.fileName, sizeof r.fileName, oldName.c_str());
            CopyText(d.fileTitle, sizeof d.fileTitle, oldTitle.c_str());
        }
    }
    SetTitleNow();
}

// The next (step 1) or previous (step -1) image HDU of the shown file, opened as Open
// opens a file; a beep when there is none that way.
void StepImageHduCommand(int step) {
    const ImageRecord &r = CurrentRecord();
    std::string path, problem;
    HduSelector selector;
    std::vector<HduInfo> hdus;
    std::string next;
    // The order matters: SplitHduName supplies the path that ListFileHdus reads. If a test fails,
    // next stays empty and the command ends in the beep, just as when there is no further image.
    if (r.loaded && SplitHduName(r.fileName, &path, &selector, &problem) == 0 &&
        ListFileHdus(path, &hdus, &problem) == 0)
        next = StepImageHdu(r.fileName, hdus, step);
    if (next.empty()) {
        CurrentPlatform().MessageBeep(MB_ICONASTERISK);
        return;
    }
    OpenFileByName(next.c_str());
}

void ReloadCommand() {
    // After Preview the name may be another file's: that one is then opened as Open would,
    // and the title, the layout and the menus follow it.
    if (!SlotHoldsItsFile(&CurrentRecord())) {
        OpenCurrentSlotFile();
        SetTitleNow();
        return;
    }
    // This path keeps the centre, brightness and contrast as they are, where OpenCurrentSlotFile
    // would set them afresh.
    LoadCurrentSlot();
    if (windows) windows->EraseImageWindow();
}

void LoggingCommand() {
    if (logEnabled == 1) {
        logEnabled = 0;
        CheckViewerMenuItem(kCmdLogPositions, false);
    } else {
        logEnabled = 1;
        CheckViewerMenuItem(kCmdLogPositions, true);
        // Logging counts as on while the log file is being chosen; if none is set, the flag and
        // the check mark are taken back. The toolbar is told once, after the outcome is known.
        if (!SetLogFile(ViewerMainWindow(), &logFileName)) {
            logEnabled = 0;
            CheckViewerMenuItem(kCmdLogPositions, false);
        }
    }
    if (windows) windows->ToolbarLogState(logEnabled);
}

void FitCommand() {
    DisplayRecord &d = CurrentDisplay();
    // A status of 1 is what lets the result be logged below; other results are shown in the
    // control panel but leave no line in the log.
    d.fitStatus = FitPos();
    d.fitShown = 1;
    if (windows) windows->EraseControlPanel();
    if (logEnabled && d.fitStatus == 1) LogSelection(ViewerMainWindow());
}

// The mapping commands: the mapping, its three check marks and the toolbar.
void SetMapping(int16_t mapping) {
    // Stored before the redraw, because the load driver reads the mapping from this record. With
    // no image loaded, RedrawCurrentSlot does nothing and the setting waits for the next load.
    CurrentDisplay().mapping = mapping;
    CheckMappingItems(mapping);
    if (windows) windows->ToolbarMappingState(mapping);
    RedrawCurrentSlot();  // shown at once
}

void ToggleFlip() {
    DisplayRecord &d = CurrentDisplay();
    d.flip = d.flip ? 0 : 1;
    CheckViewerMenuItem(kCmdFlip, d.flip == 1);
    RedrawCurrentSlot();
}

void SetZoom(int16_t zoom) {
    // A zoom needs no new bitmap, so the file is not loaded again: SizeImageWindow lays out the
    // existing one from the zoom stored here.
    CurrentDisplay().zoom = zoom;
    CheckZoomMenu(zoom);
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    if (windows) {
        windows->EraseImageWindow();
        windows->ToolbarZoomState(currentSlot);
    }
}

void ToggleToolbar() {
    if (!windows) return;
    int16_t top = 0;
    // A viewTop above 0 means that the toolbar is shown; there is no separate flag. If ShowToolbar
    // returns 30, both slots get a viewTop of 30, and the next toggle sees 30 > 0, hides the
    // toolbar and sets both back to 0.
    if (displayRecords[0].viewTop > 0) {
        windows->HideToolbar();
        CheckViewerMenuItem(kCmdToolbar, false);
    } else {
        top = windows->ShowToolbar();
        CheckViewerMenuItem(kCmdToolbar, true);
    }
    // The toolbar sits above both slots' views.
    for (DisplayRecord &d : displayRecords) d.viewTop = top;
    // The size has not changed, so the values of the last resize are passed again. This must
    // follow the loop above, since the control panel is placed at the new viewTop.
    ResizeMainWindow(mainClientWidth, mainClientHeight, charWidth, charHeight);
}

void Colorize(int16_t id) {
    DisplayRecord &d = CurrentDisplay();
    switch (id) {
    case kCmdContour: ContourTable(&d); break;
    case kCmdFlame: FlameTable(&d); break;
    case kCmdGrey: GrayTable(&d); break;
    case kCmdReverse: ReverseTable(&d); break;
    case kCmdResetColors:
        GrayTable(&d);
        // The record and the bars of the control panel must hold the same values, so both are set
        // to 127 here.
        d.brightness = d.contrast = 127;
        if (windows) {
            windows->SetColorBars(127, 127);
            windows->EraseControlPanel();  // the labels show the values
        }
        break;
    default: return;
    }
    ApplyColors();
    // Reversing changes the colours but does not choose another table, so the check marks stay.
    if (id == kCmdReverse) return;
    // Reset has no check mark to carry; it ends in the grey table, so Grey is checked.
    const int16_t checked = id == kCmdResetColors ? int16_t{kCmdGrey} : id;
    for (CommandId k : {kCmdContour, kCmdFlame, kCmdGrey}) CheckViewerMenuItem(k, k == checked);
    // These tables have no case in the switch above, but their marks must go too, or two tables
    // would appear chosen at once.
    for (CommandId k : {kCmdViridis, kCmdMagma, kCmdInferno, kCmdCubehelix})
        CheckViewerMenuItem(k, false);
}

void SaveAsFits() {
    char path[kPathLength] = "unnamed.fit";
    char title[kFileTitleLength] = "";
    if (!ChooseFitsSaveFile(ViewerMainWindow(), path, title)) return;
    if (RefuseShownImage(ViewerMainWindow(), path)) return;  // neither shown image is replaced
    // The copy is made from the file the slot names, not from the bitmap on screen. Both strings
    // are freed whatever the copy's outcome.
    FString *source = MakeFString(CurrentRecord().fileName);
    FString *target = MakeFString(path);
    DeepCopyFITSfile(source, target);  // reports its own errors
    KillFString(source);
    KillFString(target);
}

void SaveBitmap() {
    DisplayRecord &d = CurrentDisplay();
    // Without a bitmap there is nothing to write, so the chooser does not even open.
    if (d.dibSlot == 0) return;
    char path[kPathLength] = "nebulite.bmp";
    char title[kFileTitleLength] = "";
    if (!ChooseBitmapFile(ViewerMainWindow(), path, title)) return;
    if (RefuseShownImage(ViewerMainWindow(), path)) return;  // neither shown image is replaced
    // This works on the bitmap that is also on screen. ApplyColors therefore follows in each case,
    // also after a failed write, to set the display's colours again.
    ExportColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue);
    if (!WriteBitmapFile(&d, path))
        MessageBox(ViewerMainWindow(), "Error writing bitmap file", "Nebulite", MB_OK);
    ApplyColors();
}

std::map<int16_t, ViewerCommandHandler> &Commands() {
    // Made at the first use, so RegisterViewerCommand can be called at any time and finds the
    // built-in commands already there to add to or replace.
    static std::map<int16_t, ViewerCommandHandler> table = [] {
        std::map<int16_t, ViewerCommandHandler> t;
        t[kCmdOpen] = OpenCommand;
        t[kCmdSaveAs] = SaveAsFits;
        t[kCmdNextImageHdu] = [] { StepImageHduCommand(1); };
        t[kCmdPreviousImageHdu] = [] { StepImageHduCommand(-1); };
        t[kCmdSaveBmp] = SaveBitmap;
        t[kCmdLogPositions] = LoggingCommand;
        t[kCmdExit] = [] {
            if (windows) windows->CloseMainWindow();
        };
        // Each handler keeps its own copy of m; a reference would outlive the loop variable.
        for (int16_t m = 0; m < 3; ++m) t[kMappingCommands[m]] = [m] { SetMapping(m); };
        t[kCmdFlip] = ToggleFlip;
        t[kCmdReload] = ReloadCommand;
        t[kCmdToolbar] = ToggleToolbar;
        // A second press switches back to linear: mapping 1 becomes 0, while 0 and 2 become 1.
        // These two assignments come after the loop over the mapping commands, so they win
        // wherever the ids are the same.
        t[kCmdLinearNonlinear] = [] { SetMapping(CurrentDisplay().mapping == 1 ? 0 : 1); };
        t[kCmdHistogramSwitch] = [] { SetMapping(CurrentDisplay().mapping == 2 ? 0 : 2); };
        for (const ZoomCommand &z : kZoomCommands) {
            const int16_t zoom = z.zoom;
            t[z.id] = [zoom] { SetZoom(zoom); };
        }
        t[kCmdFit] = FitCommand;
        t[kCmdZoomIn] = [] { SetZoom(ZoomInStep(CurrentDisplay().zoom)); };
        t[kCmdZoomOut] = [] { SetZoom(ZoomOutStep(CurrentDisplay().zoom)); };
        for (CommandId id : {kCmdContour, kCmdFlame, kCmdGrey, kCmdReverse, kCmdResetColors})
            t[id] = [id] { Colorize(id); };
        t[kCmdHelp] = [] { CurrentPlatform().ShowHelp(ViewerMainWindow(), nullptr); };
        t[kCmdAbout] = [] {
            if (windows) windows->ShowAboutBox();
        };
        return t;
    }();
    return table;
}

// One box for a file that could not be opened, after the gathering has ended.
void ShowOpenFailure(const std::string &path, const std::vector<MessageGathering::Message> &chain) {
    // The box shows a short reason picked from the gathered messages and keeps the whole chain for
    // its details.
    DetailedErrorBox(ViewerMainWindow(),
                     OpenFailureText(path, OpenFailureReason(path, chain)).c_str(), "Nebulite",
                     OpenFailureDetails(path, chain).c_str());
}

}  // namespace

void InstallViewerWindows(ViewerWindows *w) { windows = w; }
ViewerWindows *InstalledViewerWindows() { return windows; }
WindowRef ViewerMainWindow() { return windows ? windows->MainWindowRef() : nullptr; }
WindowRef ViewerImageWindow() { return windows ? windows->ImageWindowRef() : nullptr; }

void CheckViewerMenuItem(int16_t id, bool check) {
    if (MenuFrame *menu = windows ? FindMenuFrame(windows->MainWindowRef()) : nullptr)
        menu->CheckMenuItem(id, check);
}

void PaintViewerImageWindowNow() {
    if (windows) windows->PaintImageWindowNow();
}

namespace {

// The application state outside the slots, as a run starts.
void ResetViewerGlobals() {
    // The installed windows are not part of this state: they stay until InstallViewerWindows is
    // called again.
    mainClientWidth = mainClientHeight = 0;
    charWidth = charHeight = 0;
    openDirectory[0] = saveDirectory[0] = '\0';
    palette = nullptr;
    logEnabled = 0;
    logFileName = "Nebulite.log";
    logDirectory.clear();
}

}  // namespace

void StartViewerState() {
    InitImageSlots();
    ResetViewerGlobals();
}

void StopViewerState() {
    FreeImageSlots(KillImage);
    ResetViewerGlobals();
}

void CreateMainWindow(const char *fileName) {
    ImageRecord &r = CurrentRecord();
    DisplayRecord &d = CurrentDisplay();
    const bool tooLong = fileName && !NameFits(fileName);
    // A null name is stored as an empty one, which skips the load below. A refused name leaves the
    // record untouched.
    if (!tooLong) CopyText(r.fileName, sizeof r.fileName, fileName ? fileName : "");
    if (!tooLong && r.fileName[0]) {
        // Painted at once, because EraseImageWindow would take effect only when events run, and
        // the load comes first.
        if (windows) windows->PaintImageWindowNow();
        LoadCurrentSlot();
        // The load fills in the bitmap's size, so the centre can be worked out only now, and
        // before the layout that uses it. A bitmap 1025 wide gets centre 512, as the division
        // drops the remainder.
        d.centreX = d.bitmapWidth / 2;
        d.centreY = d.bitmapHeight / 2;
        SizeImageWindow(ViewerImageWindow(), currentSlot);
        GrayTable(&d);
        d.brightness = d.contrast = 127;
        if (windows) {
            windows->SetColorBars(127, 127);
            windows->EraseImageWindow();
        }
    }
    SetTitleNow();
    // Set here as well so that a start without a file also begins with the grey table and middle
    // bars.
    GrayTable(&d);
    d.brightness = d.contrast = 127;
}

void OpenCurrentSlotFile() {
    DisplayRecord &d = CurrentDisplay();
    if (windows) windows->PaintImageWindowNow();
    {
        // What the slot shows stays until the new file is in; a failure is said once, in
        // plain words, and leaves the slot as it was.
        KeptSlot kept(currentSlot);
        // Copied now, because PutBack changes the slot and the box must still name the file that
        // failed.
        const std::string path = CurrentRecord().fileName;
        std::vector<MessageGathering::Message> chain;
        {
            // Messages of the load are collected instead of shown one by one. The inner block ends
            // the gathering before ShowOpenFailure opens its own box, so the list is copied out
            // first.
            MessageGathering messages;
            LoadCurrentSlot();
            chain = messages.messages();
        }
        // A cancelled load or an empty name is no failure: no box appears, PutBack is not called,
        // and the steps after the block run.
        if (!CurrentRecord().loaded && !loadCancelled && !path.empty()) {
            kept.PutBack();
            ShowOpenFailure(path, chain);
            // Read after PutBack, so the menus follow the image that was kept, or the empty slot
            // if there was none.
            SetImageMenus(ViewerMainWindow(), CurrentRecord().loaded ? 0 : 1);
            SizeImageWindow(ViewerImageWindow(), currentSlot);
            if (windows) {
                windows->EraseImageWindow();
                windows->EraseControlPanel();
            }
            return;
        }
    }
    if (windows) windows->EraseImageWindow();
    d.centreX = d.bitmapWidth / 2;
    d.centreY = d.bitmapHeight / 2;
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    GrayTable(&d);
    d.brightness = d.contrast = 127;
    CheckViewerMenuItem(kCmdContour, false);
    CheckViewerMenuItem(kCmdFlame, false);
    CheckViewerMenuItem(kCmdGrey, true);
    if (windows) {
        windows->SetColorBars(127, 127);
        windows->EraseControlPanel();
    }
}

void OpenFileByName(const char *path) {
    if (!path || !*path) return;
    if (!NameFits(path)) return;
    CopyText(CurrentRecord().fileName, sizeof CurrentRecord().fileName, path);
    CopyText(CurrentDisplay().fileTitle, sizeof CurrentDisplay().fileTitle, PathTitle(path));
    OpenCurrentSlotFile();
    SetTitleNow();
}

void RedrawCurrentSlot() {
    // Events still run while a load shows its progress box, so a menu command can arrive in the
    // middle of one. This test keeps it from starting a second load on the same slot.
    if (!CurrentRecord().loaded || ViewerLoadRunning()) return;
    LoadCurrentSlot();  // the same file: its header is not read again
    SizeImageWindow(ViewerImageWindow(), currentSlot);
    if (windows) {
        windows->EraseImageWindow();
        windows->EraseControlPanel();
    }
    SetTitleNow();
}

bool ViewerLoadRunning() { return LoadsRunning() > 0; }

void ImageLeftButton(int16_t mx, int16_t my) {
    DisplayRecord &d = CurrentDisplay();
    // A new selection makes the last fit out of date. The plain pixel is logged whatever this
    // status is, unlike a fit, which must have status 1.
    d.fitStatus = 0;
    d.fitShown = 1;
    PixelUnderPoint(d, mx, my, &d.cursorX, &d.cursorY);
    if (windows) windows->EraseControlPanel();
    if (logEnabled) LogSelection(ViewerImageWindow());
}

void ImageRightButton(int16_t mx, int16_t my) {
    DisplayRecord &d = CurrentDisplay();
    // The pixel must be stored before FitPos, which takes no arguments and works from the current
    // state.
    PixelUnderPoint(d, mx, my, &d.cursorX, &d.cursorY);
    d.fitStatus = FitPos();
    d.fitShown = 1;
    if (windows) windows->EraseControlPanel();
    if (logEnabled && d.fitStatus == 1) LogSelection(ViewerImageWindow());
}

void ResizeMainWindow(int16_t width, int16_t height, int16_t charW, int16_t charH) {
    mainClientWidth = width;
    mainClientHeight = height;
    charWidth = charW;
    charHeight = charH;
    DisplayRecord &d = CurrentDisplay();
    // With characters 8 wide and 16 high, the panel is 160 x 240 pixels. In a client area 800 wide
    // the view then starts at 160 and is 640 wide.
    if (windows)
        windows->PlaceControlPanel(0, d.viewTop, static_cast<int16_t>(20 * charW),
                                   static_cast<int16_t>(15 * charH));
    d.viewLeft = static_cast<int16_t>(20 * charW);
    d.clientWidth = width;
    d.clientHeight = height;
    d.viewWidth = static_cast<int16_t>(d.clientWidth - d.viewLeft);
    d.viewHeight = d.clientHeight;
    // Comes last, as the layout needs the view's new position and size.
    SizeImageWindow(ViewerImageWindow(), currentSlot);
}

int16_t ZoomInStep(int16_t zoom) {
    // 8 is the last zoom that doubles, giving 16; 16 fails the test and is returned unchanged at
    // the end.
    if (zoom > 0 && zoom <= 8) return static_cast<int16_t>(zoom * 2);
    if (zoom == -4) return -2;
    if (zoom == -2) return 1;
    return zoom;
}

int16_t ZoomOutStep(int16_t zoom) {
    if (zoom > 1) return static_cast<int16_t>(zoom / 2);
    // 1 cannot be halved in whole numbers, so the scale goes on with -2, skipping 0 and -1. At -4
    // no test applies and the zoom stays.
    if (zoom == 1) return -2;
    if (zoom == -2) return -4;
    return zoom;
}

void RegisterViewerCommand(int16_t id, ViewerCommandHandler handler) {
    // An empty handler can be stored too; ViewerCommand and HasViewerCommand then treat the id as
    // having no command.
    Commands()[id] = std::move(handler);
}

int16_t ViewerCommand(int16_t id) {
    auto it = Commands().find(id);
    if (it == Commands().end() || !it->second) return 0;
    // The copy also keeps the running function alive if the handler replaces the entry of its own
    // id. The 1 returned below says that a handler ran, not that it succeeded.
    ViewerCommandHandler handler = it->second;  // a command may register others
    handler();
    return 1;
}

bool HasViewerCommand(int16_t id) {
    auto it = Commands().find(id);
    return it != Commands().end() && it->second;
}

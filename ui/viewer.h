// ui/viewer.h: the main window's rules: the application state, start-up and shutdown, the
// layout at a resize, and the command table. The windows around them (main window, image
// window, control panel, toolbar) are reached through ViewerWindows, which the window
// system implements and installs.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/platform.h"

// Application state besides the slots (fits/imageslots.h), the colours (display/colors.h),
// logging (ui/poslog.h) and the chooser directories (ui/choosers.h).
extern int16_t mainClientWidth, mainClientHeight;  // main window's client area, last resize
extern int16_t charWidth, charHeight;              // average character width and height of its font

class ViewerWindows {
public:
    virtual ~ViewerWindows() = default;
    virtual WindowRef MainWindowRef() = 0;   // owner of the viewer's boxes; its menu frame
    virtual WindowRef ImageWindowRef() = 0;  // with its image window frame
    // Asks for the image window (or the control panel) to be erased and painted once
    // events run.
    virtual void EraseImageWindow() = 0;
    virtual void EraseControlPanel() = 0;
    // Erases and paints the image window at once.
    virtual void PaintImageWindowNow() = 0;
    // Moves the control panel inside the main window's client area and repaints it.
    virtual void PlaceControlPanel(int16_t x, int16_t y, int16_t width, int16_t height) = 0;
    // Sets the positions of the control panel's brightness and contrast bars.
    virtual void SetColorBars(int16_t brightness, int16_t contrast) = 0;
    virtual void CloseMainWindow() = 0;
    virtual void ShowAboutBox() = 0;
    // Toolbar hooks. ShowToolbar returns the toolbar's height in pixels.
    virtual int16_t ShowToolbar() = 0;
    virtual void HideToolbar() = 0;
    virtual void ToolbarLogState(int16_t logEnabled) = 0;
    virtual void ToolbarMappingState(int16_t mapping) = 0;
    virtual void ToolbarZoomState(int16_t slot) = 0;
};

// The windows the rules act on (not owned); null: none, and the rules that need them do
// nothing.
void InstallViewerWindows(ViewerWindows *windows);
ViewerWindows *InstalledViewerWindows();
// The installed windows' main and image window; null when none are installed.
WindowRef ViewerMainWindow();
WindowRef ViewerImageWindow();
// Checks item id of the installed main window's menu (check true) or clears its check;
// nothing when no windows or no menu are installed.
void CheckViewerMenuItem(int16_t id, bool check);
// Erases and paints the installed image window at once; nothing when none is installed.
void PaintViewerImageWindowNow();

// Start values of the application state and of both slots (their strings made afresh;
// call once, or after StopViewerState).
void StartViewerState();
// Shutdown: frees what both slots own, the images included, and puts the state outside the
// slots back to its start values (logging off).
void StopViewerState();

// Creation of the main window: fileName (null or empty: none) becomes the current slot's
// file and is loaded with the progress box, centred and shown in grey; then the title is
// set. A name longer than a path can be is refused with a box.
void CreateMainWindow(const char *fileName);
// Open once a file is known (the chooser's, or one dropped on the main window): the
// current slot's file is loaded with the progress box, centred, laid out and shown in grey
// at brightness and contrast 127. The load reports its own errors.
void OpenCurrentSlotFile();
// A file named outside the chooser (one dropped on the main window), opened as Open would;
// then the title is set. A name longer than a path can be is refused with the box
// "File name too long", as on the command line.
void OpenFileByName(const char *path);
// A display setting changed (mapping, scale, limits, flip, plane, range): the current slot's
// bitmap is made again from its file at once, laid out and titled. Nothing without a loaded
// image or while a load runs.
void RedrawCurrentSlot();
// True while a load runs, whichever command started it: its progress box lets events
// through then.
bool ViewerLoadRunning();

// The image window's mouse buttons at client point (mx, my): the left selects the pixel
// for the readout, the right fits a point model there; each is logged when logging is on,
// and a failed log switches logging off.
void ImageLeftButton(int16_t mx, int16_t my);
void ImageRightButton(int16_t mx, int16_t my);

// Resize of the main window to a client area of width x height, whose font has the
// average character width charW and height charH: the control panel goes to the left
// edge below the toolbar, 20 characters wide and 15 lines high, the image window beside it.
void ResizeMainWindow(int16_t width, int16_t height, int16_t charW, int16_t charH);

// Zoom in and out by one step: 1, 2 ... 16 (16 stays); -4 -> -2 -> 1; and back down to -4.
int16_t ZoomInStep(int16_t zoom);
int16_t ZoomOutStep(int16_t zoom);

// The command table. A handler runs a command of the menu, the toolbar or a dialog;
// RegisterViewerCommand adds one or replaces the one the id had (dialogs register theirs
// so). ViewerCommand runs the command of id and returns 1, or 0 when id has none (the
// window system's default handling then applies).
using ViewerCommandHandler = std::function<void()>;
void RegisterViewerCommand(int16_t id, ViewerCommandHandler handler);
int16_t ViewerCommand(int16_t id);
bool HasViewerCommand(int16_t id);

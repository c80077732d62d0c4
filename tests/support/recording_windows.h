// tests/support/recording_windows.h: the viewer's windows as the rules see them, for tests
// without a window system: every call is recorded as a line of text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/imagewindow.h"
#include "ui/menustate.h"
#include "ui/viewer.h"

class RecordingWindows : public ViewerWindows, public ImageWindowFrame {
public:
    RecordingWindows();
    // Takes back what Install put in place.
    ~RecordingWindows() override;
    RecordingWindows(const RecordingWindows &) = delete;
    RecordingWindows &operator=(const RecordingWindows &) = delete;

    // Installs these as the viewer's windows, registers imageWindow (when not null) with
    // this frame and, when menu and mainWindow are not null, mainWindow as the main window
    // with that menu. Uninstall (or the destructor) takes them back; a second Install
    // first uninstalls.
    void Install(MenuFrame *menu = nullptr);
    void Uninstall();

    // The calls in order: "erase image", "erase panel", "erase main", "paint image",
    // "panel X Y W H", "bars B C", "close", "about", "show toolbar", "hide toolbar",
    // "log ON", "mapping M", "zoom Z" (the zoom of the slot the toolbar is told of),
    // "place X Y W H" (the image window's layout).
    std::vector<std::string> calls;
    // True when call was recorded.
    bool Called(const std::string &call) const;
    // The calls that begin with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string &prefix) const;
    // The last call that begins with prefix; empty when there is none.
    std::string LastStartingWith(const std::string &prefix) const;

    // What MainWindowRef and ImageWindowRef answer: by default two addresses inside this
    // object; a test may set either to null (a Qt test: no window of ours to own a box).
    WindowRef mainWindow, imageWindow;
    int16_t toolbarHeight = 0;  // what ShowToolbar answers, in pixels
    int16_t scrollBar = 16;     // thickness of both scroll bars, in pixels
    // When set, what a paint records in place of "paint image", and a placing in place of
    // "place X Y W H": for tests that need the state at the moment of the call.
    std::function<std::string()> paintText;
    std::function<std::string(const ImageWindowLayout &)> placeText;

    // ViewerWindows
    WindowRef MainWindowRef() override { return mainWindow; }
    WindowRef ImageWindowRef() override { return imageWindow; }
    void EraseImageWindow() override;
    void EraseControlPanel() override;
    void PaintImageWindowNow() override;
    void PlaceControlPanel(int16_t x, int16_t y, int16_t width, int16_t height) override;
    void SetColorBars(int16_t brightness, int16_t contrast) override;
    void CloseMainWindow() override;
    void ShowAboutBox() override;
    int16_t ShowToolbar() override;
    void HideToolbar() override;
    void ToolbarLogState(int16_t logEnabled) override;
    void ToolbarMappingState(int16_t mapping) override;
    void ToolbarZoomState(int16_t slot) override;
    // ImageWindowFrame
    void ScrollBarMetrics(int16_t *vBar, int16_t *hBar) override;
    void EraseMainWindow() override;
    void Place(const ImageWindowLayout &layout) override;

private:
    char mainTag_ = 0, imageTag_ = 0;
    bool installed_ = false;
    WindowRef installedMain_ = nullptr, installedImage_ = nullptr;
};

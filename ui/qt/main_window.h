// ui/qt/main_window.h: the main window "Nebulite": the menu "NEBULITE", the toolbar, the
// control panel and the image window in its client area. Its rules are ui/viewer.h and
// ui/menustate.h; this window applies them and hands every command to the command table.
#pragma once
#include <QMainWindow>
#include <map>
#include <string>

#include "ui/menustate.h"
#include "ui/viewer.h"

class QAction;
class QMenu;
class QToolBar;
class ColorBar;
class ControlPanel;
class ImageWindow;
class MainWindow;

// The menu bar as a menu frame: the in-memory menu state, mirrored into Qt's actions and
// into the toolbar buttons of the same commands (which are grayed with them).
class MenuBarFrame : public MenuModel {
public:
    explicit MenuBarFrame(MainWindow *window) : window_(window) {}
    void EnableMenuItem(int16_t id, bool enable) override;
    void CheckMenuItem(int16_t id, bool check) override;
    void SetCaption(const std::string &caption) override;

private:
    MainWindow *window_;
};

class MainWindow : public QMainWindow, public ViewerWindows {
public:
    MainWindow();
    ~MainWindow() override;

    // The size the window starts at on a screen with room for it.
    static constexpr int kStartWidth = 1024;
    static constexpr int kStartHeight = 768;

    WindowRef ref() { return static_cast<QWidget *>(this); }
    ImageWindow *imageWindow() const { return image_; }
    ControlPanel *controlPanel() const { return panel_; }
    QToolBar *toolBar() const { return toolbar_; }
    ColorBar *colorBar() const { return colorBar_; }
    // The height kept for the colour bar at the client area's bottom; 0 while it is off.
    int ColorBarStrip() const;
    // Puts the colour bar under the picture, shown while the current slot shows one.
    void PlaceColorBar();
    QWidget *clientArea() const;
    MenuBarFrame &menuFrame() { return menu_; }
    // The menu's action of a command, and the toolbar's; null when there is none.
    QAction *menuAction(int16_t id) const;
    QAction *toolAction(int16_t id) const;

    // Creation: the file named on the command line (empty: none) goes into the current
    // slot and is loaded, before the window is shown.
    void Create(const char *fileName);

    // ViewerWindows
    WindowRef MainWindowRef() override { return ref(); }
    WindowRef ImageWindowRef() override;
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

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class MenuBarFrame;
    class ClientArea;
    void BuildMenu();
    void BuildToolbar();
    void AddMenuAction(QAction *action, int16_t id);
    // The recent files' items: their names, the unused ones hidden.
    void ShowRecentFiles();
    void Command(int16_t id);
    void SyncToolbarChecks();

    MenuBarFrame menu_;
    ClientArea *client_;
    ImageWindow *image_;
    ColorBar *colorBar_ = nullptr;
    bool showColorBar_ = true;
    ControlPanel *panel_;
    QToolBar *toolbar_;
    std::map<int16_t, QAction *> menuActions_;
    std::map<std::string, QMenu *> popups_;
    std::map<int16_t, QAction *> toolActions_;
    int16_t logShown_ = 0;
    int16_t mappingShown_ = 0;
    bool closing_ = false;
};

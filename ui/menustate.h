// ui/menustate.h: the main menu "NEBULITE" as data, and the rules that keep the menu and
// the main window's caption in step with the image slots.
// The rules act on a MenuFrame: what a top-level window offers to them (its menu items
// and its caption). The window system implements one per window; MenuModel is the
// in-memory form, and the state a window's menu mirrors.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

// One entry of a popup; id 0 (and a null text) is a separator.
struct MenuItemTemplate {
    int16_t id;
    const char *text;
    bool grayed;  // as the template gives it
    bool checked;
};

struct MenuPopupTemplate {
    const char *text;
    std::vector<MenuItemTemplate> items;
};

// The popups of the menu bar, in order.
const std::vector<MenuPopupTemplate> &NebuliteMenu();

// The commands that need an image, in the order SetImageMenus sets them.
extern const int16_t kImageMenuItems[24];

class MenuFrame {
public:
    virtual ~MenuFrame() = default;
    // False for a window without a menu bar: SetImageMenus then leaves it alone.
    virtual bool HasMenu() const = 0;
    // Unknown ids are ignored.
    virtual void EnableMenuItem(int16_t id, bool enable) = 0;
    virtual void CheckMenuItem(int16_t id, bool check) = 0;
    virtual void SetCaption(const std::string &caption) = 0;
};

// The menu and caption of one window, in memory; starts as the template gives them and an
// empty caption.
class MenuModel : public MenuFrame {
public:
    MenuModel();

    bool HasMenu() const override { return true; }
    void EnableMenuItem(int16_t id, bool enable) override;
    void CheckMenuItem(int16_t id, bool check) override;
    void SetCaption(const std::string &caption) override { caption_ = caption; }

    // True when the menu has an item id.
    bool Has(int16_t id) const { return items_.count(id) != 0; }
    // False for ids the menu does not have.
    bool IsEnabled(int16_t id) const;
    bool IsChecked(int16_t id) const;
    const std::string &caption() const { return caption_; }

private:
    struct State {
        bool enabled;
        bool checked;
    };
    std::map<int16_t, State> items_;
    std::string caption_;
};

// Windows and their frames (not owned). A window has at most one; registering again
// replaces it. The main window's frame is registered with RegisterMainMenuFrame.
void RegisterMenuFrame(WindowRef window, MenuFrame *frame);
void RegisterMainMenuFrame(WindowRef window, MenuFrame *frame);
// Forgets the window (and that it was the main one).
void UnregisterMenuFrame(WindowRef window);
// The window's frame, or null.
MenuFrame *FindMenuFrame(WindowRef window);
// The window registered with RegisterMainMenuFrame (the main window), or null when none is.
WindowRef MainMenuWindow();

// The caption of window: "Nebulite - <title>", with " Plane <plane + 1>" when the current
// slot's NAXIS3 is above 1; an empty or null title shows as "(no image)". Nothing for a
// window without a frame.
void SetTitle(WindowRef window, const char *fileTitle);
// Grays (gray non-zero) or enables (gray 0) every item of kImageMenuItems in window's menu;
// nothing when the window has no frame or its frame no menu.
void SetImageMenus(WindowRef window, int16_t gray);
// Unchecks the zoom items of the main menu (kZoomCommands, ui/commandids.h) and checks the
// one of zoom; any other zoom leaves all seven unchecked.
void CheckZoomMenu(int16_t zoom);

#include "ui/menustate.h"

#include <algorithm>

#include "fits/imageslots.h"

namespace {

constexpr MenuItemTemplate kSeparator = {0, nullptr, false, false};

struct Registration {
    WindowRef window;
    MenuFrame *frame;
};

std::vector<Registration> frames;
WindowRef mainWindow = nullptr;
bool haveMainWindow = false;

std::vector<Registration>::iterator Find(WindowRef window) {
    return std::find_if(frames.begin(), frames.end(),
                        [window](const Registration &r) { return r.window == window; });
}

}  // namespace

const std::vector<MenuPopupTemplate> &NebuliteMenu() {
    static const std::vector<MenuPopupTemplate> menu = {
        {"&File",
         {{10, "&Open...", false, false},
          {11, "Pre&view...", false, false},
          {12, "&Save as...", true, false},
          kSeparator,
          {13, "&Image info...", true, false},
          {kCmdNextImageHdu, "Ne&xt image HDU", true, false},
          {kCmdPreviousImageHdu, "Previous image H&DU", true, false},
          kSeparator,
          {14, "&Print...", true, false},
          {15, "Save &BMP...", true, false},
          kSeparator,
          {16, "Log positions..", false, false},
          kSeparator,
          {17, "E&xit", false, false}}},
        {"&Options",
         {{20, "Set Pixel &Range...", false, false},
          {21, "Set &Plane...", false, false},
          {22, "&Linear Display", false, true},
          {23, "&Nonlinear Display", false, false},
          {24, "&Histogram Equalization", false, false},
          {25, "&Flip vertically", false, false},
          {26, "Rel&oad", true, false}}},
        {"&Zoom",
         {{30, "2&5%", true, false},
          {31, "5&0%", true, false},
          {32, "&100%", true, true},
          {33, "&200%", true, false},
          {34, "&400%", true, false},
          {35, "&800%", true, false},
          {36, "1&600%", true, false}}},
        {"&Position",
         {{40, "Set &Equinox", false, false},
          {41, "&Fit Point Model", true, false},
          {42, "&Mark Position", true, false},
          {43, "&Lookup Position", false, false}}},
        {"&Blink",
         {{52, "&Swap current and blink", true, false},
          {51, "&Blink images", true, false}}},
        {"&Movie", {{53, "&Movie", true, false}}},
        {"&Colorize",
         {{60, "&Color Contour", true, false},
          {61, "&Pseudo Flame", true, false},
          {62, "&Grayscale", true, true},
          {63, "Re&verse colors", true, false},
          {64, "&Reset colors", true, false}}},
        {"&Help", {{70, "&Help", false, false}, {72, "&About Nebulite...", false, false}}},
    };
    return menu;
}

const int16_t kImageMenuItems[24] = {13, 14, 12, 15, 26, 30, 31, 32, 33, 34, 35, 36,
                                     41, 42, 52, 51, 53, 60, 61, 62, 63, 64,
                                     kCmdNextImageHdu, kCmdPreviousImageHdu};

MenuModel::MenuModel() {
    for (const MenuPopupTemplate &popup : NebuliteMenu())
        for (const MenuItemTemplate &item : popup.items)
            if (item.id != 0) items_[item.id] = {!item.grayed, item.checked};
}

void MenuModel::EnableMenuItem(int16_t id, bool enable) {
    auto it = items_.find(id);
    if (it != items_.end()) it->second.enabled = enable;
}

void MenuModel::CheckMenuItem(int16_t id, bool check) {
    auto it = items_.find(id);
    if (it != items_.end()) it->second.checked = check;
}

bool MenuModel::IsEnabled(int16_t id) const {
    auto it = items_.find(id);
    return it != items_.end() && it->second.enabled;
}

bool MenuModel::IsChecked(int16_t id) const {
    auto it = items_.find(id);
    return it != items_.end() && it->second.checked;
}

void RegisterMenuFrame(WindowRef window, MenuFrame *frame) {
    auto it = Find(window);
    if (it != frames.end())
        it->frame = frame;
    else
        frames.push_back({window, frame});
}

void RegisterMainMenuFrame(WindowRef window, MenuFrame *frame) {
    RegisterMenuFrame(window, frame);
    mainWindow = window;
    haveMainWindow = true;
}

void UnregisterMenuFrame(WindowRef window) {
    auto it = Find(window);
    if (it != frames.end()) frames.erase(it);
    if (haveMainWindow && mainWindow == window) haveMainWindow = false;
}

MenuFrame *FindMenuFrame(WindowRef window) {
    auto it = Find(window);
    return it != frames.end() ? it->frame : nullptr;
}

WindowRef MainMenuWindow() { return haveMainWindow ? mainWindow : nullptr; }

void SetTitle(WindowRef window, const char *fileTitle) {
    MenuFrame *frame = FindMenuFrame(window);
    if (!frame) return;
    const char *title = fileTitle && *fileTitle ? fileTitle : "(no image)";
    int slot = CurrentSlotIndex();
    if (imageRecords[slot].axisLength[2] > 1)
        frame->SetCaption(Format("%s - %s Plane %d", "Nebulite", title,
                                 displayRecords[slot].plane + 1));
    else
        frame->SetCaption(Format("%s - %s", "Nebulite", title));
}

void SetImageMenus(WindowRef window, int16_t gray) {
    MenuFrame *frame = FindMenuFrame(window);
    if (!frame || !frame->HasMenu()) return;
    for (int16_t id : kImageMenuItems) frame->EnableMenuItem(id, gray == 0);
}

void CheckZoomMenu(int16_t zoom) {
    MenuFrame *frame = haveMainWindow ? FindMenuFrame(mainWindow) : nullptr;
    if (!frame) return;
    for (int16_t id = 30; id <= 36; ++id) frame->CheckMenuItem(id, false);
    static const int16_t zooms[] = {-4, -2, 1, 2, 4, 8, 16};
    for (int16_t k = 0; k < 7; ++k)
        if (zooms[k] == zoom) frame->CheckMenuItem(static_cast<int16_t>(30 + k), true);
}

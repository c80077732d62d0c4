/*
 * Holds the main menu as a table and applies the image state to whatever frames are registered for
 * windows. NebuliteMenu and the desktop additions seed each MenuModel, which afterwards changes
 * only through its own setters. SetTitle, SetImageMenus and CheckZoomMenu look the frame up by
 * window on each call, so they do nothing until one is registered. The registry is a file-wide
 * list of plain pointers with no locking, so a frame must be unregistered before it is destroyed.
 */
#include "ui/menustate.h"

#include "ui/desktopmenu.h"

#include <algorithm>

#include "fits/imageslots.h"
#include "ui/commandids.h"

namespace {

// Id 0 is reserved for separators: MenuModel skips it, so no command may use it.
constexpr MenuItemTemplate kSeparator = {0, nullptr, false, false};

struct Registration {
    WindowRef window;
    MenuFrame *frame;
};

std::vector<Registration> frames;
WindowRef mainWindow = nullptr;
// Kept apart from mainWindow, whose old value stays behind after the main window is unregistered;
// test this flag before using it.
bool haveMainWindow = false;

// Gives frames.end() when the window is not registered. The iterator must be used at once, since
// adding or erasing an entry can invalidate it.
std::vector<Registration>::iterator Find(WindowRef window) {
    return std::find_if(frames.begin(), frames.end(),
                        [window](const Registration &r) { return r.window == window; });
}

}  // namespace

const std::vector<MenuPopupTemplate> &NebuliteMenu() {
    // Built on the first call and shared from then on, so callers may hold on to the reference.
    // The two flags after each text are grayed and checked, in that order: Grayscale and 100%
    // start both grayed and checked.
    static const std::vector<MenuPopupTemplate> menu = {
        {"&File",
         {{kCmdOpen, "&Open...", false, false},
          {kCmdPreview, "Pre&view...", false, false},
          {kCmdSaveAs, "&Save as...", true, false},
          kSeparator,
          {kCmdImageInfo, "&Image info...", true, false},
          {kCmdNextImageHdu, "Ne&xt image HDU", true, false},
          {kCmdPreviousImageHdu, "Previous image H&DU", true, false},
          kSeparator,
          {kCmdPrint, "&Print...", true, false},
          {kCmdSaveBmp, "Save &BMP...", true, false},
          kSeparator,
          {kCmdLogPositions, "Log positions..", false, false},
          kSeparator,
          {kCmdExit, "E&xit", false, false}}},
        {"&Options",
         {{kCmdPixelRange, "Set Pixel &Range...", false, false},
          {kCmdPlane, "Set &Plane...", false, false},
          {kCmdLinear, "&Linear Display", false, true},
          {kCmdNonlinear, "&Nonlinear Display", false, false},
          {kCmdHistogram, "&Histogram Equalization", false, false},
          {kCmdFlip, "&Flip vertically", false, false},
          {kCmdReload, "Rel&oad", true, false}}},
        {"&Zoom",
         {{kCmdZoom25, "2&5%", true, false},
          {kCmdZoom50, "5&0%", true, false},
          {kCmdZoom100, "&100%", true, true},
          {kCmdZoom200, "&200%", true, false},
          {kCmdZoom400, "&400%", true, false},
          {kCmdZoom800, "&800%", true, false},
          {kCmdZoom1600, "1&600%", true, false}}},
        {"&Position",
         {{kCmdSetEquinox, "Set &Equinox", false, false},
          {kCmdFit, "&Fit Point Model", true, false},
          {kCmdMarkPosition, "&Mark Position", true, false},
          {kCmdLookupPosition, "&Lookup Position", false, false}}},
        {"&Blink",
         {{kCmdSwap, "&Swap current and blink", true, false},
          {kCmdBlink, "&Blink images", true, false}}},
        {"&Movie", {{kCmdMovie, "&Movie", true, false}}},
        {"&Colorize",
         {{kCmdContour, "&Color Contour", true, false},
          {kCmdFlame, "&Pseudo Flame", true, false},
          {kCmdGrey, "&Grayscale", true, true},
          {kCmdReverse, "Re&verse colors", true, false},
          {kCmdResetColors, "&Reset colors", true, false}}},
        {"&Help",
         {{kCmdHelp, "&Help", false, false}, {kCmdAbout, "&About Nebulite...", false, false}}},
    };
    return menu;
}

// A command added to the menu that needs an image must be listed here as well, or SetImageMenus
// will not touch it. The size is also fixed in the header's declaration, so both have to change
// together.
const int16_t kImageMenuItems[24] = {kCmdImageInfo,   kCmdPrint,        kCmdSaveAs,
                                     kCmdSaveBmp,     kCmdReload,       kCmdZoom25,
                                     kCmdZoom50,      kCmdZoom100,      kCmdZoom200,
                                     kCmdZoom400,     kCmdZoom800,      kCmdZoom1600,
                                     kCmdFit,         kCmdMarkPosition, kCmdSwap,
                                     kCmdBlink,       kCmdMovie,        kCmdContour,
                                     kCmdFlame,       kCmdGrey,         kCmdReverse,
                                     kCmdResetColors, kCmdNextImageHdu, kCmdPreviousImageHdu};

MenuModel::MenuModel() {
    // The template stores grayed but the model stores enabled, hence the negation: &100%, given as
    // {true, true}, becomes disabled and checked. Items are keyed by id, so an id that appears
    // twice would share one state, the later entry winning.
    for (const MenuPopupTemplate &popup : NebuliteMenu())
        for (const MenuItemTemplate &item : popup.items)
            if (item.id != 0) items_[item.id] = {!item.grayed, item.checked};
    // The desktop's additions, enabled: automatic limits and contrasting marks at start.
    for (const MenuAddition &a : DesktopMenuAdditions())
        if (a.id != 0)
            items_[a.id] = {true, a.id == kCmdLimitsAutomatic || a.id == kCmdMarkContrasting};
}

void MenuModel::EnableMenuItem(int16_t id, bool enable) {
    // Uses find and not the [] operator, which would insert an entry for an unknown id and make
    // Has report an item the menu lacks.
    auto it = items_.find(id);
    if (it != items_.end()) it->second.enabled = enable;
}

void MenuModel::CheckMenuItem(int16_t id, bool check) {
    // Only this item changes. Clearing the other items of a group is up to the caller, as
    // CheckZoomMenu does.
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

// Keeps one entry per window by replacing the pointer in place, so FindMenuFrame can stop at the
// first match. The earlier frame is dropped from the list but not deleted.
void RegisterMenuFrame(WindowRef window, MenuFrame *frame) {
    auto it = Find(window);
    if (it != frames.end()) it->frame = frame;
    else frames.push_back({window, frame});
}

// The latest call decides which window is the main one; an earlier main window stays registered as
// an ordinary frame.
void RegisterMainMenuFrame(WindowRef window, MenuFrame *frame) {
    RegisterMenuFrame(window, frame);
    mainWindow = window;
    haveMainWindow = true;
}

void UnregisterMenuFrame(WindowRef window) {
    auto it = Find(window);
    if (it != frames.end()) frames.erase(it);
    // Runs even when no entry was found, so the main window is forgotten in either case.
    if (haveMainWindow && mainWindow == window) haveMainWindow = false;
}

MenuFrame *FindMenuFrame(WindowRef window) {
    auto it = Find(window);
    return it != frames.end() ? it->frame : nullptr;
}

WindowRef MainMenuWindow() { return haveMainWindow ? mainWindow : nullptr; }

// The title comes from the caller but the plane comes from the current slot, so the slot must
// already be current when this is called. The plane is stored from 0 and shown from 1: title
// "a.fits" with plane 4 of a cube gives "Nebulite - a.fits Plane 5".
void SetTitle(WindowRef window, const char *fileTitle) {
    MenuFrame *frame = FindMenuFrame(window);
    if (!frame) return;
    const char *title = fileTitle && *fileTitle ? fileTitle : "(no image)";
    int slot = CurrentSlotIndex();
    if (imageRecords[slot].axisLength[2] > 1)
        frame->SetCaption(
            Format("%s - %s Plane %d", "Nebulite", title, displayRecords[slot].plane + 1));
    else frame->SetCaption(Format("%s - %s", "Nebulite", title));
}

void SetImageMenus(WindowRef window, int16_t gray) {
    MenuFrame *frame = FindMenuFrame(window);
    if (!frame || !frame->HasMenu()) return;
    // Changes only the enabled state; check marks survive, so the chosen zoom and colours still
    // show once the items are enabled again.
    for (int16_t id : kImageMenuItems) frame->EnableMenuItem(id, gray == 0);
}

void CheckZoomMenu(int16_t zoom) {
    MenuFrame *frame = haveMainWindow ? FindMenuFrame(mainWindow) : nullptr;
    if (!frame) return;
    // Clears every zoom item first, so the mark of the previous zoom cannot remain beside the new
    // one, and a zoom without a command ends with none.
    for (const ZoomCommand &z : kZoomCommands) frame->CheckMenuItem(z.id, false);
    for (const ZoomCommand &z : kZoomCommands)
        if (z.zoom == zoom) frame->CheckMenuItem(z.id, true);
}

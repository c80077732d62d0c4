/*
 * Supplies the tables of added menu items and shortcuts, and the handlers behind those items.
 * RegisterDesktopCommands ties the ids to small setters, which store the choice in the current
 * slot's display record or in markColor and move the check mark within their group. A new scale or
 * limit then redraws the slot, while a new colour map only reapplies the colour table. The arrays
 * at the top pair items with values by index, and the setters and the registration both rely on
 * that order.
 */
#include "ui/desktopmenu.h"

#include <string>

#include "display/colormaps.h"
#include "display/colors.h"
#include "display/render.h"
#include "display/scale.h"
#include "fits/imageslots.h"
#include "positions/markpos.h"
#include "ui/menustate.h"
#include "ui/navigation.h"
#include "ui/recentfiles.h"
#include "ui/viewer.h"

namespace {

// Entry k here belongs to entry k of kStretchMappings, and likewise kMapItems to kMenuColorMaps. A
// new scale or map needs an entry in both arrays, and the loops that count to 4 must grow with
// them.
const int16_t kStretchItems[] = {kCmdLogScale, kCmdSqrtScale, kCmdAsinhScale, kCmdSquaredScale};
const int16_t kStretchMappings[] = {kMapLog, kMapSqrt, kMapAsinh, kMapSquared};
const int16_t kMapItems[] = {kCmdViridis, kCmdMagma, kCmdInferno, kCmdCubehelix};
const int16_t kMenuColorMaps[] = {kColorMapViridis, kColorMapMagma, kColorMapInferno,
                                  kColorMapCubehelix};
// The index of an item is the value stored in markColor, so reordering this list changes what each
// item selects.
const int16_t kMarkItems[] = {kCmdMarkContrasting, kCmdMarkBrightest, kCmdMarkDarkest};

// Without a menu frame for the main window the call does nothing, so the setters also work when no
// menu has been built.
void Check(int16_t id, bool on) {
    if (MenuFrame *menu = FindMenuFrame(ViewerMainWindow())) menu->CheckMenuItem(id, on);
}

void SetStretch(int16_t mapping) {
    CurrentDisplay().mapping = mapping;
    CheckMappingItems(mapping);
    // The toolbar shows the mapping too and has to follow a choice made in the menu; it is skipped
    // when no windows are installed.
    if (ViewerWindows *w = InstalledViewerWindows()) w->ToolbarMappingState(mapping);
    RedrawCurrentSlot();
}

void SetLimits(int16_t limits) {
    CurrentDisplay().limits = limits;
    // The ids run on from kCmdLimitsAutomatic in the order of the kinds: for limits 3 only id 103
    // is checked, and the other six are cleared.
    for (int16_t k = 0; k <= kLimitsUser; ++k)
        Check(static_cast<int16_t>(kCmdLimitsAutomatic + k), k == limits);
    RedrawCurrentSlot();
}

void SetColorMap(int k) {
    DisplayRecord &d = CurrentDisplay();
    // The record's colour table has to be filled first, because the next call passes on d.red,
    // d.green and d.blue. The slot's brightness and contrast go with them, so the new map is shown
    // under the present bar settings.
    ColorMapTable(&d, kMenuColorMaps[k]);
    ApplyColorTable(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green, d.blue,
                    ViewerImageWindow(), &palette);
    // The maps of the template's own menu and the four here exclude each other, so choosing one of
    // these clears Contour, Flame and Grey as well.
    for (int16_t id : {kCmdContour, kCmdFlame, kCmdGrey}) Check(id, false);
    for (int j = 0; j < 4; ++j) Check(kMapItems[j], j == k);
}

void SetMarkColor(int16_t color) {
    // Only the setting and its check marks change here; nothing is redrawn.
    markColor = color;
    for (int16_t k = 0; k < 3; ++k) Check(kMarkItems[k], k == color);
}

}  // namespace

const std::vector<MenuAddition> &DesktopMenuAdditions() {
    // Built at the first call and kept for the life of the program, so callers may hold the
    // reference. The order of the entries is the order in the menus.
    static const std::vector<MenuAddition> additions = [] {
        std::vector<MenuAddition> a;
        // One item with an empty text is made for each possible recent file, however many the list
        // holds at present. Their ids follow kCmdRecentFile1 without gaps, as the registration
        // below expects.
        for (int k = 0; k < static_cast<int>(kRecentFiles); ++k)
            a.push_back({"&File", "Open &Recent", static_cast<int16_t>(kCmdRecentFile1 + k), ""});
        // A null submenu with id 0 puts a separator into the popup itself, between the template's
        // items and the added ones.
        a.push_back({"&Options", nullptr, 0, nullptr});
        a.push_back({"&Options", "&Scale", kCmdLogScale, "&Log"});
        a.push_back({"&Options", "&Scale", kCmdSqrtScale, "&Square root"});
        a.push_back({"&Options", "&Scale", kCmdAsinhScale, "&Asinh"});
        a.push_back({"&Options", "&Scale", kCmdSquaredScale, "&Power (squared)"});
        a.push_back({"&Options", "Li&mits", kCmdLimitsAutomatic, "&Automatic"});
        a.push_back({"&Options", "Li&mits", kCmdLimitsZScale, "&zscale"});
        a.push_back({"&Options", "Li&mits", kCmdLimitsMinMax, "&Min-max"});
        a.push_back({"&Options", "Li&mits", kCmdLimits995, "99.&5 %"});
        a.push_back({"&Options", "Li&mits", kCmdLimits99, "&99 %"});
        a.push_back({"&Options", "Li&mits", kCmdLimits95, "95 &%"});
        a.push_back({"&Options", "Li&mits", kCmdLimitsUser, "&User (pixel range)"});
        a.push_back({"&Options", nullptr, kCmdColorBar, "Colour &bar"});
        a.push_back({"&Zoom", nullptr, 0, nullptr});
        a.push_back({"&Zoom", nullptr, kCmdZoomIn, "Zoom &in"});
        a.push_back({"&Zoom", nullptr, kCmdZoomOut, "Zoom &out"});
        a.push_back({"&Zoom", nullptr, kCmdFitWindow, "&Fit window"});
        a.push_back({"&Position", nullptr, 0, nullptr});
        a.push_back({"&Position", "Mark &colour", kCmdMarkContrasting, "&Contrasting"});
        a.push_back({"&Position", "Mark &colour", kCmdMarkBrightest, "&Brightest level"});
        a.push_back({"&Position", "Mark &colour", kCmdMarkDarkest, "&Darkest level"});
        a.push_back({"&Colorize", nullptr, 0, nullptr});
        a.push_back({"&Colorize", nullptr, kCmdViridis, "V&iridis"});
        a.push_back({"&Colorize", nullptr, kCmdMagma, "&Magma"});
        a.push_back({"&Colorize", nullptr, kCmdInferno, "I&nferno"});
        a.push_back({"&Colorize", nullptr, kCmdCubehelix, "C&ubehelix"});
        return a;
    }();
    return additions;
}

const std::vector<CommandShortcut> &CommandShortcuts() {
    static const std::vector<CommandShortcut> keys = {
        {kCmdOpen, "Open", nullptr},        {kCmdSaveAs, "Save", nullptr},
        {kCmdPrint, "Print", nullptr},      {kCmdExit, "Quit", nullptr},
        {kCmdReload, "Refresh", nullptr},   {kCmdZoomIn, "ZoomIn", nullptr},
        {kCmdZoomOut, "ZoomOut", nullptr},  {kCmdZoom100, nullptr, "Ctrl+0"},
        {kCmdHelp, "HelpContents", nullptr}};
    return keys;
}

void CheckMappingItems(int16_t mapping) {
    // Both groups are gone through on every call, so moving from a template mapping to a scale, or
    // back, also clears the mark in the group that was left.
    for (int16_t k = 0; k < 3; ++k) Check(kMappingCommands[k], k == mapping);
    for (int k = 0; k < 4; ++k) Check(kStretchItems[k], kStretchMappings[k] == mapping);
}

void RegisterDesktopCommands() {
    for (int k = 0; k < 4; ++k) {
        // The handlers run long after this loop has ended, so they capture mapping and k by value.
        const int16_t mapping = kStretchMappings[k];
        RegisterViewerCommand(kStretchItems[k], [mapping] { SetStretch(mapping); });
        RegisterViewerCommand(kMapItems[k], [k] { SetColorMap(k); });
    }
    for (int16_t k = 0; k <= kLimitsUser; ++k)
        RegisterViewerCommand(static_cast<int16_t>(kCmdLimitsAutomatic + k), [k] { SetLimits(k); });
    for (int16_t k = 0; k < 3; ++k) RegisterViewerCommand(kMarkItems[k], [k] { SetMarkColor(k); });
    RegisterViewerCommand(kCmdFitWindow, [] {
        // Without a bitmap there is nothing to fit. Otherwise the zoom found is sent as an
        // ordinary zoom command, so fitting takes the same path as choosing that zoom in the menu.
        if (CurrentDisplay().dibSlot) ViewerCommand(ZoomCommandOf(FitWindowZoom(CurrentDisplay())));
    });
    for (int k = 0; k < static_cast<int>(kRecentFiles); ++k)
        RegisterViewerCommand(static_cast<int16_t>(kCmdRecentFile1 + k), [k] {
            // The list can be shorter than the number of items and changes while the program runs,
            // so the index is tested when the item is chosen, not when it is registered.
            if (static_cast<size_t>(k) < recentFiles.size()) OpenFileByName(recentFiles[k].c_str());
        });
}

// ui/commandids.h: the ids of the main window's commands, as the menu "NEBULITE", the
// toolbar, the keys and the tests send them to the command table (ui/viewer.h), and the
// zoom and mapping that some of them set. The values are the menu's and never change.
#pragma once
#include <cstdint>

enum CommandId : int16_t {
    kCmdOpen = 10,
    kCmdPreview = 11,
    kCmdSaveAs = 12,
    kCmdImageInfo = 13,
    kCmdPrint = 14,
    kCmdSaveBmp = 15,
    kCmdLogPositions = 16,
    kCmdExit = 17,
    kCmdNextImageHdu = 18,      // the next image HDU of the file shown
    kCmdPreviousImageHdu = 19,  // the previous one
    kCmdPixelRange = 20,
    kCmdPlane = 21,
    kCmdLinear = 22,
    kCmdNonlinear = 23,
    kCmdHistogram = 24,
    kCmdFlip = 25,
    kCmdReload = 26,
    kCmdToolbar = 27,          // no menu item: shows or hides the toolbar
    kCmdLinearNonlinear = 28,  // no menu item: linear <-> non-linear
    kCmdHistogramSwitch = 29,  // no menu item: histogram equalisation on and off
    kCmdZoom25 = 30,
    kCmdZoom50 = 31,
    kCmdZoom100 = 32,
    kCmdZoom200 = 33,
    kCmdZoom400 = 34,
    kCmdZoom800 = 35,
    kCmdZoom1600 = 36,
    kCmdZoomIn = 37,   // no menu item
    kCmdZoomOut = 38,  // no menu item
    kCmdSetEquinox = 40,
    kCmdFit = 41,
    kCmdMarkPosition = 42,
    kCmdLookupPosition = 43,
    kCmdBlink = 51,
    kCmdSwap = 52,
    kCmdMovie = 53,
    kCmdContour = 60,
    kCmdFlame = 61,
    kCmdGrey = 62,
    kCmdReverse = 63,
    kCmdResetColors = 64,
    kCmdHelp = 70,
    kCmdAbout = 72,

    // Beyond the menu "NEBULITE": the items of ui/desktopmenu.h, in gaps of the ids above.
    kCmdFitWindow = 39,
    kCmdMarkContrasting = 44,
    kCmdMarkBrightest = 45,
    kCmdMarkDarkest = 46,
    kCmdViridis = 65,
    kCmdMagma = 66,
    kCmdInferno = 67,
    kCmdCubehelix = 68,
    kCmdColorBar = 69,
    kCmdRecentFile1 = 80,  // ... kCmdRecentFile1 + 7: the recent files, newest first
    kCmdLogScale = 90,
    kCmdSqrtScale = 91,
    kCmdAsinhScale = 92,
    kCmdSquaredScale = 93,
    kCmdLimitsAutomatic = 100,  // ... + 6: the kinds of display/scale.h in their order
    kCmdLimitsZScale = 101,
    kCmdLimitsMinMax = 102,
    kCmdLimits995 = 103,
    kCmdLimits99 = 104,
    kCmdLimits95 = 105,
    kCmdLimitsUser = 106,
};

// The Zoom menu's items in order, with the zoom each sets (1 = 100 %, negative: reduced).
struct ZoomCommand {
    CommandId id;
    int16_t zoom;
};
constexpr ZoomCommand kZoomCommands[] = {
    {kCmdZoom25, -4}, {kCmdZoom50, -2}, {kCmdZoom100, 1},   {kCmdZoom200, 2},
    {kCmdZoom400, 4}, {kCmdZoom800, 8}, {kCmdZoom1600, 16},
};

// The menu item of each display mapping (0 linear, 1 square root, 2 histogram
// equalisation), indexed by the mapping.
constexpr CommandId kMappingCommands[] = {kCmdLinear, kCmdNonlinear, kCmdHistogram};

// ui/desktopmenu.h: the items the desktop adds to the menu "NEBULITE" (whose items and
// texts stay as they are), their keyboard shortcuts, and the commands behind them: Open
// Recent, Fit window, zoom in and out, the scales and limits beside the three mappings, the
// colour maps, the colour bar and the marks' colour.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/commandids.h"

struct MenuAddition {
    const char *popup;    // the popup of the menu bar it goes into ("&File" ...)
    const char *submenu;  // the submenu it goes into, made at its first item; null: none
    int16_t id;           // 0: a separator
    const char *text;
};

// In order: each goes at the end of its popup (or of its submenu), after the template's own.
const std::vector<MenuAddition> &DesktopMenuAdditions();

// The standard key of a command (Qt's QKeySequence::StandardKey names, as text: "Open",
// "Save", "Print", "Quit", "Refresh", "ZoomIn", "ZoomOut", "HelpContents"), or a fixed key
// ("Ctrl+0"); null when it has none.
struct CommandShortcut {
    int16_t id;
    const char *standardKey;  // null: use key
    const char *key;
};
const std::vector<CommandShortcut> &CommandShortcuts();

// The check marks of the mapping items: the three mappings and the four scales, the one of
// mapping checked.
void CheckMappingItems(int16_t mapping);

// Registers the commands of the additions (except the colour bar's, which the window
// system's main window shows or hides): the scales and limits set the current slot's
// mapping or limits and redraw it; the maps fill its colour table; Fit window takes the
// largest zoom at which the whole bitmap fits; the recent files open as Open would.
void RegisterDesktopCommands();

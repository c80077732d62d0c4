// ui/toolcommands.h: the commands of the position tools and of the plane, range, blink,
// swap and movie dialogs, in the main window's command table.
#pragma once

// Registers kCmdPixelRange, kCmdPlane, kCmdSetEquinox, kCmdMarkPosition,
// kCmdLookupPosition, kCmdBlink, kCmdSwap and kCmdMovie (ui/commandids.h) with
// RegisterViewerCommand. Each acts on the current slot and owns its dialog and boxes as the
// viewer's windows say (ViewerMainWindow, ViewerImageWindow); mark and lookup lay the image
// window out again afterwards.
void RegisterToolCommands();

// ui/toolcommands.h: the commands of the position tools and of the plane, range, blink,
// swap and movie dialogs, in the main window's command table.
#pragma once

// Registers commands 20 (pixel range), 21 (plane), 40 (equinox), 42 (mark), 43 (lookup),
// 51 (blink), 52 (swap) and 53 (movie) with RegisterViewerCommand. Each acts on the current
// slot and owns its dialog and boxes as the viewer's windows say (ViewerMainWindow,
// ViewerImageWindow); 42 and 43 lay the image window out again afterwards.
void RegisterToolCommands();

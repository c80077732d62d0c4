/*
 * Adds the tool and dialog commands to the viewer's command table. The handlers ask for the window
 * and the current slot when they run, not when they are registered, so registration can come
 * before the windows are installed.
 */
#include "ui/toolcommands.h"

#include "fits/imageslots.h"
#include "positions/equinoxdlg.h"
#include "ui/commandids.h"
#include "positions/lookpos.h"
#include "positions/markpos.h"
#include "ui/blink.h"
#include "ui/imagewindow.h"
#include "ui/movie.h"
#include "ui/planerange.h"
#include "ui/viewer.h"

void RegisterToolCommands() {
    RegisterViewerCommand(kCmdPixelRange, [] { PixRanCommand(ViewerImageWindow()); });
    RegisterViewerCommand(kCmdPlane, [] { PlaneCommand(ViewerImageWindow()); });
    RegisterViewerCommand(kCmdSetEquinox, [] { EquinoxCommand(ViewerImageWindow()); });
    RegisterViewerCommand(kCmdMarkPosition, [] {
        const int16_t slot = CurrentSlotIndex();
        if (MarkPos(ViewerImageWindow(), &displayRecords[slot], &imageRecords[slot]))
            SizeImageWindow(ViewerImageWindow(), slot);  // the scroll bars follow the centre
    });
    RegisterViewerCommand(kCmdLookupPosition, [] {
        const int16_t slot = CurrentSlotIndex();
        // The callback holds the slot by value, so it lays out the slot the lookup began with. The
        // call after LookPos asks for the current slot again.
        LookPos(ViewerMainWindow(), &displayRecords[slot], &imageRecords[slot],
                [slot] { SizeImageWindow(ViewerImageWindow(), slot); });
        SizeImageWindow(ViewerImageWindow(), CurrentSlotIndex());
    });
    RegisterViewerCommand(kCmdBlink, BlinkCommand);
    RegisterViewerCommand(kCmdSwap, SwapCommand);
    RegisterViewerCommand(kCmdMovie, MovieCommand);
}

#include "ui/toolcommands.h"

#include "fits/imageslots.h"
#include "positions/equinoxdlg.h"
#include "positions/lookpos.h"
#include "positions/markpos.h"
#include "ui/blink.h"
#include "ui/imagewindow.h"
#include "ui/movie.h"
#include "ui/planerange.h"
#include "ui/viewer.h"

void RegisterToolCommands() {
    RegisterViewerCommand(20, [] { PixRanCommand(ViewerImageWindow()); });
    RegisterViewerCommand(21, [] { PlaneCommand(ViewerImageWindow()); });
    RegisterViewerCommand(40, [] { EquinoxCommand(ViewerImageWindow()); });
    RegisterViewerCommand(42, [] {
        const int16_t slot = CurrentSlotIndex();
        if (MarkPos(ViewerImageWindow(), &displayRecords[slot], &imageRecords[slot]))
            SizeImageWindow(ViewerImageWindow(), slot);  // the scroll bars follow the centre
    });
    RegisterViewerCommand(43, [] {
        const int16_t slot = CurrentSlotIndex();
        LookPos(ViewerMainWindow(), &displayRecords[slot], &imageRecords[slot],
                [slot] { SizeImageWindow(ViewerImageWindow(), slot); });
        SizeImageWindow(ViewerImageWindow(), CurrentSlotIndex());
    });
    RegisterViewerCommand(51, BlinkCommand);
    RegisterViewerCommand(52, SwapCommand);
    RegisterViewerCommand(53, MovieCommand);
}

/*
 * Describes the toolbar through constant tables and switches: which buttons stand in which order,
 * and which tip, zoom picture or pressed button goes with a command id, a zoom or a mapping. The
 * functions share no changing state, so they can be called in any order and their results depend
 * on the argument alone. Command ids tie them together: the id stored with a button is also the
 * key to its tip in ToolTipText and the kind of value that MappingButton returns.
 */
#include "ui/toolbar.h"

#include "ui/commandids.h"

const char *const kToolbarBitmaps[21] = {"BMP_BLINK",  "BMP_HISTO",   "BMP_INFO",   "BMP_LINEAR",
                                         "BMP_LOG",    "BMP_MARK",    "BMP_MOVIE",  "BMP_PIXRA",
                                         "BMP_PLANE",  "BMP_PREVIEW", "BMP_RELOAD", "BMP_SWAP",
                                         "BMP_Z100",   "BMP_Z1600",   "BMP_Z200",   "BMP_Z25",
                                         "BMP_Z400",   "BMP_Z50",     "BMP_Z800",   "BMP_ZOOMIN",
                                         "BMP_ZOOMOUT"};

const std::vector<ToolbarButton> &ToolbarButtons() {
    // Open, save and print, help, the second mapping button and lookup have no bitmap of
    // their own in the set; they get pictures of ours.
    static const ToolbarButton gap = {0, nullptr};
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const std::vector<ToolbarButton> buttons = {
        {kCmdOpen, "OPEN"},
        {kCmdPreview, "BMP_PREVIEW"},
        {kCmdSaveAs, "SAVE"},
        {kCmdPrint, "PRINT"},
        gap,
        {kCmdImageInfo, "BMP_INFO"},
        {kCmdLogPositions, "BMP_LOG"},
        gap,
        {kCmdPixelRange, "BMP_PIXRA"},
        {kCmdPlane, "BMP_PLANE"},
        gap,
        {kCmdLinear, "BMP_LINEAR"},
        {kCmdLinearNonlinear, "NONLINEAR"},
        {kCmdHistogramSwitch, "BMP_HISTO"},
        {kCmdReload, "BMP_RELOAD"},
        gap,
        {kCmdZoomOut, "BMP_ZOOMOUT"},
        {kCmdZoom100, "BMP_Z100"},
        {kCmdZoomIn, "BMP_ZOOMIN"},
        gap,
        {kCmdMarkPosition, "BMP_MARK"},
        {kCmdLookupPosition, "LOOKUP"},
        gap,
        {kCmdBlink, "BMP_BLINK"},
        {kCmdSwap, "BMP_SWAP"},
        {kCmdMovie, "BMP_MOVIE"},
        gap,
        {kCmdHelp, "HELP"},
    };
    return buttons;
}

const char *ToolTipText(int16_t id) {
    switch (id) {
    case kCmdOpen: return "Open FITS image";
    case kCmdPreview: return "List FITS header/text file";
    case kCmdSaveAs: return "Save FITS image";
    case kCmdImageInfo: return "List Source Information";
    case kCmdPrint: return "Print current image";
    case kCmdLogPositions: return "Log positions";
    case kCmdPixelRange: return "Set pixel range";
    case kCmdPlane: return "Set Plane";
    case kCmdLinear: return "Linear display";
    case kCmdReload: return "Reload image";
    case kCmdLinearNonlinear: return "Linear/Nonlinear";
    case kCmdHistogramSwitch: return "Histogram equalization";
    case kCmdZoom100: return "Reset zoom";
    case kCmdZoomIn: return "Zoom in";
    case kCmdZoomOut: return "Zoom out";
    case kCmdMarkPosition: return "Mark position";
    case kCmdLookupPosition: return "Lookup position";
    case kCmdBlink: return "Blink images";
    case kCmdSwap: return "Swap current and blink";
    case kCmdMovie: return "Show image as movie";
    case kCmdHelp: return "Help";
    default: return "Unknown tool!!!";
    }
}

// Negative zooms are reductions and positive ones magnifications: -4 gives BMP_Z25, 4 gives
// BMP_Z400. A zoom of 1 has no case of its own and gets BMP_Z100 through the default.
const char *ZoomPicture(int16_t zoom) {
    switch (zoom) {
    case -4: return "BMP_Z25";
    case -2: return "BMP_Z50";
    case 2: return "BMP_Z200";
    case 4: return "BMP_Z400";
    case 8: return "BMP_Z800";
    case 16: return "BMP_Z1600";
    default: return "BMP_Z100";
    }
}

int16_t MappingButton(int16_t mapping) {
    switch (mapping) {
    case 0: return kCmdLinear;
    case 1: return kCmdLinearNonlinear;
    case 2: return kCmdHistogramSwitch;
    // 0 is also the id of a gap in ToolbarButtons, so an unknown mapping leaves no command button
    // pressed.
    default: return 0;
    }
}

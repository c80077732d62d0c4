#include "ui/toolbar.h"

const char *const kToolbarBitmaps[21] = {
    "BMP_BLINK", "BMP_HISTO",   "BMP_INFO",   "BMP_LINEAR", "BMP_LOG",   "BMP_MARK",
    "BMP_MOVIE", "BMP_PIXRA",   "BMP_PLANE",  "BMP_PREVIEW", "BMP_RELOAD", "BMP_SWAP",
    "BMP_Z100",  "BMP_Z1600",   "BMP_Z200",   "BMP_Z25",    "BMP_Z400",  "BMP_Z50",
    "BMP_Z800",  "BMP_ZOOMIN",  "BMP_ZOOMOUT"};

const std::vector<ToolbarButton> &ToolbarButtons() {
    // Open, save and print, help, the second mapping button and lookup have no bitmap of
    // their own in the set; they get pictures of ours.
    static const std::vector<ToolbarButton> buttons = {
        {10, "OPEN"},        {11, "BMP_PREVIEW"}, {12, "SAVE"},       {14, "PRINT"},
        {0, nullptr},        {13, "BMP_INFO"},    {16, "BMP_LOG"},    {0, nullptr},
        {20, "BMP_PIXRA"},   {21, "BMP_PLANE"},   {0, nullptr},       {22, "BMP_LINEAR"},
        {28, "NONLINEAR"},   {29, "BMP_HISTO"},   {26, "BMP_RELOAD"}, {0, nullptr},
        {38, "BMP_ZOOMOUT"}, {32, "BMP_Z100"},    {37, "BMP_ZOOMIN"}, {0, nullptr},
        {42, "BMP_MARK"},    {43, "LOOKUP"},      {0, nullptr},       {51, "BMP_BLINK"},
        {52, "BMP_SWAP"},    {53, "BMP_MOVIE"},   {0, nullptr},       {70, "HELP"},
    };
    return buttons;
}

const char *ToolTipText(int16_t id) {
    switch (id) {
    case 10: return "Open FITS image";
    case 11: return "List FITS header/text file";
    case 12: return "Save FITS image";
    case 13: return "List Source Information";
    case 14: return "Print current image";
    case 16: return "Log positions";
    case 20: return "Set pixel range";
    case 21: return "Set Plane";
    case 22: return "Linear display";
    case 26: return "Reload image";
    case 28: return "Linear/Nonlinear";
    case 29: return "Histogram equalization";
    case 32: return "Reset zoom";
    case 37: return "Zoom in";
    case 38: return "Zoom out";
    case 42: return "Mark position";
    case 43: return "Lookup position";
    case 51: return "Blink images";
    case 52: return "Swap current and blink";
    case 53: return "Show image as movie";
    case 70: return "Help";
    default: return "Unknown tool!!!";
    }
}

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
    case 0: return 22;
    case 1: return 28;
    case 2: return 29;
    default: return 0;
    }
}

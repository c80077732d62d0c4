// ui/toolbar.h: the toolbar's buttons (the command each sends, its picture), the tool tips
// of the commands, and which picture and check state the buttons show.
#pragma once
#include <cstdint>
#include <vector>

// The 21 button bitmaps, resource ids 1 to 21 in this order.
extern const char *const kToolbarBitmaps[21];

struct ToolbarButton {
    int16_t id;           // the command it sends; 0 = a gap between groups
    const char *picture;  // a name of kToolbarBitmaps, or of a picture of our own
};

// The buttons from left to right, with the gaps between groups.
const std::vector<ToolbarButton> &ToolbarButtons();

// The tool tip of a command's button; "Unknown tool!!!" for any other id.
const char *ToolTipText(int16_t id);

// The picture of the zoom button for a zoom: BMP_Z25 for -4 ... BMP_Z1600 for 16;
// BMP_Z100 for any other value.
const char *ZoomPicture(int16_t zoom);

// The mapping button that is pressed for a mapping: kCmdLinear (0), kCmdLinearNonlinear
// (1), kCmdHistogramSwitch (2) of ui/commandids.h; 0 for other values.
int16_t MappingButton(int16_t mapping);

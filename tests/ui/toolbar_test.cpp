/*
 * Checks the toolbar's button table against the tool tips, the bitmap names and the commands it
 * should offer. The first test gathers ids and pictures in one pass over the table and then
 * compares the sets; the second covers the choice of picture by zoom and of button by mapping.
 */
#include "ui/toolbar.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/commandids.h"

TEST(Toolbar, OneButtonWithItsToolTipPerCommand) {
    std::set<int> ids;
    std::set<std::string> pictures;
    for (const ToolbarButton &b : ToolbarButtons()) {
        // Entries with id 0 carry no command and may repeat, so they stay out of the uniqueness
        // check.
        if (b.id == 0) continue;
        SCOPED_TRACE(b.id);
        EXPECT_TRUE(ids.insert(b.id).second);
        // ToolTipText answers an id it has no text for with this string.
        EXPECT_STRNE(ToolTipText(b.id), "Unknown tool!!!");
        pictures.insert(b.picture);
    }
    EXPECT_EQ(ids, (std::set<int>{kCmdOpen,         kCmdPreview,         kCmdSaveAs,
                                  kCmdImageInfo,    kCmdPrint,           kCmdLogPositions,
                                  kCmdPixelRange,   kCmdPlane,           kCmdLinear,
                                  kCmdReload,       kCmdLinearNonlinear, kCmdHistogramSwitch,
                                  kCmdZoom100,      kCmdZoomIn,          kCmdZoomOut,
                                  kCmdMarkPosition, kCmdLookupPosition,  kCmdBlink,
                                  kCmdSwap,         kCmdMovie,           kCmdHelp}));
    EXPECT_STREQ(ToolTipText(kCmdLinearNonlinear), "Linear/Nonlinear");
    EXPECT_STREQ(ToolTipText(kCmdMovie), "Show image as movie");
    EXPECT_STREQ(ToolTipText(kCmdSaveBmp), "Unknown tool!!!");
    // Every bitmap is shown by some button, the zoom ones by the zoom button.
    for (int16_t zoom : {-4, -2, 1, 2, 4, 8, 16}) pictures.insert(ZoomPicture(zoom));
    for (const char *name : kToolbarBitmaps) EXPECT_TRUE(pictures.count(name)) << name;
}

TEST(Toolbar, ZoomPictureAndMappingButton) {
    struct Case {
        int16_t zoom;
        const char *picture;
    };
    // Negative zooms reduce: -4 is a quarter, 25 %. A zoom without its own picture, such as 3,
    // gets the 100 % one.
    const Case cases[] = {{-4, "BMP_Z25"}, {-2, "BMP_Z50"}, {1, "BMP_Z100"},   {2, "BMP_Z200"},
                          {4, "BMP_Z400"}, {8, "BMP_Z800"}, {16, "BMP_Z1600"}, {3, "BMP_Z100"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_STREQ(ZoomPicture(c.zoom), c.picture);
    }
    EXPECT_EQ(MappingButton(0), kCmdLinear);
    EXPECT_EQ(MappingButton(1), kCmdLinearNonlinear);
    EXPECT_EQ(MappingButton(2), kCmdHistogramSwitch);
    // A mapping outside 0 to 2 has no button, given as 0.
    EXPECT_EQ(MappingButton(3), 0);
}

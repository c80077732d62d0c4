#include "ui/toolbar.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Toolbar, OneButtonWithItsToolTipPerCommand) {
    std::set<int> ids;
    std::set<std::string> pictures;
    for (const ToolbarButton &b : ToolbarButtons()) {
        if (b.id == 0) continue;
        SCOPED_TRACE(b.id);
        EXPECT_TRUE(ids.insert(b.id).second);
        EXPECT_STRNE(ToolTipText(b.id), "Unknown tool!!!");
        pictures.insert(b.picture);
    }
    EXPECT_EQ(ids, (std::set<int>{10, 11, 12, 13, 14, 16, 20, 21, 22, 26, 28, 29, 32, 37, 38,
                                  42, 43, 51, 52, 53, 70}));
    EXPECT_STREQ(ToolTipText(28), "Linear/Nonlinear");
    EXPECT_STREQ(ToolTipText(53), "Show image as movie");
    EXPECT_STREQ(ToolTipText(15), "Unknown tool!!!");
    // Every bitmap is shown by some button, the zoom ones by the zoom button.
    for (int16_t zoom : {-4, -2, 1, 2, 4, 8, 16}) pictures.insert(ZoomPicture(zoom));
    for (const char *name : kToolbarBitmaps) EXPECT_TRUE(pictures.count(name)) << name;
}

TEST(Toolbar, ZoomPictureAndMappingButton) {
    struct Case {
        int16_t zoom;
        const char *picture;
    };
    const Case cases[] = {{-4, "BMP_Z25"},  {-2, "BMP_Z50"},  {1, "BMP_Z100"},  {2, "BMP_Z200"},
                          {4, "BMP_Z400"}, {8, "BMP_Z800"}, {16, "BMP_Z1600"}, {3, "BMP_Z100"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_STREQ(ZoomPicture(c.zoom), c.picture);
    }
    EXPECT_EQ(MappingButton(0), 22);
    EXPECT_EQ(MappingButton(1), 28);
    EXPECT_EQ(MappingButton(2), 29);
    EXPECT_EQ(MappingButton(3), 0);
}

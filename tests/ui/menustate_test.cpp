/*
 * Checks the main menu's template and the rules that change menu items and the caption while the
 * program runs. The template tests read NebuliteMenu directly, and the others go through a window
 * key to the frame registered for it. The fixture registers a MenuModel for the main window, whose
 * state can be asked for, and a CountingFrame shows whether another window was touched. Titles
 * also depend on the shared currentSlot and on the image and display records of that slot.
 */
#include "ui/menustate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fits/imageslots.h"
#include "ui/commandids.h"

namespace {

// The integers are not read; their addresses give two distinct window keys.
int mainWindowTag, otherWindowTag;
WindowRef const kMain = &mainWindowTag;
WindowRef const kOther = &otherWindowTag;

// A frame that only counts what the rules ask of it.
struct CountingFrame : MenuFrame {
    explicit CountingFrame(bool menu) : menu(menu) {}
    bool HasMenu() const override { return menu; }
    void EnableMenuItem(int16_t, bool) override { ++calls; }
    void CheckMenuItem(int16_t, bool) override { ++calls; }
    void SetCaption(const std::string &) override { ++calls; }
    bool menu;
    int calls = 0;
};

// GoogleTest makes a new fixture for each test, so menu starts afresh and marks or grayed items do
// not carry over from one test to the next.
class MenuState : public ::testing::Test {
protected:
    void SetUp() override {
        InitImageSlots();
        RegisterMainMenuFrame(kMain, &menu);
    }
    void TearDown() override {
        UnregisterMenuFrame(kMain);
        // Some tests register a frame from their own stack under kOther, so that entry must not
        // outlive the test. Tests that registered none come through here too, so unregistering an
        // unknown window has to be harmless.
        UnregisterMenuFrame(kOther);
        FreeImageSlots(nullptr);
    }
    MenuModel menu;
};

std::vector<int> Ids(const MenuPopupTemplate &popup) {
    std::vector<int> ids;
    for (const MenuItemTemplate &item : popup.items) ids.push_back(item.id);
    return ids;
}

TEST(MenuTemplate, PopupsItemsAndSeparatorsInOrder) {
    struct PopupCase {
        const char *text;
        std::vector<int> ids;  // 0 = separator
    };
    const PopupCase expected[] = {
        {"&File",
         {kCmdOpen, kCmdPreview, kCmdSaveAs, 0, kCmdImageInfo, kCmdNextImageHdu,
          kCmdPreviousImageHdu, 0, kCmdPrint, kCmdSaveBmp, 0, kCmdLogPositions, 0, kCmdExit}},
        {"&Options",
         {kCmdPixelRange, kCmdPlane, kCmdLinear, kCmdNonlinear, kCmdHistogram, kCmdFlip,
          kCmdReload}},
        {"&Zoom",
         {kCmdZoom25, kCmdZoom50, kCmdZoom100, kCmdZoom200, kCmdZoom400, kCmdZoom800,
          kCmdZoom1600}},
        {"&Position", {kCmdSetEquinox, kCmdFit, kCmdMarkPosition, kCmdLookupPosition}},
        {"&Blink", {kCmdSwap, kCmdBlink}},
        {"&Movie", {kCmdMovie}},
        {"&Colorize", {kCmdContour, kCmdFlame, kCmdGrey, kCmdReverse, kCmdResetColors}},
        {"&Help", {kCmdHelp, kCmdAbout}},
    };
    const std::vector<MenuPopupTemplate> &menu = NebuliteMenu();
    // The loop indexes expected by the menu's own size, so a longer menu has to stop the test
    // here.
    ASSERT_EQ(menu.size(), 8u);
    for (size_t k = 0; k < menu.size(); ++k) {
        SCOPED_TRACE(expected[k].text);
        EXPECT_STREQ(menu[k].text, expected[k].text);
        EXPECT_EQ(Ids(menu[k]), expected[k].ids);
    }
    // Separators count as items, so "Log positions.." is at index 11: eight commands and three
    // separators come before it.
    EXPECT_STREQ(menu[0].items[11].text, "Log positions..");
    EXPECT_STREQ(menu[2].items[0].text, "2&5%");
    EXPECT_STREQ(menu[2].items[6].text, "1&600%");
    EXPECT_STREQ(menu[7].items[1].text, "&About Nebulite...");
}

TEST(MenuTemplate, GraysExactlyTheImageItemsAndChecksThree) {
    std::set<int> grayed, checked;
    for (const MenuPopupTemplate &popup : NebuliteMenu())
        for (const MenuItemTemplate &item : popup.items) {
            if (item.grayed) grayed.insert(item.id);
            if (item.checked) checked.insert(item.id);
        }
    // Comparing sets catches a grayed item that is not in the list as well as a listed one left
    // enabled.
    EXPECT_EQ(grayed, std::set<int>(std::begin(kImageMenuItems), std::end(kImageMenuItems)));
    EXPECT_EQ(checked, (std::set<int>{kCmdLinear, kCmdZoom100, kCmdGrey}));
}

TEST_F(MenuState, SetImageMenusEnablesAndGraysOnlyTheImageItems) {
    const std::set<int> image(std::begin(kImageMenuItems), std::end(kImageMenuItems));
    // The flag means gray: 0 enables the image items and 1 grays them, while the rest stay enabled
    // either way.
    SetImageMenus(kMain, 0);
    for (const MenuPopupTemplate &popup : NebuliteMenu())
        for (const MenuItemTemplate &item : popup.items) {
            if (item.id == 0) continue;
            EXPECT_TRUE(menu.IsEnabled(item.id)) << item.id;
        }
    SetImageMenus(kMain, 1);
    for (const MenuPopupTemplate &popup : NebuliteMenu())
        for (const MenuItemTemplate &item : popup.items) {
            if (item.id == 0) continue;
            EXPECT_EQ(menu.IsEnabled(item.id), image.count(item.id) == 0) << item.id;
        }
    EXPECT_TRUE(menu.IsChecked(kCmdZoom100));  // check marks are not its business
    EXPECT_TRUE(menu.IsChecked(kCmdGrey));
}

TEST_F(MenuState, SetImageMenusLeavesWindowsWithoutAMenuAlone) {
    SetImageMenus(kOther, 0);  // no frame at all
    CountingFrame noMenu(false);
    RegisterMenuFrame(kOther, &noMenu);
    SetImageMenus(kOther, 0);
    EXPECT_EQ(noMenu.calls, 0);
    // The image items start grayed, so an enable that went astray to the main window would show
    // here.
    EXPECT_FALSE(menu.IsEnabled(kCmdImageInfo));  // nor did it reach the main menu
}

TEST_F(MenuState, CheckZoomMenuChecksOneOrNone) {
    const struct {
        int16_t zoom;
        int checkedItem;  // 0 = none
    } cases[] = {
        {-4, kCmdZoom25}, {-2, kCmdZoom50},   {1, kCmdZoom100}, {2, kCmdZoom200}, {4, kCmdZoom400},
        {8, kCmdZoom800}, {16, kCmdZoom1600}, {3, 0},           {0, 0},           {-8, 0},
        {32, 0}};
    // This frame does have a menu, so a count of zero shows that the main window is picked by its
    // role and not by having a menu.
    CountingFrame other(true);
    RegisterMenuFrame(kOther, &other);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        // The mark on 200% has to go in every case but zoom 2. For a zoom without a menu item,
        // such as 3 or 32, no zoom item may stay checked.
        menu.CheckMenuItem(kCmdZoom200, true);  // a stale mark
        CheckZoomMenu(c.zoom);
        for (const ZoomCommand &z : kZoomCommands)
            EXPECT_EQ(menu.IsChecked(z.id), z.id == c.checkedItem) << z.id;
        EXPECT_TRUE(menu.IsChecked(kCmdLinear));
    }
    EXPECT_EQ(other.calls, 0);  // only the main menu
}

TEST_F(MenuState, SetTitleTable) {
    // Declared outside the table because the table keeps a pointer to its characters.
    const std::string longTitle(200, 'x');
    const struct {
        const char *name;
        const char *title;
        int16_t slot;
        int32_t naxis3;
        int32_t plane;
        std::string caption;
    } cases[] = {
        {"no image", "", 0, 0, 0, "Nebulite - (no image)"},
        {"null title", nullptr, 0, 0, 0, "Nebulite - (no image)"},
        {"one plane", "m31.fit", 0, 1, 0, "Nebulite - m31.fit"},
        {"cube shows plane + 1", "cube.fit", 0, 12, 3, "Nebulite - cube.fit Plane 4"},
        {"the current slot decides", "cube.fit", 1, 12, 0, "Nebulite - cube.fit Plane 1"},
        {"a plane past 16 bits", "deep.fit", 0, 40000, 39999, "Nebulite - deep.fit Plane 40000"},
        {"not cut to 78 bytes", longTitle.c_str(), 0, 1, 0, "Nebulite - " + longTitle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both slots go back to a single plane first, so the plane text can come only from the
        // slot the case sets. Planes are stored from 0 and shown from 1, so plane 3 of 12 reads
        // "Plane 4".
        imageRecords[0].axisLength[2] = imageRecords[1].axisLength[2] = 1;
        currentSlot = c.slot;
        imageRecords[c.slot].axisLength[2] = c.naxis3;
        displayRecords[c.slot].plane = c.plane;
        SetTitle(kMain, c.title);
        EXPECT_EQ(menu.caption(), c.caption);
    }
    currentSlot = 0;
    SetTitle(kOther, "m31.fit");  // a window without a frame: nothing
}

}  // namespace

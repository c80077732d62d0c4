/*
 * Drives the viewer's menu commands and compares three things with literal expectations: the
 * shared display records, the menu's check marks and the calls logged by a recording window set. A
 * command enters through ViewerCommand, changes the record of the current slot, and leaves a trail
 * of strings in windows.calls, whose order is part of what is tested. The log and the platform's
 * event list grow until cleared, so tests clear them just before the step they judge. File
 * choosers take their reply from platform->chooserAnswers, and an empty queue acts as a cancel.
 */
#include "ui/viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/colors.h"
#include "display/dib.h"
#include "fits/imageslots.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"
#include "support/recording_windows.h"
#include "ui/choosers.h"
#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/menustate.h"

namespace {

// Fixture that starts the viewer's global state afresh around each test. The menu is a member
// because windows keeps using it through the pointer given to Install, so it has to live until
// Uninstall.
class Viewer : public ::testing::Test {
protected:
    // The bar height of 28 set here is the source of the offsets in the toolbar test, such as 216
    // - 28 = 188.
    void SetUp() override {
        StartViewerState();
        windows.toolbarHeight = 28;
        windows.Install(&menu);
    }
    // Undoes SetUp in reverse, detaching the recording windows while they and the menu still
    // exist.
    void TearDown() override {
        windows.Uninstall();
        StopViewerState();
    }
    // A 512 x 512 bitmap in the current slot, shown in a 316 x 216 image window.
    void GiveBitmap() {
        // Everything below goes to whichever slot is current, so a test wanting a bitmap in the
        // other slot must select it before calling.
        DisplayRecord &d = displayRecords[currentSlot];
        d.bitmapWidth = d.bitmapHeight = 512;
        // The file header comes first because DibBytes computes the allocation size from it.
        FillBitmapFileHeader(&d);
        d.dibSlot = MemAlloc(DibBytes(d.fileHeader));
        WriteDibHeader(static_cast<uint8_t *>(MemLock(d.dibSlot)), 512, 512);
        MemUnlock(d.dibSlot);
        d.centreX = d.centreY = 256;
        d.brightness = d.contrast = 128;
        // Needs the brightness and contrast just set and the allocated bitmap, as it fills in the
        // grey colours that the tests later read with Entry.
        GrayTable(&d);
        imageRecords[currentSlot].loaded = 1;
        // With characters 5 wide and 10 high the side panel takes 20 x 5 = 100 by 15 x 10 = 150,
        // which leaves 416 - 100 = 316 for the image.
        ResizeMainWindow(416, 216, 5, 10);
        // Drops the calls made by the resize, so a test starts with an empty log.
        windows.calls.clear();
    }
    // Colour entry i of the current bitmap as (red, green, blue).
    std::vector<int> Entry(int i) {
        int16_t slot = displayRecords[currentSlot].dibSlot;
        uint8_t *e = DibColorEntry(static_cast<uint8_t *>(MemLock(slot)), i);
        // Colour table entries are stored blue, green, red, hence the reversed indices. The bytes
        // are copied out before the slot is unlocked, after which the pointer must not be used.
        std::vector<int> out = {e[2], e[1], e[0]};
        MemUnlock(slot);
        return out;
    }
    RecordingWindows windows;
    MenuModel menu;
    ScopedRecordingPlatform platform;
};

// Zoom factors above zero enlarge and those below reduce, so -2 is half size and -4 a quarter. The
// step from -2 goes straight to 1, with no -1 or 0 between, and both ends hold: -4 out stays -4
// and 16 in stays 16.
TEST(ViewerZoom, StepsInAndOutTable) {
    struct Case {
        int16_t zoom, in, out;
    };
    const Case cases[] = {{-4, -2, -4}, {-2, 1, -4}, {1, 2, -2}, {2, 4, 1},
                          {4, 8, 2},    {8, 16, 4},  {16, 16, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(ZoomInStep(c.zoom), c.in);
        EXPECT_EQ(ZoomOutStep(c.zoom), c.out);
    }
}

TEST_F(Viewer, ZoomCommandsSetTheZoomCheckLayOutAndTellTheToolbar) {
    GiveBitmap();
    struct Case {
        int16_t id, zoom, checked;
    };
    // The rows form one sequence, as the In and Out commands start from the zoom the row before
    // left. Zoom in at 16 stays there, out gives 8, then 100 % restarts the walk down through -2
    // to -4, where a further out changes nothing. Reordering rows breaks the expected values.
    const Case cases[] = {{kCmdZoom25, -4, kCmdZoom25},     {kCmdZoom50, -2, kCmdZoom50},
                          {kCmdZoom100, 1, kCmdZoom100},    {kCmdZoom200, 2, kCmdZoom200},
                          {kCmdZoom400, 4, kCmdZoom400},    {kCmdZoom800, 8, kCmdZoom800},
                          {kCmdZoom1600, 16, kCmdZoom1600}, {kCmdZoomIn, 16, kCmdZoom1600},
                          {kCmdZoomOut, 8, kCmdZoom800},    {kCmdZoom100, 1, kCmdZoom100},
                          {kCmdZoomOut, -2, kCmdZoom50},    {kCmdZoomOut, -4, kCmdZoom25},
                          {kCmdZoomOut, -4, kCmdZoom25},    {kCmdZoomIn, -2, kCmdZoom50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        windows.calls.clear();
        EXPECT_EQ(ViewerCommand(c.id), 1);
        EXPECT_EQ(displayRecords[0].zoom, c.zoom);
        // Looks at the whole zoom group, so a mark left over from the previous zoom fails as
        // surely as a missing one.
        for (const ZoomCommand &z : kZoomCommands)
            EXPECT_EQ(menu.IsChecked(z.id), z.id == c.checked) << z.id;
        // Four calls are expected even when the zoom is already at its limit. The assertion stops
        // the test here because the lines below index into the list.
        ASSERT_EQ(windows.calls.size(), 4u);
        EXPECT_EQ(windows.calls[0], "erase main");
        // Just the verb is compared, since the rectangle changes with the zoom.
        EXPECT_EQ(windows.calls[1].substr(0, 5), "place");
        EXPECT_EQ(windows.calls[2], "erase image");
        EXPECT_EQ(windows.calls[3], Format("zoom %d", c.zoom));
    }
    // The centre stays; the window follows the zoom: 256 x 256 at 50 %, the bars gone.
    ViewerCommand(kCmdZoom50);
    EXPECT_EQ(windows.calls.back(), "zoom -2");
    EXPECT_EQ(displayRecords[0].centreX, 256);
    // 512 pixels at half size give 256, less than the 316 available, so the view shrinks to the
    // bitmap.
    EXPECT_EQ(displayRecords[0].viewWidth, 256);
}

// Commands 22 to 24 choose a mapping outright, while 28 and 29 toggle: 28 switches to mapping 1,
// or back to 0 if 1 is already set, and 29 does the same with mapping 2. Starting 28 from 2 gives
// 1, which shows that the toggle looks for its own mapping and not merely for a nonzero one.
TEST_F(Viewer, MappingCommandsCheckOneItemAndLeaveTheBitmap) {
    struct Case {
        const char *name;
        int16_t start;
        std::vector<int16_t> ids;
        int16_t mapping;
    };
    const Case cases[] = {
        {"linear", 2, {22}, 0},
        {"nonlinear", 0, {23}, 1},
        {"histogram", 0, {24}, 2},
        {"28 once from 0", 0, {28}, 1},
        {"28 twice from 0", 0, {28, 28}, 0},
        {"28 from 2", 2, {28}, 1},
        {"29 once from 1", 1, {29}, 2},
        {"29 twice from 1", 1, {29, 29}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the record, so the menu still carries the marks of the previous
        // row until the command runs.
        displayRecords[0].mapping = c.start;
        windows.calls.clear();
        for (int16_t id : c.ids) EXPECT_EQ(ViewerCommand(id), 1);
        EXPECT_EQ(displayRecords[0].mapping, c.mapping);
        // Adding k to kCmdLinear relies on the three mapping commands having consecutive ids in
        // mapping order.
        for (int16_t k = 0; k < 3; ++k) EXPECT_EQ(menu.IsChecked(kCmdLinear + k), k == c.mapping);
        EXPECT_EQ(windows.calls.back(), Format("mapping %d", c.mapping));
        // A result of 0 from rfind with start 0 means the call begins with that word. Any erase or
        // place in the log would fail here, so a mapping change must tell the toolbar and leave
        // the layout alone.
        for (const std::string &call : windows.calls) EXPECT_EQ(call.rfind("mapping", 0), 0u);
    }
    // Flip is a plain toggle, tried here with no bitmap given to the slot.
    ViewerCommand(kCmdFlip);
    EXPECT_EQ(displayRecords[0].flip, 1);
    EXPECT_TRUE(menu.IsChecked(kCmdFlip));
    ViewerCommand(kCmdFlip);
    EXPECT_EQ(displayRecords[0].flip, 0);
    EXPECT_FALSE(menu.IsChecked(kCmdFlip));
}

TEST_F(Viewer, ColourCommandsChangeTheShownColoursAndTheirChecks) {
    GiveBitmap();
    struct Case {
        int16_t id;
        std::vector<int> entry1, entry127;  // shown colours (b = c = 128 until 64)
        int16_t checked;                    // of contour, flame and grey
    };
    // The rows build on one another: reverse works on the contour colours of the row before, so
    // entries 1 and 127 trade places. In the grey row entry i shows 2i, giving 2 for entry 1 and
    // 254 for entry 127.
    const Case cases[] = {
        {kCmdContour, {15, 15, 15}, {255, 0, 0}, kCmdContour},
        {kCmdReverse, {255, 0, 0}, {15, 15, 15}, kCmdContour},  // reverse keeps the check marks
        {kCmdFlame, {0, 0, 0}, {255, 251, 252}, kCmdFlame},
        {kCmdGrey, {2, 2, 2}, {254, 254, 254}, kCmdGrey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Empties the event list so that the single invalidate counted below belongs to this row.
        platform->Clear();
        EXPECT_EQ(ViewerCommand(c.id), 1);
        EXPECT_EQ(Entry(1), c.entry1);
        EXPECT_EQ(Entry(127), c.entry127);
        for (int16_t k : {kCmdContour, kCmdFlame, kCmdGrey})
            EXPECT_EQ(menu.IsChecked(k), k == c.checked) << k;
        EXPECT_EQ(platform->Texts("invalidate").size(), 1u);  // painted again, not rebuilt
    }
    DisplayRecord &d = displayRecords[0];
    // Values well away from the middle, together with the contour colours, give the reset
    // something to undo in the sliders, the table and the check marks.
    d.brightness = 200;
    d.contrast = 10;
    ViewerCommand(kCmdContour);
    windows.calls.clear();
    ViewerCommand(kCmdResetColors);
    // Reset goes to 127, not to the 128 that GiveBitmap uses, so the two states are told apart.
    EXPECT_EQ(d.brightness, 127);
    EXPECT_EQ(d.contrast, 127);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"bars 127 127", "erase panel"}));
    EXPECT_EQ(Entry(127), (std::vector<int>{240, 240, 240}));  // grey entry 120 at 127, 127
    EXPECT_TRUE(menu.IsChecked(kCmdGrey));
    EXPECT_FALSE(menu.IsChecked(kCmdContour));
}

TEST_F(Viewer, ToolbarSwitchMovesBothViewsBelowIt) {
    GiveBitmap();
    ViewerCommand(kCmdToolbar);
    EXPECT_EQ(displayRecords[0].viewTop, 28);
    // The slot not on screen has to move as well. SwapCommand copies viewLeft to the slot it
    // brings up but not viewTop, so a stale value here would put that image under the toolbar.
    EXPECT_EQ(displayRecords[1].viewTop, 28);
    // Showing the bar takes 28 from the top of the image area, so its height drops from 216 to 188
    // while the panel keeps its size and just moves down.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"show toolbar", "panel 0 28 100 150",
                                                       "erase main", "place 100 28 316 188"}));
    windows.calls.clear();
    ViewerCommand(kCmdToolbar);
    EXPECT_EQ(displayRecords[0].viewTop, 0);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"hide toolbar", "panel 0 0 100 150",
                                                       "erase main", "place 100 0 316 216"}));
}

// The panel is 20 characters wide and 15 high: 20 x 7 = 140 and 15 x 16 = 240. The image window
// gets the remaining 640 - 140 = 500 columns at full height. No bitmap is present, so nothing
// narrows it.
TEST_F(Viewer, ResizePlacesThePanelAndTheImageWindowBesideIt) {
    ResizeMainWindow(640, 480, 7, 16);
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"panel 0 0 140 240", "erase main", "place 140 0 500 480"}));
    const DisplayRecord &d = displayRecords[0];
    EXPECT_EQ(mainClientWidth, 640);
    EXPECT_EQ(charHeight, 16);
    EXPECT_EQ(d.viewLeft, 140);
    // The record keeps the size of the whole main client area, with the panel's share expressed by
    // viewLeft alone.
    EXPECT_EQ(d.clientWidth, 640);
    EXPECT_EQ(d.clientHeight, 480);
}

TEST_F(Viewer, SaveAsCopiesTheSlotsFileWhereTheChooserSays) {
    TempDir dir;
    Bytes fits = MakeFits(8, {4, 4}, [](long long i) { return double(i); });
    WriteBytes(dir.File("in.fit"), fits);
    CopyText(imageRecords[0].fileName, kPathLength, dir.File("in.fit"));
    std::snprintf(saveDirectory, kPathLength, "%s", "/somewhere");

    // The return value says that the id was handled, not that a file was saved, so a cancel still
    // gives 1.
    EXPECT_EQ(ViewerCommand(kCmdSaveAs), 1);  // cancelled
    ASSERT_EQ(platform->chooserRequests.size(), 1u);
    const FileChooserRequest &r = platform->chooserRequests[0];
    EXPECT_EQ(r.caption, "Save as FITS file");
    // The proposal is a fixed name even though the slot has a file name of its own.
    EXPECT_EQ(r.proposedName, "unnamed.fit");
    EXPECT_EQ(r.directory, "/somewhere");
    EXPECT_EQ(r.defaultExtension, "fit");
    EXPECT_TRUE(r.save);
    EXPECT_STREQ(saveDirectory, "/somewhere");

    platform->chooserAnswers.push_back(dir.File("out.fit"));
    ViewerCommand(kCmdSaveAs);
    // Compares whole files, so the save must be a byte-for-byte copy and not a rewrite from
    // decoded pixels.
    EXPECT_EQ(ReadBytes(dir.File("out.fit")), fits);
    EXPECT_EQ(saveDirectory, dir.path());
}

TEST_F(Viewer, SaveBmpWritesTheShownColoursAndRestoresTheScreenForm) {
    TempDir dir;
    ViewerCommand(kCmdSaveBmp);  // no bitmap: no chooser
    EXPECT_TRUE(platform->chooserRequests.empty());

    GiveBitmap();
    displayRecords[0].brightness = 255;  // every data index shows entry 127
    platform->chooserAnswers.push_back(dir.File("pic.bmp"));
    ViewerCommand(kCmdSaveBmp);
    ASSERT_EQ(platform->chooserRequests.size(), 1u);
    EXPECT_EQ(platform->chooserRequests[0].caption, "Save as bitmap");
    EXPECT_EQ(platform->chooserRequests[0].proposedName, "nebulite.bmp");
    Bytes file = ReadBytes(dir.File("pic.bmp"));
    // 14 bytes of file header, 40 of bitmap header and 128 colour entries of 4 bytes make 566,
    // followed by one byte for each of the 512 x 512 pixels.
    ASSERT_EQ(file.size(), 566u + 512 * 512);
    // The colour table begins after the two headers, 14 + 40 = 54.
    const uint8_t *colours = file.data() + 54;
    EXPECT_EQ((std::vector<int>{colours[0], colours[1], colours[2]}),
              (std::vector<int>{255, 255, 255}));  // blank white in the file
    // Entry 1 starts 4 bytes in. At this brightness it shows grey entry 127, which is 2 x 127 =
    // 254.
    EXPECT_EQ((std::vector<int>{colours[4], colours[5], colours[6]}),
              (std::vector<int>{254, 254, 254}));
    // The white of entry 0 is meant for the file alone, so the table in memory must be back to
    // black once the save is over.
    EXPECT_EQ(Entry(0), (std::vector<int>{0, 0, 0}));  // black again on screen
    EXPECT_FALSE(platform->Showed("Error writing bitmap file"));

    // The directory does not exist, so creating the file fails. Two messages follow, first the one
    // naming the file and then the general one.
    platform->chooserAnswers.push_back(dir.File("no/such/dir/pic.bmp"));
    ViewerCommand(kCmdSaveBmp);
    std::vector<std::string> boxes;
    // The events were not cleared since the test began, so a count of two also proves that the
    // successful save showed no message.
    for (const RecordingPlatform::Event &e : platform->events)
        if (e.kind == "message") boxes.push_back(e.caption + ": " + e.text);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("Nebulite: Error creating file ", 0), 0u);
    EXPECT_EQ(boxes[1], "Nebulite: Error writing bitmap file");

    // Not over the image shown, whose pixels are still read from its file.
    const Bytes image(2880, 'F');
    WriteBytes(dir.File("shown.fit"), image);
    std::strcpy(imageRecords[0].fileName, dir.File("shown.fit").c_str());
    platform->events.clear();
    // The extra "./" makes the path differ as text while naming the same file, so a plain string
    // comparison would not catch it.
    platform->chooserAnswers.push_back(dir.File("./shown.fit"));
    ViewerCommand(kCmdSaveBmp);
    EXPECT_TRUE(platform->Showed("Error creating file " + dir.File("./shown.fit") +
                                 ": it is the image itself"));
    // Here the refusal is the whole report, unlike the failed creation above, which is followed by
    // the general message.
    EXPECT_FALSE(platform->Showed("Error writing bitmap file"));
    EXPECT_EQ(ReadBytes(dir.File("shown.fit")), image);
}

TEST_F(Viewer, WindowCommandsAndTheTable) {
    ViewerCommand(kCmdExit);
    ViewerCommand(kCmdAbout);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"close", "about"}));
    ViewerCommand(kCmdHelp);
    // One event in total: exit and about went to the windows and left nothing with the platform.
    ASSERT_EQ(platform->events.size(), 1u);
    EXPECT_EQ(platform->events[0].kind, "help");
    EXPECT_EQ(platform->events[0].caption, "");  // the contents

    EXPECT_EQ(ViewerCommand(99), 0);
    EXPECT_FALSE(HasViewerCommand(99));
    int runs = 0;
    // The handler holds a reference to the local counter, so it must be unregistered before this
    // test returns. Registering nullptr does that, and the id is then unknown again.
    RegisterViewerCommand(99, [&runs] { ++runs; });
    EXPECT_EQ(ViewerCommand(99), 1);
    EXPECT_EQ(runs, 1);
    RegisterViewerCommand(99, nullptr);
    EXPECT_EQ(ViewerCommand(99), 0);
}

TEST_F(Viewer, ChoosersAskAsTheyShouldAndRememberTheirDirectory) {
    struct Case {
        const char *name;
        // The three choosers share one signature. The path buffer works both ways: its content is
        // proposed to the user and is replaced by the choice.
        int16_t (*choose)(WindowRef, char *, char *);
        const char *caption, *extension;
        std::vector<std::string> descriptions;
        bool save;
        // Points at the global that the chooser remembers its directory in. The two save choosers
        // share saveDirectory, while opening has its own.
        char *directory;
    };
    const Case cases[] = {
        {"open",
         ChooseFitsFile,
         "Select FITS file",
         "fit",
         {"FITS files (*.fits *.fit *.fts *.fz *.fits.gz *.fit.gz *.fiz)",
          "FITS Files (*.FIT *.FTS *.FIZ)", "Documentation (*.DOC)", "All Files (*.*)"},
         false,
         openDirectory},
        {"bitmap",
         ChooseBitmapFile,
         "Save as bitmap",
         "bmp",
         {"Bitmap files (*.bmp)", "All Files (*.*)"},
         true,
         saveDirectory},
        {"fits save",
         ChooseFitsSaveFile,
         "Save as FITS file",
         "fit",
         {"FITS files (*.fit)", "All Files (*.*)"},
         true,
         saveDirectory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform->Clear();
        // Set anew for each row, since the bitmap row leaves "/new/place" in the directory that
        // the next row also uses.
        std::snprintf(c.directory, kPathLength, "%s", "/old");
        char path[kPathLength] = "/data/m51.fit";
        char title[kFileTitleLength] = "m51.fit";
        EXPECT_EQ(c.choose(windows.mainWindow, path, title), 0);  // cancelled: nothing changes
        EXPECT_STREQ(path, "/data/m51.fit");
        EXPECT_STREQ(title, "m51.fit");
        EXPECT_STREQ(c.directory, "/old");
        const FileChooserRequest &r = platform->chooserRequests.at(0);
        EXPECT_EQ(r.owner, windows.mainWindow);
        EXPECT_EQ(r.caption, c.caption);
        EXPECT_EQ(r.defaultExtension, c.extension);
        EXPECT_EQ(r.proposedName, "/data/m51.fit");
        EXPECT_EQ(r.directory, "/old");
        EXPECT_EQ(r.save, c.save);
        std::vector<std::string> descriptions;
        for (const FileFilter &f : r.filters) descriptions.push_back(f.description);
        EXPECT_EQ(descriptions, c.descriptions);

        // With an answer queued, the same call now returns 1 and updates the path, the title and
        // the directory together.
        platform->chooserAnswers.push_back("/new/place/ngc1316.fts");
        EXPECT_EQ(c.choose(windows.mainWindow, path, title), 1);
        EXPECT_STREQ(path, "/new/place/ngc1316.fts");
        EXPECT_STREQ(title, "ngc1316.fts");
        EXPECT_STREQ(c.directory, "/new/place");
    }
    // A file in the root keeps the slash as its directory, and a bare name has an empty one.
    EXPECT_EQ(PathDirectory("/m51.fit"), "/");
    EXPECT_EQ(PathDirectory("m51.fit"), "");
}

}  // namespace

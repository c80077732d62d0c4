// The main window's rules that load files, click and log, on real files and the real load
// driver, with the recording platform answering for the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "display/dib.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "positions/lookpos.h"
#include "support/dialog_script.h"
#include "support/fits_fixture.h"
#include "support/hdu_fixture.h"
#include "support/recording_windows.h"
#include "support/star_image.h"
#include "ui/blink.h"
#include "ui/choosers.h"
#include "ui/commandids.h"
#include "ui/imagewindow.h"
#include "ui/menustate.h"
#include "ui/poslog.h"
#include "ui/toolcommands.h"
#include "ui/viewer.h"

namespace {

class ViewerLoad : public ::testing::Test {
protected:
    void SetUp() override {
        StartViewerState();
        windows.Install(&menu);
        WriteBytes(dir.File("star.fit"), StarImage());
        ResizeMainWindow(640, 480, 7, 16);
    }
    void TearDown() override {
        windows.Uninstall();
        StopViewerState();
    }
    // Opens a file through the Open command, the chooser answering with path.
    void Open(const std::string &path) {
        platform->chooserAnswers.push_back(path);
        ViewerCommand(kCmdOpen);
    }
    // A left click on the view's point that shows the bitmap pixel (x, y).
    void ClickOn(int x, int y, bool right = false) {
        DisplayRecord &d = displayRecords[currentSlot];
        PlanImagePaint(&d);  // as the window's paint has drawn it
        int mx = x - d.originX, my = d.viewHeight - 1 - (y - d.originY);  // at 100 %
        if (right) ImageRightButton(static_cast<int16_t>(mx), static_cast<int16_t>(my));
        else ImageLeftButton(static_cast<int16_t>(mx), static_cast<int16_t>(my));
    }
    TempDir dir;
    RecordingWindows windows;
    MenuModel menu;
    ScopedRecordingPlatform platform;
};

TEST_F(ViewerLoad, OpenLoadsCentresAndShowsTheFileInGrey) {
    menu.CheckMenuItem(kCmdContour, true);
    menu.CheckMenuItem(kCmdGrey, false);
    displayRecords[0].brightness = 3;
    Open(dir.File("star.fit"));
    const ImageRecord &r = imageRecords[0];
    const DisplayRecord &d = displayRecords[0];
    ASSERT_EQ(r.loaded, 1);
    EXPECT_EQ(d.bitmapWidth, 40);
    EXPECT_EQ(d.bitmapHeight, 30);
    EXPECT_EQ(d.centreX, 20);
    EXPECT_EQ(d.centreY, 15);
    EXPECT_EQ(d.brightness, 127);
    EXPECT_EQ(d.contrast, 127);
    EXPECT_EQ(d.red[64], 128);  // grey
    EXPECT_EQ(menu.caption(), "Nebulite - star.fit");
    EXPECT_STREQ(openDirectory, dir.path().c_str());
    EXPECT_TRUE(menu.IsEnabled(kCmdReload));
    EXPECT_TRUE(menu.IsChecked(kCmdGrey));
    EXPECT_FALSE(menu.IsChecked(kCmdContour));
    EXPECT_EQ(d.viewWidth, 40);  // laid out for the new bitmap
    // Painted at once before the load, erased after, bars and panel at 127.
    ASSERT_FALSE(windows.calls.empty());
    EXPECT_TRUE(windows.Called("paint image"));
    EXPECT_TRUE(windows.Called("bars 127 127"));
    EXPECT_EQ(platform->Texts("progress-open").size(), 1u);
    EXPECT_TRUE(platform->chooserRequests.at(0).readOnlyBox);
    EXPECT_EQ(platform->chooserRequests.at(0).caption, "Select FITS file");
}

TEST_F(ViewerLoad, CancelledOrFailedOpensLeaveTheSlotEmpty) {
    ViewerCommand(kCmdOpen);  // the chooser cancelled
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(menu.caption(), "Nebulite - (no image)");
    EXPECT_TRUE(platform->Texts("progress-open").empty());

    Open(dir.File("none.fit"));
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(platform->Texts("detailed"),
              std::vector<std::string>{"Could not open none.fit: No such file or directory"});
    EXPECT_EQ(menu.caption(), "Nebulite - (no image)");
    EXPECT_FALSE(menu.IsEnabled(kCmdReload));

    // Cancel pressed in the progress box while the rows are mapped.
    WriteBytes(dir.File("big.fit"), MakeFits(16, {200, 400}, [](long long i) { return i % 977; }));
    platform->cancelAtPercent = 20;
    Open(dir.File("big.fit"));
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(imageRecords[0].fileName[0], '\0');
    EXPECT_EQ(menu.caption(), "Nebulite - (no image)");
    EXPECT_FALSE(menu.IsEnabled(kCmdReload));
    EXPECT_FALSE(ViewerLoadRunning());
}

TEST_F(ViewerLoad, AFailedOpenSaysWhyOnceAndKeepsTheImageShown) {
    Open(dir.File("star.fit"));
    ASSERT_EQ(imageRecords[0].loaded, 1);
    const int16_t shownBitmap = displayRecords[0].dibSlot;
    const std::vector<uint8_t> pixels = [&] {
        const auto *dib = static_cast<const uint8_t *>(MemLock(shownBitmap));
        std::vector<uint8_t> copy(dib, dib + DibBytes(displayRecords[0].fileHeader));
        MemUnlock(shownBitmap);
        return copy;
    }();
    WriteText(dir.File("notes.txt"), "Observing notes: M 51, 300 s\n");
    // A header that ends before its END card: the header reader's own words.
    Bytes cut = HeaderBytes(BasicCards(16, {10, 10}), false);
    WriteBytes(dir.File("cut.fit"), cut);
    struct Case {
        const char *name;
        std::string path;
        std::string text;    // the one box
        std::string detail;  // a line of its details
    };
    const Case cases[] = {
        {"missing", dir.File("gone.fit"), "Could not open gone.fit: No such file or directory",
         "FITS2DIB: Error 1 reading FITS header"},
        {"a directory", dir.path(), "Could not open " + PathTitle(dir.path()) + ": Is a directory",
         ""},
        {"text", dir.File("notes.txt"), "Could not open notes.txt: not a FITS file",
         "Not FITS image"},
        {"a broken header", dir.File("cut.fit"), "", "FITS2DIB: Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform->Clear();
        Open(c.path);
        // One box, nothing else.
        ASSERT_EQ(platform->Texts("detailed").size(), 1u);
        EXPECT_TRUE(platform->Texts("message").empty());
        EXPECT_TRUE(platform->Errors().empty());
        if (!c.text.empty()) {
            EXPECT_EQ(platform->Texts("detailed")[0], c.text);
        }
        for (const RecordingPlatform::Event &e : platform->events)
            if (e.kind == "detailed") {
                EXPECT_EQ(e.caption, "Nebulite");
                EXPECT_EQ(e.details.rfind(c.path + "\n", 0), 0u) << e.details;
                EXPECT_NE(e.details.find(c.detail), std::string::npos) << e.details;
            }
        // The picture, its file and title and the image commands stay.
        EXPECT_EQ(imageRecords[0].loaded, 1);
        EXPECT_EQ(std::string(imageRecords[0].fileName), dir.File("star.fit"));
        EXPECT_EQ(menu.caption(), "Nebulite - star.fit");
        EXPECT_TRUE(menu.IsEnabled(kCmdReload));
        EXPECT_EQ(displayRecords[0].dibSlot, shownBitmap);
        const auto *dib = static_cast<const uint8_t *>(MemLock(shownBitmap));
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dib));
        MemUnlock(shownBitmap);
    }
    // The broken header's box begins with the first message of the load.
    platform->Clear();
    Open(dir.File("cut.fit"));
    ASSERT_EQ(platform->Texts("detailed").size(), 1u);
    EXPECT_EQ(platform->Texts("detailed")[0].rfind("Could not open cut.fit: ", 0), 0u);
    EXPECT_EQ(platform->Texts("detailed")[0].find("FITS2DIB"), std::string::npos);
}

TEST_F(ViewerLoad, CommandLineAndDroppedFilesOpenWithoutTheChooser) {
    CreateMainWindow(dir.File("star.fit").c_str());
    EXPECT_EQ(imageRecords[0].loaded, 1);
    EXPECT_EQ(displayRecords[0].centreX, 20);
    EXPECT_EQ(menu.caption(), "Nebulite - star.fit");
    EXPECT_TRUE(platform->chooserRequests.empty());

    WriteBytes(dir.File("cube.fiz"), Gzip(StarImage(12)));
    OpenFileByName(dir.File("cube.fiz").c_str());
    EXPECT_EQ(imageRecords[0].loaded, 1);
    EXPECT_EQ(displayRecords[0].planeCount, 12);
    EXPECT_EQ(menu.caption(), "Nebulite - cube.fiz Plane 1");
    EXPECT_TRUE(platform->chooserRequests.empty());

    // A name longer than a path can be is refused with the same box on the command line
    // and when dropped.
    std::string tooLong(kPathLength + 10, 'a');
    for (auto open : {CreateMainWindow, OpenFileByName}) {
        platform->Clear();
        open(tooLong.c_str());
        EXPECT_EQ(platform->Texts("message"), std::vector<std::string>{"File name too long"});
        EXPECT_EQ(platform->events.at(0).caption, "Nebulite");
        EXPECT_TRUE(platform->Texts("progress-open").empty());
    }
    EXPECT_EQ(std::string(imageRecords[0].fileName), dir.File("cube.fiz"));
}

TEST_F(ViewerLoad, ReloadAfterPreviewOpensThePreviewedFileAsOpenWould) {
    Open(dir.File("star.fit"));
    displayRecords[0].centreX = 5;  // scrolled: a Reload of the same file keeps the view
    ViewerCommand(kCmdReload);
    EXPECT_EQ(displayRecords[0].centreX, 5);

    WriteBytes(dir.File("wide.fit"), MakeFits(16, {120, 60}, [](long long i) { return i % 97; }));
    ViewerCommand(kCmdContour);  // contour colours
    // Preview puts the previewed path into the slot's file name, which Reload then loads.
    std::snprintf(imageRecords[0].fileName, kPathLength, "%s", dir.File("wide.fit").c_str());
    ViewerCommand(kCmdReload);
    const DisplayRecord &d = displayRecords[0];
    ASSERT_EQ(imageRecords[0].loaded, 1);
    EXPECT_EQ(d.bitmapWidth, 120);
    EXPECT_EQ(menu.caption(), "Nebulite - wide.fit");
    EXPECT_EQ(d.centreX, 60);
    EXPECT_EQ(d.centreY, 30);
    EXPECT_EQ(d.viewWidth, 120);  // laid out for the new bitmap
    EXPECT_EQ(d.viewHeight, 60);
    EXPECT_TRUE(menu.IsChecked(kCmdGrey));  // grey, as after Open
    EXPECT_FALSE(menu.IsChecked(kCmdContour));
    EXPECT_EQ(d.red[64], 128);
}

TEST_F(ViewerLoad, LookupIntoAnotherFileCentresInItsLayoutAndCountsAsALoad) {
    RegisterToolCommands();
    // A 600 x 500 image fills the view; the index names the 40 x 30 star image beside it.
    WriteBytes(dir.File("big.fit"), MakeFits(16, {600, 500}, [](long long i) { return i % 89; }));
    WriteText(dir.File("findex.txt"), "EQUINOX 2000\nstar.fit 00 40 00 20 00 00 0.02 0.015 1\n");
    OpenFileByName(dir.File("big.fit").c_str());
    ASSERT_GT(displayRecords[0].viewWidth, 400);

    // Whether the load is counted as running while its progress box lets events through,
    // as a close of the main window then asks.
    struct LoadWatch : RecordingPlatform {
        void PumpEvents() override {
            sawLoadRunning = sawLoadRunning || ViewerLoadRunning();
            RecordingPlatform::PumpEvents();
        }
        bool sawLoadRunning = false;
    } watch;
    InstallPlatform(&watch);
    ScopedDialogRunner runner;
    runner->scripts.push_back(TypeAndPress({{kLookRa, "00 40 00"}, {kLookDec, "+20 00 00"}}, IDOK));
    ViewerCommand(kCmdLookupPosition);
    InstallPlatform(&*platform);

    const DisplayRecord &d = displayRecords[0];
    ASSERT_EQ(std::string(imageRecords[0].fileName), dir.File("star.fit"));
    ASSERT_EQ(imageRecords[0].loaded, 1);
    EXPECT_TRUE(watch.Texts("message").empty());
    EXPECT_EQ(d.viewWidth, 40);
    EXPECT_EQ(d.viewHeight, 30);
    // The whole image is in view: its centre, within the new bitmap.
    EXPECT_EQ(d.centreX, 20);
    EXPECT_EQ(d.centreY, 15);
    EXPECT_TRUE(watch.sawLoadRunning);
    EXPECT_FALSE(ViewerLoadRunning());
}

TEST_F(ViewerLoad, TheToolbarZoomFollowsTheCurrentSlot) {
    RegisterToolCommands();
    Open(dir.File("star.fit"));
    ViewerCommand(kCmdZoom400);  // 400 %
    EXPECT_EQ(windows.LastStartingWith("zoom"), "zoom 4");
    ViewerCommand(kCmdSwap);  // swap to the empty slot, at 100 %
    EXPECT_EQ(currentSlot, 1);
    EXPECT_TRUE(menu.IsChecked(kCmdZoom100));
    EXPECT_EQ(windows.LastStartingWith("zoom"), "zoom 1");
    Open(dir.File("star.fit"));
    EXPECT_EQ(windows.LastStartingWith("zoom"), "zoom 1");
    ViewerCommand(kCmdSwap);
    EXPECT_TRUE(menu.IsChecked(kCmdZoom400));
    EXPECT_EQ(windows.LastStartingWith("zoom"), "zoom 4");
}

TEST_F(ViewerLoad, DisplayChangesShowAtOnceAndReloadStillWorks) {
    Open(dir.File("star.fit"));
    auto total = [] {  // of the bitmap's colour indices
        const DisplayRecord &d = displayRecords[0];
        uint8_t *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
        long sum = 0;
        for (int k = 0; k < d.bitmapWidth * d.bitmapHeight; ++k) sum += DibPixels(dib)[k];
        MemUnlock(d.dibSlot);
        return sum;
    };
    long linear = total();
    windows.calls.clear();
    ViewerCommand(kCmdNonlinear);
    EXPECT_GT(total(), linear);  // the square root lifts the sky, at once
    EXPECT_TRUE(windows.Called("erase image"));
    const long nonlinear = total();
    windows.calls.clear();
    ViewerCommand(kCmdReload);
    EXPECT_EQ(total(), nonlinear);
    EXPECT_EQ(imageRecords[0].loaded, 1);
    EXPECT_TRUE(windows.Called("erase image"));
    ViewerCommand(kCmdLinear);
    EXPECT_EQ(total(), linear);
    ViewerCommand(kCmdFlip);
    EXPECT_EQ(displayRecords[0].flipShown, 1);  // the bitmap built flipped straight away
    ViewerCommand(kCmdFlip);
    EXPECT_EQ(displayRecords[0].flipShown, 0);
    EXPECT_EQ(platform->Texts("progress-open").size(), 6u);  // the open, Reload, four redraws
}

TEST_F(ViewerLoad, LoggingSwitchesOnWithAFileAndLogsClicksAndFits) {
    ViewerCommand(kCmdLogPositions);  // the log chooser cancelled: logging stays off
    EXPECT_EQ(logEnabled, 0);
    EXPECT_FALSE(menu.IsChecked(kCmdLogPositions));
    EXPECT_EQ(windows.calls.back(), "log 0");

    Open(dir.File("star.fit"));
    const std::string log = dir.File("pos.log");
    platform->chooserAnswers.push_back(log);
    ViewerCommand(kCmdLogPositions);
    EXPECT_EQ(logEnabled, 1);
    EXPECT_TRUE(menu.IsChecked(kCmdLogPositions));
    EXPECT_EQ(windows.calls.back(), "log 1");
    EXPECT_EQ(logFileName, log);

    ClickOn(20, 15);  // the star itself
    EXPECT_EQ(displayRecords[0].cursorX, 20);
    EXPECT_EQ(displayRecords[0].cursorY, 15);
    EXPECT_EQ(displayRecords[0].fitShown, 1);
    EXPECT_TRUE(windows.Called("erase panel"));
    ClickOn(22, 14, true);  // a fit beside it finds the star
    EXPECT_EQ(displayRecords[0].fitStatus, 1);
    EXPECT_NEAR(displayRecords[0].fitX, 20.0, 0.05);
    EXPECT_NEAR(displayRecords[0].fitY, 15.0, 0.05);

    std::vector<std::string> lines;
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n", kLogHeaderLine);
    EXPECT_EQ(lines[1].substr(0, 23), "(     21,     16,   1) ");
    EXPECT_NE(lines[1].find(" J2000,1000.00,star.fit"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].substr(0, 23), "(  21.00,  16.00,   1) ");

    ViewerCommand(kCmdLogPositions);
    EXPECT_EQ(logEnabled, 0);
    EXPECT_FALSE(menu.IsChecked(kCmdLogPositions));
    ClickOn(20, 15);
    EXPECT_EQ(ReadText(log).size(), lines[0].size() + lines[1].size() + lines[2].size() + 3);
}

TEST_F(ViewerLoad, AFailedLogWriteSwitchesLoggingOff) {
    Open(dir.File("star.fit"));
    platform->chooserAnswers.push_back(dir.File("pos.log"));
    ViewerCommand(kCmdLogPositions);
    ASSERT_EQ(logEnabled, 1);
    logFileName = dir.File("no/such/dir/pos.log");
    windows.calls.clear();
    ClickOn(20, 15);
    EXPECT_TRUE(platform->Showed("Cannot open log file"));
    EXPECT_EQ(logEnabled, 0);
    EXPECT_FALSE(menu.IsChecked(kCmdLogPositions));
    EXPECT_TRUE(windows.Called("log 0"));
}

TEST_F(ViewerLoad, FitCommandFitsAtTheLastClickAndLogsOnlySuccess) {
    Open(dir.File("star.fit"));
    platform->chooserAnswers.push_back(dir.File("pos.log"));
    ViewerCommand(kCmdLogPositions);
    ClickOn(21, 16);
    ViewerCommand(kCmdFit);
    EXPECT_EQ(displayRecords[0].fitStatus, 1);
    EXPECT_NEAR(displayRecords[0].fitPeak, 980.0, 1.0);  // the quadratic under the sampled peak

    ClickOn(5, 25);  // flat sky: the first of the equal pixels lies on the box's rim
    size_t before = ReadText(dir.File("pos.log")).size();
    ViewerCommand(kCmdFit);
    EXPECT_EQ(displayRecords[0].fitStatus, -1);
    EXPECT_EQ(ReadText(dir.File("pos.log")).size(), before);  // nothing logged
    EXPECT_EQ(logEnabled, 1);
}

TEST_F(ViewerLoad, OpenPicksAnImageHduAndTheStepCommandsWalkTheOthers) {
    auto level = [](long long i) { return double(i % 9); };
    const std::string file = dir.File("mef.fits");
    WriteBytes(file,
               JoinHdus({EmptyPrimary(),
                         ImageExtension(16, {40, 30}, level, {StringCard("EXTNAME", "SCI")}),
                         ImageExtension(-32, {20, 10}, level, {StringCard("EXTNAME", "ERR")})}));
    platform->listAnswers = {2};
    Open(file);
    ASSERT_EQ(platform->listsShown.size(), 1u);
    EXPECT_EQ(platform->listsShown[0][1], "1  SCI  IMAGE  40 x 30  BITPIX 16");
    const ImageRecord &r = imageRecords[0];
    ASSERT_EQ(r.loaded, 1);
    EXPECT_EQ(std::string(r.fileName), file + "[ERR]");
    EXPECT_EQ(menu.caption(), "Nebulite - mef.fits[ERR]");
    EXPECT_EQ(displayRecords[0].bitmapWidth, 20);
    EXPECT_TRUE(menu.IsEnabled(kCmdPreviousImageHdu));

    ViewerCommand(kCmdPreviousImageHdu);
    EXPECT_EQ(std::string(r.fileName), file + "[SCI]");
    EXPECT_EQ(displayRecords[0].bitmapWidth, 40);
    ViewerCommand(kCmdPreviousImageHdu);  // none before it: a beep, nothing else
    EXPECT_EQ(std::string(r.fileName), file + "[SCI]");
    EXPECT_EQ(platform->Texts("beep").size(), 1u);
    ViewerCommand(kCmdNextImageHdu);
    EXPECT_EQ(std::string(r.fileName), file + "[ERR]");

    platform->listAnswers = {-1};  // Cancel keeps what is shown
    Open(file);
    EXPECT_EQ(std::string(r.fileName), file + "[ERR]");
    EXPECT_EQ(r.loaded, 1);
}

TEST_F(ViewerLoad, NeitherSaveWritesOverAFileAShownImageReads) {
    // Preview once put another name in the slot, and Save BMP guarded only that name; Save
    // as guarded only its own source. Both slots' real files are guarded now.
    const Bytes star = ReadBytes(dir.File("star.fit"));
    WriteBytes(dir.File("other.fit"), MakeFits(16, {30, 20}, [](long long i) { return i % 9; }));
    const Bytes other = ReadBytes(dir.File("other.fit"));
    Open(dir.File("star.fit"));
    std::snprintf(imageRecords[0].fileName, kPathLength, "%s", dir.File("notes.txt").c_str());
    SwapCommand();
    Open(dir.File("other.fit"));
    ASSERT_EQ(imageRecords[0].loaded + imageRecords[1].loaded, 2);
    const struct {
        const char *name;
        int16_t command;
        std::string target;
    } cases[] = {
        {"Save BMP onto the previewed slot's image", kCmdSaveBmp, dir.File("star.fit")},
        {"Save BMP onto the current image", kCmdSaveBmp, dir.File("other.fit")},
        {"Save as onto the other slot's image", kCmdSaveAs, dir.File("star.fit")},
        {"Save as onto the current image", kCmdSaveAs, dir.File("other.fit")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform->Clear();
        platform->chooserAnswers.push_back(c.target);
        ViewerCommand(c.command);
        EXPECT_TRUE(
            platform->Showed("Error creating file " + c.target + ": it is the image itself"));
    }
    EXPECT_EQ(ReadBytes(dir.File("star.fit")), star);
    EXPECT_EQ(ReadBytes(dir.File("other.fit")), other);
}

}  // namespace

// The dialogs of the position tools, blink, movie, plane and range, as Qt shows them:
// typed into and pressed as a user would, with a recording platform for the boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "display/dib.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "positions/equinoxdlg.h"
#include "positions/lookpos.h"
#include "positions/markpos.h"
#include "support/fits_fixture.h"
#include "support/recording_windows.h"
#include "ui/blink.h"
#include "ui/movie.h"
#include "ui/planerange.h"
#include "ui/qt/templatedialog.h"
#include "ui/viewer.h"

namespace {

// Each test: the slots at their start values, the Qt runner for the dialogs, a recording
// platform for the boxes, beeps, choosers and help.
class ToolDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        InitImageSlots();
        InstallQtDialogRunner();
    }
    // The dialog runner goes first, then the slots are freed. The members dir and rec are
    // destroyed only after TearDown returns, so the image files and the recording platform still
    // exist while the slots are freed.
    void TearDown() override {
        InstallDialogRunner(nullptr);
        FreeImageSlots(KillImage);
    }
    // Slot 0 showing a 61 x 51 image on linear RA/Dec axes: pixel (x, y) is RA
    // 150 - (x - 50) / 8, Dec (y - 20) / 8.
    void ShowImage(const std::string &name, int planes = 1) {
        const std::string path = dir.File(name);
        std::vector<long long> axes = {61, 51};
        if (planes > 1) axes.push_back(planes);
        WriteBytes(path, MakeFits(16, axes,
                                  [](long long i) {
                                      // A plane has 61 x 51 = 3111 pixels. Its sixth pixel holds
                                      // the plane's number, counted from 1, and the others hold 10
                                      // to 106, so the data minimum tells which plane was read: i
                                      // = 9338 is 3 x 3111 + 5 and gives 4.
                                      return i % 3111 == 5 ? double(i / 3111 + 1) : 10.0 + i % 97;
                                  },
                                  {StringCard("CTYPE1", "RA---LIN"), RealCard("CRVAL1", 150),
                                   RealCard("CRPIX1", 50), RealCard("CDELT1", -0.125),
                                   StringCard("CTYPE2", "DEC--LIN"), RealCard("CRVAL2", 0),
                                   RealCard("CRPIX2", 20), RealCard("CDELT2", 0.125)}));
        std::snprintf(imageRecords[0].fileName, kPathLength, "%s", path.c_str());
        ASSERT_EQ(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0), kLoadDone);
        displayRecords[0].viewWidth = 20;
        displayRecords[0].viewHeight = 16;
    }
    // Counts the bitmap bytes holding index 127, the index a mark is drawn in. The picture may
    // hold 127 as well, so the tests count before and after and compare the difference. Slot 0
    // must be loaded.
    int MarkedPixels() {
        const DisplayRecord &d = displayRecords[0];
        auto *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
        int n = 0;
        for (int i = 0; i < d.bitmapWidth * d.bitmapHeight; ++i) n += DibPixels(dib)[i] == 127;
        MemUnlock(d.dibSlot);
        return n;
    }
    TempDir dir;
    ScopedRecordingPlatform rec;
};

TEST_F(ToolDialogs, MarkTypedPositionRefusedOutsideThenDrawn) {
    ShowImage("star.fit");
    const int before = MarkedPixels();
    // The expectations sit in a callback that runs only if the dialog appears. This flag proves
    // that it ran to its end; otherwise the test could pass with none of them tried.
    bool checked = false;
    WhenShown("MarkPosBox", [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Mark Position Control");
        EXPECT_EQ(Label(d, kMarkTitle), "Enter position to mark or list in file");
        EXPECT_EQ(Edit(d, kMarkLongitude)->text(), "10 00 0.000000");
        EXPECT_EQ(Edit(d, kMarkSize)->text(), " 8 15");
        Type(d, kMarkLongitude, "2 00 00");  // far outside
        Click(d, IDOK);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(rec->Texts("beep").size(), 1u);
        EXPECT_EQ(Edit(d, kMarkLongitude)->text(), "2 00 00");
        // 10h 05m is RA 151.25, which is 1.25 x 8 = 10 pixels left of the reference pixel 50.
        Type(d, kMarkLongitude, "10 05 00.0");  // pixel (40, 20)
        Type(d, kMarkLatitude, "0 0 0");
        Click(d, kHelpButton);
        Click(d, IDOK);
        checked = true;
    });
    EXPECT_EQ(MarkPos(nullptr, &displayRecords[0], &imageRecords[0]), 1);
    ASSERT_TRUE(checked);
    // 32 is 4 x 8: eight pixels, at distances 8 to 15, in each of four directions. Around pixel
    // (40, 20) all of them fit in the 61 x 51 image. centreX counts from 0, so pixel 40 gives 39.
    EXPECT_EQ(MarkedPixels() - before, 32);
    EXPECT_EQ(displayRecords[0].centreX, 39);
    for (const RecordingPlatform::Event &e : rec->events) {
        if (e.kind == "help") {
            EXPECT_EQ(e.caption, "Mark Position");
        }
    }
    EXPECT_EQ(rec->Texts("help").size(), 1u);
}

TEST_F(ToolDialogs, MarkFileChosenThroughFile) {
    ShowImage("star.fit");
    const int before = MarkedPixels();
    const std::string marks = dir.File("marks.txt");
    // The first line lies on the reference pixel (50, 20) with size 1 to 2, so it adds 4 x 2 = 8
    // pixels. The second is outside the image; it is counted in the message and does not stop the
    // first from being drawn.
    WriteText(marks, "10 00 00.0 00 00 00.0 1 2\n2 00 00.0 45 00 00.0 8 15\n");
    rec->chooserAnswers.push_back(marks);
    WhenShown("MarkPosBox", [](QWidget *d) { Click(d, kMarkFileButton); });
    MarkPos(nullptr, &displayRecords[0], &imageRecords[0]);
    EXPECT_EQ(MarkedPixels() - before, 8);
    EXPECT_EQ(rec->Texts("message"), std::vector<std::string>{"1 positions were out of the image"});
}

TEST_F(ToolDialogs, LookupLoadsTheImageThatCoversThePosition) {
    // Both files must exist on disk, and the second call leaves a.fit in slot 0. Finding b.fit
    // there at the end therefore proves that the lookup loaded a file.
    ShowImage("b.fit");
    ShowImage("a.fit");
    WriteText(dir.File("findex.txt"),
              "EQUINOX 2000\nb.fit 9 58 00 00 00 00 0.2 0.2 2\n"
              "a.fit 9 58 00 00 00 00 1 1 1\n");
    WhenShown("LookPosBox", [](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Select Position Control");
        EXPECT_EQ(Edit(d, kLookDec)->text(), "+00 00 00.0");
        Type(d, kLookRa, "9 58 00");
        Click(d, IDOK);
    });
    LookPos(nullptr, &displayRecords[0], &imageRecords[0]);
    EXPECT_EQ(std::string(imageRecords[0].fileName), dir.File("b.fit"));
    EXPECT_EQ(imageRecords[0].loaded, 1);
    // 9h 58m is RA 149.5, half a degree or 4 pixels right of pixel 50: pixel 54, which is 53
    // counted from 0. Dec 0 is pixel 20, so 19.
    EXPECT_EQ(displayRecords[0].centreX, 53);
    EXPECT_EQ(displayRecords[0].centreY, 19);
    EXPECT_TRUE(rec->Texts("message").empty());
}

// The viewer's windows, none of them a widget, whose paints record what they show.
class PaintLog : public RecordingWindows {
public:
    explicit PaintLog(std::function<std::string()> text) {
        mainWindow = imageWindow = nullptr;
        paintText = std::move(text);
        Install();
    }
};

TEST_F(ToolDialogs, BlinkTicksAtAShortDwellAndRestoresTheSlot) {
    PaintLog log([] { return Format("paint %d", currentSlot); });
    WhenShown("BlinkBox", [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Blink Control");
        EXPECT_EQ(Label(d, kBlinkDwellText), "Dwell   2.0 sec");
        auto *bar = Control<QScrollBar>(d, kBlinkDwellBar);
        EXPECT_EQ(bar->value(), 20);
        // The bar counts tenths of a second: 20 is 2.0 sec and the minimum, 1, is 0.1 sec. The 450
        // ms wait below then leaves room for four ticks.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(bar->value(), 1);
        EXPECT_EQ(Label(d, kBlinkDwellText), "Dwell   0.1 sec");
        QTest::qWait(450);
        Click(d, IDOK);
    });
    BlinkCommand();
    log.Uninstall();
    const std::vector<std::string> paints = log.CallsStartingWith("paint ");
    // Without this lower bound the loop below would pass on an empty list. The blink starts with
    // the other slot, so even entries are slot 1 and odd ones slot 0.
    ASSERT_GE(paints.size(), 4u);
    for (size_t i = 0; i < paints.size(); ++i)
        EXPECT_EQ(paints[i], i % 2 == 0 ? "paint 1" : "paint 0");
    EXPECT_EQ(currentSlot, 0);
}

TEST_F(ToolDialogs, MovieOverASmallCube) {
    ShowImage("cube.fit", 4);
    PaintLog log([] { return Format("plane %d", displayRecords[currentSlot].plane); });
    WhenShown("MovieBox", [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Movie Control");
        EXPECT_EQ(Edit(d, kMovieTo)->text(), "4");
        // The dialog counts planes from 1 and the record from 0, so playing 2 to 4 appears in the
        // paint log as planes 1, 2 and 3.
        Type(d, kMovieFrom, "2");
        Type(d, kMovieDwell, "0.02");
        Click(d, kMoviePlay);
        EXPECT_TRUE(WaitFor([&] { return Label(d, kMoviePlaneText) == "Plane 4"; }, 2000));
        QTest::qWait(60);  // the movie has stopped: no tick past the last plane
        EXPECT_EQ(Label(d, kMoviePlaneText), "Plane 4");
        EXPECT_EQ(Control<QScrollBar>(d, kMoviePlaneBar)->value(), 4);
        Click(d, IDOK);
    });
    MovieCommand();
    log.Uninstall();
    // planes 2, 3, 4 as each was shown
    EXPECT_EQ(log.CallsStartingWith("plane "),
              (std::vector<std::string>{"plane 1", "plane 2", "plane 3"}));
    EXPECT_EQ(displayRecords[0].plane, 3);
    EXPECT_EQ(imageRecords[0].dataMin, 4);  // the picture is plane 4's
    EXPECT_TRUE(rec->Texts("message").empty());
}

TEST_F(ToolDialogs, EquinoxPlaneAndRangeDialogs) {
    WhenShown("EquiBox", [](QWidget *d) {
        EXPECT_TRUE(Control<QRadioButton>(d, kEquinoxOfImage)->isChecked());
        // No OK follows: choosing the button is all the driver does, and the command returns with
        // the choice stored.
        Click(d, kEquinoxB1950);
    });
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, 1950.0f);
    WhenShown("EquiBox", [](QWidget *d) {
        EXPECT_TRUE(Control<QRadioButton>(d, kEquinoxB1950)->isChecked());
        EXPECT_FALSE(Control<QRadioButton>(d, kEquinoxOfImage)->isChecked());
        Click(d, IDCANCEL);
    });
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, 1950.0f);

    // No image is loaded; the prompt's upper limit follows planeCount. Plane 4 is refused with the
    // dialog still open, while 3 is accepted and stored as 2, counted from 0.
    displayRecords[0].planeCount = 3;
    WhenShown("PlaneBox", [&](QWidget *d) {
        EXPECT_EQ(Label(d, kPlanePrompt), "Enter image plane (1-3)");
        Type(d, kPlaneText, "4");
        Click(d, IDOK);
        EXPECT_TRUE(d->isVisible());
        Type(d, kPlaneText, "3");
        QTest::keyClick(Edit(d, kPlaneText), Qt::Key_Return);  // the default button
    });
    PlaneCommand(nullptr);
    EXPECT_EQ(displayRecords[0].plane, 2);

    WhenShown("PixRanBox", [&](QWidget *d) {
        Type(d, kRangeMin, "1e3");
        Type(d, kRangeMax, "5e4");
        Click(d, IDOK);
    });
    PixRanCommand(nullptr);
    EXPECT_EQ(displayRecords[0].rangeLow, 1000.0f);
    EXPECT_EQ(displayRecords[0].rangeHigh, 50000.0f);
    // One beep in the whole test, from the refused plane 4: the range dialog takes exponent
    // notation without one.
    EXPECT_EQ(rec->Texts("beep").size(), 1u);
    // outputEquinox is global and still holds 1950 here. Setting it back keeps the choice from
    // reaching later tests in the same process.
    outputEquinox = -1;
}

}  // namespace

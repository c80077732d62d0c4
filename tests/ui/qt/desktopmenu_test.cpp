// The desktop's menu items and keys in the viewer's main window.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include "display/colorbar.h"
#include "display/render.h"
#include "display/scale.h"
#include "support/fits_fixture.h"
#include "ui/commandids.h"
#include "ui/desktopmenu.h"
#include "ui/recentfiles.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

// Each action is looked up by its command id and must carry exactly the sequence in the table.
// Save As takes the key that Qt gives to Save, and the 100 % zoom has its key spelled out.
TEST_F(QtViewer, StandardKeysAreShownBesideTheirItems) {
    Start();
    const struct {
        int16_t id;
        QKeySequence keys;
    } cases[] = {{kCmdOpen, QKeySequence::Open},        {kCmdSaveAs, QKeySequence::Save},
                 {kCmdPrint, QKeySequence::Print},      {kCmdExit, QKeySequence::Quit},
                 {kCmdReload, QKeySequence::Refresh},   {kCmdZoomIn, QKeySequence::ZoomIn},
                 {kCmdZoomOut, QKeySequence::ZoomOut},  {kCmdZoom100, QKeySequence("Ctrl+0")},
                 {kCmdHelp, QKeySequence::HelpContents}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QAction *a = window->menuAction(c.id);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->shortcut(), c.keys);
        EXPECT_TRUE(a->menu() == nullptr && !a->associatedObjects().isEmpty());  // in a menu
    }
    // Qt's standard sequences can differ between platforms, so one key is also pinned to its
    // literal text.
    EXPECT_EQ(window->menuAction(kCmdOpen)->shortcut().toString(), "Ctrl+O");
}

TEST_F(QtViewer, ScalesLimitsMapsFitAndRecentFilesFromTheMenu) {
    // The recent list outlives a window, so it is emptied here and again at the end to keep other
    // tests apart from this one.
    recentFiles.clear();
    TempDir dir;
    const std::string a = dir.File("a.fit"), b = dir.File("b.fit");
    WriteBytes(a, MakeFits(-32, {300, 200}, [](long long i) { return double(i % 300); }));
    WriteBytes(b, MakeFits(-32, {40, 30}, [](long long i) { return double(i); }));
    Start(b.c_str());
    // The test's file chooser answers Open with this path. Since b was opened at the start, a goes
    // in front of it in the list.
    platform.chooserAnswers.push_back(a);
    window->menuAction(kCmdOpen)->trigger();
    Settle();
    ASSERT_EQ(recentFiles, (std::vector<std::string>{a, b}));
    EXPECT_TRUE(window->menuAction(kCmdRecentFile1 + 1)->isVisible());
    EXPECT_FALSE(window->menuAction(kCmdRecentFile1 + 2)->isVisible());
    EXPECT_EQ(window->menuAction(kCmdRecentFile1 + 1)->text(), "&2 b.fit");

    // A scale, then limits: each shows at once, checked alone among its kind.
    window->menuAction(kCmdLogScale)->trigger();
    // Read straight after trigger(), with no Settle() between: the record and the scale in use
    // must both change within the command itself.
    EXPECT_EQ(displayRecords[0].mapping, kMapLog);
    EXPECT_EQ(shownScales[0].mapping, kMapLog);
    EXPECT_TRUE(window->menuAction(kCmdLogScale)->isChecked());
    EXPECT_FALSE(window->menuAction(kCmdLinear)->isChecked());
    window->menuAction(kCmdLimitsZScale)->trigger();
    EXPECT_EQ(displayRecords[0].limits, kLimitsZScale);
    EXPECT_TRUE(window->menuAction(kCmdLimitsZScale)->isChecked());
    EXPECT_FALSE(window->menuAction(kCmdLimitsAutomatic)->isChecked());
    window->menuAction(kCmdLinear)->trigger();
    EXPECT_EQ(shownScales[0].mapping, kMapLinear);
    EXPECT_FALSE(window->menuAction(kCmdLogScale)->isChecked());

    // A colour map in place of the table.
    window->menuAction(kCmdViridis)->trigger();
    // Viridis begins with a dark purple whose red is 68, so this entry tells it from a grey ramp,
    // which is near black there.
    EXPECT_EQ(displayRecords[0].red[1], 68);
    EXPECT_TRUE(window->menuAction(kCmdViridis)->isChecked());
    EXPECT_FALSE(window->menuAction(kCmdGrey)->isChecked());

    // Fit window: the largest zoom step that shows the whole 300 x 200 bitmap.
    window->menuAction(kCmdFitWindow)->trigger();
    Settle();
    const DisplayRecord &d = displayRecords[0];
    // Step 2 makes the 300 x 200 bitmap 600 x 400; step 3 would need 900 x 600, more than the
    // window shows.
    EXPECT_EQ(d.zoom, 2);
    EXPECT_EQ(d.viewWidth, 600);

    // The colour bar goes and comes back.
    window->menuAction(kCmdColorBar)->trigger();
    Settle();
    // The pointer is kept across both commands, so the bar has to be hidden and shown again, not
    // deleted and rebuilt.
    QWidget *bar = window->clientArea()->findChild<QWidget *>("colorBar");
    EXPECT_FALSE(bar->isVisible());
    window->menuAction(kCmdColorBar)->trigger();
    Settle();
    EXPECT_TRUE(bar->isVisible());

    // The second recent file opens as Open would.
    window->menuAction(kCmdRecentFile1 + 1)->trigger();
    Settle();
    EXPECT_EQ(std::string(imageRecords[0].fileName), b);
    // Opening an entry moves it to the front: the list was a, b and now b leads.
    EXPECT_EQ(recentFiles.front(), b);
    recentFiles.clear();
}

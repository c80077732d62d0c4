// Every dialog of the viewer, opened from its command, shows each of its texts whole: no
// caption, label or button is clipped. The test command runs this at the screen's own scale
// and again at QT_SCALE_FACTOR=1.5 (the installer's dialogs: tests/setup/qt).
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QPrinter>
#include <string>

#include "dialog_driver.h"
#include "support/fits_fixture.h"
#include "support/texts_fit.h"
#include "ui/commandids.h"
#include "ui/qt/printing.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

class DialogsFit : public QtViewer {};

TEST_F(DialogsFit, EveryTextOfEveryDialogIsShownWhole) {
    TempDir dir;
    const std::string path = dir.File("cube.fit");
    const std::vector<std::string> sky = {
        StringCard("CTYPE1", "RA---TAN"), RealCard("CRVAL1", 150),
        RealCard("CRPIX1", 60),           RealCard("CDELT1", -0.001),
        StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL2", 30),
        RealCard("CRPIX2", 50),           RealCard("CDELT2", 0.001),
        StringCard("OBJECT", "M 51")};
    WriteBytes(path, MakeFits(
                         16, {120, 100, 3}, [](long long i) { return double(i % 61); }, sky));
    Start(path.c_str());
    ASSERT_EQ(imageRecords[0].loaded, 1);
    std::vector<CommandDialog> commands = kToolDialogCommands;
    commands.insert(commands.end(), {{kCmdImageInfo, "InfoBox"},
                                     {kCmdPreview, "ViewBox"},
                                     {kCmdAbout, "AboutBox"}});
    for (const auto &c : commands) {
        SCOPED_TRACE(c.dialog);
        platform.chooserAnswers.push_back(path);  // Preview's chooser
        bool shown = false;
        WhenShown(c.dialog, [&](QWidget *d) {
            shown = true;
            ExpectTextsFit(d);
            static_cast<QDialog *>(d)->reject();
        });
        window->menuAction(c.id)->trigger();
        Settle();
        EXPECT_TRUE(shown);
        platform.chooserAnswers.clear();
    }
}

TEST_F(DialogsFit, ThePrintBoxShowsTheFileWhole) {
    Start();
    // The box that Print shows while the page goes out, opened as the print job opens it,
    // with a file name of a usual length.
    QPrinter printer;
    QtPrintDevice device(&printer, false, true);
    const char *name = "/home/observer/data/2026-12-25/ngc5194_r_0042.fits";
    ASSERT_NE(device.OpenPrintBox(window.get(), name, [] {}), nullptr);
    ASSERT_NE(device.printBox(), nullptr);
    EXPECT_EQ(Label(device.printBox(), kPrintBoxFile).toStdString(), name);
    ExpectTextsFit(device.printBox());
    device.DestroyPrintBox(device.printBox());
}

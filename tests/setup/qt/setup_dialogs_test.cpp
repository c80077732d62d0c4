/*
 * Drives the installer's Qt dialogs with simulated keys and clicks: on boxes built alone, through
 * QtSetupHost, and in one whole SetupMain run. An answer of 0 means go on and 1 means stop. Modal
 * boxes block the code that opens them, so their button presses are arranged before SetupMain is
 * called. The CopyBox gives no answer but is handed a flag, which stops the copying before the
 * next file. This program has its own main because widgets need a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/recording_platform.h"
#include "setup/installer.h"
#include "setup/qt/setup_dialogs.h"
#include "setup/qt/setup_host.h"
#include "setup_fixture.h"
#include "support/texts_fit.h"
#include "support/user_dirs.h"
#include "ui/qt/dialog_driver.h"

namespace {

QPushButton *Button(QWidget *box, int id) { return Control<QPushButton>(box, id); }

QStringList Texts(QWidget *box) {
    QStringList texts;
    for (QLabel *l : box->findChildren<QLabel *>()) texts << l->text();
    return texts;
}

// Presses a button of the modal dialog named dialog as soon as it runs, after putting
// text into its field when text is not null.
void PressWhenShown(const char *dialog, int button, const QString &text = QString()) {
    // The handler takes copies of button and text because it runs after this function has
    // returned. A null text leaves the field as it is, while an empty one that is not null would
    // clear it.
    WhenShown(dialog, [=](QWidget *w) {
        if (!text.isNull()) Control<QLineEdit>(w, kSetupDirectory)->setText(text);
        QTest::mouseClick(Button(w, button), Qt::LeftButton);
    });
}

// The Qt host, installing from a distribution of the test's own.
class TestHost : public QtSetupHost {
public:
    std::string program;
    int cancelAtFile = -1;  // a click on CANCEL waits while the CopyBox shows file n
    // Calls of CopyBoxShow so far, which is also the 0-based index of the file whose call is under
    // way.
    int shown = 0;
    int ModuleFileName(std::string *path) override {
        *path = program;
        return 0;
    }
    // The real box shows its paths first; at the chosen file a click on its CANCEL is then posted.
    // With cancelAtFile = 1 the first call compares 0 and returns, the second compares 1 and
    // posts, and shown ends at 2. The default of -1 never matches.
    void CopyBoxShow(const std::string &source, const std::string &target) override {
        QtSetupHost::CopyBoxShow(source, target);
        if (shown++ != cancelAtFile) return;
        QPushButton *cancel = Button(copyBox(), IDCANCEL);
        // Queued, so the click arrives when events are next handled and not inside this call. The
        // button is the context object: if it is destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(
            cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }, Qt::QueuedConnection);
    }
};

}  // namespace

TEST(SetupDialogs, SetupBoxBeepsAtAnEmptyNameAndStaysOpen) {
    ScopedRecordingPlatform rec;
    SetupBox box(nullptr);
    box.show();
    auto *edit = Control<QLineEdit>(&box, kSetupDirectory);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Control<QLabel>(&box, kSetupTitle)->text(), "Nebulite to be installed in:");
    EXPECT_EQ(edit->text().toStdString(), DefaultTargetDir());

    edit->clear();
    QTest::mouseClick(Button(&box, IDOK), Qt::LeftButton);
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].kind, "beep");
    EXPECT_EQ(rec->events[0].style, unsigned(BEEP_ASTERISK));
    EXPECT_TRUE(box.isVisible());

    // The same box goes on after the refused OK, so a user can still type a name and finish.
    QTest::keyClicks(edit, "/srv/nebulite");
    QTest::keyClick(edit, Qt::Key_Return);  // the default button
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), 0);
    EXPECT_EQ(box.targetDir(), "/srv/nebulite");
    // Still the one beep from the empty name: a good name is accepted without a sound.
    EXPECT_EQ(rec->events.size(), 1u);
}

TEST(SetupDialogs, QuestionAndIconBoxesAnswerZeroToGoOn) {
    struct Case {
        const char *name;
        std::function<SetupDialog *()> make;
        QStringList texts;
        QString second;  // the stop button
    };
    const Case cases[] = {
        {"QuestionBox",
         [] { return new QuestionBox(nullptr); },
         {"Fully installing Nebulite will require exiting Windows.",
          "You should close any other applications now.", "Hit OK to continue, CANCEL to quit"},
         "CANCEL"},
        {"IconBox",
         [] { return new IconBox(nullptr); },
         {"Do you wish to install Nebulite as a", "Program Manager group?",
          "Hit OK to continue, STOP to stop now"},
         "STOP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kEscape = 0;  // the key, not a button
        for (int press : {int(IDOK), int(IDCANCEL), kEscape}) {
            SCOPED_TRACE(press);
            // A new box for each press, because the press before has closed the last one and fixed
            // its answer.
            std::unique_ptr<SetupDialog> box(c.make());
            box->show();
            EXPECT_EQ(Texts(box.get()), c.texts);
            EXPECT_EQ(Button(box.get(), IDOK)->text(), "OK");
            EXPECT_TRUE(Button(box.get(), IDOK)->isDefault());
            EXPECT_EQ(Button(box.get(), IDCANCEL)->text(), c.second);
            if (press == kEscape) QTest::keyClick(box.get(), Qt::Key_Escape);
            else QTest::mouseClick(Button(box.get(), press), Qt::LeftButton);
            EXPECT_FALSE(box->isVisible());
            // Escape counts as the stop button: both give 1, and only OK gives 0.
            EXPECT_EQ(box->answer(), press == IDOK ? 0 : 1);
        }
    }
}

TEST(SetupDialogs, CancelInTheCopyBoxStopsBeforeTheNextFile) {
    TempDir dir;
    const std::string dist = dir.File("dist"), inst = dir.File("inst"), win = dir.File("win");
    MakeDistribution(dist, "+nebulite\n readme.txt\n");
    std::filesystem::create_directories(win);
    // No group is registered yet. The file would let the run complete if CANCEL failed to stop it.
    WriteText(win + "/progman.ini", "[Groups]\n");
    ScopedRecordingPlatform rec;
    TestHost host;
    host.program = dist + "/setup";
    host.cancelAtFile = 1;
    // Both presses are set up before SetupMain, which returns only when the run is over. None is
    // set up for the IconBox, as the run has to end before it.
    PressWhenShown("QuestionBox", IDOK);
    PressWhenShown("SetupBox", IDOK, QString::fromStdString(inst));

    EXPECT_EQ(SetupMain(host, win), 1);
    // The second file was shown but not copied: CANCEL takes effect between showing a file and
    // copying it, so nebulite is there and readme.txt is not.
    EXPECT_EQ(host.shown, 2);
    EXPECT_TRUE(Exists(inst + "/nebulite"));
    EXPECT_FALSE(Exists(inst + "/readme.txt"));
    // Stopping by choice is no error, so no message box comes up.
    EXPECT_TRUE(rec->events.empty());
    EXPECT_EQ(host.copyBox(), nullptr);  // CANCEL destroyed it
    EXPECT_FALSE(Exists(win + "/NEBULITE.GRP"));
}

TEST(SetupDialogs, GreenMainWindowAndClosingItStopsTheRun) {
    QtSetupHost host;
    WindowRef owner = host.CreateMainWindow();
    SetupMainWindow *w = host.mainWindow();
    // The cast gives the address of the QWidget part, which is what the host hands out as the
    // window reference.
    ASSERT_EQ(owner, static_cast<QWidget *>(w));
    EXPECT_EQ(w->windowTitle(), "Install Nebulite");
    EXPECT_TRUE(w->isVisible());
    QImage picture = w->grab().toImage();
    // The middle and a corner together show that the green fills the window and is not just a
    // patch in it.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(0, 255, 0));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(0, 255, 0));

    // Starts at 0, so the 1 checked below can come only from closing the window. The host writes
    // through this pointer, so the variable has to live as long as the copying does.
    int16_t cancel = 0;
    host.CopyBoxCreate(owner, &cancel);
    w->close();
    EXPECT_EQ(cancel, 1);               // copying stops before the next file
    // Must return at once: a box that really opened would wait here for a press that nobody makes.
    EXPECT_EQ(host.IconBox(owner), 1);  // and no later dialog shows
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// At the screen's own scale, and again at QT_SCALE_FACTOR=1.5 (setup/CMakeLists.txt).
TEST(SetupDialogsFit, EveryTextOfEveryBoxIsShownWhole) {
    // Declared ahead of the table because the CopyBox entries keep its address.
    int16_t cancel = 0;
    const struct {
        const char *name;
        std::function<SetupDialog *()> make;
    } boxes[] = {
        {"QuestionBox", [] { return new QuestionBox(nullptr); }},
        {"IconBox", [] { return new IconBox(nullptr); }},
        {"SetupBox", [] { return new SetupBox(nullptr); }},
        {"CopyBox", [&cancel] { return new CopyBox(nullptr, &cancel); }},
        {"CopyBox with its paths",
         [&cancel] {
             auto *box = new CopyBox(nullptr, &cancel);
             box->setPaths("/media/cdrom/nebulite/readme.txt", "/opt/nebulite/readme.txt");
             return box;
         }},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.name);
        std::unique_ptr<SetupDialog> box(b.make());
        // The unique_ptr owns the box. One that also deleted itself on close would be freed twice.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        box->show();
        // Lets pending layout and show events run, so that the sizes measured next are the final
        // ones.
        QApplication::processEvents();
        ExpectTextsFit(box.get());
    }
}

int main(int argc, char **argv) {
    // Listing the tests at build time runs this too, without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stands before the QApplication so that the folders are already redirected when Qt starts,
    // and are put back only after it is gone.
    ScopedUserDirs userDirs;  // what Qt keeps across runs stays in this process's own folder
    QApplication app(argc, argv);
    // The tests keep closing the only visible window, which by default would ask the application
    // to quit.
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

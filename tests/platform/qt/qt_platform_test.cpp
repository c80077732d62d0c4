// The Qt platform itself: its boxes, chooser, progress box and help window, driven as a
// user would drive them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "platform/qt/help_window.h"
#include "platform/qt/qt_platform.h"
#include "support/fits_fixture.h"
#include "ui/choosers.h"
#include "ui/qt/about_box.h"
#include "ui/qt/hdu_chooser.h"

namespace {

// Runs check on the modal dialog that the next call opens, once it is up.
void WhenModal(std::function<void(QWidget *)> check) {
    // A modal call runs its own event loop and returns after the box is closed, so the check has
    // to be queued before the call; the timer looks every 10 ms from inside that loop.
    QTimer *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before the check, which may run events of its own: a second tick must not run it
        // again. The timer is in the middle of its own signal, so it is deleted later rather than
        // here.
        timer->stop();
        timer->deleteLater();
        check(modal);
    });
    timer->start();
}

QString Label(QWidget *parent, const char *name) {
    QLabel *label = parent->findChild<QLabel *>(name);
    return label ? label->text() : QString("<none>");
}

}  // namespace

TEST(QtPlatformBoxes, MessageBoxShowsCaptionTextIconAndReturnsTheButton) {
    QtPlatform platform;
    // One style word with the icon expected of it, the button the test presses and the ID the call
    // must return for that button.
    struct Case {
        unsigned style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Cancel, IDCANCEL},
        {MB_OKCANCEL | MB_ICONHAND, QMessageBox::Critical, QMessageBox::Ok, IDOK},
        {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, IDOK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Capturing by reference holds because MessageBox returns only after the click below has
        // closed the box, with these locals still alive.
        WhenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(c.press)->click();
        });
        EXPECT_EQ(platform.MessageBox(nullptr, "Error writing bitmap file", "Nebulite", c.style),
                  c.answer);
        EXPECT_EQ(title, "Nebulite");
        EXPECT_EQ(text, "Error writing bitmap file");
        EXPECT_EQ(icon, c.icon);
    }
    QString caption;
    WhenModal([&](QWidget *modal) {
        caption = modal->windowTitle();
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
    });
    platform.ErrorBox("FITSinOpen: Error opening file x");
    EXPECT_EQ(caption, "Nebulite Error");
}

TEST(QtPlatformBoxes, AFailureInPlainWordsKeepsItsMessagesUnderDetails) {
    QtPlatform platform;
    QString title, text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        title = box->windowTitle();
        text = box->text();
        details = box->detailedText();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    // The strings land in different places: the plain sentence is the text, "Nebulite" the title,
    // and the gathered messages go unchanged, newlines included, into the detailed text.
    platform.DetailedErrorBox(
        nullptr, "Could not open notes.txt: not a FITS file", "Nebulite",
        "/data/notes.txt\nNebulite Error: FITSinRead_buffer: Not FITS image\n");
    EXPECT_EQ(title, "Nebulite");
    EXPECT_EQ(text, "Could not open notes.txt: not a FITS file");
    EXPECT_EQ(details, "/data/notes.txt\nNebulite Error: FITSinRead_buffer: Not FITS image\n");
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(QtPlatformBoxes, BoxesOfADisabledOwnerStillAnswer) {
    QtPlatform platform;
    QWidget owner;
    owner.show();
    // Qt hands a parent's disabled state down to its children, so a box owned by this window could
    // come up dead to clicks, and the modal call would then never return.
    platform.EnableWindow(&owner, false);
    bool enabled = false;
    WhenModal([&](QWidget *modal) {
        enabled = modal->isEnabled();
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
    });
    platform.MessageBox(&owner, "Error reading FITS image", "FITS2DIB", MB_OK);
    // enabled starts false, so this also proves that the box came up. The owner must stay disabled
    // after the box has gone, until it is enabled explicitly.
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(owner.isEnabled());
    platform.EnableWindow(&owner, true);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(QtPlatformChooser, AsksWithCaptionFiltersDirectoryAndName) {
    QtPlatform platform;
    TempDir dir;
    WriteText(dir.File("a.FIT"), "x");
    FileChooserRequest r;
    r.caption = "Save as FITS file";
    r.filters = {{"FITS files (*.fit)", {"*.fit", "*.FIT"}}, {"All Files (*.*)", {"*.*"}}};
    r.directory = dir.path();
    r.proposedName = "unnamed.fit";
    r.defaultExtension = "fit";
    r.save = true;
    QString title;
    QStringList shownFilters;
    QString directory, proposed;
    WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        // The object names looked up here are those of the widgets in Qt's own file dialog.
        // Without the combo shownFilters stays empty and the comparison after the call fails.
        if (QComboBox *types = dialog->findChild<QComboBox *>("fileTypeCombo"))
            for (int k = 0; k < types->count(); ++k) shownFilters << types->itemText(k);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), "fit");
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // Typed into the name field: selectFile() leaves a focused field as it is, and
        // whether it has the focus yet depends on how fast the box came up.
        QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText("copy");  // the default extension is added
        // accept() is protected in QFileDialog and public in QDialog; the cast reaches the same
        // virtual function.
        static_cast<QDialog *>(dialog)->accept();
    });
    std::string path;
    ASSERT_TRUE(platform.ChooseFile(r, &path));
    EXPECT_EQ(title, "Save as FITS file");
    EXPECT_EQ(directory, QString::fromStdString(dir.path()));
    EXPECT_EQ(shownFilters, QStringList({"FITS files (*.fit)", "All Files (*.*)"}));
    EXPECT_EQ(path, dir.File("copy.fit"));

    r.askOverwrite = false;  // a file that is appended to
    // Starts true so that a check that never ran would fail the test.
    bool asks = true;
    WhenModal([&asks](QWidget *modal) {
        asks = !qobject_cast<QFileDialog *>(modal)->testOption(QFileDialog::DontConfirmOverwrite);
        qobject_cast<QDialog *>(modal)->reject();
    });
    // A cancelled chooser returns false and leaves the caller's path as it was; the word would
    // show a write.
    path = "untouched";
    EXPECT_FALSE(platform.ChooseFile(r, &path));
    EXPECT_EQ(path, "untouched");
    EXPECT_FALSE(asks);
    // "*.*" is every name here, as it always was.
    EXPECT_EQ(QtPlatform::QtNameFilter({"All Files (*.*)", {"*.*"}}), "All Files (*.*) (*)");
}

TEST(QtPlatformChooser, SaveChoosersHaveAHelpButtonOnSaving) {
    QtPlatform platform;
    // The choosers called below take no platform argument, so the one under test is installed for
    // them. It is a local, so it must be taken out again before the test ends.
    InstallPlatform(&platform);
    TempDir dir;
    struct Shown {
        bool help = false;
        QString section;
    };
    // The chooser's Help button, pressed when there is one; then the chooser is cancelled.
    auto pressHelp = [&platform](Shown *shown) {
        WhenModal([&platform, shown](QWidget *modal) {
            // A dialog can hold more than one button box; those without a Help button give null
            // here and are passed over.
            for (QDialogButtonBox *box : modal->findChildren<QDialogButtonBox *>())
                if (QPushButton *help = box->button(QDialogButtonBox::Help)) {
                    shown->help = help->isVisible();
                    QTest::mouseClick(help, Qt::LeftButton);
                    // Without a help window the section stays empty, and the comparison with
                    // "opening" fails instead of a null pointer being followed.
                    if (HelpWindow *window = platform.helpWindow())
                        shown->section = window->section();
                }
            qobject_cast<QDialog *>(modal)->reject();
        });
    };
    char path[kPathLength] = "nebulite.bmp";
    char title[kFileTitleLength] = "";
    // Both save choosers have the same signature, so one loop runs them. A new Shown for each
    // keeps the first result from hiding a failure in the second.
    for (auto choose : {ChooseBitmapFile, ChooseFitsSaveFile}) {
        Shown shown;
        pressHelp(&shown);
        EXPECT_EQ(choose(nullptr, path, title), 0);
        EXPECT_TRUE(shown.help);
        EXPECT_EQ(shown.section, "opening");
    }
    Shown open;
    pressHelp(&open);
    EXPECT_EQ(ChooseFitsFile(nullptr, path, title), 0);
    EXPECT_FALSE(open.help);  // the open chooser has none
    InstallPlatform(nullptr);
}

TEST(QtPlatformProgress, BoxShowsItsItemsAndCancelRunsOnce) {
    QtPlatform platform;
    QWidget owner;
    owner.show();
    int cancels = 0;
    platform.EnableWindow(&owner, false);
    // The callback enables the owner again, which was disabled just before the box was opened.
    platform.ProgressOpen(&owner, [&] {
        ++cancels;
        platform.EnableWindow(&owner, true);
    });
    QDialog *box = platform.progressBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    // Enabled although its owner is not, or the Cancel button could not be clicked.
    EXPECT_TRUE(box->isEnabled());
    // Labels are named "item" plus the number that ProgressSetText takes, so 117 writes to
    // item117. These two texts are there before anything is set.
    EXPECT_EQ(Label(box, "item111"), "Loading FITS File");
    EXPECT_EQ(Label(box, "item117"), "0% done");
    platform.ProgressSetText(111, "Loading /data/m51.fit");
    platform.ProgressSetText(117, "Loading 35% done");
    platform.ProgressSetText(118, "WARNING: BAD PIXEL RANGE");
    EXPECT_EQ(Label(box, "item111"), "Loading /data/m51.fit");
    EXPECT_EQ(Label(box, "item117"), "Loading 35% done");
    EXPECT_EQ(Label(box, "item118"), "WARNING: BAD PIXEL RANGE");
    QPushButton *cancel = box->findChild<QPushButton *>("cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), "CANCEL");
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Gives a callback that was queued by the click its chance to run. The box must then be gone
    // although nothing here has called ProgressClose() yet.
    platform.PumpEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(platform.progressBox(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    platform.ProgressClose();  // again: nothing
    EXPECT_EQ(cancels, 1);
}

TEST(QtPlatformHelp, OpensThePageAtTheAskedSection) {
    QtPlatform platform;
    // The topic becomes a section name in small letters with a hyphen: "Lookup Position" is found
    // as "lookup-position".
    platform.ShowHelp(nullptr, "Lookup Position");
    HelpWindow *help = platform.helpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->section(), "lookup-position");
    // Lets pending events run, so that layout and scrolling have taken place before the scroll bar
    // is read.
    QCoreApplication::processEvents();
    QString page = help->browser()->toPlainText();
    for (const char *title :
         {"Plane", "Pixel Range", "Movie", "Set Equinox", "Mark Position", "Lookup Position"})
        EXPECT_TRUE(page.contains(title)) << title;
    const int far = help->browser()->verticalScrollBar()->value();
    EXPECT_GT(far, 0);  // the last section is down the page
    // No topic means the contents. The scroll position must fall below far, which shows that the
    // page moved and not just the section name.
    platform.ShowHelp(nullptr, nullptr);
    EXPECT_EQ(platform.helpWindow(), help);  // the same window, at the contents
    EXPECT_EQ(help->section(), "contents");
    EXPECT_LT(help->browser()->verticalScrollBar()->value(), far);
}

TEST(QtPlatformHelp, OpensOnScreenAndEscapeOrCtrlWClosesIt) {
    QtPlatform platform;
    // An owner hanging off the bottom right of the screen.
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // Starting 200 pixels from the right edge and 600 wide, it hangs about 400 over; 150 from the
    // bottom and 400 high, about 250 over.
    owner.setGeometry(area.right() - 200, area.bottom() - 150, 600, 400);
    owner.show();
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_W)}) {
        SCOPED_TRACE(key);
        platform.ShowHelp(&owner, "Movie");
        HelpWindow *help = platform.helpWindow();
        ASSERT_TRUE(help && help->isVisible());
        EXPECT_TRUE(area.contains(help->frameGeometry()));
        QTest::keyClick(help, Qt::Key(key),
                        key == Qt::Key_W ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_FALSE(help->isVisible());
    }
}

TEST(QtAboutBox, ShowsNameVersionAndTheFiguresOfThisMachine) {
    AboutBox box(nullptr);
    EXPECT_EQ(Label(&box, "title"), "Nebulite 2.0.1");
    EXPECT_TRUE(Label(&box, "platform").contains("Linux"));
    QString memory = Label(&box, "item117"), resources = Label(&box, "item118");
    EXPECT_TRUE(memory.startsWith("Memory:")) << memory.toStdString();
    EXPECT_TRUE(memory.endsWith(" KB Free"));
    // mid(7) drops "Memory:", and the first word of the rest is the number. Text that is not a
    // number converts to 0 and fails the check.
    EXPECT_GT(memory.mid(7).trimmed().split(' ').first().toLongLong(), 0);
    EXPECT_TRUE(resources.startsWith("System resources: ")) << resources.toStdString();
    EXPECT_TRUE(resources.endsWith("% Free"));
}

TEST(QtListChooser, PicksALineOrIsCancelled) {
    QtPlatform platform;
    const std::vector<std::string> lines = {"0  -  PRIMARY  no data  BITPIX 8",
                                            "1  SCI  IMAGE  40 x 30  BITPIX 16",
                                            "2  ERR  IMAGE  40 x 30  BITPIX -32"};
    struct Row {
        const char *name;
        int initial;
        int move;  // rows the selection moves down before the button
        bool ok;
        // Index of the line picked, or -1 for Cancel.
        int result;
    };
    const Row rows[] = {{"OK on the first image", 1, 0, true, 1},
                        {"another line chosen", 1, 1, true, 2},
                        {"Cancel", 1, 0, false, -1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        bool seen = false;
        int shownRow = -1;
        WhenModal([&](QWidget *box) {
            seen = box->objectName() == kListChooserName;
            auto *list = box->findChild<QListWidget *>(kListChooserList);
            shownRow = list->currentRow();
            // Moves from the row shown, so initial 1 and move 1 give row 2. Cancel must return -1
            // whatever row is selected.
            list->setCurrentRow(list->currentRow() + r.move);
            auto *buttons = box->findChild<QDialogButtonBox *>();
            buttons->button(r.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(platform.ChooseFromList(nullptr, "Choose an image HDU", lines, r.initial),
                  r.result);
        EXPECT_TRUE(seen);
        EXPECT_EQ(shownRow, r.initial);
    }
}

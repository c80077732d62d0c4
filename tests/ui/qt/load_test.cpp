// The viewer under Qt on real files: the command line, the readout of a click, a fit,
// logging, a dropped file, and the progress box with its Cancel during a load.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>
#include <sstream>

#include "coords/coordtext.h"
#include "fits/imageslots.h"
#include "support/fits_fixture.h"
#include "support/star_image.h"
#include "ui/commandids.h"
#include "ui/controlpanel.h"
#include "ui/menustate.h"
#include "ui/poslog.h"
#include "ui/qt/control_panel.h"
#include "ui/qt/image_window.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

namespace {

// Keeps the text of each line in order, so one comparison with a vector checks the whole readout,
// its length included.
std::vector<std::string> Lines(const Readout &readout) {
    std::vector<std::string> out;
    for (const ReadoutLine &line : readout.lines) out.push_back(line.text);
    return out;
}

// The expected text comes from FormatAxisValue itself, so a test using this checks which value and
// axis type were shown, not how they are worded.
std::string AxisText(double value, const char *type) {
    char text[64];
    FormatAxisValue(value, type, text, sizeof text);
    return text;
}

// Runs step at every pass of the event loop (the load's pumps included) until it says it
// is done.
class EveryPump {
public:
    // Qt fires a timer of interval 0 each time the event loop has handled its waiting events. The
    // timer is a member, so the calls end with this object. Declare the object after the locals
    // that step captures by reference: it is then destroyed before them.
    explicit EveryPump(std::function<bool()> step) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, step] {
            if (step()) timer_.stop();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// The labels are found by object name, so item 3 is the label "item3". A missing label gives an
// empty string, which matches none of the texts the tests wait for. box must not be null.
QString ProgressText(QDialog *box, int item) {
    QLabel *label = box->findChild<QLabel *>(QString("item%1").arg(item));
    return label ? label->text() : QString();
}

// Writes star.fit into a temporary folder before each test, so a test can pass it to Start or give
// it as a chooser answer. Tests that need other files add them to the same folder.
class QtLoad : public QtViewer {
protected:
    void SetUp() override {
        QtViewer::SetUp();
        WriteBytes(dir.File("star.fit"), StarImage());
    }
    // The view's point that shows bitmap pixel (x, y) at 100 %.
    QPoint PointOf(int x, int y) {
        const DisplayRecord &d = displayRecords[0];
        // Bitmap rows count upwards from the bottom and widget rows downwards from the top, hence
        // the turn. With origin (0, 0) and a view 30 high, bitmap pixel (20, 15) lies at x 20, y
        // 30 - 1 - 15 = 14.
        return QPoint(x - d.originX, d.viewHeight - 1 - (y - d.originY));  // at 100 %
    }
    TempDir dir;
};

TEST_F(QtLoad, CommandLineFileIsLoadedAndShownCentred) {
    Start(dir.File("star.fit").c_str());
    EXPECT_EQ(window->windowTitle(), "Nebulite - star.fit");
    ASSERT_EQ(imageRecords[0].loaded, 1);
    EXPECT_EQ(displayRecords[0].centreX, 20);
    EXPECT_EQ(displayRecords[0].centreY, 15);
    EXPECT_EQ(window->imageWindow()->size(), QSize(40, 30));
    EXPECT_TRUE(window->menuAction(kCmdReload)->isEnabled());
    QImage shown = GrabImage();
    EXPECT_GT(qGray(shown.pixel(20, 29 - 15)), 200);  // the star, bright
    EXPECT_LT(qGray(shown.pixel(2, 2)), 60);          // the sky, dark
}

TEST_F(QtLoad, AnImage40000PixelsWideShowsToItsFarEnd) {
    // Dark but for the last 100 columns.
    WriteBytes(dir.File("wide.fit"), MakeFits(16, {40000, 10}, [](long long i) {
                   // The index runs along the rows, so i % 40000 is the column counted from 0, and
                   // columns 39900 to 39999 are the bright ones.
                   return i % 40000 >= 39900 ? 900 : 100;
               }));
    // The width lies above 32767, so a column kept in a signed 16-bit number could not reach the
    // far end.
    Start(dir.File("wide.fit").c_str());
    ASSERT_EQ(imageRecords[0].loaded, 1);
    EXPECT_TRUE(platform.boxes.empty());
    const DisplayRecord &d = displayRecords[0];
    EXPECT_EQ(d.bitmapWidth, 40000);
    QScrollBar *bar = window->imageWindow()->horizontalBar();
    ASSERT_TRUE(bar->isVisible());
    // The bar's value is the column at the view's centre, so it ends half a view before the right
    // edge. For a view 600 wide that is 40000 - 300 = 39700, which shows columns 39400 to 39999.
    EXPECT_EQ(bar->maximum(), 40000 - d.viewWidth / 2);
    EXPECT_LT(qGray(GrabImage().pixel(d.viewWidth - 1, 5)), 60);  // the middle: dark
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    Settle();
    EXPECT_EQ(d.centreX, 40000 - d.viewWidth / 2);
    EXPECT_EQ(bar->value(), d.centreX);
    QImage shown = GrabImage();
    EXPECT_GT(qGray(shown.pixel(d.viewWidth - 1, 5)), 200);  // the far end: bright
    // The view is wider than the 100 bright columns, so its left edge still lies in the dark part.
    EXPECT_LT(qGray(shown.pixel(0, 5)), 60);
    // A click there reads the pixel of column 40000.
    QTest::mouseClick(window->imageWindow(), Qt::LeftButton, {}, QPoint(d.viewWidth - 1, 5));
    EXPECT_EQ(d.cursorX, 39999);
}

TEST_F(QtLoad, ClicksShowTheReadoutAndAFitShowsFitted) {
    Start(dir.File("star.fit").c_str());
    ImageWindow *image = window->imageWindow();
    QTest::mouseClick(image, Qt::LeftButton, {}, PointOf(20, 15));
    Settle();
    // The readout counts pixels from 1, so the click on (20, 15) reads (21,16).
    EXPECT_EQ(Lines(window->controlPanel()->readout()),
              (std::vector<std::string>{"Pixel (21,16)", "value=1000.000000", "Equinox 2000.000000",
                                        AxisText(10.0, "RA---TAN"), AxisText(20.0, "DEC--TAN")}));

    // The click lies two columns and one row off the star. The fit has to move to the star's
    // centre, (20, 15) counted from 0 and shown as (21.00, 16.00).
    QTest::mouseClick(image, Qt::RightButton, {}, PointOf(22, 14));
    Settle();
    std::vector<std::string> fitted = Lines(window->controlPanel()->readout());
    ASSERT_FALSE(fitted.empty());
    EXPECT_EQ(fitted.front(), "( 21.00, 16.00)");
    EXPECT_EQ(fitted.back(), "fitted");
    EXPECT_EQ(displayRecords[0].fitStatus, 1);

    // The window system follows a right press with a context menu event: over the image it
    // opens no menu (the client area's Toolbar menu would cover the picture).
    bool popped = false;
    // A menu that did open could hold sendEvent in an event loop of its own. This shot would fire
    // inside that loop, note the popup and close it, so the test fails instead of hanging.
    QTimer::singleShot(50, [&popped] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popped = true;
            popup->close();
        }
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, PointOf(22, 14),
                                image->mapToGlobal(PointOf(22, 14)));
    QApplication::sendEvent(image, &menuEvent);
    // Waits past the 50 ms of the shot, so it has fired before popped is checked and while popped
    // still exists.
    QTest::qWait(100);
    EXPECT_FALSE(popped);

    // The lines are drawn in the panel's bottom seven lines.
    QImage panel = window->controlPanel()->client()->grab().toImage();
    int ink = 0;
    for (int y = panel.height() - 7 * lineHeight; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x) ink += qGray(panel.pixel(x, y)) < 100;
    EXPECT_GT(ink, 50);
}

TEST_F(QtLoad, LoggingThroughTheMenuWritesARealFile) {
    Start(dir.File("star.fit").c_str());
    const std::string log = dir.File("positions.log");
    // The answer has to be queued first, because the chooser is asked for while the action is
    // being triggered.
    platform.chooserAnswers.push_back(log);
    window->menuAction(kCmdLogPositions)->trigger();
    EXPECT_TRUE(window->menuAction(kCmdLogPositions)->isChecked());
    EXPECT_TRUE(window->toolAction(kCmdLogPositions)->isChecked());
    ASSERT_EQ(platform.chooserRequests.size(), 1u);
    EXPECT_EQ(platform.chooserRequests[0].caption, "Specify logging file name");

    QTest::mouseClick(window->imageWindow(), Qt::LeftButton, {}, PointOf(20, 15));
    window->toolAction(kCmdLogPositions)->trigger();  // off again, from the toolbar
    EXPECT_FALSE(window->menuAction(kCmdLogPositions)->isChecked());
    EXPECT_FALSE(window->toolAction(kCmdLogPositions)->isChecked());
    QTest::mouseClick(window->imageWindow(), Qt::LeftButton, {}, PointOf(21, 15));

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The header and the one click made while logging was on. The click at (21, 15) came after it
    // went off and must leave no line.
    ASSERT_EQ(lines.size(), 2u);
    // getline takes off the newline that the header constant ends with.
    EXPECT_EQ(lines[0] + "\n", kLogHeaderLine);
    EXPECT_EQ(lines[1].substr(0, 22), "(     21,     16,   1)");
    EXPECT_NE(lines[1].find(",1000.00,star.fit"), std::string::npos) << lines[1];
}

TEST_F(QtLoad, ADroppedFileOpensAsOpenWould) {
    Start();
    // Both events keep only a pointer to mime, so it must outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("star.fit")))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    Settle();
    EXPECT_EQ(imageRecords[0].loaded, 1);
    EXPECT_EQ(window->windowTitle(), "Nebulite - star.fit");
    EXPECT_TRUE(platform.chooserRequests.empty());
}

TEST_F(QtLoad, CancelInTheProgressBoxStopsTheLoad) {
    Start();
    WriteBytes(dir.File("big.fit"),
               MakeFits(16, {300, 3000}, [](long long i) { return i % 1013; }));
    bool sawBox = false, ownerDisabled = false, emptyShown = false;
    // Stays -1 if the step never gets as far as Cancel, and the check for at least 10 then fails.
    int percentAtCancel = -1;
    // The step is set up before Open is triggered, because trigger() returns only once the load
    // has ended. Cancel is therefore pressed from inside that call.
    EveryPump cancel([&] {
        QDialog *box = platform.progressBox();
        if (!box) return false;
        sawBox = true;
        int percent = -1;
        // sscanf leaves percent at -1 while the label shows no "Loading n%", so the step waits
        // until the load has really advanced.
        std::sscanf(ProgressText(box, kProgressPercent).toUtf8().constData(), "Loading %d%%",
                    &percent);
        if (percent < 10) return false;
        // The window's state is noted before the click, since the load's end enables the window
        // again.
        ownerDisabled = !window->isEnabled();
        // A paint meanwhile finds the slot not loaded: the empty slot's white.
        emptyShown = window->imageWindow()->grab().toImage().pixel(2, 2) == qRgb(255, 255, 255);
        percentAtCancel = percent;
        QTest::mouseClick(box->findChild<QPushButton *>("cancel"), Qt::LeftButton);
        return true;
    });
    platform.chooserAnswers.push_back(dir.File("big.fit"));
    window->menuAction(kCmdOpen)->trigger();
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(emptyShown);
    EXPECT_GE(percentAtCancel, 10);
    EXPECT_LT(percentAtCancel, 100);
    // A cancelled load leaves the slot empty: no file name, no bitmap, Reload off and a title that
    // names no image.
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(imageRecords[0].fileName[0], '\0');
    EXPECT_EQ(displayRecords[0].dibSlot, 0);
    EXPECT_EQ(platform.progressBox(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->menuAction(kCmdReload)->isEnabled());
    EXPECT_EQ(window->windowTitle(), "Nebulite - (no image)");
}

TEST_F(QtLoad, ClosingTheWindowDuringALoadCancelsItAndClosesOnceItReturned) {
    Start();
    WriteBytes(dir.File("big.fit"),
               MakeFits(16, {300, 3000}, [](long long i) { return i % 1013; }));
    bool closedAtOnce = true, asked = false;
    EveryPump closeIt([&] {
        if (!platform.progressBox()) return false;
        asked = true;
        closedAtOnce = window->close();  // the slots stay while the driver runs
        // Done whatever close() answered, so closing is asked for once and the window's later
        // disappearance comes from that one request.
        return true;
    });
    platform.chooserAnswers.push_back(dir.File("big.fit"));
    window->menuAction(kCmdOpen)->trigger();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(displayRecords[0].dibSlot, 0);
    Settle();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtLoad, TheProgressBoxWarnsOfABadPixelRange) {
    Start();
    WriteBytes(dir.File("low.fit"), MakeFits(16, {100, 400}, [](long long i) { return i % 50; }));
    // The pixels run from 0 to 49, so all lie under 5000. The range is set before Open because the
    // warning appears while the file loads.
    displayRecords[0].rangeLow = 5000;  // every pixel below the chosen range
    displayRecords[0].rangeHigh = 6000;
    QString warning;
    EveryPump watch([&] {
        // The text is copied out because the box is gone after the load. With no box up, warning
        // keeps what was last read.
        if (QDialog *box = platform.progressBox()) warning = ProgressText(box, kProgressWarning);
        return warning == "WARNING: BAD PIXEL RANGE";
    });
    platform.chooserAnswers.push_back(dir.File("low.fit"));
    window->menuAction(kCmdOpen)->trigger();
    EXPECT_EQ(warning, "WARNING: BAD PIXEL RANGE");
    // The warning does not stop the load, which still fills the slot.
    EXPECT_EQ(imageRecords[0].loaded, 1);
}

}  // namespace

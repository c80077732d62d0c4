// The wheel, drags and keys in the image window, and where a small picture sits.
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include "support/fits_fixture.h"
#include "display/colors.h"
#include "ui/commandids.h"
#include "ui/cursorreadout.h"
#include "ui/imagewindow.h"
#include "ui/qt/image_window.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

namespace {

// Sends a wheel event straight to the widget, handled before this returns. Qt counts the angle in
// eighths of a degree: 120 is one notch of a common wheel, positive away from the user, and 60 is
// half a notch.
void Wheel(QWidget *w, QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The bitmap pixel the window shows at a point, as a click there would select it.
QPoint PixelAt(const DisplayRecord &d, QPoint at) {
    // Asks the program's own mapping, so the tests compare pixels and need not work out origin and
    // zoom themselves.
    int32_t x = 0, y = 0;
    PixelUnderPoint(d, at.x(), at.y(), &x, &y);
    return QPoint(x, y);
}

}  // namespace

TEST_F(QtViewer, TheWheelZoomsByMenuStepsAboutThePointUnderThePointer) {
    Start();
    GiveBitmap(1024, 1024);
    ImageWindow *image = window->imageWindow();
    const DisplayRecord &d = displayRecords[0];
    // A point off the middle, since a zoom about the view's centre would pass unnoticed if the
    // pointer stood there.
    const QPoint at(image->width() / 4, image->height() / 3);
    const QPoint before = PixelAt(d, at);
    Wheel(image, at, 120);
    Settle();
    // A positive zoom is an enlargement, 2 for 200 %. A negative one is a reduction, -4 for 25 %.
    EXPECT_EQ(d.zoom, 2);
    EXPECT_TRUE(window->menuAction(kCmdZoom200)->isChecked());
    const QPoint after = PixelAt(d, at);
    // One pixel of play is allowed: at 200 % a bitmap pixel covers two screen points, so a centre
    // in whole pixels cannot always keep the point exactly.
    EXPECT_LE(std::abs(after.x() - before.x()), 1);
    EXPECT_LE(std::abs(after.y() - before.y()), 1);
    // 512 is half of 1024, the centre the bitmap had before the zoom.
    EXPECT_NE(d.centreX, 512);  // off-centre: the view moved to keep the point

    // Half notches add up; out past 25 % stays there.
    Wheel(image, at, 60);
    Settle(0);
    EXPECT_EQ(d.zoom, 2);
    // 60 + 60 makes the full 120, so only this second half notch takes the zoom from 2 to 4.
    Wheel(image, at, 60);
    Settle(0);
    EXPECT_EQ(d.zoom, 4);
    for (int k = 0; k < 8; ++k) Wheel(image, at, -120);
    Settle();
    EXPECT_EQ(d.zoom, -4);
    EXPECT_EQ(d.fitShown, 0);  // nothing selected on the way
}

TEST_F(QtViewer, MiddleAndShiftDragsPanWithoutSelecting) {
    Start();
    GiveBitmap(1024, 1024);
    ImageWindow *image = window->imageWindow();
    const DisplayRecord &d = displayRecords[0];
    struct Case {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"middle", Qt::MiddleButton, Qt::NoModifier},
                          {"shift and left", Qt::LeftButton, Qt::ShiftModifier}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These are copies, as d refers to the live record and changes during the drag. The second
        // case starts from where the first one left the view.
        const int16_t x = d.centreX, y = d.centreY;
        const QPoint from(200, 200);
        QTest::mousePress(image, c.button, c.modifiers, from);
        QTest::mouseMove(image, from + QPoint(40, 25));
        QTest::mouseRelease(image, c.button, c.modifiers, from + QPoint(40, 25));
        Settle(0);
        // Dragging 40 to the right brings columns further left to the centre: from 512 it goes to
        // 472.
        EXPECT_EQ(d.centreX, x - 40);  // the picture follows the pointer
        // Bitmap rows count upwards, so pulling the picture down by 25 raises the centre row by
        // 25, for example from 512 to 537.
        EXPECT_EQ(d.centreY, y + 25);
        EXPECT_EQ(image->horizontalBar()->value(), d.centreX);
        EXPECT_EQ(d.fitShown, 0);
    }
    // Shows that fitShown does change on a selection, which gives the zero checks in the loop
    // their meaning.
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(d.fitShown, 1);  // a plain click still selects
}

TEST_F(QtViewer, ArrowAndPageKeysScrollAsTheBarsDo) {
    Start();
    GiveBitmap(2048, 2048);  // pages stay clear of the limits
    ImageWindow *image = window->imageWindow();
    const DisplayRecord &d = displayRecords[0];
    struct Case {
        int key;
        int dx, dy;
    };
    // A dx of 1 or a dy of -1 is not a distance but a mark for one page, worked out in the loop
    // from the drawn size. The other entries are steps in pixels, with dy positive upwards.
    const Case cases[] = {{Qt::Key_Right, 15, 0}, {Qt::Key_Left, -15, 0},    {Qt::Key_Up, 0, 15},
                          {Qt::Key_Down, 0, -15}, {Qt::Key_PageDown, 0, -1}, {Qt::Key_End, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const int16_t fromX = d.centreX, fromY = d.centreY;
        QTest::keyClick(image, Qt::Key(c.key));
        Settle(0);
        // A page is half the view.
        const int dx = c.dx == 1 ? drawnWidth / 2 : c.dx,
                  dy = c.dy == -1 ? -(drawnHeight / 2) : c.dy;
        EXPECT_EQ(d.centreX, fromX + dx);
        EXPECT_EQ(d.centreY, fromY + dy);
    }
    // The bar counts from the top and centreY from the bottom. With a height of 2048 and centreY
    // 1000 the bar stands at 1048.
    EXPECT_EQ(image->verticalBar()->value(), d.bitmapHeight - d.centreY);
}

TEST_F(QtViewer, ASmallPictureSitsMiddleOfTheRoomOnADarkerSurround) {
    Start();
    GiveBitmap(64, 48);
    ImageWindow *image = window->imageWindow();
    const DisplayRecord &d = displayRecords[0];
    // The room is the client area less what lies left of and above the view. In a room 700 wide a
    // picture 64 wide starts (700 - 64) / 2 = 318 past viewLeft.
    const int roomW = d.clientWidth - d.viewLeft, roomH = d.clientHeight - d.viewTop;
    EXPECT_EQ(image->x(), d.viewLeft + (roomW - image->width()) / 2);
    EXPECT_EQ(image->y(), d.viewTop + (roomH - image->height()) / 2);
    // At the default brightness and contrast the brightest level is grey 240; the room
    // round the picture is far darker, with a lighter frame at the picture's edge.
    QImage client = window->clientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A point near the lower left corner of the room, well clear of a picture 48 high in its
    // middle.
    const QRgb surround = client.pixel(d.viewLeft + 5, client.height() - 5);
    EXPECT_LT(qGray(surround), 100);
    EXPECT_GT(qGray(client.pixel(image->x() - 1, image->y() + 10)), qGray(surround) + 40);
    displayRecords[0].brightness = displayRecords[0].contrast = 127;
    // The record was changed directly, so the repaint is asked for here and Settle lets it happen
    // before the grab.
    image->update();
    Settle();
    int brightest = 0;
    const QImage shown = GrabImage();
    for (int yy = 0; yy < shown.height(); ++yy)
        for (int xx = 0; xx < shown.width(); ++xx)
            brightest = std::max(brightest, qGray(shown.pixel(xx, yy)));
    EXPECT_GE(brightest - qGray(surround), 150);
}

TEST_F(QtViewer, TheStatusBarFollowsThePointerOncePerFrame) {
    TempDir dir;
    // A linear sky: pixel (100, 75), counted from 1, lies at RA 150 and DEC 30, and each pixel is
    // a thousandth of a degree.
    const std::vector<std::string> sky = {
        StringCard("CTYPE1", "RA---TAN"), RealCard("CRVAL1", 150),          RealCard("CRPIX1", 100),
        RealCard("CDELT1", -0.001),       StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL2", 30),
        RealCard("CRPIX2", 75),           RealCard("CDELT2", 0.001)};
    WriteBytes(dir.File("sky.fit"), MakeFits(
                                        -32, {200, 150}, [](long long i) { return i * 0.5; }, sky));
    Start(dir.File("sky.fit").c_str());
    ImageWindow *image = window->imageWindow();
    const DisplayRecord &d = displayRecords[0];
    for (QPoint at :
         {QPoint(10, 20), QPoint(150, 100), QPoint(1, 1)}) {  // (0, 0) means the middle to QTest
        SCOPED_TRACE(at.x());
        QTest::mouseMove(image, at);
        Settle(40);
        int32_t x = 0, y = 0;
        PixelUnderPoint(d, at.x(), at.y(), &x, &y);
        const std::string line = window->statusBar()->currentMessage().toStdString();
        // The expected line is made by the program's own function, so this checks that the bar
        // shows the pixel under the pointer. The next two checks hold parts of the wording itself.
        EXPECT_EQ(line, CursorReadoutLine(d, imageRecords[0], x, y));
        // rfind with position 0 can match only at the start, so a result of 0 means that the line
        // begins with this text. The shown pixel counts from 1.
        EXPECT_EQ(line.rfind(Format("Pixel (%d,%d)  value=", x + 1, y + 1), 0), 0u) << line;
        EXPECT_NE(line.find("  RA  "), std::string::npos) << line;
    }
    EXPECT_EQ(d.fitShown, 0);  // hovering selects nothing

    // A burst of moves inside one frame makes one update, of the last point.
    int updates = 0;
    // Connected only after the moves above have settled, so their messages are not counted.
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, [&updates] { ++updates; });
    for (int k = 0; k < 40; ++k) {
        // The 40 events go out with no pass of the event loop between them. The last has k = 39,
        // at x = 20 + 39 = 59, the point whose readout is expected below.
        QMouseEvent move(QEvent::MouseMove, QPointF(20 + k, 30),
                         image->mapToGlobal(QPointF(20 + k, 30)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(image, &move);
    }
    Settle(40);
    EXPECT_EQ(updates, 1);
    int32_t x = 0, y = 0;
    PixelUnderPoint(d, 59, 30, &x, &y);
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              CursorReadoutLine(d, imageRecords[0], x, y));

    // Leaving the image has to empty the bar, or the last pixel's readout would stay there.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(image, &leave);
    Settle(40);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(QtViewer, AColourBarUnderThePictureShowsItsLevelsInTheShownColours) {
    TempDir dir;
    WriteBytes(dir.File("ramp.fit"),
               MakeFits(-32, {300, 200}, [](long long i) { return double(i % 300); }));
    Start(dir.File("ramp.fit").c_str());
    ASSERT_EQ(imageRecords[0].loaded, 1);
    Settle();
    QWidget *bar = window->clientArea()->findChild<QWidget *>("colorBar");
    // The bar is used through this pointer from here on, so the test stops if it was not found.
    ASSERT_TRUE(bar && bar->isVisible());
    ImageWindow *image = window->imageWindow();
    EXPECT_GE(bar->y(), image->geometry().bottom());
    EXPECT_GE(bar->width(), 240);
    const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Its ends are the lowest and the highest level as the picture shows them (grey 2 x
    // index of the entry that brightness and contrast 127 give).
    const QRgb left = shown.pixel(2, 3), right = shown.pixel(shown.width() - 3, 3);
    EXPECT_LT(qGray(left), 20);
    EXPECT_GT(qGray(right), 200);
    // Brighter colours show in the bar as in the picture.
    displayRecords[0].brightness = 200;
    // The table gets the same 200 that was stored in the record. The low end of the bar must then
    // be over 50 grey levels lighter than the value kept in left.
    ApplyColorTable(displayRecords[0].dibSlot, 200, 127, 128, displayRecords[0].red,
                    displayRecords[0].green, displayRecords[0].blue, ViewerImageWindow(),
                    &::palette);
    Settle();
    EXPECT_GT(qGray(bar->grab().toImage().pixel(2, 3)), qGray(left) + 50);
}

// At 100 % one bitmap pixel is one pixel of the screen, whatever its scale: the test command
// runs this at the screen's scale and again at QT_SCALE_FACTOR=2.
#include <QTest>

#include "ui/qt/image_window.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

class HiDpi : public QtViewer {};

TEST_F(HiDpi, OneHundredPercentIsOneBitmapPixelToADevicePixel) {
    Start();
    GiveBitmap(64, 48);
    ImageWindow *image = window->imageWindow();
    const double ratio = image->devicePixelRatioF();
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    if (!asked.isEmpty()) {
        EXPECT_DOUBLE_EQ(ratio, asked.toDouble());
    }
    const DisplayRecord &d = displayRecords[0];
    EXPECT_EQ(d.viewWidth, 64);  // the whole bitmap, counted in device pixels
    EXPECT_EQ(d.viewHeight, 48);
    QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shown.width(), 64);
    ASSERT_GE(shown.height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(shown.pixel(x, y),
                      qRgb(2 * IndexAt(x, 47 - y), 2 * IndexAt(x, 47 - y), 2 * IndexAt(x, 47 - y)))
                << x << "," << y;
    // A click selects the pixel shown under it.
    const QPoint at(13, 9);  // logical
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(d.cursorX, int(at.x() * ratio));
    EXPECT_EQ(d.cursorY, 47 - int(at.y() * ratio));
}

/*
 * Shows the current slot's bitmap with two scroll bars, and turns scrolls, drags, clicks, wheel
 * turns and keys into calls of the layout and navigation rules. Those rules count device pixels
 * while Qt reports logical ones, so points are converted on the way in and rectangles on the way
 * out. Place puts a computed layout into the widget and its bars, and paintEvent draws from the
 * shared display record as it stands at that moment. settingBars_ tells values set by the code
 * from values set by the user.
 */
#include "ui/qt/image_window.h"

#include <cmath>

#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include "display/colors.h"
#include "fits/imageslots.h"
#include "pixels/slots.h"
#include "ui/cursorreadout.h"
#include "ui/menustate.h"
#include "ui/navigation.h"
#include "ui/qt/pictures.h"
#include "ui/viewer.h"

namespace {

int16_t ScrollCode(int action) {
    // The vertical names serve both bars: BarAction hands the same code to the horizontal rule.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    default: return SB_THUMBTRACK;  // dragging: nothing until the thumb is let go
    }
}

}  // namespace

// The layout rules count device pixels, so that 100 % is one image pixel to one pixel of the
// screen whatever its scale; the widget's own places are logical pixels.
double DeviceRatio(const QWidget *w) { return w ? w->devicePixelRatioF() : 1.0; }
// Rounds to the nearest pixel, halves away from zero: 101 logical pixels at a ratio of 1.5 are
// 151.5 and become 152.
int ToDevice(double logical, double ratio) {
    return static_cast<int>(std::lround(logical * ratio));
}
// Several device sizes can share one logical size: at 1.5 both 151 and 152 give 101, so a trip
// there and back need not return the same number.
int ToLogical(int device, double ratio) { return static_cast<int>(std::lround(device / ratio)); }

ImageWindow::ImageWindow(QWidget *parent)
    : QWidget(parent), hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName("Image");
    // Qt does not clear the widget before a paint, so paintEvent must cover the whole of rect()
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(NebuliteCursor());
    setFocusPolicy(Qt::StrongFocus);  // the keys scroll it
    setMouseTracking(true);           // the status bar follows the pointer
    // A right click here is the point fit: the client area's Toolbar menu must not follow it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    for (QScrollBar *bar : {hBar_, vBar_}) {
        bar->setTracking(false);  // the thumb's value counts when it is let go
        bar->setSingleStep(15);
        bar->hide();
        bool vertical = bar == vBar_;
        // Qt emits actionTriggered after proposing a slider position but before making it the
        // value, so BarAction can still replace the proposal; valueChanged then follows if the
        // value differs.
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, vertical](int action) { BarAction(vertical, action); });
        connect(bar, &QScrollBar::valueChanged, this,
                [this, vertical](int value) { BarValue(vertical, value); });
    }
    // The frame is registered under this widget's own pointer, so the destructor has to withdraw
    // it before the pointer goes stale.
    RegisterImageWindowFrame(ref(), this);
    setGeometry(0, 0, 100, 100);
}

ImageWindow::~ImageWindow() { UnregisterImageWindowFrame(ref()); }

// One extent of the style serves both bars; a null pointer means that the caller does not want
// that one.
void ImageWindow::ScrollBarMetrics(int16_t *vBar, int16_t *hBar) {
    int extent = ToDevice(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this),
                          DeviceRatio(this));
    if (vBar) *vBar = static_cast<int16_t>(extent);
    if (hBar) *hBar = static_cast<int16_t>(extent);
}

void ImageWindow::EraseMainWindow() {
    if (parentWidget()) parentWidget()->update();
}

void ImageWindow::Place(const ImageWindowLayout &l) {
    const double r = DeviceRatio(this);
    setGeometry(ToLogical(l.x, r), ToLogical(l.y, r), ToLogical(l.width, r),
                ToLogical(l.height, r));
    // setRange and setValue emit valueChanged when the value changes. Without the flag BarValue
    // would take that for a scroll by the user and scroll the image in the middle of its own
    // layout.
    settingBars_ = true;
    hBar_->setRange(l.hMin, l.hMax);
    vBar_->setRange(l.vMin, l.vMax);
    // The thumb's length shows the view's share of the bitmap (twice the half view).
    hBar_->setPageStep(std::max(1, 2 * l.hMin));
    // A vMin of 150 gives a page of 300; a vMin of 0 still gives 1.
    vBar_->setPageStep(std::max(1, 2 * l.vMin));
    hBar_->setValue(l.hPos);
    vBar_->setValue(l.vPos);
    settingBars_ = false;
    // A range of a single value hides its bar.
    hBar_->setVisible(l.hMin < l.hMax);
    vBar_->setVisible(l.vMin < l.vMax);
    // Comes after the visibility is settled, because each bar's length depends on whether the
    // other one is hidden.
    PlaceBars();
    // The colour bar follows the picture's place.
    if (ViewerWindows *w = InstalledViewerWindows()) w->EraseImageWindow();
    else update();
}

void ImageWindow::PlaceBars() {
    const int thick = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // isHidden tells the bar's own state even while the window itself is not on the screen yet,
    // when isVisible would be false for both. With both bars shown, 16 thick in a window of 100 by
    // 100, each is 84 long and the corner stays free.
    bool h = !hBar_->isHidden(), v = !vBar_->isHidden();
    hBar_->setGeometry(0, height() - thick, width() - (v ? thick : 0), thick);
    vBar_->setGeometry(width() - thick, 0, thick, height() - (h ? thick : 0));
}

void ImageWindow::BarAction(bool vertical, int action) {
    int16_t code = ScrollCode(action);
    int32_t pos = 0;
    DisplayRecord &d = CurrentDisplay();
    int16_t moved = vertical ? ScrollImageVertical(&d, code, 0, &pos)
                             : ScrollImageHorizontal(&d, code, 0, &pos);
    // With no move reported, the position Qt proposed stands and reaches BarValue as an ordinary
    // value.
    if (!moved) return;
    (vertical ? vBar_ : hBar_)->setSliderPosition(pos);
    update();
}

void ImageWindow::BarValue(bool vertical, int value) {
    if (settingBars_) return;
    DisplayRecord &d = CurrentDisplay();
    // The vertical bar counts against centreY: in a bitmap 1000 high a centreY of 300 is the bar
    // value 700.
    int current = vertical ? d.bitmapHeight - d.centreY : d.centreX;
    if (value == current) return;  // a step already made by BarAction
    int32_t pos = 0;
    if (vertical) ScrollImageVertical(&d, SB_THUMBPOSITION, value, &pos);
    else ScrollImageHorizontal(&d, SB_THUMBPOSITION, value, &pos);
    // The rule may settle on another position than the one asked for. The bar then follows it,
    // guarded so that the correction does not come back as a new scroll.
    if (pos != value) {
        settingBars_ = true;
        (vertical ? vBar_ : hBar_)->setValue(pos);
        settingBars_ = false;
    }
    update();
}

void ImageWindow::paintEvent(QPaintEvent *) {
    DisplayRecord &d = CurrentDisplay();
    const ImageRecord &record = CurrentRecord();
    // The colours of this very paint; asking for another paint here would never end.
    ApplyColorTableForPaint(d.dibSlot, d.brightness, d.contrast, d.colorCount, d.red, d.green,
                            d.blue, ref(), &::palette);
    QPainter painter(this);
    painter.fillRect(rect(), Background());
    // A slot without a bitmap, a record not loaded and a null from MemLock all lead to the text
    // instead of the picture.
    const uint8_t *dib = d.dibSlot && record.loaded
                             ? static_cast<const uint8_t *>(MemLock(d.dibSlot))
                             : nullptr;
    if (dib) {
        PaintRegion region = PlanImagePaint(&d);
        // Only the view is converted: the picture costs what the window shows.
        QImage picture(region.dstWidth, region.dstHeight, QImage::Format_RGB32);
        // The image is sized in device pixels. Telling it the ratio makes drawImage map them one
        // to one: at 2, an image 800 wide covers 400 logical pixels without scaling.
        picture.setDevicePixelRatio(DeviceRatio(this));
        RenderPaintRegion(dib, d.bitmapWidth, d.bitmapHeight, region, Background().rgb(),
                          reinterpret_cast<uint32_t *>(picture.bits()), picture.bytesPerLine() / 4);
        // The picture has its own pixels by now, so the bitmap can be released before drawing.
        MemUnlock(d.dibSlot);
        painter.drawImage(0, 0, picture);
    } else {
        const double r = DeviceRatio(this);
        QRect view(0, 0, ToLogical(d.viewWidth, r), ToLogical(d.viewHeight, r));
        painter.fillRect(view, Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(view, Qt::AlignHCenter | Qt::AlignTop,
                         currentSlot == otherSlot ? "Open FITS file to load image"
                                                  : "No image copied to blink");
    }
    painter.end();
    SetTitle(ViewerMainWindow(), d.fileTitle);
    // The readout and the colour bar follow the picture.
    if (ViewerWindows *w = InstalledViewerWindows()) w->EraseControlPanel();
    // The colour bar is a sibling, looked up by object name among the parent's direct children;
    // without a parent or a bar nothing happens.
    if (QWidget *bar = parentWidget()
                           ? parentWidget()->findChild<QWidget *>("colorBar",
                                                                  Qt::FindDirectChildrenOnly)
                           : nullptr)
        bar->update();
}

void ImageWindow::mousePressEvent(QMouseEvent *event) {
    const QPoint at = DevicePoint(event->position());
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton &&
                      (event->modifiers() & Qt::ShiftModifier));
    if (pan) {
        const DisplayRecord &d = CurrentDisplay();
        // The centre and the pointer at the press are kept for the whole drag, and each move is
        // measured from them, so rounding does not add up from move to move.
        panning_ = true;
        panFrom_ = at;
        panCentreX_ = d.centreX;
        panCentreY_ = d.centreY;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        ImageLeftButton(static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()));
    } else if (event->button() == Qt::RightButton) {
        ImageRightButton(static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()));
    }
}

void ImageWindow::mouseMoveEvent(QMouseEvent *event) {
    hoverAt_ = DevicePoint(event->position());
    if (panning_) {
        const QPoint delta = hoverAt_ - panFrom_;
        ImagePan(panCentreX_, panCentreY_, delta.x(), delta.y());
    }
    QueueHover();
}

void ImageWindow::leaveEvent(QEvent *) {
    // This point fails the view test in ShowHover, which empties the status line.
    hoverAt_ = QPoint(-1, -1);
    QueueHover();
}

// Limits the readout to about one a frame with a single pending timer. At 60 Hz a frame is 16 ms:
// if the last readout was 10 ms ago the timer waits 6, and after 40 ms it waits 0. The pointer is
// read when the timer fires, so moves in between cost nothing and the latest place counts.
void ImageWindow::QueueHover() {
    if (hoverQueued_) return;
    hoverQueued_ = true;
    const qreal rate = screen() && screen()->refreshRate() > 0 ? screen()->refreshRate() : 60.0;
    const qint64 frame = static_cast<qint64>(1000.0 / rate);
    const qint64 wait = lastHover_.isValid() ? std::max<qint64>(0, frame - lastHover_.elapsed())
                                             : 0;
    // With this as the context object, the timer's call is dropped if the widget is destroyed
    // first.
    QTimer::singleShot(static_cast<int>(wait), this, [this] {
        hoverQueued_ = false;
        lastHover_.start();
        ShowHover();
    });
}

void ImageWindow::ShowHover() {
    auto *main = qobject_cast<QMainWindow *>(window());
    if (!main) return;
    const DisplayRecord &d = CurrentDisplay();
    const ImageRecord &record = imageRecords[currentSlot == 1 ? 1 : 0];
    std::string line;
    // The limits are the view's size in device pixels, so the bars and the margin beyond it count
    // as outside.
    const bool inView = hoverAt_.x() >= 0 && hoverAt_.y() >= 0 && hoverAt_.x() < d.viewWidth &&
                        hoverAt_.y() < d.viewHeight;
    if (inView && d.dibSlot) {
        int32_t x = 0, y = 0;
        PixelUnderPoint(d, hoverAt_.x(), hoverAt_.y(), &x, &y);
        line = CursorReadoutLine(d, record, x, y);
    }
    const QString text = QString::fromStdString(line);
    if (main->statusBar()->currentMessage() != text) main->statusBar()->showMessage(text);
}

void ImageWindow::mouseReleaseEvent(QMouseEvent *) {
    // Letting go of any button ends the pan.
    if (!panning_) return;
    panning_ = false;
    setCursor(NebuliteCursor());
}

void ImageWindow::wheelEvent(QWheelEvent *event) {
    // A notch is 120 eighths of a degree; finer wheels add up to notches.
    wheelRemainder_ += event->angleDelta().y();
    // Division truncates towards zero, so both directions behave alike: 150 gives one step and
    // keeps 30, -150 gives -1 and keeps -30.
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        const QPoint at = DevicePoint(event->position());
        WheelZoom(steps, at.x(), at.y());
    }
    event->accept();
}

void ImageWindow::keyPressEvent(QKeyEvent *event) {
    struct KeyName {
        int key;
        NavigationKey nav;
    };
    static const KeyName keys[] = {
        {Qt::Key_Left, NavigationKey::Left},     {Qt::Key_Right, NavigationKey::Right},
        {Qt::Key_Up, NavigationKey::Up},         {Qt::Key_Down, NavigationKey::Down},
        {Qt::Key_PageUp, NavigationKey::PageUp}, {Qt::Key_PageDown, NavigationKey::PageDown},
        {Qt::Key_Home, NavigationKey::Home},     {Qt::Key_End, NavigationKey::End}};
    // With Ctrl or Alt held the key goes on to QWidget unhandled; Shift makes no difference.
    for (const KeyName &k : keys)
        if (event->key() == k.key &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            ImageKeyScroll(k.nav);
            event->accept();
            return;
        }
    QWidget::keyPressEvent(event);
}

// Floors instead of rounding, since a point belongs to the pixel that contains it: 10.5 at a ratio
// of 1.5 is 15.75 and lies in pixel 15. A point just left of the widget gives -1, not 0, and so
// stays outside the view.
QPoint ImageWindow::DevicePoint(const QPointF &logical) const {
    const double r = DeviceRatio(this);
    return QPoint(static_cast<int>(std::floor(logical.x() * r)),
                  static_cast<int>(std::floor(logical.y() * r)));
}

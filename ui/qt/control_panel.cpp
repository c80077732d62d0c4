/*
 * Shows brightness and contrast bars with a readout, and passes what the user does on to the
 * shared scroll and layout rules. The display record of the current slot holds the true values;
 * the bars only mirror them. Steps arrive through BarAction and finished drags through BarValue,
 * and both end in ControlPanelScroll. Invalidate queues a Rebuild, which renews labels and readout
 * from the record, and PanelClient then draws the stored readout. The outer widget paints the
 * border and caption and handles dragging.
 */
#include "ui/qt/control_panel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "fits/imageslots.h"
#include "ui/controlpanel.h"
#include "ui/imagewindow.h"
#include "ui/qt/image_window.h"
#include "ui/qt/pictures.h"
#include "ui/viewer.h"

namespace {

constexpr int kBorder = 1;

// Translates a Qt slider action into a scroll code. SB_THUMBTRACK stands for whatever is not a
// step, such as a drag in progress, and BarAction ignores it.
int16_t BarCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINELEFT;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINERIGHT;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGELEFT;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGERIGHT;
    case QAbstractSlider::SliderToMinimum: return SB_LEFT;
    case QAbstractSlider::SliderToMaximum: return SB_RIGHT;
    default: return SB_THUMBTRACK;
    }
}

}  // namespace

// The client area: draws the readout under the bars.
class PanelClient : public QWidget {
public:
    PanelClient(ControlPanel *panel) : QWidget(panel), panel_(panel) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(Qt::black);
        for (const ReadoutLine &line : panel_->readout_.lines) {
            int y = ReadoutLineY(height() + 1, lineHeight, line.row);
            p.drawText(QRect(panelCharWidth, y, width() - panelCharWidth, lineHeight),
                       Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(line.text));
        }
    }
    void resizeEvent(QResizeEvent *) override {
        ControlPanelLayout l = LayoutControlPanel();
        // Both arrays list the widgets in the same order, since the loop pairs them by index.
        const PanelRect rects[] = {l.brightnessLabel, l.brightnessBar, l.contrastLabel,
                                   l.contrastBar};
        QWidget *widgets[] = {panel_->labels_[0], panel_->bars_[0], panel_->labels_[1],
                              panel_->bars_[1]};
        for (int k = 0; k < 4; ++k)
            widgets[k]->setGeometry(rects[k].x, rects[k].y, rects[k].width, rects[k].height);
    }

private:
    ControlPanel *panel_;
};

ControlPanel::ControlPanel(QWidget *parent) : QWidget(parent), client_(new PanelClient(this)) {
    setObjectName("DisplayControl");
    setWindowTitle(kControlPanelCaption);
    QFontMetrics fm(font());
    // These two are shared with the layout and readout code, so they are set from the panel's font
    // before anything is placed or painted.
    panelCharWidth = static_cast<int16_t>(AverageCharWidth(fm));
    lineHeight = static_cast<int16_t>(fm.lineSpacing());
    for (int k = 0; k < 2; ++k) {
        labels_[k] = new QLabel(client_);
        labels_[k]->setAlignment(Qt::AlignCenter);
        bars_[k] = new QScrollBar(Qt::Horizontal, client_);
        bars_[k]->setRange(0, 255);
        bars_[k]->setSingleStep(1);
        bars_[k]->setPageStep(15);
        // Without tracking, valueChanged comes once when the thumb is released instead of at each
        // move of a drag.
        bars_[k]->setTracking(false);
        bars_[k]->setFocusPolicy(Qt::TabFocus);
        connect(bars_[k], &QScrollBar::actionTriggered, this,
                [this, k](int a) { BarAction(k, a); });
        connect(bars_[k], &QScrollBar::valueChanged, this, [this, k](int v) { BarValue(k, v); });
    }
    labels_[0]->setObjectName("brightnessLabel");
    labels_[1]->setObjectName("contrastLabel");
    bars_[0]->setObjectName("brightness");
    bars_[1]->setObjectName("contrast");
    labels_[0]->setText(QString::fromStdString(BrightnessLabel(127)));
    labels_[1]->setText(QString::fromStdString(ContrastLabel(127)));
    SetBars(127, 127);
    setGeometry(0, 0, 100, 100);
}

int ControlPanel::CaptionHeight() const { return fontMetrics().height() + 4; }

void ControlPanel::SetBars(int16_t brightness, int16_t contrast) {
    // setValue emits valueChanged before it returns; the flag makes BarValue drop those signals,
    // so setting the bars from code is not taken for user input.
    settingBars_ = true;
    bars_[0]->setValue(brightness);
    bars_[1]->setValue(contrast);
    settingBars_ = false;
}

// Qt emits actionTriggered after it has worked out its own new position but before it applies it,
// so the position can still be replaced here by the one StepColorBar computes from the record.
void ControlPanel::BarAction(int bar, int action) {
    int16_t code = BarCode(action);
    if (code == SB_THUMBTRACK) return;
    DisplayRecord &d = CurrentDisplay();
    int16_t next = 0;
    if (!StepColorBar(bar == 0 ? d.brightness : d.contrast, code, 0, &next)) return;
    bars_[bar]->setSliderPosition(next);  // what Qt sets when the action ends
    ControlPanelScroll(static_cast<int16_t>(bar), code, 0);
}

void ControlPanel::BarValue(int bar, int value) {
    // Handles the end of a drag: with the record at 127 and the thumb released at 200, it reports
    // SB_THUMBPOSITION with 200. The bars' range of 0 to 255 keeps the cast to int16_t exact.
    if (settingBars_) return;
    const DisplayRecord &d = CurrentDisplay();
    if (value == (bar == 0 ? d.brightness : d.contrast)) return;  // a step of BarAction
    ControlPanelScroll(static_cast<int16_t>(bar), SB_THUMBPOSITION, static_cast<int16_t>(value));
}

void ControlPanel::Invalidate() {
    // Several calls before events run lead to a single Rebuild.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Rebuild, so that an Invalidate made during it queues another pass instead
        // of being lost.
        rebuildQueued_ = false;
        Rebuild();
    });
}

void ControlPanel::Rebuild() {
    int slot = CurrentSlotIndex();
    DisplayRecord &d = displayRecords[slot];
    ImageRecord &record = imageRecords[slot];
    QString b = QString::fromStdString(BrightnessLabel(d.brightness));
    QString c = QString::fromStdString(ContrastLabel(d.contrast));
    if (labels_[0]->text() != b) labels_[0]->setText(b);
    if (labels_[1]->text() != c) labels_[1]->setText(c);
    // Taken before BuildReadout, which may read a pixel and clear record.loaded; the comparison
    // below detects that change.
    int16_t wasLoaded = record.loaded;
    readout_ = BuildReadout(ref(), &d, &record, outputEquinox);
    client_->update();
    update();
    // A pixel that could not be read leaves the slot without an image to show.
    if (wasLoaded && !record.loaded)
        if (ViewerWindows *w = InstalledViewerWindows()) w->EraseImageWindow();
}

void ControlPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, so the frame is
    // made smaller to keep its right and bottom edges visible.
    QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    QRect caption(kBorder, kBorder, width() - 2 * kBorder, CaptionHeight());
    p.fillRect(caption, palette().color(QPalette::Active, QPalette::Highlight));
    p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    p.drawText(caption, Qt::AlignCenter, windowTitle());
    p.setPen(Qt::black);
    p.drawRect(frame);
}

void ControlPanel::resizeEvent(QResizeEvent *) {
    // In a 100 x 100 panel with a font 16 high, the caption takes 20, top is 21 and the client
    // area is 98 x 78.
    int top = kBorder + CaptionHeight();
    client_->setGeometry(kBorder, top, width() - 2 * kBorder, height() - top - kBorder);
}

void ControlPanel::mousePressEvent(QMouseEvent *event) {
    QPoint at = event->position().toPoint();
    // Presses that the client area does not handle are passed up to this widget, so the height
    // test is what limits dragging to the caption.
    if (event->button() != Qt::LeftButton || at.y() > kBorder + CaptionHeight()) return;
    dragging_ = true;
    dragOffset_ = at;
    raise();
}

void ControlPanel::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_ || !parentWidget()) return;
    // Keeps the gripped point under the pointer. A panel at (50, 40) gripped at (10, 5), with the
    // pointer now at (30, 5) inside it, goes to (80, 45) - (10, 5) = (70, 40).
    QPoint to = mapToParent(event->position().toPoint()) - dragOffset_;
    if (to == pos()) return;
    move(to);
    raise();
    // The client area's left edge, inside the border, in the main window's client area.
    const double r = DeviceRatio(this);  // the layout counts device pixels
    // Sent after move, because x() must already be the new position.
    ControlPanelMoved(static_cast<int16_t>(ToDevice(x() + kBorder, r)),
                      static_cast<int16_t>(ToDevice(parentWidget()->width(), r)),
                      static_cast<int16_t>(ToDevice(parentWidget()->height(), r)));
    Invalidate();
}

void ControlPanel::mouseReleaseEvent(QMouseEvent *) { dragging_ = false; }

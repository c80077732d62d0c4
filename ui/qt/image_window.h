// ui/qt/image_window.h: the image window: the current slot's bitmap, its two scroll bars
// and its mouse buttons. The geometry comes from ui/imagewindow.h; this widget only
// applies it.
#pragma once
#include <QElapsedTimer>
#include <QWidget>

#include "ui/imagewindow.h"

class QScrollBar;

// The widget's device pixels per logical pixel, and the conversions, rounded.
double DeviceRatio(const QWidget *widget);
int ToDevice(double logical, double ratio);
int ToLogical(int device, double ratio);

class ImageWindow : public QWidget, public ImageWindowFrame {
public:
    explicit ImageWindow(QWidget *parent);
    ~ImageWindow() override;

    WindowRef ref() { return static_cast<QWidget *>(this); }
    QScrollBar *horizontalBar() const { return hBar_; }
    QScrollBar *verticalBar() const { return vBar_; }

    // ImageWindowFrame
    void ScrollBarMetrics(int16_t *vBar, int16_t *hBar) override;
    void EraseMainWindow() override;
    void Place(const ImageWindowLayout &layout) override;

    // The grey of the window's background, outside the picture.
    static QColor Background() { return QColor(192, 192, 192); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Left: selects; right: fits; middle, or left with Shift: starts a pan.
    void mousePressEvent(QMouseEvent *event) override;
    // Pans, or puts the line about the pixel under the pointer into the main window's
    // status bar, at most once a frame of the screen.
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Zooms through the Zoom menu's steps about the point under the pointer.
    void wheelEvent(QWheelEvent *event) override;
    // Arrows, Page Up and Down, Home and End scroll as the bars do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BarAction(bool vertical, int action);
    void BarValue(bool vertical, int value);
    void PlaceBars();
    void QueueHover();
    // A point of the widget in device pixels, the pixels the layout rules count.
    QPoint DevicePoint(const QPointF &logical) const;
    void ShowHover();

    QScrollBar *hBar_;
    QScrollBar *vBar_;
    bool settingBars_ = false;
    int wheelRemainder_ = 0;  // eighths of a degree not yet a whole notch
    bool panning_ = false;
    QPoint panFrom_;
    int32_t panCentreX_ = 0, panCentreY_ = 0;
    QPoint hoverAt_{-1, -1};  // the pointer, (-1, -1) when it is elsewhere
    bool hoverQueued_ = false;
    QElapsedTimer lastHover_;
};

// ui/qt/control_panel.h: the display control panel "Display Control": a small captioned
// child window with the brightness and contrast bars and the seven-line readout. Its rules
// are ui/controlpanel.h and ui/readout.h; this widget applies them and can be dragged by
// its caption.
#pragma once
#include <QWidget>

#include "platform/platform.h"
#include "ui/readout.h"

class QLabel;
class QScrollBar;

class ControlPanel : public QWidget {
public:
    explicit ControlPanel(QWidget *parent);

    WindowRef ref() { return static_cast<QWidget *>(this); }
    // The area inside the caption and the border, where labels, bars and readout live.
    QWidget *client() const { return client_; }
    QScrollBar *brightnessBar() const { return bars_[0]; }
    QScrollBar *contrastBar() const { return bars_[1]; }
    QLabel *brightnessLabel() const { return labels_[0]; }
    QLabel *contrastLabel() const { return labels_[1]; }
    // The readout as the last paint drew it.
    const Readout &readout() const { return readout_; }

    // Sets both bars without notifications.
    void SetBars(int16_t brightness, int16_t contrast);
    // Erases the panel: labels and readout are made again for the current slot (once
    // events run, outside any paint, since a read error shows a box) and drawn.
    void Invalidate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class PanelClient;
    void Rebuild();
    void BarAction(int bar, int action);
    void BarValue(int bar, int value);
    int CaptionHeight() const;

    QWidget *client_;
    QScrollBar *bars_[2];
    QLabel *labels_[2];
    Readout readout_;
    bool rebuildQueued_ = false;
    bool settingBars_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

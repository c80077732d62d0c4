// ui/qt/color_bar.h: the colour bar under the picture: the current slot's 127 data levels in
// the colours the picture shows now, labelled with the pixel values of the scale and limits
// its bitmap was made with (display/colorbar.h).
#pragma once
#include <QWidget>

class ColorBar : public QWidget {
public:
    explicit ColorBar(QWidget *parent);
    // The height the bar takes: the strip, its ticks and one line of labels.
    int StripHeight() const;
    // Where the bar goes for an image window at imageGeometry in a client area of the given
    // width, in the strip below room (the client area less the strip): as wide as the image
    // window, at least 240 pixels, within the room beside the control panel.
    QRect PlaceFor(const QRect &imageGeometry, int clientWidth, int roomLeft, int stripTop) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

/*
 * Paints a strip of the current slot's colours with ticks and value labels below it. The widget
 * keeps no state of its own: each paint reads the slot's display record, scale and bitmap afresh,
 * so a repaint is enough to follow a change. StripHeight and PlaceFor tell the owner how much room
 * to reserve and where to put the widget.
 */
#include "ui/qt/color_bar.h"

#include <QPainter>
#include <algorithm>

#include "display/colorbar.h"
#include "display/dib.h"
#include "fits/imageslots.h"
#include "pixels/slots.h"

namespace {

constexpr int kLabels = 5;

}  // namespace

ColorBar::ColorBar(QWidget *parent) : QWidget(parent) {
    setObjectName("colorBar");
    // Qt no longer erases the background, so paintEvent has to fill the whole widget itself, even
    // when there is no bar to show.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A font 16 high gives 40 + 6 = 46. PlaceFor takes off 4, and of the remaining 42 the bar uses 16
// and the labels the rows from 20 to 36.
int ColorBar::StripHeight() const { return fontMetrics().height() * 5 / 2 + 6; }

QRect ColorBar::PlaceFor(const QRect &image, int clientWidth, int roomLeft, int stripTop) const {
    const int room = std::max(0, clientWidth - roomLeft - 8);
    const int width = std::min(room, std::max(240, image.width()));
    const int centre = image.isValid() ? image.center().x() : roomLeft + room / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when there is no room. With clientWidth 1000, roomLeft 200 and an image 100 wide
    // centred at 250, the width is 240 and x rises from 130 to 204.
    const int x = std::clamp(centre - width / 2, roomLeft + 4,
                             std::max(roomLeft + 4, clientWidth - 4 - width));
    return QRect(x, stripTop + 2, width, StripHeight() - 4);
}

void ColorBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));  // the client area's surround
    const int slot = currentSlot == 1 ? 1 : 0;
    const DisplayRecord &d = displayRecords[slot];
    const ShownScale &shown = shownScales[slot];
    const uint8_t *dib = d.dibSlot && imageRecords[slot].loaded && shown.valid
                             ? static_cast<const uint8_t *>(MemLock(d.dibSlot))
                             : nullptr;
    if (!dib) return;
    const int barHeight = fontMetrics().height();
    const int w = width();
    // The colours as the picture shows them now: the bitmap's own colour entries.
    QImage strip(w, 1, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x) {
        // Colour entries follow the header, four bytes each in the order blue, green, red, hence
        // the reversed indices below.
        const uint8_t *e = dib + kDibHeaderSize + 4 * ColorBarIndex(x, w);
        strip.setPixel(x, 0, qRgb(e[2], e[1], e[0]));
    }
    MemUnlock(d.dibSlot);
    // The strip holds its own copy of the colours, so the bitmap is already unlocked; its single
    // row is stretched to the bar's height.
    p.drawImage(QRect(0, 0, w, barHeight), strip);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(QRect(0, 0, w - 1, barHeight));
    const QFontMetrics fm = fontMetrics();
    for (const ColorBarLabel &label : ColorBarLabels(shown, kLabels)) {
        const int x = std::min(w - 1, static_cast<int>(label.fraction * (w - 1) + 0.5));
        p.drawLine(x, barHeight, x, barHeight + 3);
        const QString text = QString::fromStdString(label.text);
        const int tw = fm.horizontalAdvance(text);
        const int tx = std::clamp(x - tw / 2, 0, std::max(0, w - tw));
        p.drawText(QRect(tx, barHeight + 4, tw, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
}

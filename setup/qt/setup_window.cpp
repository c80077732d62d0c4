/*
 * Paints the installer's green backdrop and draws its icon at run time, with no image file. The
 * window knows nothing of the installation: closing it only calls the function given at
 * construction, through which its owner learns of the close.
 */
#include "setup/qt/setup_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

SetupMainWindow::SetupMainWindow(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {
    setObjectName("SETUP");
    setWindowTitle("Install Nebulite");
    setWindowIcon(SetupIcon());
    setCursor(Qt::ArrowCursor);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));  // seen only before the first paint
    setPalette(p);
    setAutoFillBackground(true);
}

void SetupMainWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 255, 0));
}

void SetupMainWindow::closeEvent(QCloseEvent *event) {
    event->accept();
    // The constructor's default leaves this empty, and calling an empty std::function throws.
    if (onClosed_) onClosed_();
}

QIcon SetupIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(192, 160, 96));
    p.drawRect(QRectF(5.5, 15.5, 21, 13));  // the box
    QPainterPath arrow;
    // The shaft spans x 12 to 20 and the head 7 to 25; the tip at y 21 lies below the box's top
    // edge at 15.5.
    arrow.moveTo(12, 2);
    arrow.lineTo(20, 2);
    arrow.lineTo(20, 11);
    arrow.lineTo(25, 11);
    arrow.lineTo(16, 21);
    arrow.lineTo(7, 11);
    arrow.lineTo(12, 11);
    arrow.closeSubpath();
    p.setBrush(QColor(0, 200, 0));
    p.drawPath(arrow);
    return QIcon(pixmap);
}

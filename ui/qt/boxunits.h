// ui/qt/boxunits.h: dialog units of the viewer's boxes in pixels of a font: a quarter of
// its average character width across, an eighth of its height down.
#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class BoxUnits {
public:
    explicit BoxUnits(const QFont &font) {
        QFontMetrics fm(font);
        const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        baseX_ = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
        baseY_ = fm.height();
    }
    int X(int units) const { return units * baseX_ / 4; }
    int Y(int units) const { return units * baseY_ / 8; }
    QPoint Point(int x, int y) const { return QPoint(X(x), Y(y)); }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }
    QRect Rect(int x, int y, int w, int h) const { return QRect(Point(x, y), Size(w, h)); }

private:
    int baseX_;
    int baseY_;
};

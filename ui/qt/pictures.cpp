/*
 * Paints the small pictures in code with QPainter instead of loading image files. A toolbar
 * picture is found by name in a table of paint functions, and the function found draws on a
 * transparent 16 x 16 pixmap in that square's own coordinates. The paint functions set pen and
 * brush as they go and do not put them back, so what one helper leaves set can be what its caller
 * draws with next. The icon and the cursor bypass the table and paint their own 32 x 32 pixmaps.
 * Pixmaps need a running QGuiApplication, so the functions that return pictures must be called
 * after it is made.
 */
#include "ui/qt/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor kInk(32, 32, 32);
const QColor kBlue(40, 80, 170);
const QColor kRed(190, 40, 40);
const QColor kYellow(230, 190, 60);
const QColor kPaper(250, 250, 245);

// The lens is centred on (6, 6) with radius 4.5, and marks inside it are placed by that. The thick
// handle pen stays set on return, so a caller that draws on must set its own.
void Magnifier(QPainter &p, const QColor &glass) {
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(glass);
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
}

void Page(QPainter &p, const QRectF &r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // The ruled lines stop short of the bottom edge. For the preview's page, top 0.5 and bottom
    // 13.5, they fall at y = 3.5, 6, 8.5 and 11.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void ZoomText(QPainter &p, const char *text) {
    p.setPen(QPen(kBlue, 1));
    p.setBrush(QColor(225, 235, 255));
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    QFont font;
    // A size in pixels, not points, keeps the text the same height whatever the screen's
    // resolution.
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    QFontMetricsF fm(font);
    qreal w = fm.horizontalAdvance(text);
    p.save();
    if (w > 14) {  // "1600" is squeezed to fit
        // The shift comes before the scaling, so the margin stays one whole pixel. With w = 20 the
        // factor is 0.7, and the text's box covers x = 1 to 15.
        p.translate(1, 0);
        p.scale(14 / w, 1);
        p.drawText(QRectF(0, 2, w, 12), Qt::AlignCenter, text);
    } else {
        p.drawText(QRectF(0, 2, 16, 12), Qt::AlignCenter, text);
    }
    p.restore();
}

void PaintOpen(QPainter &p) {
    QPainterPath folder;
    folder.moveTo(1.5, 4.5);
    folder.lineTo(6, 4.5);
    folder.lineTo(7.5, 6);
    folder.lineTo(14.5, 6);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kYellow);
    p.drawPath(folder);
    // The lighter front flap goes over the folder's back, so it has to be drawn second.
    p.setBrush(kYellow.lighter(130));
    p.drawPolygon(
        QPolygonF({QPointF(3.5, 8), QPointF(15.5, 8), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
}

void PaintSave(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4, 9.5, 8, 5));
}

void PaintPrint(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(170, 170, 170));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(QPen(QColor(60, 170, 60), 1.5));
    p.drawPoint(QPointF(12.5, 8.5));
}

void PaintHelp(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    // Text is drawn in the pen, which was switched off for the disc's outline.
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "?");
}

void PaintPreview(QPainter &p) {
    Page(p, QRectF(1.5, 0.5, 10, 13));
    p.save();
    // Moves and shrinks the lens onto the page's lower right: its circle, 1.5 to 10.5, lands on
    // 6.05 to 12.35. Its glass is partly transparent, so the page's lines show through.
    p.translate(5, 5);
    p.scale(0.7, 0.7);
    Magnifier(p, QColor(200, 230, 255, 200));
    p.restore();
}

void PaintInfo(QPainter &p) {
    p.setPen(QPen(kBlue, 1.2));
    p.setBrush(QColor(225, 235, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(7, 3.5, 2.2, 2.2));
    p.drawRect(QRectF(7, 7, 2.2, 6));
}

void PaintLog(QPainter &p) {
    Page(p, QRectF(2.5, 1.5, 11, 13));
    p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 12), QPointF(14, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(3.5, 3, 3, 3));
}

void PaintPixelRange(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 120));
    const int heights[] = {2, 5, 9, 12, 8, 4, 2};
    // Bars stand on y = 14, and y grows downwards, so the top is 14 less the height: the tallest,
    // 12, starts at y = 2.
    for (int k = 0; k < 7; ++k) p.drawRect(QRectF(1 + 2 * k, 14 - heights[k], 1.6, heights[k]));
    p.setPen(QPen(kRed, 1.2));
    p.drawLine(QPointF(3.5, 1), QPointF(3.5, 15));
    p.drawLine(QPointF(11.5, 1), QPointF(11.5, 15));
}

void PaintPlane(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    // Back to front, so that each nearer plane covers part of the one behind. k = 2 is the rear
    // one at (6.5, 0.5), the darkest; k = 0 is the front one at (1.5, 5.5).
    for (int k = 2; k >= 0; --k) {
        p.setBrush(QColor(200 - 40 * k, 215 - 30 * k, 255));
        p.drawRect(QRectF(1.5 + 2.5 * k, 5.5 - 2.5 * k, 8, 8));
    }
}

// The axes the three mapping pictures share; the curve is then drawn in the pen left set.
void GraphAxes(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
    p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
    p.setPen(QPen(kBlue, 1.6));
}

void PaintLinear(QPainter &p) {
    GraphAxes(p);
    p.drawLine(QPointF(2.5, 13.5), QPointF(14.5, 2));
}

void PaintNonlinear(QPainter &p) {
    GraphAxes(p);
    QPainterPath curve;
    curve.moveTo(2.5, 13.5);
    // A square root curve, steep at first: k = 3 gives half the height, the point (5.5, 7.75), and
    // k = 12 ends at (14.5, 2).
    for (int k = 1; k <= 12; ++k) curve.lineTo(2.5 + k, 13.5 - 11.5 * std::sqrt(k / 12.0));
    // With a brush set, drawPath would fill the open curve as if its ends were joined.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
}

void PaintHistogram(QPainter &p) {
    GraphAxes(p);
    QPainterPath steps;
    steps.moveTo(2.5, 13.5);
    const qreal ys[] = {13, 11, 10, 6, 3, 2.5};
    for (int k = 0; k < 6; ++k) {
        // The first line is the riser to the new level, the second the tread, 2 wide. The last
        // tread ends at x = 14.5.
        steps.lineTo(2.5 + 2 * k, ys[k]);
        steps.lineTo(4.5 + 2 * k, ys[k]);
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(steps);
}

void PaintReload(QPainter &p) {
    p.setPen(QPen(QColor(40, 140, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. This one runs
    // from 30 to 310 degrees, and the arrowhead covers its upper end.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 60));
    p.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(15, 4.5), QPointF(10, 7.5)}));
}

void PaintZoomOut(QPainter &p) {
    Magnifier(p, QColor(225, 240, 255));
    p.setPen(QPen(kInk, 1.4));
    p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
}

void PaintZoomIn(QPainter &p) {
    // Adds the upright stroke to the minus, relying on the pen PaintZoomOut leaves set. The two
    // strokes cross at (6, 6), the middle of the lens.
    PaintZoomOut(p);
    p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
}

void PaintMark(QPainter &p) {
    p.setPen(QPen(kRed, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 10, 10));
    // The four arms cross the ring from outside and stop 3 short of the centre (8, 8), which stays
    // open.
    p.drawLine(QPointF(8, 0.5), QPointF(8, 5));
    p.drawLine(QPointF(8, 11), QPointF(8, 15.5));
    p.drawLine(QPointF(0.5, 8), QPointF(5, 8));
    p.drawLine(QPointF(11, 8), QPointF(15.5, 8));
}

void PaintLookup(QPainter &p) {
    Magnifier(p, QColor(20, 30, 70));
    p.setPen(QPen(Qt::white, 1));
    p.drawPoint(QPointF(4.5, 5));
    p.drawPoint(QPointF(7.5, 4));
    p.drawPoint(QPointF(6, 8));
}

void PaintBlink(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(20, 30, 70));
    p.drawRect(QRectF(0.5, 3.5, 7, 9));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(8.5, 3.5, 7, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3, 6.5, 2.5, 2.5));
    p.setBrush(kInk);
    p.drawEllipse(QRectF(11, 7, 2.5, 2.5));
}

void PaintSwap(QPainter &p) {
    p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 5), QPointF(13, 5));
    p.drawLine(QPointF(14, 11), QPointF(3, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({QPointF(15.5, 5), QPointF(11, 1.5), QPointF(11, 8.5)}));
    p.drawPolygon(QPolygonF({QPointF(0.5, 11), QPointF(5, 7.5), QPointF(5, 14.5)}));
}

void PaintMovie(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(1, 1, 14, 14));
    p.setBrush(Qt::white);
    for (int k = 0; k < 4; ++k) {
        // Holes along the upper and lower edge at x = 2, 5.3, 8.6 and 11.9.
        p.drawRect(QRectF(2 + 3.3 * k, 2, 1.6, 1.6));
        p.drawRect(QRectF(2 + 3.3 * k, 12.4, 1.6, 1.6));
    }
    p.setBrush(QColor(120, 170, 255));
    p.drawRect(QRectF(2.5, 5, 4.5, 6));
    p.drawRect(QRectF(9, 5, 4.5, 6));
}

// Every picture by name; a name not here draws nothing.
struct Picture {
    const char *name;
    // A plain function pointer; the table's lambdas convert to it only because they capture
    // nothing.
    void (*paint)(QPainter &p);
};
const Picture kPictures[] = {
    {"OPEN", PaintOpen},
    {"SAVE", PaintSave},
    {"PRINT", PaintPrint},
    {"HELP", PaintHelp},
    {"BMP_PREVIEW", PaintPreview},
    {"BMP_INFO", PaintInfo},
    {"BMP_LOG", PaintLog},
    {"BMP_PIXRA", PaintPixelRange},
    {"BMP_PLANE", PaintPlane},
    {"BMP_LINEAR", PaintLinear},
    {"NONLINEAR", PaintNonlinear},
    {"BMP_HISTO", PaintHistogram},
    {"BMP_RELOAD", PaintReload},
    {"BMP_ZOOMIN", PaintZoomIn},
    {"BMP_ZOOMOUT", PaintZoomOut},
    {"BMP_Z25", [](QPainter &p) { ZoomText(p, "25"); }},
    {"BMP_Z50", [](QPainter &p) { ZoomText(p, "50"); }},
    {"BMP_Z100", [](QPainter &p) { ZoomText(p, "100"); }},
    {"BMP_Z200", [](QPainter &p) { ZoomText(p, "200"); }},
    {"BMP_Z400", [](QPainter &p) { ZoomText(p, "400"); }},
    {"BMP_Z800", [](QPainter &p) { ZoomText(p, "800"); }},
    {"BMP_Z1600", [](QPainter &p) { ZoomText(p, "1600"); }},
    {"BMP_MARK", PaintMark},
    {"LOOKUP", PaintLookup},
    {"BMP_BLINK", PaintBlink},
    {"BMP_SWAP", PaintSwap},
    {"BMP_MOVIE", PaintMovie},
};

// Names must match exactly, case included. An unknown name leaves the pixmap fully transparent,
// which is what ToolbarPicture tests for.
void Draw(QPainter &p, const char *name) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const Picture &picture : kPictures)
        if (std::strcmp(picture.name, name) == 0) return picture.paint(p);
}

}  // namespace

QPixmap ToolbarPicture(const char *name) {
    // Must come before Draw, since strcmp cannot take a null pointer.
    if (!name) return QPixmap();
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined; the test below needs the unpainted pixels to have
    // alpha 0.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    Draw(p, name);
    p.end();
    // An unknown name draws nothing: no picture.
    QImage image = pixmap.toImage();
    // One pixel that is not fully transparent is enough to accept the picture. A table entry that
    // painted nothing visible would therefore count as unknown too.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return pixmap;
    return QPixmap();
}

QIcon NebuliteIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 16, 48));
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 5, 5);
    // The glow's alpha falls to 0 at radius 13, the radius of the circle filled with it, so no rim
    // shows.
    QRadialGradient glow(QPointF(16, 16), 13);
    glow.setColorAt(0, QColor(255, 245, 220));
    glow.setColorAt(0.25, QColor(240, 150, 200, 220));
    glow.setColorAt(0.7, QColor(90, 90, 220, 120));
    glow.setColorAt(1, QColor(20, 20, 80, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    // Two spiral arms.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 220, 240, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int arm = 0; arm < 2; ++arm) {
        QPainterPath path;
        for (int k = 0; k <= 40; ++k) {
            // The angle t runs from 0 to 3.4 radians while the radius grows from 2 to 12.88, just
            // inside the glow. The second arm is the first turned by half a circle: they start at
            // (18, 16) and (14, 16). The factor 0.75 flattens both, as if the disc were seen at a
            // slant.
            double t = k / 40.0 * 3.4;
            double r = 2 + 3.2 * t;
            double a = t + arm * 3.141592653589793;
            QPointF pt(16 + r * std::cos(a), 16 + 0.75 * r * std::sin(a));
            // Without the moveTo the path would begin at (0, 0) and draw a line in from the
            // corner.
            if (k == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.drawPath(path);
    }
    p.setPen(QPen(Qt::white, 1));
    for (QPointF star : {QPointF(4, 5), QPointF(27, 4), QPointF(26, 27), QPointF(5, 25)})
        p.drawPoint(star);
    p.end();
    return QIcon(pixmap);
}

QCursor NebuliteCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // White arms with a black edge, visible on dark sky and on white alike.
    const QLineF arms[] = {QLineF(16, 2, 16, 12), QLineF(16, 20, 16, 30), QLineF(2, 16, 12, 16),
                           QLineF(20, 16, 30, 16)};
    // The wide black pass must come first: the white one then covers only its middle and leaves a
    // black edge around each arm.
    p.setPen(QPen(Qt::black, 3));
    for (const QLineF &arm : arms) p.drawLine(arm);
    p.setPen(QPen(Qt::white, 1));
    for (const QLineF &arm : arms) p.drawLine(arm);
    p.end();
    // The hot spot lies in the gap between the arms, which run to 12 and start again at 20, so the
    // spot pointed at stays uncovered.
    return QCursor(pixmap, 16, 16);
}

int AverageCharWidth(const QFontMetrics &metrics) {
    // With an average of 6 and a digit of 7 the result is 7, so 20 digits are given 140 pixels
    // rather than 120.
    return std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
}

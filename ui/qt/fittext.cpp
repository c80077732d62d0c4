/*
 * Measures what the texts of a hand-placed dialog need and applies the layout that FitDialogLayout
 * computes from it. FitDialogToText stores the original geometry as dynamic properties on the
 * dialog and its children at the first call, then gathers each child's stored place and its
 * TextNeed, and finally sets the fitted places and size. Since later calls start from the stored
 * geometry, growth does not add up.
 */
#include "ui/qt/fittext.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <vector>

#include "ui/dialogfit.h"

namespace {

const char kTemplateRect[] = "nebuliteTemplateRect";
const char kTemplateSize[] = "nebuliteTemplateSize";

QSize TextSize(const QFontMetrics &fm, const QString &text) {
    // The huge rectangle keeps the text from being wrapped or limited. Mnemonic marks take no
    // width, so "&Open" is measured as "Open", and the wider of bounding box and advance counts.
    const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextShowMnemonic, text);
    return QSize(std::max(r.width(), fm.horizontalAdvance(QString(text).remove('&'))), r.height());
}

}  // namespace

QSize TextNeed(const QWidget *w) {
    const QFontMetrics fm = w->fontMetrics();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        // QSize() is -1 by -1, so a widget without a text need hands negative sizes to the layout,
        // not zeros.
        if (label->text().isEmpty() || !label->pixmap().isNull()) return QSize();
        const QSize text = TextSize(fm, label->text());
        // A label's indent is -1 unless set, which must not reduce the frame, hence the max with
        // 0.
        const int frame = 2 * label->frameWidth() + 2 * label->margin() +
                          std::max(0, label->indent());
        return QSize(text.width() + frame, text.height() + frame);
    }
    if (auto *radio = qobject_cast<const QRadioButton *>(w))
        return radio->text().isEmpty() ? QSize() : radio->sizeHint();
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        if (button->text().isEmpty()) return QSize();
        const QStyle *style = button->style();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const QSize text = TextSize(fm, button->text());
        return QSize(text.width() + 2 * (margin + frame), text.height() + 2 * frame + 2);
    }
    // A line edit scrolls its contents, so it asks for no width, only for the height of its line.
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return QSize(0, edit->minimumSizeHint().height());
    return QSize();
}

void FitDialogToText(QDialog *dialog) {
    // A layout would place the children again and undo the geometry set here.
    if (!dialog || dialog->layout()) return;
    if (!dialog->property(kTemplateSize).isValid())
        dialog->setProperty(kTemplateSize, dialog->size());
    const QSize size = dialog->property(kTemplateSize).toSize();
    std::vector<QWidget *> widgets;
    std::vector<FitControl> controls;
    for (QObject *child : dialog->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Child dialogs and other windows of their own are not part of this dialog's surface.
        if (!w || w->isWindow()) continue;
        if (!w->property(kTemplateRect).isValid()) w->setProperty(kTemplateRect, w->geometry());
        const QRect r = w->property(kTemplateRect).toRect();
        const QSize need = TextNeed(w);
        // A text that starts at the left edge and ends at the right one is centred across.
        const bool across = qobject_cast<QLabel *>(w) && r.left() <= 1 &&
                            r.right() >= size.width() - 8;
        // In a template 200 wide, a label with left 0 and right 195 counts as across, since 195 >=
        // 192; one ending at 191 does not.
        controls.push_back(
            {r.x(), r.y(), r.width(), r.height(), need.width(), need.height(), across});
        widgets.push_back(w);
    }
    // The caption, beside the room a title bar keeps for its icon and buttons.
    const QFontMetrics title(QGuiApplication::font());
    const int caption = dialog->windowTitle().isEmpty()
                            ? 0
                            : title.horizontalAdvance(dialog->windowTitle()) + 6 * title.height();
    const QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the usable screen width, or 0 when no screen is known.
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : 0;
    const FittedDialog fitted = FitDialogLayout(controls, size.width(), size.height(), caption,
                                                widest);
    // Relies on fitted.controls having the order and number of the controls passed in, as widgets
    // was filled alongside them.
    for (size_t i = 0; i < widgets.size(); ++i) {
        const FitControl &c = fitted.controls[i];
        widgets[i]->setGeometry(c.x, c.y, c.width, c.height);
    }
    dialog->setFixedSize(fitted.width, fitted.height);
}

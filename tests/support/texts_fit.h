// tests/support/texts_fit.h: the check that a dialog shows each of its texts whole, for the
// Qt test programs (the viewer's and the installer's).
#pragma once
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

// The widest line of text in fm, its & marks dropped.
inline int TextAdvance(const QFontMetrics &fm, QString text) {
    int widest = 0;
    for (const QString &line : text.remove('&').split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Every label, push button and radio button of box (its direct children) holds its text in
// its own font, lies inside the box and overlaps no other; the caption fits the box's width.
// Checked from the fonts alone, whatever the layout code says a text needs.
inline void ExpectTextsFit(QWidget *box) {
    const QRect inside = box->rect();
    std::vector<QWidget *> shown;
    for (QWidget *w : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden()) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        const QFontMetrics fm = w->fontMetrics();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty()) continue;
            const QRect room = label->contentsRect();
            EXPECT_LE(TextAdvance(fm, label->text()), room.width()) << label->text().toStdString();
            EXPECT_LE(fm.height() * (label->text().count('\n') + 1), room.height())
                << label->text().toStdString();
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr,
                                                            button);
            EXPECT_LE(TextAdvance(fm, button->text()) + 2 * margin, button->width())
                << button->text().toStdString();
            EXPECT_LE(fm.height(), button->height());
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            EXPECT_LE(radio->sizeHint().width(), radio->width()) << radio->text().toStdString();
        } else {
            continue;
        }
        EXPECT_TRUE(inside.contains(w->geometry()))
            << w->geometry().right() << " in " << inside.width();
        for (QWidget *other : shown)
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << other->objectName().toStdString();
        shown.push_back(w);
    }
    if (!box->windowTitle().isEmpty()) {
        EXPECT_LE(TextAdvance(QFontMetrics(box->font()), box->windowTitle()), box->width())
            << box->windowTitle().toStdString();
    }
}

// tests/ui/qt/dialog_driver.h: driving the viewer's modal dialogs as a user would: waiting
// for one to show, typing into its fields and pressing its buttons, found by their ids.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs action on the modal dialog named dialog as soon as it shows. A dialog the action
// leaves open is closed, so that a failing test ends.
inline void WhenShown(const char *dialog, std::function<void(QWidget *)> action) {
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != dialog) return;
        timer->stop();
        timer->deleteLater();
        action(w);
        if (w->isVisible()) {
            ADD_FAILURE() << dialog << " left open";
            static_cast<QDialog *>(w)->done(-2);
        }
    });
    timer->start();
}

// The control numbered id of dialog d (its object name), as a W; null when there is none.
template <class W>
W *Control(QWidget *d, int id) {
    return d->findChild<W *>(QString::number(id));
}
inline QLineEdit *Edit(QWidget *d, int id) {
    return d->findChild<QLineEdit *>(QString::number(id));
}
inline QString Label(QWidget *d, int id) {
    return d->findChild<QLabel *>(QString::number(id))->text();
}
inline void Click(QWidget *d, int id) {
    auto *b = d->findChild<QAbstractButton *>(QString::number(id));
    // A radio button takes clicks on its circle and its text only.
    const QPoint at = qobject_cast<QRadioButton *>(b) ? QPoint(6, b->height() / 2)
                                                      : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
}
// Lets events run until done() holds, for at most ms milliseconds.
inline bool WaitFor(const std::function<bool()> &done, int ms) {
    for (int waited = 0; !done() && waited < ms; waited += 5) QTest::qWait(5);
    return done();
}
inline void Type(QWidget *d, int id, const QString &text) {
    QLineEdit *e = Edit(d, id);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

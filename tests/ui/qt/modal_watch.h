// tests/ui/qt/modal_watch.h: acting on a modal box from inside its own event loop.
#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

// Once a modal widget for which match is true is up, runs act on it; *seen then becomes
// true. act closes the box (or lets it be closed).
inline void WhenModal(std::function<bool(QWidget *)> match, std::function<void(QWidget *)> act,
                      bool *seen) {
    *seen = false;
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !match(box)) return;
        timer->stop();
        timer->deleteLater();
        *seen = true;
        act(box);
    });
    timer->start();
}

inline std::function<bool(QWidget *)> Named(const char *name) {
    return [name](QWidget *w) { return w->objectName() == name; };
}

/*
 * Shows a bundled HTML page in a top-level window and fits such windows into the free area of a
 * screen. Both placing functions take the same path: FreeArea picks the screen, FrameRoom measures
 * the window frame, KeepInside or CentredOn works out an outer rectangle, and Apply turns that
 * back into a size and position for Qt. Open has to show the window before placing it, because the
 * frame is measured from the live window.
 */
#include "platform/qt/help_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/onscreen.h"
#include "ui/help.h"

// The page is compiled into the program; a static library needs its resources named.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    InitHelpResource();
    setWindowTitle("Nebulite Help");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    browser_->setSource(QUrl("qrc:/help/nebulite.html"));
    resize(640, 560);
}

void HelpWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The owner's screen wins over the window's own, then the primary one. With no screen at all the
// result is empty, which both callers take as a reason to leave the window alone.
QRect FreeArea(QWidget *window, QWidget *owner) {
    QScreen *screen = owner ? owner->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The room the window system's frame takes beside the window itself.
QSize FrameRoom(QWidget *window) {
    return window->frameGeometry().size() - window->geometry().size();
}

// r includes the frame. resize() counts only the inside while move() places the frame's corner, so
// the frame comes off the size alone: 600 wide with 10 of frame gives an inside of 590.
void Apply(QWidget *window, const ScreenRect &r) {
    const QSize frame = FrameRoom(window);
    window->resize(r.width - frame.width(), r.height - frame.height());
    window->move(r.x, r.y);
}

}  // namespace

void KeepOnScreen(QWidget *window) {
    const QRect area = FreeArea(window, window->parentWidget());
    if (area.isEmpty()) return;
    const QSize frame = FrameRoom(window);
    const QPoint at = window->pos();
    Apply(window, KeepInside({at.x(), at.y(), window->width() + frame.width(),
                              window->height() + frame.height()},
                             {area.x(), area.y(), area.width(), area.height()}));
}

void PlaceOnScreen(QWidget *window, QWidget *owner) {
    const QRect area = FreeArea(window, owner);
    if (area.isEmpty()) return;
    const QRect around = owner && owner->isVisible() ? owner->window()->frameGeometry() : QRect();
    const QSize frame = FrameRoom(window);
    Apply(window, CentredOn({around.x(), around.y(), around.width(), around.height()},
                            window->width() + frame.width(), window->height() + frame.height(),
                            {area.x(), area.y(), area.width(), area.height()}));
}

void HelpWindow::Open(const char *keyword) {
    section_ = HelpSection(keyword);
    // Read before show(), which would make it false every time. A window that is already open
    // changes section but stays where the user put it.
    const bool opening = !isVisible();
    show();
    // Once shown, the frame round it is known, and taken into account.
    if (opening) PlaceOnScreen(this, parentWidget());
    raise();
    activateWindow();
    browser_->scrollToAnchor(section_);
}

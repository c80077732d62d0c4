/*
 * Runs the three questions as modal dialogs on the stack and the CopyBox as a heap object watched
 * by a QPointer. A closed main window is remembered in closed_, which is tested before each
 * question, and reaches a running copy through the cancel flag lent by CopyBoxCreate.
 */
#include "setup/qt/setup_host.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/qt/widget_ref.h"

namespace {

template <class Box>
int RunBox(WindowRef owner, bool closed) {
    if (closed) return 1;
    Box box(WidgetOf(owner));
    box.exec();
    return box.answer();
}

}  // namespace

QtSetupHost::~QtSetupHost() { delete copyBox_.data(); }

WindowRef QtSetupHost::CreateMainWindow() {
    main_ = std::make_unique<SetupMainWindow>([this] { MainWindowClosed(); });
    main_->show();
    return main_.get();
}

int QtSetupHost::QuestionBox(WindowRef owner) { return RunBox<::QuestionBox>(owner, closed_); }

int QtSetupHost::IconBox(WindowRef owner) { return RunBox<::IconBox>(owner, closed_); }

int QtSetupHost::SetupBox(WindowRef owner, std::string *targetDir) {
    if (closed_) return 1;
    ::SetupBox box(WidgetOf(owner));
    box.exec();
    if (box.answer() == 0 && targetDir) *targetDir = box.targetDir();
    return box.answer();
}

void QtSetupHost::CopyBoxCreate(WindowRef owner, int16_t *cancel) {
    cancel_ = cancel;
    copyBox_ = new CopyBox(WidgetOf(owner), cancel);
    // The CopyBox constructor has just cleared *cancel, so an earlier close of the main window
    // must be applied after it, or copying would start.
    if (closed_ && cancel_) *cancel_ = 1;
    copyBox_->show();
}

void QtSetupHost::CopyBoxShow(const std::string &source, const std::string &target) {
    if (copyBox_) copyBox_->setPaths(source, target);
}

void QtSetupHost::CopyBoxDestroy() {
    // The QPointer turns null once a cancelled box has deleted itself, and deleting null does
    // nothing.
    delete copyBox_.data();
    cancel_ = nullptr;
}

void QtSetupHost::PumpEvents() {
    QCoreApplication::processEvents();
    // A cancelled CopyBox deletes itself later; let that happen now, outside its handler.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtSetupHost::MainWindowClosed() {
    closed_ = true;
    if (cancel_) *cancel_ = 1;
}

/*
 * Carries out the program's message boxes, file dialog, wait cursor, progress box and help window
 * with Qt widgets; boxes and dialogs given no owner are parented to mainWindow_. The progress box
 * is not run modally: ProgressOpen returns at once, and a click on CANCEL is delivered when events
 * are dispatched, for example by PumpEvents. It then passes through ProgressBox::reject to Cancel,
 * which runs the caller's handler and closes the box. waitDepth_ links the wait cursor calls to
 * the message boxes, which show an arrow while it is above zero.
 */
#include "platform/qt/qt_platform.h"

#include "ui/qt/hdu_chooser.h"

#include <QApplication>
#include <cstdio>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/qt/help_window.h"
#include "platform/qt/widget_ref.h"

namespace {

// The load progress box "FITSLoadBox": three centred texts and CANCEL. Escape and the
// window's close count as Cancel.
class ProgressBox : public QDialog {
public:
    // The item numbers become the labels' object names, "item" plus the number, and SetItem finds
    // a label again by that name alone.
    ProgressBox(QWidget *owner, std::function<void()> cancel)
        : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), cancel_(std::move(cancel)) {
        setObjectName("FITSLoadBox");
        auto *frame = new QFrame(this);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setLineWidth(2);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        auto *layout = new QVBoxLayout(frame);
        const struct {
            int item;
            const char *text;
        } items[] = {{kProgressTitle, "Loading FITS File"},
                     {kProgressPercent, "0% done"},
                     {kProgressWarning, "       "}};
        for (const auto &item : items) {
            auto *label = new QLabel(item.text, frame);
            label->setObjectName(QString("item%1").arg(item.item));
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
        }
        auto *button = new QPushButton("CANCEL", frame);
        button->setObjectName("cancel");
        button->setDefault(true);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        // Goes through the virtual reject(), so that the button and Escape share one route to the
        // cancel handler.
        connect(button, &QPushButton::clicked, this, [this] { reject(); });
        // 120 x 62 dialog units: a dialog unit is a quarter of an average character across
        // and an eighth of a line down.
        QFontMetrics fm(font());
        // With characters averaging 8 pixels this makes the box at least 240 wide, while a text
        // may grow to 480 before it is shortened.
        setMinimumWidth(120 * fm.averageCharWidth() / 4);
        maxTextWidth_ = 60 * fm.averageCharWidth();
    }

    // Ignores an item number that has no label. A text that is too wide loses its middle, so both
    // ends of a long path stay readable, and the box is then refitted to its contents.
    void SetItem(int item, const QString &text) {
        QLabel *label = findChild<QLabel *>(QString("item%1").arg(item));
        if (!label) return;
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, maxTextWidth_));
        adjustSize();
    }

    // Does not call QDialog::reject, so the box does not hide itself here; that is left to
    // ProgressClose, reached through the handler. The local copy keeps the callable alive while it
    // runs, even if the box is destroyed meanwhile.
    void reject() override {
        std::function<void()> cancel = cancel_;
        if (cancel) cancel();
    }

private:
    std::function<void()> cancel_;
    int maxTextWidth_ = 0;
};

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

QtPlatform::QtPlatform() = default;

// A parent widget may already have deleted either window. The QPointer then reads null, and
// deleting null does nothing.
QtPlatform::~QtPlatform() {
    delete progress_.data();
    delete help_.data();
}

void QtPlatform::ErrorBox(const char *text) { MessageBox(nullptr, text, "Nebulite Error", MB_OK); }

int QtPlatform::MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) {
    QWidget *parent = owner ? WidgetOf(owner) : mainWindow_.data();
    QMessageBox box(IconOf(style), QString::fromUtf8(caption), QString::fromUtf8(text),
                    QMessageBox::NoButton, parent);
    switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // A box shown while its owner is disabled (during a load) must still take the answer.
    box.setEnabled(true);
    // The wait cursor of a running operation is not the box's.
    bool waiting = waitDepth_ > 0;
    // Override cursors form a stack: the arrow goes on top of the wait cursor for as long as the
    // box runs, and taking it off brings the wait cursor back.
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    int answer = box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

void QtPlatform::DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                                  const char *details) {
    std::fprintf(stderr, "%s: %s\n%s", caption, text, details);
    QWidget *parent = owner ? WidgetOf(owner) : mainWindow_.data();
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(caption), QString::fromUtf8(text),
                    QMessageBox::Ok, parent);
    box.setObjectName("DetailedErrorBox");
    box.setDetailedText(QString::fromUtf8(details));
    box.setEnabled(true);
    bool waiting = waitDepth_ > 0;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
}

void QtPlatform::MessageBeep(unsigned) { QApplication::beep(); }

// Calls may nest, each putting one more cursor on Qt's stack. The depth lets EndWaitCursor ignore
// an unmatched call, which would otherwise pop a cursor that somebody else had set.
void QtPlatform::BeginWaitCursor() {
    ++waitDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPlatform::EndWaitCursor() {
    if (waitDepth_ == 0) return;
    --waitDepth_;
    QApplication::restoreOverrideCursor();
}

void QtPlatform::EnableWindow(WindowRef window, bool enable) {
    if (!window) return;
    WidgetOf(window)->setEnabled(enable);
    // Disabling a widget disables its children, and the progress box may be one of them. As a
    // window of its own it can be enabled again under a disabled parent.
    if (!enable && progress_) progress_->setEnabled(true);
}

void QtPlatform::InvalidateWindow(WindowRef window) {
    if (window) WidgetOf(window)->update();
}

void QtPlatform::ProgressOpen(WindowRef owner, std::function<void()> onCancel) {
    // Has to run before onCancel_ is stored, because ProgressClose clears that member. It also
    // removes a box that is still open from an earlier operation.
    ProgressClose();
    onCancel_ = std::move(onCancel);
    QWidget *parent = owner ? WidgetOf(owner) : mainWindow_.data();
    auto *box = new ProgressBox(parent, [this] { Cancel(); });
    // The parent may have been disabled before the box was created, and a new child takes over
    // that state.
    box->setEnabled(true);
    progress_ = box;
    box->adjustSize();
    // At 20, 20 dialog units from the owner's corner, or mid-screen while it is hidden.
    if (parent && parent->isVisible()) {
        QFontMetrics fm(box->font());
        box->move(parent->geometry().topLeft() +
                  QPoint(20 * fm.averageCharWidth() / 4, 20 * fm.height() / 8));
    } else if (QScreen *screen = QApplication::primaryScreen()) {
        box->move(screen->availableGeometry().center() - box->rect().center());
    }
    box->show();
    box->raise();
}

void QtPlatform::ProgressSetText(int item, const char *text) {
    if (progress_)
        static_cast<ProgressBox *>(progress_.data())
            ->SetItem(item, QString::fromUtf8(text ? text : ""));
}

// Can be called with no box open, and still drops the handler then. progress_ is cleared at once
// although the widget lives on until its deferred deletion, so later calls see no box and a new
// one can be opened straight away.
void QtPlatform::ProgressClose() {
    onCancel_ = nullptr;
    if (!progress_) return;
    QDialog *box = progress_;
    progress_ = nullptr;
    box->hide();
    box->deleteLater();  // it may be inside its own button's signal
}

void QtPlatform::Cancel() {
    // Copied because the handler may itself call ProgressClose, which empties onCancel_ and would
    // destroy the function while it is running.
    std::function<void()> cancel = onCancel_;
    if (cancel) cancel();
    ProgressClose();  // the box goes whatever the handler did
}

// Handles what is pending without waiting for more. Slots run inside this call, so the cancel
// handler can have run and the progress box can be gone by the time it returns.
void QtPlatform::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QString QtPlatform::QtNameFilter(const FileFilter &filter) {
    QStringList patterns;
    for (const std::string &p : filter.patterns)
        patterns << (p == "*.*" ? QString("*") : QString::fromStdString(p));
    // Shown without this last group (HideNameFilterDetails): the description as it is.
    return QString::fromStdString(filter.description) + " (" + patterns.join(' ') + ")";
}

int QtPlatform::ChooseFromList(WindowRef owner, const char *caption,
                               const std::vector<std::string> &lines, int initial) {
    QStringList texts;
    for (const std::string &line : lines) texts << QString::fromStdString(line);
    return RunListChooser(owner ? WidgetOf(owner) : mainWindow_.data(),
                          QString::fromUtf8(caption ? caption : ""), texts, initial);
}

// Returns false and leaves *path untouched when the user cancels. path may be null if only the
// answer matters.
bool QtPlatform::ChooseFile(const FileChooserRequest &request, std::string *path) {
    QWidget *parent = request.owner ? WidgetOf(request.owner) : mainWindow_.data();
    QFileDialog dialog(parent, QString::fromStdString(request.caption));
    // Qt's own dialog: its name filters ignore case, as the type lists expect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const FileFilter &f : request.filters) filters << QtNameFilter(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDirectory(request.directory.empty() ? QDir::currentPath()
                                                  : QString::fromStdString(request.directory));
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.askOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, request.readOnlyBox);
    }
    if (!request.proposedName.empty())
        dialog.selectFile(QString::fromStdString(request.proposedName));
    // "buttonBox" is the object name inside Qt's own dialog, so this depends on
    // DontUseNativeDialog above. If no such child is found, the dialog simply opens without a Help
    // button.
    if (request.helpButton)
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox")) {
            buttons->addButton(QDialogButtonBox::Help);
            // A copy for the lambda to hold, so that it does not depend on the request's own
            // string.
            const std::string keyword = request.helpKeyword;
            QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                             [this, &dialog, keyword] { ShowHelp(&dialog, keyword.c_str()); });
        }
    dialog.setEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    if (path) *path = dialog.selectedFiles().first().toStdString();
    return true;
}

void QtPlatform::ShowHelp(WindowRef owner, const char *keyword) {
    // The first owner becomes the parent, and later calls reuse the window whoever asks. If that
    // owner was a file dialog, the help window is deleted along with it; help_ then reads null and
    // the next call builds a new one.
    if (!help_) help_ = new HelpWindow(owner ? WidgetOf(owner) : mainWindow_.data());
    help_->Open(keyword);
}

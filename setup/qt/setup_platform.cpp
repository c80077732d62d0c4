/*
 * Maps the platform calls the installer needs onto Qt. MessageBox does most of the work: it turns
 * the icon and button bits of the style into a QMessageBox, and the button clicked back into an ID
 * code; ErrorBox goes through it. BeginWaitCursor and EndWaitCursor must be called in pairs, since
 * Qt keeps override cursors on a stack.
 */
#include "setup/qt/setup_platform.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/widget_ref.h"

void SetupQtPlatform::ErrorBox(const char *text) {
    MessageBox(nullptr, text, "Nebulite Error", MB_OK | MB_ICONEXCLAMATION);
}

int SetupQtPlatform::MessageBox(WindowRef owner, const char *text, const char *caption,
                                unsigned style) {
    QMessageBox box(WidgetOf(owner));
    box.setWindowTitle(QString::fromLocal8Bit(caption));
    box.setText(QString::fromLocal8Bit(text));
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // The order in these tables matters: entry 0 becomes the default button, and the last entry
    // answers a box closed without a click, so a new set must end with its refusal.
    static const Choice ok[] = {{QMessageBox::Ok, IDOK}};
    static const Choice okCancel[] = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    static const Choice yesNo[] = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    static const Choice yesNoCancel[] = {{QMessageBox::Yes, IDYES},
                                         {QMessageBox::No, IDNO},
                                         {QMessageBox::Cancel, IDCANCEL}};
    // A single OK serves MB_OK and button bits that match no case below.
    const Choice *choices = ok;
    size_t count = 1;
    switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: choices = okCancel, count = 2; break;
    case MB_YESNO: choices = yesNo, count = 2; break;
    case MB_YESNOCANCEL: choices = yesNoCancel, count = 3; break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    for (size_t i = 0; i < count; ++i) buttons |= choices[i].button;
    box.setStandardButtons(buttons);
    box.setDefaultButton(choices[0].button);  // the first button, as the boxes always had
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // clickedButton() returns a pointer, so each choice's button is looked up and compared: with
    // MB_YESNO, a click on No matches entry 1 and returns IDNO.
    for (size_t i = 0; i < count; ++i)
        if (clicked && clicked == box.button(choices[i].button)) return choices[i].answer;
    // Closed without a button: the box's Cancel (or No), else its only button.
    return choices[count - 1].answer;
}

void SetupQtPlatform::MessageBeep(unsigned) { QApplication::beep(); }

void SetupQtPlatform::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void SetupQtPlatform::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

void SetupQtPlatform::EnableWindow(WindowRef window, bool enable) {
    // A window reference without a widget is passed over.
    if (QWidget *w = WidgetOf(window)) w->setEnabled(enable);
}

void SetupQtPlatform::InvalidateWindow(WindowRef window) {
    if (QWidget *w = WidgetOf(window)) w->update();
}

void SetupQtPlatform::PumpEvents() { QCoreApplication::processEvents(); }

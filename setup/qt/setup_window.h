// setup/qt/setup_window.h: the installer's main window, "Install Nebulite": a plain
// window painted pure green behind the dialogs.
#pragma once
#include <QIcon>
#include <QWidget>
#include <functional>

class SetupMainWindow : public QWidget {
    Q_OBJECT
public:
    // onClosed runs when the user closes the window.
    explicit SetupMainWindow(std::function<void()> onClosed = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> onClosed_;
};

// The "SETUP" icon: a box with an arrow going into it, drawn at 32 x 32.
QIcon SetupIcon();

// platform/qt/help_window.h: the help window: the viewer's own help page, shipped inside
// the program, opened at the section of a key word.
#pragma once
#include <QString>
#include <QWidget>

class QTextBrowser;

// Moves and if need be shrinks window (a top-level one) so that it lies centred on owner's
// window, or on the screen when there is none, and wholly inside the screen's free area.
void PlaceOnScreen(QWidget *window, QWidget *owner);

// Moves and if need be shrinks window where it is now until it lies wholly inside the free
// area of its owner's screen.
void KeepOnScreen(QWidget *window);

// Opens on screen, centred on its owner; Escape or Ctrl+W closes it.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    // Shows the window at the section of keyword (ui/help.h); null or "" at the contents.
    void Open(const char *keyword);
    QTextBrowser *browser() const { return browser_; }
    // The anchor of the section last opened.
    const QString &section() const { return section_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTextBrowser *browser_;
    QString section_;
};

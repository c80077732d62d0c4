// platform/qt/help_window.h: the help window: the viewer's own help page, shipped inside
// the program, opened at the section of a key word.
#pragma once
#include <QString>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    // Shows the window at the section of keyword (ui/help.h); null or "" at the contents.
    void Open(const char *keyword);
    QTextBrowser *browser() const { return browser_; }
    // The anchor of the section last opened.
    const QString &section() const { return section_; }

private:
    QTextBrowser *browser_;
    QString section_;
};

// platform/qt/qt_platform.h: the platform of the Qt viewer: modal message boxes, the
// application's beep and wait cursor, Qt's file dialog, the load progress box and the
// help window. A WindowRef is a QWidget*.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/platform.h"
#include "platform/qt/help_window.h"

class QtPlatform : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    // The owner of boxes that name none (ErrorBox, a null owner).
    void SetMainWindow(QWidget *window) { mainWindow_ = window; }

    void ErrorBox(const char *text) override;
    int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) override;
    // A warning box with the details under its Details button; the details go to stderr too.
    void DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                          const char *details) override;
    void MessageBeep(unsigned sound) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Disabling a window keeps the progress box usable: it is the one thing to reach then.
    void EnableWindow(WindowRef window, bool enable) override;
    void InvalidateWindow(WindowRef window) override;
    void ProgressOpen(WindowRef owner, std::function<void()> onCancel) override;
    void ProgressSetText(int item, const char *text) override;
    void ProgressClose() override;
    void PumpEvents() override;
    bool ChooseFile(const FileChooserRequest &request, std::string *path) override;
    int ChooseFromList(WindowRef owner, const char *caption, const std::vector<std::string> &lines,
                       int initial) override;
    void ShowHelp(WindowRef owner, const char *keyword) override;

    // The progress box while it is open, else null; its items are QLabels named "item111",
    // "item117", "item118" and its button "cancel".
    QDialog *progressBox() const { return progress_; }
    // The help window once help was asked for, else null.
    HelpWindow *helpWindow() const { return help_; }

    // The name filter Qt's file dialog is given for one line of a type list: the
    // description as shown, then the host's patterns ("*.*" matches every name here).
    static QString QtNameFilter(const FileFilter &filter);

private:
    void Cancel();

    QPointer<QWidget> mainWindow_;
    QPointer<QDialog> progress_;
    QPointer<HelpWindow> help_;
    std::function<void()> onCancel_;
    int waitDepth_ = 0;
};

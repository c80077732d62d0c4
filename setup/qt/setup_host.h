// setup/qt/setup_host.h: the installer's windows under Qt: the main window, the modal
// dialogs run with exec() and the modeless CopyBox.
#pragma once
#include <QPointer>
#include <memory>

#include "setup/qt/setup_dialogs.h"
#include "setup/qt/setup_window.h"
#include "setup/setup_run.h"

class QtSetupHost : public SetupHost {
public:
    ~QtSetupHost() override;
    WindowRef CreateMainWindow() override;
    int QuestionBox(WindowRef owner) override;
    int IconBox(WindowRef owner) override;
    int SetupBox(WindowRef owner, std::string *targetDir) override;
    void CopyBoxCreate(WindowRef owner, int16_t *cancel) override;
    void CopyBoxShow(const std::string &source, const std::string &target) override;
    void CopyBoxDestroy() override;
    void PumpEvents() override;

    SetupMainWindow *mainWindow() const { return main_.get(); }
    CopyBox *copyBox() const { return copyBox_.data(); }

private:
    // Closing the main window ends the run: copying stops before the next file and
    // every later dialog answers "stop" without showing.
    void MainWindowClosed();

    std::unique_ptr<SetupMainWindow> main_;
    QPointer<CopyBox> copyBox_;
    int16_t *cancel_ = nullptr;
    bool closed_ = false;
};

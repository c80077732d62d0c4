// ui/qt/templatedialog.h: a modal Qt dialog built from a DialogTemplate that sends its
// events to a DialogModel and mirrors the model after each one; and the runner that the
// logic's RunDialog uses.
#pragma once
#include <QDialog>
#include <QTimer>
#include <functional>
#include <map>

#include "ui/dialogmodel.h"

class QWidget;

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    // The controls of model's template, placed in dialog units of this dialog's font; the
    // window is named after the template and each control after its id.
    TemplateDialog(QWidget *owner, DialogModel *model);

    // Shows the model's state: caption, texts, checks, scroll bars, timer; closes the
    // dialog with the model's result once the model has ended. The controls are laid out
    // again for their texts (FitDialogToText) whenever a caption or label text changed.
    void Mirror();

    // The pixel size of a dialog unit across and down.
    double UnitX() const { return unitX_; }
    double UnitY() const { return unitY_; }

protected:
    void reject() override;

private:
    // Runs one event of the model, then mirrors it.
    void Dispatch(const std::function<void()> &event);

    DialogModel *model_;
    std::map<int16_t, QWidget *> controls_;
    QTimer timer_;
    uint32_t timerStarts_ = 0;
    double unitX_ = 1, unitY_ = 1;
    bool fitted_ = false;
};

class QtDialogRunner : public DialogRunner {
public:
    int16_t RunModal(WindowRef owner, DialogModel &dialog) override;
};

// Installs one QtDialogRunner for the logic (InstallDialogRunner).
void InstallQtDialogRunner();

// tests/support/dialog_script.h: a dialog runner for tests: each run opens the dialog
// (OnInit) and hands it to the next script, which types and presses as a user would.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialogmodel.h"

class ScriptedDialogRunner : public DialogRunner {
public:
    using Script = std::function<void(DialogModel &)>;
    // Taken from the front, one per run; a run without a script, or whose script leaves
    // the dialog open, closes it as the system menu's Close does.
    std::deque<Script> scripts;
    std::vector<std::string> shown;  // template names of the dialogs run, in order
    std::vector<WindowRef> owners;

    int16_t RunModal(WindowRef owner, DialogModel &dialog) override {
        shown.push_back(dialog.Template().name);
        owners.push_back(owner);
        dialog.OnInit();
        if (!scripts.empty()) {
            Script script = std::move(scripts.front());
            scripts.pop_front();
            if (!dialog.Ended()) script(dialog);
        }
        if (!dialog.Ended()) dialog.OnClose();
        return dialog.Result();
    }
};

// Installs a ScriptedDialogRunner for one scope.
class ScopedDialogRunner {
public:
    ScopedDialogRunner() { InstallDialogRunner(&runner); }
    ~ScopedDialogRunner() { InstallDialogRunner(nullptr); }
    ScriptedDialogRunner *operator->() { return &runner; }
    ScriptedDialogRunner runner;
};

// A script that types texts into edits (id, text) and then presses button.
inline ScriptedDialogRunner::Script TypeAndPress(std::vector<std::pair<int16_t, std::string>> texts,
                                                 int16_t button) {
    return [texts = std::move(texts), button](DialogModel &d) {
        for (const auto &t : texts) d.SetItemText(t.first, t.second);
        d.OnCommand(button);
    };
}

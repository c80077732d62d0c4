// ui/dialogmodel.h: the viewer's modal dialogs as data and rules: a template of controls
// in dialog units, and a model that holds what the controls show and answers their events.
// A window system builds the controls from the template, sends the events to the model and
// mirrors the model's state after each one (DialogRunner); tests send the events themselves.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class ControlKind : uint8_t {
    CentredText,
    Text,
    Edit,
    RadioButton,
    PushButton,
    DefaultPushButton,
    HorizontalScrollBar
};

// One control: its id (also its name for tests), kind, text at load and place in dialog
// units (a quarter of the average character width across, an eighth of its height down).
struct ControlTemplate {
    int16_t id;
    ControlKind kind;
    const char *text;
    int16_t x, y, width, height;
};

struct DialogTemplate {
    const char *name;             // "BlinkBox"; the window's name
    int16_t x, y, width, height;  // dialog units, from the owner's top-left corner
    bool caption;                 // caption and system menu; else a popup with a frame
    std::vector<ControlTemplate> controls;
};

// Scroll bar notifications, with the codes scroll bars have always sent.
enum : int16_t {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8
};

// The Help button of the dialogs that have one: the id of the Help command.
constexpr int16_t kHelpButton = 70;

// Longest text read back from an edit field, as the dialogs have always read them.
constexpr size_t kDialogTextLength = 120;

class DialogModel {
public:
    explicit DialogModel(const DialogTemplate &dialogTemplate);
    virtual ~DialogModel() = default;
    DialogModel(const DialogModel &) = delete;
    DialogModel &operator=(const DialogModel &) = delete;

    const DialogTemplate &Template() const { return template_; }

    // Events, from the window system or a test. OnInit comes first, once.
    virtual void OnInit() = 0;
    // A push button or radio button was pressed.
    virtual void OnCommand(int16_t id) = 0;
    // Close from the system menu or the Escape key: as button 2 unless a dialog says else.
    virtual void OnClose() { OnCommand(IDCANCEL); }
    virtual void OnScroll(int16_t /*id*/, int16_t /*code*/, int32_t /*thumb*/) {}
    // Timer 1 ran out (only while it is running).
    virtual void OnTimer() {}

    // State the window mirrors. Texts of statics and edits start as the template gives
    // them; an edit's text is what the user typed (the window stores it here as typed).
    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption) { caption_ = caption; }
    std::string ItemText(int16_t id) const;
    // The text of an edit as the dialog reads it: its first kDialogTextLength - 1 characters.
    std::string ReadItemText(int16_t id) const;
    void SetItemText(int16_t id, const std::string &text);
    bool IsChecked(int16_t id) const;
    void CheckItem(int16_t id, bool checked);

    // Scroll bars count 32 bits, as Qt's do: a bar may step through 40000 planes.
    struct ScrollBar {
        int32_t min = 0, max = 0, pos = 0;
    };
    ScrollBar Scroll(int16_t id) const;
    void SetScrollRange(int16_t id, int32_t min, int32_t max);
    void SetScrollPos(int16_t id, int32_t pos);

    // Timer 1: SetTimer (re)starts it with a period in milliseconds; every call counts,
    // so that a restart with the same period starts the period again.
    void SetTimer(uint32_t periodMs);
    void KillTimer();
    bool TimerRunning() const { return timerRunning_; }
    uint32_t TimerPeriod() const { return timerPeriod_; }
    uint32_t TimerStarts() const { return timerStarts_; }

    void EndDialog(int16_t result);
    bool Ended() const { return ended_; }
    int16_t Result() const { return result_; }

    // The dialog's own window (owner of the boxes it shows); set by the runner.
    WindowRef Window() const { return window_; }
    void SetWindow(WindowRef window) { window_ = window; }

private:
    const DialogTemplate &template_;
    std::string caption_;
    std::map<int16_t, std::string> texts_;
    std::map<int16_t, bool> checks_;
    std::map<int16_t, ScrollBar> scrolls_;
    bool timerRunning_ = false;
    uint32_t timerPeriod_ = 0;
    uint32_t timerStarts_ = 0;
    bool ended_ = false;
    int16_t result_ = 0;
    WindowRef window_ = nullptr;
};

// Runs a model modally: its window owned by owner, OnInit, the user's events until
// EndDialog, then the window closed. Returns the dialog's result.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    virtual int16_t RunModal(WindowRef owner, DialogModel &dialog) = 0;
};

// The runner the logic uses (not owned); null: none.
void InstallDialogRunner(DialogRunner *runner);
DialogRunner *InstalledDialogRunner();
// Runs dialog through the installed runner; without one nothing is shown and the result
// is -1, the result of a dialog that could not be made.
int16_t RunDialog(WindowRef owner, DialogModel &dialog);

// Reads text as GetDlgItemInt does: optional blanks, a sign ('-' only when isSigned), the
// decimal digits, trailing blanks. Returns 1 with *value set when the whole text is such a
// number within 32 bits (0..2147483647 unsigned, -2147483648..2147483647 signed), else 0
// with *value 0.
int16_t DialogTextToInt(const std::string &text, bool isSigned, int32_t *value);

// platform/recording_platform.h: a platform for tests: keeps what was shown, gives
// scripted answers.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

class RecordingPlatform : public Platform {
public:
    // One thing shown or asked, in order. kind: "error", "message", "beep", "help",
    // "chooser", "progress-open", "progress-text", "progress-close", "enable", "disable",
    // "invalidate", "list".
    struct Event {
        std::string kind;
        std::string caption;    // message box caption; chooser caption; help key word
        std::string text;       // box text; progress text; chosen path
        unsigned style = 0;     // message box style, beep sound, progress item
        std::string details{};  // a detailed error box's details
    };
    std::vector<Event> events;

    // Scripted answers, taken from the front; when empty a box answers with its first
    // button and a chooser is cancelled.
    std::deque<int> messageAnswers;
    std::deque<std::string> chooserAnswers;  // "" = cancel
    // Answers of ChooseFromList: an index, -1 = Cancel; when empty, the initial line.
    std::deque<int> listAnswers;
    // The lines of each list shown, in order ("list" events carry the caption).
    std::vector<std::vector<std::string>> listsShown;
    // Presses the progress box's Cancel from the first PumpEvents after item 117 shows
    // at least this percent ("Loading %d%% done"); negative = never.
    int cancelAtPercent = -1;

    int waitCursorDepth = 0;
    bool progressOpen = false;
    std::vector<FileChooserRequest> chooserRequests;

    // Texts of the events of one kind, in order.
    std::vector<std::string> Texts(const std::string &kind) const;
    // The error box texts, in order.
    std::vector<std::string> Errors() const { return Texts("error"); }
    // True when some error or message text equals text.
    bool Showed(const std::string &text) const;
    void Clear();

    void ErrorBox(const char *text) override;
    int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) override;
    // Kept as kind "detailed".
    void DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                          const char *details) override;
    void MessageBeep(unsigned sound) override;
    void BeginWaitCursor() override { ++waitCursorDepth; }
    void EndWaitCursor() override { --waitCursorDepth; }
    void EnableWindow(WindowRef window, bool enable) override;
    void InvalidateWindow(WindowRef window) override;
    void ProgressOpen(WindowRef owner, std::function<void()> onCancel) override;
    void ProgressSetText(int item, const char *text) override;
    void ProgressClose() override;
    void PumpEvents() override;
    bool ChooseFile(const FileChooserRequest &request, std::string *path) override;
    void ShowHelp(WindowRef owner, const char *keyword) override;
    int ChooseFromList(WindowRef owner, const char *caption, const std::vector<std::string> &lines,
                       int initial) override;

private:
    std::function<void()> onCancel_;
    int lastPercent_ = -1;
};

// Installs a RecordingPlatform for one scope and puts back the console afterwards.
class ScopedRecordingPlatform {
public:
    ScopedRecordingPlatform() { InstallPlatform(&platform); }
    ~ScopedRecordingPlatform() { InstallPlatform(nullptr); }
    RecordingPlatform *operator->() { return &platform; }
    RecordingPlatform &operator*() { return platform; }
    RecordingPlatform platform;
};

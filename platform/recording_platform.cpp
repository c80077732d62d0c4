/*
 * Replaces the user interface with a log and scripted replies: calls that would show or ask
 * something append an Event, and questions take their answer from the front of a queue, or a
 * default when it is empty. The progress calls work together to imitate a user's cancel:
 * ProgressOpen stores the handler, ProgressSetText notes the percentage shown, and PumpEvents runs
 * the handler once that reaches cancelAtPercent.
 */
#include "platform/recording_platform.h"

#include <cstdio>

std::vector<std::string> RecordingPlatform::Texts(const std::string &kind) const {
    std::vector<std::string> out;
    for (const Event &e : events)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

// Compares the whole text, not a part of it. Events of kind "detailed" are not searched.
bool RecordingPlatform::Showed(const std::string &text) const {
    for (const Event &e : events)
        if ((e.kind == "error" || e.kind == "message") && e.text == text) return true;
    return false;
}

// Scripted answers, listsShown and the progress state are kept, so a test can clear the log
// halfway through its script.
void RecordingPlatform::Clear() {
    events.clear();
    chooserRequests.clear();
}

void RecordingPlatform::ErrorBox(const char *text) {
    events.push_back({"error", "Nebulite Error", text, MB_OK});
}

int RecordingPlatform::MessageBox(WindowRef, const char *text, const char *caption,
                                  unsigned style) {
    events.push_back({"message", caption, text, style});
    if (!messageAnswers.empty()) {
        int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    // Without a script the first button is pressed: Yes for the two styles that begin with it, OK
    // for the rest.
    unsigned buttons = style & MB_BUTTONMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

void RecordingPlatform::DetailedErrorBox(WindowRef, const char *text, const char *caption,
                                         const char *details) {
    events.push_back({"detailed", caption, text, MB_OK, details});
}

void RecordingPlatform::MessageBeep(unsigned sound) { events.push_back({"beep", "", "", sound}); }

void RecordingPlatform::EnableWindow(WindowRef, bool enable) {
    events.push_back({enable ? "enable" : "disable", "", "", 0});
}

void RecordingPlatform::InvalidateWindow(WindowRef) { events.push_back({"invalidate", "", "", 0}); }

void RecordingPlatform::ProgressOpen(WindowRef, std::function<void()> onCancel) {
    events.push_back({"progress-open", "", "", 0});
    onCancel_ = std::move(onCancel);
    progressOpen = true;
    // Forgets the percentage of an earlier load, which could otherwise trigger a cancel before the
    // new one has shown any.
    lastPercent_ = -1;
}

void RecordingPlatform::ProgressSetText(int item, const char *text) {
    events.push_back({"progress-text", "", text ? text : "", static_cast<unsigned>(item)});
    int percent = 0;
    // "Loading 42% done" stores 42; a text of another form leaves the last percentage standing.
    if (item == kProgressPercent && text && std::sscanf(text, "Loading %d%%", &percent) == 1)
        lastPercent_ = percent;
}

void RecordingPlatform::ProgressClose() {
    events.push_back({"progress-close", "", "", 0});
    progressOpen = false;
    onCancel_ = nullptr;
}

void RecordingPlatform::PumpEvents() {
    // Uses >= because progress may jump past the mark: with a mark of 25, a step from 20 to 30
    // still cancels. The handler is copied since it may call ProgressClose, which clears
    // onCancel_. Nothing is closed here, so the handler runs again at the next pump if the box is
    // still open.
    if (progressOpen && cancelAtPercent >= 0 && lastPercent_ >= cancelAtPercent && onCancel_) {
        std::function<void()> cancel = onCancel_;
        cancel();
    }
}

bool RecordingPlatform::ChooseFile(const FileChooserRequest &request, std::string *path) {
    chooserRequests.push_back(request);
    // An exhausted queue and a scripted "" both end as a cancel, logged with an empty text.
    std::string answer;
    if (!chooserAnswers.empty()) {
        answer = chooserAnswers.front();
        chooserAnswers.pop_front();
    }
    events.push_back({"chooser", request.caption, answer, 0});
    if (answer.empty()) return false;
    if (path) *path = answer;
    return true;
}

void RecordingPlatform::ShowHelp(WindowRef, const char *keyword) {
    events.push_back({"help", keyword ? keyword : "", "", 0});
}

int RecordingPlatform::ChooseFromList(WindowRef, const char *caption,
                                      const std::vector<std::string> &lines, int initial) {
    listsShown.push_back(lines);
    int answer = initial;
    if (!listAnswers.empty()) {
        answer = listAnswers.front();
        listAnswers.pop_front();
    }
    events.push_back({"list", caption ? caption : "", std::to_string(answer), 0});
    return answer;
}

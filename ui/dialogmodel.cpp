/*
 * Holds what a modal dialog shows as plain maps keyed by control id, which a window system mirrors
 * and the dialog's own code changes. RunDialog hands a model to the installed runner, and
 * EndDialog only records the result for that runner to act on. DialogTextToInt is the strict
 * number reader for edit texts.
 */
#include "ui/dialogmodel.h"

#include <cctype>

namespace {

DialogRunner *runner = nullptr;

}  // namespace

// The template is kept by reference, not copied, so it must outlive the model.
DialogModel::DialogModel(const DialogTemplate &dialogTemplate) : template_(dialogTemplate) {
    for (const ControlTemplate &c : template_.controls) {
        if (c.text) texts_[c.id] = c.text;
    }
}

std::string DialogModel::ItemText(int16_t id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? std::string() : it->second;
}

std::string DialogModel::ReadItemText(int16_t id) const {
    return ItemText(id).substr(0, kDialogTextLength - 1);
}

void DialogModel::SetItemText(int16_t id, const std::string &text) { texts_[id] = text; }

bool DialogModel::IsChecked(int16_t id) const {
    auto it = checks_.find(id);
    return it != checks_.end() && it->second;
}

void DialogModel::CheckItem(int16_t id, bool checked) { checks_[id] = checked; }

DialogModel::ScrollBar DialogModel::Scroll(int16_t id) const {
    auto it = scrolls_.find(id);
    return it == scrolls_.end() ? ScrollBar() : it->second;
}

void DialogModel::SetScrollRange(int16_t id, int32_t min, int32_t max) {
    // The first use of an id creates a bar of zeros, so range and position can be set in either
    // order. A position is stored as given and is not fitted into the range.
    ScrollBar &bar = scrolls_[id];
    bar.min = min;
    bar.max = max;
}

void DialogModel::SetScrollPos(int16_t id, int32_t pos) { scrolls_[id].pos = pos; }

void DialogModel::SetTimer(uint32_t periodMs) {
    timerRunning_ = true;
    timerPeriod_ = periodMs;
    // The count lets a mirror notice a restart even when the period is unchanged and the timer was
    // already running.
    ++timerStarts_;
}

void DialogModel::KillTimer() { timerRunning_ = false; }

void DialogModel::EndDialog(int16_t result) {
    ended_ = true;
    result_ = result;
}

void InstallDialogRunner(DialogRunner *r) { runner = r; }
DialogRunner *InstalledDialogRunner() { return runner; }

int16_t RunDialog(WindowRef owner, DialogModel &dialog) {
    if (!runner) return -1;
    return runner->RunModal(owner, dialog);
}

int16_t DialogTextToInt(const std::string &text, bool isSigned, int32_t *value) {
    *value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Without isSigned a '-' is not consumed, so "-5" then has no digits at this place and is
    // refused.
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const size_t digits = i;
    int64_t n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        n = n * 10 + (text[i] - '0');
        // One more than INT32_MAX is let through because -2147483648 needs it. Testing after each
        // digit also keeps n far from overflowing, however long the text is.
        if (n > int64_t{INT32_MAX} + 1) return 0;
        ++i;
    }
    // No digit was read: the text is empty, blank, a lone '-' or starts with something else.
    if (i == digits) return 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;
    if (negative) n = -n;
    // With the sign applied, 2147483648 is refused here while -2147483648 passes.
    if (n < INT32_MIN || n > INT32_MAX) return 0;
    *value = static_cast<int32_t>(n);
    return 1;
}

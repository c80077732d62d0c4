/*
 * Routes boxes to the innermost living MessageGathering, else to the installed platform, else to a
 * console one. Beeps and repaint requests bypass the gathering. Null strings are dropped or
 * replaced here, before a platform sees them.
 */
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console_platform.h"

namespace {
Platform *installed = nullptr;
MessageGathering *gathering = nullptr;  // the innermost one alive
}  // namespace

void InstallPlatform(Platform *platform) { installed = platform; }

Platform &CurrentPlatform() {
    static ConsolePlatform console;
    return installed ? *installed : console;
}

// Gatherings form a stack linked by outer_, so they must be destroyed in reverse order of
// creation, as nested scopes do. An inner one's messages are not handed to the outer one.
MessageGathering::MessageGathering() : outer_(gathering) { gathering = this; }

MessageGathering::~MessageGathering() { gathering = outer_; }

void ErrorBox(const char *text) {
    if (!text) return;
    if (gathering) gathering->messages_.push_back({"Nebulite Error", text});
    else CurrentPlatform().ErrorBox(text);
}

int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style) {
    if (gathering) {
        gathering->messages_.push_back({caption ? caption : "", text ? text : ""});
        const unsigned buttons = style & MB_BUTTONMASK;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    return CurrentPlatform().MessageBox(owner, text ? text : "", caption ? caption : "", style);
}

void DetailedErrorBox(WindowRef owner, const char *text, const char *caption, const char *details) {
    if (gathering) {
        // Only caption and text are kept; details are dropped.
        gathering->messages_.push_back({caption ? caption : "", text ? text : ""});
        return;
    }
    CurrentPlatform().DetailedErrorBox(owner, text ? text : "", caption ? caption : "",
                                       details ? details : "");
}

void Platform::DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                                const char *details) {
    const std::string all = std::string(text) + "\n\n" + details;
    // This is the virtual member, not the free function, so the installed platform's own box
    // answers.
    MessageBox(owner, all.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

void MessageBeep(unsigned sound) { CurrentPlatform().MessageBeep(sound); }

void InvalidateWindow(WindowRef window) { CurrentPlatform().InvalidateWindow(window); }

std::string Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is the string's own terminator: "abc" measures 3 and needs room for 4. An
    // empty result or a format error gives an empty string.
    if (n > 0) std::vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

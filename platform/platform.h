// platform/platform.h: what the logic shows or asks the user, and who answers.
// The logic calls the free functions below; main installs one Platform (Qt, console or
// recording) before anything is shown. Without an installed one the console answers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An owner window, opaque to the logic (a QWidget* under Qt); null means none.
using WindowRef = void *;

// Message box styles and answers, with the values the boxes have always had.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_ICONHAND = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_BUTTONMASK = 0x000F,
    MB_ICONMASK = 0x00F0
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The items of the load progress box "FITSLoadBox".
enum ProgressItem : int { kProgressTitle = 111, kProgressPercent = 117, kProgressWarning = 118 };

// Sounds for MessageBeep.
enum : unsigned { BEEP_ASTERISK = MB_ICONASTERISK, BEEP_EXCLAMATION = MB_ICONEXCLAMATION };

// One line of a file chooser's type list: "FITS Files (*.FIT *.FTS *.FIZ)" with {"*.fit", ...}.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
};

// What a file chooser is asked; the answer is a full path.
struct FileChooserRequest {
    WindowRef owner = nullptr;
    std::string caption;
    std::vector<FileFilter> filters;
    std::string directory;         // where the chooser opens; empty = the current directory
    std::string proposedName;      // shown as the file name; may be a full path
    std::string defaultExtension;  // added when the typed name has none ("fit")
    bool save = false;             // a save chooser asks before overwriting...
    bool askOverwrite = true;      // ...unless this is false (a file that is appended to)
    bool readOnlyBox = false;      // open chooser: show the read-only box checked
    bool helpButton = false;       // a Help button, opening the help at helpKeyword
    std::string helpKeyword;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Modal box captioned "Nebulite Error" with the text and OK; returns when closed.
    virtual void ErrorBox(const char *text) = 0;
    // Modal message box owned by owner; style is buttons | icon. Returns IDOK, IDCANCEL,
    // IDYES or IDNO: the button pressed.
    virtual int MessageBox(WindowRef owner, const char *text, const char *caption,
                           unsigned style) = 0;
    virtual void MessageBeep(unsigned sound) = 0;
    // One box for a failure in plain words (text, captioned caption), with the messages
    // behind it (details, lines) for whoever wants them: under a Details button where the
    // platform has one. By default a message box of text and details.
    virtual void DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                                  const char *details);

    // The wait cursor: shown from Begin to the matching End; pairs nest.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Enables or disables input to a window (the owner during a load or a print).
    virtual void EnableWindow(WindowRef window, bool enable) = 0;
    // Asks for the whole window to be erased and painted again once events run; null
    // means none. Asking from inside that window's own paint makes it paint forever.
    virtual void InvalidateWindow(WindowRef window) = 0;

    // The load progress box ("FITSLoadBox"): items kProgressTitle, kProgressPercent and
    // kProgressWarning. onCancel runs when its Cancel button is pressed, from inside PumpEvents.
    virtual void ProgressOpen(WindowRef owner, std::function<void()> onCancel) = 0;
    virtual void ProgressSetText(int item, const char *text) = 0;
    virtual void ProgressClose() = 0;
    // Runs every pending event of the program, then returns.
    virtual void PumpEvents() = 0;

    // File choosers: true and *path set when a file was chosen; false on cancel.
    virtual bool ChooseFile(const FileChooserRequest &request, std::string *path) = 0;

    // Help at a key word ("Plane", "Movie" ...); null or empty opens the contents.
    virtual void ShowHelp(WindowRef owner, const char *keyword) = 0;

    // A modal list of lines to pick one from, captioned caption, with initial chosen:
    // the index picked, or -1 on Cancel. Without a window system: initial.
    virtual int ChooseFromList(WindowRef owner, const char *caption,
                               const std::vector<std::string> &lines, int initial) {
        (void)owner, (void)caption, (void)lines;
        return initial;
    }
};

// Installs the platform the logic talks to (not owned); null goes back to the console.
void InstallPlatform(Platform *platform);
Platform &CurrentPlatform();

// Shorthands over CurrentPlatform(), which a MessageGathering may stand in front of.
void ErrorBox(const char *text);  // null text shows nothing
int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style);
void DetailedErrorBox(WindowRef owner, const char *text, const char *caption, const char *details);

// While one lives, the boxes of ErrorBox, MessageBox and DetailedErrorBox are kept here instead of shown (by
// the innermost one when they nest); a gathered MessageBox answers with its first button
// (IDOK, or IDYES). For work that must not stop for a box (the readout under the pointer)
// and for work that reports its messages as one (a load that fails).
class MessageGathering {
public:
    struct Message {
        std::string caption;  // "Nebulite Error" for ErrorBox
        std::string text;
    };
    MessageGathering();
    ~MessageGathering();
    MessageGathering(const MessageGathering &) = delete;
    MessageGathering &operator=(const MessageGathering &) = delete;
    const std::vector<Message> &messages() const { return messages_; }

private:
    friend void ErrorBox(const char *text);
    friend int MessageBox(WindowRef owner, const char *text, const char *caption, unsigned style);
    friend void DetailedErrorBox(WindowRef owner, const char *text, const char *caption,
                                 const char *details);
    std::vector<Message> messages_;
    MessageGathering *outer_;
};
void MessageBeep(unsigned sound);
void InvalidateWindow(WindowRef window);

// printf into a std::string, for the messages the logic formats before showing them.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

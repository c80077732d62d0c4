// tests/ui/qt/viewer_fixture.h: the viewer's main window made as the program makes it, on a
// Qt platform whose boxes and choosers answer from a script instead of waiting for a user.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fits/imageslots.h"
#include "platform/qt/qt_platform.h"
#include "ui/qt/main_window.h"

// The commands of the Tools menu that open a dialog, each with its dialog's object name.
struct CommandDialog {
    int16_t id;
    const char *dialog;
};
extern const std::vector<CommandDialog> kToolDialogCommands;

// Message boxes and choosers are recorded and answered; everything else is Qt's.
class ScriptedQtPlatform : public QtPlatform {
public:
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;
    std::deque<std::string> chooserAnswers;  // "" = cancel
    std::vector<FileChooserRequest> chooserRequests;
    int beeps = 0;

    int MessageBox(WindowRef, const char *text, const char *caption, unsigned) override {
        boxes.push_back({caption ? caption : "", text ? text : ""});
        return IDOK;
    }
    void DetailedErrorBox(WindowRef, const char *text, const char *caption,
                          const char *details) override {
        boxes.push_back({caption ? caption : "", text ? text : ""});
        this->details.push_back(details ? details : "");
    }
    std::vector<std::string> details;  // of each detailed box, in order
    void MessageBeep(unsigned) override { ++beeps; }
    bool ChooseFile(const FileChooserRequest &request, std::string *path) override {
        chooserRequests.push_back(request);
        std::string answer;
        if (!chooserAnswers.empty()) {
            answer = chooserAnswers.front();
            chooserAnswers.pop_front();
        }
        if (answer.empty()) return false;
        *path = answer;
        return true;
    }
    bool Showed(const std::string &text) const {
        for (const Box &b : boxes)
            if (b.text == text) return true;
        return false;
    }
};

class QtViewer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes, shows and lays out the main window; fileName as on the command line.
    void Start(const char *fileName = "");
    // Runs pending events (paints, the panel's readout) for a moment.
    static void Settle(int ms = 30);
    // The image window as it is drawn now.
    QImage GrabImage();
    // A hand-made w x h bitmap in the current slot: pixel (x, y from the bottom) holds
    // colour index 1 + (x + 3 y) % 127, grey table, brightness and contrast 128 (every
    // index shows grey 2 x index); loaded, the image commands enabled, centred, laid out.
    void GiveBitmap(int16_t w, int16_t h);
    static int IndexAt(int x, int y) { return 1 + (x + 3 * y) % 127; }

    ScriptedQtPlatform platform;
    std::unique_ptr<MainWindow> window;
};

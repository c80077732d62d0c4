/*
 * Stands in for the viewer's windows by appending a line of text to one list for each drawing,
 * placing or toolbar call, which tests then search. Install puts the object where the viewer looks
 * for its windows and Uninstall takes it out again, so the object must outlive its use there.
 */
#include "support/recording_windows.h"

#include "fits/imageslots.h"
#include "platform/platform.h"

// The addresses of two private members serve as distinct, non-null window references; this class
// uses them only as identities.
RecordingWindows::RecordingWindows() : mainWindow(&mainTag_), imageWindow(&imageTag_) {}

RecordingWindows::~RecordingWindows() { Uninstall(); }

void RecordingWindows::Install(MenuFrame *menu) {
    Uninstall();
    InstallViewerWindows(this);
    // Remembers what is registered, because the public window fields may be changed before
    // Uninstall has to undo it.
    installedImage_ = imageWindow;
    if (installedImage_) RegisterImageWindowFrame(installedImage_, this);
    if (menu && mainWindow) {
        installedMain_ = mainWindow;
        RegisterMainMenuFrame(installedMain_, menu);
    }
    installed_ = true;
}

void RecordingWindows::Uninstall() {
    // Makes a repeated call harmless, which Install and the destructor rely on.
    if (!installed_) return;
    if (installedImage_) UnregisterImageWindowFrame(installedImage_);
    if (installedMain_) UnregisterMenuFrame(installedMain_);
    // Another object may have been installed since; its place is left alone.
    if (InstalledViewerWindows() == this) InstallViewerWindows(nullptr);
    installedMain_ = installedImage_ = nullptr;
    installed_ = false;
}

bool RecordingWindows::Called(const std::string &call) const {
    for (const std::string &c : calls)
        if (c == call) return true;
    return false;
}

std::vector<std::string> RecordingWindows::CallsStartingWith(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

std::string RecordingWindows::LastStartingWith(const std::string &prefix) const {
    const std::vector<std::string> found = CallsStartingWith(prefix);
    return found.empty() ? std::string() : found.back();
}

void RecordingWindows::EraseImageWindow() { calls.push_back("erase image"); }
void RecordingWindows::EraseControlPanel() { calls.push_back("erase panel"); }
void RecordingWindows::EraseMainWindow() { calls.push_back("erase main"); }

void RecordingWindows::PaintImageWindowNow() {
    // The callback runs during the call, so it sees the state at that moment.
    calls.push_back(paintText ? paintText() : "paint image");
}

void RecordingWindows::PlaceControlPanel(int16_t x, int16_t y, int16_t width, int16_t height) {
    calls.push_back(Format("panel %d %d %d %d", x, y, width, height));
}

void RecordingWindows::SetColorBars(int16_t brightness, int16_t contrast) {
    calls.push_back(Format("bars %d %d", brightness, contrast));
}

void RecordingWindows::CloseMainWindow() { calls.push_back("close"); }
void RecordingWindows::ShowAboutBox() { calls.push_back("about"); }

int16_t RecordingWindows::ShowToolbar() {
    calls.push_back("show toolbar");
    return toolbarHeight;
}

void RecordingWindows::HideToolbar() { calls.push_back("hide toolbar"); }
void RecordingWindows::ToolbarLogState(int16_t on) { calls.push_back(Format("log %d", on)); }

void RecordingWindows::ToolbarMappingState(int16_t mapping) {
    calls.push_back(Format("mapping %d", mapping));
}

void RecordingWindows::ToolbarZoomState(int16_t slot) {
    // Reads the zoom at the time of the call; any slot other than 1 is taken as slot 0.
    calls.push_back(Format("zoom %d", displayRecords[slot == 1 ? 1 : 0].zoom));
}

// Only answers a question, so nothing is recorded.
void RecordingWindows::ScrollBarMetrics(int16_t *vBar, int16_t *hBar) { *vBar = *hBar = scrollBar; }

void RecordingWindows::Place(const ImageWindowLayout &l) {
    calls.push_back(placeText ? placeText(l)
                              : Format("place %d %d %d %d", l.x, l.y, l.width, l.height));
}

/*
 * Each public chooser fills a request with its caption, file types and extension, then hands it to
 * one shared routine that runs the platform's dialog and copies the answer back. The open chooser
 * keeps its directory in one global buffer and both save choosers share another, so saving a
 * bitmap also moves where the next FITS save starts.
 */
#include "ui/choosers.h"

#include <algorithm>
#include <cstring>

#include "ui/help.h"

char openDirectory[kPathLength] = "";
const char kFitsFilesFilter[] = "FITS files (*.fits *.fit *.fts *.fz *.fits.gz *.fit.gz *.fiz)";
char saveDirectory[kPathLength] = "";

namespace {

// Path is both input and output: its text must be terminated on entry, since it becomes the
// proposed name. The buffers are written only after the dialog succeeds with a nonempty name,
// which is what leaves them intact on cancel.
int16_t Choose(FileChooserRequest request, char *directory, char *path, char *fileTitle) {
    if (!path) return 0;
    request.directory = directory;
    request.proposedName = path;
    std::string chosen;
    if (!CurrentPlatform().ChooseFile(request, &chosen) || chosen.empty()) return 0;
    CopyText(path, kPathLength, chosen);
    if (fileTitle) CopyText(fileTitle, kFileTitleLength, PathTitle(chosen));
    CopyText(directory, kPathLength, PathDirectory(chosen));
    return 1;
}

}  // namespace

std::string PathDirectory(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    // For "/m51.fit" the slash is at 0, and substr(0, 0) would give "", which stands for the
    // current directory instead of the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string PathTitle(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CopyText(char *buffer, size_t size, const std::string &text) {
    // A size of 0 must stop here, because size - 1 would wrap to a huge count.
    if (!buffer || size == 0) return;
    // One byte is kept for the terminator: with size 4, "m51.fit" becomes "m51".
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int16_t ChooseFitsFile(WindowRef owner, char *path, char *fileTitle) {
    FileChooserRequest r;
    r.owner = owner;
    r.caption = "Select FITS file";
    // The label kFitsFilesFilter spells out these seven patterns, so a change to one needs the
    // same change in the other.
    r.filters = {{kFitsFilesFilter,
                  {"*.fits", "*.fit", "*.fts", "*.fz", "*.fits.gz", "*.fit.gz", "*.fiz"}},
                 {"FITS Files (*.FIT *.FTS *.FIZ)", {"*.fit", "*.fts", "*.fiz"}},
                 {"Documentation (*.DOC)", {"*.doc"}},
                 {"All Files (*.*)", {"*.*"}}};
    r.defaultExtension = "fit";
    r.readOnlyBox = true;
    return Choose(r, openDirectory, path, fileTitle);
}

int16_t ChooseBitmapFile(WindowRef owner, char *path, char *fileTitle) {
    FileChooserRequest r;
    r.owner = owner;
    r.caption = "Save as bitmap";
    r.filters = {{"Bitmap files (*.bmp)", {"*.bmp"}}, {"All Files (*.*)", {"*.*"}}};
    r.defaultExtension = "bmp";
    r.save = true;
    r.helpButton = true;
    r.helpKeyword = kSavingHelp;
    return Choose(r, saveDirectory, path, fileTitle);
}

int16_t ChooseFitsSaveFile(WindowRef owner, char *path, char *fileTitle) {
    FileChooserRequest r;
    r.owner = owner;
    r.caption = "Save as FITS file";
    r.filters = {{"FITS files (*.fit)", {"*.fit", "*.FIT"}}, {"All Files (*.*)", {"*.*"}}};
    r.defaultExtension = "fit";
    r.save = true;
    r.helpButton = true;
    r.helpKeyword = kSavingHelp;
    return Choose(r, saveDirectory, path, fileTitle);
}

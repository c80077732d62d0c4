/*
 * Moves the two chooser directories and the recent files between their globals and QSettings. A
 * second copy of each holds what was last loaded or written, and NoteViewerChanges compares the
 * globals with it, so a command that changed nothing writes nothing. LoadViewerSettings has to
 * come before the first comparison, since until then those copies are empty.
 */
#include "ui/qt/settings.h"

#include <QSettings>
#include <QStringList>
#include <string>

#include "fits/imageslots.h"
#include "ui/choosers.h"
#include "ui/recentfiles.h"

namespace {

// What was written last, to write only what changed.
std::string writtenOpen, writtenSave;
std::vector<std::string> writtenRecent;

}  // namespace

void LoadViewerSettings() {
    QSettings s("Nebulite", "Nebulite");
    if (s.contains("choosers/open"))
        CopyText(openDirectory, kPathLength, s.value("choosers/open").toString().toStdString());
    if (s.contains("choosers/save"))
        CopyText(saveDirectory, kPathLength, s.value("choosers/save").toString().toStdString());
    if (s.contains("recentFiles")) {
        std::vector<std::string> list;
        const QStringList stored = s.value("recentFiles").toStringList();
        // Added from oldest to newest, because WithRecentFile puts each path in front: stored a,
        // b, c goes in as c, b, a and comes out as a, b, c.
        for (auto it = stored.crbegin(); it != stored.crend(); ++it)
            list = WithRecentFile(list, it->toStdString());
        recentFiles = list;
    }
    writtenOpen = openDirectory;
    writtenSave = saveDirectory;
    writtenRecent = recentFiles;
}

void SaveViewerSettings() {
    QSettings s("Nebulite", "Nebulite");
    s.setValue("choosers/open", QString::fromStdString(openDirectory));
    s.setValue("choosers/save", QString::fromStdString(saveDirectory));
    QStringList list;
    for (const std::string &path : recentFiles) list << QString::fromStdString(path);
    s.setValue("recentFiles", list);
    s.sync();
    writtenOpen = openDirectory;
    writtenSave = saveDirectory;
    writtenRecent = recentFiles;
}

bool NoteViewerChanges() {
    const ImageRecord &r = CurrentRecord();
    // True as well when the current slot has changed to one whose file is not in front.
    const bool opened = r.loaded && r.fileName[0] &&
                        (recentFiles.empty() || recentFiles.front() != r.fileName);
    if (opened) recentFiles = WithRecentFile(recentFiles, r.fileName);
    if (opened || writtenOpen != openDirectory || writtenSave != saveDirectory ||
        writtenRecent != recentFiles)
        SaveViewerSettings();
    return opened;
}

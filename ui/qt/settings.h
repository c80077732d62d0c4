// ui/qt/settings.h: what the viewer keeps across runs, in the Qt settings of "Nebulite":
// the directories of the open and save choosers and the recent files (ui/recentfiles.h).
#pragma once

// Reads them into openDirectory, saveDirectory and recentFiles (missing ones leave those
// as they are).
void LoadViewerSettings();
// Writes them.
void SaveViewerSettings();
// After a command: a file loaded into the current slot that is not the first of the
// recent files goes first, and the settings are written when anything changed. Returns
// true when the recent files changed.
bool NoteViewerChanges();

// ui/choosers.h: the viewer's file choosers (open FITS, save FITS, save bitmap), each
// remembering the directory it was last used in for the rest of the run.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"
#include "platform/platform.h"

// Directories last used by the open and the save choosers; empty = the current one.
extern char openDirectory[kPathLength];
extern char saveDirectory[kPathLength];

// The open chooser's first type: "FITS files (*.fits *.fit *.fts *.fz *.fits.gz *.fit.gz
// *.fiz)".
extern const char kFitsFilesFilter[];

// Each chooser shows the file in path (kPathLength bytes, a full path or a bare name) as
// the proposed name. Returns 1 when a file was chosen: path holds its full path,
// fileTitle (kFileTitleLength bytes) its name without directory, and the chooser's
// directory becomes the path's directory. Returns 0 on cancel, leaving path, fileTitle
// and the directory as they were.
// "Select FITS file": first today's FITS names (kFitsFilesFilter), then the FITS,
// documentation and all files; the open directory.
int16_t ChooseFitsFile(WindowRef owner, char *path, char *fileTitle);
// "Save as bitmap": bitmap and all files, ".bmp" added; the save directory.
int16_t ChooseBitmapFile(WindowRef owner, char *path, char *fileTitle);
// "Save as FITS file": FITS and all files, ".fit" added; the save directory.
int16_t ChooseFitsSaveFile(WindowRef owner, char *path, char *fileTitle);

// The directory of a full path without its final separator ("/data/m51.fit" gives
// "/data"; "/m51.fit" gives "/"); "" for a bare name.
std::string PathDirectory(const std::string &path);
// The name after the last separator.
std::string PathTitle(const std::string &path);
// Copies text into a buffer of size bytes, cut to fit, always terminated.
void CopyText(char *buffer, size_t size, const std::string &text);

// setup/installer.h: the installer's steps: copying files, the copy list, the Program
// Manager group file and the registration in progman.ini.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

// What one run of the installer knows. Paths carry no trailing slash.
struct SetupState {
    std::string windowsDir;          // holds progman.ini; the group file is written here
    std::string sourceDir;           // the distribution: directory of the installer's own program
    std::string targetDir;           // where the files go, as typed into the SetupBox
    int16_t cancel = 0;              // set by the CopyBox's CANCEL, cleared when the box is made
    WindowRef mainWindow = nullptr;  // owner of every message box
};

// File names inside the directories above.
constexpr const char *kCopyList = "setup.lst";
constexpr const char *kGroupTemplate = "nebulite.grp";  // in sourceDir
constexpr const char *kGroupFile = "NEBULITE.GRP";      // written to windowsDir
constexpr const char *kViewerProgram = "nebulite";      // in targetDir once installed
constexpr const char *kCopyUtility = "xfer";            // in sourceDir

// Results of CopyOneFile.
enum : int16_t {
    COPY_OK = 0,
    COPY_NO_SOURCE = 1,       // the source cannot be opened for reading
    COPY_NO_CREATE = 2,       // the target cannot be created
    COPY_NO_OPEN = 3,         // the created target cannot be opened for writing
    COPY_NO_MEMORY = 4,       // no memory for the copy buffer
    COPY_NO_LOCK = 5,         // the buffer cannot be locked
    COPY_WRITE_FAILED = 6,    // a write or the final flush failed (a full disk): target as it was
    COPY_READ_FAILED = 7,     // reading the source failed before its end: target as it was
    COPY_LINK_ON_THE_WAY = 8  // a directory on the way to the target is a symbolic link
};

// Copies source over target in 8192-byte pieces, into a temporary file beside target that
// is renamed into its place once whole: a failure leaves the old target (or none), and a
// symbolic link as target is replaced by the copy, never written through. A directory,
// a device or a FIFO as target is not replaced (COPY_NO_CREATE). A new target gets the
// source's permission bits (under the umask), so programs stay runnable; an existing
// one keeps its own. Copying a file onto itself leaves it alone and succeeds. Every file
// opened is closed before it returns. Shows nothing.
int16_t CopyOneFile(const std::string &target, const std::string &source);
// CopyOneFile to dir/name, name relative, after checking that no directory between dir and
// the file is a symbolic link (COPY_LINK_ON_THE_WAY): a copy never lands outside dir.
int16_t CopyIntoDirectory(const std::string &dir, const std::string &name,
                          const std::string &source);

// One line of the copy list, its line end already removed.
struct CopyListLine {
    bool mustCopy = false;  // marker "+": a failed copy stops the installation
    std::string name;       // relative to sourceDir and targetDir alike
};
// Results of ParseCopyListLine.
enum : int16_t { LIST_FILE = 0, LIST_BLANK = 1, LIST_BAD_NAME = 2 };
// Splits a line into marker and name. LIST_BLANK for an empty line (nothing to copy);
// LIST_BAD_NAME when the name is empty, absolute, or climbs out with a ".." part, since
// copying it would read or write outside the two directories.
int16_t ParseCopyListLine(const std::string &line, CopyListLine *out);
// Removes one line end ("\n", "\r\n" or a lone "\r") from the end of line, if there is one.
void StripLineEnd(std::string *line);

// Writes windowsDir/NEBULITE.GRP from the template sourceDir/nebulite.grp, with the
// item's command line and icon path set to targetDir/nebulite, through a temporary file
// renamed into place (a link there is replaced). 0, or 1 after a message box captioned
// "CreateGroup ERROR".
int16_t CreateGroup(const SetupState &state);

// Copies progman.ini to progman.bak and to progman.tmp in windowsDir and, unless the
// group file is registered already, appends "Group<n>=<windowsDir>/NEBULITE.GRP" to
// progman.tmp with n one above the highest group number. 0; 1 after a message box
// captioned "UpdateProgman ERROR"; or a CopyOneFile code 2-8 (6 a full disk), shown by the
// main sequence as "Error %d installing Nebulite group". A failed copy leaves no part file.
int16_t UpdateProgman(const SetupState &state);

// OK in the SetupBox: an empty field beeps (asterisk) and returns 1, the box staying
// open; otherwise *targetDir = text and 0.
int16_t SetupBoxOk(const std::string &text, std::string *targetDir);
// What the SetupBox's field shows at first: $HOME/nebulite ("/opt/nebulite" without a home).
std::string DefaultTargetDir();

// The Windows directory: option when not empty, else $NEBULITE_WINDOWS_DIR when not empty
// (both used as given, trailing slashes dropped), else <data>/nebulite/windows, where
// <data> is $XDG_DATA_HOME or $HOME/.local/share; that one, when missing, is created with a
// progman.ini holding an empty [Groups] section. Empty when none can be had.
std::string WindowsDirectory(const std::string &option);
// Directory of a program's full file name without the trailing slash ("" for "/setup",
// "." for a bare name).
std::string SourceDirOf(const std::string &programPath);

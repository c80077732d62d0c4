// ui/poslog.h: the position log: one appended text line per selected pixel or successful
// point fit (position, celestial coordinates, equinox, value, file), opened, appended to
// and closed again for every line so other programs can read it meanwhile.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"
#include "platform/platform.h"

extern int16_t logEnabled;        // logging is on; 0 at start
extern std::string logFileName;   // the log file; "Nebulite.log" (current directory) at start
extern std::string logDirectory;  // where the log chooser was last left; empty at start

// The line appended each time logging is switched on, with its "\n".
extern const char kLogHeaderLine[];

// Field 1: "(%7d,%7d,%4d)" of the cursor + 1 and plane + 1, or "(%7.2f,%7.2f,%4d)" of the
// fitted position + 1 when fitStatus is not 0.
std::string LogPixelField(const DisplayRecord &display);
// Field 4: " J2000" or " B1950" when the equinox in use is exactly 2000 or 1950, else
// "  ????". In use: outputEquinox when it is above 0 and the image's equinox is too; the
// image's when outputEquinox is below 0 and the image's is above 0; else none.
std::string LogEquinoxField(float outputEquinox, float imageEquinox);
// Field 5 before alignment: "%f" of the value cut to its first 7 characters.
std::string LogValueField(float value);
// "%s %17s,%17s,%6s,%6s,%s\n" of the fields, with the axis texts cut to 17 characters and
// the value text to 7. Null texts count as empty.
std::string LogPositionLine(const std::string &pixel, const char *axis1, const char *axis2,
                            const std::string &equinox, const std::string &value,
                            const char *fileTitle);

// The line the log gets for the slot's selection (its fitted position when fitStatus is
// above 0), for the requested outputEquinox. Returns
//   1 *line set;
//   0 nothing to log: no pixel (fewer than two axes, off the image), a blank pixel, or a
//     position the coordinates cannot convert;
//  -1 the pixel could not be read: "Error reading pixel value" with caption "LogPosition"
//     was shown, the slot is no longer loaded and the image commands are grayed;
//  -2 an argument is missing, the slot is not loaded or its image has no matrix or
//     descriptor.
int16_t PositionLogLine(WindowRef owner, DisplayRecord *display, ImageRecord *record,
                        float outputEquinox, std::string *line);

// Asks for the log file (save chooser "Specify logging file name", *.log or *.txt, default
// extension "log", opened in logDirectory, proposing *fileName) and appends the header
// line. The chosen path replaces *fileName and its directory becomes logDirectory.
// Returns 1 when logging may start; 0 on a null fileName, a cancelled chooser, or "Cannot
// open log file" / "Error writing log file" (caption "SetLogFile", owned by owner).
int16_t SetLogFile(WindowRef owner, std::string *fileName);

// Appends the slot's position line (PositionLogLine, with the global outputEquinox) to
// fileName. Returns 1 when appended or when there was nothing to append (also after a
// pixel that could not be read); 0 when an argument is missing, fileName is empty, the
// slot is not loaded, or after "Cannot open log file" (caption "SetLogFile"), "Error
// writing log file" or "Error closing log file" (caption "LogPosition"). The callers
// switch logging off on 0.
int16_t LogPosition(WindowRef owner, const char *fileName, DisplayRecord *display,
                    ImageRecord *record);

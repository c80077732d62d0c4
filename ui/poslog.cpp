/*
 * Builds one text line for a slot's selected position and appends it to a log file. LogPosition
 * opens the file, has PositionLogLine gather the value and the world coordinates, and writes the
 * line that LogPositionLine puts together from the field formatters. SetLogFile prepares the file
 * beforehand by asking for its name and appending the header. The file is held open only within
 * one call, while the logging switch, the file name and the chooser's directory are globals.
 */
#include "ui/poslog.h"

#include <cstdio>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/dskstore.h"
#include "ui/readout.h"

int16_t logEnabled = 0;
std::string logFileName = "Nebulite.log";
std::string logDirectory;

const char kLogHeaderLine[] =
    "Begin Nebulite position logging, (pixel), celestial pos., equinox, value, file name\n";

namespace {

constexpr size_t kAxisFieldChars = 17;
constexpr size_t kValueFieldChars = 7;

bool HasImage(const ImageRecord &record) {
    return record.image && record.image->matrix && record.image->descriptor;
}

// The first eight characters of an axis type of the slot.
void AxisName(const ImageRecord &record, int i, char name[kAxisTypeChars]) {
    std::snprintf(name, kAxisTypeChars, "%s", FStringText(record.ctype[i]));
}

std::string AxisText(const ImageDescriptor *descriptor, int32_t axis, double value,
                     const char *type) {
    char text[kCoordTextSize];
    FormatWorldValue(descriptor, axis, value, type, FormatAxisValue, text, sizeof text);
    return text;
}

// Closes the log after a line that was not written; false after "Error closing log file".
bool CloseQuietLog(WindowRef owner, FILE *file) {
    if (std::fclose(file) == 0) return true;
    MessageBox(owner, "Error closing log file", "LogPosition", MB_OK);
    return false;
}

// The directory of a chosen path, without its final separator ("/" stays "/").
std::string DirectoryOf(const std::string &path) {
    // A bare name gives an empty directory and "/a/b.log" gives "/a"; "/b.log" needs its own case
    // because cutting at index 0 would leave nothing.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string LogPixelField(const DisplayRecord &display) {
    if (display.fitStatus != 0)
        return Format("(%7.2f,%7.2f,%4d)", display.fitX + 1.0, display.fitY + 1.0,
                      display.plane + 1);
    return Format("(%7d,%7d,%4d)", display.cursorX + 1, display.cursorY + 1, display.plane + 1);
}

std::string LogEquinoxField(float outputEquinox, float imageEquinox) {
    // Stays 0 when neither case holds, for example when outputEquinox is 0, and 0 matches neither
    // label. With outputEquinox -1 and an image equinox of 1950 the result is " B1950".
    float inUse = 0;
    if (outputEquinox > 0 && imageEquinox > 0) inUse = outputEquinox;
    else if (outputEquinox < 0 && imageEquinox > 0) inUse = imageEquinox;
    if (inUse == 2000.0f) return " J2000";
    if (inUse == 1950.0f) return " B1950";
    return "  ????";
}

// The text is cut, not rounded: 1234.5 prints as "1234.500000" and leaves "1234.50".
std::string LogValueField(float value) { return Format("%f", value).substr(0, kValueFieldChars); }

std::string LogPositionLine(const std::string &pixel, const char *axis1, const char *axis2,
                            const std::string &equinox, const std::string &value,
                            const char *fileTitle) {
    // A width such as %17s pads but never shortens, so longer axis texts have to be cut first to
    // hold the columns.
    const std::string a1 = std::string(axis1 ? axis1 : "").substr(0, kAxisFieldChars);
    const std::string a2 = std::string(axis2 ? axis2 : "").substr(0, kAxisFieldChars);
    return Format("%s %17s,%17s,%6s,%6s,%s\n", pixel.c_str(), a1.c_str(), a2.c_str(),
                  equinox.c_str(), value.substr(0, kValueFieldChars).c_str(),
                  fileTitle ? fileTitle : "");
}

int16_t PositionLogLine(WindowRef owner, DisplayRecord *display, ImageRecord *record,
                        float outputEquinox, std::string *line) {
    if (!display || !record || !line || !record->loaded || !HasImage(*record)) return -2;
    const bool fitted = display->fitStatus > 0;
    // A fitted position logs the peak of the fit and reads no pixel; otherwise the value comes
    // from the pixel under the cursor. The blank test below applies to both.
    float v = display->fitPeak;
    if (!fitted) {
        const int16_t rc = ReadCursorPixel(owner, *display, record, "LogPosition", &v);
        if (rc < 0) return -1;
        if (rc == 0) return 0;
    }
    if (v == BLANK_MARK) return 0;

    const double x = fitted ? display->fitX : display->cursorX;
    const double y = fitted ? display->fitY : display->cursorY;
    // The position is passed on counted from 1, as FITS does: cursorX 99, cursorY 49 and plane 0
    // become 100, 50 and 1.
    const float pixel[3] = {static_cast<float>(x + 1), static_cast<float>(y + 1),
                            static_cast<float>(display->plane + 1)};
    double world[3] = {0, 0, 0};
    const ImageDescriptor *descriptor = record->image->descriptor;
    if (PixelToSky(descriptor, pixel, world) != 0) return 0;
    char name1[kAxisTypeChars], name2[kAxisTypeChars];
    AxisName(*record, 0, name1);
    AxisName(*record, 1, name2);
    const std::string axis1 = AxisText(descriptor, 0, world[0], name1);
    const std::string axis2 = record->naxis >= 2 ? AxisText(descriptor, 1, world[1], name2) : "";
    *line = LogPositionLine(LogPixelField(*display), axis1.c_str(), axis2.c_str(),
                            LogEquinoxField(outputEquinox, ImageEquinox(descriptor, outputEquinox)),
                            LogValueField(v), display->fileTitle);
    return 1;
}

int16_t SetLogFile(WindowRef owner, std::string *fileName) {
    if (!fileName) return 0;
    FileChooserRequest request;
    request.owner = owner;
    request.caption = "Specify logging file name";
    request.filters = {{"Log file (*.log)", {"*.log"}}, {"Text Files (*.txt)", {"*.txt"}}};
    request.directory = logDirectory;
    request.proposedName = *fileName;
    request.defaultExtension = "log";
    request.save = true;
    request.askOverwrite = false;  // the log is appended to
    std::string path;
    if (!CurrentPlatform().ChooseFile(request, &path) || path.empty()) return 0;
    // The directory and the name are kept as soon as a path is chosen, so they stay changed even
    // when the open or the write below fails and 0 is returned.
    logDirectory = DirectoryOf(path);
    *fileName = path;

    FILE *file = std::fopen(path.c_str(), "a");
    if (!file) {
        MessageBox(owner, "Cannot open log file", "SetLogFile", MB_OK);
        return 0;
    }
    std::fputs(kLogHeaderLine, file);
    const bool writeError = std::ferror(file) != 0;
    // fclose stands first in the test so that the file is closed even after a write error.
    // Buffered text may be written out only at this point, so its result counts too.
    if (std::fclose(file) != 0 || writeError) {
        MessageBox(owner, "Error writing log file", "SetLogFile", MB_OK);
        return 0;
    }
    return 1;
}

int16_t LogPosition(WindowRef owner, const char *fileName, DisplayRecord *display,
                    ImageRecord *record) {
    if (!fileName || !*fileName || !display || !record || !record->loaded || !HasImage(*record))
        return 0;
    // Append mode creates a missing file and keeps earlier lines. Opening comes before the line is
    // built, so a file that cannot be opened is reported even when there is nothing to log.
    FILE *file = std::fopen(fileName, "a");
    if (!file) {
        MessageBox(owner, "Cannot open log file", "SetLogFile", MB_OK);
        return 0;
    }
    std::string line;
    // With any result but 1 there is no line to write; a clean close then counts as success, so a
    // blank pixel does not make the callers switch logging off.
    if (PositionLogLine(owner, display, record, outputEquinox, &line) != 1)
        return CloseQuietLog(owner, file) ? 1 : 0;
    std::fputs(line.c_str(), file);
    const bool writeError = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    if (writeError) {
        MessageBox(owner, "Error writing log file", "LogPosition", MB_OK);
        return 0;
    }
    if (!closed) {
        MessageBox(owner, "Error closing log file", "LogPosition", MB_OK);
        return 0;
    }
    return 1;
}

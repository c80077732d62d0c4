// positions/lookpos.h: finding the image of a directory that covers a typed celestial
// position, through the directory's index "findex.txt", loading it into the shown slot and
// centring the view on the position.
//
// The index: text, lines read as textline.h says (at most 119 characters, the rest of a
// longer line skipped). Line 1 is the header, "%s %f": a word and the equinox of every
// position in the index. Every further line is a comment when it begins with '!', else an
// entry "%s %d %d %f %d %d %f %f %f %d":
//   name  RA h m s  Dec d m s  halfWidth halfHeight priority
// name relative to the index's directory; the half extents in degrees (of RA, not scaled
// by the cosine of the declination); a larger priority wins. The declination is negative
// when its own three fields hold a '-' (a '-' in the name does not count).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "fits/imageslots.h"
#include "platform/platform.h"
#include "ui/dialogmodel.h"

// The position typed (degrees) and whether the dialog was cancelled (1) or not (0).
extern double lookRa, lookDec;
extern int16_t lookCancelled;

const DialogTemplate &LookPosBoxTemplate();

// The controls of "LookPosBox" besides Lookup (IDOK), Cancel (IDCANCEL) and kHelpButton.
enum LookPosBoxControl : int16_t {
    kLookTitle = 111,
    kLookEquinox = 112,
    kLookRaLabel = 113,
    kLookDecLabel = 114,
    kLookRa = 117,
    kLookDec = 118
};

// One entry of an index.
struct IndexEntry {
    std::string name;
    double ra = 0, dec = 0;  // degrees
    float halfWidth = 0, halfHeight = 0;
    int32_t priority = 0;
};

// The header line: 1 with *equinox set when the line is longer than 10 characters and
// gives both fields, else 0.
int16_t ParseIndexHeader(const std::string &line, float *equinox);
// An entry line (not a comment): 1 with *entry set when the line is longer than 10
// characters, all ten fields are read (the four integers within 16 bits), the RA converts
// with HmsToDegrees, the declination with DmsToDegrees, and both half extents are above 0;
// else 0 and *entry unchanged.
int16_t ParseIndexLine(const std::string &line, IndexEntry *entry);

// The next line of the open index. Returns 1 for a valid entry (*entry set, *error 0), -1
// for a comment line, 0 when the list ends, with the file closed: at its end (*error 2
// after a read error, else left as it was) or at an invalid entry (*error 3, after "Error
// with file entry %s" with the line, caption "LookPos", owned by window).
int16_t ReadIndexEntry(WindowRef window, FILE *file, IndexEntry *entry, int16_t *error);

// Searches the index at indexPath for (lookRa, lookDec), taken in outputEquinox when that
// is above 0 (converted to the index's equinox when it differs) and in the index's own
// otherwise. Returns 0 with *imageName set to the name of the covering entry of highest
// priority (the first of equal ones; negative priorities never win, an RA box does not
// wrap at 0/360), also when a later invalid entry ended the list; else 1 after a message
// with caption "LookPos": "Error opening index file %s", "Error reading equinox from index
// table", "Error reading equinox from %s", an entry's own message, or "No FITS images
// contain requested position".
int16_t SearchIndex(WindowRef window, const char *indexPath, std::string *imageName);

// The directory part of a path with its final '/' ("/data/m51.fit" gives "/data/"), or ""
// for a bare name.
std::string PathDirectoryWithSeparator(const std::string &path);

// The dialog: opens with "00 00 00.0" and "+00 00 00.0"; Lookup takes an RA in hours and a
// declination into lookRa, lookDec (lookCancelled 0) and ends with 0, else beeps; Cancel
// and Close set lookCancelled 1 and end with 1; Help shows "Lookup Position".
class LookPosDialog : public DialogModel {
public:
    LookPosDialog();
    void OnInit() override;
    void OnCommand(int16_t id) override;
};

// The lookup command on a slot: the dialog, the index beside the slot's file, the found
// image loaded into the slot (with the progress box; not again when the slot already
// holds it), the view centred on the position. Messages are owned by window, caption
// "LookPos". A found name whose path is too long for the system is refused. After a load
// that leaves no image to convert ("Error reading FITS file = %s"), the view stays as it
// was. A newly loaded image is first centred and laid out by layOut (when given; the
// image window laid out for the slot), so that the view centred on the position is one of
// the new bitmap. The caller lays the image window out again.
void LookPos(WindowRef window, DisplayRecord *display, ImageRecord *record,
             const std::function<void()> &layOut = {});

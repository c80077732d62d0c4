/*
 * Takes a typed sky position, finds an image that covers it in an index file, loads that image and
 * centres the view on the spot. The dialog leaves its result in the globals lookRa, lookDec and
 * lookCancelled, which LookPos reads once it has closed. SearchIndex goes through "findex.txt" in
 * the current image's directory line by line and returns a file name, and SkyToPixel then turns
 * the position into a pixel of the loaded image. ReadIndexEntry closes the index file itself when
 * it returns 0, so SearchIndex closes it only when the header fails.
 */
#include "positions/lookpos.h"

#include <climits>
#include <cstring>

#include "coords/coordtext.h"
#include "coords/equinox.h"
#include "coords/pixelsky.h"
#include "fits/image.h"
#include "fits/loaddriver.h"
#include "positions/markpos.h"
#include "positions/textline.h"

double lookRa = 0, lookDec = 0;
int16_t lookCancelled = 0;

namespace {

void Say(WindowRef window, const std::string &text) {
    MessageBox(window, text.c_str(), "LookPos", MB_OK);
}

// The descriptor of a slot's image when its header loaded; an image whose load failed
// holds none (or one it did not finish).
const ImageDescriptor *UsableDescriptor(const ImageRecord *record) {
    if (!record->image || record->image->status != 0) return nullptr;
    return record->image->descriptor;
}

// True when dir + name is a path the system can open: shorter than PATH_MAX with its NUL
// and no component of name longer than NAME_MAX.
bool PathFits(const std::string &dir, const std::string &name) {
    // Uses >= because the NUL needs a place too. The loop below then measures each part between
    // slashes: "sub/a.fits" is checked as 3 and 6 characters.
    if (dir.size() + name.size() >= size_t(kPathLength)) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end - start > size_t(kFileTitleLength - 1)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

const DialogTemplate &LookPosBoxTemplate() {
    static const DialogTemplate t = {
        "LookPosBox",
        20,
        20,
        122,
        74,
        true,
        {{kLookTitle, ControlKind::CentredText, "Celestial position to find", 0, 4, 122, 8},
         {kLookEquinox, ControlKind::Text, "Equinox of image", 4, 14, 114, 8},
         {kLookRaLabel, ControlKind::Text, "RA  ", 4, 26, 20, 12},
         {kLookRa, ControlKind::Edit, "", 26, 26, 92, 12},
         {kLookDecLabel, ControlKind::Text, "Dec", 4, 40, 20, 12},
         {kLookDec, ControlKind::Edit, "", 26, 40, 92, 12},
         {IDOK, ControlKind::DefaultPushButton, "Lookup", 4, 56, 36, 14},
         {IDCANCEL, ControlKind::PushButton, "Cancel", 44, 56, 36, 14},
         {kHelpButton, ControlKind::PushButton, "Help", 84, 56, 34, 14}}};
    return t;
}

// Expects a word and then a number in a line of more than 10 characters: "Equinox 2000.0" gives
// 2000. *equinox is written only on success.
int16_t ParseIndexHeader(const std::string &line, float *equinox) {
    if (line.size() <= 10) return 0;
    // The width 119 in the format has to stay below the size of this buffer, or a long word would
    // overrun it.
    char word[kPositionLineLength + 1];
    float e = 0;
    if (std::sscanf(line.c_str(), "%119s %f", word, &e) != 2) return 0;
    *equinox = e;
    return 1;
}

// Fields in order: name, hours, minutes and seconds of right ascension, degrees, minutes and
// seconds of declination, half width, half height, priority. The entry is filled only after all
// checks have passed, so a rejected line leaves it as it was.
int16_t ParseIndexLine(const std::string &line, IndexEntry *entry) {
    if (line.size() <= 10) return 0;
    char name[kPositionLineLength + 1];
    int rh = 0, rm = 0, dd = 0, dm = 0, priority = 0;
    float rs = 0, ds = 0, halfWidth = 0, halfHeight = 0;
    int decStart = -1, decEnd = -1;
    // The %n marks bracket the declination's own fields for the sign rule.
    const int got = std::sscanf(line.c_str(), "%119s %d %d %f %n%d %d %f%n %f %f %d", name, &rh,
                                &rm, &rs, &decStart, &dd, &dm, &ds, &decEnd, &halfWidth,
                                &halfHeight, &priority);
    // Ten fields are converted; the two %n marks do not add to the count. They stay at -1 if
    // scanning stops before reaching them.
    if (got != 10 || decStart < 0 || decEnd < decStart) return 0;
    // The casts below would silently wrap a larger number: 65537 would pass as 1.
    if (!FitsInt16(rh) || !FitsInt16(rm) || !FitsInt16(dd) || !FitsInt16(dm)) return 0;
    double ra = 0, dec = 0;
    if (HmsToDegrees(int16_t(rh), int16_t(rm), rs, &ra) != 0) return 0;
    if (DmsToDegrees(int16_t(dd), int16_t(dm), ds, &dec) != 0) return 0;
    // Negated so that a NaN, which %f accepts, is refused along with zero and negative sizes.
    if (!(halfWidth > 0) || !(halfHeight > 0)) return 0;
    // "-00 30 00" reads its degrees as plain 0 and so comes out as +0.5; the sign in the text
    // turns it into -0.5. The test for dec > 0 keeps a value that is already negative from being
    // flipped back.
    if (dec > 0 && HasMinusSign(line, size_t(decStart), size_t(decEnd))) dec = -dec;
    entry->name = name;
    entry->ra = ra;
    entry->dec = dec;
    entry->halfWidth = halfWidth;
    entry->halfHeight = halfHeight;
    entry->priority = priority;
    return 1;
}

// Returns 1 for an entry, -1 for a line starting with "!", and 0 at the end or on failure. After 0
// the file is closed and must not be used again. *error becomes 2 for a read error and 3 for a
// malformed line, while a plain end of file leaves it unchanged.
int16_t ReadIndexEntry(WindowRef window, FILE *file, IndexEntry *entry, int16_t *error) {
    std::string line;
    if (!ReadPositionLine(file, &line)) {
        if (std::ferror(file)) *error = 2;
        std::fclose(file);
        return 0;
    }
    if (!line.empty() && line[0] == '!') return -1;
    if (!ParseIndexLine(line, entry)) {
        *error = 3;
        std::fclose(file);
        Say(window, Format("Error with file entry %s", line.c_str()));
        return 0;
    }
    *error = 0;
    return 1;
}

int16_t SearchIndex(WindowRef window, const char *indexPath, std::string *imageName) {
    FILE *file = std::fopen(indexPath, "r");
    if (!file) {
        Say(window, Format("Error opening index file %s", indexPath));
        return 1;
    }
    std::string header;
    if (!ReadPositionLine(file, &header)) {
        std::fclose(file);
        Say(window, "Error reading equinox from index table");
        return 1;
    }
    float indexEquinox = 0;
    if (!ParseIndexHeader(header, &indexEquinox)) {
        std::fclose(file);
        Say(window, Format("Error reading equinox from %s", header.c_str()));
        return 1;
    }

    // Converted in local copies, because LookPos later passes the globals to SkyToPixel as they
    // were typed.
    double ra = lookRa, dec = lookDec;
    // The position was typed in outputEquinox, so 1950 against an index in 2000 is converted to
    // J2000, and the reverse to B1950. With the image's own equinox chosen, it is compared as it
    // stands.
    if (outputEquinox > 0 && outputEquinox != indexEquinox) {
        if (outputEquinox == 1950.0f) B1950ToJ2000(&ra, &dec);
        if (outputEquinox == 2000.0f) J2000ToB1950(&ra, &dec);
    }

    // Starting at -1 lets priority 0 win, while negative priorities are never chosen. The strict
    // comparison below keeps the first of equals: of 1, 3 and 3 the second line is taken.
    int32_t best = -1;
    bool found = false;
    int16_t error = 0;
    for (;;) {
        IndexEntry entry;
        const int16_t got = ReadIndexEntry(window, file, &entry, &error);
        if (got == 0 || error > 0) break;
        if (got < 0) continue;
        // The edges belong to the box: a centre of 10 with a half width of 0.5 covers 9.5 to 10.5
        // inclusive.
        const bool inside = entry.ra - entry.halfWidth <= ra && ra <= entry.ra + entry.halfWidth &&
                            entry.dec - entry.halfHeight <= dec &&
                            dec <= entry.dec + entry.halfHeight;
        if (inside && entry.priority > best) {
            *imageName = entry.name;
            best = entry.priority;
            found = true;
        }
    }
    if (found) return 0;
    Say(window, "No FITS images contain requested position");
    return 1;
}

// "/data/sky/a.fits" gives "/data/sky/". A bare name gives an empty string, so the index is then
// looked for in the current directory.
std::string PathDirectoryWithSeparator(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

LookPosDialog::LookPosDialog() : DialogModel(LookPosBoxTemplate()) {}

void LookPosDialog::OnInit() {
    SetCaption("Select Position Control");
    SetItemText(kLookEquinox, outputEquinox <= 0 ? std::string("Equinox of image")
                                                 : Format("Equinox %f", outputEquinox));
    SetItemText(kLookRa, "00 00 00.0");
    SetItemText(kLookDec, "+00 00 00.0");
}

void LookPosDialog::OnCommand(int16_t id) {
    switch (id) {
    case IDOK: {
        // Kept as text because TypedLatitudeSign needs the typed characters as well as the parsed
        // value.
        const std::string decText = ReadItemText(kLookDec);
        double ra = 0, dec = 0;
        // The globals change only when both fields parse. Otherwise the dialog beeps and stays
        // open, with the last accepted position intact.
        if (ParseTypedCoordinate(ReadItemText(kLookRa), true, &ra) &&
            ParseTypedCoordinate(decText, false, &dec)) {
            lookRa = ra;
            lookDec = TypedLatitudeSign(decText, dec);
            lookCancelled = 0;
            EndDialog(0);
        } else {
            MessageBeep(BEEP_ASTERISK);
        }
        break;
    }
    case IDCANCEL:
        lookCancelled = 1;
        EndDialog(1);
        break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Lookup Position"); break;
    default: break;
    }
}

void LookPos(WindowRef window, DisplayRecord *display, ImageRecord *record,
             const std::function<void()> &layOut) {
    LookPosDialog dialog;
    RunDialog(window, dialog);
    // lookCancelled is set only by the dialog's buttons and could be left over from an earlier
    // run, so Ended() is tested as well.
    if (!dialog.Ended() || lookCancelled) return;

    // A copy, since record->fileName is overwritten below and the old name is still needed to tell
    // whether the image has changed.
    const std::string oldName = record->fileName;
    const std::string dir = PathDirectoryWithSeparator(oldName);
    const std::string indexPath = dir + "findex.txt";
    std::string found;
    if (SearchIndex(window, indexPath.c_str(), &found) != 0) {
        Say(window, "Could not find desired image - Sorry");
        return;
    }
    if (!PathFits(dir, found)) {
        Say(window,
            Format("Image path too long for this system: %s%s", dir.c_str(), found.c_str()));
        return;
    }
    const std::string newName = dir + found;
    // Has to follow the PathFits check and come before FITS2DIB, which is given the record rather
    // than the new name.
    std::memcpy(record->fileName, newName.c_str(), newName.size() + 1);

    const bool alreadyShown = record->loaded && record->image && oldName == newName;
    if (!alreadyShown) {
        const int16_t rc = FITS2DIB(record, display, window, nullptr, 1);
        if (rc != kLoadDone) Say(window, Format("Error reading FITS file = %s", newName.c_str()));
        if (rc == kLoadDone && record->loaded) {
            // The view's size is the old bitmap's until the window is laid out for the new
            // one, and the centring below is bounded by it.
            display->centreX = display->bitmapWidth / 2;
            display->centreY = display->bitmapHeight / 2;
            if (layOut) layOut();
        }
    }

    // A failed load also arrives here. UsableDescriptor gives null when there is no image or its
    // status is not 0, so such a header never reaches SkyToPixel.
    const ImageDescriptor *descriptor = UsableDescriptor(record);
    if (!descriptor) {
        Say(window, Format("No image coordinates to find the position in %s", newName.c_str()));
        return;
    }
    float x = 0, y = 0;
    const int16_t status = SkyToPixel(descriptor, lookRa, lookDec, &x, &y);
    const double width = record->axisLength[0], height = record->axisLength[1];
    // Pixels count from above 0 up to and including the axis length: in an image 100 wide, 100.0
    // is accepted and 0 is not. The negated form reports NaN coordinates too.
    if (!(status == 0 && x > 0 && x <= width && y > 0 && y <= height))
        Say(window, Format("Invalid pixel in image %f, %f %f, %f", x, y, width, height));
    int32_t column = 0, row = 0;
    PixelToBitmapCell(*display, *record, x, y, &column, &row);
    CentreViewOn(display, column, row);
}

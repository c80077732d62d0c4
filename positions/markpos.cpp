/*
 * Turns sky positions, typed into a dialog or read line by line from a text file, into pixels of
 * the shown image and paints a gapped cross for each into the slot's bitmap. MarkPos drives it:
 * the dialog leaves its result in the mark globals, and each position then goes from sky to image
 * pixel to bitmap cell to cross. The colour of a cross is chosen from the pixels beneath it, so
 * that choice has to come before the painting. Both inputs use the same axis type test, so hours
 * and degrees are read alike. The view is moved once, after the last cross.
 */
#include "positions/markpos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "coords/coordtext.h"
#include "coords/equinox.h"
#include "coords/pixelsky.h"
#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/slots.h"
#include "positions/textline.h"

float markX = 0, markY = 0;
// With 8 and 15 a full arm covers 8 pixels, those 8 to 15 away from the centre, and 15 pixels
// across the centre stay untouched.
int16_t markInner = 8, markOuter = 15;
int16_t fileRequested = 0;
int16_t dialogAccepted = 0;
char markFilePath[kPathLength] = "";
char markDirectory[kPathLength] = "";

namespace {

const ImageDescriptor *DescriptorOf(const ImageRecord *record) {
    // Gives null for a null record as well as for one without an image. TypedAxisTypes also reads
    // ctype from the record itself, so its callers need a non-null record.
    return record && record->image ? record->image->descriptor : nullptr;
}

// The types of the longitude and latitude typed for record's image.
void TypedAxisTypes(const ImageRecord *record, char lon[kAxisTypeChars], char lat[kAxisTypeChars]) {
    SkyAxisTypes(DescriptorOf(record), FStringText(record->ctype[0]), FStringText(record->ctype[1]),
                 lon, lat);
}

// Decides whether the longitude counts in hours or degrees. The file reader, the dialog's opening
// text and its OK all ask here, so a longitude shown by the dialog reads back in the same unit.
bool HourAxis(const ImageRecord *record) {
    char lon[kAxisTypeChars], lat[kAxisTypeChars];
    TypedAxisTypes(record, lon, lat);
    return IsHourType(lon) != 0;
}

int32_t TruncToCell(double v) {
    // Far outside any bitmap; keeps the truncation defined.
    v = std::max(-1e9, std::min(1e9, v));
    return static_cast<int32_t>(std::trunc(v));
}

uint32_t Le32(const uint8_t *p) {
    // Builds the value byte by byte, so neither the alignment of p nor the byte order of the
    // machine matters: 0, 2, 0, 0 gives 512. Each byte is widened to unsigned before its shift,
    // which keeps a top byte of 128 or more out of the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Hands each of the inclusive run first..last of step-spaced pixels, cut to 0..limit - 1,
// to visit.
template <typename Visit>
void Run(uint8_t *pixels, int64_t step, int32_t first, int32_t last, int32_t limit, Visit visit) {
    first = std::max(first, 0);
    last = std::min(last, limit - 1);
    // A run whose first lies beyond its last after the cut visits nothing. This is what happens
    // away from the edges when inner is larger than outer.
    for (int32_t i = first; i <= last; ++i) visit(pixels[i * step]);
}

// Hands each pixel of the cross at (column, row) of the packed bitmap dib to visit: the four
// arms, cut to the bitmap also for sizes that no file allows (the dialog takes any two
// numbers), so no byte outside it is touched. False, visiting nothing, for a centre outside
// the bitmap or a bitmap its memory does not hold whole.
template <typename Visit>
bool VisitCross(uint8_t *dib, int32_t column, int32_t row, int32_t inner, int32_t outer,
                Visit visit) {
    const int64_t headerSize = MemReadable(dib, kDibHeaderSize) ? Le32(dib) : 0;
    const int64_t w = int32_t(Le32(dib + 4)), h = int32_t(Le32(dib + 8));
    // The colour table sits between the header and the pixels, so the pixel start depends on the
    // size the header gives for itself.
    uint8_t *pixels = dib + headerSize + kDibColorTableSize;
    // The order matters: the header size and both extents are checked before MemWritable is asked
    // about w * h bytes. The 16-bit limit keeps that product small, and h > 0 also refuses a
    // negative height, the mark of a top-down bitmap.
    const bool whole = headerSize >= kDibHeaderSize && w > 0 && h > 0 && w <= INT16_MAX &&
                       h <= INT16_MAX && MemWritable(pixels, w * h);
    if (!whole || column < 0 || row < 0 || column >= w || row >= h) return false;
    const int32_t W = int32_t(w), H = int32_t(h);
    uint8_t *rowStart = pixels + int64_t(row) * W;
    // Both ends are clamped before the run, so an arm lying wholly past the edge shrinks to the
    // edge pixel: column 3 with inner 8 and outer 15 gives 0..0. With inner 0 all four arms
    // include the centre, which is then visited four times.
    Run(rowStart, 1, std::max(column - outer, 0), std::max(column - inner, 0), W, visit);
    Run(rowStart, 1, std::min(column + inner, W - 1), std::min(column + outer, W - 1), W, visit);
    uint8_t *colStart = pixels + column;
    // The vertical arms step by W bytes, because the rows are stored without padding. The limit is
    // H here, as the run counts rows.
    Run(colStart, W, std::max(row - outer, 0), std::max(row - inner, 0), H, visit);
    Run(colStart, W, std::min(row + inner, H - 1), std::min(row + outer, H - 1), H, visit);
    return true;
}

// The brightness (0 to 255) of colour entry index of a packed bitmap.
double Luma(const uint8_t *dib, int index) {
    const uint8_t *e = dib + kDibHeaderSize + 4 * index;  // blue, green, red, 0
    // The weights add up to 1, so a grey entry keeps its own level: 200, 200, 200 gives 200.
    return 0.114 * e[0] + 0.587 * e[1] + 0.299 * e[2];
}

}  // namespace

const DialogTemplate &MarkPosBoxTemplate() {
    // The title, the equinox line and the two axis labels are placeholders; OnInit replaces them
    // with text for the image.
    static const DialogTemplate t = {
        "MarkPosBox",
        20,
        20,
        122,
        88,
        true,
        {{kMarkTitle, ControlKind::CentredText, "Positions to mark on image", 0, 4, 122, 8},
         {kMarkEquinox, ControlKind::Text, "Equinox of image", 4, 14, 114, 8},
         {kMarkLongitudeLabel, ControlKind::Text, "RA  ", 4, 26, 20, 12},
         {kMarkLongitude, ControlKind::Edit, "", 26, 26, 92, 12},
         {kMarkLatitudeLabel, ControlKind::Text, "Dec.", 4, 40, 20, 12},
         {kMarkLatitude, ControlKind::Edit, "", 26, 40, 92, 12},
         {kMarkSizeLabel, ControlKind::Text, "size", 4, 54, 20, 12},
         {kMarkSize, ControlKind::Edit, "", 26, 54, 92, 12},
         {kHelpButton, ControlKind::PushButton, "Help", 95, 70, 24, 14},
         {kMarkFileButton, ControlKind::PushButton, "File", 33, 70, 26, 14},
         {IDCANCEL, ControlKind::PushButton, "CANCEL", 62, 70, 30, 14},
         {IDOK, ControlKind::DefaultPushButton, "OK", 4, 70, 26, 14}}};
    return t;
}

int16_t ParseMarkLine(const std::string &line, bool hourType, double *lon, double *lat,
                      int16_t *inner, int16_t *outer) {
    if (line.size() <= 10) return 0;
    int lh = 0, lm = 0, bd = 0, bm = 0, in = 0, out = 0;
    float ls = 0, bs = 0;
    if (std::sscanf(line.c_str(), "%d %d %f %d %d %f %d %d", &lh, &lm, &ls, &bd, &bm, &bs, &in,
                    &out) != 8)
        return 0;
    // Checked before the casts below, which would otherwise cut a value such as 70000 down to a
    // different number that might pass as valid.
    if (!FitsInt16(lh) || !FitsInt16(lm) || !FitsInt16(bd) || !FitsInt16(bm)) return 0;
    double l = 0, b = 0;
    const int16_t lonStatus = hourType ? HmsToDegrees(int16_t(lh), int16_t(lm), ls, &l)
                                       : DmsToDegrees(int16_t(lh), int16_t(lm), ls, &l);
    if (lonStatus != 0 || DmsToDegrees(int16_t(bd), int16_t(bm), bs, &b) != 0) return 0;
    // inner may exceed outer here. The bounds keep the arms of a file entry below 100 pixels;
    // sizes typed into the dialog do not pass this test.
    if (in < 0 || in >= 100 || out <= 0 || out >= 100) return 0;
    // "-00" is read as the integer 0 and loses its sign, so the text is searched instead: "12 30
    // 45.0 -00 30 00 8 15" converts to 0.5 and becomes -0.5. Starting at index 5 skips a '-' at
    // the start of the longitude. The test b > 0 keeps an already negative latitude from being
    // flipped back.
    if (b > 0 && HasMinusSign(line, 5, line.size())) b = -b;
    *lon = l;
    *lat = b;
    *inner = int16_t(in);
    *outer = int16_t(out);
    return 1;
}

int16_t ParseTypedCoordinate(const std::string &text, bool hours, double *degrees) {
    int whole = 0, minutes = 0;
    float seconds = 0;
    // All three fields are required, so "12 30" is refused, while "12 30 00" in hours gives 187.5
    // degrees.
    if (std::sscanf(text.c_str(), "%d %d %f", &whole, &minutes, &seconds) != 3) return 0;
    if (!FitsInt16(whole) || !FitsInt16(minutes)) return 0;
    double d = 0;
    const int16_t status = hours ? HmsToDegrees(int16_t(whole), int16_t(minutes), seconds, &d)
                                 : DmsToDegrees(int16_t(whole), int16_t(minutes), seconds, &d);
    if (status != 0) return 0;
    *degrees = d;
    return 1;
}

double TypedLatitudeSign(const std::string &text, double latitude) {
    // Needed for latitudes between 0 and -1 degree, where the integer field cannot carry the sign:
    // "-00 30 00" arrives as 0.5 and leaves as -0.5.
    if (latitude > 0 && HasMinusSign(text, 0, 20)) return -latitude;
    return latitude;
}

int16_t ReadMarkEntry(WindowRef window, FILE *file, const ImageRecord *record, float *x, float *y,
                      int16_t *inner, int16_t *outer, int16_t *error) {
    std::string line;
    if (!ReadPositionLine(file, &line)) {
        // The end of the file and a read failure both end the list; only the stream's error flag
        // tells them apart, and it must be read before the file is closed.
        if (std::ferror(file)) *error = 2;
        std::fclose(file);
        return 0;
    }
    double lon = 0, lat = 0;
    if (!ParseMarkLine(line, HourAxis(record), &lon, &lat, inner, outer)) {
        *error = 3;
        // Each return of 0 has closed the file, so the caller must neither read from it nor close
        // it again. After a return of 1 it is still open.
        std::fclose(file);
        MessageBox(window, Format("Error with file entry %s", line.c_str()).c_str(),
                   "MarkPos from file", MB_OK);
        return 0;
    }
    const int16_t status = SkyToPixel(DescriptorOf(record), lon, lat, x, y);
    // The status is tested first, so *x and *y are compared only after a successful conversion. A
    // position outside still returns 1, which lets the caller count it and go on to the next line.
    const bool inside = status == 0 && *x > 0 && *x < record->axisLength[0] && *y > 0 &&
                        *y < record->axisLength[1];
    *error = inside ? 0 : -1;
    return 1;
}

void DrawMark(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer) {
    // Ignores markColor; the mark command goes through DrawMarkIndex with the result of MarkIndex
    // instead.
    DrawMarkIndex(dibSlot, column, row, inner, outer, kColorCount - 1);
}

void DrawMarkIndex(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer,
                   uint8_t index) {
    auto *dib = static_cast<uint8_t *>(MemLock(dibSlot));
    if (!dib) return;
    // The colour index is written over the pixel value and nothing is saved, so a cross cannot be
    // taken back from the bitmap.
    VisitCross(dib, column, row, inner, outer, [index](uint8_t &pixel) { pixel = index; });
    MemUnlock(dibSlot);
}

int16_t markColor = kMarkContrasting;

uint8_t MarkIndex(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer) {
    const uint8_t brightest = kColorCount - 1, darkest = 1;
    // The two fixed settings return before the bitmap is locked; only the contrasting one needs
    // its pixels.
    if (markColor == kMarkBrightest) return brightest;
    if (markColor == kMarkDarkest) return darkest;
    auto *dib = static_cast<uint8_t *>(MemLock(dibSlot));
    if (!dib) return brightest;
    double sum = 0;
    int64_t count = 0;
    // Walks exactly the pixels DrawMarkIndex will paint for the same arguments, so the mean
    // describes what the cross will cover. Where an earlier cross overlaps, its pixels count too.
    const bool inside = VisitCross(dib, column, row, inner, outer, [&](uint8_t &pixel) {
        sum += Luma(dib, pixel);
        ++count;
    });
    uint8_t index = brightest;
    // count can be 0 even for a centre inside, for instance with inner larger than outer, and
    // would then divide by zero below.
    if (inside && count > 0 && MemReadable(dib, kDibPixelsOffset)) {
        const double under = sum / count;
        // With a darkest level of 0, a brightest of 255 and a mean of 200, the distances are 200
        // and 55, so the darkest wins. The strict comparison leaves a tie with the brightest.
        if (std::fabs(Luma(dib, darkest) - under) > std::fabs(Luma(dib, brightest) - under))
            index = darkest;
    }
    MemUnlock(dibSlot);
    return index;
}

void PixelToBitmapCell(const DisplayRecord &display, const ImageRecord &record, double x, double y,
                       int32_t *column, int32_t *row) {
    *column = TruncToCell(x - 0.5);
    *row = TruncToCell(y - 0.5);
    // A flipped bitmap holds image row s in bitmap row NAXIS2 - 1 - s.
    if (display.flipShown) *row = record.axisLength[1] - 1 - *row;
}

void CentreViewOn(DisplayRecord *display, int32_t column, int32_t row) {
    auto half = [display](int32_t length) {
        int32_t h = length / 2;
        // A zoom above 1 enlarges, so the view spans fewer bitmap pixels; a negative zoom reduces,
        // so it spans more. A view 400 high has a half of 200 at zoom 1, 100 at zoom 2 and 400 at
        // zoom -2.
        if (display->zoom > 1) h /= display->zoom;
        if (display->zoom < 0) h *= -display->zoom;
        return h;
    };
    const int32_t halfY = half(display->viewHeight);
    // For a bitmap 512 high and a half of 200, row 50 is moved to 200 and row 500 to 312. The
    // upper bound is applied last, so it wins when the view is taller than the bitmap.
    const int32_t cy = std::min(std::max(row, halfY), display->bitmapHeight - halfY);
    const int32_t halfX = half(display->viewWidth);
    const int32_t cx = std::min(std::max(column, halfX), display->bitmapWidth - halfX);
    display->centreY = cy;
    display->centreX = cx;
}

MarkPosDialog::MarkPosDialog(const ImageRecord *record)
    : DialogModel(MarkPosBoxTemplate()), record_(record) {}

void MarkPosDialog::OnInit() {
    // Both results are cleared on opening, so values left by an earlier run cannot pass for the
    // outcome of this one.
    fileRequested = 0;
    dialogAccepted = 0;
    SetCaption("Mark Position Control");
    SetItemText(kMarkTitle, "Enter position to mark or list in file");
    SetItemText(kMarkEquinox, outputEquinox <= 0 ? std::string("Equinox of image")
                                                 : Format("Equinox %f", outputEquinox));
    char lonType[kAxisTypeChars], latType[kAxisTypeChars];
    TypedAxisTypes(record_, lonType, latType);
    SetItemText(kMarkLongitudeLabel, std::string(lonType).substr(0, 4));
    SetItemText(kMarkLatitudeLabel, std::string(latType).substr(0, 4));

    double ra = record_->crval[0], dec = record_->crval[1];
    // The conversion applies only when WcslibSkyReference returns non-zero and ra and dec come
    // from crval. An image whose equinox is neither 1950 nor 2000 shows them unconverted.
    if (WcslibSkyReference(DescriptorOf(record_), &ra, &dec) != 0 && outputEquinox > 0 &&
        record_->equinox != outputEquinox) {
        if (record_->equinox == 1950.0f) B1950ToJ2000(&ra, &dec);
        if (record_->equinox == 2000.0f) J2000ToB1950(&ra, &dec);
    }
    int16_t whole = 0, minutes = 0;
    float seconds = 0;
    if (HourAxis(record_)) {
        DegreesToHms(ra, &whole, &minutes, &seconds);
        SetItemText(kMarkLongitude, Format("%2.2d %2.2d %5f", whole, minutes, seconds));
    } else {
        DegreesToDms(ra, &whole, &minutes, &seconds);
        SetItemText(kMarkLongitude, Format("%3.2d %2.2d %5f", whole, minutes, seconds));
    }
    DegreesToDms(dec, &whole, &minutes, &seconds);
    // The sign is written as a character because a whole part of 0 cannot carry it: -0.5 degrees
    // is formatted as " 00 30 ..." and its leading blank then becomes '-'. TypedLatitudeSign finds
    // that '-' again when the text is accepted unchanged.
    std::string latitude = Format("%3.2d %2.2d %5f", std::abs(whole), minutes, seconds);
    if (dec < 0) latitude[0] = '-';
    SetItemText(kMarkLatitude, latitude);
    SetItemText(kMarkSize, Format(" %d %d", 8, 15));
}

void MarkPosDialog::Accept() {
    const std::string lonText = ReadItemText(kMarkLongitude), latText = ReadItemText(kMarkLatitude);
    double lon = 0, lat = 0;
    const bool lonGood = !lonText.empty() && ParseTypedCoordinate(lonText, HourAxis(record_), &lon);
    bool latGood = !latText.empty() && ParseTypedCoordinate(latText, false, &lat);
    if (latGood) lat = TypedLatitudeSign(latText, lat);

    bool inside = false;
    float x = 0, y = 0;
    if (lonGood && latGood) {
        // The conversion runs only when both coordinates were read, and x and y count only when it
        // succeeds.
        inside = SkyToPixel(DescriptorOf(record_), lon, lat, &x, &y) == 0 && x > 0 &&
                 x <= record_->axisLength[0] && y > 0 && y <= record_->axisLength[1];
    }
    int inner = 0, outer = 0;
    const bool sizes = std::sscanf(ReadItemText(kMarkSize).c_str(), "%d %d", &inner, &outer) == 2 &&
                       FitsInt16(inner) && FitsInt16(outer);
    // The globals are written together and only when everything is valid, so a refused OK keeps
    // the dialog open and the previous mark values intact.
    if (inside && sizes) {
        markX = x;
        markY = y;
        markInner = int16_t(inner);
        markOuter = int16_t(outer);
        fileRequested = 0;
        dialogAccepted = 1;
        EndDialog(0);
    } else {
        MessageBeep(BEEP_ASTERISK);
    }
}

void MarkPosDialog::OnCommand(int16_t id) {
    switch (id) {
    case IDOK: Accept(); break;
    case kMarkFileButton:
        // The dialog ends even when no file is chosen. MarkPos then sees dialogAccepted 1 and
        // UsedFile true with fileRequested 0, and stops without drawing.
        fileRequested = ChooseMarkFile(Window(), markFilePath);
        dialogAccepted = 1;
        usedFile_ = true;
        EndDialog(0);
        break;
    case IDCANCEL:
        dialogAccepted = 0;
        EndDialog(1);
        break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Mark Position"); break;
    default: break;
    }
}

int16_t ChooseMarkFile(WindowRef owner, char *path) {
    FileChooserRequest request;
    request.owner = owner;
    request.caption = "Select Position file";
    request.filters = {{"Text Files (*.TXT)", {"*.txt"}}, {"All Files (*.*)", {"*.*"}}};
    request.directory = markDirectory;
    request.proposedName = path;
    request.defaultExtension = "txt";
    request.readOnlyBox = true;
    std::string chosen;
    if (!CurrentPlatform().ChooseFile(request, &chosen)) return 0;
    // A path the buffer cannot hold is no choice.
    if (chosen.empty() || chosen.size() >= size_t(kPathLength)) return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    // The root keeps its slash: "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives an
    // empty directory. The result is never longer than the path, so the length check above covers
    // the copy into markDirectory as well.
    const size_t slash = chosen.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string()
                            : slash == 0               ? std::string("/")
                                                       : chosen.substr(0, slash);
    std::memcpy(markDirectory, dir.c_str(), dir.size() + 1);
    return 1;
}

int16_t MarkPos(WindowRef imageWindow, DisplayRecord *display, ImageRecord *record) {
    MarkPosDialog dialog(record);
    RunDialog(imageWindow, dialog);
    // Nothing has been drawn at this point, so leaving here changes neither the bitmap nor the
    // view.
    if (!dialog.Ended() || !dialogAccepted) return 0;

    int16_t error = 0;
    int outside = 0;
    bool drawn = false;
    int32_t column = 0, row = 0;
    // Uses the mark globals, so they must be set before each call. column and row are declared
    // outside because the last cell drawn is needed for centring. MarkIndex is evaluated as an
    // argument and so reads the pixels before they are painted over.
    auto draw = [&] {
        PixelToBitmapCell(*display, *record, markX, markY, &column, &row);
        DrawMarkIndex(display->dibSlot, column, row, markInner, markOuter,
                      MarkIndex(display->dibSlot, column, row, markInner, markOuter));
        drawn = true;
    };
    if (dialog.UsedFile()) {
        if (!fileRequested) return 0;
        FILE *file = std::fopen(markFilePath, "r");
        if (!file) error = 1;
        // An error of -1 is only a position outside the image and lets the loop go on. It may
        // still be there when the list ends, which is why the closing message tests for values
        // above 0.
        while (file && error <= 0) {
            float x = 0, y = 0;
            int16_t inner = 0, outer = 0;
            if (!ReadMarkEntry(imageWindow, file, record, &x, &y, &inner, &outer, &error)) break;
            if (error < 0) {
                ++outside;
                continue;
            }
            markX = x;
            markY = y;
            markInner = inner;
            markOuter = outer;
            draw();
        }
    } else {
        draw();
    }

    // Entries drawn before a read error or an invalid line stay in the bitmap, so the view still
    // moves to the last of them and the error is reported afterwards.
    if (drawn) {
        CentreViewOn(display, column, row);
        InvalidateWindow(imageWindow);
    }
    if (outside > 0)
        MessageBox(imageWindow, Format("%d positions were out of the image", outside).c_str(),
                   "MarkPos", MB_OK);
    if (error > 0)
        MessageBox(imageWindow, Format("Error %d with file %s", error, markFilePath).c_str(),
                   "MarkPos", MB_OK);
    return drawn ? 1 : 0;
}

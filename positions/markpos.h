// positions/markpos.h: marking celestial positions on the shown image: one typed into the
// dialog "MarkPosBox" or every line of a mark file, each converted to a pixel and drawn as
// a gapped cross into the slot's bitmap; the view then centres on the last mark.
// Marks belong to the bitmap and stay until it is rebuilt.
//
// Mark file: text, one position per line, no header and no comments:
//   lon-whole minutes seconds  lat-degrees minutes seconds  inner outer
// read with "%d %d %f %d %d %f %d %d"; the longitude is in hours when axis 1 of the image
// is an hour type (its type begins with "RA" or "LL"), else in degrees. The latitude is
// negative when the line holds a '-' from its sixth character (index 5) on. Lines are
// read as textline.h says: at most 119 characters, the rest of a longer line skipped.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fits/imageslots.h"
#include "platform/platform.h"
#include "ui/dialogmodel.h"

// The position to mark, 1-based pixel units, and the arms of its cross: from markInner to
// markOuter pixels from the centre. Written by the dialog and by ReadMarkEntry's caller.
extern float markX, markY;
extern int16_t markInner, markOuter;
// What the dialog ended with: dialogAccepted 1 after OK or File, 0 after cancelling;
// fileRequested non-zero when File chose a file.
extern int16_t fileRequested;
extern int16_t dialogAccepted;
// The chosen mark file, shown by the next choice; and the directory of the last choice,
// where the next one starts (empty: the current directory).
extern char markFilePath[kPathLength];
extern char markDirectory[kPathLength];

const DialogTemplate &MarkPosBoxTemplate();

// The controls of "MarkPosBox" besides OK, CANCEL and kHelpButton.
enum MarkPosBoxControl : int16_t {
    kMarkFileButton = 6,  // File: a mark file instead of the typed position
    kMarkTitle = 111,
    kMarkEquinox = 112,
    kMarkLongitudeLabel = 113,
    kMarkLatitudeLabel = 114,
    kMarkSizeLabel = 115,
    kMarkLongitude = 117,
    kMarkLatitude = 118,
    kMarkSize = 119  // inner and outer size
};

// One mark file line checked and converted: 1 when it is longer than 10 characters, all
// eight fields read (each integer within 16 bits), the longitude converts (HmsToDegrees
// for an hour type, else DmsToDegrees), the latitude converts with DmsToDegrees,
// 0 <= inner < 100 and 0 < outer < 100; then *lon, *lat (degrees, the sign rule applied),
// *inner and *outer are set. 0 for an invalid line, outputs unchanged.
int16_t ParseMarkLine(const std::string &line, bool hourType, double *lon, double *lat,
                      int16_t *inner, int16_t *outer);

// One coordinate typed into a position dialog, read with "%d %d %f" (three values, the two
// integers within 16 bits) and converted with HmsToDegrees (hours) or DmsToDegrees. Returns
// 1 with *degrees set, else 0. No sign rule here.
int16_t ParseTypedCoordinate(const std::string &text, bool hours, double *degrees);
// The sign rule of typed latitudes: a '-' among the first 20 characters of text makes a
// positive latitude negative.
double TypedLatitudeSign(const std::string &text, double latitude);

// The next entry of the open mark file for the image of record. Returns 1 when a line was
// read and converted: *x, *y (SkyToPixel), *inner, *outer set, and *error 0 when the
// pixel lies strictly inside (0 < x < NAXIS1, 0 < y < NAXIS2), -1 when not or when the
// position has no pixel. Returns 0 when the list ends, with the file closed: at its end
// (*error 2 after a read error, else left as it was) or at an invalid line (*error 3,
// after "Error with file entry %s" with the line, caption "MarkPos from file", owned by
// window).
int16_t ReadMarkEntry(WindowRef window, FILE *file, const ImageRecord *record, float *x, float *y,
                      int16_t *inner, int16_t *outer, int16_t *error);

// A cross of colour index 127 centred on bitmap pixel (column, row), 0-based, rows from
// the bitmap's first (bottom) row, in the packed bitmap of memory slot dibSlot: in the row,
// the columns max(column - outer, 0) .. max(column - inner, 0) and min(column + inner,
// W - 1) .. min(column + outer, W - 1); in the column, the rows likewise; all inclusive.
// Nothing for a centre outside the bitmap or a slot without a whole bitmap.
void DrawMark(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer);
// The same cross in colour index index (0 to 127).
void DrawMarkIndex(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer,
                   uint8_t index);

// How the marks of the mark command are coloured; kMarkContrasting at start.
constexpr int16_t kMarkContrasting = 0;  // the brightest or the darkest level, as below
constexpr int16_t kMarkBrightest = 1;    // always the brightest level, 127
constexpr int16_t kMarkDarkest = 2;      // always the darkest level, 1
extern int16_t markColor;

// The colour index of a mark at (column, row) of the bitmap of dibSlot under markColor.
// Contrasting: of the brightest (127) and the darkest (1) data level, the one whose colour,
// as the bitmap's colour entries show it now, lies further in brightness from the mean of the
// pixels the cross will cover (127 on a tie, and for a centre outside the bitmap).
uint8_t MarkIndex(int16_t dibSlot, int32_t column, int32_t row, int32_t inner, int32_t outer);

// The bitmap column and row (0-based, rows from the bitmap's first row) of the 1-based
// pixel (x, y): trunc(x - 0.5) and trunc(y - 0.5), truncated toward zero; when the bitmap
// was built flipped (flipShown) the row counts from the other end of the image's rows
// (NAXIS2 - 1 - row), so the mark lands on the same pixel of the picture.
void PixelToBitmapCell(const DisplayRecord &display, const ImageRecord &record, double x, double y,
                       int32_t *column, int32_t *row);

// Puts the view's centre (centreX, centreY) on bitmap pixel (column, row): each kept half a
// view (in bitmap pixels at the zoom) from the bitmap's edges.
void CentreViewOn(DisplayRecord *display, int32_t column, int32_t row);

// The dialog on a slot's image record (not owned). Opens with the reference position of
// axes 1 and 2 in the chosen equinox; OK takes a position inside the image (0 < x <=
// NAXIS1, 0 < y <= NAXIS2) and two sizes into markX, markY, markInner, markOuter and ends
// with 0, else beeps; File chooses a mark file into markFilePath and ends with 0; CANCEL
// and Close end with 1; Help shows "Mark Position".
class MarkPosDialog : public DialogModel {
public:
    explicit MarkPosDialog(const ImageRecord *record);
    void OnInit() override;
    void OnCommand(int16_t id) override;
    // True when the dialog ended through File.
    bool UsedFile() const { return usedFile_; }

private:
    void Accept();
    const ImageRecord *record_;
    bool usedFile_ = false;
};

// The chooser "Select Position file" (text files or all files, read-only box, existing
// files), starting in the directory of the last choice, showing path. Returns non-zero
// with path (kPathLength bytes) set when a file was chosen.
int16_t ChooseMarkFile(WindowRef owner, char *path);

// The mark command on a slot: the dialog, then the typed position or every entry of the
// chosen file drawn into the slot's bitmap, the view centred on the last mark drawn (left
// as it was when none was drawn) and the image window asked to repaint; then "%d positions
// were out of the image" and "Error %d with file %s" (1 not opened, 2 a read error, 3 an
// invalid line), caption "MarkPos". Returns 1 when the view was moved, else 0; the caller
// lays the image window out again.
int16_t MarkPos(WindowRef imageWindow, DisplayRecord *display, ImageRecord *record);

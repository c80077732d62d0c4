// ui/movie.h: the Movie dialog "MovieBox": steps through a range of planes of the current
// slot at a chosen dwell, or shows any one plane picked with the plane bar; each plane is
// loaded through FITS2DIB without a progress box, and the plane number and the third
// axis's value at it are shown.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"
#include "ui/dialogmodel.h"

const DialogTemplate &MovieBoxTemplate();

// The controls of "MovieBox" besides Quit (IDOK) and kHelpButton.
enum MovieBoxControl : int16_t {
    kMoviePlanesLabel = 112,
    kMovieToLabel = 113,
    kMovieDwellLabel = 114,
    kMoviePlaneText = 115,  // "Plane %d"
    kMovieAxisText = 116,   // the third axis at the plane
    kMovieFrom = 117,
    kMovieTo = 118,
    kMovieDwell = 119,
    kMoviePlaneBar = 120,
    kMoviePlay = 124,
    kMovieStop = 125
};

// The first and last plane typed for Play (signed numbers; text that is no number reads as
// 0): 1 with *from, *to set when 1 <= from <= planes and from <= to <= planes, else 0.
int16_t ParseMovieRange(const std::string &fromText, const std::string &toText, int32_t planes,
                        int32_t *from, int32_t *to);
// The dwell typed for Play, read with "%f": 1 with *periodMs = trunc(seconds x 1000) when
// the text gives exactly one number whose period fits 16 bits (0 to 65.535 s), else 0.
int16_t ParseMovieDwell(const std::string &text, uint16_t *periodMs);
// The plane bar from plane by a scroll notification (line -1/+1, page -10/+10, thumb its
// value, top 0, bottom planes), kept within 1..planes. Returns 1 with *next set, or 0 for
// codes that change nothing (thumb tracking, end of scroll, unknown).
int16_t MoviePlaneStep(int32_t plane, int32_t planes, int16_t code, int32_t thumb, int32_t *next);
// The third axis at plane p (from 1): FormatAxisValue of (p - crpix3) x cdelt3 + crval3 with
// the type ctype3 of record.
std::string MovieAxisText(const ImageRecord &record, int32_t plane);

// The dialog on the slot named by *slot (currentSlot) when each action runs. Stop stops the
// timer, paints, and shows the plane on screen (the slot's plane). Its result: 0 after Quit
// or Close; 1 after a plane that could not be loaded (the load driver's messages, then
// "Error reloading image", caption "Movie").
class MovieDialog : public DialogModel {
public:
    explicit MovieDialog(const int16_t *slot);
    void OnInit() override;
    void OnCommand(int16_t id) override;
    void OnClose() override { OnCommand(IDOK); }
    void OnScroll(int16_t id, int16_t code, int32_t thumb) override;
    void OnTimer() override;

    int32_t Plane() const { return moviePlane_; }  // shown or to be shown next, from 1
    int32_t From() const { return movieFrom_; }
    int32_t To() const { return movieTo_; }
    uint16_t DwellMs() const { return movieDwellMs_; }

private:
    ImageRecord &Record() const;
    DisplayRecord &Display() const;
    void ShowMoviePlane(int32_t plane);
    // Loads plane moviePlane into the slot; on failure stops the timer, says "Error
    // reloading image" and ends the dialog with 1. Returns true when loaded.
    bool LoadPlane();
    void Play();

    const int16_t *slot_;
    int32_t moviePlanes_ = 1;
    int32_t moviePlane_ = 1;  // rests at movieTo + 1 after the last plane
    int32_t movieFrom_ = 1, movieTo_ = 1;
    uint16_t movieDwellMs_ = 0;
};

// kCmdMovie: the dialog, modal, owned by the image window, on currentSlot.
void MovieCommand();

/*
 * Runs the movie dialog, which keeps loading one step ahead of painting. Play loads the first
 * plane and starts the timer; each tick then paints the plane already loaded, labels it and loads
 * the next. The plane bar instead loads and paints at once. The dialog counts planes from 1 while
 * the display record counts from 0, and LoadPlane, OnInit and Stop convert between them.
 */
#include "ui/movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "coords/coordtext.h"
#include "fits/fstring.h"
#include "fits/loaddriver.h"
#include "ui/viewer.h"

namespace {

// The conversion's result is not looked at: unreadable text counts as 0, which the range check in
// ParseMovieRange refuses.
int32_t SignedItem(const std::string &text) {
    int32_t v = 0;
    DialogTextToInt(text, true, &v);
    return v;
}

}  // namespace

const DialogTemplate &MovieBoxTemplate() {
    static const DialogTemplate t = {
        "MovieBox",
        -30,
        0,
        90,
        130,
        true,
        {{kMoviePlay, ControlKind::DefaultPushButton, "Play", 5, 5, 36, 14},
         {kMovieStop, ControlKind::PushButton, "Stop", 45, 5, 36, 14},
         {kMoviePlanesLabel, ControlKind::CentredText, "planes", 20, 20, 25, 14},
         {kMovieFrom, ControlKind::Edit, "", 50, 20, 25, 14},
         {kMovieToLabel, ControlKind::CentredText, "to", 20, 35, 25, 14},
         {kMovieTo, ControlKind::Edit, "", 50, 35, 25, 14},
         {kMovieDwellLabel, ControlKind::CentredText, "Dwell (sec)", 0, 50, 45, 14},
         {kMovieDwell, ControlKind::Edit, "", 50, 50, 25, 14},
         {kMoviePlaneBar, ControlKind::HorizontalScrollBar, nullptr, 5, 65, 80, 15},
         {kMoviePlaneText, ControlKind::CentredText, "Plane ?", 0, 80, 90, 15},
         {kMovieAxisText, ControlKind::CentredText, "", 0, 95, 90, 15},
         {kHelpButton, ControlKind::PushButton, "Help", 50, 110, 28, 14},
         {IDOK, ControlKind::PushButton, "Quit", 10, 110, 36, 14}}};
    return t;
}

int16_t ParseMovieRange(const std::string &fromText, const std::string &toText, int32_t planes,
                        int32_t *from, int32_t *to) {
    const int32_t f = SignedItem(fromText), t = SignedItem(toText);
    // Writes the outputs only when the whole chain holds, so a refused entry leaves the caller's
    // range alone. With 10 planes, 3 to 7 passes while 7 to 3 and 0 to 5 are refused.
    if (!(1 <= f && f <= planes && f <= t && t <= planes)) return 0;
    *from = f;
    *to = t;
    return 1;
}

int16_t ParseMovieDwell(const std::string &text, uint16_t *periodMs) {
    float seconds = 0;
    // Without this check, text with no number would pass as a dwell of 0.
    if (std::sscanf(text.c_str(), "%f", &seconds) != 1) return 0;
    const double ms = seconds * 1000.0;
    // The timer's period is a 16-bit count of milliseconds; longer or negative dwells
    // would wrap into some other period.
    if (!(ms >= 0) || std::trunc(ms) > 65535) return 0;
    *periodMs = uint16_t(std::trunc(ms));
    // The test above is written as !(ms >= 0) so that a NaN, for which every comparison is false,
    // is refused as well. A dwell of 0.5 gives 500.
    return 1;
}

int16_t MoviePlaneStep(int32_t plane, int32_t planes, int16_t code, int32_t thumb, int32_t *next) {
    // Held in 64 bits so that a step from an extreme plane cannot overflow before the clamp below.
    // With 25 planes, a page right from 20 gives 30 and ends at 25; the top code's 0 ends at 1. A
    // plane count below 1 is treated as 1.
    int64_t p = plane;
    switch (code) {
    case kScrollLineLeft: p -= 1; break;
    case kScrollLineRight: p += 1; break;
    case kScrollPageLeft: p -= 10; break;
    case kScrollPageRight: p += 10; break;
    case kScrollThumbPosition: p = thumb; break;
    case kScrollTop: p = 0; break;
    case kScrollBottom: p = planes; break;
    default: return 0;
    }
    *next = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(p, 1), std::max(planes, 1)));
    return 1;
}

std::string MovieAxisText(const ImageRecord &record, int32_t plane) {
    // The linear axis rule, computed in double: with crpix 1, cdelt 0.5 and crval 10, plane 5
    // gives (5 - 1) x 0.5 + 10 = 12.
    const double value = (plane - double(record.crpix[2])) * double(record.cdelt[2]) +
                         record.crval[2];
    char text[kCoordTextSize];
    FormatAxisValue(value, FStringText(record.ctype[2]), text, sizeof text);
    return text;
}

MovieDialog::MovieDialog(const int16_t *slot) : DialogModel(MovieBoxTemplate()), slot_(slot) {}

// Reads the slot through the pointer on each call, so a change of slot takes effect at the next
// action. Any value but 1 maps to record 0, which keeps the index in range.
ImageRecord &MovieDialog::Record() const { return imageRecords[*slot_ == 1 ? 1 : 0]; }
DisplayRecord &MovieDialog::Display() const { return displayRecords[*slot_ == 1 ? 1 : 0]; }

// Updates the controls only; loading and painting are separate steps for the caller.
void MovieDialog::ShowMoviePlane(int32_t plane) {
    SetScrollPos(kMoviePlaneBar, plane);
    SetItemText(kMoviePlaneText, Format("Plane %d", plane));
    SetItemText(kMovieAxisText, MovieAxisText(Record(), plane));
}

bool MovieDialog::LoadPlane() {
    DisplayRecord &d = Display();
    d.plane = moviePlane_ - 1;
    if (FITS2DIB(&Record(), &d, Window(), nullptr, 0) == kLoadDone) return true;
    // Stopped before the message box, so that no tick starts another load while it is open.
    KillTimer();
    MessageBox(Window(), "Error reloading image", "Movie", MB_OK);
    EndDialog(1);
    return false;
}

void MovieDialog::OnInit() {
    SetCaption("Movie Control");
    moviePlanes_ = Display().planeCount;
    SetItemText(kMovieFrom, "1");
    SetItemText(kMovieTo, Format("%d", moviePlanes_));
    SetItemText(kMovieDwell, Format("%5.1f", 1.0));
    // Starts at the plane on display, limited to the count: plane index 7 of 5 planes starts at 5,
    // and a count of 0 starts at 1.
    const int32_t start = std::min<int32_t>(Display().plane + 1, moviePlanes_);
    moviePlane_ = start > 1 ? start : 1;
    SetScrollRange(kMoviePlaneBar, 1, moviePlanes_);
    ShowMoviePlane(moviePlane_);
}

void MovieDialog::Play() {
    if (!ParseMovieRange(ReadItemText(kMovieFrom), ReadItemText(kMovieTo), moviePlanes_,
                         &movieFrom_, &movieTo_)) {
        MessageBeep(BEEP_ASTERISK);
        return;
    }
    moviePlane_ = movieFrom_;
    uint16_t period = 0;
    if (!ParseMovieDwell(ReadItemText(kMovieDwell), &period)) {
        MessageBeep(BEEP_ASTERISK);
        return;
    }
    // Loaded before the timer starts, because the first tick paints without loading. On failure
    // LoadPlane has already ended the dialog, so no timer may be set.
    if (!LoadPlane()) return;
    movieDwellMs_ = period;
    SetTimer(movieDwellMs_);
}

void MovieDialog::OnTimer() {
    PaintViewerImageWindowNow();
    ShowMoviePlane(moviePlane_);
    ++moviePlane_;
    // For a run from 2 to 4, the ticks paint 2, 3 and 4; the last leaves moviePlane_ at 5 and
    // stops the timer, with nothing loaded for 5.
    if (moviePlane_ > movieTo_) {
        KillTimer();
        return;
    }
    LoadPlane();
}

void MovieDialog::OnScroll(int16_t id, int16_t code, int32_t thumb) {
    if (id != kMoviePlaneBar ||
        !MoviePlaneStep(moviePlane_, moviePlanes_, code, thumb, &moviePlane_))
        return;
    // The timer is left alone, so a scroll during a run moves it: the next tick continues from the
    // plane picked.
    ShowMoviePlane(moviePlane_);
    if (LoadPlane()) PaintViewerImageWindowNow();
}

void MovieDialog::OnCommand(int16_t id) {
    switch (id) {
    case kMoviePlay: Play(); break;
    case kMovieStop:
        KillTimer();
        PaintViewerImageWindowNow();
        // The plane on screen: past the last plane of a run the next one was never loaded.
        moviePlane_ = Display().plane + 1;
        ShowMoviePlane(moviePlane_);
        break;
    case kHelpButton: CurrentPlatform().ShowHelp(Window(), "Movie"); break;
    case IDOK:
        // Stopped first so that no tick reaches a dialog that is ending.
        KillTimer();
        EndDialog(0);
        break;
    default: break;
    }
}

void MovieCommand() {
    MovieDialog dialog(&currentSlot);
    RunDialog(ViewerImageWindow(), dialog);
}

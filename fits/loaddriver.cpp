#include "fits/loaddriver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coords/pixelsky.h"
#include "display/colorbar.h"
#include "display/dib.h"
#include "display/range.h"
#include "display/render.h"
#include "display/scale.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/matrix.h"
#include "pixels/planerows.h"
#include "pixels/slots.h"
#include "ui/menustate.h"

int16_t progressDialog = 0;
int16_t loadCancelled = 0;

namespace {

constexpr char kCaption[] = "FITS2DIB";
// Bytes a bitmap may have on the word of a header alone: about those of the largest bitmap
// of 16-bit sides. A larger one is taken only once the plane's last row has been read.
constexpr int64_t kUnprovenBitmapBytes = int64_t{1} << 30;

WindowRef progressOwner = nullptr;
int16_t loadsRunning = 0;

// Counts one FITS2DIB call for as long as it runs.
class RunningLoad {
public:
    RunningLoad() { ++loadsRunning; }
    ~RunningLoad() { --loadsRunning; }
    RunningLoad(const RunningLoad &) = delete;
    RunningLoad &operator=(const RunningLoad &) = delete;
};

void Message(WindowRef owner, const std::string &text) {
    MessageBox(owner, text.c_str(), kCaption, MB_OK);
}

// A string field of the slot becomes a copy of source, made when the slot has none.
void CopyFString(FString **field, const FString *source) {
    if (*field) FStringCopy(*field, source);
    else *field = FStringDup(source);
}

void FreeBitmap(DisplayRecord *display) {
    MemFree(display->dibSlot);
    display->dibSlot = 0;
}

// What starts in step with the progress box: the owner disabled, then the box or the wait
// cursor. Ends at most once: a Cancel has already closed the box and enabled the owner.
class Progress {
public:
    Progress(WindowRef owner, bool box, const char *fileName) : owner_(owner), box_(box) {
        Platform &p = CurrentPlatform();
        p.EnableWindow(owner, false);
        if (box_) {
            progressOwner = owner;
            loadCancelled = 0;
            progressDialog = 1;
            p.ProgressOpen(owner, [] { LoadProgressCancel(); });
            p.ProgressSetText(kProgressTitle, Format("Loading %s", fileName).c_str());
            p.ProgressSetText(kProgressPercent, Format("Loading %d%% done", 0).c_str());
        } else {
            p.BeginWaitCursor();
        }
    }
    ~Progress() { End(); }

    bool box() const { return box_; }

    void End() {
        if (ended_) return;
        ended_ = true;
        Platform &p = CurrentPlatform();
        if (box_) {
            if (loadCancelled) return;  // the box went with its Cancel
            p.EnableWindow(owner_, true);
            p.ProgressClose();
            progressDialog = 0;
            progressOwner = nullptr;
        } else {
            p.EnableWindow(owner_, true);
            p.EndWaitCursor();
        }
    }

    // The warning changes only when its text does.
    void Warning(const char *text) {
        if (warning_ == text) return;
        warning_ = text;
        CurrentPlatform().ProgressSetText(kProgressWarning, text);
    }
    bool warned() const { return warning_ != nullptr; }

private:
    WindowRef owner_;
    bool box_;
    bool ended_ = false;
    const char *warning_ = nullptr;
};

const char kBadRange[] = "WARNING: BAD PIXEL RANGE";
const char kRangeOk[] = "Pixel range now OK";

// What one call carries from step to step once the slot's image is in place.
struct Build {
    ImageRecord *ir;
    DisplayRecord *dr;
    WindowRef owner;
    Matrix *matrix;
    double scale, offset;   // raw to physical
    int32_t width, height;  // NAXIS1, NAXIS2
    int32_t plane;          // kept in range
    bool automatic;         // no user range
    float low, high;        // the display range, raw
    uint8_t *dib;           // the locked bitmap (its header alone when rows are the caller's)
    BitmapRows *rows;       // where the mapped rows go: the bitmap's own rows, or the caller's
    RenderMapping mapping;
    std::unique_ptr<StretchLevels> stretch;  // the levels of a stretch mapping
    bool blank;                              // the plane holds no finite value: shown blank
};

// The slot's bitmap as the place of its own rows: nothing to hand over.
class SlotBitmapRows : public BitmapRows {
public:
    explicit SlotBitmapRows(uint8_t *dib) : dib_(dib) {}
    void Begin(int32_t bitmapWidth, int32_t, int) override { width_ = bitmapWidth; }
    uint8_t *Place(int, int32_t first, int32_t) override {
        return DibPixels(dib_) + int64_t{first} * width_;
    }
    void Put(int, int32_t, int32_t) override {}

private:
    uint8_t *dib_;
    int32_t width_ = 0;
};

// How the bitmap steps end, for the one clean-up path.
enum class Ending { kDone, kCancelled, kRangeFailed, kReadFailed };

// The slot holds this very image: the one its loaded pixels come from, by the name that
// picks its HDU ("name.fits[SCI]") or, for a primary, the file's own name.
bool HoldsFile(const ImageRecord &ir, const FString *wanted) {
    if (!ir.loaded || !ir.image || !ir.image->matrix || !ir.image->matrix->window ||
        !ir.image->matrix->window->store)
        return false;
    if (ir.image->name) return FStringEqual(wanted, ir.image->name);
    return FStringEqual(wanted, ir.image->matrix->window->store->fileName);
}

void ForgetReadout(DisplayRecord *dr) {
    dr->cursorX = dr->cursorY = 0;
    dr->fitStatus = dr->fitShown = 0;
    dr->fitX = dr->fitY = dr->fitPeak = 0;
}

// The header summary of the ImageRecord, from the descriptor just loaded.
void CopyHeaderSummary(ImageRecord *ir, const ImageDescriptor *d) {
    ir->equinox = d->headerEquinox;
    CopyFString(&ir->dateObs, d->dateObs);
    CopyFString(&ir->object, d->object);
    CopyFString(&ir->bunit, d->bunit);
    ir->naxis = d->naxis;
    for (int i = 1; i < kSlotAxes; ++i) ir->axisLength[i] = 1;
    for (int32_t i = 0; i < d->naxis && i < kSlotAxes; ++i) {
        const AxisDescriptor *a = d->axes[i];
        ir->axisLength[i] = a->length;
        CopyFString(&ir->ctype[i], a->ctype);
        ir->crval[i] = a->crval;
        ir->crpix[i] = a->crpix;
        ir->cdelt[i] = a->cdelt;
        ir->crota[i] = a->crota;
    }
}

// A new image for the slot from the header of wanted. False after "Error %d reading FITS
// header", the slot's names emptied.
bool LoadHeader(ImageRecord *ir, DisplayRecord *dr, WindowRef owner, const FString *wanted) {
    KillImage(ir->image);
    ir->image = MakeImage();
    int32_t status = ir->image ? LoadImageFile(wanted, ir->image) : 1;
    if (status != 0) {
        Message(owner, Format("Error %d reading FITS header", status));
        ir->fileName[0] = '\0';
        dr->fileTitle[0] = '\0';
        return false;
    }
    CopyHeaderSummary(ir, ir->image->descriptor);
    // An extension is named by its HDU from now on: the title, the info and Reload say it.
    const char *name = ir->image->name ? FStringText(ir->image->name) : "";
    if (name[0] && std::strlen(name) < sizeof ir->fileName) {
        std::strcpy(ir->fileName, name);
    } else {
        KillFString(ir->image->name);
        ir->image->name = MakeFString(ir->fileName);
    }
    return true;
}

// The bitmap's shape, file header and plane count from the header summary. False after
// the box that refuses a bitmap too large for its sides or for the memory.
bool ShapeBitmap(ImageRecord *ir, DisplayRecord *dr, WindowRef owner, bool same) {
    if (ir->naxis <= 1) ir->axisLength[1] = 1;
    const int32_t width = ir->axisLength[0], height = ir->axisLength[1];
    const int64_t bitmapWidth = (int64_t{width} + 3) / 4 * 4;
    const int64_t bitmapHeight = (int64_t{height} + 1) / 2 * 2;
    const std::string tooLarge = DibTooLarge(width, height);
    if (!tooLarge.empty()) {
        if (!same) FreeBitmap(dr);
        Message(owner, tooLarge);
        return false;
    }
    dr->bitmapWidth = static_cast<int32_t>(bitmapWidth);
    dr->bitmapHeight = static_cast<int32_t>(bitmapHeight);
    if (ir->axisLength[2] < 1) ir->axisLength[2] = 1;
    dr->planeCount = ir->axisLength[2];
    FillBitmapFileHeader(dr);
    return true;
}

// The slot's bitmap memory, locked, with its header and start colours written: a new
// block for a new file, else the one the slot has; only the header's block when the rows
// go elsewhere (headerOnly). Null after a box (or without one when the lock fails).
uint8_t *TakeBitmap(DisplayRecord *dr, WindowRef owner, bool same, bool headerOnly) {
    const int64_t dibBytes = headerOnly ? kDibPixelsOffset
                                        : DibBytesOf(dr->bitmapWidth, dr->bitmapHeight);
    if (!same || headerOnly) FreeBitmap(dr);
    if (dr->dibSlot == 0) {
        dr->dibSlot = MemAlloc(dibBytes);
        if (!dr->dibSlot) {
            Message(owner, "Error allocating memory for image");
            return nullptr;
        }
    }
    uint8_t *dib = static_cast<uint8_t *>(MemLock(dr->dibSlot));
    if (!dib) return nullptr;
    if (!MemWritable(dib, dibBytes)) {
        MemUnlock(dr->dibSlot);
        Message(owner, "Problem with DIB memory");
        return nullptr;
    }
    WriteBitmapStart(dib, dr->bitmapWidth, dr->bitmapHeight);
    return dib;
}

// The image's output equinox, scale and extremes, before the bitmap is shaped.
void StartBuild(Build *b) {
    ImageRecord *ir = b->ir;
    b->matrix = ir->image->matrix;
    ImageDescriptor *d = ir->image->descriptor;
    d->outputEquinox = ImageEquinox(d, outputEquinox) <= 0 ? -1.0f : outputEquinox;
    b->scale = RawScale(b->matrix);
    b->offset = RawOffset(b->matrix);
    ir->dataMax = b->matrix->window->dataMax;
    ir->dataMin = b->matrix->window->dataMin;
}

// The plane's sides, the display range in raw units and the plane kept in range, once the
// bitmap is shaped.
void ChooseRange(Build *b) {
    ImageRecord *ir = b->ir;
    DisplayRecord *dr = b->dr;
    b->width = ir->axisLength[0];
    b->height = ir->axisLength[1];
    b->automatic = dr->rangeLow == 0 && dr->rangeHigh == 0;
    double physicalLow = b->automatic ? ir->dataMin : dr->rangeLow;
    double physicalHigh = b->automatic ? ir->dataMax : dr->rangeHigh;
    b->low = static_cast<float>((physicalLow - b->offset) / b->scale);
    b->high = static_cast<float>((physicalHigh - b->offset) / b->scale);
    if (dr->plane >= dr->planeCount) dr->plane = dr->planeCount - 1;
    if (dr->plane < 0) dr->plane = 0;
    b->plane = dr->plane;
}

// True when no pixel of the plane has a finite physical value: all blank, NaN or infinite,
// or scaled out of range by BSCALE and BZERO. There is no range to map then.
bool NoFiniteValue(Build *b) {
    float max = 0, min = 0;
    if (FindDataRange(b->matrix, b->plane, &max, &min) != 0) return false;
    return !std::isfinite(max) || !std::isfinite(min) || max < min;
}

// The limits measured on the plane that the display's settings ask for, or 0 for none: the
// kind chosen, or min-max for a stretch or user limits without a range of the user's.
int16_t MeasuredLimits(const Build *b) {
    const int16_t limits = b->dr->limits;
    if (limits != kLimitsAutomatic && limits != kLimitsUser) return limits;
    if (!b->automatic) return 0;
    return IsStretch(b->dr->mapping) || limits == kLimitsUser ? kLimitsMinMax : 0;
}

// The mapping's own range rule: equalised, automatic (AutoRange), or the range as it stands.
int32_t MappingRange(Build *b, bool automatic) {
    const int16_t mapping = b->dr->mapping;
    if (mapping == kMapHistogram)
        return HistEqualize(b->matrix, b->plane, &b->high, &b->low, automatic ? 1 : 0);
    if ((mapping == kMapLinear || mapping == kMapSquareRoot) && automatic)
        return AutoRange(b->matrix, b->plane, mapping, &b->high, &b->low);
    return 0;
}

// The display range: limits measured on the plane when asked for, then the mapping's own
// rule, automatic only without the user's range or measured limits. An automatic range
// measured on another plane that misses this one's values is measured on this plane. A
// plane with no finite value says so and shows blank.
Ending ComputeRange(Build *b) {
    int32_t rc = 0;
    const int16_t measured = MeasuredLimits(b);
    if (measured) {
        double low = 0, high = 0;
        rc = PlaneLimits(b->matrix, b->plane, measured, &low, &high);
        b->low = static_cast<float>((low - b->offset) / b->scale);
        b->high = static_cast<float>((high - b->offset) / b->scale);
    }
    const bool automatic = b->automatic && !measured;
    if (rc == 0) rc = MappingRange(b, automatic);
    if (rc != 0 && automatic) {
        b->low = b->high = BLANK_MARK;
        rc = MappingRange(b, automatic);
    }
    if (rc == 0) return Ending::kDone;
    if (NoFiniteValue(b)) {
        Message(b->owner, Format("Plane %d of %s holds no finite pixel values",
                                 static_cast<int>(b->plane + 1), b->ir->fileName));
        b->blank = true;
        return Ending::kDone;
    }
    Message(b->owner, "Error in histogram equalization/range");
    return Ending::kRangeFailed;
}

// Positions the matrix on image row `row` of the plane; false when the window cannot
// deliver it.
bool PositionRow(Build *b, const float *base, int32_t row) {
    MatrixSetPosition(b->matrix, 0, row, b->plane, 0, 0, 0, 0);
    return base && b->matrix->window->error == 0;
}

// True when the bitmap may be taken: it is small enough to be taken on the header's word,
// or the plane's last row can be read, so that a file that cannot fill a large bitmap does
// not make the program ask for memory it holds nothing for. False after "Error reading
// FITS image", with *rc the driver's return.
bool PlaneFillsBitmap(Build *b, int16_t *rc) {
    const DisplayRecord *dr = b->dr;
    if (DibBytesOf(dr->bitmapWidth, dr->bitmapHeight) <= kUnprovenBitmapBytes) return true;
    FWindow *window = b->matrix->window;
    const float *base = PixelBufferLock(window->buffer);
    const bool read = PositionRow(b, base, b->height - 1);
    PixelBufferUnlock(window->buffer);
    if (read) return true;
    Message(b->owner, "Error reading FITS image");
    *rc = static_cast<int16_t>(kLoadReadFailed + (window->error ? window->error : kWindowNoLock));
    return false;
}

// The box's percentage and warning after `done` rows, and the events at every 5 %; false
// when Cancel was pressed meanwhile.
bool ReportSlice(Build *b, Progress *progress, int32_t done, int32_t *lastPercent) {
    const int32_t rows = b->dr->bitmapHeight;
    int32_t percent = static_cast<int32_t>(static_cast<double>(done) / rows * 100);
    if (percent > 10 && b->mapping.allSaturated) progress->Warning(kBadRange);
    else if (progress->warned()) progress->Warning(kRangeOk);
    if (percent - *lastPercent <= 4) return true;
    const std::string text = Format("Loading %d%% done", percent);
    CurrentPlatform().ProgressSetText(kProgressPercent, text.c_str());
    *lastPercent = percent;
    CurrentPlatform().PumpEvents();
    return !loadCancelled;
}

// The image rows mapped by every thread the plane is worth, each into its own bitmap rows
// with its own copy of the mapping, folded at the end. With the box, the caller's thread
// reports and lets events run between its bands and while it waits for the others. *done
// is the rows mapped: all of them, or none when the rows cannot be read so (the window then
// maps them).
Ending RenderInParallel(Build *b, Progress *progress, int32_t *done, int32_t *lastPercent) {
    *done = 0;
    const int workers = RowWorkersFor(int64_t{b->width} * b->height);
    if (workers < 2) return Ending::kDone;
    std::vector<RenderMapping> mappings(static_cast<size_t>(workers), b->mapping);
    std::atomic<bool> unsaturated{false};
    const int32_t bitmapWidth = b->dr->bitmapWidth;
    const int16_t flip = b->dr->flip;
    // A band of image rows is one stretch of bitmap rows, upside down with the flip.
    auto visit = [&](int w, int32_t first, int32_t rows, const float *values) {
        RenderMapping *r = &mappings[static_cast<size_t>(w)];
        const int32_t low = flip ? BitmapRowOf(first + rows - 1, b->height, flip) : first;
        if (uint8_t *place = b->rows->Place(w, low, rows)) {
            for (int32_t i = 0; i < rows; ++i) {
                const int32_t k = BitmapRowOf(first + i, b->height, flip);
                MapRow(r, values + int64_t{i} * b->width, b->width,
                       place + int64_t{k - low} * bitmapWidth, bitmapWidth);
            }
        }
        b->rows->Put(w, low, rows);
        if (!r->allSaturated) unsaturated.store(true, std::memory_order_relaxed);
    };
    RowWatch watch;
    if (progress->box()) {
        watch.tick = [&] {
            b->mapping.allSaturated = unsaturated.load(std::memory_order_relaxed) ? 0 : 1;
            return ReportSlice(b, progress, static_cast<int32_t>(watch.rowsDone.load()),
                               lastPercent);
        };
    }
    const int read = VisitPlaneRows(b->matrix, b->plane, 0, b->height, workers, visit, &watch);
    b->mapping.allSaturated = 1;
    if (watch.stopped) return Ending::kCancelled;
    if (!read) return Ending::kDone;
    for (const RenderMapping &r : mappings) {
        b->mapping.smallest = r.smallest < b->mapping.smallest ? r.smallest : b->mapping.smallest;
        b->mapping.largest = r.largest > b->mapping.largest ? r.largest : b->mapping.largest;
        b->mapping.allSaturated = b->mapping.allSaturated && r.allSaturated;
    }
    *done = b->height;
    return Ending::kDone;
}

// ReportSlice after a row has been positioned through the window; kCancelled when Cancel
// was pressed meanwhile. Events may move the window, so the row is positioned again after
// them.
Ending ReportProgress(Build *b, Progress *progress, const float *base, int32_t done, int32_t row,
                      int32_t *lastPercent) {
    const int32_t before = *lastPercent;
    if (!ReportSlice(b, progress, done, lastPercent)) return Ending::kCancelled;
    if (*lastPercent != before && row >= 0 && !PositionRow(b, base, row))
        return Ending::kReadFailed;
    return Ending::kDone;
}

// The matrix's copy of the plane, kept by the range pass before; null when it holds none.
const float *PlaneCopy(const Build *b) {
    const Matrix *m = b->matrix;
    return m->planeCopy && m->planeCopyPlane == b->plane ? m->planeCopy : nullptr;
}

// The band of bitmap rows that one thread fills a row at a time, in either direction: one
// of the bands of BitmapBandRows, its rows filled so far put once a row outside it is
// wanted, and at the end. (The padding row of a flipped picture comes after the rows
// below it: its band is placed again for it.)
class RowBand {
public:
    RowBand(BitmapRows *rows, const DisplayRecord *dr)
        : rows_(rows), width_(dr->bitmapWidth), height_(dr->bitmapHeight),
          perBand_(BitmapBandRows(dr->bitmapWidth)) {}
    RowBand(const RowBand &) = delete;
    RowBand &operator=(const RowBand &) = delete;
    ~RowBand() { Put(); }

    // Where bitmap row k goes (null when the sink has no room); rows next to each other.
    uint8_t *Row(int32_t k) {
        if (count_ == 0 || k < low_ || k >= low_ + count_) {
            Put();
            low_ = k / perBand_ * perBand_;
            count_ = std::min(perBand_, height_ - low_);
            place_ = rows_->Place(0, low_, count_);
            first_ = last_ = k;
        }
        first_ = std::min(first_, k);
        last_ = std::max(last_, k);
        return place_ ? place_ + int64_t{k - low_} * width_ : nullptr;
    }
    void Put() {
        if (count_ > 0) rows_->Put(0, first_, last_ - first_ + 1);
        count_ = 0;
    }

private:
    BitmapRows *rows_;
    int32_t width_, height_, perBand_;
    int32_t low_ = 0, count_ = 0;   // the band placed
    int32_t first_ = 0, last_ = 0;  // its rows filled
    uint8_t *place_ = nullptr;
};

// Maps bitmap rows from `from` on, one image row at a time in the file's order, the padding
// row of an odd height last: from the matrix's copy of the plane when it holds one, else
// through the pixel window.
Ending RenderRowByRow(Build *b, Progress *progress, int32_t from, int32_t *lastPercent) {
    DisplayRecord *dr = b->dr;
    FWindow *window = b->matrix->window;
    const float *copy = PlaneCopy(b);
    const float *base = PixelBufferLock(window->buffer);
    RowBand band(b->rows, dr);
    const int32_t bitmapWidth = dr->bitmapWidth, bitmapHeight = dr->bitmapHeight;
    Ending ending = Ending::kDone;
    for (int32_t i = from; i < bitmapHeight && ending == Ending::kDone; ++i) {
        const int32_t row = i < b->height ? i : -1;
        const int32_t k = row < 0 ? i : BitmapRowOf(row, b->height, dr->flip);
        if (row >= 0 && !copy && !PositionRow(b, base, row)) {
            ending = Ending::kReadFailed;
            break;
        }
        if (progress->box())
            ending = ReportProgress(b, progress, base, i, copy ? -1 : row, lastPercent);
        if (ending != Ending::kDone) break;
        const float *values = row < 0 ? nullptr
                              : copy  ? copy + int64_t{row} * b->width
                                      : base + MatrixPositionOffset(b->matrix, 0, row, b->plane, 0,
                                                                    0, 0, 0);
        if (uint8_t *out = band.Row(k)) MapRow(&b->mapping, values, b->width, out, bitmapWidth);
    }
    band.Put();
    PixelBufferUnlock(window->buffer);
    return ending;
}

// Maps every row of the plane into the bitmap. Image rows are read in the file's order and
// placed where the flip puts them, so that a flipped picture reads the file forward just as
// an upright one does; the padding row of an odd height is always the top one.
Ending RenderRows(Build *b, Progress *progress) {
    b->rows->Begin(b->dr->bitmapWidth, b->dr->bitmapHeight,
                   b->blank || PlaneCopy(b) ? 1 : RowWorkersFor(int64_t{b->width} * b->height));
    if (b->blank) {  // every pixel the blank level, as a blank pixel maps
        RowBand band(b->rows, b->dr);
        for (int32_t k = 0; k < b->dr->bitmapHeight; ++k)
            if (uint8_t *out = band.Row(k)) std::memset(out, 0, size_t(b->dr->bitmapWidth));
        return Ending::kDone;
    }
    PrepareMapping(&b->mapping, b->dr->mapping, b->low, b->high, b->matrix);
    if (IsStretch(b->dr->mapping)) {
        b->stretch = std::make_unique<StretchLevels>(b->dr->mapping, b->low, b->high);
        b->mapping.stretch = b->stretch.get();
    }
    for (int slot = 0; slot < kImageSlots; ++slot)  // for the colour bar
        if (b->dr == &displayRecords[slot])
            RecordShownScale(&shownScales[slot], b->dr->mapping, b->low, b->high, b->matrix);
    int32_t done = 0, lastPercent = 0;
    Ending ending = PlaneCopy(b) ? Ending::kDone
                                 : RenderInParallel(b, progress, &done, &lastPercent);
    // The rows are mapped again from the first when the threads could not map them all.
    if (ending == Ending::kDone && done == 0 && !PlaneCopy(b))
        b->rows->Begin(b->dr->bitmapWidth, b->dr->bitmapHeight, 1);
    if (ending == Ending::kDone) ending = RenderRowByRow(b, progress, done, &lastPercent);
    if (ending == Ending::kReadFailed) Message(b->owner, "Error reading FITS image");
    return ending;
}

// The one way out once the bitmap is held: a finished bitmap marks the slot loaded; any
// other ending gives the bitmap up and leaves the image commands grayed, a cancel empties
// the slot's names too.
int16_t Settle(Build *b, Progress *progress, Ending ending) {
    ImageRecord *ir = b->ir;
    DisplayRecord *dr = b->dr;
    MemUnlock(dr->dibSlot);
    MatrixForgetPlanes(b->matrix);
    if (ending != Ending::kDone) {
        ir->loaded = 0;
        FreeBitmap(dr);
    }
    progress->End();
    switch (ending) {
    case Ending::kDone: break;
    case Ending::kCancelled:
        ir->fileName[0] = '\0';
        dr->fileTitle[0] = '\0';
        return kLoadDone;
    case Ending::kRangeFailed: return kLoadRangeFailed;
    case Ending::kReadFailed: {
        FWindow *window = b->matrix->window;
        int32_t error = window->error ? window->error : kWindowNoLock;
        return static_cast<int16_t>(kLoadReadFailed + error);
    }
    }
    ir->loaded = 1;
    dr->flipShown = dr->flip;
    ir->dataMin = static_cast<float>(b->mapping.smallest * b->scale + b->offset);
    ir->dataMax = static_cast<float>(b->mapping.largest * b->scale + b->offset);
    SetImageMenus(b->owner, 0);
    FileTitleOf(ir->fileName, dr->fileTitle, kFileTitleLength);
    return kLoadDone;
}

}  // namespace

void LoadProgressCancel() {
    loadCancelled = 1;
    CurrentPlatform().EnableWindow(progressOwner, true);
    CurrentPlatform().ProgressClose();
    progressDialog = 0;
    progressOwner = nullptr;
}

int16_t LoadsRunning() { return loadsRunning; }

int16_t SlotHoldsItsFile(const ImageRecord *ir) {
    if (!ir) return 0;
    FString *wanted = MakeFString(ir->fileName);
    const bool same = HoldsFile(*ir, wanted);
    KillFString(wanted);
    return same ? 1 : 0;
}

void FileTitleOf(const char *path, char *title, int size) {
    if (!title || size < 1) return;
    title[0] = '\0';
    if (!path) return;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    std::strncpy(title, name, static_cast<size_t>(size - 1));
    title[size - 1] = '\0';
}

namespace {

// FITS2DIB, its rows into rows when given, else into the slot's bitmap.
int16_t LoadSlotBitmap(ImageRecord *ir, DisplayRecord *dr, WindowRef owner, int16_t showProgress,
                       BitmapRows *rows) {
    if (!ir || !dr) return kLoadFailed;
    const RunningLoad running;
    loadCancelled = 0;
    if (ir->fileName[0] == '\0') return kLoadDone;
    SetImageMenus(owner, 1);

    FString *wanted = MakeFString(ir->fileName);
    const bool same = HoldsFile(*ir, wanted);
    if (!same) ForgetReadout(dr);
    ir->loaded = 0;
    const bool loaded = same || LoadHeader(ir, dr, owner, wanted);
    KillFString(wanted);
    if (!loaded) return kLoadFailed;
    Build b{};
    b.ir = ir;
    b.dr = dr;
    b.owner = owner;
    StartBuild(&b);
    if (!ShapeBitmap(ir, dr, owner, same)) return kLoadFailed;
    ChooseRange(&b);
    int16_t unread = kLoadFailed;
    if (!PlaneFillsBitmap(&b, &unread)) {
        FreeBitmap(dr);
        return unread;
    }
    b.dib = TakeBitmap(dr, owner, same, rows != nullptr);
    if (!b.dib) return kLoadFailed;
    SlotBitmapRows own(b.dib);
    b.rows = rows ? rows : &own;

    Progress progress(owner, showProgress != 0, ir->fileName);
    Ending ending = ComputeRange(&b);
    if (ending == Ending::kDone) ending = RenderRows(&b, &progress);
    return Settle(&b, &progress, ending);
}

}  // namespace

int32_t BitmapBandRows(int32_t bitmapWidth) {
    const int64_t rows = bitmapWidth > 0 ? (int64_t{1} << 20) / bitmapWidth : 1;
    return rows > 0 ? static_cast<int32_t>(rows) : 1;
}

int16_t FITS2DIB(ImageRecord *ir, DisplayRecord *dr, WindowRef owner, void *,
                 int16_t showProgress) {
    return LoadSlotBitmap(ir, dr, owner, showProgress, nullptr);
}

int16_t FITS2DIBRows(ImageRecord *ir, DisplayRecord *dr, BitmapRows *rows) {
    return LoadSlotBitmap(ir, dr, nullptr, 0, rows);
}

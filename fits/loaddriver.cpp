#include "fits/loaddriver.h"

#include <cstring>

#include "display/dib.h"
#include "display/range.h"
#include "display/render.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "ui/menustate.h"

int16_t progressDialog = 0;
int16_t loadCancelled = 0;

namespace {

constexpr char kCaption[] = "FITS2DIB";
// The largest bitmap a 16-bit field can describe, in whole rows of 4 bytes and pairs of rows.
constexpr int32_t kMaxBitmapWidth = 32764;
constexpr int32_t kMaxBitmapHeight = 32766;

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
void CopyText(FString **field, const FString *source) {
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
            p.ProgressSetText(111, Format("Loading %s", fileName).c_str());
            p.ProgressSetText(117, Format("Loading %d%% done", 0).c_str());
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

    // Item 118 changes only when its text does.
    void Warning(const char *text) {
        if (warning_ == text) return;
        warning_ = text;
        CurrentPlatform().ProgressSetText(118, text);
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
    if (!ir || !ir->loaded || !ir->image || !ir->image->matrix || !ir->image->matrix->window ||
        !ir->image->matrix->window->store)
        return 0;
    // The same file: the one the pixels of the loaded image come from.
    FString *wanted = MakeFString(ir->fileName);
    const bool same = FStringEqual(wanted, ir->image->matrix->window->store->fileName);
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

int16_t FITS2DIB(ImageRecord *ir, DisplayRecord *dr, WindowRef owner, void *, int16_t showProgress) {
    if (!ir || !dr) return kLoadFailed;
    const RunningLoad running;
    loadCancelled = 0;
    if (ir->fileName[0] == '\0') return kLoadDone;
    SetImageMenus(owner, 1);

    const bool same = SlotHoldsItsFile(ir) != 0;
    FString *wanted = MakeFString(ir->fileName);

    if (!same) {
        dr->cursorX = dr->cursorY = 0;
        dr->fitStatus = dr->fitShown = 0;
        dr->fitX = dr->fitY = dr->fitPeak = 0;
    }
    ir->loaded = 0;

    if (!same) {
        KillImage(ir->image);
        ir->image = MakeImage();
        int32_t status = ir->image ? LoadImageFile(wanted, ir->image) : 1;
        if (status != 0) {
            Message(owner, Format("Error %d reading FITS header", status));
            ir->fileName[0] = '\0';
            dr->fileTitle[0] = '\0';
            KillFString(wanted);
            return kLoadFailed;
        }
        const ImageDescriptor *d = ir->image->descriptor;
        ir->equinox = d->headerEquinox;
        CopyText(&ir->dateObs, d->dateObs);
        CopyText(&ir->object, d->object);
        CopyText(&ir->bunit, d->bunit);
        ir->naxis = d->naxis;
        for (int i = 1; i < kSlotAxes; ++i) ir->axisLength[i] = 1;
        for (int32_t i = 0; i < d->naxis && i < kSlotAxes; ++i) {
            const AxisDescriptor *a = d->axes[i];
            ir->axisLength[i] = a->length;
            CopyText(&ir->ctype[i], a->ctype);
            ir->crval[i] = a->crval;
            ir->crpix[i] = a->crpix;
            ir->cdelt[i] = a->cdelt;
            ir->crota[i] = a->crota;
        }
    }
    KillFString(wanted);

    Image *image = ir->image;
    Matrix *matrix = image->matrix;
    FWindow *window = matrix->window;
    ImageDescriptor *d = image->descriptor;
    d->outputEquinox = d->equinox <= 0 ? -1.0f : outputEquinox;
    double scale = RawScale(matrix), offset = RawOffset(matrix);
    ir->dataMax = window->dataMax;
    ir->dataMin = window->dataMin;

    if (ir->naxis <= 1) ir->axisLength[1] = 1;
    const int32_t width = ir->axisLength[0], height = ir->axisLength[1];
    const int64_t bitmapWidth = (int64_t{width} + 3) / 4 * 4;
    const int64_t bitmapHeight = (int64_t{height} + 1) / 2 * 2;
    // The bitmap's sizes are 16-bit fields.
    if (bitmapWidth > kMaxBitmapWidth || bitmapHeight > kMaxBitmapHeight) {
        if (!same) FreeBitmap(dr);
        Message(owner, Format("Image of %d x %d pixels is too large to show (at most %d x %d)",
                              width, height, kMaxBitmapWidth, kMaxBitmapHeight));
        return kLoadFailed;
    }
    dr->bitmapWidth = static_cast<int16_t>(bitmapWidth);
    dr->bitmapHeight = static_cast<int16_t>(bitmapHeight);
    if (ir->axisLength[2] < 1) ir->axisLength[2] = 1;
    dr->planeCount = static_cast<int16_t>(ir->axisLength[2] > 32767 ? 32767 : ir->axisLength[2]);

    FillBitmapFileHeader(dr);
    const int64_t dibBytes = DibBytes(dr->fileHeader);
    if (!same) FreeBitmap(dr);
    if (dr->dibSlot == 0) {
        dr->dibSlot = MemAlloc(dibBytes);
        if (!dr->dibSlot) {
            Message(owner, "Error allocating memory for image");
            return kLoadFailed;
        }
    }
    uint8_t *dib = static_cast<uint8_t *>(MemLock(dr->dibSlot));
    if (!dib) return kLoadFailed;
    if (!MemWritable(dib, dibBytes)) {
        MemUnlock(dr->dibSlot);
        Message(owner, "Problem with DIB memory");
        return kLoadFailed;
    }
    WriteBitmapStart(dib, dr->bitmapWidth, dr->bitmapHeight);

    bool automatic = dr->rangeLow == 0 && dr->rangeHigh == 0;
    double physicalLow = automatic ? ir->dataMin : dr->rangeLow;
    double physicalHigh = automatic ? ir->dataMax : dr->rangeHigh;
    float low = static_cast<float>((physicalLow - offset) / scale);
    float high = static_cast<float>((physicalHigh - offset) / scale);

    if (dr->plane + 1 > dr->planeCount) dr->plane = static_cast<int16_t>(dr->planeCount - 1);
    if (dr->plane < 0) dr->plane = 0;
    const int32_t plane = dr->plane;

    // Failures from here on give the bitmap up and leave the image commands grayed.
    auto dropBitmap = [&] {
        ir->loaded = 0;
        MemUnlock(dr->dibSlot);
        FreeBitmap(dr);
    };

    Progress progress(owner, showProgress != 0, ir->fileName);
    int32_t rc = 0;
    if (dr->mapping == kMapHistogram)
        rc = HistEqualize(matrix, plane, &high, &low, automatic ? 1 : 0);
    else if ((dr->mapping == kMapLinear || dr->mapping == kMapSquareRoot) && automatic)
        rc = AutoRange(matrix, plane, dr->mapping, &high, &low);
    if (rc != 0) {
        Message(owner, "Error in histogram equalization/range");
        dropBitmap();
        progress.End();
        return kLoadRangeFailed;
    }

    RenderMapping mapping;
    PrepareMapping(&mapping, dr->mapping, low, high, matrix);
    const float *base = PixelBufferLock(window->buffer);
    const int16_t flip = dr->flip;
    uint8_t *pixels = DibPixels(dib);
    int32_t lastPercent = 0;
    for (int32_t k = 0; k < bitmapHeight; ++k) {
        const int32_t row = RenderSourceRow(k, height, flip);
        auto position = [&]() -> bool {
            if (row < 0) return true;
            MatrixSetPosition(matrix, 0, row, plane, 0, 0, 0, 0);
            return base && window->error == 0;
        };
        bool positioned = position();
        if (positioned && progress.box()) {
            int32_t percent = static_cast<int32_t>(static_cast<double>(k) / bitmapHeight * 100);
            if (percent > 10 && mapping.allSaturated) progress.Warning(kBadRange);
            else if (progress.warned()) progress.Warning(kRangeOk);
            if (percent - lastPercent > 4) {
                CurrentPlatform().ProgressSetText(117, Format("Loading %d%% done", percent).c_str());
                lastPercent = percent;
                CurrentPlatform().PumpEvents();
                if (loadCancelled) {
                    PixelBufferUnlock(window->buffer);
                    dropBitmap();
                    ir->fileName[0] = '\0';
                    dr->fileTitle[0] = '\0';
                    return kLoadDone;
                }
                // What ran meanwhile may have moved the window (a pixel readout).
                positioned = position();
            }
        }
        if (!positioned) {
            int32_t error = window->error ? window->error : kWindowNoLock;
            Message(owner, "Error reading FITS image");
            PixelBufferUnlock(window->buffer);
            dropBitmap();
            progress.End();
            return static_cast<int16_t>(kLoadReadFailed + error);
        }
        const float *values =
            row < 0 ? nullptr : base + MatrixPositionOffset(matrix, 0, row, plane, 0, 0, 0, 0);
        MapRow(&mapping, values, width, pixels + k * bitmapWidth, static_cast<int32_t>(bitmapWidth));
    }

    ir->loaded = 1;
    dr->flipShown = dr->flip;
    ir->dataMin = static_cast<float>(mapping.smallest * scale + offset);
    ir->dataMax = static_cast<float>(mapping.largest * scale + offset);
    PixelBufferUnlock(window->buffer);
    MemUnlock(dr->dibSlot);
    progress.End();
    SetImageMenus(owner, 0);
    FileTitleOf(ir->fileName, dr->fileTitle, kFileTitleLength);
    return kLoadDone;
}

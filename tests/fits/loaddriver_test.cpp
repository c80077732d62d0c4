/*
 * Runs FITS2DIB on files the tests write and checks the bitmap, the header summary, the return
 * code and everything the user would see. A Slot stands for one viewer slot: name a file, set the
 * display options, load, then read the records and the bitmap. Its records live on between loads,
 * which is what the tests of redrawing, cancelling and changing files build on. The recording
 * platform holds messages, errors and progress events; thread counts and the output equinox are
 * global and are put back by the tests that change them.
 */
#include "fits/loaddriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "pixels/gzreader.h"
#include "pixels/matrix.h"
#include "pixels/planerows.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"
#include "ui/commandids.h"
#include "ui/menustate.h"

namespace {

// One image slot with the main window's menu, for the length of a test.
struct Slot {
    // Both records start zeroed, so the automatic range, linear mapping, plane 0 and the upright
    // picture are the defaults a test departs from.
    Slot() {
        std::memset(&ir, 0, sizeof ir);
        std::memset(&dr, 0, sizeof dr);
        dr.zoom = 1;
        dr.colorCount = 128;
        RegisterMenuFrame(owner(), &menu);
    }
    // Frees what the loads left in the records: image, bitmap and header strings. The menu is
    // unregistered first, while its address is still valid.
    ~Slot() {
        UnregisterMenuFrame(owner());
        KillImage(ir.image);
        MemFree(dr.dibSlot);
        for (FString *s : {ir.object, ir.bunit, ir.dateObs}) KillFString(s);
        for (FString *s : ir.ctype) KillFString(s);
    }
    // The address of the menu serves as the window handle, so each Slot has a window of its own.
    WindowRef owner() { return &menu; }
    void Name(const std::string &path) { std::strcpy(ir.fileName, path.c_str()); }
    // Can be called again on the same records. With box set, the progress box is shown, and with
    // it come events and the chance to cancel.
    int16_t Load(bool box = false) { return FITS2DIB(&ir, &dr, owner(), nullptr, box ? 1 : 0); }
    bool ImageMenus() const { return menu.IsEnabled(kCmdImageInfo) && menu.IsEnabled(kCmdSaveBmp); }
    // Not the negation of ImageMenus: with one command enabled and the other not, both methods
    // return false and either expectation fails.
    bool ImageMenusGrayed() const {
        return !menu.IsEnabled(kCmdImageInfo) && !menu.IsEnabled(kCmdSaveBmp);
    }
    // The packed bitmap: header, colours and pixels.
    Bytes Dib() {
        // Copies the bitmap so that the lock can be released at once. A slot without a bitmap
        // gives an empty result, which lets failed loads be compared too.
        const uint8_t *p = static_cast<const uint8_t *>(MemLock(dr.dibSlot));
        Bytes out = p ? Bytes(p, p + DibBytes(dr.fileHeader)) : Bytes();
        MemUnlock(dr.dibSlot);
        return out;
    }
    // Row k of the bitmap (the first row in memory is the bottom one).
    Bytes Row(int k) {
        // A row takes bitmapWidth bytes, padding included. The product is formed in 64 bits, and
        // the whole bitmap is copied on each call.
        Bytes dib = Dib();
        auto start = dib.begin() + kDibPixelsOffset + int64_t(k) * dr.bitmapWidth;
        return Bytes(start, start + dr.bitmapWidth);
    }
    ImageRecord ir;
    DisplayRecord dr;
    MenuModel menu;
};

struct FitsFile {
    // As the initialiser uses dir, dir has to stay declared before path.
    explicit FitsFile(const Bytes &bytes, const std::string &name = "sky.fit")
        : path(dir.File(name)) {
        WriteBytes(path, bytes);
    }
    TempDir dir;
    std::string path;
};

// Selects the texts sent to one item of the progress box, in the order they came. Message boxes
// are read through the platform's own Texts.
std::vector<std::string> Texts(const RecordingPlatform &p, unsigned item) {
    std::vector<std::string> out;
    for (const RecordingPlatform::Event &e : p.events)
        if (e.kind == "progress-text" && e.style == item) out.push_back(e.text);
    return out;
}

int Count(const RecordingPlatform &p, const std::string &kind) {
    int n = 0;
    for (const RecordingPlatform::Event &e : p.events) n += e.kind == kind;
    return n;
}

}  // namespace

TEST(LoadDriver, BitmapLayoutAndHeaderSummary) {
    ScopedRecordingPlatform platform;
    FitsFile f(
        MakeFits(16, {101, 51}, [](long long i) { return double(i % 1000); },
                 {StringCard("OBJECT", "M 42"), StringCard("BUNIT", "JY/BEAM"),
                  StringCard("DATE-OBS", "1999-02-03"), StringCard("CTYPE1", "RA---SIN"),
                  RealCard("CRVAL2", -5.39), RealCard("CRPIX1", 50.0), RealCard("CDELT2", 0.01),
                  RealCard("CROTA2", 2.0), RealCard("EQUINOX", 1950.0), RealCard("BSCALE", 0.5),
                  RealCard("BZERO", -20.0)}));
    Slot s;
    s.Name(f.path);
    // Beyond the single plane, so the load has to bring it back to 0.
    s.dr.plane = 4;  // a 2-axis image has one plane
    EXPECT_EQ(s.Load(), kLoadDone);
    EXPECT_EQ(s.ir.loaded, 1);
    // The width rounds up to a multiple of 4 and the height to an even number: 101 x 51 becomes
    // 104 x 52. The pixels start at 14 + 40 + 128 * 4 = 566, and 566 + 104 * 52 gives the file
    // size of 5974.
    EXPECT_EQ(s.dr.bitmapWidth, 104);
    EXPECT_EQ(s.dr.bitmapHeight, 52);
    EXPECT_EQ(s.dr.fileHeader.bfType, 0x4D42);
    EXPECT_EQ(s.dr.fileHeader.bfSize, 5974u);
    EXPECT_EQ(s.dr.fileHeader.bfOffBits, 566u);
    EXPECT_EQ(s.dr.planeCount, 1);
    EXPECT_EQ(s.dr.plane, 0);
    EXPECT_EQ(std::string(s.dr.fileTitle), "sky.fit");
    EXPECT_EQ(FStringText(s.ir.object), std::string("M 42    "));
    EXPECT_EQ(FStringText(s.ir.bunit), std::string("JY/BEAM "));
    EXPECT_EQ(FStringText(s.ir.dateObs), std::string("1999-02-03"));
    EXPECT_EQ(FStringText(s.ir.ctype[0]), std::string("RA---SIN"));
    EXPECT_EQ(s.ir.naxis, 2);
    EXPECT_EQ(s.ir.axisLength[0], 101);
    EXPECT_EQ(s.ir.axisLength[1], 51);
    // Axes the image lacks count as length 1, so a product over the lengths still comes out right.
    for (int i = 2; i < kSlotAxes; ++i) EXPECT_EQ(s.ir.axisLength[i], 1) << i;
    EXPECT_EQ(s.ir.crval[1], -5.39);
    EXPECT_EQ(s.ir.crpix[0], 50.0f);
    EXPECT_EQ(s.ir.cdelt[1], 0.01f);
    EXPECT_EQ(s.ir.crota[1], 2.0f);
    EXPECT_EQ(s.ir.equinox, 1950.0f);
    // The range of the plane just rendered, in physical units.
    EXPECT_EQ(s.ir.dataMax, 999 * 0.5f - 20);
    // The stored 0 to 999 become -20 to 479.5 with BSCALE 0.5 and BZERO -20.
    EXPECT_EQ(s.ir.dataMin, -20.0f);
    EXPECT_TRUE(s.ImageMenus());

    Bytes dib = s.Dib();
    // The bitmap in memory has no file header, hence 14 bytes less than bfSize. The offsets below
    // are those of the 40-byte info header: its size, width, height, image size and number of
    // colours.
    ASSERT_EQ(dib.size(), 5974u - 14);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), 104u);
    EXPECT_EQ(Le32(dib, 8), 52u);
    EXPECT_EQ(Le32(dib, 20), 104u * 52);
    EXPECT_EQ(Le32(dib, 32), 128u);
    // Colour j is the grey 2j in all three components, so the brightest, 127, is 0xFEFEFE.
    for (int j = 0; j < 128; ++j)
        EXPECT_EQ(Le32(dib, 40 + 4 * size_t(j)), uint32_t(2 * j) * 0x010101u);
    EXPECT_EQ(s.Row(51), Bytes(104, 0));  // the padding row is the top one
    for (int k = 0; k < 51; ++k)
        for (int j = 101; j < 104; ++j) ASSERT_EQ(s.Row(k)[size_t(j)], 0) << k << " " << j;
    EXPECT_TRUE(platform->Errors().empty());
    EXPECT_EQ(platform->Texts("message"), std::vector<std::string>());
}

TEST(LoadDriver, RowsFlipAndMapping) {
    ScopedRecordingPlatform platform;
    // 5 x 3: row y holds 10 y + x; one blank.
    FitsFile f(MakeFits(-32, {5, 3}, [](long long i) {
        // Pixel 7 is x = 2 in row 1 and would hold 12; as NaN it has to show as index 0.
        return i == 7 ? double(NAN) : double(i / 5 * 10 + i % 5);
    }));
    struct Case {
        const char *name;
        int16_t flip, mapping;
        float low, high;
        // Four rows of eight bytes for a 5 x 3 image. Index 0 is kept for blanks and padding,
        // which is why the value 0 shows as 1 in the linear case. Under the square root over 0 to
        // 100 the value 24 gives sqrt(0.24) * 127 + 0.5 = 62.7, so 62.
        std::vector<Bytes> rows;  // bottom row first
    } cases[] = {
        {"linear over 0..127: v + 0.5 truncated, at least 1",
         0,
         0,
         0,
         127,
         {{1, 1, 2, 3, 4, 0, 0, 0},
          {10, 11, 0, 13, 14, 0, 0, 0},
          {20, 21, 22, 23, 24, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0, 0}}},
        {"flipped: the first row on top, padding still on top",
         1,
         0,
         0,
         127,
         {{20, 21, 22, 23, 24, 0, 0, 0},
          {10, 11, 0, 13, 14, 0, 0, 0},
          {1, 1, 2, 3, 4, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0, 0}}},
        {"square root over 0..100",
         0,
         1,
         0,
         100,
         {{4, 13, 18, 22, 25, 0, 0, 0},
          {40, 42, 0, 46, 48, 0, 0, 0},
          {57, 58, 60, 61, 62, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Slot s;
        s.Name(f.path);
        s.dr.flip = c.flip;
        s.dr.mapping = c.mapping;
        s.dr.rangeLow = c.low;
        s.dr.rangeHigh = c.high;
        ASSERT_EQ(s.Load(), kLoadDone);
        EXPECT_EQ(s.dr.flipShown, c.flip);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.Row(k), c.rows[size_t(k)]) << "row " << k;
        // The reported extremes are those of the data, whatever range was chosen for display.
        EXPECT_EQ(s.ir.dataMax, 24);
        EXPECT_EQ(s.ir.dataMin, 0);
    }
    EXPECT_TRUE(platform->Errors().empty());
}

// A flipped picture of a gzip image reads the stream forward as an upright one does: the
// rows of the last window come first in the bitmap, but not first from the file, so no
// window is inflated again from a restart point.
TEST(LoadDriver, FlippedGzipImageDecodesTheStreamOnce) {
    ScopedRecordingPlatform platform;
    // 64 is a multiple of 4 and 4096 is even, so the bitmap has no padding and its rows correspond
    // one to one.
    const int width = 64, height = 4096;  // eight windows of 512 rows
    FitsFile f(Gzip(MakeFits(-32, {width, height}, [](long long i) { return double(i % 997); })),
               "sky.fit.gz");
    Bytes upright, flipped;
    int64_t decoded[2] = {0, 0};
    for (int16_t flip : {0, 1}) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        Slot s;
        s.Name(f.path);
        s.dr.flip = flip;
        // A fixed range gives both pictures the same mapping.
        s.dr.rangeLow = 0;
        s.dr.rangeHigh = 996;
        ASSERT_EQ(s.Load(), kLoadDone);
        // Compared without a starting count, so the counter has to begin anew with each file
        // opened; a second load of the same file adds to it.
        decoded[flip] = GzBytesDecoded();
        (flip ? flipped : upright) = s.Dib();
    }
    EXPECT_EQ(decoded[1], decoded[0]);
    const int64_t rowBytes = width;
    for (int k = 0; k < height; ++k) {
        auto a = upright.begin() + kDibPixelsOffset + k * rowBytes;
        // Row k of one picture is row height - 1 - k of the other.
        auto b = flipped.begin() + kDibPixelsOffset + (height - 1 - k) * rowBytes;
        ASSERT_TRUE(std::equal(a, a + rowBytes, b)) << "row " << k;
    }
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(LoadDriver, PlaneIsKeptInRange) {
    ScopedRecordingPlatform platform;
    // Plane 0 spans the others, whose automatic range comes from plane 0's extremes.
    FitsFile f(MakeFits(16, {8, 6, 20}, [](long long i) {
        // A plane has 48 pixels. Plane 0 runs from 0 to 282, and plane p from 10p to 10p + 2, so
        // the reported extremes name the plane that was drawn. The last one, with 190 to 192,
        // still lies within the range of plane 0.
        return i < 48 ? double(i * 6) : double(i / 48 * 10 + i % 3);
    }));
    struct Case {
        const char *name;
        int16_t plane, shown;
    } cases[] = {{"plane 25 of 20 becomes 19", 25, 19},
                 {"a negative plane becomes 0", -3, 0},
                 {"plane 7", 7, 7},
                 {"plane 1", 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Slot s;
        s.Name(f.path);
        s.dr.plane = c.plane;
        ASSERT_EQ(s.Load(), kLoadDone);
        EXPECT_EQ(s.dr.planeCount, 20);
        EXPECT_EQ(s.dr.plane, c.shown);
        EXPECT_EQ(s.ir.dataMin, c.shown * 10);
        EXPECT_EQ(s.ir.dataMax, c.shown ? c.shown * 10 + 2 : 47 * 6);
    }
}

// Loading the same name again redraws with the image and bitmap already held and keeps cursor and
// fit readouts. A different name builds a new image and clears them.
TEST(LoadDriver, SameFileReusesImageAndBitmap) {
    ScopedRecordingPlatform platform;
    FitsFile f(MakeFits(16, {30, 20, 3}, [](long long i) { return double(i % 600); }));
    Slot s;
    s.Name(f.path);
    ASSERT_EQ(s.Load(), kLoadDone);
    Image *image = s.ir.image;
    int16_t dib = s.dr.dibSlot;
    // Readouts given recognisable values, to see which load leaves them and which resets them.
    s.dr.cursorX = 7;
    s.dr.fitStatus = 1;
    s.dr.fitPeak = 3.5f;

    // The header is not read again: a file that no longer starts like FITS still renders.
    Bytes bytes = ReadBytes(f.path);
    // Overwrites the start of the first card. Reading the header again would now fail, while the
    // pixels are untouched.
    std::memcpy(bytes.data(), "NOT FITS", 8);
    WriteBytes(f.path, bytes);
    s.dr.plane = 2;
    EXPECT_EQ(s.Load(), kLoadDone);
    // The same pointer, and below it the same memory slot, show reuse rather than an equal copy.
    EXPECT_EQ(s.ir.image, image);
    EXPECT_EQ(s.dr.dibSlot, dib);
    EXPECT_EQ(s.dr.cursorX, 7);
    EXPECT_EQ(s.dr.fitStatus, 1);
    EXPECT_EQ(s.dr.fitPeak, 3.5f);
    EXPECT_TRUE(platform->Errors().empty());

    // Another file: a new image, readouts cleared.
    FitsFile g(MakeFits(8, {12, 10}, [](long long i) { return double(i % 200); }), "other.fit");
    s.Name(g.path);
    EXPECT_EQ(s.Load(), kLoadDone);
    EXPECT_EQ(s.dr.cursorX, 0);
    EXPECT_EQ(s.dr.fitStatus, 0);
    EXPECT_EQ(s.dr.fitPeak, 0);
    EXPECT_EQ(s.dr.bitmapWidth, 12);
    EXPECT_EQ(std::string(s.dr.fileTitle), "other.fit");
}

// A redraw with the same settings takes its range from the cache: pixels that have all
// become one value far above it show as 127, where a range read from them would fail.
TEST(LoadDriver, RedrawTakesTheRangeFromTheCache) {
    ScopedRecordingPlatform platform;
    for (int16_t mapping : {0, 1, 2}) {
        SCOPED_TRACE(mapping);
        FitsFile f(MakeFits(16, {60, 700},
                            [](long long i) { return double(1000 + (i * 7919) % 300); },
                            {RealCard("DATAMAX", 1300.0), RealCard("DATAMIN", 1000.0)}));
        Slot s;
        s.Name(f.path);
        s.dr.mapping = mapping;
        ASSERT_EQ(s.Load(), kLoadDone);
        // Same size and header, but all pixels are 30000, far above the earlier 1000 to 1299. With
        // the remembered range they are clipped to the top index 127.
        WriteBytes(f.path, MakeFits(16, {60, 700}, [](long long) { return 30000.0; },
                                    {RealCard("DATAMAX", 1300.0), RealCard("DATAMIN", 1000.0)}));
        EXPECT_EQ(s.Load(), kLoadDone);
        for (int k = 0; k < 700; k += 123) EXPECT_EQ(s.Row(k), Bytes(60, 127)) << k;
        // The extremes reported for the plane come from the pixels just drawn, unlike the display
        // range.
        EXPECT_EQ(s.ir.dataMin, 30000);
    }
    EXPECT_TRUE(platform->Errors().empty());
}

TEST(LoadDriver, MissingFile) {
    ScopedRecordingPlatform platform;
    Slot s;
    s.Name("/nonexistent/dir/none.fit");
    // A title from an earlier load, so that clearing it can be seen.
    std::strcpy(s.dr.fileTitle, "old.fit");
    EXPECT_EQ(s.Load(), kLoadFailed);
    EXPECT_EQ(platform->Errors(),
              (std::vector<std::string>{"FITSinOpen: Error opening file /nonexistent/dir/none.fit",
                                        "LoadImage: Error reading header 1"}));
    ASSERT_EQ(platform->Texts("message"), std::vector<std::string>{"Error 1 reading FITS header"});
    EXPECT_EQ(platform->events.back().caption, "FITS2DIB");
    EXPECT_EQ(std::string(s.ir.fileName), "");
    EXPECT_EQ(std::string(s.dr.fileTitle), "");
    EXPECT_EQ(s.ir.loaded, 0);
    EXPECT_TRUE(s.ImageMenusGrayed());

    // Nothing to load: 0, and nothing shown.
    platform->Clear();
    // The failed load emptied the file name. A slot without a name has nothing to do, which counts
    // as success and not as an error.
    EXPECT_EQ(s.Load(), kLoadDone);
    EXPECT_TRUE(platform->events.empty());
    EXPECT_EQ(FITS2DIB(nullptr, &s.dr, nullptr, nullptr, 0), kLoadFailed);
}

// Cancelling gives up the bitmap, name and title but returns kLoadDone, so a caller has to look at
// loadCancelled to tell it from a finished load.
TEST(LoadDriver, CancelEmptiesTheSlot) {
    FitsFile f(MakeFits(16, {40, 200}, [](long long i) { return double(i % 333); }));
    // On one thread the rows go through the window; on four they are read side by side and
    // the box is served between the bands of the caller's thread.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        SetRowThreads(threads, 1);
        ScopedRecordingPlatform platform;
        Slot s;
        s.Name(f.path);
        // Taken before the load, to bound what a cancelled one may leave allocated.
        int slotsBefore = MemSlotsInUse();
        platform->cancelAtPercent = 50;
        EXPECT_EQ(s.Load(true), kLoadDone);
        EXPECT_EQ(loadCancelled, 1);
        EXPECT_EQ(progressDialog, 0);
        EXPECT_EQ(std::string(s.ir.fileName), "");
        EXPECT_EQ(std::string(s.dr.fileTitle), "");
        EXPECT_EQ(s.ir.loaded, 0);
        EXPECT_EQ(s.dr.dibSlot, 0);
        EXPECT_LE(MemSlotsInUse(), slotsBefore + 2);  // the image's window and store stay
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_TRUE(s.ImageMenusGrayed());
        // The exact percentage is checked on one thread only. With four, the box is served between
        // the caller's bands, so the last text may differ.
        if (threads == 1) {
            EXPECT_EQ(Texts(*platform, 117).back(), "Loading 50% done");
        }
        // The box closed itself and gave the owner back, once.
        EXPECT_EQ(Count(*platform, "progress-close"), 1);
        EXPECT_EQ(Count(*platform, "disable"), 1);
        EXPECT_EQ(Count(*platform, "enable"), 1);
        EXPECT_TRUE(platform->Errors().empty());

        // The next load starts afresh.
        platform->cancelAtPercent = -1;
        // The cancelled load cleared the name, so it has to be set again.
        s.Name(f.path);
        EXPECT_EQ(s.Load(true), kLoadDone);
        EXPECT_EQ(loadCancelled, 0);
        EXPECT_EQ(s.ir.loaded, 1);
    }
    // The thread setting is global and would carry over into the tests that follow.
    SetRowThreads(0, 0);
}

TEST(LoadDriver, ProgressEveryFivePercentAndThePixelRangeWarning) {
    ScopedRecordingPlatform platform;
    // Rows 0-59 all below the chosen range, the rest inside it.
    FitsFile f(MakeFits(16, {10, 100}, [](long long i) { return i < 600 ? 0.0 : 50.0; }));
    Slot s;
    s.Name(f.path);
    s.dr.rangeLow = 10;
    s.dr.rangeHigh = 100;
    ASSERT_EQ(s.Load(true), kLoadDone);
    std::vector<std::string> percents = {"Loading 0% done"};
    // The steps go from 0 to 95. There is no text for 100%, since the box closes then.
    for (int p = 5; p < 100; p += 5) percents.push_back("Loading " + std::to_string(p) + "% done");
    EXPECT_EQ(Texts(*platform, 117), percents);
    EXPECT_EQ(Texts(*platform, 111), std::vector<std::string>{"Loading " + f.path});
    // The first 60 rows hold 0, below the lower limit of 10, and bring up the warning. The rows of
    // 50 that follow take it back, and each text appears once.
    EXPECT_EQ(Texts(*platform, 118),
              (std::vector<std::string>{"WARNING: BAD PIXEL RANGE", "Pixel range now OK"}));
    EXPECT_EQ(Count(*platform, "progress-open"), 1);
    EXPECT_EQ(Count(*platform, "progress-close"), 1);
    EXPECT_EQ(platform->events.back().kind, "progress-close");
    EXPECT_FALSE(platform->progressOpen);
    EXPECT_EQ(progressDialog, 0);

    // Without the box: the wait cursor, and no event runs.
    platform->Clear();
    ASSERT_EQ(s.Load(false), kLoadDone);
    EXPECT_EQ(Count(*platform, "progress-text"), 0);
    // Back at 0, so each wait cursor that was set has also been removed.
    EXPECT_EQ(platform->waitCursorDepth, 0);
    EXPECT_EQ(Count(*platform, "disable"), 1);
    EXPECT_EQ(Count(*platform, "enable"), 1);
}

namespace {

// Events that arrive while the bitmap is built: a readout of a far pixel (moving the pixel
// window) and a look at the slot, as a paint would take it.
class BusyPlatform : public RecordingPlatform {
public:
    // Has to be set before the load starts, because PumpEvents follows it unchecked.
    ImageRecord *slot = nullptr;
    std::vector<int> loadedSeen;
    void PumpEvents() override {
        loadedSeen.push_back(slot->loaded);
        Matrix *m = slot->image->matrix;
        // Goes to the last row and the first in turn, so the pixel window is pulled away from the
        // rows the build is reading. The third coordinate is there for images with a third axis.
        const int32_t far[3] = {0, pumps++ % 2 ? 0 : m->descriptor->dim[1] - 1, 0};
        MatrixAddress *a = MakeMatrixAddress(m->descriptor->naxis, far);
        MatrixGetPixel(m, a);
        KillMatrixAddress(a);
        RecordingPlatform::PumpEvents();
    }
    int pumps = 0;
};

}  // namespace

TEST(LoadDriver, EventsDuringTheBuildFindTheSlotConsistent) {
    FitsFile f(MakeFits(16, {100, 900}, [](long long i) { return double((i * 7919) % 5000); }));
    Bytes reference;
    {
        // The inner block ends the recording platform before BusyPlatform is installed, and its
        // picture, built without a progress box, is the reference.
        ScopedRecordingPlatform platform;
        Slot s;
        s.Name(f.path);
        ASSERT_EQ(s.Load(false), kLoadDone);
        reference = s.Dib();
    }
    BusyPlatform busy;
    InstallPlatform(&busy);
    {
        // This block destroys the slot while the platform is still installed. The platform is a
        // local object and has to be uninstalled before the test returns.
        Slot s;
        busy.slot = &s.ir;
        s.Name(f.path);
        EXPECT_EQ(s.Load(true), kLoadDone);
        EXPECT_EQ(s.Dib(), reference);
        EXPECT_EQ(s.ir.loaded, 1);
    }
    InstallPlatform(nullptr);
    // One for each step of five per cent from 5 to 95. The slot read as not loaded each time, so a
    // paint arriving during the build would not take the unfinished bitmap for a picture.
    EXPECT_EQ(busy.pumps, 19);
    EXPECT_EQ(busy.loadedSeen, std::vector<int>(19, 0));
    EXPECT_TRUE(busy.Errors().empty());
}

TEST(LoadDriver, BitmapSidesAndPlanesCountThirtyTwoBits) {
    ScopedRecordingPlatform platform;
    // 40000 x 10: rows longer than a window of 32768 pixels; the right end of each row is
    // bright, so a row read short or shifted shows.
    FitsFile wide(
        MakeFits(16, {40000, 10}, [](long long i) { return i % 40000 >= 36000 ? 900 : 100; }));
    Slot s;
    s.Name(wide.path);
    ASSERT_EQ(s.Load(), kLoadDone);
    EXPECT_EQ(s.dr.bitmapWidth, 40000);
    EXPECT_EQ(s.dr.bitmapHeight, 10);
    // 566 + 400000 bytes; width 40000 and height 10 need no padding.
    EXPECT_EQ(s.dr.fileHeader.bfSize, 566u + 40000 * 10);
    for (int k = 0; k < 10; ++k) {
        const Bytes row = s.Row(k);
        // 100 is the low end of the plane and shows as the lowest index 1. The bright part starts
        // exactly at pixel 36000, beyond what a signed 16-bit column number could reach.
        ASSERT_EQ(row[35999], 1) << k;
        ASSERT_EQ(row[36000], 127) << k;
        ASSERT_EQ(row[39999], 127) << k;
    }

    // 40000 planes of 2 x 2: plane p (from 0) holds p .. p + 3, so the range of the plane
    // rendered names it.
    FitsFile deep(MakeFits(32, {2, 2, 40000}, [](long long i) { return double(i / 4 + i % 4); },
                           {RealCard("DATAMAX", 80000.0), RealCard("DATAMIN", 0.0)}),
                  "deep.fit");
    Slot cube;
    cube.Name(deep.path);
    // The last plane, also above the 32767 of a signed 16-bit number.
    cube.dr.plane = 39999;
    ASSERT_EQ(cube.Load(), kLoadDone);
    EXPECT_EQ(cube.dr.planeCount, 40000);
    EXPECT_EQ(cube.dr.plane, 39999);
    // Plane 39999 holds 39999 to 40002, so a plane number cut to 16 bits would show up here.
    EXPECT_EQ(cube.ir.dataMin, 39999);
    EXPECT_EQ(cube.ir.dataMax, 40002);
    EXPECT_TRUE(platform->Texts("message").empty());
}

TEST(LoadDriver, BitmapsBeyondThirtyTwoBitsOrTheMemoryAreRefused) {
    // The message names the memory of the machine, so the expected text has to be put together at
    // run time.
    const long long memoryMiB = MemPhysicalBytes() >> 20;
    ASSERT_GT(memoryMiB, 0);
    struct Case {
        const char *name;
        // The odd height 2147483647 would round up to 2147483648, one more than a signed 32-bit
        // number holds. 30000 x 2147483646 bytes come to just under 61440000 MiB, which the
        // message cuts to 61439999.
        long long width, height;
        std::string message;
    } cases[] = {
        {"a height that rounds past 32 bits", 4, 2147483647,
         "Image of 4 x 2147483647 pixels is too large to show (at most 2147483644 x 2147483646)"},
        {"a bitmap of 60 TiB", 30000, 2147483646,
         "Image of 30000 x 2147483646 pixels is too large to show: its bitmap of 61439999 MiB "
         "is more than the " +
             std::to_string(memoryMiB) + " MiB of memory of this machine"},
    };
    for (const Case &c : cases) {
        for (bool rangeGiven : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (rangeGiven ? ", range given" : ", range to measure"));
            ScopedRecordingPlatform platform;
            // Header only: nothing is read before the bitmap is sized, not even the
            // measurement of a range the header lacks (which once read a whole plane first).
            std::vector<std::string> cards = BasicCards(8, {c.width, c.height});
            if (rangeGiven) {
                cards.push_back(RealCard("DATAMAX", 100.0));
                cards.push_back(RealCard("DATAMIN", 0.0));
            }
            // There is no data behind the header, so an attempt to read pixels would leave an
            // error; the empty error list below shows that none was made.
            FitsFile f(HeaderBytes(cards));
            Slot s;
            s.Name(f.path);
            EXPECT_EQ(s.Load(), kLoadFailed);
            EXPECT_EQ(s.dr.dibSlot, 0);
            EXPECT_EQ(s.ir.loaded, 0);
            EXPECT_EQ(platform->Texts("message"), std::vector<std::string>{c.message});
            EXPECT_TRUE(platform->Errors().empty());
            EXPECT_TRUE(s.ImageMenusGrayed());
        }
    }
}

TEST(LoadDriver, RangeAndReadFailures) {
    const std::vector<std::string> given = {RealCard("DATAMAX", 500.0), RealCard("DATAMIN", 0.0)};
    Bytes cut = MakeFits(
        16, {100, 700}, [](long long i) { return double(i % 500); }, given);
    // Leaves 500 of the 700 rows. The range is given in the header as well as by the user, so the
    // missing rows are noticed while the picture is read and not while a range is measured.
    cut.resize(2880 + 2 * 100 * 500);
    struct Case {
        const char *name;
        Bytes file;
        int16_t mapping;
        // For the first case 95 to 100 leaves just the five values 95 to 99 of the 100 pixels, too
        // few to equalise.
        float low, high;
        // A read failure returns kLoadReadFailed plus the code of the fetch, here 1.
        int16_t rc;
        std::string error;  // the last error box
        std::string message;
    } cases[] = {
        {"too few pixels to equalise",
         MakeFits(16, {10, 10}, [](long long i) { return double(i); }), 2, 95, 100,
         kLoadRangeFailed, "Too few pixels in Pixel Range - Please reset",
         "Error in histogram equalization/range"},
        {"a file cut short inside the data", cut, 0, 0, 500, kLoadReadFailed + 1,
         "FWindowFetch:Error 1 moving window", "Error reading FITS image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform platform;
        FitsFile f(c.file);
        Slot s;
        s.Name(f.path);
        s.dr.mapping = c.mapping;
        s.dr.rangeLow = c.low;
        s.dr.rangeHigh = c.high;
        EXPECT_EQ(s.Load(true), c.rc);
        if (!c.error.empty()) {
            ASSERT_FALSE(platform->Errors().empty());
            EXPECT_EQ(platform->Errors().back(), c.error);
        }
        EXPECT_EQ(platform->Texts("message"), std::vector<std::string>{c.message});
        EXPECT_EQ(s.ir.loaded, 0);
        EXPECT_EQ(s.dr.dibSlot, 0);
        // The name stays after these failures, unlike after a missing file or a cancelled load,
        // where it is cleared.
        EXPECT_EQ(std::string(s.ir.fileName), f.path);
        EXPECT_TRUE(s.ImageMenusGrayed());
        EXPECT_EQ(Count(*platform, "enable"), 1);
        EXPECT_FALSE(platform->progressOpen);
    }
}

TEST(LoadDriver, PlanesWithoutAFiniteValueShowBlankAndSaySo) {
    // They once failed as "Error in histogram equalization/range", whatever the mapping.
    auto constant = [](double v) { return [v](long long) { return v; }; };
    // Different ways to leave a plane without a finite value. In the BSCALE 1e308 case the stored
    // 7 is an ordinary number, but 7e308 exceeds the largest double and becomes infinite.
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"all NaN", MakeFits(-32, {20, 20}, constant(NAN))},
        {"all infinite", MakeFits(-32, {20, 20}, constant(INFINITY))},
        {"all BLANK", MakeFits(16, {20, 20}, constant(7), {IntCard("BLANK", 7)})},
        {"BSCALE NaN",
         MakeFits(16, {20, 20}, constant(7), {Card("BSCALE  =                  NaN")})},
        {"BSCALE 1e308", MakeFits(16, {20, 20}, constant(7), {RealCard("BSCALE", 1e308)})},
        {"BZERO infinite",
         MakeFits(16, {20, 20}, constant(7), {Card("BZERO   =                  Inf")})},
    };
    for (const auto &c : cases) {
        for (int16_t mapping : {int16_t(0), int16_t(2)}) {
            SCOPED_TRACE(std::string(c.name) + " mapping " + std::to_string(mapping));
            ScopedRecordingPlatform platform;
            FitsFile f(c.file);
            Slot s;
            s.Name(f.path);
            s.dr.mapping = mapping;
            EXPECT_EQ(s.Load(), kLoadDone);
            // Planes count from 0 in the record and from 1 in the message.
            EXPECT_EQ(platform->Texts("message"),
                      std::vector<std::string>{"Plane 1 of " + f.path +
                                               " holds no finite pixel values"});
            // Such a plane still counts as loaded, with index 0 at each pixel; the message is what
            // sets it apart.
            EXPECT_EQ(s.ir.loaded, 1);
            for (int k = 0; k < 20; ++k) EXPECT_EQ(s.Row(k), Bytes(s.dr.bitmapWidth, 0)) << k;
        }
    }
}

// What a build reads of a gzip image (through the window): a plane small enough to be kept
// whole once; a larger 16-bit plane twice (its extremes with the count of each value, from
// which the histogram comes, then the picture), a larger float plane three times. A plane
// of a cube shown later is read once. A redraw reads the file again.
TEST(LoadDriver, PassesOverThePlaneThatABuildReads) {
    ScopedRecordingPlatform platform;
    const int width = 200, height = 300;
    // 120000 bytes for 200 x 300 pixels of two bytes.
    const int64_t plane16 = int64_t{width} * height * 2;
    struct Case {
        const char *name;
        int bitpix;
        int width, height;
        double passes;  // whole planes decoded
    } cases[] = {
        {"a small 16-bit plane, kept whole", 16, width, height, 1},
        {"a small float plane, kept whole", -32, width, height, 1},
        {"a large 16-bit plane: extremes and counts, then the picture", 16, 1100, 1000, 2},
        {"a large float plane: extremes, histogram, picture", -32, 1100, 1000, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FitsFile f(Gzip(MakeFits(c.bitpix, {c.width, c.height},
                                 [](long long i) { return double((i * 7919) % 3001); })),
                   "sky.fiz");
        Slot s;
        s.Name(f.path);
        ASSERT_EQ(s.Load(), kLoadDone);
        // Size of the plane once decompressed, with two bytes a pixel for 16-bit data and four for
        // floats.
        const double plane = double(c.width) * c.height * (c.bitpix == 16 ? 2 : 4);
        // A tenth of a plane leaves room for the header and the padding after the data, but not
        // for another pass; the lower bound catches a count that is too small.
        EXPECT_LE(double(GzBytesDecoded()), (c.passes + 0.1) * plane);
        EXPECT_GT(double(GzBytesDecoded()), (c.passes - 0.1) * plane);
    }
    // A cube: plane 3 after plane 1 decodes plane 3 once (the stream from its start to it).
    FitsFile cube(Gzip(MakeFits(16, {width, height, 4},
                                [](long long i) { return double((i * 31) % 3001); })),
                  "cube.fiz");
    Slot s;
    s.Name(cube.path);
    ASSERT_EQ(s.Load(), kLoadDone);
    s.dr.plane = 3;
    // The count goes on for a file already open, so the later loads are measured as differences.
    const int64_t before = GzBytesDecoded();
    ASSERT_EQ(s.Load(), kLoadDone);
    // Reaching plane 3 from the start of the stream passes all four planes, with two records
    // allowed for header and padding.
    EXPECT_LE(GzBytesDecoded() - before, 4 * plane16 + 2880 * 2);
    const Bytes shown = s.Dib();
    // A redraw of the same plane reads it again, so a file changed meanwhile shows anew.
    const int64_t redraw = GzBytesDecoded();
    ASSERT_EQ(s.Load(), kLoadDone);
    EXPECT_GE(GzBytesDecoded() - redraw, plane16);
    EXPECT_TRUE(s.Dib() == shown);
    EXPECT_TRUE(platform->Errors().empty());
}

// The picture, the extremes and the boxes are the same on one thread as on several, whether
// the rows are read in parallel or (a gzip file, a file cut short) through the window.
TEST(LoadDriver, PicturesDoNotDependOnTheThreads) {
    const std::vector<std::string> scaled = {RealCard("BSCALE", 2.0), RealCard("BZERO", 30000.0),
                                             IntCard("BLANK", -5)};
    auto noise = [](long long i) { return double((i * 7919) % 6007) - 3000; };
    // A stored -5 at every 97th pixel is the BLANK value, so blanks are spread over rows and
    // thread bands.
    Bytes shorts = MakeFits(
        16, {301, 257}, [&](long long i) { return i % 97 ? noise(i) : -5.0; }, scaled);
    Bytes floats = MakeFits(-32, {256, 300},
                            [&](long long i) { return i % 89 ? noise(i) * 0.25 : double(NAN); });
    Bytes cube = MakeFits(8, {128, 90, 3}, [](long long i) { return double(i % 251); });
    Bytes cut = shorts;
    // The end falls inside the data, with more than 200 of the 257 rows left.
    cut.resize(2880 * 2 + 2 * 301 * 200);
    struct Case {
        const char *name;
        Bytes file;
        bool gzip;
        int16_t mapping, flip, plane;
        float low, high;
        bool box;
    } cases[] = {
        {"16 bits scaled with blanks, automatic linear", shorts, false, 0, 0, 0, 0, 0, false},
        {"the same flipped, with the box", shorts, false, 0, 1, 0, 0, 0, true},
        {"floats with NaN, equalised automatically", floats, false, 2, 0, 0, 0, 0, false},
        {"floats, square root over a user range, flipped", floats, false, 1, 1, 0, -200, 400,
         false},
        {"bytes, plane 3 of a cube, equalised over a user range", cube, false, 2, 0, 2, 10, 200,
         true},
        {"a gzip file goes through the window", shorts, true, 0, 1, 0, 0, 0, false},
        {"a file cut short goes through the window", cut, false, 0, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FitsFile f(c.gzip ? Gzip(c.file) : c.file, c.gzip ? "sky.fiz" : "sky.fit");
        // What a load leaves for the user, copied out before the slot and the platform of that run
        // are gone.
        struct Result {
            int16_t rc;
            Bytes dib;
            float dataMin, dataMax;
            std::vector<std::string> errors, messages;
        } results[2];
        for (int threads : {1, 5}) {
            SetRowThreads(threads, 1);
            ScopedRecordingPlatform platform;
            Slot s;
            s.Name(f.path);
            s.dr.mapping = c.mapping;
            s.dr.flip = c.flip;
            s.dr.plane = c.plane;
            s.dr.rangeLow = c.low;
            s.dr.rangeHigh = c.high;
            // Index 0 is the run on one thread, which serves as the reference.
            Result &r = results[threads == 1 ? 0 : 1];
            r.rc = s.Load(c.box);
            r.dib = s.Dib();
            r.dataMin = s.ir.dataMin;
            r.dataMax = s.ir.dataMax;
            r.errors = platform->Errors();
            r.messages = platform->Texts("message");
        }
        SetRowThreads(0, 0);
        EXPECT_EQ(results[1].rc, results[0].rc);
        EXPECT_TRUE(results[1].dib == results[0].dib);
        EXPECT_EQ(results[1].dataMin, results[0].dataMin);
        EXPECT_EQ(results[1].dataMax, results[0].dataMax);
        EXPECT_EQ(results[1].errors, results[0].errors);
        EXPECT_EQ(results[1].messages, results[0].messages);
        // The cut file is recognised by its length, which no other case shares. Neither its header
        // nor the user gives a range, so it fails while the range is measured and returns
        // kLoadRangeFailed instead of a read error.
        const bool cutShort = c.file.size() == cut.size();
        EXPECT_EQ(results[0].rc, cutShort ? kLoadRangeFailed : kLoadDone);
    }
}

TEST(LoadDriver, OutputEquinoxFollowsTheUsersChoice) {
    ScopedRecordingPlatform platform;
    FitsFile with(
        MakeFits(8, {8, 8}, [](long long i) { return double(i); }, {RealCard("EQUINOX", 2000.0)}));
    FitsFile without(MakeFits(8, {8, 8}, [](long long i) { return double(i); }), "none.fit");
    // The choice is a global, so it is kept aside and put back at the end.
    float saved = outputEquinox;
    outputEquinox = 1950;
    Slot a, b;
    a.Name(with.path);
    b.Name(without.path);
    ASSERT_EQ(a.Load(), kLoadDone);
    ASSERT_EQ(b.Load(), kLoadDone);
    EXPECT_EQ(a.ir.image->descriptor->outputEquinox, 1950.0f);
    // An image whose header names no equinox keeps the start value -1, so the user's choice does
    // not reach it.
    EXPECT_EQ(b.ir.image->descriptor->outputEquinox, -1.0f);
    outputEquinox = saved;
}

TEST(LoadDriver, FileTitle) {
    // Room for seven characters and the terminating zero: "m31.fit" just fits, while "plain.fits"
    // loses its last three.
    char title[8];
    FileTitleOf("/data/sky/m31.fit", title, sizeof title);
    EXPECT_EQ(std::string(title), "m31.fit");
    FileTitleOf("plain.fits", title, sizeof title);
    EXPECT_EQ(std::string(title), "plain.f");  // cut only to fit
    char wide[kFileTitleLength];
    std::string longName(200, 'n');
    FileTitleOf(("/a/" + longName + ".fit").c_str(), wide, kFileTitleLength);
    // The 204 characters have to come through whole, so kFileTitleLength cannot go below 205.
    EXPECT_EQ(std::string(wide), longName + ".fit");
}

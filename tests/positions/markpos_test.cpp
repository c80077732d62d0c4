/*
 * Checks how sky positions become crosses on a displayed image, from the text of a position
 * through pixel and bitmap cell to the bytes drawn and the view centred on them. The lower steps
 * are tested one by one, then whole runs of MarkPos, in which a scripted dialog types values or
 * picks a file and a recording platform keeps the beeps, messages and chooser requests. The slots,
 * outputEquinox, markColor and the remembered mark file are globals, so a test has to set up what
 * it depends on and put back what it changes.
 */
#include "positions/markpos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "coords/equinox.h"
#include "coords/coordtext.h"
#include "display/dib.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/loaddriver.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/descriptor_fixture.h"
#include "support/dialog_script.h"
#include "support/fits_fixture.h"

namespace {

using Cell = std::pair<int, int>;  // column, row

// Slot 0 showing a 61 x 51 image on linear RA/Dec axes: 0.125 degrees a pixel, the
// reference (RA 150, Dec 0) at pixel (50, 20). Its bitmap is 64 x 52, all index 1.
class MarkSlot {
public:
    MarkSlot() : descriptor(2) {
        // The slot records are globals that outlive each test, so they are initialised before
        // anything is written to slot 0.
        InitImageSlots();
        descriptor.Axis(0, "RA---LIN", 150, 50, -0.125f).Axis(1, "DEC--LIN", 0, 20, 0.125f);
        image.descriptor = descriptor.get();
        ImageRecord &r = record();
        r.image = &image;
        r.loaded = 1;
        r.naxis = 2;
        r.axisLength[0] = 61;
        r.axisLength[1] = 51;
        // The axes are given twice. The descriptor carries them for the coordinate conversion,
        // while the dialog tests change only ctype and crval here and expect the offered text to
        // follow, so the two sets have to agree.
        FStringSetText(r.ctype[0], "RA---LIN");
        FStringSetText(r.ctype[1], "DEC--LIN");
        r.crval[0] = 150;
        r.crval[1] = 0;
        r.equinox = 2000;
        DisplayRecord &d = display();
        d.bitmapWidth = 64;
        d.bitmapHeight = 52;
        d.viewWidth = 20;
        d.viewHeight = 16;
        d.centreX = 32;
        d.centreY = 26;
        // One block holds header, colour table and pixels, with one byte a pixel: 64 * 52 = 3328
        // bytes after the offset. The 61 columns are padded to 64, a multiple of four as DIB rows
        // require, so a cell is found at row * 64 + col.
        d.dibSlot = MemAlloc(kDibPixelsOffset + 64 * 52);
        auto *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
        WriteDibHeader(dib, 64, 52);
        // A dark, even background makes the contrasting colour come out as 127, and no cell holds
        // 127 before a mark is drawn.
        std::fill(DibPixels(dib), DibPixels(dib) + 64 * 52, uint8_t{1});
        MemUnlock(d.dibSlot);
        // The last chosen mark file and its directory carry over from one run to the next.
        // Clearing them lets a test expect the first chooser to open with no directory.
        markFilePath[0] = '\0';
        markDirectory[0] = '\0';
    }
    ~MarkSlot() {
        // The image is a member of this fixture, not something the loader allocated, so the
        // records must let go of it before the slots are freed. Tests that load through FITS2DIB
        // keep the pointer and pass KillImage instead.
        for (ImageRecord &r : imageRecords) r.image = nullptr;
        FreeImageSlots(nullptr);
    }
    ImageRecord &record() { return imageRecords[0]; }
    DisplayRecord &display() { return displayRecords[0]; }

    // The bitmap cells of index 127.
    std::set<Cell> Marked() {
        std::set<Cell> cells;
        auto *dib = static_cast<uint8_t *>(MemLock(display().dibSlot));
        for (int row = 0; row < 52; ++row)
            for (int col = 0; col < 64; ++col)
                if (DibPixels(dib)[row * 64 + col] == 127) cells.insert({col, row});
        MemUnlock(display().dibSlot);
        return cells;
    }

    // image.descriptor points at what this holds, so both members have to last as long as slot 0
    // is in use.
    TestDescriptor descriptor;
    Image image = {};
};

// The cells of a cross as the arms run: in the row and in the column, inner..outer each
// side, cut at the bitmap's edges as the drawing cuts them.
std::set<Cell> Cross(int col, int row, int inner, int outer, int w = 64, int h = 52) {
    // Both ends of an arm are clamped, so an arm lying wholly beyond an edge shrinks to the single
    // edge cell instead of vanishing. With col 3, inner 8 and outer 15 the left arm runs from
    // max(-12, 0) to max(-5, 0), which is column 0 alone. At inner 0 all four arms contain the
    // centre, and the set keeps it once.
    std::set<Cell> cells;
    for (int c = std::max(col - outer, 0); c <= std::max(col - inner, 0); ++c)
        cells.insert({c, row});
    for (int c = std::min(col + inner, w - 1); c <= std::min(col + outer, w - 1); ++c)
        cells.insert({c, row});
    for (int r = std::max(row - outer, 0); r <= std::max(row - inner, 0); ++r)
        cells.insert({col, r});
    for (int r = std::min(row + inner, h - 1); r <= std::min(row + outer, h - 1); ++r)
        cells.insert({col, r});
    return cells;
}

}  // namespace

TEST(MarkLine, FieldsSizesAndSign) {
    struct Case {
        const char *name;
        const char *line;
        bool hours;
        int16_t ok;
        double lon, lat;
        int16_t inner, outer;
    };
    // The sign of the latitude has to come from the text, because -00 read as a number is plain 0:
    // "-00 30" must give -0.5, and "-10 30" must give -10.5 without being negated twice. With
    // hours the longitude is multiplied by 15, so 12 30 is 12.5 * 15 = 187.5. The accepted and
    // refused sizes fix the ranges at 0 to 99 for inner and 1 to 99 for outer.
    const Case cases[] = {
        {"minus from the sixth character", "12 30 00.0 -00 30 00.0 8 15", true, 1, 187.5, -0.5, 8,
         15},
        {"minus only in the first five", "-1 30 00.0 10 30 00.0 0 99", false, 1, -1.5, 10.5, 0, 99},
        {"negative degrees keep their sign", "1 00 00.0 -10 30 00.0 3 4", true, 1, 15, -10.5, 3, 4},
        {"degrees, not hours", "150 30 00.0 5 0 0 8 15", false, 1, 150.5, 5, 8, 15},
        {"seven fields", "12 30 00.0 00 30 00.0 8", true, 0, 0, 0, 0, 0},
        {"inner 100", "12 30 00.0 00 30 00.0 100 15", true, 0, 0, 0, 0, 0},
        {"inner negative", "12 30 00.0 00 30 00.0 -1 15", true, 0, 0, 0, 0, 0},
        {"outer 0", "12 30 00.0 00 30 00.0 8 0", true, 0, 0, 0, 0, 0},
        {"outer 100", "12 30 00.0 00 30 00.0 8 100", true, 0, 0, 0, 0, 0},
        {"hours past 24", "24 00 01.0 00 30 00.0 8 15", true, 0, 0, 0, 0, 0},
        {"latitude past 360", "1 00 00.0 361 0 0 8 15", true, 0, 0, 0, 0, 0},
        {"beyond 16 bits", "1 70000 00.0 10 0 0 8 15", true, 0, 0, 0, 0, 0},
        {"text", "twelve thirty and so on", true, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The results start at zero and the refused lines expect zero, so a line that fails
        // halfway must not leave part of its values behind.
        double lon = 0, lat = 0;
        int16_t inner = 0, outer = 0;
        // A wrong verdict ends the test here, since the numbers compared below would mean nothing.
        ASSERT_EQ(ParseMarkLine(c.line, c.hours, &lon, &lat, &inner, &outer), c.ok);
        EXPECT_NEAR(lon, c.lon, 1e-9);
        EXPECT_NEAR(lat, c.lat, 1e-9);
        EXPECT_EQ(inner, c.inner);
        EXPECT_EQ(outer, c.outer);
    }
}

TEST(DrawMark, ArmsGapAndEdges) {
    struct Case {
        const char *name;
        int col, row, inner, outer;
    };
    // In the two corner cases the arms that point outwards collapse onto the centre cell itself,
    // so the centre is drawn there although inner is not 0.
    const Case cases[] = {
        {"middle, usual sizes", 32, 26, 8, 15},
        {"3 from the left edge: the left arm is column 0 alone", 3, 26, 8, 15},
        {"corner", 0, 0, 8, 15},
        {"inner 0 draws the centre", 40, 10, 0, 2},
        {"top right corner", 63, 51, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh bitmap, otherwise the marks of earlier cases would be counted
        // too.
        MarkSlot slot;
        DrawMark(slot.display().dibSlot, c.col, c.row, c.inner, c.outer);
        EXPECT_EQ(slot.Marked(), Cross(c.col, c.row, c.inner, c.outer));
    }
    MarkSlot slot;
    // Cross is the yardstick for the cases above, so a few of its results are pinned by hand. For
    // (32, 26) the arms take columns 17 to 24 and 40 to 47 and rows 11 to 18 and 34 to 41, four
    // times 8 cells with none shared.
    const std::set<Cell> left = Cross(3, 26, 8, 15);
    EXPECT_EQ(left.count({0, 26}), 1u);
    EXPECT_EQ(left.count({1, 26}), 0u);
    EXPECT_EQ(Cross(32, 26, 8, 15).size(), 32u);  // four arms of 8, the centre left out
}

TEST(DrawMark, MarksContrastWithWhatTheyCover) {
    // The bitmap starts all index 1; WriteDibHeader gives entry j the grey 2 j.
    struct Case {
        const char *name;
        uint8_t under;  // the index the cross covers
        bool odd;       // entry 1 white, entry 127 grey 40, the others grey 100
        int16_t color;  // markColor
        uint8_t index;
    };
    // The choice goes by the distance in grey to entries 1 and 127, which are 2 and 254 in the
    // plain table. Index 120 is grey 240, 238 away from the dark end and 14 from the bright one,
    // so 1 wins. Index 60 is grey 120, 118 from the dark end and 134 from the bright one, so 127
    // wins. In the odd table grey 100 is 155 from white and 60 from grey 40, so 1 wins again.
    const Case cases[] = {
        {"dark sky: the brightest level", 3, false, kMarkContrasting, 127},
        {"a bright galaxy: the darkest", 120, false, kMarkContrasting, 1},
        // The colours count, not the indices: level 1 white, 127 grey 40, the rest grey 100.
        {"a table whose lowest level is white", 60, true, kMarkContrasting, 1},
        {"mid grey, nearer the dark end", 60, false, kMarkContrasting, 127},
        {"asked for the brightest", 120, false, kMarkBrightest, 127},
        {"asked for the darkest", 3, false, kMarkDarkest, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkSlot slot;
        auto *dib = static_cast<uint8_t *>(MemLock(slot.display().dibSlot));
        // The whole bitmap gets the same index, so the result does not depend on which cells under
        // the cross are looked at.
        std::fill(DibPixels(dib), DibPixels(dib) + 64 * 52, c.under);
        // Setting the three colour bytes of an entry to one value makes it a grey; the fourth byte
        // of the entry is left as it was.
        if (c.odd)
            for (int j = 0; j < 128; ++j)
                std::fill(DibColorEntry(dib, j), DibColorEntry(dib, j) + 3,
                          uint8_t(j == 1     ? 255
                                  : j == 127 ? 40
                                             : 100));
        MemUnlock(slot.display().dibSlot);
        markColor = c.color;
        EXPECT_EQ(MarkIndex(slot.display().dibSlot, 32, 26, 8, 15), c.index);
    }
    // markColor is a global and the last case leaves it at kMarkDarkest. Tests that look for 127
    // on a dark bitmap would then find no marks, so the contrasting choice is put back.
    markColor = kMarkContrasting;
    MarkSlot slot;
    EXPECT_EQ(MarkIndex(slot.display().dibSlot, -1, 5, 8, 15), 127);  // outside: as ever
    DrawMarkIndex(slot.display().dibSlot, 32, 26, 8, 15, 1);
    EXPECT_TRUE(slot.Marked().empty());  // index 1 on index 1: nothing to see as 127
}

TEST(DrawMark, NothingOutsideTheBitmap) {
    MarkSlot slot;
    // Each centre lies one step beyond a different edge. With inner 0 and outer 15 the arms would
    // reach well into the bitmap if they were merely cut, so a centre outside must suppress the
    // whole cross.
    for (Cell c : {Cell{-1, 5}, Cell{5, -1}, Cell{64, 5}, Cell{5, 52}})
        DrawMark(slot.display().dibSlot, c.first, c.second, 0, 15);
    EXPECT_TRUE(slot.Marked().empty());
    DrawMark(0, 5, 5, 0, 15);  // no bitmap
    // Sizes that only the dialog lets through: the arms stay in their row and column.
    DrawMark(slot.display().dibSlot, 63, 20, -5, 2);
    // A negative inner size carries an arm past its own centre: from column 0 the right arm would
    // start at -5, and from column 63 the left arm would end at 68. In a flat array of rows those
    // cells belong to the row before or after, which is what the loop below would notice.
    DrawMark(slot.display().dibSlot, 0, 30, -5, 2);
    const std::set<Cell> marked = slot.Marked();
    EXPECT_FALSE(marked.empty());
    for (Cell c : marked) {
        EXPECT_TRUE(c.first == 63 || c.second == 20 || c.first == 0 || c.second == 30)
            << c.first << "," << c.second;
    }
}

TEST(MarkView, CentreKeptHalfAViewFromTheEdges) {
    struct Case {
        const char *name;
        int zoom, col, row, centreX, centreY;
    };
    // Half the view is 10 by 8 cells at zoom 1, so the centre stays within 10 to 54 and 8 to 44 of
    // the 64 x 52 bitmap. Zoom 2 shows half as many cells, giving lower limits of 5 and 4. Zoom -2
    // shows twice as many, giving 20 to 44 and 16 to 36, so even row 60, beyond the bitmap, ends
    // at 36.
    const Case cases[] = {
        {"inside", 1, 30, 20, 30, 20},
        {"near the origin", 1, 2, 3, 10, 8},
        {"near the far edges", 1, 63, 51, 54, 44},
        {"zoom 2 halves the half", 2, 2, 3, 5, 4},
        {"zoom -2 doubles it", -2, 2, 60, 20, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRecord d = {};
        d.bitmapWidth = 64;
        d.bitmapHeight = 52;
        d.viewWidth = 20;
        d.viewHeight = 16;
        d.zoom = int16_t(c.zoom);
        CentreViewOn(&d, c.col, c.row);
        EXPECT_EQ(d.centreX, c.centreX);
        EXPECT_EQ(d.centreY, c.centreY);
    }
}

TEST(MarkView, FlippedBitmapCountsRowsFromTheImageTop) {
    ImageRecord r = {};
    r.axisLength[1] = 51;  // odd: the padding row is the top row either way
    DisplayRecord d = {};
    int32_t col = 0, row = 0;
    // Pixels count from 1 and go to the nearest whole one, while cells count from 0: 10.2 becomes
    // column 9, and 0.7 further down becomes column 0, not -1.
    PixelToBitmapCell(d, r, 10.2, 1.0, &col, &row);
    EXPECT_EQ(Cell(col, row), Cell(9, 0));
    // The mapping follows flipShown, and the flipped row is counted from the image height of 51,
    // not from the padded bitmap height. Row 1 becomes 51 - 1 = 50 and row 51 becomes 0.
    d.flipShown = 1;
    PixelToBitmapCell(d, r, 10.2, 1.0, &col, &row);
    EXPECT_EQ(Cell(col, row), Cell(9, 50));
    PixelToBitmapCell(d, r, 0.7, 51.0, &col, &row);
    EXPECT_EQ(Cell(col, row), Cell(0, 0));
}

TEST(MarkPosDialog, OffersTheReferencePosition) {
    MarkSlot slot;
    ScopedRecordingPlatform rec;
    // Half a degree south has 0 whole degrees, so the minus has to be written separately from the
    // number to show up as -00 30.
    slot.record().crval[1] = -0.5;
    outputEquinox = -1;
    MarkPosDialog d(&slot.record());
    d.OnInit();
    EXPECT_EQ(d.Caption(), "Mark Position Control");
    EXPECT_EQ(d.ItemText(kMarkTitle), "Enter position to mark or list in file");
    EXPECT_EQ(d.ItemText(kMarkEquinox), "Equinox of image");
    EXPECT_EQ(d.ItemText(kMarkLongitudeLabel), "RA--");
    EXPECT_EQ(d.ItemText(kMarkLatitudeLabel), "DEC-");
    EXPECT_EQ(d.ItemText(kMarkLongitude), "10 00 0.000000");
    EXPECT_EQ(d.ItemText(kMarkLatitude), "-00 30 0.000000");
    EXPECT_EQ(d.ItemText(kMarkSize), " 8 15");

    FStringSetText(slot.record().ctype[0], "GLON-LIN");
    // A galactic longitude is offered in degrees: 7.25 becomes 07 15, without the division by 15
    // that turns RA 150 into 10 hours. The degrees field is three characters wide, hence the
    // leading blank.
    slot.record().crval[0] = 7.25;
    slot.record().crval[1] = 45.5;
    MarkPosDialog g(&slot.record());
    g.OnInit();
    EXPECT_EQ(g.ItemText(kMarkLongitude), " 07 15 0.000000");
    EXPECT_EQ(g.ItemText(kMarkLatitude), " 45 30 0.000000");
}

TEST(MarkPosDialog, ReferenceInTheChosenEquinox) {
    struct Case {
        const char *name;
        float chosen, image;
        int conversion;
    };  // 0 none, 1 B->J, 2 J->B
    // The reference is converted only when an equinox is chosen, the image has one of its own, and
    // the two differ. An image equinox of 0 leaves nothing to convert from, so the position stays
    // as it is although the caption names the chosen equinox.
    const Case cases[] = {{"image's own", -1, 1950, 0},
                          {"J2000 of a B1950 image", 2000, 1950, 1},
                          {"B1950 of a J2000 image", 1950, 2000, 2},
                          {"same", 2000, 2000, 0},
                          {"image without equinox", 2000, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkSlot slot;
        slot.record().crval[0] = 150;
        slot.record().crval[1] = 20;
        slot.record().equinox = c.image;
        outputEquinox = c.chosen;
        double ra = 150, dec = 20;
        if (c.conversion == 1) B1950ToJ2000(&ra, &dec);
        if (c.conversion == 2) J2000ToB1950(&ra, &dec);
        int16_t h, m, dd, dm;
        // The seconds are floats here as well, so that the formatted digits can be compared as
        // exact text.
        float s, ds;
        DegreesToHms(ra, &h, &m, &s);
        DegreesToDms(dec, &dd, &dm, &ds);
        MarkPosDialog d(&slot.record());
        d.OnInit();
        EXPECT_EQ(d.ItemText(kMarkEquinox),
                  c.chosen > 0 ? Format("Equinox %f", c.chosen) : "Equinox of image");
        EXPECT_EQ(d.ItemText(kMarkLongitude), Format("%2.2d %2.2d %5f", h, m, s));
        EXPECT_EQ(d.ItemText(kMarkLatitude), Format("%3.2d %2.2d %5f", dd, dm, ds));
    }
    // The last case leaves 2000 in this global; -1 stands for the image's own equinox, which the
    // following tests count on.
    outputEquinox = -1;
}

TEST(MarkPos, TypedPositionIsDrawnAndCentred) {
    // Pixel (x, y) of the test image is RA 150 - (x - 50) / 8, Dec (y - 20) / 8.
    struct Case {
        const char *name;
        const char *ra, *dec, *size;
        bool accepted;
        Cell cell;
    };
    // RA 9 54 30 is 148.625 degrees, so x = 50 + 1.375 * 8 = 61, the last column and cell 60. One
    // second of time less moves x by about 0.03 to just past 61, which is refused. Dec -2 31 gives
    // y of about -0.13, below the first row.
    const Case cases[] = {
        {"reference pixel", "10 00 00.0", "+00 00 00.0", " 8 15", true, {49, 19}},
        {"south of the reference", "10 00 00.0", "-00 30 00.0", "1 3", true, {49, 15}},
        {"x = NAXIS1 accepted", "9 54 30.0", "0 0 0", "1 2", true, {60, 19}},
        {"just past NAXIS1", "9 54 29.0", "0 0 0", "1 2", false, {}},
        {"below the first row", "10 00 00.0", "-2 31 00", "1 2", false, {}},
        {"one size only", "10 00 00.0", "0 0 0", "8", false, {}},
        {"RA not read", "10 00", "0 0 0", "8 15", false, {}},
        {"RA beyond 24 h", "24 00 01", "0 0 0", "8 15", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkSlot slot;
        ScopedRecordingPlatform rec;
        ScopedDialogRunner runner;
        // The test only checks that this address reaches the dialog runner as the owner, so any
        // distinct pointer will do.
        WindowRef window = &slot;
        // The script runs inside MarkPos, at the moment it opens its dialog, so the checks in it
        // see the state right after OK is pressed.
        runner->scripts.push_back([&](DialogModel &d) {
            TypeAndPress({{kMarkLongitude, c.ra}, {kMarkLatitude, c.dec}, {kMarkSize, c.size}},
                         IDOK)(d);
            EXPECT_EQ(d.Ended(), c.accepted);
            EXPECT_EQ(rec->Texts("beep").size(), c.accepted ? 0u : 1u);
            // A refused entry beeps and leaves the dialog open, so the script has to cancel it
            // before MarkPos can return 0.
            if (!c.accepted) d.OnCommand(IDCANCEL);
        });
        EXPECT_EQ(MarkPos(window, &slot.display(), &slot.record()), c.accepted ? 1 : 0);
        EXPECT_EQ(runner->owners.at(0), window);
        if (c.accepted) {
            int inner = 0, outer = 0;
            std::sscanf(c.size, "%d %d", &inner, &outer);
            EXPECT_EQ(slot.Marked(), Cross(c.cell.first, c.cell.second, inner, outer));
            const int16_t cx = slot.display().centreX, cy = slot.display().centreY;
            EXPECT_EQ(rec->Texts("invalidate").size(), 1u);
            // The limits are those of a 20 x 16 view at zoom 1: the mark in column 60 is centred
            // at 54, while column 49 stays as it is.
            EXPECT_EQ(cx, std::min(std::max(c.cell.first, 10), 54));
            EXPECT_EQ(cy, std::min(std::max(c.cell.second, 8), 44));
        } else {
            EXPECT_TRUE(slot.Marked().empty());
            EXPECT_EQ(slot.display().centreX, 32);
            EXPECT_EQ(slot.display().centreY, 26);
        }
        EXPECT_TRUE(rec->Texts("message").empty());
    }
}

TEST(MarkPosDialog, HelpAndCancel) {
    MarkSlot slot;
    ScopedRecordingPlatform rec;
    ScopedDialogRunner runner;
    runner->scripts.push_back([](DialogModel &d) {
        d.OnCommand(kHelpButton);
        EXPECT_FALSE(d.Ended());
        d.OnCommand(IDCANCEL);
        // Cancelling ends the dialog with result 1, yet MarkPos returns 0 and dialogAccepted is 0,
        // so the dialog's result must not be read as acceptance.
        EXPECT_EQ(d.Result(), 1);
    });
    EXPECT_EQ(MarkPos(nullptr, &slot.display(), &slot.record()), 0);
    EXPECT_EQ(dialogAccepted, 0);
    // Help is the only event, so cancelling neither beeps nor redraws the window.
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].kind, "help");
    EXPECT_EQ(rec->events[0].caption, "Mark Position");
}

namespace {

// Runs the mark command with a mark file of the given text chosen through File.
void MarkFromFile(MarkSlot &slot, RecordingPlatform &rec, const std::string &path,
                  const std::string &text) {
    WriteText(path, text);
    ScopedDialogRunner runner;
    // The chooser's answer is queued before MarkPos runs, because pressing File asks for it at
    // once. The text may be empty, which still creates the file.
    rec.chooserAnswers.push_back(path);
    runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kMarkFileButton); });
    MarkPos(&slot, &slot.display(), &slot.record());
}

}  // namespace

TEST(MarkPos, FileEntriesDrawnOutsideCountedErrorsReported) {
    // Pixel (x, y) of the test image is RA 150 - (x - 50) / 8, Dec (y - 20) / 8.
    const std::string inside1 = "10 00 00.0 00 00 00.0 1 2\n";   // (50, 20): cell (49, 19)
    const std::string inside2 = "9 58 00.0 -00 30 00.0 8 15\n";  // (54, 16): cell (53, 15)
    const std::string atNaxis1 = "9 54 30.0 00 00 00.0 8 15\n";  // x = 61: outside from a file
    const std::string farAway = "2 00 00.0 45 00 00.0 8 15\n";
    struct Case {
        const char *name;
        std::string text;
        std::set<Cell> marked;
        std::vector<std::string> messages;
        Cell centre;
    };
    // The second cross is cut on the right: its arm would take columns 61 to 68, and only 61 to 63
    // exist.
    const std::set<Cell> both = [] {
        std::set<Cell> s = Cross(49, 19, 1, 2);
        for (Cell c : Cross(53, 15, 8, 15)) s.insert(c);
        return s;
    }();
    // Entries outside the image are counted and reported in one message, while an invalid line
    // gives two, the line itself and then error 3 for the file. The view goes to the last entry
    // actually drawn, so a far away one at the end of the list does not move it.
    const Case cases[] = {
        {"two inside", inside1 + inside2, both, {}, {53, 15}},
        {"outside ones counted, last drawn centred",
         inside1 + atNaxis1 + inside2 + farAway,
         both,
         {"2 positions were out of the image"},
         {53, 15}},
        {"invalid line stops the list, earlier marks stay",
         inside1 + "10 00 00.0 00 00 00.0 8\n" + inside2,
         Cross(49, 19, 1, 2),
         {"Error with file entry 10 00 00.0 00 00 00.0 8", "Error 3 with file @"},
         {49, 19}},
        {"outer size 0",
         "10 00 00.0 00 00 00.0 8 0\n",
         {},
         {"Error with file entry 10 00 00.0 00 00 00.0 8 0", "Error 3 with file @"},
         {32, 26}},
        {"empty file", "", {}, {}, {32, 26}},
        {"all outside: the view stays",
         farAway,
         {},
         {"1 positions were out of the image"},
         {32, 26}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkSlot slot;
        ScopedRecordingPlatform rec;
        TempDir dir;
        const std::string path = dir.File("marks.txt");
        MarkFromFile(slot, *rec, path, c.text);
        EXPECT_EQ(slot.Marked(), c.marked);
        std::vector<std::string> expected;
        // The path exists only once the temporary directory is made, so the table ends a message
        // with @ where the path belongs.
        for (std::string m : c.messages) {
            if (m.back() == '@') m = m.substr(0, m.size() - 1) + path;
            expected.push_back(m);
        }
        EXPECT_EQ(rec->Texts("message"), expected);
        EXPECT_EQ(slot.display().centreX, c.centre.first);
        EXPECT_EQ(slot.display().centreY, c.centre.second);
        for (const RecordingPlatform::Event &e : rec->events) {
            if (e.kind != "message") continue;
            // The message quoting a bad line has a caption of its own. "Error 3 with file" does
            // not begin with "Error with", so it falls under the plain caption.
            EXPECT_EQ(e.caption,
                      e.text.rfind("Error with", 0) == 0 ? "MarkPos from file" : "MarkPos");
        }
    }
}

TEST(MarkPos, FileChooserAndFilesThatCannotBeRead) {
    MarkSlot slot;
    ScopedRecordingPlatform rec;
    TempDir dir;
    {
        ScopedDialogRunner runner;  // File, then the chooser cancelled: nothing at all
        runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kMarkFileButton); });
        EXPECT_EQ(MarkPos(&slot, &slot.display(), &slot.record()), 0);
    }
    ASSERT_EQ(rec->chooserRequests.size(), 1u);
    const FileChooserRequest &first = rec->chooserRequests[0];
    EXPECT_EQ(first.caption, "Select Position file");
    ASSERT_EQ(first.filters.size(), 2u);
    EXPECT_EQ(first.filters[0].description, "Text Files (*.TXT)");
    EXPECT_EQ(first.filters[0].patterns, std::vector<std::string>{"*.txt"});
    EXPECT_EQ(first.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(first.defaultExtension, "txt");
    EXPECT_FALSE(first.save);
    EXPECT_EQ(first.directory, "");
    EXPECT_TRUE(rec->Texts("message").empty());

    // A file chosen and gone before it is read.
    const std::string gone = dir.File("gone.txt");
    {
        ScopedDialogRunner runner;
        rec->chooserAnswers.push_back(gone);
        runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kMarkFileButton); });
        MarkPos(&slot, &slot.display(), &slot.record());
    }
    EXPECT_EQ(rec->Texts("message"), std::vector<std::string>{"Error 1 with file " + gone});
    // The next choice starts where the last one was made, showing the file chosen.
    MarkFromFile(slot, *rec, dir.File("marks.txt"), "");
    // Request 2 is the third one, after the cancelled and the failed choice. Both the directory
    // and the name were remembered although the file could not be read.
    EXPECT_EQ(rec->chooserRequests.at(2).directory, dir.path());
    EXPECT_EQ(rec->chooserRequests.at(2).proposedName, gone);
}

TEST(MarkPos, MarksTheSamePictureSpotOnAFlippedImage) {
    // A 61 x 51 image on the axes of MarkSlot with one bright pixel at FITS (10, 7):
    // RA 155 (10h 20m), Dec -1.625 (-1 37 30). Marked with arms 1 to 2 around it.
    TempDir dir;
    const std::string path = dir.File("star.fit");
    WriteBytes(path, MakeFits(16, {61, 51},
                              [](long long i) { return i == 6 * 61 + 9 ? 1000.0 : double(i % 10); },
                              {StringCard("CTYPE1", "RA---LIN"), RealCard("CRVAL1", 150),
                               RealCard("CRPIX1", 50), RealCard("CDELT1", -0.125),
                               StringCard("CTYPE2", "DEC--LIN"), RealCard("CRVAL2", 0),
                               RealCard("CRPIX2", 20), RealCard("CDELT2", 0.125)}));
    for (int flip = 0; flip <= 1; ++flip) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        InitImageSlots();
        ImageRecord &r = imageRecords[0];
        DisplayRecord &d = displayRecords[0];
        std::snprintf(r.fileName, kPathLength, "%s", path.c_str());
        // The flip is set before loading, because the loader lays out the bitmap rows and the
        // marking afterwards has to follow that layout.
        d.flip = int16_t(flip);
        ASSERT_EQ(FITS2DIB(&r, &d, nullptr, nullptr, 0), kLoadDone);
        d.viewWidth = 20;
        d.viewHeight = 16;
        auto brightest = [&] {
            std::set<Cell> cells;
            auto *dib = static_cast<uint8_t *>(MemLock(d.dibSlot));
            for (int row = 0; row < d.bitmapHeight; ++row)
                for (int col = 0; col < d.bitmapWidth; ++col)
                    if (DibPixels(dib)[row * d.bitmapWidth + col] == 127) cells.insert({col, row});
            MemUnlock(d.dibSlot);
            return cells;
        };
        const std::set<Cell> star = brightest();
        // Only the star may show as 127; if the background reached that level too, the star could
        // not be located nor the arms told apart from it.
        ASSERT_EQ(star.size(), 1u);
        const Cell at = *star.begin();
        // FITS row 7 is cell row 7 - 1 = 6 upright and 51 - 7 = 44 flipped.
        EXPECT_EQ(at.second, flip ? 44 : 6);

        ScopedRecordingPlatform rec;
        ScopedDialogRunner runner;
        runner->scripts.push_back(TypeAndPress(
            {{kMarkLongitude, "10 20 00"}, {kMarkLatitude, "-1 37 30"}, {kMarkSize, "1 2"}}, IDOK));
        ASSERT_EQ(MarkPos(nullptr, &d, &r), 1);
        std::set<Cell> expected = Cross(at.first, at.second, 1, 2, d.bitmapWidth, d.bitmapHeight);
        // Inner size 1 leaves the centre cell undrawn, so the star keeps its own 127 there. The
        // arms lie on the dark background and come out as 127 as well.
        expected.insert(at);
        EXPECT_EQ(brightest(), expected);
        EXPECT_EQ(d.centreX, 10);  // column 9, kept half a view from the edge
        EXPECT_EQ(d.centreY, std::min(std::max(at.second, 8), 44));
        FreeImageSlots(KillImage);
    }
}

// A galactic image (through wcslib) takes typed positions in its own frame, in degrees,
// and equatorial ones once an equinox is chosen. The star sits on the reference pixel,
// galactic (30, -5): FK5 J2000 RA 19 03 56.50053, Dec -04 52 52.45544 (astropy's
// SkyCoord(30, -5, frame="galactic").fk5).
TEST(MarkPos, GalacticImageTakesItsFrameOrTheChosenEquinox) {
    TempDir dir;
    const std::string path = dir.File("gal.fit");
    WriteBytes(path,
               MakeFits(16, {61, 51},
                        [](long long i) { return i == 25 * 61 + 30 ? 1000.0 : double(i % 10); },
                        {StringCard("CTYPE1", "GLON-CAR"), RealCard("CRVAL1", 30),
                         RealCard("CRPIX1", 31), RealCard("CDELT1", -0.1),
                         StringCard("CTYPE2", "GLAT-CAR"), RealCard("CRVAL2", -5),
                         RealCard("CRPIX2", 26), RealCard("CDELT2", 0.1)}));
    struct Case {
        const char *name;
        float equinox;
        const char *lonLabel, *latLabel, *lon, *lat, *typedLon, *typedLat;
    };
    // With no equinox chosen the labels come from the image's own axis names and the longitude is
    // in degrees. With J2000 chosen the same point is offered as RA in hours and Dec.
    const Case cases[] = {
        {"its own frame", -1, "GLON", "GLAT", " 30 00 0.000000", "-05 00 0.000000", "30 00 00",
         "-5 00 00"},
        {"J2000 chosen", 2000, "RA", "DEC", "19 03 56.500526", "-04 52 52.455437", "19 03 56.5",
         "-4 52 52.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InitImageSlots();
        outputEquinox = c.equinox;
        ImageRecord &r = imageRecords[0];
        DisplayRecord &d = displayRecords[0];
        std::snprintf(r.fileName, kPathLength, "%s", path.c_str());
        ASSERT_EQ(FITS2DIB(&r, &d, nullptr, nullptr, 0), kLoadDone);
        ScopedRecordingPlatform rec;
        // This dialog only serves to read the offered texts. MarkPos below opens its own, which
        // the script fills in, so outputEquinox has to be set before either of them.
        MarkPosDialog dialog(&r);
        dialog.OnInit();
        EXPECT_EQ(dialog.ItemText(kMarkLongitudeLabel), c.lonLabel);
        EXPECT_EQ(dialog.ItemText(kMarkLatitudeLabel), c.latLabel);
        EXPECT_EQ(dialog.ItemText(kMarkLongitude), c.lon);
        EXPECT_EQ(dialog.ItemText(kMarkLatitude), c.lat);
        ScopedDialogRunner runner;
        runner->scripts.push_back(TypeAndPress(
            {{kMarkLongitude, c.typedLon}, {kMarkLatitude, c.typedLat}, {kMarkSize, "1 2"}}, IDOK));
        ASSERT_EQ(MarkPos(nullptr, &d, &r), 1);
        // markX and markY hold the last position in FITS pixels, counted from 1. The typed J2000
        // values are rounded by at most about 0.05 arcseconds, and a pixel is 0.1 degree or 360
        // arcseconds, so the error of roughly 0.0001 pixel is well within the tolerance.
        EXPECT_NEAR(markX, 31, 1e-3);
        EXPECT_NEAR(markY, 26, 1e-3);
        FreeImageSlots(KillImage);
    }
    outputEquinox = -1;
}

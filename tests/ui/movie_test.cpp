/*
 * Checks the movie dialog, from parsing its fields and stepping its plane bar to playing whole
 * cubes from files. Pressing Play loads the first plane at once; each timer tick then shows the
 * loaded plane and loads the next, until the range ends or a load fails. The dialog counts planes
 * from 1 and the display record from 0, so expected values often differ by one. The slots,
 * currentSlot and the installed window log are shared state, which each test sets up and releases.
 * Pixel values are chosen so that a picture or its minimum identifies the plane it came from.
 */
#include "ui/movie.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "display/dib.h"
#include "platform/recording_platform.h"
#include "support/dialog_script.h"
#include "support/fits_fixture.h"
#include "support/recording_windows.h"
#include "ui/viewer.h"

TEST(MovieRange, FirstAndLastPlane) {
    struct Case {
        const char *name;
        const char *from, *to;
        int16_t planes, rc, first, last;
    };
    const Case cases[] = {
        {"whole cube", "1", "5", 5, 1, 1, 5},    {"one plane of one", "1", "1", 1, 1, 1, 1},
        {"from 0", "0", "5", 5, 0, 9, 9},        {"backwards", "4", "2", 5, 0, 9, 9},
        {"past the last", "2", "6", 5, 0, 9, 9}, {"text reads as 0", "one", "5", 5, 0, 9, 9},
        {"negative", "-1", "5", 5, 0, 9, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start at 9, which no accepted case produces, so a refused range is seen to
        // leave both untouched. A range is accepted when 1 <= from <= to <= planes.
        int32_t first = 9, last = 9;
        EXPECT_EQ(ParseMovieRange(c.from, c.to, c.planes, &first, &last), c.rc);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(MovieDwell, PeriodOfSixteenBits) {
    struct Case {
        const char *name;
        const char *text;
        int16_t rc;
        uint16_t ms;
    };
    // Seconds become whole milliseconds with the fraction dropped: 0.0019 s is 1.9 ms and gives 1.
    // The period has to fit 16 bits, so 65.535 s gives 65535 while 65.536 s is refused, and the
    // start value 7 must then survive.
    const Case cases[] = {
        {"one second", "  1.0", 1, 1000},
        {"half", "0.5", 1, 500},
        {"zero", "0", 1, 0},
        {"truncated", "0.0019", 1, 1},
        {"largest", "65.535", 1, 65535},
        {"past 16 bits", "65.536", 0, 7},
        {"negative", "-0.5", 0, 7},
        {"text", "fast", 0, 7},
        {"empty", "", 0, 7},
        {"not a number", "nan", 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t ms = 7;
        EXPECT_EQ(ParseMovieDwell(c.text, &ms), c.rc);
        EXPECT_EQ(ms, c.ms);
    }
}

TEST(MoviePlaneBar, ScrollSteps) {
    struct Case {
        const char *name;
        int32_t from;
        int16_t code, thumb, rc;
        int32_t to;
    };
    // The result is held between 1 and the 12 planes. A start of 13 is accepted because the
    // counter stands one past the end once a movie has played out. A step that ends where it began
    // still returns 1, while an ignored code returns 0.
    const Case cases[] = {
        {"page right at the last plane", 12, kScrollPageRight, 0, 1, 12},
        {"page left near the start", 4, kScrollPageLeft, 0, 1, 1},
        {"line right", 4, kScrollLineRight, 0, 1, 5},
        {"top", 7, kScrollTop, 0, 1, 1},
        {"bottom", 7, kScrollBottom, 0, 1, 12},
        {"thumb", 7, kScrollThumbPosition, 9, 1, 9},
        {"after the movie ended past the last", 13, kScrollLineRight, 0, 1, 12},
        {"tracking ignored", 7, kScrollThumbTrack, 9, 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t next = c.from;
        EXPECT_EQ(MoviePlaneStep(c.from, 12, c.code, c.thumb, &next), c.rc);
        EXPECT_EQ(next, c.to);
    }
}

TEST(MovieAxis, ThirdAxisValueAsTheReadoutShowsIt) {
    InitImageSlots();
    ImageRecord &r = imageRecords[0];
    FStringSetText(r.ctype[2], "VELO-LSR");
    r.crval[2] = -2500;
    r.crpix[2] = 2;
    r.cdelt[2] = 250;
    // The value at plane p is crval + (p - crpix) x cdelt, so plane 1 gives -2500 - 250 = -2750
    // and plane 4 gives -2500 + 500 = -2000. The label is the first four characters of the type.
    EXPECT_EQ(MovieAxisText(r, 1), "VELO        -2750");
    EXPECT_EQ(MovieAxisText(r, 4), "VELO        -2000");
    FStringSetText(r.ctype[2], "STOKES");
    r.crval[2] = 1;
    r.crpix[2] = 1;
    r.cdelt[2] = 1;
    // Plane 2 has the axis value 1 + (2 - 1) x 1 = 2, which the FITS convention for a STOKES axis
    // assigns to Q.
    EXPECT_EQ(MovieAxisText(r, 2), "STOK     Qpol");
    // No image was loaded into the slots here, so no callback for releasing one is passed; tests
    // that load a file pass KillImage.
    FreeImageSlots(nullptr);
}

namespace {

// Slot 0 holding a cube of 200 x 200 pixels (more than the pixel window holds, so every
// plane is read from the file) and the given planes. The planes share one range, 10 to
// 1000, but for a single pixel: plane p (from 1) holds one pixel of value p, so the
// minimum of a rendered plane names it.
class MovieCube {
public:
    explicit MovieCube(int planes) {
        InitImageSlots();
        path = dir.File("cube.fit");
        WriteBytes(path, MakeFits(16, {200, 200, planes},
                                  [](long long i) {
                                      // A plane has 200 x 200 = 40000 pixels, and its pixel 777
                                      // holds the plane number. Index 40777 falls in the second
                                      // plane and gives 2. This marks the minimum only while the
                                      // number stays below 10, so the cube must have fewer than
                                      // ten planes.
                                      return i % 40000 == 777 ? double(i / 40000 + 1)
                                                              : 10.0 + i % 991;
                                  },
                                  {StringCard("CTYPE3", "FREQ"), RealCard("CRVAL3", 1.4e9),
                                   RealCard("CDELT3", 1e6), RealCard("CRPIX3", 1)}));
        std::snprintf(imageRecords[0].fileName, kPathLength, "%s", path.c_str());
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed load is reported
        // here and the test goes on.
        EXPECT_EQ(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0), kLoadDone);
        // Paints record the plane the slot holds and the plane text shown, at the moment
        // of the paint.
        log.paintText = [] {
            return Format("plane %d min %g", displayRecords[currentSlot].plane + 1,
                          imageRecords[currentSlot].dataMin);
        };
        log.mainWindow = nullptr;
        // Installed after the load, so that the log starts with what the dialog does.
        log.Install();
    }
    ~MovieCube() {
        // The log comes off before the slots are freed, so the clean-up is not recorded.
        log.Uninstall();
        FreeImageSlots(KillImage);
    }
    std::vector<std::string> paints() const { return log.CallsStartingWith("plane "); }
    DisplayRecord &display() { return displayRecords[0]; }
    TempDir dir;
    std::string path;
    RecordingWindows log;
};

}  // namespace

TEST(MovieDialog, PlaysThreeToFiveShowingEachPlaneItsPicture) {
    MovieCube cube(6);
    ScopedRecordingPlatform rec;
    // Index 3 in the record is the plane the dialog calls 4.
    cube.display().plane = 3;
    MovieDialog d(&currentSlot);
    d.OnInit();
    EXPECT_EQ(d.Caption(), "Movie Control");
    EXPECT_EQ(d.ItemText(kMovieFrom), "1");
    EXPECT_EQ(d.ItemText(kMovieTo), "6");
    EXPECT_EQ(d.ItemText(kMovieDwell), "  1.0");
    EXPECT_EQ(d.Plane(), 4);  // the slot's plane
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).max, 6);
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).pos, 4);
    EXPECT_EQ(d.ItemText(kMoviePlaneText), "Plane 4");
    EXPECT_EQ(d.ItemText(kMovieAxisText), MovieAxisText(imageRecords[0], 4));

    TypeAndPress({{kMovieFrom, "3"}, {kMovieTo, "5"}, {kMovieDwell, "0.5"}}, kMoviePlay)(d);
    // Play loads the first plane without painting it; the paint waits for the first tick, as the
    // empty list below confirms.
    EXPECT_EQ(cube.display().plane, 2);  // plane 3 loaded at once
    EXPECT_EQ(imageRecords[0].dataMin, 3);
    ASSERT_TRUE(d.TimerRunning());
    EXPECT_EQ(d.TimerPeriod(), 500u);
    EXPECT_TRUE(cube.paints().empty());

    std::vector<std::string> shown;
    while (d.TimerRunning()) {
        d.OnTimer();
        shown.push_back(d.ItemText(kMoviePlaneText));
        // Three planes need three ticks. The limit also ends the loop if the timer should not
        // stop.
        ASSERT_LE(shown.size(), 3u);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Plane 3", "Plane 4", "Plane 5"}));
    EXPECT_EQ(cube.paints(),
              (std::vector<std::string>{"plane 3 min 3", "plane 4 min 4", "plane 5 min 5"}));
    // After the last plane the dialog's counter stands one past the range, at 6, while the slot
    // still holds plane 5 at index 4.
    EXPECT_EQ(d.Plane(), 6);
    EXPECT_EQ(cube.display().plane, 4);
    EXPECT_TRUE(rec->Texts("message").empty());
    d.OnCommand(IDOK);
    EXPECT_EQ(d.Result(), 0);
}

TEST(MovieDialog, StopAfterTheLastPlaneShowsThePlaneOnScreen) {
    MovieCube cube(6);
    ScopedRecordingPlatform rec;
    MovieDialog d(&currentSlot);
    d.OnInit();
    TypeAndPress({{kMovieFrom, "5"}, {kMovieTo, "6"}, {kMovieDwell, "0.1"}}, kMoviePlay)(d);
    while (d.TimerRunning()) d.OnTimer();
    EXPECT_EQ(cube.display().plane, 5);
    // The counter has run past plane 6 by now, so Stop has to go back to the plane the slot holds.
    // Otherwise the line step to the left further down would land on 6 and not on 5.
    d.OnCommand(kMovieStop);
    EXPECT_EQ(cube.paints().back(), "plane 6 min 6");
    EXPECT_EQ(d.ItemText(kMoviePlaneText), "Plane 6");
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).pos, 6);
    EXPECT_EQ(d.ItemText(kMovieAxisText), MovieAxisText(imageRecords[0], 6));
    d.OnScroll(kMoviePlaneBar, kScrollLineLeft, 0);  // the bar goes on from the plane shown
    EXPECT_EQ(d.ItemText(kMoviePlaneText), "Plane 5");
    EXPECT_EQ(cube.display().plane, 4);
}

TEST(MovieDialog, ReachesPlanesPastSixteenBits) {
    // 40000 planes of 2 x 2, plane p (from 1) holding p.
    InitImageSlots();
    TempDir dir;
    WriteBytes(dir.File("deep.fit"),
               MakeFits(32, {2, 2, 40000}, [](long long i) { return double(i / 4 + 1); },
                        {RealCard("DATAMAX", 50000.0), RealCard("DATAMIN", 0.0)}));
    std::snprintf(imageRecords[0].fileName, kPathLength, "%s", dir.File("deep.fit").c_str());
    ASSERT_EQ(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0), kLoadDone);
    ScopedRecordingPlatform rec;
    MovieDialog d(&currentSlot);
    d.OnInit();
    EXPECT_EQ(d.ItemText(kMovieTo), "40000");
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).max, 40000);
    d.OnScroll(kMoviePlaneBar, kScrollBottom, 0);
    EXPECT_EQ(displayRecords[0].plane, 39999);
    // The DATAMIN card says 0, but the expected minimum is that of the plane's own pixels, which
    // in plane 40000 are all 40000.
    EXPECT_EQ(imageRecords[0].dataMin, 40000);
    EXPECT_EQ(d.ItemText(kMoviePlaneText), "Plane 40000");
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).pos, 40000);
    // A thumb position of 33000 is past the signed 16-bit limit of 32767 and must arrive whole,
    // giving index 32999.
    d.OnScroll(kMoviePlaneBar, kScrollThumbPosition, 33000);
    EXPECT_EQ(displayRecords[0].plane, 32999);
    TypeAndPress({{kMovieFrom, "39999"}, {kMovieTo, "40000"}, {kMovieDwell, "0"}}, kMoviePlay)(d);
    EXPECT_TRUE(d.TimerRunning());
    EXPECT_EQ(d.From(), 39999);
    EXPECT_EQ(displayRecords[0].plane, 39998);
    EXPECT_TRUE(rec->Texts("message").empty());
    FreeImageSlots(KillImage);
}

TEST(MovieDialog, RefusesBadPlayWithABeepAndLoadsNothing) {
    MovieCube cube(4);
    ScopedRecordingPlatform rec;
    MovieDialog d(&currentSlot);
    d.OnInit();
    // The four refusals are a start below 1, a range that runs backwards, a dwell that is not a
    // number, and 70 s, whose 70000 ms do not fit 16 bits.
    const char *bad[][3] = {{"0", "4", "1"}, {"4", "2", "1"}, {"1", "4", "soon"}, {"1", "4", "70"}};
    for (auto &b : bad) {
        TypeAndPress({{kMovieFrom, b[0]}, {kMovieTo, b[1]}, {kMovieDwell, b[2]}}, kMoviePlay)(d);
        EXPECT_FALSE(d.TimerRunning());
    }
    EXPECT_EQ(rec->Texts("beep").size(), 4u);
    EXPECT_EQ(cube.display().plane, 0);
    EXPECT_TRUE(cube.paints().empty());
}

TEST(MovieDialog, SinglePlanePlaysOnceAndThePlaneBarReloads) {
    MovieCube cube(1);
    ScopedRecordingPlatform rec;
    MovieDialog d(&currentSlot);
    d.OnInit();
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).min, 1);
    EXPECT_EQ(d.Scroll(kMoviePlaneBar).max, 1);
    // Only the dwell is typed, so the range is the one OnInit filled in, 1 to 1. A period of 0
    // still starts the timer, and one tick both shows the plane and ends the movie.
    TypeAndPress({{kMovieDwell, "0"}}, kMoviePlay)(d);
    ASSERT_TRUE(d.TimerRunning());
    EXPECT_EQ(d.TimerPeriod(), 0u);
    d.OnTimer();
    EXPECT_FALSE(d.TimerRunning());
    EXPECT_EQ(cube.paints(), std::vector<std::string>{"plane 1 min 1"});
    d.OnScroll(kMoviePlaneBar, kScrollPageRight, 0);  // stays at the last plane and loads it again
    EXPECT_EQ(d.Plane(), 1);
    EXPECT_EQ(cube.paints().size(), 2u);
    d.OnCommand(kMovieStop);  // Stop paints and shows the plane
    EXPECT_EQ(cube.paints().size(), 3u);
    EXPECT_EQ(d.ItemText(kMoviePlaneText), "Plane 1");
    d.OnCommand(kHelpButton);
    EXPECT_EQ(rec->Texts("help"), std::vector<std::string>{""});
    EXPECT_EQ(rec->events.back().caption, "Movie");
}

TEST(MovieDialog, PlaneThatCannotBeLoadedEndsTheDialog) {
    MovieCube cube(3);
    ScopedRecordingPlatform rec;
    ScopedDialogRunner runner;
    // The script has to be queued first, because MovieCommand runs the dialog to its end before it
    // returns.
    runner->scripts.push_back([&](DialogModel &d) {
        TypeAndPress({{kMovieDwell, "0.1"}}, kMoviePlay)(d);
        ASSERT_TRUE(d.TimerRunning());
        // Plane 1 is already in memory from Play, so removing the file affects the next load and
        // not the picture shown on this tick.
        std::remove(cube.path.c_str());
        d.OnTimer();  // shows plane 1, then plane 2 cannot be read
        EXPECT_TRUE(d.Ended());
        EXPECT_FALSE(d.TimerRunning());
    });
    MovieCommand();
    ASSERT_FALSE(rec->Texts("message").empty());
    // The message is looked up by its last entry, since a failed load may report more than one.
    EXPECT_EQ(rec->Texts("message").back(), "Error reloading image");
    EXPECT_EQ(rec->events.back().caption, "Movie");
    EXPECT_EQ(runner->owners.at(0), cube.log.imageWindow);
}

TEST(MovieDialog, AGzipCubePlaysAsWithoutTheReadersThreadsAndADamagedOneEndsAlike) {
    // Each plane of a gzip cube decoded ahead by the reader's thread while the one before is
    // shown: the same pictures, each plane decoded once, the stream left to the thread after
    // the first planes. A cube damaged past its middle ends the movie at the same plane with
    // the same messages.
    const int planes = 16;
    const int64_t planeBytes = 256 * 256 * 2;
    const Bytes gz = Gzip(MakeFits(16, {256, 256, planes}, [](long long i) {
        // Values scattered over 0 to 3000 keep the stream from compressing to almost nothing, and
        // the 10 added per plane makes the planes differ. The largest value is 3000 + 15 x 10 =
        // 3150, which fits a 16-bit pixel.
        return double((uint64_t(i) * 2654435761u >> 9) % 3001 + uint64_t(i) / 65536 * 10);
    }));
    Bytes damaged = gz;
    // The 64 changed bytes start five eighths of the way into the compressed stream, so the early
    // planes still decode. XOR with a non-zero value is sure to change each byte.
    for (size_t i = damaged.size() * 5 / 8; i < damaged.size() * 5 / 8 + 64; ++i)
        damaged[i] ^= 0x5A;
    const bool isal = std::string(GzDecoderName()) == "ISA-L";
    // The read-ahead setting outlives the test, so it is put back in a destructor, which also runs
    // when an ASSERT returns early.
    struct Defaults {
        ~Defaults() { GzSetReadAhead(-1, 1 << 20); }
    } restore;
    // The cast gives both list entries the same pointer type, which the braced list needs to be
    // deduced.
    for (const Bytes *file : {&gz, static_cast<const Bytes *>(&damaged)}) {
        SCOPED_TRACE(file == &gz ? "whole" : "damaged");
        struct Played {
            std::vector<Bytes> pictures;
            std::vector<std::string> errors, messages;
            int16_t result = 0;
            int64_t decoded = 0, ahead = 0;
        } played[2];
        TempDir dir;  // one name for both, which the messages say
        WriteBytes(dir.File("cube.fiz"), *file);
        // The value serves as the index into played as well: run 0 has read-ahead turned off and
        // is the reference for run 1.
        for (int threads : {0, 1}) {
            GzSetReadAhead(threads ? 3 : 0, 1 << 20);
            InitImageSlots();
            std::snprintf(imageRecords[0].fileName, kPathLength, "%s",
                          dir.File("cube.fiz").c_str());
            ASSERT_EQ(FITS2DIB(&imageRecords[0], &displayRecords[0], nullptr, nullptr, 0),
                      kLoadDone);
            ScopedRecordingPlatform rec;
            Played &p = played[threads];
            // Copies the entire bitmap, header and colours included, while the slot is locked, so
            // the runs are compared byte for byte after their slots are gone.
            auto picture = [&p] {
                const DisplayRecord &dr = displayRecords[0];
                const uint8_t *dib = static_cast<const uint8_t *>(MemLock(dr.dibSlot));
                p.pictures.emplace_back(dib, dib + DibBytes(dr.fileHeader));
                MemUnlock(dr.dibSlot);
            };
            MovieDialog d(&currentSlot);
            d.OnInit();
            TypeAndPress({{kMovieDwell, "0"}}, kMoviePlay)(d);
            while (d.TimerRunning() && !d.Ended()) {
                // The picture is taken before the tick, because the plane about to be shown is
                // already loaded and the tick replaces it with the next one.
                picture();
                d.OnTimer();
            }
            p.result = d.Ended() ? d.Result() : 0;
            p.errors = rec->Errors();
            p.messages = rec->Texts("message");
            // The counters are read before the slots are freed, while the cube is still loaded.
            p.decoded = GzBytesDecoded();
            p.ahead = GzBytesLookedAhead();
            FreeImageSlots(KillImage);
        }
        EXPECT_TRUE(played[1].pictures == played[0].pictures);
        EXPECT_EQ(played[1].errors, played[0].errors);
        EXPECT_EQ(played[1].messages, played[0].messages);
        EXPECT_EQ(played[1].result, played[0].result);
        EXPECT_EQ(played[0].ahead, 0);
        if (file == &damaged) {
            EXPECT_EQ(played[0].result, 1);
            // The damage must let some planes through and yet stop the movie before the sixteenth;
            // the remaining checks apply to the whole cube.
            EXPECT_GT(played[0].pictures.size(), 2u);
            EXPECT_LT(played[0].pictures.size(), size_t(planes));
            EXPECT_EQ(played[0].messages.back(), "Error reloading image");
            continue;
        }
        EXPECT_EQ(played[0].result, 0);
        EXPECT_EQ(played[0].pictures.size(), size_t(planes));
        EXPECT_TRUE(played[0].errors.empty());
        for (const Played &p : played) {
            // Plane 1 is decoded by the load and again by Play, which makes 17 planes of 131072
            // bytes. The two blocks of 2880 bytes allow for the header and for the padding after
            // the data.
            EXPECT_LE(p.decoded, (planes + 1) * planeBytes + 2 * 2880);  // plane 1 twice
        }
        if (isal) {
            // With this decoder at least 12 of the 16 planes' bytes have to come from the thread,
            // so just the first few may be decoded by the caller.
            EXPECT_GT(played[1].ahead, (planes - 4) * planeBytes);
        }
    }
}

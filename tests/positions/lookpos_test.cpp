/*
 * Tests the search for an image by sky position, from single lines of the index file up to the
 * whole command. SearchIndex() picks the entry that covers lookRa and lookDec; the dialog fills
 * those two from typed text; LookPos() runs the dialog and the search, loads the image found
 * unless it is shown already, and centres the view on the position. The position, the cancel mark
 * and outputEquinox are globals, so they have to be set before a call. RA is typed and indexed in
 * hours but held in degrees.
 */
#include "positions/lookpos.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coords/coordtext.h"
#include "coords/equinox.h"
#include "fits/image.h"
#include "fits/loaddriver.h"
#include "platform/recording_platform.h"
#include "support/dialog_script.h"
#include "support/fits_fixture.h"

TEST(IndexHeader, WordAndEquinox) {
    struct Case {
        const char *name;
        const char *line;
        int16_t ok;
        float equinox;
    };
    // Length is checked as well as the fields: 11 characters pass, while "EQUIN 2000" with 10 is
    // refused although it has a word and a number. "EQUINOX2000.0" is long enough but is one word.
    const Case cases[] = {
        {"EQUINOX 2000, 12 characters", "EQUINOX 2000", 1, 2000},
        {"11 characters", "EQUIN 1950.", 1, 1950},
        {"10 characters with both fields", "EQUIN 2000", 0, 0},
        {"short", "EQ 2000", 0, 0},
        {"no number", "EQUINOX unknown", 0, 0},
        {"one word", "EQUINOX2000.0", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float e = 0;
        EXPECT_EQ(ParseIndexHeader(c.line, &e), c.ok);
        EXPECT_EQ(e, c.equinox);
    }
}

TEST(IndexLine, FieldsChecksAndDeclinationSign) {
    struct Case {
        const char *name;
        const char *line;
        int16_t ok;
        const char *file;
        double ra, dec;
        int priority;
    };
    // RA comes in hours: 13 29 52.0 is 13.49778 h, times 15 is 202.4667 degrees. The sign has to
    // come from the text of the declination, since -00 read as a number loses it: -00 30 00.0 is
    // -0.5. A minus in the name or the priority must not turn the declination.
    const Case cases[] = {
        {"valid", "m51.fit 13 29 52.0 47 11 43 0.5 0.25 3", 1, "m51.fit", 202.4667, 47.1953, 3},
        {"minus in the declination", "s.fit 1 0 0 -00 30 00.0 1 1 0", 1, "s.fit", 15, -0.5, 0},
        {"negative degrees", "s.fit 1 0 0 -10 30 0 1 1 -2", 1, "s.fit", 15, -10.5, -2},
        {"minus in the name does not count", "ngc-1.fit 1 0 0 10 30 0 1 1 1", 1, "ngc-1.fit", 15,
         10.5, 1},
        {"minus in the priority does not count", "s.fit 1 0 0 10 30 0 1 1 -1", 1, "s.fit", 15, 10.5,
         -1},
        {"halfHeight 0", "s.fit 1 0 0 10 30 0 1 0 1", 0, "", 0, 0, 0},
        {"halfWidth negative", "s.fit 1 0 0 10 30 0 -1 1 1", 0, "", 0, 0, 0},
        {"nine fields", "s.fit 1 0 0 10 30 0 1 1", 0, "", 0, 0, 0},
        {"RA past 24 h", "s.fit 24 0 1 10 30 0 1 1 1", 0, "", 0, 0, 0},
        {"declination past 360", "s.fit 1 0 0 400 0 0 1 1 1", 0, "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IndexEntry e;
        ASSERT_EQ(ParseIndexLine(c.line, &e), c.ok);
        EXPECT_EQ(e.name, c.file);
        EXPECT_NEAR(e.ra, c.ra, 1e-4);
        EXPECT_NEAR(e.dec, c.dec, 1e-4);
        EXPECT_EQ(e.priority, c.priority);
    }
}

namespace {

// rc is 0 for an image found and 1 for none; messages holds the texts in the order shown.
struct SearchResult {
    int16_t rc;
    std::string name;
    std::vector<std::string> messages;
};

// SearchIndex over an index of the given text for (ra, dec) in outputEquinox chosen.
SearchResult Search(const std::string &text, double ra, double dec, float chosen = -1) {
    TempDir dir;
    const std::string path = dir.File("findex.txt");
    WriteText(path, text);
    ScopedRecordingPlatform rec;
    lookRa = ra;
    lookDec = dec;
    // outputEquinox is shared by the whole test program, so it is put back after the search. With
    // chosen at -1 the position counts as being in the index's own equinox.
    const float saved = outputEquinox;
    outputEquinox = chosen;
    SearchResult r;
    r.rc = SearchIndex(nullptr, path.c_str(), &r.name);
    outputEquinox = saved;
    for (const RecordingPlatform::Event &e : rec->events) {
        EXPECT_EQ(e.kind, "message");
        EXPECT_EQ(e.caption, "LookPos");
        r.messages.push_back(e.text);
    }
    return r;
}

}  // namespace

TEST(SearchIndex, PrioritiesTiesEdgesAndComments) {
    const std::string header = "EQUINOX 2000\n";
    // Boxes around RA 1h (15 degrees), Dec 10: a.fit 14.5..15.5 x 9.5..10.5.
    const std::string a3 = "a.fit 1 0 0 10 0 0 0.5 0.5 3\n";
    const std::string b5 = "b.fit 1 0 0 10 0 0 0.5 0.5 5\n";
    const std::string c3 = "c.fit 1 0 0 10 0 0 0.5 0.5 3\n";
    // Half sizes of 5 degrees: the box covers the position, so just the priority can rule it out.
    const std::string neg = "n.fit 1 0 0 10 0 0 5 5 -1\n";
    const std::string far = "f.fit 5 0 0 10 0 0 0.5 0.5 9\n";
    // The half height of 0 makes the entry invalid; its priority of 9 would otherwise win.
    const std::string broken = "x.fit 1 0 0 10 0 0 0.5 0 9\n";
    struct Case {
        const char *name;
        std::string body;
        double ra, dec;
        int16_t rc;
        const char *found;
        int extraMessages;
    };
    // An invalid entry ends the reading: a3, broken, b5 gives a.fit with priority 3, since b5 with
    // priority 5 is not reached. What was found before it still counts; with nothing found, a
    // second message follows the first. The edges belong to the box: 14.5 is in, 14.4999 is out.
    const Case cases[] = {
        {"higher priority later wins", a3 + b5, 15, 10, 0, "b.fit", 0},
        {"equal priorities: the first", a3 + c3, 15, 10, 0, "a.fit", 0},
        {"comments skipped", "! a comment\n" + a3 + "!another\n", 15, 10, 0, "a.fit", 0},
        {"on the lower RA edge", a3, 14.5, 10, 0, "a.fit", 0},
        {"on the upper Dec edge", a3, 15, 10.5, 0, "a.fit", 0},
        {"just past the edge", a3, 14.4999, 10, 1, "", 1},
        {"negative priority never chosen", neg, 15, 10, 1, "", 1},
        {"not covering", far, 15, 10, 1, "", 1},
        {"invalid entry after a match", a3 + broken + b5, 15, 10, 0, "a.fit", 1},
        {"invalid entry before any match", broken + a3, 15, 10, 1, "", 2},
        {"no entries", "", 15, 10, 1, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult r = Search(header + c.body, c.ra, c.dec);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.name, c.found);
        ASSERT_EQ(int(r.messages.size()), c.extraMessages);
        // The message quotes the line without its newline, so the last character is cut off.
        if (c.body.find(broken) != std::string::npos) {
            EXPECT_EQ(r.messages[0],
                      "Error with file entry " + broken.substr(0, broken.size() - 1));
        }
        if (c.rc == 1) {
            EXPECT_EQ(r.messages.back(), "No FITS images contain requested position");
        }
    }
}

TEST(SearchIndex, HeaderAndFileFailures) {
    struct Case {
        const char *name;
        std::string text;
        const char *message;
    };
    // A bad header stops the search before the entries: the second text has one that covers the
    // position, and still gives 1 and a single message.
    const Case cases[] = {
        {"empty index", "", "Error reading equinox from index table"},
        {"short header", "EQ 2000\na.fit 1 0 0 10 0 0 0.5 0.5 3\n",
         "Error reading equinox from EQ 2000"},
        {"header without equinox", "EQUINOX none\n", "Error reading equinox from EQUINOX none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult r = Search(c.text, 15, 10);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    }
    ScopedRecordingPlatform rec;
    std::string name;
    EXPECT_EQ(SearchIndex(nullptr, "/nonexistent/findex.txt", &name), 1);
    EXPECT_EQ(rec->Texts("message"),
              std::vector<std::string>{"Error opening index file /nonexistent/findex.txt"});
}

TEST(SearchIndex, PositionTakenInTheIndexEquinox) {
    // A small box around the B1950 place of J2000 (150, 20): only the converted position
    // falls into it.
    double ra = 150, dec = 20;
    J2000ToB1950(&ra, &dec);
    // The box reaches 0.01 degrees to each side. A shift of over 0.2 makes sure that the
    // unconverted position misses it, or the cases below would prove nothing.
    ASSERT_GT(std::abs(ra - 150), 0.2);
    int16_t h, m, dd, dm;
    float s, ds;
    DegreesToHms(ra, &h, &m, &s);
    DegreesToDms(dec, &dd, &dm, &ds);
    const std::string entry = Format("b1950.fit %d %d %.4f %d %d %.4f 0.01 0.01 1\n", h, m, s, dd,
                                     dm, ds);
    EXPECT_EQ(Search("EQUINOX 1950\n" + entry, 150, 20, 2000).name, "b1950.fit");
    EXPECT_EQ(Search("EQUINOX 1950\n" + entry, 150, 20, -1).rc, 1);  // taken as B1950 as typed
    EXPECT_EQ(Search("EQUINOX 2000\n" + entry, 150, 20, 2000).rc,
              1);  // same equinox: no conversion
    EXPECT_EQ(Search("EQUINOX 1950\n" + entry, ra, dec, 1950).name, "b1950.fit");
}

TEST(LookPosDialog, TypedPositionOrBeep) {
    struct Case {
        const char *name;
        const char *ra, *dec;
        bool ok;
        double lookRa, lookDec;
    };
    // 10 h is 150 degrees and 4 min of RA is 1 degree. The third case has its minus behind the
    // numbers and still gives -0.5, so the sign is looked for in the text and not just in the
    // first field.
    const Case cases[] = {
        {"hours and degrees", "10 00 00.0", "+20 30 00.0", true, 150, 20.5},
        {"minus zero degrees", "0 4 0", "-00 30 00.0", true, 1, -0.5},
        {"minus among the first 20 characters", "0 0 0", "  0 30 00.0 -", true, 0, -0.5},
        {"RA past 24 h", "24 00 01", "0 0 0", false, 0, 0},
        {"two fields", "10 00", "0 0 0", false, 0, 0},
        {"empty declination", "10 00 00", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        LookPosDialog d;
        outputEquinox = -1;
        d.OnInit();
        EXPECT_EQ(d.Caption(), "Select Position Control");
        EXPECT_EQ(d.ItemText(kLookEquinox), "Equinox of image");
        EXPECT_EQ(d.ItemText(kLookRa), "00 00 00.0");
        EXPECT_EQ(d.ItemText(kLookDec), "+00 00 00.0");
        // Set to values that tell the outcomes apart: a refused entry must leave the position at 0
        // and lookCancelled at 1, while an accepted one clears lookCancelled.
        lookRa = lookDec = 0;
        lookCancelled = 1;
        TypeAndPress({{kLookRa, c.ra}, {kLookDec, c.dec}}, IDOK)(d);
        EXPECT_EQ(d.Ended(), c.ok);
        EXPECT_EQ(rec->Texts("beep").size(), c.ok ? 0u : 1u);
        EXPECT_EQ(lookCancelled, c.ok ? 0 : 1);
        EXPECT_NEAR(lookRa, c.lookRa, 1e-9);
        EXPECT_NEAR(lookDec, c.lookDec, 1e-9);
    }
    ScopedRecordingPlatform rec;
    outputEquinox = 1950;
    LookPosDialog d;
    d.OnInit();
    EXPECT_EQ(d.ItemText(kLookEquinox), "Equinox 1950.000000");
    d.OnCommand(kHelpButton);
    EXPECT_EQ(rec->events.at(0).caption, "Lookup Position");
    d.OnClose();
    EXPECT_EQ(lookCancelled, 1);
    EXPECT_EQ(d.Result(), 1);
    outputEquinox = -1;
}

TEST(LookPos, PathDirectoryKeepsItsSeparator) {
    // The result runs up to and including the last slash, and is empty for a bare name, so a file
    // name can be appended to it as it is.
    EXPECT_EQ(PathDirectoryWithSeparator("/data/m51.fit"), "/data/");
    EXPECT_EQ(PathDirectoryWithSeparator("/m51.fit"), "/");
    EXPECT_EQ(PathDirectoryWithSeparator("m51.fit"), "");
    EXPECT_EQ(PathDirectoryWithSeparator(""), "");
}

namespace {

// Cards of a 40 x 30 image on linear RA/Dec axes, 0.05 degrees a pixel, the position
// (ra, dec) at pixel (20, 15).
std::vector<std::string> SkyCards(double ra, double dec, float equinox = 2000) {
    // CDELT1 is negative, so RA falls as x grows. 40 x 30 pixels of 0.05 degrees cover 2 x 1.5
    // degrees, which gives the half sizes 1 and 0.75 in the index below.
    return {StringCard("CTYPE1", "RA---LIN"), RealCard("CRVAL1", ra),
            RealCard("CRPIX1", 20),           RealCard("CDELT1", -0.05),
            StringCard("CTYPE2", "DEC--LIN"), RealCard("CRVAL2", dec),
            RealCard("CRPIX2", 15),           RealCard("CDELT2", 0.05),
            RealCard("EQUINOX", equinox)};
}

// A directory of images with its index, and slot 0 showing a.fit through a 20 x 10 view.
class LookupDir {
public:
    explicit LookupDir(const std::string &index) {
        // The slots have to be set up, and a.fit written, before Show() loads it into slot 0. The
        // index lies in the images' directory, which is where LookPos() looks for it.
        InitImageSlots();
        Image("a.fit", 150, 20);
        Image("b.fit", 160, 20);
        WriteText(dir.File("broken.fit"), "not a FITS file\n");
        WriteText(dir.File("findex.txt"), index);
        Show("a.fit");
    }
    ~LookupDir() {
        outputEquinox = -1;
        FreeImageSlots(KillImage);
    }
    void Image(const std::string &name, double ra, double dec, float equinox = 2000) {
        WriteBytes(dir.File(name), MakeFits(
                                       16, {40, 30}, [](long long i) { return double(i % 50); },
                                       SkyCards(ra, dec, equinox)));
    }
    void Show(const std::string &name) {
        // FITS2DIB() is given no path of its own; it takes the one in the record, so that is
        // written first.
        std::snprintf(record().fileName, kPathLength, "%s", dir.File(name).c_str());
        ASSERT_EQ(FITS2DIB(&record(), &display(), nullptr, nullptr, 0), kLoadDone);
        display().viewWidth = 20;
        display().viewHeight = 10;
        display().centreX = 20;
        display().centreY = 15;
    }
    // The lookup command with ra and dec typed.
    void Lookup(RecordingPlatform &rec, const std::string &ra, const std::string &dec) {
        rec.Clear();
        ScopedDialogRunner runner;
        runner->scripts.push_back(TypeAndPress({{kLookRa, ra}, {kLookDec, dec}}, IDOK));
        LookPos(&window, &display(), &record());
    }
    ImageRecord &record() { return imageRecords[0]; }
    DisplayRecord &display() { return displayRecords[0]; }
    TempDir dir;
    int window = 0;
};

const char kIndex[] =
    "EQUINOX 2000\n"
    "a.fit 10 00 00 20 00 00 1 0.75 1\n"
    "b.fit 10 40 00 20 00 00 1 0.75 1\n"
    "broken.fit 11 00 00 20 00 00 1 0.75 1\n"
    "wide.fit 12 00 00 20 00 00 8 8 0\n"
    "a.fit 12 00 00 20 00 00 8 8 1\n";

}  // namespace

TEST(LookPos, LoadsTheFoundImageAndCentresOnThePosition) {
    LookupDir look(kIndex);
    ScopedRecordingPlatform rec;
    look.Lookup(*rec, "10 40 00", "+20 00 00");
    EXPECT_EQ(std::string(look.record().fileName), look.dir.File("b.fit"));
    EXPECT_EQ(look.record().loaded, 1);
    EXPECT_EQ(look.record().crval[0], 160);
    EXPECT_EQ(rec->Texts("progress-open").size(), 1u);  // loaded with its progress box
    EXPECT_TRUE(rec->Texts("message").empty());
    // The position is at pixel (20, 15) of the image, and the centre is int(20 - 0.5) = 19 and
    // int(15 - 0.5) = 14.
    EXPECT_EQ(look.display().centreX, 19);
    EXPECT_EQ(look.display().centreY, 14);

    // Inside the image shown: not loaded again, the view only moves.
    const Image *shown = look.record().image;
    look.Lookup(*rec, "10 40 12", "+20 00 00");  // RA 160.05: pixel (19, 15)
    EXPECT_EQ(look.record().image, shown);
    EXPECT_TRUE(rec->Texts("progress-open").empty());
    EXPECT_EQ(look.display().centreX, 18);
    EXPECT_EQ(look.display().centreY, 14);
}

TEST(LookPos, SearchFailureInvalidPixelAndUnreadableImage) {
    LookupDir look(kIndex);
    ScopedRecordingPlatform rec;
    // RA 3 h is 45 degrees, which no box covers. The first message is the search's, the second the
    // command's, and the image shown stays.
    look.Lookup(*rec, "3 00 00", "+20 00 00");
    EXPECT_EQ(rec->Texts("message"),
              (std::vector<std::string>{"No FITS images contain requested position",
                                        "Could not find desired image - Sorry"}));
    EXPECT_EQ(std::string(look.record().fileName), look.dir.File("a.fit"));

    // Covered by the index's wide box, outside the image: the message, then the view
    // goes as near as it can.
    look.Lookup(*rec, "12 00 00", "+20 00 00");
    EXPECT_EQ(rec->Texts("message"),
              std::vector<std::string>{
                  "Invalid pixel in image -580.000000, 15.000000 40.000000, 30.000000"});
    EXPECT_EQ(rec->events.back().caption, "LookPos");
    EXPECT_EQ(look.display().centreX, 10);
    EXPECT_EQ(look.display().centreY, 14);

    // An image that cannot be read: the load's messages, then no position to go to.
    look.display().centreX = 33;
    look.Lookup(*rec, "11 00 00", "+20 00 00");
    const std::vector<std::string> messages = rec->Texts("message");
    const std::string broken = look.dir.File("broken.fit");
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Error reading FITS file = " + broken);
    EXPECT_EQ(messages.back(), "No image coordinates to find the position in " + broken);
    EXPECT_EQ(look.display().centreX, 33);
    EXPECT_EQ(look.display().centreY, 14);
}

TEST(LookPos, CancelledOrNoIndexBesideTheImage) {
    LookupDir look(kIndex);
    ScopedRecordingPlatform rec;
    {
        // In a block of its own, so that this runner is gone when Lookup() makes another.
        ScopedDialogRunner runner;
        runner->scripts.push_back([](DialogModel &d) { d.OnCommand(IDCANCEL); });
        LookPos(&look.window, &look.display(), &look.record());
    }
    EXPECT_TRUE(rec->events.empty());
    std::remove(look.dir.File("findex.txt").c_str());
    look.Lookup(*rec, "10 40 00", "+20 00 00");
    EXPECT_EQ(rec->Texts("message"),
              (std::vector<std::string>{"Error opening index file " + look.dir.File("findex.txt"),
                                        "Could not find desired image - Sorry"}));
    for (const RecordingPlatform::Event &e : rec->events) EXPECT_EQ(e.caption, "LookPos");
}

TEST(LookPos, SamePixelWhetherLoadedByTheLookupOrShownAlready) {
    // An index and an image in B1950, the position typed in J2000.
    double ra = 150, dec = 20;
    J2000ToB1950(&ra, &dec);
    int16_t h, m, dd, dm;
    float s, ds;
    DegreesToHms(ra, &h, &m, &s);
    DegreesToDms(dec, &dd, &dm, &ds);
    LookupDir look(
        Format("EQUINOX 1950\nold.fit %d %d %.3f %d %d %.3f 0.5 0.5 1\n", h, m, s, dd, dm, ds));
    look.Image("old.fit", ra, dec, 1950);
    outputEquinox = 2000;
    // Each descriptor has its own outputEquinox, which setting the global does not reach, so the
    // images loaded already are set too.
    for (ImageRecord &r : imageRecords)
        if (r.image && r.image->descriptor) r.image->descriptor->outputEquinox = 2000;
    ScopedRecordingPlatform rec;
    look.Lookup(*rec, "10 00 12", "+20 03 00");  // J2000 (150.05, 20.05)
    EXPECT_EQ(std::string(look.record().fileName), look.dir.File("old.fit"));
    const int16_t x = look.display().centreX, y = look.display().centreY;
    // Zeroed so that the second lookup, which finds the image shown already, has to set the centre
    // itself.
    look.display().centreX = look.display().centreY = 0;
    look.Lookup(*rec, "10 00 12", "+20 03 00");
    EXPECT_TRUE(rec->Texts("progress-open").empty());
    EXPECT_EQ(look.display().centreX, x);
    EXPECT_EQ(look.display().centreY, y);
    // And it is the pixel of the position taken to B1950, not of the numbers as typed.
    double rb = 150.05, db = 20.05;
    J2000ToB1950(&rb, &db);
    // RA differs by over 0.2 degrees between the two equinoxes here, more than 4 pixels of 0.05,
    // so the numbers as typed would give another x.
    EXPECT_EQ(x, int(20 + (rb - ra) / -0.05 - 0.5));
    EXPECT_EQ(y, int(15 + (db - dec) / 0.05 - 0.5));
}

TEST(LookPos, FoundNameTooLongForThePathIsRefused) {
    LookupDir look(kIndex);
    // A directory of 4046 characters: its index can be opened, but with the found name
    // of 88 characters the image's path would exceed PATH_MAX.
    std::string deep = look.dir.path();
    // 4096 - 50 = 4046. "/findex.txt" brings it to 4057, which still fits; a slash and the name of
    // 88 make 4135, which does not.
    const size_t target = size_t(kPathLength) - 50;
    while (deep.size() < target) {
        // Components of at most 200 characters, none left empty.
        const size_t room = target - deep.size() - 1;
        // Takes all that is left if one component can hold it. Otherwise it takes 200, unless that
        // would leave nothing after the next slash: room 201 takes 150 and leaves a room of 50,
        // room 202 takes 200 and leaves 1. The subtraction is reached only with room over 200, so
        // the unsigned value cannot wrap.
        deep += "/" + std::string(room <= 200 ? room : room - 200 >= 2 ? 200 : 150, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(deep.size(), target);
    const std::string name(88, 'n');
    WriteText(deep + "/findex.txt", "EQUINOX 2000\n" + name + " 10 40 00 20 00 00 1 1 1\n");
    // No a.fit is written in this directory: the command needs just the directory part of the name
    // to find the index.
    std::snprintf(look.record().fileName, kPathLength, "%s/a.fit", deep.c_str());
    ScopedRecordingPlatform rec;
    look.Lookup(*rec, "10 40 00", "+20 00 00");
    EXPECT_EQ(rec->Texts("message"),
              std::vector<std::string>{"Image path too long for this system: " + deep + "/" +
                                       name});
    EXPECT_EQ(look.record().loaded, 1);  // the image shown stays
    EXPECT_EQ(std::string(look.record().fileName), deep + "/a.fit");
}

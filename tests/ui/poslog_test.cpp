/*
 * Checks the position log: choosing the file and writing its header, formatting the fields, and
 * appending a line for the cursor's pixel or a fitted position. The formatting tests use plain
 * values; the file tests write to a temporary directory, with a recording platform that answers
 * the file chooser and collects messages. The image's pixel values follow from their position, so
 * a logged value tells which pixel was read. LogPosition returns 1 also where it skips a pixel,
 * and 0 where its arguments or the log file cannot be used.
 */
#include "ui/poslog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pixels/dskstore.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"
#include "support/slot_fixture.h"
#include "ui/commandids.h"
#include "ui/menustate.h"

namespace {

// Joins caption and text, so that one comparison covers both as well as the order of the messages.
// Events of other kinds are left out.
std::vector<std::string> Messages(const RecordingPlatform &p) {
    std::vector<std::string> out;
    for (const auto &e : p.events)
        if (e.kind == "message") out.push_back(e.caption + ": " + e.text);
    return out;
}

// 20 x 10 pixels of value 20 y + x + 0.5, blank where that is 77.5; the reference point
// (150, 30) on pixel (6, 4) counted from 1.
double LoggedRamp(long long i) { return i == 77 ? std::nan("") : i + 0.5; }

// The line for cursor (5, 3), counted from 0: pixel (6, 4), the reference point itself, with the
// value 20 * 3 + 5 + 0.5 = 65.5. Right ascension 150 degrees is 10 hours.
const char kReferenceLine[] =
    "(      6,      4,   1) RA  10 00  0.0000,DEC  30 00  0.000, J2000,65.5000,star.fit\n";

}  // namespace

// The switch and the name are global variables, so this holds as long as no test run earlier in
// the same program has changed them.
TEST(PosLog, StartValues) {
    EXPECT_EQ(logEnabled, 0);
    EXPECT_EQ(logFileName, "Nebulite.log");
    EXPECT_STREQ(kLogHeaderLine,
                 "Begin Nebulite position logging, (pixel), celestial pos., equinox, value, "
                 "file name\n");
}

TEST(PosLog, ValueField) {
    struct Case {
        const char *name;
        float value;
        const char *text;
    };
    // The number is cut to seven characters, not rounded: 12345.678 ends in .6, and 15000000000
    // loses its last digits and with them its size. The sign takes one of the seven places.
    const Case cases[] = {
        {"one and a half", 1.5f, "1.50000"},
        {"negative quarter", -0.25f, "-0.2500"},
        {"five digits before the point", 12345.678f, "12345.6"},
        {"only the first seven characters", 15000000000.0f, "1500000"},
        {"zero", 0, "0.00000"},
        {"not a number", std::nanf(""), "nan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogValueField(c.value), c.text);
    }
}

TEST(PosLog, EquinoxField) {
    struct Case {
        const char *name;
        float output, image;
        const char *text;
    };
    // The first number is the equinox asked for, with -1 for the image's own. An image without an
    // equinox gives question marks even when J2000 is asked for, since there is nothing to convert
    // from. The comparison is exact, and every text has six characters to keep the columns
    // aligned.
    const Case cases[] = {
        {"J2000 asked for a B1950 image", 2000, 1950, " J2000"},
        {"B1950 asked for a J2000 image", 1950, 2000, " B1950"},
        {"the image's own B1950", -1, 1950, " B1950"},
        {"the image's own J2000", -1, 2000, " J2000"},
        {"an image of 1975", -1, 1975, "  ????"},
        {"J2000 asked for an image of 1975", 2000, 1975, " J2000"},
        {"no equinox in the image", 2000, 0, "  ????"},
        {"no equinox, the image's own", -1, 0, "  ????"},
        {"an output equinox of 0 is neither", 0, 2000, "  ????"},
        {"not exactly 2000", -1, 2000.5f, "  ????"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogEquinoxField(c.output, c.image), c.text);
    }
}

TEST(PosLog, PixelFieldAndLine) {
    DisplayRecord d = {};
    // Cursor and plane count from 0 in the record and from 1 in the log, hence 100, 200 and plane
    // 1.
    d.cursorX = 99;
    d.cursorY = 199;
    EXPECT_EQ(LogPixelField(d), "(    100,    200,   1)");
    // With a fit present the field takes the fitted position instead of the cursor, also moved by
    // one: 20.304 becomes 21.30. Both forms are 22 characters wide, so the lines stay aligned.
    d.fitStatus = 1;
    d.fitX = 20.304f;
    d.fitY = 15.6f;
    d.plane = 1;
    EXPECT_EQ(LogPixelField(d), "(  21.30,  16.60,   2)");

    EXPECT_EQ(
        LogPositionLine("(    100,    200,   1)", "RA  10 00  0.0000", "DEC  30 00  0.000",
                        " J2000", "1.50000", "m31.fit"),
        "(    100,    200,   1) RA  10 00  0.0000,DEC  30 00  0.000, J2000,1.50000,m31.fit\n");
    // Short texts are right-aligned, long ones cut.
    EXPECT_EQ(LogPositionLine("(p)", "VELO 12", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "  ????",
                              "12.50000000", "x.fit"),
              "(p)           VELO 12,ABCDEFGHIJKLMNOPQ,  ????,12.5000,x.fit\n");
    // Missing coordinates become blank columns and a missing file name an empty one; the commas
    // stay, so the fields can still be told apart.
    EXPECT_EQ(LogPositionLine("(p)", nullptr, nullptr, "  ????", "nan", nullptr),
              "(p)                  ,                 ,  ????,   nan,\n");
}

// Gives each file test a temporary directory, a recording platform and a menu. The address of
// mainTag stands in for the main window, and the menu is registered under it. TearDown has to undo
// that, because tag and menu disappear with the test object.
class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMainMenuFrame(&mainTag, &menu);
        // SetLogFile stores the chosen directory in this global. Without clearing it, the first
        // chooser could open in an earlier test's directory instead of the empty one expected
        // below.
        logDirectory.clear();
    }
    void TearDown() override { UnregisterMenuFrame(&mainTag); }
    int mainTag = 0;
    MenuModel menu;
    ScopedRecordingPlatform platform;
    TempDir dir;
};

TEST_F(LogFiles, SetLogFileAsksAndAppendsTheHeader) {
    std::string name = "Nebulite.log";
    const std::string path = dir.File("run.log");
    platform->chooserAnswers = {path, path};
    EXPECT_EQ(SetLogFile(nullptr, &name), 1);
    ASSERT_EQ(platform->chooserRequests.size(), 1u);
    const FileChooserRequest &r = platform->chooserRequests[0];
    EXPECT_EQ(r.caption, "Specify logging file name");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].description, "Log file (*.log)");
    EXPECT_EQ(r.filters[0].patterns, std::vector<std::string>{"*.log"});
    EXPECT_EQ(r.filters[1].description, "Text Files (*.txt)");
    EXPECT_EQ(r.filters[1].patterns, std::vector<std::string>{"*.txt"});
    EXPECT_EQ(r.defaultExtension, "log");
    EXPECT_EQ(r.proposedName, "Nebulite.log");
    EXPECT_EQ(r.directory, "");
    EXPECT_TRUE(r.save);
    // The log is appended to, so choosing an existing file destroys nothing and needs no question.
    EXPECT_FALSE(r.askOverwrite);
    EXPECT_EQ(name, path);
    EXPECT_EQ(logDirectory, dir.path());

    // Switching on again proposes the last file and appends a second header.
    EXPECT_EQ(SetLogFile(nullptr, &name), 1);
    EXPECT_EQ(platform->chooserRequests[1].proposedName, path);
    EXPECT_EQ(platform->chooserRequests[1].directory, dir.path());
    EXPECT_EQ(ReadText(path), std::string(kLogHeaderLine) + kLogHeaderLine);
    EXPECT_TRUE(Messages(*platform).empty());
}

TEST_F(LogFiles, SetLogFileFailures) {
    std::string name = "old.log";
    // No answer has been queued yet, which the recording platform treats as a cancelled chooser;
    // the name must survive that.
    EXPECT_EQ(SetLogFile(nullptr, &name), 0);  // the chooser is cancelled
    EXPECT_EQ(name, "old.log");
    EXPECT_EQ(SetLogFile(nullptr, nullptr), 0);

    const std::string missing = dir.File("no-such-dir/run.log");
    // The two answers fail at different steps: the first file cannot be opened because its
    // directory does not exist, while /dev/full opens but has no space for the header.
    platform->chooserAnswers = {missing, "/dev/full"};
    EXPECT_EQ(SetLogFile(nullptr, &name), 0);
    EXPECT_EQ(name, missing);  // the choice is kept for the next time
    EXPECT_EQ(logDirectory, dir.File("no-such-dir"));
    EXPECT_EQ(SetLogFile(nullptr, &name), 0);  // the header cannot be written
    EXPECT_EQ(Messages(*platform),
              (std::vector<std::string>{"SetLogFile: Cannot open log file",
                                        "SetLogFile: Error writing log file"}));
}

TEST_F(LogFiles, LogPositionAppendsOneLinePerPixel) {
    SlotFixture slot(-32, {20, 10}, LoggedRamp);
    DescribeSky(slot);
    const std::string path = dir.File("run.log");
    DisplayRecord &d = slot.display();
    d.cursorX = 5;
    d.cursorY = 3;
    EXPECT_EQ(LogPosition(nullptr, path.c_str(), &d, &slot.record()), 1);
    // A fitted position, in J2000 asked of a B1950 image: the converted coordinates
    // (astropy's FK4 to FK5 gives 10 02 52.7287, 29 45 29.039: within 0.2 arcsec).
    d.fitStatus = 1;
    // The fit lies on the same pixel as the cursor before, so the differences between the two
    // lines come from the fit and the equinox. The value column now holds the fitted peak, 1234.5,
    // instead of the pixel's 65.5.
    d.fitX = 5;
    d.fitY = 3;
    d.fitPeak = 1234.5f;
    slot.descriptor->equinox = 1950;
    slot.descriptor->outputEquinox = outputEquinox = 2000;
    EXPECT_EQ(LogPosition(nullptr, path.c_str(), &d, &slot.record()), 1);
    // This global outlives the test, so it returns to -1, the image's own equinox, before other
    // tests use it.
    outputEquinox = -1;
    const std::string text = ReadText(path);
    ASSERT_EQ(text.find(kReferenceLine), 0u);
    // sizeof counts the terminating zero as well, so one less is the length of the first line and
    // the start of the second.
    EXPECT_EQ(
        text.substr(sizeof kReferenceLine - 1),
        "(   6.00,   4.00,   1) RA  10 02 52.7327,DEC  29 45 29.230, J2000,1234.50,star.fit\n");
    EXPECT_TRUE(platform->events.empty());
}

TEST_F(LogFiles, NothingIsLoggedForABlankInvalidOrUnconvertiblePixel) {
    const std::string path = dir.File("run.log");
    {
        SlotFixture slot(-32, {20, 10}, LoggedRamp);
        DescribeSky(slot);
        DisplayRecord &d = slot.display();
        struct Case {
            const char *name;
            int16_t x, y;
        };
        // Pixel (17, 3) is number 20 * 3 + 17 = 77, the blank one. Columns run from 0 to 19 and
        // rows from 0, so the other two lie just one step outside.
        const Case cases[] = {{"blank", 17, 3}, {"right of the image", 20, 3}, {"below it", 0, -1}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            d.cursorX = c.x;
            d.cursorY = c.y;
            EXPECT_EQ(LogPosition(nullptr, path.c_str(), &d, &slot.record()), 1);
        }
        d.cursorX = d.cursorY = 0;
        // With 30 degrees per pixel, pixel 1 lies 5 * 30 = 150 degrees from reference pixel 6. The
        // pixel has a value but no sky position, and is skipped without a message.
        slot.descriptor.Axis(0, "RA---TAN", 150, 6, -30);  // beyond the TAN plane
        EXPECT_EQ(LogPosition(nullptr, path.c_str(), &d, &slot.record()), 1);
    }
    EXPECT_EQ(ReadText(path), "");
    EXPECT_TRUE(platform->events.empty());
    {
        // A one-axis image is a strip: its pixels are logged like any other.
        SlotFixture line(-32, {40}, LoggedRamp, {"RA---TAN"});
        line.display().cursorX = 3;
        EXPECT_EQ(LogPosition(nullptr, path.c_str(), &line.display(), &line.record()), 1);
    }
    // Column 3 is logged as pixel 4 of row 1, and the absent second coordinate stays a blank
    // column. Being the whole content of the file, this line also shows that the skipped pixels
    // left nothing behind.
    EXPECT_EQ(
        ReadText(path),
        "(      4,      1,   1) RA  00 12  0.0000,                 , J2000,3.50000,star.fit\n");
}

TEST_F(LogFiles, LogPositionFailures) {
    SlotFixture slot(-32, {20, 10}, LoggedRamp);
    DescribeSky(slot);
    DisplayRecord &d = slot.display();
    ImageRecord &r = slot.record();
    // Unusable arguments and slots give 0 without any message; the user hears only of trouble with
    // the file itself.
    EXPECT_EQ(LogPosition(nullptr, "", &d, &r), 0);
    EXPECT_EQ(LogPosition(nullptr, nullptr, &d, &r), 0);
    EXPECT_EQ(LogPosition(nullptr, dir.File("a.log").c_str(), nullptr, &r), 0);
    r.loaded = 0;
    EXPECT_EQ(LogPosition(nullptr, dir.File("a.log").c_str(), &d, &r), 0);
    r.loaded = 1;
    slot.image.descriptor = nullptr;  // what a failed load leaves
    EXPECT_EQ(LogPosition(nullptr, dir.File("a.log").c_str(), &d, &r), 0);
    // Put back so that the next calls get past the slot checks and reach the file.
    slot.image.descriptor = slot.descriptor.get();
    EXPECT_TRUE(platform->events.empty());

    // A directory cannot be opened for appending. This failure is reported under the caption
    // SetLogFile, the one on closing under LogPosition.
    EXPECT_EQ(LogPosition(nullptr, dir.path().c_str(), &d, &r), 0);  // a directory
    // /dev/full takes the line into the stream's buffer and fails when it is closed.
    EXPECT_EQ(LogPosition(nullptr, "/dev/full", &d, &r), 0);
    EXPECT_EQ(Messages(*platform),
              (std::vector<std::string>{"SetLogFile: Cannot open log file",
                                        "LogPosition: Error closing log file"}));
}

// A pixel that cannot be read unloads the slot but keeps logging on.
TEST_F(LogFiles, ReadErrorLogsNothingAndKeepsLoggingOn) {
    SlotFixture slot(-32, {20, 10}, LoggedRamp);
    DescribeSky(slot);
    SetImageMenus(&mainTag, 0);
    // Removed after the slot was set up, so the record still counts as loaded and the trouble
    // first shows when the pixel is read.
    slot.RemoveFile();
    const std::string path = dir.File("run.log");
    EXPECT_EQ(LogPosition(nullptr, path.c_str(), &slot.display(), &slot.record()), 1);
    EXPECT_EQ(slot.record().loaded, 0);
    EXPECT_FALSE(menu.IsEnabled(kCmdFit));
    EXPECT_EQ(ReadText(path), "");
    EXPECT_EQ(Messages(*platform),
              std::vector<std::string>{"LogPosition: Error reading pixel value"});
}

/*
 * Checks how axis values become fixed-width text and how sexagesimal parts convert to degrees and
 * back. The three formatters share one signature, so tables of cases run through ExpectTexts,
 * which calls Formatted for a zero-terminated text in a buffer of kCoordTextSize. Further tests
 * cover axis labels and kinds, values that are no coordinate, short buffers and the numeric
 * conversions with their range codes. The tests share no state and can run in any order.
 */
#include "coords/coordtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/test_numbers.h"

namespace {

using Formatter = void (*)(double, const char *, char *, size_t);

// The buffer is filled with 'x' first, so the zero byte that memchr looks for can come just from
// the formatter.
std::string Formatted(Formatter f, double value, const char *type) {
    char text[kCoordTextSize];
    std::memset(text, 'x', sizeof text);
    f(value, type, text, sizeof text);
    EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    return text;
}

// One row of a formatter table: the value and axis type go in, text is the exact output, blanks
// included.
struct TextCase {
    const char *name;
    double value;
    const char *type;
    const char *text;
};

// The count is passed along because an array argument decays to a pointer; callers work it out
// with sizeof.
void ExpectTexts(Formatter f, const TextCase *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Formatted(f, cases[i].value, cases[i].type), cases[i].text);
    }
}

}  // namespace

TEST(CoordText, LabelsAndAxisKinds) {
    struct Case {
        const char *name;
        const char *type;
        const char *label;
        int celestial, hours, stokes;
    };
    // A label is the first four characters of the type, with dashes shown as blanks and short
    // types padded. The kinds are separate questions: RAXX counts as an hour axis without being
    // celestial. A null type behaves like an empty one.
    const Case cases[] = {
        {"RA", "RA---ARC", "RA  ", 1, 1, 0},       {"DEC", "DEC--ARC", "DEC ", 1, 0, 0},
        {"GLON", "GLON-CAR", "GLON", 1, 0, 0},     {"GLAT", "GLAT-CAR", "GLAT", 1, 0, 0},
        {"ELON", "ELON-SIN", "ELON", 1, 0, 0},     {"ELAT", "ELAT-SIN", "ELAT", 1, 0, 0},
        {"LL", "LL--TAN", "LL  ", 1, 1, 0},        {"MM", "MM--TAN", "MM  ", 1, 0, 0},
        {"Stokes", "STOKES", "STOK", 0, 0, 1},     {"frequency", "FREQ", "FREQ", 0, 0, 0},
        {"velocity", "VELO-LSR", "VELO", 0, 0, 0}, {"RA without dashes", "RAXX", "RAXX", 0, 1, 0},
        {"short", "X", "X   ", 0, 0, 0},           {"empty", "", "    ", 0, 0, 0},
        {"null", nullptr, "    ", 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Four characters and the terminating zero.
        char label[5];
        AxisLabel(c.type, label);
        EXPECT_STREQ(label, c.label);
        EXPECT_EQ(IsCelestialType(c.type), c.celestial);
        EXPECT_EQ(IsHourType(c.type), c.hours);
        EXPECT_EQ(IsStokesType(c.type), c.stokes);
    }
}

TEST(CoordText, FormatAxisValueTable) {
    // Hours are reduced by a single turn: 1005 - 360 = 645 degrees is 43 h. 360.2 leaves 0.2
    // degrees, or 0.2 * 240 = 48 s. Rounding happens while printing, so 59.99996 s shows as
    // 60.0000 and the minute stays. Stokes values are rounded and clamped to 1 to 4, which stand
    // for I, Q, U and V.
    const TextCase cases[] = {
        {"hours: seconds below 10 get a blank", 187.5, "RA---ARC", "RA  12 30  0.0000"},
        {"hours of a value above 360", 360.2, "RA---TAN", "RA  00 00 48.0000"},
        {"hours of a negative value", -15, "RA---TAN", "RA  23 00  0.0000"},
        {"hours reduced one step only", 1005, "RA---TAN", "RA  43 00  0.0000"},
        {"seconds are not carried", 59.99996 / 240, "RA---TAN", "RA  00 00 60.0000"},
        {"minus survives a whole part of 0", -0.5, "DEC--ARC", "DEC -00 30  0.000"},
        {"positive declination", 41.26909, "DEC--TAN", "DEC  41 16  8.724"},
        {"galactic longitude above 360", 400.25, "GLON-CAR", "GLON 40 15  0.000"},
        // The minus takes the blank in front of two digits; three digits keep theirs.
        {"negative three-digit degrees", -100.5, "GLON-CAR", "GLON-100 30  0.000"},
        {"Stokes Q", 2, "STOKES", "STOK     Qpol"},
        {"Stokes clamped high", 7, "STOKES", "STOK     Vpol"},
        {"Stokes zero", 0, "STOKES", "STOK     Ipol"},
        {"Stokes negative", -3, "STOKES", "STOK     Ipol"},
        {"Stokes rounds", 3.4, "STOKES", "STOK     Upol"},
        {"frequency", 1.4204058e9, "FREQ", "FREQ  1.42041e+09"},
        {"velocity", -12.5, "VELO-LSR", "VELO        -12.5"},
    };
    ExpectTexts(FormatAxisValue, cases, sizeof cases / sizeof cases[0]);
}

TEST(CoordText, FormatLongitudeAndLatitudeTables) {
    // Unlike FormatAxisValue, this one pads the seconds of hours to six places, not seven, keeps
    // the sign of a negative longitude in degrees, and prints a Stokes value as a plain number.
    const TextCase longitudes[] = {
        {"hours use %6.4f", 187.5, "RA---TAN", "RA  12 30 0.0000"},
        {"degrees with sign", -0.5, "GLON-CAR", "GLON-00 30  0.000"},
        {"no Stokes case", 2, "STOKES", "STOK            2"},
    };
    ExpectTexts(FormatLongitude, longitudes, sizeof longitudes / sizeof longitudes[0]);
    // Latitudes are not brought into a range, so 400 stays 400, and the sign is printed apart from
    // the whole degrees, or -0.5 would lose it.
    const TextCase latitudes[] = {
        {"negative", -45.5, "DEC--TAN", "DEC -45 30  0.000"},
        {"positive shows a blank", 45.5, "DEC--TAN", "DEC  45 30  0.000"},
        {"between -1 and 0", -0.5, "DEC--TAN", "DEC -00 30  0.000"},
        {"not reduced", 400, "GLAT-CAR", "GLAT 400 00  0.000"},
        {"not celestial", 12.25, "FREQ", "FREQ        12.25"},
    };
    ExpectTexts(FormatLatitude, latitudes, sizeof latitudes / sizeof latitudes[0]);
}

// No formatter prints "nan" or "inf" as a coordinate, nor an absurd sexagesimal value.
TEST(CoordText, ValuesThatAreNoCoordinateShowUndefined) {
    const Formatter formatters[] = {FormatAxisValue, FormatLongitude, FormatLatitude};
    // 1.5e9 is finite but over the limit of 1e9 for celestial axes, so it is undefined for RA and
    // still a number for FREQ.
    const double values[] = {kNaN, -kNaN, kInf, -kInf, 1e30, -1e30, 1.5e9};
    const char *const types[] = {"RA---TAN", "DEC--TAN", "GLON-CAR", "STOKES", "FREQ"};
    for (Formatter f : formatters) {
        for (double v : values) {
            for (const char *type : types) {
                SCOPED_TRACE(::testing::Message() << type << " " << v);
                const std::string text = Formatted(f, v, type);
                EXPECT_EQ(text.find("nan"), std::string::npos) << text;
                EXPECT_EQ(text.find("inf"), std::string::npos) << text;
                char label[5];
                AxisLabel(type, label);
                const bool undefined = !std::isfinite(v) ||
                                       (IsCelestialType(type) && std::fabs(v) > 1e9);
                // Compares two truth values, so it fails both when a bad value is printed as a
                // number and when a good one is shown as undefined.
                EXPECT_EQ(text == std::string(label) + kUndefinedValueText, undefined) << text;
            }
        }
    }
    // Large but finite values of a plain axis are numbers, not errors.
    EXPECT_EQ(Formatted(FormatAxisValue, 1e30, "FREQ"), "FREQ        1e+30");
}

TEST(CoordText, TextsAreCutToTheBuffer) {
    char text[12];
    std::memset(text, 'x', sizeof text);
    // A size of 8 leaves room for seven characters and the zero, which cuts the text after "RA  12
    // ".
    FormatAxisValue(187.5, "RA---TAN", text, 8);
    EXPECT_STREQ(text, "RA  12 ");
    EXPECT_EQ(text[8], 'x');  // nothing beyond the given size
    FormatLatitude(-1e30, "DEC--TAN", text, 1);
    EXPECT_STREQ(text, "");
    text[0] = 'y';
    // With size 0 nothing may be written, not even the terminator, and so a null buffer is
    // accepted below.
    FormatLongitude(10, "RA---TAN", text, 0);
    EXPECT_EQ(text[0], 'y');
    FormatLongitude(10, "RA---TAN", nullptr, 0);
}

TEST(CoordText, DegreesToHmsAndDmsTables) {
    struct Case {
        const char *name;
        bool hours;
        double deg;
        int16_t w, m;
        float s;
    };
    // The whole part is an integer and has no -0, so -0.5 comes back as 0 30 0 and the sign is
    // lost. Values that are not finite or do not fit, such as 40000 degrees in 16 bits, give zeros
    // throughout.
    const Case cases[] = {
        {"hours", true, 187.5, 12, 30, 0},
        {"hours of a negative value", true, -15, 23, 0, 0},
        {"hours above 360", true, 360.2, 0, 0, 48},
        {"hours of NaN", true, kNaN, 0, 0, 0},
        {"hours of a huge value", true, 1e30, 0, 0, 0},
        {"degrees", false, 41.26909, 41, 16, 8.724f},
        {"degrees between -1 and 0", false, -0.5, 0, 30, 0},
        {"negative degrees", false, -10.5, -10, 30, 0},
        {"degrees of infinity", false, -kInf, 0, 0, 0},
        {"degrees beyond 16 bits", false, 40000, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that the zeros expected for bad input are really written.
        int16_t w = -1, m = -1;
        float s = -1;
        if (c.hours) DegreesToHms(c.deg, &w, &m, &s);
        else DegreesToDms(c.deg, &w, &m, &s);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(m, c.m);
        EXPECT_NEAR(s, c.s, 1e-3);
    }
}

TEST(CoordText, HmsToDegreesTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        int16_t h, m;
        float s;
        int16_t rc;
        double deg;
    };
    // The code is 0 from 0h up to and including 24h and 1 outside, but the degrees are stored
    // either way: 24h 0m 1s gives 360 + 15 / 3600. Minutes are not checked on their own, so 0h 90m
    // is 22.5 degrees.
    const Case cases[] = {{"exactly 24h", 24, 0, 0.0f, 0, 360.0},
                          {"one second past 24h", 24, 0, 1.0f, 1, 360.0 + 15.0 / 3600},
                          {"noon and a half", 12, 30, 0.0f, 0, 187.5},
                          {"negative", -1, 0, 0.0f, 1, -15.0},
                          {"minutes have no limit", 0, 90, 0.0f, 0, 22.5},
                          {"scanned nan", 1, 0, nan, 1, kNaN},
                          {"scanned inf", 1, 0, inf, 1, kInf}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double d = -1;
        EXPECT_EQ(HmsToDegrees(c.h, c.m, c.s, &d), c.rc);
        // Results that are not finite need their own check, since a difference involving NaN is
        // never within a tolerance.
        if (std::isfinite(c.deg)) EXPECT_NEAR(d, c.deg, 1e-9);
        else EXPECT_FALSE(std::isfinite(d));
    }
}

TEST(CoordText, DmsToDegreesTable) {
    struct Case {
        const char *name;
        int16_t d, m;
        float s;
        int16_t rc;
        double deg;
    };
    // Minutes and seconds count away from zero with the sign of the degrees: -10 30 is -10.5. A
    // whole part of 0 carries no sign, so the caller has to apply the minus of -00. Both limits,
    // 360 and -360, are still in range, and 7200 seconds simply add 2 degrees.
    const Case cases[] = {{"negative", -10, 30, 0.0f, 0, -10.5},
                          {"sign of -00 is the caller's", 0, 30, 0.0f, 0, 0.5},
                          {"exactly -360", -360, 0, 0.0f, 0, -360},
                          {"past 360", 360, 0, 1.0f, 1, 360 + 1.0 / 3600},
                          {"past -360", -360, 1, 0.0f, 1, -(360 + 1.0 / 60)},
                          {"seconds have no limit", 1, 0, 7200.0f, 0, 3},
                          {"scanned nan", 1, 0, std::numeric_limits<float>::quiet_NaN(), 1, kNaN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double d = 0;
        EXPECT_EQ(DmsToDegrees(c.d, c.m, c.s, &d), c.rc);
        if (std::isfinite(c.deg)) EXPECT_NEAR(d, c.deg, 1e-9);
        else EXPECT_TRUE(std::isnan(d));
    }
}

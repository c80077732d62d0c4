/*
 * Builds the labelled coordinate texts and converts between degrees and sexagesimal fields. The
 * formatters test the value first, then choose hours, degrees or a plain number from the axis
 * type, and hand the finished value text to Compose, which puts the label in front and does the
 * bounded write. SplitValue does the sexagesimal split for all the texts, and it converts to int
 * unchecked, so a value has to pass Sexagesimal before it gets there. The DegreesTo and ToDegrees
 * functions work on bare numbers and carry their own range checks. Nothing here keeps state
 * between calls.
 */
#include "coords/coordtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const char kUndefinedValueText[] = "    undefined";

namespace {

// Beyond this a sexagesimal whole part no longer fits an int; such a value is garbage
// long before that, but it must not reach the conversion.
constexpr double kLargestSexagesimal = 1e9;

// Compared whole against AxisLabel's output, so each entry must be padded to exactly four
// characters; "RA" without its blanks would never match.
const char *const kCelestialLabels[] = {"RA  ", "GLON", "ELON", "LL  ",
                                        "DEC ", "GLAT", "ELAT", "MM  "};
const char *const kStokesNames[] = {"Ipol", "Qpol", "Upol", "Vpol"};

// The sign survives only in whole, so it is lost between -1 and 0: -0.5 splits into 0, 30, 0.
// Callers that show a sign take it from the original value.
struct Split {
    int whole;
    int minutes;
    float seconds;
};

// v must be finite and within kLargestSexagesimal.
Split SplitValue(double v) {
    Split s;
    const double w = std::trunc(v);
    const double r = std::fabs(v - w) * 60;
    const double minutes = std::trunc(r);
    s.whole = static_cast<int>(w);
    s.minutes = static_cast<int>(minutes);
    s.seconds = static_cast<float>((r - minutes) * 60);
    return s;
}

// SplitValue's guard: 1e9 still fits a 32-bit int, whereas converting a NaN or a larger double to
// int is undefined.
bool Sexagesimal(double value) {
    return std::isfinite(value) && std::fabs(value) <= kLargestSexagesimal;
}

void Compose(const char *type, const char *valueText, char *text, size_t size) {
    char label[5];
    AxisLabel(type, label);
    if (text && size > 0) std::snprintf(text, size, "%s%s", label, valueText);
}

// "%3.2d %2.2d %6.3f" of the value's magnitude with a minus in front for a negative value;
// the minus takes the blank that the width leaves, or goes in front of three digits.
void DegreeText(double value, double v, char *out, size_t size) {
    const Split s = SplitValue(v);
    char digits[48];
    std::snprintf(digits, sizeof digits, "%3.2d %2.2d %6.3f", std::abs(s.whole), s.minutes,
                  static_cast<double>(s.seconds));
    // The sign comes from value because s.whole is 0 for -0.5. -5.5 gives " 05 30  0.000" and then
    // "-05 30  0.000"; -123.5 has no blank to replace and grows by one character.
    if (value < 0 && digits[0] == ' ') digits[0] = '-';
    else if (value < 0) {
        std::snprintf(out, size, "-%s", digits);
        return;
    }
    std::snprintf(out, size, "%s", digits);
}

// Shared by FormatAxisValue and FormatLongitude, which differ in the hours format and
// the Stokes case.
void FormatCelestialOrPlain(double value, const char *type, const char *hourFormat, bool stokes,
                            char *text, size_t size) {
    char valueText[64];
    if (!std::isfinite(value)) {
        Compose(type, kUndefinedValueText, text, size);
        return;
    }
    if (IsCelestialType(type)) {
        // Must come before any split; the same value on a non-celestial axis is still printed as a
        // plain number.
        if (!Sexagesimal(value)) {
            Compose(type, kUndefinedValueText, text, size);
            return;
        }
        double v = value;
        // One step only: 370 becomes 10, 800 becomes 440, and exactly 360 stays, which an hour
        // axis shows as 24 hours.
        if (v > 360) v -= 360;
        if (IsHourType(type)) {
            // Hours are shown from 0 upwards, so -15 degrees becomes 345 and prints as 23 hours.
            if (v < 0) v += 360;
            const Split s = SplitValue(v / 15);
            std::snprintf(valueText, sizeof valueText, hourFormat, s.whole, s.minutes,
                          static_cast<double>(s.seconds));
        } else {
            DegreeText(value, v, valueText, sizeof valueText);
        }
    } else if (stokes && IsStokesType(type)) {
        // Rounds to the nearest code and makes it a zero-based index: 2 gives 1, "Qpol". Clamping
        // while still a double keeps a huge value away from the int conversion and the index
        // inside kStokesNames.
        double k = std::trunc(value + 0.5) - 1;
        if (k < 0) k = 0;
        if (k > 3) k = 3;
        std::snprintf(valueText, sizeof valueText, "     %s", kStokesNames[static_cast<int>(k)]);
    } else {
        std::snprintf(valueText, sizeof valueText, "%13.6lg", value);
    }
    Compose(type, valueText, text, size);
}

}  // namespace

void AxisLabel(const char *type, char label[5]) {
    int i = 0;
    if (type)
        for (; i < 4 && type[i] != '\0' && type[i] != '-'; ++i) label[i] = type[i];
    // Carries on from where the copy stopped, so "RA---TAN" becomes "RA  " and a null type four
    // blanks.
    for (; i < 4; ++i) label[i] = ' ';
    label[4] = '\0';
}

int IsCelestialType(const char *type) {
    char label[5];
    AxisLabel(type, label);
    for (const char *c : kCelestialLabels)
        if (std::strcmp(label, c) == 0) return 1;
    return 0;
}

// Looks at two characters only, so "RADIUS" passes too; the formatters ask it only after
// IsCelestialType has accepted the whole label.
int IsHourType(const char *type) {
    return type && (std::strncmp(type, "RA", 2) == 0 || std::strncmp(type, "LL", 2) == 0);
}

int IsStokesType(const char *type) { return type && std::strncmp(type, "STOK", 4) == 0; }

// Seconds are 7 wide here, so 5.25 and 12.25 take the same room; the 6 of FormatLongitude lets its
// text grow by one character from 10 seconds on.
void FormatAxisValue(double value, const char *type, char *text, size_t size) {
    FormatCelestialOrPlain(value, type, "%2.2d %2.2d %7.4f", true, text, size);
}

void FormatLongitude(double value, const char *type, char *text, size_t size) {
    FormatCelestialOrPlain(value, type, "%2.2d %2.2d %6.4f", false, text, size);
}

void FormatLatitude(double value, const char *type, char *text, size_t size) {
    char valueText[64];
    if (!std::isfinite(value) || (IsCelestialType(type) && !Sexagesimal(value))) {
        Compose(type, kUndefinedValueText, text, size);
        return;
    }
    if (IsCelestialType(type)) {
        // Splitting the magnitude and printing the sign separately keeps the minus of values
        // between -1 and 0: -0.5 gives "-00 30  0.000".
        const Split s = SplitValue(std::fabs(value));
        std::snprintf(valueText, sizeof valueText, "%1s%2.2d %2.2d %6.3f", value < 0 ? "-" : " ",
                      s.whole, s.minutes, static_cast<double>(s.seconds));
    } else {
        std::snprintf(valueText, sizeof valueText, "%13.6lg", value);
    }
    Compose(type, valueText, text, size);
}

void FormatDegrees(double value, const char *type, char *text, size_t size) {
    char valueText[64];
    // Applied to every axis type, not just celestial ones; it also bounds the length, since -1e9
    // prints as 19 characters and fits kCoordTextSize with its label.
    if (!Sexagesimal(value)) {
        Compose(type, kUndefinedValueText, text, size);
        return;
    }
    std::snprintf(valueText, sizeof valueText, "%12.7f", value);
    Compose(type, valueText, text, size);
}

void DegreesToHms(double degrees, int16_t *hours, int16_t *minutes, float *seconds) {
    if (degrees < 0) degrees += 360;
    if (degrees > 360) degrees -= 360;
    double a = degrees / 15;
    *hours = 0;
    *minutes = 0;
    *seconds = 0;
    // A NaN falls through both reductions above and is caught here, before the 16-bit conversions.
    // 187.5 degrees passes as 12.5 and gives 12 h 30 m 0 s.
    if (!std::isfinite(a) || std::fabs(a) >= 32768) return;
    const double h = std::trunc(a);
    a = (a - h) * 60;
    const double m = std::trunc(a);
    *hours = static_cast<int16_t>(h);
    *minutes = static_cast<int16_t>(m);
    *seconds = static_cast<float>((a - m) * 60);
}

void DegreesToDms(double degrees, int16_t *whole, int16_t *minutes, float *seconds) {
    *whole = 0;
    *minutes = 0;
    *seconds = 0;
    if (!std::isfinite(degrees) || std::fabs(degrees) >= 32768) return;
    const double w = std::trunc(degrees);
    // The magnitude of the remainder keeps minutes and seconds positive: -12.5 gives -12, 30, 0.
    const double b = 60 * std::fabs(degrees - w);
    const double m = std::trunc(b);
    *whole = static_cast<int16_t>(w);
    *minutes = static_cast<int16_t>(m);
    *seconds = static_cast<float>((b - m) * 60);
}

// The fields are not checked one by one, only their sum: 0 h 90 m is accepted as 22.5 degrees, and
// 24 h 0 m 0 s as 360.
int16_t HmsToDegrees(int16_t hours, int16_t minutes, float seconds, double *degrees) {
    const double d = (hours + minutes / 60.0 + seconds / 3600.0) * 15;
    *degrees = d;
    // A scanned "nan" or "inf" must not pass as a position.
    return (!std::isfinite(d) || d < 0 || d > 360) ? 1 : 0;
}

int16_t DmsToDegrees(int16_t d, int16_t minutes, float seconds, double *degrees) {
    // Added up as a magnitude and negated afterwards, so the minutes lead away from zero: -12 30 0
    // gives -12.5, not -11.5.
    double v = std::abs(static_cast<int>(d)) + minutes / 60.0 + seconds / 3600.0;
    if (d < 0) v = -v;
    *degrees = v;
    return (!std::isfinite(v) || v < -360 || v > 360) ? 1 : 0;
}

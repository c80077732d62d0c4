// coords/coordtext.h: coordinate values as labelled texts, and sexagesimal fields to and
// from degrees.
#pragma once
#include <cstddef>
#include <cstdint>

// Every formatter writes into a caller's buffer of `size` bytes: never more, the text cut
// short when it does not fit, NUL-terminated whenever size > 0. kCoordTextSize holds any
// text below uncut.
constexpr size_t kCoordTextSize = 32;

// The value text shown for a value that is no coordinate (NaN, infinite, or a celestial
// value beyond +-1e9 degrees): 13 characters, the width of the usual value texts.
extern const char kUndefinedValueText[];

// The label of an axis type (header CTYPE, e.g. "DEC--ARC"): its first four characters up
// to the first '-', padded with blanks: "DEC ". Null gives four blanks. label has 5 bytes.
void AxisLabel(const char *type, char label[5]);
// 1 when the type's label is one of "RA  ", "GLON", "ELON", "LL  ", "DEC ", "GLAT", "ELAT",
// "MM  ", else 0.
int IsCelestialType(const char *type);
// 1 when the type begins with "RA" or "LL" (values shown in hours), else 0.
int IsHourType(const char *type);
// 1 when the type begins with "STOK", else 0.
int IsStokesType(const char *type);

// The label, then from character 5 the value text: hours "%2.2d %2.2d %7.4f" for hour types,
// "%3.2d %2.2d %6.3f" with a leading '-' for other celestial types (value in degrees,
// reduced by one 360 step only), "     Ipol" .. "     Vpol" for Stokes values 1 to 4
// (clamped), "%13.6lg" otherwise. Whole parts are truncated, seconds are single precision
// and never carried into the minutes.
void FormatAxisValue(double value, const char *type, char *text, size_t size);
// As FormatAxisValue without the Stokes case, hours with "%2.2d %2.2d %6.4f".
void FormatLongitude(double value, const char *type, char *text, size_t size);
// The label and "%1s%2.2d %2.2d %6.3f" of (sign: "-" or a blank, |value| split) for a
// celestial type, else "%13.6lg". No reduction into 0..360.
void FormatLatitude(double value, const char *type, char *text, size_t size);

// The label, then from character 5 "%12.7f" of the value in degrees (as many digits as the
// sexagesimal texts carry); kUndefinedValueText when it is not finite or beyond +-1e9.
void FormatDegrees(double value, const char *type, char *text, size_t size);

// degrees (+360 when negative, then -360 when above 360) / 15 split into truncated hours,
// truncated minutes and seconds. All three are 0 when the degrees are not finite or the
// hours do not fit in 16 bits.
void DegreesToHms(double degrees, int16_t *hours, int16_t *minutes, float *seconds);
// Truncated whole degrees (carrying the sign, so -0.5 gives 0), minutes and seconds of
// |degrees - whole|. All three are 0 when the degrees are not finite or do not fit in 16 bits.
void DegreesToDms(double degrees, int16_t *whole, int16_t *minutes, float *seconds);

// (h + m/60 + s/3600) x 15 into *degrees, stored even when out of range.
// Returns 0, or 1 when *degrees is below 0, above 360 or not finite.
int16_t HmsToDegrees(int16_t hours, int16_t minutes, float seconds, double *degrees);
// |d| + m/60 + s/3600 into *degrees, negated when d < 0 (so a typed -00 30 00 gives +0.5:
// the caller applies the sign), stored even when out of range. Returns 0, or 1 when
// *degrees is below -360, above 360 or not finite.
int16_t DmsToDegrees(int16_t d, int16_t minutes, float seconds, double *degrees);

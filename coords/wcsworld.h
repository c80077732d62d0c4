// coords/wcsworld.h: world coordinates of a header through wcslib: the primary description
// parsed from the raw cards, translated from older conventions and set up once, then
// positions converted one at a time. Pixel coordinates are 1-based FITS coordinates (the
// centre of the first pixel is 1.0); celestial values are degrees, other axes in wcslib's
// units. No messages are shown here: refusals come back as texts.
//
// Accuracy (tests/coords/wcsworld_test.cpp): pixel to world and back returns the pixel to
// 1e-6 pixel over a grid for every projection; positions agree with astropy 5.2.1 and with
// cases worked by hand to 1e-4 arcsec (the tables there).
//
// A WcsWorld is not safe to use from two threads at once: wcslib keeps scratch values in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "coords/wcslookup.h"

struct WcsWorld;

// Statuses of this module.
enum : int16_t {
    kWcsGood = 0,
    kWcsOutside = 1,  // the position has no counterpart (off the projection, not finite)
    kWcsRefused = 2,  // wcslib does not accept the header's description; see the reason
    kWcsNoMemory = 3,
};

// The celestial frame of a description, from its axis types.
enum : int16_t {
    kFrameNone = 0,             // no celestial pair: every axis is linear, spectral ...
    kFrameEquatorial = 1,       // RA/DEC (ICRS, FK5, FK4, FK4-NO-E, ...)
    kFrameGalactic = 2,         // GLON/GLAT
    kFrameEcliptic = 3,         // ELON/ELAT
    kFrameHelioprojective = 4,  // HPLN/HPLT
    kFrameOther = 5,            // another pair (supergalactic, Carrington, ...)
};

// What a set-up description is, filled by MakeWcsWorld.
struct WcsSummary {
    int32_t naxis;          // axes of the description (at least the header's NAXIS)
    int32_t lng, lat;       // 0-based axes of the celestial pair; -1 when frame is kFrameNone
    int16_t frame;          // kFrame*
    double lngRef, latRef;  // the reference point (CRVAL) of the celestial pair, degrees
    // Equatorial: the equinox of the positions: EQUINOX (or EPOCH), else 2000 for ICRS and
    // FK5 and 1950 for FK4; ICRS counts as J2000. Ecliptic: the equinox of the ecliptic,
    // 2000 when not given. Otherwise 0.
    float equinox;
    char projection[4];  // wcslib's code of the celestial projection ("ZEA"), "" without
    char distortion[4];  // "SIP", "TPV", "DSS", "WAT" ... when one applies, else ""
    bool lookupTables;   // distortions by lookup tables of the file apply too
};

// Parses cardCount cards of 80 characters (END may be among them; bytes outside printable
// ASCII read as blanks) and sets up their primary description. Returns kWcsGood with
// *world made; kWcsRefused with *world null and wcslib's reason in *reason when the header
// has no usable description (a keyword of it rejected, an unknown projection, a singular
// matrix, invalid parameters); kWcsNoMemory. Safe to call from any thread.
int16_t MakeWcsWorld(const char *cards, int32_t cardCount, WcsWorld **world, std::string *reason);
// The same with the lookup tables of the file (coords/wcslookup.h) that the header's
// lookup-table distortions name; a distortion whose table is not among them refuses the
// header, its reason naming the table.
int16_t MakeWcsWorld(const char *cards, int32_t cardCount,
                     const std::vector<WcsLookupTable> &tables, WcsWorld **world,
                     std::string *reason);
// Frees the description; null is ignored.
void KillWcsWorld(WcsWorld *world);
// The summary of a made description (never null for one).
const WcsSummary *WcsSummaryOf(const WcsWorld *world);

// pixel[0..count) to world[0..count): axes of the description beyond count take their
// reference pixel, values beyond the description's axes are 0. Returns kWcsGood, or
// kWcsOutside when the pixel lies outside the projection or a value is not finite
// (world then holds what wcslib left, possibly not finite).
int16_t WcsPixelToWorld(WcsWorld *world, const double pixel[], int32_t count, double out[]);
// The pixel[0..count) of the celestial position (lng, lat) in degrees of the description's
// own frame; the other world axes at their reference values. Returns kWcsGood, or
// kWcsOutside without a celestial pair, for a position that does not project, or a pixel
// that is not finite.
int16_t WcsSkyToPixel(WcsWorld *world, double lng, double lat, double pixel[], int32_t count);

// The equinox of the equatorial positions that a frame turns into: 2000 (FK5) for galactic,
// the ecliptic's equinox for ecliptic; 0 for the other frames, which have no fixed
// rotation to the equator.
float FrameEquinox(const WcsSummary &summary);
// Galactic and ecliptic positions to equatorial ones of FrameEquinox, in place. Returns
// that equinox, or 0 (nothing changed) for the other frames.
float FrameToEquatorial(const WcsSummary &summary, double *lng, double *lat);
// The inverse: an equatorial position of FrameEquinox to the frame, in place. Returns that
// equinox, or 0 (nothing changed).
float EquatorialToFrame(const WcsSummary &summary, double *ra, double *dec);

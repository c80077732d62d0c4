/*
 * Converts image pixels to sky positions and back, using what the image descriptor holds.
 * SetUpWorldPath comes first: it examines the header and records in worldPath whether the classic
 * formulas, wcslib or neither will serve, along with the wcslib object and the full-precision
 * equinox. PixelToSky and SkyToPixel then branch on that record, and the classic way branches
 * again into DSS plate, CD matrix and plain axis descriptions. A requested output equinox is
 * applied last on the way to the sky and first on the way back. The label, format and description
 * functions read the same state, so that text agrees with the numbers.
 */
#include "coords/pixelsky.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coords/coordtext.h"
#include "coords/dss.h"
#include "coords/equinox.h"
#include "coords/projection.h"
#include "coords/wcsworld.h"
#include "fits/hdu.h"
#include "fits/image.h"

namespace {

// chars is the length of name, used to compare only the start of an axis type: "RA---TAN" matches
// "RA".
struct CelestialName {
    const char *name;
    size_t chars;
};
const CelestialName kLongitudeNames[] = {{"RA", 2}, {"GLON", 4}, {"ELON", 4}, {"LL", 2}};
const CelestialName kLatitudeNames[] = {{"DEC", 3}, {"GLAT", 4}, {"ELAT", 4}, {"MM", 2}};

// The first eight characters of an axis type, NUL-terminated.
void CopyAxisType(const AxisDescriptor *axis, char type[kAxisTypeChars]) {
    // strncpy writes no terminator when the text fills the space, hence the next line. A missing
    // axis gives an empty type.
    std::strncpy(type, axis ? FStringText(axis->ctype) : "", kAxisTypeChars - 1);
    type[kAxisTypeChars - 1] = '\0';
}

// Characters 5 to 8 of a type; a type shorter than four characters has no code, and a
// shorter code than four characters selects the linear case.
const char *ProjectionCodeOf(const char type[kAxisTypeChars]) {
    return std::strlen(type) >= 4 ? type + 4 : "";
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// The equinox `from` (a float) in full when the header gives it so: an equinox of date
// moves by 50 arcsec a year, its float by up to 3 mas.
double InFull(const ImageDescriptor *d, double from) {
    // The tolerance ties the double to the float it came from: if the descriptor's equinox was set
    // from something else, the two differ by more and the float is used. 0 means the header gave
    // no number.
    return d->equinoxInFull != 0 && std::fabs(d->equinoxInFull - from) < 1e-3 ? d->equinoxInFull
                                                                              : from;
}

// Whether a requested output equinox differs from the image's own.
bool WantsOtherEquinox(const ImageDescriptor *d) {
    // An output equinox of 0 or less means none was asked for. The one-year margin treats 2000 and
    // 2000.5 as the same, so no conversion is made between them.
    return d->outputEquinox > 0 && std::fabs(d->outputEquinox - d->equinox) > 1;
}

// RA and Dec from the image's equinox `from` to the asked one `to` (1950 or 2000, more
// than 1 from `from`): B1950 and J2000 (within 1) by the FK4/FK5 conversion; an FK5
// equinox of its own (2004.73, an equinox of date) precessed to J2000 first, then to
// B1950 when that is asked. Earlier equinoxes, which are FK4's, stay as they are.
void ToAskedEquinox(double from, double to, double *ra, double *dec) {
    // The first two branches need not look at `to`: it is 1950 or 2000 and more than 1 away from
    // `from`, so an image of 1950 can only be asked for 2000, and the reverse.
    if (std::fabs(from - 1950) < 1) {
        B1950ToJ2000(ra, dec);
    } else if (std::fabs(from - 2000) < 1) {
        J2000ToB1950(ra, dec);
    } else if (from >= kFirstFk5Equinox) {
        PrecessToJ2000(from, ra, dec);
        if (std::fabs(to - 1950) < 1) J2000ToB1950(ra, dec);
    }
}

// The inverse of ToAskedEquinox: a position in the asked equinox `to` to the image's.
void FromAskedEquinox(double from, double to, double *ra, double *dec) {
    if (std::fabs(from - 1950) < 1) {
        J2000ToB1950(ra, dec);
    } else if (std::fabs(from - 2000) < 1) {
        B1950ToJ2000(ra, dec);
    } else if (from >= kFirstFk5Equinox) {
        // The steps of ToAskedEquinox in opposite order: the position must be in J2000 before it
        // can be precessed to the image's equinox.
        if (std::fabs(to - 1950) < 1) B1950ToJ2000(ra, dec);
        PrecessFromJ2000(from, ra, dec);
    }
}

// The header is held as one run of cards without separators, so card i starts at i * 80.
constexpr int kCardChars = 80;

// Tests the half-open range from `from` to `to`. An empty range is false, so a keyword that lacks
// its number does not match.
bool Digits(const std::string &s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "<prefix>i_j" with axis numbers i and j, or "<prefix>00i00j" (the old form of wcslib).
bool IndexedKeyword(const std::string &key, const char *prefix, int *i, int *j) {
    const size_t n = std::strlen(prefix);
    if (key.compare(0, n, prefix) != 0) return false;
    const size_t bar = key.find('_', n);
    // "PC1_2" gives 1 and 2. A trailing letter, as in "PC1_2A", fails the digit test, so cards of
    // alternate descriptions do not count.
    if (bar != std::string::npos && Digits(key, n, bar) && Digits(key, bar + 1, key.size())) {
        *i = std::atoi(key.c_str() + n);
        *j = std::atoi(key.c_str() + bar + 1);
        return true;
    }
    // Here "PC001002" gives 1 and 2: exactly six digits, three for each axis.
    if (key.size() == n + 6 && Digits(key, n, n + 6)) {
        *i = std::atoi(key.substr(n, 3).c_str());
        *j = std::atoi(key.substr(n + 3, 3).c_str());
        return true;
    }
    return false;
}

// A card of the primary description that the classic path does not read.
bool OutsideClassic(const std::string &key, const ImageDescriptor *d) {
    int i = 0, j = 0;
    for (const char *prefix : {"PC", "PV", "PS"})
        if (IndexedKeyword(key, prefix, &i, &j)) return true;
    // The classic formulas know a single 2 x 2 matrix on the first two axes. A CD card outside it,
    // or one in a header whose matrix was not taken up, needs wcslib.
    if (IndexedKeyword(key, "CD", &i, &j))
        return !d->hasCdMatrix || i < 1 || i > 2 || j < 1 || j > 2;
    if (key.compare(0, 5, "PROJP") == 0 && Digits(key, 5, key.size())) return true;
    for (const char *name : {"LONPOLE", "LATPOLE", "A_ORDER", "B_ORDER", "AP_ORDER", "BP_ORDER"})
        if (key == name) return true;
    // Distortion cards: CPDISj, CQDISi, DPj, DQi, CPERRj, CQERRi; a detector table's
    // D2IMDISj and D2IMj.
    for (const char *prefix : {"CPDIS", "CQDIS", "CPERR", "CQERR", "DP", "DQ", "D2IMDIS", "D2IM"}) {
        // Only digits may follow the prefix, so a longer keyword that merely starts with the same
        // letters is not taken for a distortion card.
        const size_t n = std::strlen(prefix);
        if (key.compare(0, n, prefix) == 0 && Digits(key, n, key.size())) return true;
    }
    return false;
}

// An axis type that wcslib or the classic path takes as one of a celestial pair.
bool Celestial(const char *type) {
    for (const char *name : {"RA", "DEC", "GLON", "GLAT", "ELON", "ELAT", "LL", "MM"})
        if (std::strncmp(type, name, std::strlen(name)) == 0) return true;
    // wcslib's pairs xxLN/xxLT (HPLN, HGLN, CRLN ...) and xLON/xLAT (SLON ...).
    const size_t n = std::strlen(type);
    // The length test keeps type + 2 and type + 1 within the text. "HPLN" matches from its third
    // character, "SLON" from its second.
    const bool ln = n >= 4 &&
                    (std::strncmp(type + 2, "LN", 2) == 0 || std::strncmp(type + 2, "LT", 2) == 0);
    const bool lon = n >= 4 && (std::strncmp(type + 1, "LON", 3) == 0 ||
                                std::strncmp(type + 1, "LAT", 3) == 0);
    return ln || lon;
}

// Characters 5 to 8 of a type when they name one of the eight projections; "" for the
// linear case (blanks, dashes, nothing, or "-LIN", which headers write for it); null for
// any other code, which wcslib alone may know.
const char *ClassicCode(const char *type) {
    const size_t n = std::strlen(type);
    bool blank = true;
    // Starts as true and stays so for a type of four characters or fewer, which therefore counts
    // as linear.
    for (size_t i = 4; i < 8 && i < n; ++i) blank = blank && (type[i] == ' ' || type[i] == '-');
    if (blank || std::strncmp(ProjectionCodeOf(type), "-LIN", 4) == 0) return "";
    // The linear forms have returned already, so a linear index here can only mean that the code
    // was not recognised. Otherwise the table's own spelling is returned, which lets ClassicAxes
    // compare the codes of two axes.
    const int16_t index = ProjectionIndex(ProjectionCodeOf(type));
    return index == PROJ_LINEAR ? nullptr : kProjectionCodes[index];
}

// Trailing blanks do not count. The test matters because CopyAxisType cuts at eight characters,
// after which a longer type would look like a known one.
bool LongerThanEight(const FString *type) {
    const char *t = FStringText(type);
    const size_t n = std::strlen(t);
    for (size_t i = 8; i < n; ++i)
        if (t[i] != ' ') return true;
    return false;
}

// Decides from the axis types alone; the header cards are judged by OutsideClassic. It reads
// hasCdMatrix, naxis and axes, so these must be filled in beforehand.
bool ClassicAxes(const ImageDescriptor *d) {
    const int32_t n = d->naxis < kMaxDescribedAxes ? d->naxis : kMaxDescribedAxes;
    char types[kMaxDescribedAxes][kAxisTypeChars] = {};
    int32_t celestial = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!d->axes[i] || LongerThanEight(d->axes[i]->ctype)) return false;
        CopyAxisType(d->axes[i], types[i]);
        if (Celestial(types[i])) ++celestial;
    }
    // A lone celestial axis is no pair for either path: its linear values stay.
    if (celestial == 0 || celestial == 1) return !d->hasCdMatrix;
    if (celestial != 2 || n < 2) return false;
    // The pair must be the first two axes, longitude first, because the classic matrix branch and
    // SkyToPixel take them by position. Galactic and ecliptic names are left to wcslib, which
    // keeps track of the frame.
    const bool lon = std::strncmp(types[0], "RA", 2) == 0 || std::strncmp(types[0], "LL", 2) == 0;
    const bool lat = std::strncmp(types[1], "DEC", 3) == 0 || std::strncmp(types[1], "MM", 2) == 0;
    // The classic conversions take the projection from the longitude axis only, so both axes must
    // name the same one: TAN with TAN passes, TAN with SIN does not.
    const char *code1 = ClassicCode(types[0]), *code2 = ClassicCode(types[1]);
    return lon && lat && code1 && code2 && std::strcmp(code1, code2) == 0;
}

// The wcslib path. Galactic and ecliptic positions go to the equator when an equinox is
// asked for; equatorial ones change equinox as on the classic path.
void ToShownFrame(const ImageDescriptor *d, const WcsSummary &s, double *lng, double *lat) {
    if (s.frame == kFrameEquatorial) {
        if (WantsOtherEquinox(d)) ToAskedEquinox(InFull(d, d->equinox), d->outputEquinox, lng, lat);
        return;
    }
    // With no equinox asked for, a galactic or ecliptic position is shown in its own frame.
    if (d->outputEquinox <= 0) return;
    // Converts in place and returns the equinox of the result, which may still differ from the
    // asked one and then needs a second step. A value of 0 or less ends the work here.
    const float from = FrameToEquatorial(s, lng, lat);
    if (from <= 0 || std::fabs(d->outputEquinox - from) <= 1) return;
    ToAskedEquinox(from, d->outputEquinox, lng, lat);
}

void FromShownFrame(const ImageDescriptor *d, const WcsSummary &s, double *lng, double *lat) {
    if (s.frame == kFrameEquatorial) {
        if (WantsOtherEquinox(d))
            FromAskedEquinox(InFull(d, d->equinox), d->outputEquinox, lng, lat);
        return;
    }
    // Undoes ToShownFrame backwards: first from the asked equinox to the one belonging to the
    // frame, then from the equator into the frame. Swapping the two would rotate a position of the
    // wrong equinox.
    const float to = FrameEquinox(s);
    if (d->outputEquinox <= 0 || to <= 0) return;
    if (std::fabs(d->outputEquinox - to) > 1) FromAskedEquinox(to, d->outputEquinox, lng, lat);
    EquatorialToFrame(s, lng, lat);
}

// Longitudes in one turn: 0 to 360, or -180 to 180 for helioprojective ones.
double OneTurn(double lng, int16_t frame) {
    if (!std::isfinite(lng)) return lng;
    // fmod keeps the sign of its argument, so -10 stays -10 and becomes 350 on the next line; a
    // helioprojective frame then turns that back into -10. A longitude of exactly 180 stays 180 in
    // both ranges.
    double v = std::fmod(lng, 360.0);
    if (v < 0) v += 360;
    if (frame == kFrameHelioprojective && v > 180) v -= 360;
    return v;
}

// Galactic and ecliptic positions read as equatorial ones once an equinox is asked for.
bool ShownEquatorial(const ImageDescriptor *d, const WcsSummary &s) {
    // One test decides the range, the labels and the number format, which keeps the three
    // consistent.
    return s.frame == kFrameEquatorial ||
           ((s.frame == kFrameGalactic || s.frame == kFrameEcliptic) && d->outputEquinox > 0);
}

int16_t WcslibPixelToSky(const ImageDescriptor *d, const float pixel[3], double world[3]) {
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    // Kept within 0 to 3, the size of the caller's arrays, whatever naxis says.
    const int32_t n = d->naxis < 3 ? (d->naxis > 0 ? d->naxis : 0) : 3;
    const double p[3] = {pixel[0], pixel[1], pixel[2]};
    if (WcsPixelToWorld(d->wcs, p, n, world) != kWcsGood) return 1;
    // The frame change needs both celestial values. When there is no pair (lng is negative), or
    // one of its axes lies beyond the computed ones, the world values stay as wcslib gave them.
    if (s.lng >= 0 && s.lng < n && s.lat < n) {
        ToShownFrame(d, s, &world[s.lng], &world[s.lat]);
        // Comes after the frame change and uses the range of the frame now shown, not that of the
        // image.
        world[s.lng] = OneTurn(world[s.lng],
                               ShownEquatorial(d, s) ? int16_t(kFrameEquatorial) : s.frame);
    }
    return 0;
}

int16_t WcslibSkyToPixel(const ImageDescriptor *d, double lng, double lat, float *x, float *y) {
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    // lng and lat are the function's own copies, so the caller's position does not change.
    FromShownFrame(d, s, &lng, &lat);
    double p[2] = {0, 0};
    const int16_t status = WcsSkyToPixel(d->wcs, lng, lat, p, 2);
    *x = static_cast<float>(p[0]);
    *y = static_cast<float>(p[1]);
    // Tests the values after narrowing to float, since a double may be finite where its float is
    // not. A failure leaves 0, 0.
    if (status != kWcsGood || !Finite(*x, *y)) {
        *x = *y = 0;
        return 1;
    }
    return 0;
}

// The header's EQUINOX, else EPOCH, as a double; 0 when neither is a number.
double HeaderEquinox(const ImageDescriptor *d) {
    // The names form the outer loop, so an EQUINOX card wins over EPOCH even when it stands later
    // in the header. A card whose value does not start with a finite number is passed over and the
    // search goes on.
    for (const char *name : {"EQUINOX", "EPOCH"}) {
        for (int32_t i = 0; i < d->headerCardCount; ++i) {
            const char *card = d->headerCards + static_cast<size_t>(i) * kCardChars;
            if (CardKeyword(card) != name) continue;
            const std::string value = CardValue(card);
            char *end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && std::isfinite(v)) return v;
        }
    }
    return 0;
}

}  // namespace

int16_t ClassicPathServes(const ImageDescriptor *d) {
    // A DSS image keeps its plate solution, which is handled on the classic path, whatever other
    // cards it has. Without header cards there is nothing to give to wcslib.
    if (!d || !d->headerCards || d->headerCardCount < 1 || d->isDss) return 1;
    for (int32_t i = 0; i < d->headerCardCount; ++i) {
        const std::string key = CardKeyword(d->headerCards + static_cast<size_t>(i) * kCardChars);
        // Cards after END are not part of the header and must not affect the choice.
        if (key == "END") break;
        if (OutsideClassic(key, d)) return 0;
    }
    return ClassicAxes(d) ? 1 : 0;
}

int16_t SetUpWorldPath(ImageDescriptor *d, std::string *reason,
                       const std::vector<WcsLookupTable> &tables) {
    // Set before the path is chosen, as the classic path needs it too and returns early below.
    d->equinoxInFull = d->headerCards ? HeaderEquinox(d) : 0;
    // Releases the object of an earlier call, so the function may be called again on the same
    // descriptor. d->wcs must therefore be null or a live object that the descriptor owns. The
    // state is reset to classic before any return.
    KillWcsWorld(d->wcs);
    d->wcs = nullptr;
    d->worldPath = kWorldClassic;
    if (ClassicPathServes(d)) return 0;
    if (MakeWcsWorld(d->headerCards, d->headerCardCount, tables, &d->wcs, reason) != kWcsGood) {
        d->worldPath = kWorldNone;
        return 1;
    }
    d->worldPath = kWorldWcslib;
    // On this path wcslib's reading replaces the descriptor's equinox. A frame that is not
    // equatorial gets 0; its equinox comes from the summary when needed.
    d->equinox = WcsSummaryOf(d->wcs)->frame == kFrameEquatorial ? WcsSummaryOf(d->wcs)->equinox
                                                                 : 0;
    return 0;
}

void FormatWorldValue(const ImageDescriptor *d, int32_t axis, double value, const char *type,
                      CoordFormatter formatter, char *text, size_t size) {
    if (!d || d->worldPath != kWorldWcslib || !d->wcs) {
        formatter(value, type, text, size);
        return;
    }
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    // An equatorial position needs the type "RA" or "DEC" and not the header's own, since a GLON
    // axis may now hold an RA. Celestial values in another frame are written as degrees.
    if (axis != s.lng && axis != s.lat) formatter(value, type, text, size);
    else if (ShownEquatorial(d, s)) formatter(value, axis == s.lng ? "RA" : "DEC", text, size);
    else FormatDegrees(value, type, text, size);
}

void SkyAxisTypes(const ImageDescriptor *d, const char *type1, const char *type2,
                  char lon[kAxisTypeChars], char lat[kAxisTypeChars]) {
    // The caller's types are copied first and serve as the answer for every early return. snprintf
    // cuts long text and always terminates it.
    std::snprintf(lon, kAxisTypeChars, "%s", type1 ? type1 : "");
    std::snprintf(lat, kAxisTypeChars, "%s", type2 ? type2 : "");
    if (!d || d->worldPath != kWorldWcslib || !d->wcs) return;
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    if (s.lng < 0) return;
    // In the other case the header's types are used, but only after both axis numbers are checked
    // against naxis and the size of the axes array.
    if (ShownEquatorial(d, s)) {
        std::snprintf(lon, kAxisTypeChars, "RA");
        std::snprintf(lat, kAxisTypeChars, "DEC");
    } else if (s.lng < d->naxis && s.lat < d->naxis && s.lng < kMaxDescribedAxes &&
               s.lat < kMaxDescribedAxes) {
        CopyAxisType(d->axes[s.lng], lon);
        CopyAxisType(d->axes[s.lat], lat);
    }
}

int16_t WcslibSkyReference(const ImageDescriptor *d, double *lon, double *lat) {
    if (!d || d->worldPath != kWorldWcslib || !d->wcs) return 1;
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    if (s.lng < 0) return 1;
    *lon = s.lngRef;
    *lat = s.latRef;
    // The same two steps as in WcslibPixelToSky, so the reference position can be compared
    // directly with converted pixels.
    ToShownFrame(d, s, lon, lat);
    *lon = OneTurn(*lon, ShownEquatorial(d, s) ? int16_t(kFrameEquatorial) : s.frame);
    return 0;
}

float ImageEquinox(const ImageDescriptor *d, float outputEquinox) {
    if (!d) return 0;
    if (d->worldPath != kWorldWcslib || !d->wcs) return d->equinox;
    const WcsSummary &s = *WcsSummaryOf(d->wcs);
    // Such positions have an equinox only once they are shown as equatorial ones, and then it is
    // the asked one.
    if (s.frame == kFrameGalactic || s.frame == kFrameEcliptic)
        return outputEquinox > 0 ? outputEquinox : 0;
    return d->equinox;
}

std::string WorldDescriptionLine(const ImageDescriptor *d) {
    if (!d) return "";
    if (d->worldPath == kWorldNone) return "Using no world coordinates (refused by wcslib)";
    if (d->worldPath == kWorldWcslib && d->wcs) {
        const WcsSummary &s = *WcsSummaryOf(d->wcs);
        // Indexed by the frame number, so its order must follow the frame constants. The two empty
        // entries are not reached, because the name is added only above kFrameEquatorial.
        static const char *const kFrameNames[] = {
            "", "", "galactic", "ecliptic", "helioprojective", "other frame"};
        std::string parts = s.projection[0] ? s.projection : "linear";
        if (s.distortion[0]) parts += std::string(", ") + s.distortion;
        if (s.lookupTables) parts += ", lookup tables";
        if (s.frame > kFrameEquatorial) parts += std::string(", ") + kFrameNames[s.frame];
        return "Using WCS coordinates (" + parts + ")";
    }
    // DSS is tested before the matrix, as in PixelToSky, so the line names the description really
    // used when an image has both.
    if (d->isDss) return "Using DSS coordinates";
    if (d->hasCdMatrix) return "Using IRAF coordinates";
    return "";
}

int16_t StdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                      float xinc, float yinc, float rot, const char *code, double *xpos,
                      double *ypos) {
    // Widened to double before the subtraction, so that the offset does not lose digits in float.
    double dx = (static_cast<double>(x) - xrefpix) * xinc;
    double dy = (static_cast<double>(y) - yrefpix) * yinc;
    if (rot != 0) {
        const double c = std::cos(rot * D2R), s = std::sin(rot * D2R);
        // t holds the new dx because dy still needs the old one. With rot = 90 the offset (1, 0)
        // becomes (0, 1).
        const double t = dx * c - dy * s;
        dy = dy * c + dx * s;
        dx = t;
    }
    return PlaneToSky(dx, dy, xref, yref, xinc, yinc, rot, code, xpos, ypos);
}

int16_t CdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                     float xinc, float yinc, float rot, const float cdRow1[2],
                     const float cdRow2[2], const char *code, double *xpos, double *ypos) {
    const double px = static_cast<double>(x) - xrefpix;
    const double py = static_cast<double>(y) - yrefpix;
    // The matrix already contains scale and rotation, so neither the increments nor rot is applied
    // to the offset here; they are only handed on to PlaneToSky.
    const double dx = cdRow1[0] * px + cdRow1[1] * py;
    const double dy = cdRow2[0] * px + cdRow2[1] * py;
    return PlaneToSky(dx, dy, xref, yref, xinc, yinc, rot, code, xpos, ypos);
}

int16_t StdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                      float yrefpix, float xinc, float yinc, float rot, const char *code, float *x,
                      float *y) {
    double dx = 0, dy = 0;
    const int16_t status = SkyToPlane(xpos, ypos, xref, yref, xinc, yinc, rot, code, &dx, &dy);
    const double c = std::cos(rot * D2R), s = std::sin(rot * D2R);
    // The opposite turn to that in StdPixelToSky: with rot = 90, (0, 1) goes back to (1, 0). The
    // rotation comes before the division by the increments, reversing the order used there.
    const double t = dx * c + dy * s;
    dy = dy * c - dx * s;
    dx = t;
    // A zero increment leaves zero offsets (status 2): no division by it.
    *x = static_cast<float>(xinc != 0 ? dx / xinc + xrefpix : xrefpix);
    *y = static_cast<float>(yinc != 0 ? dy / yinc + yrefpix : yrefpix);
    return status;
}

int16_t CdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                     float yrefpix, float xinc, float yinc, float rot, const float invRow1[2],
                     const float invRow2[2], const char *code, float *x, float *y) {
    double dx = 0, dy = 0;
    // dx and dy start at 0 and the pixel is computed whatever the status, so the caller must check
    // the status before using it.
    const int16_t status = SkyToPlane(xpos, ypos, xref, yref, xinc, yinc, rot, code, &dx, &dy);
    *x = static_cast<float>(xrefpix + invRow1[0] * dx + invRow1[1] * dy);
    *y = static_cast<float>(yrefpix + invRow2[0] * dx + invRow2[1] * dy);
    return status;
}

int16_t AxesPixelToSky(int32_t count, const float pixel[], const double crval[],
                       const float crpix[], const float cdelt[], const float crota[],
                       const char ctype[][kAxisTypeChars], double world[]) {
    const int32_t n = count < 3 ? count : 3;
    int32_t lon = -1, lat = -1;
    // Finds the pair by name, so latitude may come before longitude here. If several axes match,
    // the last one is kept.
    for (int32_t i = 0; i < n; ++i) {
        for (const CelestialName &c : kLongitudeNames)
            if (std::strncmp(ctype[i], c.name, c.chars) == 0) lon = i;
        for (const CelestialName &c : kLatitudeNames)
            if (std::strncmp(ctype[i], c.name, c.chars) == 0) lat = i;
    }
    int16_t status = 0;
    const bool celestial = lon >= 0 && lat >= 0;
    // The rotation is taken from the latitude axis and the projection from the longitude axis.
    // Without a full pair, a single celestial axis goes through the linear formula below.
    if (celestial)
        status = StdPixelToSky(pixel[lon], pixel[lat], crval[lon], crval[lat], crpix[lon],
                               crpix[lat], cdelt[lon], cdelt[lat], crota[lat],
                               ProjectionCodeOf(ctype[lon]), &world[lon], &world[lat]);
    for (int32_t i = 0; i < n; ++i) {
        if (celestial && (i == lon || i == lat)) continue;
        // Reference value 10 at pixel 1 with increment 0.5 gives 11 at pixel 3.
        world[i] = (static_cast<double>(pixel[i]) - crpix[i]) * cdelt[i] + crval[i];
    }
    return status;
}

int16_t PixelToSky(const ImageDescriptor *descriptor, const float pixel[3], double world[3]) {
    if (!world) return 1;
    // Cleared first, so that early failures and axes that are not computed read as 0.
    world[0] = world[1] = world[2] = 0;
    if (!descriptor || !pixel) return 1;
    const ImageDescriptor *d = descriptor;
    if (d->worldPath == kWorldNone) return kNoWorldCoordinates;
    if (d->worldPath == kWorldWcslib && d->wcs) return WcslibPixelToSky(d, pixel, world);
    int16_t status = 0;
    // Sets how many values the finite test below looks at; the plate and matrix branches give two.
    int32_t computed = 2;  // axes whose world value the description gives
    if (d->isDss) {
        // Moves from image pixels to plate pixels: a corner of 1 and pixel 10 give 10.5.
        // SkyToPixel applies the opposite shift. The sum is made in double and narrowed only at
        // the end.
        const float x = static_cast<float>(d->cnpix[0] + static_cast<double>(pixel[0]) - 0.5);
        const float y = static_cast<float>(d->cnpix[1] + static_cast<double>(pixel[1]) - 0.5);
        DssPixelToSky(d->xPixelSize, d->yPixelSize, d->plateRa, d->plateDec, d->ppo[2], d->ppo[5],
                      d->amdx, d->amdy, x, y, &world[0], &world[1]);
    } else if (d->hasCdMatrix) {
        const AxisDescriptor *a1 = d->naxis >= 1 ? d->axes[0] : nullptr;
        const AxisDescriptor *a2 = d->naxis >= 2 ? d->axes[1] : nullptr;
        if (!a1 || !a2) return 1;
        char type[kAxisTypeChars];
        CopyAxisType(a1, type);
        // cd is stored row by row, so elements 0 and 2 begin its two rows.
        status = CdPixelToSky(pixel[0], pixel[1], a1->crval, a2->crval, a1->crpix, a2->crpix,
                              a1->cdelt, a2->cdelt, a2->crota, &d->cd[0], &d->cd[2],
                              ProjectionCodeOf(type), &world[0], &world[1]);
    } else {
        const int32_t n = d->naxis < 3 ? (d->naxis > 0 ? d->naxis : 0) : 3;
        char ctype[3][kAxisTypeChars] = {};
        double crval[3] = {};
        float crpix[3] = {}, cdelt[3] = {}, crota[3] = {};
        for (int32_t i = 0; i < n; ++i) {
            const AxisDescriptor *a = d->axes[i];
            if (!a) return 1;
            CopyAxisType(a, ctype[i]);
            crval[i] = a->crval;
            crpix[i] = a->crpix;
            cdelt[i] = a->cdelt;
            crota[i] = a->crota;
        }
        status = AxesPixelToSky(n, pixel, crval, crpix, cdelt, crota, ctype, world);
        computed = n;
    }
    for (int32_t i = 0; i < computed; ++i)
        if (!std::isfinite(world[i])) status = 1;
    // Only for a good result, and on the first two values, which are taken as RA and Dec.
    if (status == 0 && WantsOtherEquinox(d))
        ToAskedEquinox(InFull(d, d->equinox), d->outputEquinox, &world[0], &world[1]);
    return status;
}

int16_t SkyToPixel(const ImageDescriptor *descriptor, double ra, double dec, float *x, float *y) {
    if (!x || !y) return 1;
    *x = *y = 0;
    if (!descriptor) return 1;
    const ImageDescriptor *d = descriptor;
    if (d->worldPath == kWorldNone) return 1;
    if (d->worldPath == kWorldWcslib && d->wcs) return WcslibSkyToPixel(d, ra, dec, x, y);
    // The asked equinox is removed before the branches, since the formulas below expect a position
    // in the image's own equinox.
    if (WantsOtherEquinox(d)) FromAskedEquinox(InFull(d, d->equinox), d->outputEquinox, &ra, &dec);
    int16_t status = 0;
    double px = 0, py = 0;
    if (d->isDss) {
        float plateX = 0, plateY = 0;
        status = DssSkyToPixel(d->plateScale, d->xPixelSize, d->yPixelSize, d->plateRa, d->plateDec,
                               d->ppo[2], d->ppo[5], d->amdx, d->amdy, ra, dec, &plateX, &plateY);
        // The inverse of the shift in PixelToSky: plate position 10.5 and a corner of 1 give pixel
        // 10 again.
        px = plateX - static_cast<double>(d->cnpix[0]) + 0.5;
        py = plateY - static_cast<double>(d->cnpix[1]) + 0.5;
    } else {
        const AxisDescriptor *a1 = d->naxis >= 1 ? d->axes[0] : nullptr;
        const AxisDescriptor *a2 = d->naxis >= 2 ? d->axes[1] : nullptr;
        if (!a1 || !a2) return 1;
        char type[kAxisTypeChars];
        CopyAxisType(a1, type);
        float fx = 0, fy = 0;
        // A matrix that is no number leaves the unit inverse, which gives no pixel.
        if (d->hasCdMatrix && !(Finite(d->cd[0], d->cd[1]) && Finite(d->cd[2], d->cd[3]))) return 1;
        if (d->hasCdMatrix)
            status = CdSkyToPixel(ra, dec, a1->crval, a2->crval, a1->crpix, a2->crpix, a1->cdelt,
                                  a2->cdelt, a2->crota, &d->cdInverse[0], &d->cdInverse[2],
                                  ProjectionCodeOf(type), &fx, &fy);
        else
            status = StdSkyToPixel(ra, dec, a1->crval, a2->crval, a1->crpix, a2->crpix, a1->cdelt,
                                   a2->cdelt, a2->crota, ProjectionCodeOf(type), &fx, &fy);
        px = fx;
        py = fy;
    }
    *x = static_cast<float>(px);
    *y = static_cast<float>(py);
    // An unusable pixel becomes 0, 0. A status already set is kept, because it says more about the
    // cause than the general 1.
    if (!Finite(*x, *y)) {
        *x = *y = 0;
        if (status == 0) status = 1;
    }
    return status;
}

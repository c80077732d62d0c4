// coords/pixelsky.h: pixel positions of an image to world coordinates and back. Two paths
// behind one interface: the classic one, through a DSS plate solution, an IRAF CD matrix
// or the standard description (reference values, increments, rotation), and wcslib
// (coords/wcsworld.h) for every header the classic one does not describe exactly
// (ClassicPathServes states the rule). Both apply the B1950/J2000 conversion when another
// equinox is asked for. Pixel positions are 1-based FITS coordinates (the centre of the
// first pixel is 1.0); angles are degrees. No messages are shown here.
//
// Accuracy (tests/coords/pixelsky_test.cpp): pixel to sky and back returns the pixel to a
// hundredth of a pixel on a DSS plate, and to the rounding of the float pixel otherwise;
// CD-matrix images agree with wcslib to a milliarcsecond; where both paths apply they
// agree to 0.005 arcsec over a grid.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coords/wcslookup.h"

struct ImageDescriptor;

// Which description converts an image's positions (ImageDescriptor::worldPath).
enum : int16_t {
    kWorldClassic = 0,  // the DSS plate, the CD matrix or the standard description
    kWorldWcslib = 1,   // wcslib
    kWorldNone = 2,     // wcslib refused the header: the image has no world coordinates
};

// PixelToSky's status for an image whose header wcslib refused.
constexpr int16_t kNoWorldCoordinates = 2;

// The rule that chooses the path. 1 (classic) when the header is a complete DSS plate
// solution; or when no card names what the classic description ignores (PCi_j, PVi_m,
// PSi_m, PROJPn, LONPOLE, LATPOLE, SIP orders, distortion cards, a CD card beyond the 2 x 2
// matrix or a CD matrix with a row missing), no axis type carries more than eight
// characters ("RA---TAN-SIP"), and either at most one axis is celestial (no pair: linear
// values) and no CD matrix is given,
// or axis 1 is RA (or LL) and axis 2 DEC (or MM), no other axis is celestial, and both
// carry the same one of the eight projections or none (blank or "-LIN"). 0 (wcslib) otherwise. A descriptor
// without header cards is classic.
int16_t ClassicPathServes(const ImageDescriptor *descriptor);

// Chooses the path of a loaded descriptor by that rule and sets wcslib's description up:
// worldPath and wcs, and for the wcslib path the equinox of its positions (ICRS counts as
// J2000; 0 for a frame that is not equatorial). Returns 0; 1 when wcslib refused the header
// (worldPath kWorldNone), with wcslib's reason in *reason.
// tables: the lookup tables of the file that the header's distortions name (fits/wcstables.h).
int16_t SetUpWorldPath(ImageDescriptor *descriptor, std::string *reason,
                       const std::vector<WcsLookupTable> &tables = {});

// Characters of an axis type that the pixel conversions look at, with the NUL.
constexpr int kAxisTypeChars = 9;

// The world coordinates world[0..2] of axes 1 to 3 at pixel[0..2] of the image.
// DSS plate first (axis 3 gives 0), then the CD matrix (axis 3 gives 0), else the
// standard description with the celestial pair searched among the first three axes
// (AxesPixelToSky). When the descriptor's outputEquinox is above 0 and more than 1 from
// its equinox, world[0], world[1] are converted as RA, Dec between B1950 and J2000.
// Returns 0, or 1 when the pixel is outside the valid region of the projection, a
// coordinate comes out not finite (NaN or infinite keywords or pixel), the descriptor or
// an axis it needs is missing, or an argument is null. On failure the outputs hold the
// linear values of the projection (0 for axes not computed), or may be not finite.
// On the wcslib path world[i] is the value of axis i + 1 in wcslib's units; galactic and
// ecliptic positions are converted to equatorial ones of the outputEquinox when one is
// asked for (above 0). kNoWorldCoordinates (outputs 0) when wcslib refused the header.
// One descriptor of the wcslib path converts in one thread at a time (its scratch values).
int16_t PixelToSky(const ImageDescriptor *descriptor, const float pixel[3], double world[3]);

// The pixel (*x, *y) of a celestial position (ra, dec): in the descriptor's outputEquinox
// when that is asked for (as in PixelToSky), else in the image's equinox. Axis 1 is
// always the longitude, axis 2 the latitude. Returns 0; the status of SkyToPlane (1 not
// projectable, 2 an increment is 0, 3 the AIT denominator), or of DssSkyToPixel on a plate
// (1 no pixel for the position, 2 a degenerate plate solution); 1 when the pixel comes out
// not finite, the image has fewer than two axes, or an argument is null. With a status
// other than 0 the outputs are no pixel of the image: callers treat the position as
// outside. They are never NaN or infinite. On the wcslib path (ra, dec) is the longitude
// and latitude of the image's own frame, or an equatorial position of the outputEquinox
// when one is asked for, and the status is 0 or 1; 1 also when wcslib refused the header.
int16_t SkyToPixel(const ImageDescriptor *descriptor, double ra, double dec, float *x, float *y);

// A formatter of coords/coordtext.h: FormatAxisValue, FormatLongitude or FormatLatitude.
using CoordFormatter = void (*)(double value, const char *type, char *text, size_t size);
// The text of world[axis] (0-based) as PixelToSky gave it: formatter with the caller's axis
// type (the slot's CTYPE) on the classic path and for axes that are not celestial; with
// "RA" or "DEC" for equatorial values of the wcslib path (galactic and ecliptic ones
// converted to an asked equinox included); the label of type and decimal degrees
// (FormatDegrees) for the other celestial values of the wcslib path.
void FormatWorldValue(const ImageDescriptor *descriptor, int32_t axis, double value,
                      const char *type, CoordFormatter formatter, char *text, size_t size);
// The equinox of the image's own positions as the equinox choice sees it: the descriptor's
// equinox, except for galactic and ecliptic images of the wcslib path, whose positions are
// equatorial ones of outputEquinox once it is asked for (above 0), and have none (0) before.
float ImageEquinox(const ImageDescriptor *descriptor, float outputEquinox);
// The types of the longitude and latitude that SkyToPixel takes, for the labels of typed
// positions and their hours-or-degrees choice: type1 and type2 (the slot's types of axes 1
// and 2) on the classic path; on the wcslib path "RA" and "DEC" for equatorial positions
// (galactic and ecliptic ones with an asked equinox included), else the header's types of
// the frame's axes. Null types read as "".
void SkyAxisTypes(const ImageDescriptor *descriptor, const char *type1, const char *type2,
                  char lon[kAxisTypeChars], char lat[kAxisTypeChars]);
// The reference point of a wcslib description as SkyToPixel takes positions (in the asked
// equinox, or equatorial for a galactic or ecliptic image with one). Returns 0, or 1 when
// the descriptor is not on the wcslib path or has no celestial pair.
int16_t WcslibSkyReference(const ImageDescriptor *descriptor, double *lon, double *lat);
// What converts the positions, for the information box: "Using DSS coordinates", "Using
// IRAF coordinates", "Using WCS coordinates (ZEA, SIP)" (wcslib's projection, the
// distortion and a frame that is not equatorial), "Using no world coordinates (refused by
// wcslib)"; "" for the standard classic description.
std::string WorldDescriptionLine(const ImageDescriptor *descriptor);

// Standard description: offsets (x - xrefpix) x xinc, (y - yrefpix) x yinc, turned by rot
// (degrees) when it is not 0, then PlaneToSky about (xref, yref) with the four-character
// projection code. Returns the status of PlaneToSky.
int16_t StdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                      float xinc, float yinc, float rot, const char *code, double *xpos,
                      double *ypos);
// CD matrix: offsets from the rows (CD1_1, CD1_2), (CD2_1, CD2_2) applied to
// (x - xrefpix, y - yrefpix); then PlaneToSky as above. Returns its status.
int16_t CdPixelToSky(float x, float y, double xref, double yref, float xrefpix, float yrefpix,
                     float xinc, float yinc, float rot, const float cdRow1[2],
                     const float cdRow2[2], const char *code, double *xpos, double *ypos);
// The inverse of StdPixelToSky: SkyToPlane, turned back by rot, divided by the increments.
// Returns the status of SkyToPlane; with status 2 from a zero increment the pixel is the
// reference pixel on that axis.
int16_t StdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                      float yrefpix, float xinc, float yinc, float rot, const char *code, float *x,
                      float *y);
// The inverse of CdPixelToSky through the inverse rows (I11, I12), (I21, I22). Returns the
// status of SkyToPlane.
int16_t CdSkyToPixel(double xpos, double ypos, double xref, double yref, float xrefpix,
                     float yrefpix, float xinc, float yinc, float rot, const float invRow1[2],
                     const float invRow2[2], const char *code, float *x, float *y);

// The first min(count, 3) axes (arrays counted from 0): the last axis whose type begins
// with "RA", "GLON", "ELON" or "LL" is the longitude, the last beginning with "DEC",
// "GLAT", "ELAT" or "MM" the latitude (case-sensitive). With both found they go through
// StdPixelToSky (rotation of the latitude axis, code from characters 5 to 8 of the
// longitude type); every other axis is linear: (pixel - crpix) x cdelt + crval.
// Returns the status of StdPixelToSky, 0 without a celestial pair.
int16_t AxesPixelToSky(int32_t count, const float pixel[], const double crval[],
                       const float crpix[], const float cdelt[], const float crota[],
                       const char ctype[][kAxisTypeChars], double world[]);

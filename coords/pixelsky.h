// coords/pixelsky.h: pixel positions of an image to world coordinates and back, through a
// DSS plate solution, an IRAF CD matrix or the standard description (reference values,
// increments, rotation), with the B1950/J2000 conversion when another equinox is asked for.
// Pixel positions are 1-based FITS coordinates (the centre of the first pixel is 1.0);
// angles are degrees. No messages are shown here.
//
// Accuracy (tests/coords/pixelsky_test.cpp): pixel to sky and back returns the pixel to a
// hundredth of a pixel on a DSS plate, and to the rounding of the float pixel otherwise;
// CD-matrix images agree with wcslib to a milliarcsecond.
#pragma once
#include <cstdint>

struct ImageDescriptor;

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
int16_t PixelToSky(const ImageDescriptor *descriptor, const float pixel[3], double world[3]);

// The pixel (*x, *y) of a celestial position (ra, dec): in the descriptor's outputEquinox
// when that is asked for (as in PixelToSky), else in the image's equinox. Axis 1 is
// always the longitude, axis 2 the latitude. Returns 0; the status of SkyToPlane (1 not
// projectable, 2 an increment is 0, 3 the AIT denominator), or of DssSkyToPixel on a plate
// (1 no pixel for the position, 2 a degenerate plate solution); 1 when the pixel comes out
// not finite, the image has fewer than two axes, or an argument is null. With a status
// other than 0 the outputs are no pixel of the image: callers treat the position as
// outside. They are never NaN or infinite.
int16_t SkyToPixel(const ImageDescriptor *descriptor, double ra, double dec, float *x,
                   float *y);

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
                      float yrefpix, float xinc, float yinc, float rot, const char *code,
                      float *x, float *y);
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

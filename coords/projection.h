// coords/projection.h: celestial positions to and from offsets in a projection plane.
// Angles are degrees at every interface; nothing here knows about images or equinoxes.
// Sky to plane and back returns the position within 3e-9 degrees inside each code's valid
// region, and SIN, TAN, ARC, NCP, GLS and STG agree with wcslib within 1e-4 arcsec (both
// checked in tests/coords/projection_test.cpp). Each projection is one pair of functions,
// plane to sky and sky to plane, in a table indexed by its code (coords/projection.cpp).
#pragma once
#include <cstdint>

// The degree-to-radian factor of these routines: this 11-digit value, not the full pi/180.
constexpr double D2R = 0.01745329252;
constexpr double TWOPI = 6.28318530717959;
constexpr double DEPS = 1.0e-5;

// Projection codes by index; index 0 is the linear case, which no code names.
enum : int16_t {
    PROJ_LINEAR = 0,
    PROJ_SIN = 1,
    PROJ_TAN = 2,
    PROJ_ARC = 3,
    PROJ_NCP = 4,
    PROJ_GLS = 5,
    PROJ_MER = 6,
    PROJ_AIT = 7,
    PROJ_STG = 8
};
constexpr int kProjectionCount = 9;
// "-SIN", "-TAN", "-ARC", "-NCP", "-GLS", "-MER", "-AIT", "-STG" at indexes 1 to 8; "" at 0.
extern const char *const kProjectionCodes[kProjectionCount];

// Index of a four-character code (characters 5 to 8 of the longitude axis type, "-ARC"
// for "RA---ARC"), compared exactly and case-sensitively; 0 (linear) when no row matches,
// when the code is null or shorter than four characters.
int16_t ProjectionIndex(const char *code);

// Plane offsets dx, dy (degrees, already scaled and rotated by the caller) about the
// reference point (xref, yref) to longitude *xpos and latitude *ypos in degrees.
// xinc, yinc and rot (degrees) enter only the scale constants of MER and AIT.
// Returns 0, or 1 when the offsets are no position on the sky for this projection, or an
// input or the result is not finite. *xpos, *ypos are preset to xref + dx, yref + dy and a
// failing call leaves exactly those values. The longitude is moved by at most one turn
// toward xref and one more when negative, no further: 360.5 stays 360.5.
int16_t PlaneToSky(double dx, double dy, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *xpos, double *ypos);

// Longitude xpos, latitude ypos (degrees) to plane offsets *dx, *dy (degrees, not yet
// rotated back nor divided by the increments). Returns 0; 1 when the position cannot be
// projected (for NCP also a position across the equator from the reference point, and for
// every code an input or result that is not finite); 2 when xinc or yinc is 0
// (then *dx = *dy = 0, whatever the code) or the MER latitude term is below DEPS; 3 when
// the AIT denominator is below DEPS. Other failures leave the linear offsets
// xpos - xref, ypos - yref, with xpos first moved by 360 toward xref when more than 180 off.
int16_t SkyToPlane(double xpos, double ypos, double xref, double yref, float xinc, float yinc,
                   float rot, const char *code, double *dx, double *dy);

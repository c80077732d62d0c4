// coords/equinox.h: mean positions between B1950 (FK4) and J2000 (FK5), and between J2000
// and other Julian equinoxes of FK5.
// B1950/J2000: a fixed rotation of the direction vector with the elliptic aberration terms
// (E-terms) removed or added; no proper motion, no epoch.
#pragma once

// (ra, dec) in degrees, converted in place from B1950 to J2000. The result's RA lies in
// [0, 360); at a pole, where the RA is undefined, it is 0. A non-finite ra or dec leaves
// both unchanged.
void B1950ToJ2000(double *ra, double *dec);

// (ra, dec) in degrees, converted in place from J2000 to B1950 (three passes for the
// E-terms). Same ranges and rules as B1950ToJ2000. The two are not exact inverses: a round
// trip comes back within about 0.3 arcsec.
void J2000ToB1950(double *ra, double *dec);

// The RA and Dec (degrees) of the direction x (any nonzero length), as both conversions
// take them: the RA from the quadrant of (x1, x2), in [0, 360); 90 for x1 = 0 and x2 > 0,
// 270 for x2 < 0; 0 at a pole (x1 = x2 = 0), where it has no value.
void VectorToRaDec(const double x[3], double *ra, double *dec);

// The first Julian equinox of FK5: equatorial headers of equinoxes from this year on are
// FK5 (as astropy reads an EQUINOX without RADESYS), earlier ones FK4.
constexpr double kFirstFk5Equinox = 1984.0;

// (ra, dec) in degrees of the mean equator and equinox of Julian year `equinox`, precessed
// in place to J2000 by the precession astropy applies between FK5 equinoxes (Capitaine et
// al. 2003). RA in [0, 360). A non-finite ra or dec leaves both unchanged. Agrees with
// astropy's FK5 precession to 0.01 mas (tests/coords/equinox_test.cpp).
void PrecessToJ2000(double equinox, double *ra, double *dec);

// The inverse of PrecessToJ2000: J2000 to the mean equinox of Julian year `equinox`.
void PrecessFromJ2000(double equinox, double *ra, double *dec);

/*
 * Converts RA and Dec in degrees between equinoxes by turning the position into a direction
 * vector, applying a rotation matrix and reading the angles back. The B1950/J2000 pair uses fixed
 * matrices, the short pi and VectorToRaDec, and handles the E-terms in between. Precession to or
 * from another Julian equinox builds its matrix from polynomials in time and works in full double
 * precision. The conversions overwrite the caller's two values and return early, before any
 * change, when either is not finite.
 */
#include "coords/equinox.h"

#include <cmath>

namespace {

// The values of these conversions, kept exactly: results must match the positions that
// were always shown, so pi too is this 11-digit value.
constexpr double kConversionPi = 3.1415926536;
// As a vector in B1950 axes: subtracted before the rotation to J2000, added after the rotation
// back.
constexpr double kEterms[3] = {-1.62557e-6, -3.1919e-7, -1.3843e-7};
constexpr double kB1950ToJ2000[3][3] = {{0.9999256782, -0.0111820611, -0.0048579477},
                                        {0.011182061, 0.9999374784, -2.71765e-5},
                                        {0.0048579479, -2.71474e-5, 0.9999881997}};
// Not the exact transpose of the matrix above: 0.0111814828 stands against 0.011182061, a
// difference of 5.8e-7 radian or about 0.12 arcsec. Replacing one by the other's transpose would
// move the results.
constexpr double kJ2000ToB1950[3][3] = {{0.9999256795, 0.0111814828, 0.0048590039},
                                        {-0.0111814828, 0.9999374849, -2.71771e-5},
                                        {-0.004859004, -2.71557e-5, 0.9999881946}};

// The result has unit length, which the E-term formulas rely on; RA 90, Dec 0 gives about (0, 1,
// 0).
void Direction(double ra, double dec, double r[3]) {
    const double a = ra * kConversionPi / 180, d = dec * kConversionPi / 180;
    r[0] = std::cos(d) * std::cos(a);
    r[1] = std::cos(d) * std::sin(a);
    r[2] = std::sin(d);
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// x must not be the same array as r: x[0] is written before r[0] is read for the later rows.
void Rotate(const double m[3][3], const double r[3], double x[3]) {
    for (int i = 0; i < 3; ++i) x[i] = m[i][0] * r[0] + m[i][1] * r[1] + m[i][2] * r[2];
}

}  // namespace

void VectorToRaDec(const double x[3], double *ra, double *dec) {
    // x need not be a unit vector, since its length is divided out here, so callers may pass a sum
    // or a rotated vector as it is.
    const double len = std::sqrt(Dot(x, x));
    double sind = x[2] / len;
    // Rounding may push the ratio a hair past 1, where asin has no value.
    if (sind > 1) sind = 1;
    if (sind < -1) sind = -1;
    const double d = std::asin(sind);
    const double cosd = std::sqrt(1 - sind * sind);
    double hours = 0;
    if (len * cosd != 0) {
        const double cosa = x[0] / (len * cosd);
        const double sina = x[1] / (len * cosd);
        double alpha = 0;
        // atan alone covers only -6 to 6 hours; the signs of cosa and the result pick the
        // quadrant. For x = (-1, -1, 0) the ratio is 1, giving 3 hours, and the negative cosa
        // makes it 15 hours or 225 degrees. For (1, -1, 0), -3 hours becomes 21, or 315 degrees.
        if (cosa != 0) alpha = std::atan(sina / cosa);
        else if (sina > 0) alpha = kConversionPi / 2;
        else if (sina < 0) alpha = 1.5 * kConversionPi;
        hours = alpha * 12 / kConversionPi;
        if (cosa < 0) hours += 12;
        if (hours < 0) hours += 24;
    }
    // At a pole the direction has no RA: 0 stands for it.
    double r = hours * 15;
    // A tiny negative angle plus 24 hours can round to exactly 24.
    if (r >= 360) r -= 360;
    if (!std::isfinite(r)) r = 0;
    *ra = r;
    *dec = d * 180 / kConversionPi;
}

void B1950ToJ2000(double *ra, double *dec) {
    if (!std::isfinite(*ra) || !std::isfinite(*dec)) return;
    double r[3];
    Direction(*ra, *dec, r);
    const double w = Dot(r, kEterms);
    double r1[3];
    // Removes only the part of the E-terms across the line of sight: w * r puts back their
    // component along r, so the length stays 1 to first order.
    for (int i = 0; i < 3; ++i) r1[i] = r[i] - kEterms[i] + w * r[i];
    double x[3];
    Rotate(kB1950ToJ2000, r1, x);
    VectorToRaDec(x, ra, dec);
}

void J2000ToB1950(double *ra, double *dec) {
    if (!std::isfinite(*ra) || !std::isfinite(*dec)) return;
    double r[3];
    Direction(*ra, *dec, r);
    double v[3];
    Rotate(kJ2000ToB1950, r, v);
    const double vlen = std::sqrt(Dot(v, v));
    for (double &c : v) c /= vlen;
    // The E-term correction depends on the B1950 direction, which is what is sought. The rotated
    // vector is the first guess, and each pass refines it.
    double w[3] = {v[0], v[1], v[2]};
    double u[3] = {v[0], v[1], v[2]};
    for (int pass = 0; pass < 3; ++pass) {
        const double s = Dot(w, kEterms);
        // Starts from v every time, not from the last u, so the E-terms are added once in the
        // result and not once per pass.
        for (int i = 0; i < 3; ++i) u[i] = v[i] + kEterms[i] - s * w[i];
        const double ulen = std::sqrt(Dot(u, u));
        for (int i = 0; i < 3; ++i) w[i] = u[i] / ulen;
    }
    VectorToRaDec(u, ra, dec);
}

namespace {

// P(J2000 -> equinox): R3(-z) R2(theta) R3(-zeta), the angles in arcseconds of the
// precession of Capitaine, Wallace & Chapront (2003, A&A 412, 567), T in Julian centuries
// from J2000. (The IAU 1976 expressions differ by 14 mas over five years.)
double Polynomial(const double (&c)[6], double t) {
    // Horner's scheme from the highest power down; c[0] is the constant term.
    double v = 0;
    for (int i = 5; i >= 0; --i) v = v * t + c[i];
    return v;
}

void PrecessionMatrix(double equinox, double p[3][3]) {
    // Equinox 2004.73 gives t = 0.0473 and a theta of about 94.8 arcseconds. At 2000 the constants
    // of zeta and z cancel and theta is 0, so the matrix is the identity within rounding.
    const double t = (equinox - 2000.0) / 100.0;
    const double arcsec = std::acos(-1.0) / (180.0 * 3600.0);
    const double kZeta[6] = {2.650545,   2306.083227,  0.2988499,
                             0.01801828, -0.000005971, -0.0000003173};
    const double kZ[6] = {-2.650545,  2306.077181,  1.0927348,
                          0.01826837, -0.000028596, -0.0000002904};
    const double kTheta[6] = {0, 2004.191903, -0.4294934, -0.04182264, -0.000007089, -0.0000001274};
    const double zeta = Polynomial(kZeta, t) * arcsec;
    const double z = Polynomial(kZ, t) * arcsec;
    const double theta = Polynomial(kTheta, t) * arcsec;
    const double cx = std::cos(zeta), sx = std::sin(zeta), cz = std::cos(z), sz = std::sin(z);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double m[3][3] = {{cx * ct * cz - sx * sz, -sx * ct * cz - cx * sz, -st * cz},
                            {cx * ct * sz + sx * cz, -sx * ct * sz + cx * cz, -st * sz},
                            {cx * st, -sx * st, ct}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[i][j] = m[i][j];
}

// x = P r, or P's transpose (its inverse) when back; in full double precision.
void Precess(double equinox, bool back, double *ra, double *dec) {
    if (!std::isfinite(*ra) || !std::isfinite(*dec)) return;
    double p[3][3];
    PrecessionMatrix(equinox, p);
    const double rad = std::acos(-1.0) / 180.0;
    const double r[3] = {std::cos(*dec * rad) * std::cos(*ra * rad),
                         std::cos(*dec * rad) * std::sin(*ra * rad), std::sin(*dec * rad)};
    double x[3];
    // The transpose undoes the rotation because the matrix is orthogonal, so both directions share
    // one set of angles.
    for (int i = 0; i < 3; ++i)
        x[i] = back ? p[0][i] * r[0] + p[1][i] * r[1] + p[2][i] * r[2]
                    : p[i][0] * r[0] + p[i][1] * r[1] + p[i][2] * r[2];
    double a = std::atan2(x[1], x[0]) / rad;
    if (a < 0) a += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which must become 0.
    if (a >= 360) a -= 360;
    *ra = a;
    *dec = std::atan2(x[2], std::hypot(x[0], x[1])) / rad;
}

}  // namespace

// The matrix leads away from J2000, so going to J2000 is the backward case.
void PrecessToJ2000(double equinox, double *ra, double *dec) { Precess(equinox, true, ra, dec); }

void PrecessFromJ2000(double equinox, double *ra, double *dec) { Precess(equinox, false, ra, dec); }

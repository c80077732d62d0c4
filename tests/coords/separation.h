// tests/coords/separation.h: the angle between two sky positions, for the coordinate tests.
#pragma once
#include <cmath>

// Degrees between (ra1, dec1) and (ra2, dec2), all in degrees, from the chord of the unit
// vectors: accurate at tiny and at large separations alike.
inline double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double r = M_PI / 180;
    const double x = std::cos(dec1 * r) * std::cos(ra1 * r) -
                     std::cos(dec2 * r) * std::cos(ra2 * r);
    const double y = std::cos(dec1 * r) * std::sin(ra1 * r) -
                     std::cos(dec2 * r) * std::sin(ra2 * r);
    const double z = std::sin(dec1 * r) - std::sin(dec2 * r);
    return 2 * std::asin(std::sqrt(x * x + y * y + z * z) / 2) / r;
}

#include "coords/equinox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "separation.h"

namespace {

constexpr double kArcsec = 1.0 / 3600;

}  // namespace

TEST(Equinox, OriginToJ2000AndBackIsCloseButNotExact) {
    double ra = 0, dec = 0;
    B1950ToJ2000(&ra, &dec);
    EXPECT_NEAR(ra, 0.640724, 5e-7);
    EXPECT_NEAR(dec, 0.278349, 5e-7);
    J2000ToB1950(&ra, &dec);
    const double back = Separation(ra, dec, 0, 0);
    EXPECT_LT(back, 0.3 * kArcsec);
    EXPECT_GT(back, 0.01 * kArcsec);  // the two matrices are not exact inverses
}

// Reference values from astropy 5.2.1:
//   SkyCoord(ra*u.deg, dec*u.deg, frame=FK5(equinox='J2000'))
//       .transform_to(FK4(equinox='B1950', obstime='B1950'))
// and the reverse from FK4(equinox='B1950', obstime='B1950') to FK5(equinox='J2000').
// J2000 to B1950 agrees within 1.4 mas over a 15 x 10 degree grid of the sky. B1950 to
// J2000 differs by up to 0.25 arcsec: its matrix M is not the inverse of N (M12 and N21
// differ by 5.8e-7, 0.12 arcsec), so our own round trip misses by as much, while astropy's
// two directions invert each other. These are the constants' limits, kept as they are.
TEST(Equinox, AgreesWithAstropyFk4Fk5) {
    struct Case {
        const char *name;
        bool toB1950;
        double ra, dec, ra2, dec2, tol;
    };
    const Case cases[] = {
        {"J origin", true, 0, 0, 359.359307960, -0.278409890, 0.005},
        {"J Virgo", true, 187.5, 12, 186.866825915, 12.276192741, 0.005},
        {"J Crab", true, 83.633, 22.014, 82.880736049, 21.981313705, 0.005},
        {"J south", true, 300, -75, 298.447870956, -75.135959317, 0.005},
        {"J near the pole", true, 10, 89.9, 2.231207814, 89.622736784, 0.005},
        {"B origin", false, 0, 0, 0.640691001, 0.278409429, 0.3},
        {"B Virgo", false, 187.5, 12, 188.132709973, 11.724208272, 0.3},
        {"B galactic centre", false, 266.4, -28.94, 267.194525034, -28.955558605, 0.3},
        {"B near the pole", false, 10, 89.9, 174.628305787, 89.819177766, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double ra = c.ra, dec = c.dec;
        if (c.toB1950) J2000ToB1950(&ra, &dec);
        else B1950ToJ2000(&ra, &dec);
        EXPECT_LT(Separation(ra, dec, c.ra2, c.dec2), c.tol * kArcsec);
    }
}

TEST(Equinox, VectorToRaDecQuadrantsAndPoles) {
    struct Case {
        const char *name;
        double x[3];
        double ra, dec;
    };
    const Case cases[] = {
        {"x1 = 0, x2 > 0", {0, 1, 0}, 90, 0},
        {"x1 = 0, x2 < 0", {0, -2, 0}, 270, 0},
        {"first quadrant", {1, 1, 0}, 45, 0},
        {"second quadrant", {-1, 1, 0}, 135, 0},
        {"third quadrant", {-1, -1, 0}, 225, 0},
        {"fourth quadrant", {1, -1, std::sqrt(2.0)}, 315, 45},
        {"a hair below 360 stays below", {1, -1e-18, 0}, 0, 0},
        {"north pole", {0, 0, 1}, 0, 90},
        {"south pole, any length", {0, 0, -3}, 0, -90},
        {"next to the pole", {1e-300, 1e-300, 1}, 0, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double ra = -1, dec = -1;
        VectorToRaDec(c.x, &ra, &dec);
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 360);
        // Degrees by the 11-digit pi of these conversions: good to 1e-9.
        EXPECT_NEAR(ra, c.ra, 1e-9);
        EXPECT_NEAR(dec, c.dec, 1e-9);
    }
}

TEST(Equinox, RaStaysInRangeOverTheSkyAndAtThePoles) {
    const double ras[] = {0, 1e-12, 0.3, 90, 179.99, 270, 359.3, 359.9999999999, 360};
    const double decs[] = {-90, -89.9999999, -60, -0.5, 0, 33, 89.9999999, 90};
    for (int direction = 0; direction < 2; ++direction) {
        for (double ra0 : ras) {
            for (double dec0 : decs) {
                SCOPED_TRACE(::testing::Message() << direction << " " << ra0 << " " << dec0);
                double ra = ra0, dec = dec0;
                if (direction == 0) B1950ToJ2000(&ra, &dec);
                else J2000ToB1950(&ra, &dec);
                EXPECT_GE(ra, 0);
                EXPECT_LT(ra, 360);
                EXPECT_TRUE(std::isfinite(dec));
                EXPECT_LE(std::fabs(dec), 90);
            }
        }
    }
    // A pole is one point, whatever RA it is given; the 11-digit pi puts latitude 90 only
    // 1e-11 radians (2 microarcseconds) off it.
    double ra1 = 10, dec1 = 90, ra2 = 250, dec2 = 90;
    B1950ToJ2000(&ra1, &dec1);
    B1950ToJ2000(&ra2, &dec2);
    EXPECT_LT(Separation(ra1, dec1, ra2, dec2), 1e-5 * kArcsec);
}

TEST(Equinox, NotANumberIsLeftAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double ra = nan, dec = 10;
    B1950ToJ2000(&ra, &dec);
    EXPECT_TRUE(std::isnan(ra));
    EXPECT_EQ(dec, 10);
    ra = 10;
    dec = inf;
    J2000ToB1950(&ra, &dec);
    EXPECT_EQ(ra, 10);
    EXPECT_EQ(dec, inf);
}

// astropy 5.2.1: SkyCoord(ra, dec, frame=FK5(equinox=E)).transform_to(FK5(equinox='J2000')),
// computed once; the way back must return to the start.
TEST(Equinox, AgreesWithAstropyFk5Precession) {
    struct Case {
        const char *name;
        double equinox, ra, dec, ra2000, dec2000;
    };
    const Case cases[] = {
        {"an equinox of date", 2004.73222212716, 286.4651829, -37.274882, 286.3853194475,
         -37.2823317360},
        {"the first FK5 equinox, near the pole", 1984.0, 10.0, 80.0, 10.2943841725, 80.0876847034},
        {"half a century on", 2050.0, 200.0, -45.0, 199.2662304105, -44.7378533851},
        {"across RA 0", 2026.5, 359.9, 0.1, 359.5604667319, -0.0475205722},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double ra = c.ra, dec = c.dec;
        PrecessToJ2000(c.equinox, &ra, &dec);
        EXPECT_LT(Separation(ra, dec, c.ra2000, c.dec2000), 0.00001 * kArcsec);
        PrecessFromJ2000(c.equinox, &ra, &dec);
        EXPECT_LT(Separation(ra, dec, c.ra, c.dec), 1e-9 * kArcsec);
    }
}

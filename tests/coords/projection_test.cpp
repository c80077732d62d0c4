#include "coords/projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "separation.h"
#include "support/test_numbers.h"

TEST(Projection, CodesMatchExactlyFourCharacters) {
    struct Case {
        const char *name;
        const char *code;
        int16_t index;
    };
    const Case cases[] = {{"SIN", "-SIN", PROJ_SIN},
                          {"TAN", "-TAN", PROJ_TAN},
                          {"ARC", "-ARC", PROJ_ARC},
                          {"NCP", "-NCP", PROJ_NCP},
                          {"GLS", "-GLS", PROJ_GLS},
                          {"MER", "-MER", PROJ_MER},
                          {"AIT", "-AIT", PROJ_AIT},
                          {"STG", "-STG", PROJ_STG},
                          {"only four characters count", "-TAN    ", PROJ_TAN},
                          {"four blanks", "    ", PROJ_LINEAR},
                          {"lower case", "-tan", PROJ_LINEAR},
                          {"shorter than four", "-TA", PROJ_LINEAR},
                          {"empty", "", PROJ_LINEAR},
                          {"null", nullptr, PROJ_LINEAR},
                          {"other code", "-CAR", PROJ_LINEAR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectionIndex(c.code), c.index);
    }
}

TEST(Projection, LinearLongitudeIsNormalisedOneStepOnly) {
    struct Case {
        const char *name;
        double xref, dx, lon, tol;
    };
    const Case cases[] = {
        // Two turns back and one forward come to 359.5 only to within 2.3e-9: TWOPI/D2R is
        // 359.99999999883, not 360, so each turn of TWOPI is 1.17e-9 degrees short.
        {"720 back", 359.5, -720, 359.5, 3e-9},
        {"one degree past 360 stays", 359.5, 1, 360.5, 1e-9},
        {"small negative comes up", 0.5, -1, 359.5, 3e-9},
        {"two turns forward come back one", 10, 800, 450, 3e-9},
        {"two turns back can stay negative", 10, -800, -70, 3e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lon = 0, lat = 0;
        EXPECT_EQ(PlaneToSky(c.dx, 2, c.xref, 10, 1, 1, 0, "    ", &lon, &lat), 0);
        EXPECT_NEAR(lon, c.lon, c.tol);
        EXPECT_NEAR(lat, 12, 1e-12);
    }
}

TEST(Projection, ZeroOffsetsGiveTheReferencePointForEveryCode) {
    const double refs[][2] = {{150, 30}, {0, -45}, {359.9, 89}, {10, -89.5}, {200, 0}};
    for (int code = 0; code < kProjectionCount; ++code) {
        for (const auto &ref : refs) {
            SCOPED_TRACE(::testing::Message() << "code '" << kProjectionCodes[code] << "' ref "
                                              << ref[0] << " " << ref[1]);
            double lon = -1, lat = -1;
            ASSERT_EQ(PlaneToSky(0, 0, ref[0], ref[1], -0.01f, 0.01f, 0, kProjectionCodes[code],
                                 &lon, &lat),
                      0);
            EXPECT_NEAR(lon, ref[0], 1e-9);
            // MER comes back 6e-10 high: 90 x D2R exceeds TWOPI/4 by 1e-11 radians.
            EXPECT_NEAR(lat, ref[1], 1e-9);
        }
    }
}

// The MER and AIT constants are built so that one increment north of the reference point
// is one increment of latitude on the sky; for AIT one increment along x is one increment
// of longitude, for MER it is 1/cos(yref) of one (its x offsets are scaled by cos(yref)).
TEST(Projection, MerAndAitScaleOneIncrementAtTheReference) {
    const float xinc = -0.01f, yinc = 0.02f;
    struct Case {
        const char *name;
        const char *code;
        double yref, dx, dy, dlon, dlat, latTol;
    };
    const double c30 = std::cos(30 * M_PI / 180);
    const Case cases[] = {
        {"MER north", "-MER", 30, 0, yinc, 0, yinc, 1e-9},
        {"MER north, south of the equator", "-MER", -60, 0, yinc, 0, yinc, 1e-9},
        {"MER east", "-MER", 30, xinc, 0, xinc / c30, 0, 1e-9},
        {"AIT north", "-AIT", 30, 0, yinc, 0, yinc, 1e-12},
        {"AIT north, south of the equator", "-AIT", -60, 0, yinc, 0, yinc, 1e-12},
        {"AIT east", "-AIT", 30, xinc, 0, xinc, 0, 1e-6},  // parallels curve away a little
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lon = 0, lat = 0;
        ASSERT_EQ(PlaneToSky(c.dx, c.dy, 100, c.yref, xinc, yinc, 0, c.code, &lon, &lat), 0);
        EXPECT_NEAR(lon, 100 + c.dlon, 1e-9);
        EXPECT_NEAR(lat, c.yref + c.dlat, c.latTol);
    }
}

TEST(Projection, PlaneToSkyFailsOutsideEachValidRegionAndKeepsThePreset) {
    struct Case {
        const char *name;
        const char *code;
        double dx, dy;
        int16_t rc;
    };
    const Case cases[] = {
        {"SIN just inside one radian", "-SIN", 57.29, 0, 0},
        {"SIN just beyond one radian", "-SIN", 57.3, 0, 1},
        {"TAN just inside one radian", "-TAN", 40, 40, 0},
        {"TAN beyond one radian", "-TAN", 40.6, 40.6, 1},
        {"ARC short of pi", "-ARC", 179.9, 0, 0},
        {"ARC at pi", "-ARC", 180, 0, 1},
        {"ARC beyond pi", "-ARC", 0, -200, 1},
        {"GLS beyond the pole", "-GLS", 0, 70, 1},
        {"AIT outside the ellipse", "-AIT", 0, 150, 1},
        {"not a number", "-TAN", kNaN, 0, 1},
        {"infinite, linear", "    ", kInf, 0, 1},
        {"infinite, MER", "-MER", 0, -kInf, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lon = 0, lat = 0;
        ASSERT_EQ(PlaneToSky(c.dx, c.dy, 20, 30, -1, 1, 0, c.code, &lon, &lat), c.rc);
        if (c.rc != 0) {
            // The linear preset, also when it is NaN or infinite.
            EXPECT_EQ(std::isnan(lon), std::isnan(20 + c.dx));
            if (!std::isnan(lon)) {
                EXPECT_EQ(lon, 20 + c.dx);
            }
            EXPECT_EQ(lat, 30 + c.dy);
        } else {
            EXPECT_TRUE(std::isfinite(lon) && std::isfinite(lat));
        }
    }
}

// Reference values from astropy 5.2.1 (wcslib 7.12) for a header with CTYPE1 "RA---<code>",
// CTYPE2 "DEC--<code>", CRPIX1 = CRPIX2 = 0, CDELT1 = CDELT2 = 1, CRVAL1, CRVAL2 = ref:
//   WCS(header).all_pix2world([[dx, dy]], 1)
// so the pixel is the plane offset in degrees. astropy reads NCP as SIN with PV2_1 = 0,
// PV2_2 = cot(CRVAL2). Over a grid of 121 offsets up to 20 degrees about six reference
// points the two agree to 1e-5 arcsec; the residue is our D2R, which is 3e-12 relative off.
TEST(Projection, AgreesWithWcslibBothWays) {
    struct Case {
        const char *name;
        const char *code;
        double xref, yref, dx, dy, lon, lat;
    };
    const Case cases[] = {
        {"TAN", "-TAN", 150, 30, 2, -1.5, 152.273819778341, 28.481421510469},
        {"TAN near the south pole", "-TAN", 10, -80, 5, 5, 28.581194116465, -74.228444494082},
        {"SIN", "-SIN", 150, 30, 10, 20, 165.654520503404, 49.698434258022},
        {"SIN across RA 0", "-SIN", 359, -20, 2.5, 0.5, 1.652744957629, -19.480195287370},
        {"ARC far out", "-ARC", 150, 30, 40, -70, 190.684004644977, -41.330667726326},
        {"STG", "-STG", 150, 30, -30, 25, 106.266981692052, 47.265416856292},
        {"NCP north", "-NCP", 200, 60, -5, 2, 189.476449719450, 61.457744341756},
        {"NCP south", "-NCP", 83.6, -35, 3, 4, 87.087326720154, -30.594692626313},
        {"GLS", "-GLS", 150, 30, 10, -12, 160.514622242383, 18.000000000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lon = 0, lat = 0;
        ASSERT_EQ(PlaneToSky(c.dx, c.dy, c.xref, c.yref, 1, 1, 0, c.code, &lon, &lat), 0);
        EXPECT_LT(Separation(lon, lat, c.lon, c.lat), 0.1 * kMas);
        double dx = 0, dy = 0;
        ASSERT_EQ(SkyToPlane(c.lon, c.lat, c.xref, c.yref, 1, 1, 0, c.code, &dx, &dy), 0);
        EXPECT_NEAR(dx, c.dx, 0.1 * kMas);
        EXPECT_NEAR(dy, c.dy, 0.1 * kMas);
    }
}

TEST(Projection, SkyToPlaneTakesTheShortWayAroundRaZero) {
    double dx = 0, dy = 0;
    ASSERT_EQ(SkyToPlane(1, 5, 359, 5, 1, 1, 0, "    ", &dx, &dy), 0);
    EXPECT_DOUBLE_EQ(dx, 2);
    ASSERT_EQ(SkyToPlane(1, 5, 359, 5, 1, 1, 0, "-TAN", &dx, &dy), 0);
    EXPECT_GT(dx, 1.99);
    EXPECT_LT(dx, 2.0);
    ASSERT_EQ(SkyToPlane(358, 5, 1, 5, 1, 1, 0, "-SIN", &dx, &dy), 0);
    EXPECT_LT(dx, -2.98);
    EXPECT_GT(dx, -3.0);
}

// "Exactly 90 degrees" is exact only up to the constants: 90 x D2R is 1e-11 radians more
// than a right angle, so a point 90 degrees along the equator lies a hair beyond the limb,
// while one over the pole from latitude 45 to 45 lies a hair inside it.
TEST(Projection, SkyToPlaneLimbOfSinAndTan) {
    struct Case {
        const char *name;
        const char *code;
        double xref, yref, lon, lat;
        int16_t rc;
    };
    const Case cases[] = {
        {"SIN 90 over the pole", "-SIN", 0, 45, 180, 45, 0},
        {"SIN just short of 90 along the equator", "-SIN", 0, 0, 90 - 1e-6, 0, 0},
        {"SIN 90 along the equator, beyond by the constants", "-SIN", 0, 0, 90, 0, 1},
        {"SIN beyond 90", "-SIN", 0, 0, 90 + 1e-6, 0, 1},
        {"SIN far side", "-SIN", 0, 0, 180, 10, 1},
        {"TAN short of 90", "-TAN", 0, 0, 89.9, 0, 0},
        {"TAN at 90", "-TAN", 0, 0, 90, 0, 1},
        {"TAN far side", "-TAN", 10, 20, 190, -20, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double dx = 0, dy = 0;
        EXPECT_EQ(SkyToPlane(c.lon, c.lat, c.xref, c.yref, 1, 1, 0, c.code, &dx, &dy), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(dx, c.lon - c.xref);
            EXPECT_EQ(dy, c.lat - c.yref);
        }
    }
    // The accepted point over the pole sits on the unit circle of the plane.
    double dx = 0, dy = 0;
    ASSERT_EQ(SkyToPlane(180, 45, 0, 45, 1, 1, 0, "-SIN", &dx, &dy), 0);
    EXPECT_NEAR(dy * D2R, 1, 1e-12);
}

TEST(Projection, SkyToPlaneFailures) {
    struct Case {
        const char *name;
        const char *code;
        double lon, lat, xref, yref;
        float xinc, yinc;
        int16_t rc;
    };
    const Case cases[] = {
        {"NCP reference on the equator", "-NCP", 10, 5, 10, 0, 1, 1, 1},
        // Across the equator NCP would give the offsets of the mirror image (wcslib refuses too).
        {"NCP position across the equator", "-NCP", 150, -10, 150, 30, 1, 1, 1},
        {"NCP position on the equator", "-NCP", 150, 0, 150, 30, 1, 1, 0},
        {"GLS beyond the pole", "-GLS", 10, 91, 10, 0, 1, 1, 1},
        {"STG beyond the pole", "-STG", 10, -91, 10, 0, 1, 1, 1},
        {"STG antipode", "-STG", 190, -20, 10, 20, 1, 1, 1},
        {"AIT more than 180 in longitude after one turn", "-AIT", 600, 0, 10, 0, 1, 1, 1},
        {"MER south pole", "-MER", 10, -90, 10, 0, -0.01f, 0.01f, 2},
        // On the sphere z is at least sqrt(1/2); only a latitude beyond the pole reaches 0.
        {"AIT denominator", "-AIT", 10, 180, 10, 0, -0.01f, 0.01f, 3},
        {"not a number", "-SIN", kNaN, 10, 10, 10, 1, 1, 1},
        {"not a number, linear", "    ", 10, kNaN, 10, 10, 1, 1, 1},
        {"infinite reference", "-TAN", 10, 10, kInf, 10, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double dx = 0, dy = 0;
        EXPECT_EQ(SkyToPlane(c.lon, c.lat, c.xref, c.yref, c.xinc, c.yinc, 0, c.code, &dx, &dy),
                  c.rc);
    }
}

TEST(Projection, ZeroIncrementGivesStatusTwoAndZeroOffsetsForEveryCode) {
    for (int code = 0; code < kProjectionCount; ++code) {
        SCOPED_TRACE(kProjectionCodes[code]);
        double dx = 5, dy = 5;
        EXPECT_EQ(SkyToPlane(12, 34, 10, 30, 0, 1, 0, kProjectionCodes[code], &dx, &dy), 2);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        dx = dy = 5;
        EXPECT_EQ(SkyToPlane(12, 34, 10, 30, 1, 0, 0, kProjectionCodes[code], &dx, &dy), 2);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
    }
}

// Sky to plane and back over a sky grid about reference points from the equator to the
// poles, for every code inside its valid region, with the increments and rotation of a
// real image (they shape MER and AIT). Tolerance 3e-9 degrees (11 microarcseconds): a step
// of TWOPI in the longitude is 1.17e-9 degrees short of 360 at D2R, and asin loses a little
// near the limb of SIN, AIT and STG; everywhere else the round trip is good to 1e-12.
TEST(Projection, SkyToPlaneAndBackOverTheSky) {
    struct Region {
        const char *code;
        double maxDistance;
        bool sameHemisphere;
    };
    const Region regions[] = {{"    ", 180, false}, {"-SIN", 89, false},  {"-TAN", 44, false},
                              {"-ARC", 175, false}, {"-NCP", 80, true},   {"-GLS", 180, false},
                              {"-MER", 180, false}, {"-AIT", 180, false}, {"-STG", 100, false}};
    const double refs[][2] = {{150, 30}, {10, -80}, {359, -20}, {83.6, -35},
                              {200, 60}, {0, 0.5},  {30, 89.5}, {300, -89.7}};
    const float xinc = -0.002f, yinc = 0.0021f, rot = 7.5f;
    for (const Region &region : regions) {
        SCOPED_TRACE(::testing::Message() << "code '" << region.code << "'");
        int tried = 0;
        double worst = 0;
        for (const auto &ref : refs) {
            for (double lon = 0.31; lon < 360; lon += 3.7) {
                for (double lat = -89.77; lat < 90; lat += 2.9) {
                    if (Separation(lon, lat, ref[0], ref[1]) > region.maxDistance) continue;
                    if (region.sameHemisphere && lat * ref[1] < 0) continue;
                    double dx = 0, dy = 0, lon2 = 0, lat2 = 0;
                    ASSERT_EQ(SkyToPlane(lon, lat, ref[0], ref[1], xinc, yinc, rot, region.code,
                                         &dx, &dy),
                              0)
                        << lon << " " << lat;
                    ASSERT_EQ(PlaneToSky(dx, dy, ref[0], ref[1], xinc, yinc, rot, region.code,
                                         &lon2, &lat2),
                              0)
                        << lon << " " << lat;
                    worst = std::fmax(worst, Separation(lon, lat, lon2, lat2));
                    ++tried;
                }
            }
        }
        EXPECT_GT(tried, 1000);
        EXPECT_LT(worst, 3e-9);
    }
}

// The other way round: plane offsets of a wide image (up to 30 degrees) to the sky and back,
// short of the poles.
TEST(Projection, PlaneToSkyAndBackOverAWideField) {
    const double refs[][2] = {{150, 30}, {359.5, -60}, {45, 40}};
    for (int code = 0; code < kProjectionCount; ++code) {
        SCOPED_TRACE(::testing::Message() << "code '" << kProjectionCodes[code] << "'");
        for (const auto &ref : refs) {
            for (double dx = -30; dx <= 30; dx += 2.5) {
                for (double dy = -25; dy <= 25; dy += 2.5) {
                    double lon = 0, lat = 0, dx2 = 0, dy2 = 0;
                    const int16_t rc = PlaneToSky(dx, dy, ref[0], ref[1], -0.001f, 0.001f, 0,
                                                  kProjectionCodes[code], &lon, &lat);
                    // The only misses, where the offsets lie off the projected sky: for GLS
                    // beyond 180 x cos(latitude) from the central meridian, for NCP outside
                    // the disc of its hemisphere, l^2 + (cos0 - m sin0)^2 > 1.
                    const double gls = 180 * std::cos((ref[1] + dy) * M_PI / 180);
                    if (rc == 1 && code == PROJ_GLS && std::fabs(dx) > gls) continue;
                    const double l = dx * D2R, m = dy * D2R, dec0 = ref[1] * D2R;
                    const double ncpY = std::cos(dec0) - m * std::sin(dec0);
                    if (rc == 1 && code == PROJ_NCP && l * l + ncpY * ncpY > 1) continue;
                    ASSERT_EQ(rc, 0)
                        << "ref " << ref[0] << " " << ref[1] << " offsets " << dx << " " << dy;
                    ASSERT_EQ(SkyToPlane(lon, lat, ref[0], ref[1], -0.001f, 0.001f, 0,
                                         kProjectionCodes[code], &dx2, &dy2),
                              0);
                    EXPECT_NEAR(dx2, dx, 1e-9);
                    EXPECT_NEAR(dy2, dy, 1e-9);
                }
            }
        }
    }
}

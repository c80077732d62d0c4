/*
 * Checks the conversion of image pixels to sky positions and back, for classic projections, CD
 * matrices, DSS plates and headers handed to wcslib. The first half fills descriptors by hand, so
 * PixelToSky and SkyToPixel are tested without a loader. The second half writes header cards to a
 * FITS file and loads it, and the load sets worldPath, which both conversions then follow.
 * Expected values come from plain sums, from astropy, from the equinox conversions called
 * directly, or from the starting pixel of a round trip. A requested equinox goes into the
 * descriptor's outputEquinox before a conversion is called, and SkyToPixel then reads its input in
 * that equinox.
 */
#include "coords/pixelsky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "coords/coordtext.h"
#include "coords/equinox.h"
#include "coords/projection.h"
#include "coords/wcsworld.h"
#include "fits/image.h"
#include "platform/recording_platform.h"
#include "separation.h"
#include "support/descriptor_fixture.h"
#include "support/fits_fixture.h"
#include "support/test_numbers.h"

namespace {

const float kInfF = std::numeric_limits<float>::infinity();

// An image of 1024 x 1024 pixels about (150, 30) with 3.6 arcsec pixels.
void StandardAxes(TestDescriptor &t, const char *code, float rot = 0) {
    // The code is four characters with its leading dash, so "-TAN" gives "RA---TAN" and
    // "DEC--TAN", both eight characters long. Passing "TAN" would shift the code out of its place.
    const std::string ra = std::string("RA--") + code, dec = std::string("DEC-") + code;
    // The right ascension falls as x rises, hence the negative increment. The rotation goes to the
    // latitude axis alone, which is where the conversion takes it from.
    t.Axis(0, ra.c_str(), 150, 512.5f, -0.001f).Axis(1, dec.c_str(), 30, 480.0f, 0.001f, rot);
}

// A DSS plate of the usual shape (67.2 arcsec per mm, 25.28 micron pixels, small skew and
// distortion terms), written for these tests; the image is 500 x 500 pixels cut at
// plate pixel (6500, 6200).
void DssPlate(TestDescriptor &t) {
    ImageDescriptor &d = *t.get();
    d.isDss = 1;
    // 10h 45m 3.21s is 10.7508917 hours, and 15 degrees to the hour make it 161.263375 degrees.
    // The declination below comes to 41.2690278 degrees.
    d.plateRa = (10 + 45 / 60.0 + 3.21 / 3600) * 15;
    d.plateDec = 41 + 16 / 60.0 + 8.5 / 3600;
    // Only elements 2 and 5 are used: the plate centre in microns along x and y. Divided by the
    // pixel size of 25.28 microns they put it on plate pixel (7021.36, 6993.67).
    const double ppo[6] = {0, 0, 177500.0, 0, 0, 176800.0};
    const double amdx[13] = {67.2131, 0.0026,  -0.41,  6.1e-6,  -2.2e-5, -6.0e-6, 1.5e-6,
                             2.5e-6,  -2.7e-7, 2.6e-6, -2.0e-7, -1.0e-7, 3.0e-11};
    const double amdy[13] = {67.2052, -0.0031, -3.52,  -1.5e-5, 3.2e-5, 9.3e-6,  1.2e-6,
                             2.2e-6,  1.2e-7,  2.8e-6, -5.4e-8, 8.0e-8, -2.0e-11};
    for (int i = 0; i < 6; ++i) d.ppo[i] = ppo[i];
    for (int i = 0; i < 13; ++i) {
        d.amdx[i] = amdx[i];
        d.amdy[i] = amdy[i];
    }
    d.xPixelSize = d.yPixelSize = 25.28f;
    d.plateScale = 67.2f;
    // The corner of the cut-out on the plate. Image pixel px lies at plate pixel cnpix + px - 0.5,
    // so image pixel 1 is plate pixel 6500.5 in x and 6200.5 in y.
    d.cnpix[0] = 6500;
    d.cnpix[1] = 6200;
    // What the loader leaves in the axes: the equivalent description, never used here.
    t.Axis(0, "RA---ARC", 161.2, 250, -4.7e-4f).Axis(1, "DEC--ARC", 41.2, 250, 4.7e-4f);
}

}  // namespace

TEST(PixelSky, ReferenceColumnOfArcGivesTheReferenceRa) {
    // Pixel x equals the reference pixel 10, so the offset along x is 0 and the point stays on the
    // meridian of the reference point. That is why the right ascension is held to 150 within a few
    // units of the last digit, while only the declination follows y.
    TestDescriptor t(2);
    t.Axis(0, "RA---ARC", 150, 10, -0.001f).Axis(1, "DEC--ARC", 30, 1, 0.001f);
    // The offsets along y run from 0 to 30001 pixels. At y = -30000 the declination is 30 -
    // 30.001, just south of the equator, and at y = 20000 it is 49.999, so no pole is crossed and
    // the right ascension cannot jump by half a turn.
    for (float y : {1.0f, 500.0f, 20000.0f, -30000.0f}) {
        SCOPED_TRACE(y);
        const float pixel[3] = {10, y, 1};
        double world[3] = {-1, -1, -1};
        ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
        EXPECT_DOUBLE_EQ(world[0], 150);
        // The increment is stored as a float, so the expectation has to use the float's value too.
        // 0.001f is about 4.7e-11 larger than 0.001, which over 30001 pixels adds up to 1.4e-6
        // degrees, far more than the tolerance.
        EXPECT_NEAR(world[1], 30 + (y - 1) * double(0.001f), 1e-9);
    }
}

// The pair is searched among the first three axes, the last match of each list winning;
// the rest are linear. The linear code keeps the expectations plain sums.
TEST(PixelSky, CelestialPairIsFoundAmongTheFirstThreeAxes) {
    struct Axis {
        const char *type;
        double crval;
        float crpix, cdelt;
    };
    // The expected values stand in the order of the image axes, not as longitude and latitude. In
    // "latitude first" world[0] is the latitude 10 + 10 = 20 and world[1] the longitude 20 + 20 =
    // 40.
    struct Case {
        const char *name;
        int naxis;
        Axis axes[4];
        double world[3];
    };
    // Every reference pixel below is 1, so the offsets are 10, 20 and 2 pixels. For the velocity
    // cube that gives 150 - 10 x 0.5 = 145, 30 + 20 x 0.25 = 35 and 1000 + 2 x 50 = 1100.
    const float pixel[3] = {11, 21, 3};
    const Case cases[] = {
        {"cube with a velocity axis",
         3,
         {{"RA---CAR", 150, 1, -0.5f}, {"DEC--CAR", 30, 1, 0.25f}, {"VELO-LSR", 1000, 1, 50}},
         {145, 35, 1100}},
        {"RA and DEC on axes 2 and 3",
         3,
         {{"FREQ", 1.4e9, 1, 1e6f}, {"RA---CAR", 10, 1, 1}, {"DEC--CAR", -20, 1, 1}},
         {1.41e9, 30, -18}},
        {"latitude first", 2, {{"DEC--CAR", 10, 1, 1}, {"RA---CAR", 20, 1, 1}}, {20, 40, 0}},
        {"galactic", 2, {{"GLON-CAR", 300, 1, 1}, {"GLAT-CAR", 5, 1, 1}}, {310, 25, 0}},
        {"ecliptic", 2, {{"ELON-CAR", 300, 1, 1}, {"ELAT-CAR", 5, 1, 1}}, {310, 25, 0}},
        {"LL and MM", 2, {{"LL", 300, 1, 1}, {"MM", 5, 1, 1}}, {310, 25, 0}},
        // Linear values all, with no normalisation of the "longitude".
        {"not celestial", 2, {{"ANGLE", 355, 1, 1}, {"DEG", 5, 1, 1}}, {365, 25, 0}},
        {"longitude only", 2, {{"RA---TAN", 355, 1, 1}, {"VELO", 5, 1, 1}}, {365, 25, 0}},
        {"lower case is no match",
         2,
         {{"ra---car", 355, 1, 1}, {"dec--car", 5, 1, 1}},
         {365, 25, 0}},
        {"a fourth axis is not searched",
         4,
         {{"RA---CAR", 10, 1, 1}, {"FREQ", 0, 1, 1}, {"STOKES", 1, 1, 1}, {"DEC--CAR", 0, 1, 1}},
         {20, 20, 3}},
        {"one axis", 1, {{"RA---CAR", 10, 1, 1}}, {20, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDescriptor t(c.naxis);
        for (int i = 0; i < c.naxis; ++i)
            t.Axis(i, c.axes[i].type, c.axes[i].crval, c.axes[i].crpix, c.axes[i].cdelt);
        // Starting from -1 shows that the conversion writes all three elements: axes the image
        // does not have must come back as 0. The values of 365 in the table show in the same way
        // that a lone or unrecognised longitude is not brought below 360.
        double world[3] = {-1, -1, -1};
        ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(world[i], c.world[i], 1e-6) << "axis " << i + 1;
    }
}

// The rotation is taken from the latitude axis wherever it sits.
TEST(PixelSky, RotationComesFromTheLatitudeAxis) {
    // Both descriptors hold the same TAN plane, but the second has a linear axis in front and
    // declination before right ascension. If the pair or its rotation were picked by position
    // instead of by type, the two results would differ.
    TestDescriptor a(2), b(3);
    a.Axis(0, "RA---TAN", 150, 100, -0.01f, 0).Axis(1, "DEC--TAN", 30, 100, 0.01f, 30);
    b.Axis(0, "VELO", 0, 1, 1, 0)
        .Axis(1, "DEC--TAN", 30, 100, 0.01f, 30)
        .Axis(2, "RA---TAN", 150, 100, -0.01f, 0);
    // Each pixel is 80 pixels from the reference along right ascension and -60 along declination.
    // Only the order of the elements differs, which is why wb[2] is compared with wa[0] below.
    const float pa[3] = {180, 40, 1}, pb[3] = {1, 40, 180};
    double wa[3], wb[3];
    ASSERT_EQ(PixelToSky(a.get(), pa, wa), 0);
    ASSERT_EQ(PixelToSky(b.get(), pb, wb), 0);
    EXPECT_DOUBLE_EQ(wb[2], wa[0]);
    EXPECT_DOUBLE_EQ(wb[1], wa[1]);
    double unrotated[3];
    a.Axis(1, "DEC--TAN", 30, 100, 0.01f, 0);
    ASSERT_EQ(PixelToSky(a.get(), pa, unrotated), 0);
    // The point is 100 pixels, or 1 degree, from the reference point. A turn of 30 degrees moves
    // it by about 2 sin(15) = 0.52 degrees, so the limit of 0.1 proves that the rotation was
    // applied at all; the equalities above would also hold if both descriptors ignored it.
    EXPECT_GT(Separation(wa[0], wa[1], unrotated[0], unrotated[1]), 0.1);
}

// Reference values from astropy 5.2.1 (wcslib 7.12): a header with the same CTYPEn, CRVALn,
// CRPIXn and CDi_j (each CD value and CRPIX rounded to float first, as stored here), or
// CDELTn with CROTA2, then WCS(header).all_pix2world([[x, y]], 1).
TEST(PixelSky, AgreesWithWcslib) {
    struct Description {
        const char *code;
        double crval1, crval2;
        float crpix1, crpix2;
        float cd[4];  // all 0: CDELT1, CDELT2, CROTA2 in cd[0], cd[1], cd[2]
    };
    // The description member is an index into the descriptions table, so reordering that table
    // means renumbering the cases.
    struct Case {
        const char *name;
        int description;
        float x, y;
        double ra, dec;
    };
    const Description descriptions[] = {
        {"-TAN", 150.1, 2.3, 512.5f, 480.25f, {-2.8e-4f, 1.1e-5f, 1.3e-5f, 2.79e-4f}},
        {"-SIN", 83.6, -35.2, 200, 300, {-1.0e-3f, -2.0e-4f, -2.1e-4f, 1.0e-3f}},
        {"-ARC", 359.8, 60.5, 1000, 1000, {-0.00866f, 0.005f, 0.005f, 0.00866f}},
        {"-STG", 10, 80, 50, 50, {0.01f, 0, 0, 0.01f}},
        {"-TAN", 210.5, -12.25, 256.5f, 128, {0, 0, 0, 0}},
    };
    const Case cases[] = {
        {"CD TAN corner", 0, 1, 1, 150.238045625434, 2.159633768534},
        {"CD TAN reference pixel", 0, 512.5f, 480.25f, 150.100000000000, 2.300000000000},
        {"CD TAN far corner", 0, 1024, 960, 149.961932698252, 2.440492391075},
        {"CD TAN", 0, 100, 900, 150.220223339429, 2.411742305319},
        {"CD SIN south", 1, 1, 1, 83.917721848947, -35.456797247962},
        {"CD SIN south", 1, 400, 600, 83.282823241834, -34.941584278004},
        {"CD SIN outside the image", 1, -300, 50, 84.274281171060, -35.343134622108},
        {"CD ARC rotated across RA 0", 2, 1, 1, 5.086305056072, 46.713443497095},
        {"CD ARC rotated, 17 degrees out", 2, 2000, 2000, 346.717303286416, 73.778702383143},
        {"CD ARC rotated", 2, 1500, 10, 344.159407892285, 53.343464697820},
        {"CD STG near the pole", 3, 1, 1, 7.310615854835, 79.498684618752},
        {"CD STG near the pole", 3, 100, 1, 12.744188445769, 79.498218197888},
        {"CD STG beyond the pole", 3, -500, 700, 312.420190775566, 83.506369053938},
        {"CROTA2 TAN", 4, 1, 1, 210.648392672979, -12.263076565055},
        {"CROTA2 TAN", 4, 512, 256, 210.351397952655, -12.236339251956},
        {"CROTA2 TAN", 4, -100, 400, 210.606147991229, -12.041711644079},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Description &s = descriptions[c.description];
        TestDescriptor t(2);
        const std::string code = s.code;
        t.Axis(0, ("RA--" + code).c_str(), s.crval1, s.crpix1, 1)
            .Axis(1, ("DEC-" + code).c_str(), s.crval2, s.crpix2, 1);
        // A nonzero first element marks a CD description, so a CD matrix added to the table must
        // not have CD1_1 = 0. The description with zeros takes the increments -5e-4 and 5.5e-4 and
        // the rotation of 23.5 degrees written here, which replace the increments of 1 set just
        // above.
        if (s.cd[0] != 0) t.Cd(s.cd[0], s.cd[1], s.cd[2], s.cd[3]);
        else
            t.Axis(0, ("RA--" + code).c_str(), s.crval1, s.crpix1, -5e-4f)
                .Axis(1, ("DEC-" + code).c_str(), s.crval2, s.crpix2, 5.5e-4f, 23.5f);
        const float pixel[3] = {c.x, c.y, 1};
        double world[3];
        ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
        EXPECT_LT(Separation(world[0], world[1], c.ra, c.dec), 0.1 * kMas);
        EXPECT_EQ(world[2], 0);
        // The way back starts from the reference position, not from the world values just
        // computed. Each direction is thus checked by itself, and errors that cancel in a round
        // trip still show.
        float x = 0, y = 0;
        ASSERT_EQ(SkyToPixel(t.get(), c.ra, c.dec, &x, &y), 0);
        EXPECT_NEAR(x, c.x, 2e-4);
        EXPECT_NEAR(y, c.y, 2e-4);
    }
}

// Pixel to sky and back over a grid reaching past the image, for every code, standard
// (plain and rotated) and CD (rotated and mirrored). The pixel comes back to the rounding
// of a float pixel and of the float inverse CD matrix: 2e-4 pixel at 2000 pixels out.
TEST(PixelSky, PixelToSkyAndBackForEveryCode) {
    enum Kind { kPlain, kRotated, kCd, kCdMirrored };
    for (int code = 0; code < kProjectionCount; ++code) {
        for (int kind = kPlain; kind <= kCdMirrored; ++kind) {
            SCOPED_TRACE(::testing::Message()
                         << "code '" << kProjectionCodes[code] << "' kind " << kind);
            // Entry 0 of the table is replaced by four dashes, so the axis types become "RA------"
            // and "DEC-----" and keep the eight characters of the other codes.
            const std::string c = code == 0 ? "----" : kProjectionCodes[code];
            TestDescriptor t(2);
            t.Axis(0, ("RA--" + c).c_str(), 150, 512.5f, -0.003f)
                .Axis(1, ("DEC-" + c).c_str(), -35, 480, 0.003f, kind == kRotated ? 17.5f : 0);
            // The same 17.5 degrees as the rotated standard description, now written as matrix
            // elements: cs is about 0.00286 and sn about 0.00090 degrees per pixel.
            const double r = 17.5 * M_PI / 180;
            const float cs = static_cast<float>(0.003 * std::cos(r));
            const float sn = static_cast<float>(0.003 * std::sin(r));
            // Either matrix has the determinant -(cs x cs + sn x sn), about -9e-6, so the inverse
            // that SkyToPixel needs exists. The plain and the rotated kind set no matrix and go
            // through the increments and the rotation.
            if (kind == kCd) t.Cd(-cs, sn, sn, cs);
            if (kind == kCdMirrored) t.Cd(cs, sn, sn, -cs);
            int tried = 0;
            for (float x = -1500; x <= 2500; x += 125) {
                for (float y = -1500; y <= 2500; y += 125) {
                    const float pixel[3] = {x, y, 1};
                    double world[3];
                    // Off the projected sky (GLS and NCP at the far corners) is no round trip.
                    if (PixelToSky(t.get(), pixel, world) != 0) continue;
                    // Once PixelToSky has accepted a pixel, its position must convert back without
                    // fail, so a failure here ends the test instead of being skipped.
                    float x2 = 0, y2 = 0;
                    ASSERT_EQ(SkyToPixel(t.get(), world[0], world[1], &x2, &y2), 0)
                        << x << " " << y;
                    EXPECT_NEAR(x2, x, 2e-4) << x << " " << y;
                    EXPECT_NEAR(y2, y, 2e-4) << x << " " << y;
                    ++tried;
                }
            }
            // The grid has 33 x 33 = 1089 points, and skipped points are not counted. The limit
            // lets at most 188 of them fall off the projected sky; without it a conversion that
            // refused every pixel would pass.
            EXPECT_GT(tried, 900);
        }
    }
}

TEST(PixelSky, DssPixelsAreHalfAPixelOffThePlateGrid) {
    TestDescriptor t(2);
    DssPlate(t);
    // Plate millimetres (0, 0) fall on plate pixel (177500 / 25.28, 176800 / 25.28); with
    // AMDX3 = AMDY3 = 0 that is the plate centre.
    t->amdx[2] = t->amdy[2] = 0;
    // The 0.5 undoes the half pixel between the two grids: 7021.36 - 6500 + 0.5 = 521.86 in x and
    // 6993.67 - 6200 + 0.5 = 794.17 in y. Both lie past the 500 x 500 image, which the conversion
    // accepts. The third element, 7, has no axis here and must not reach world[2].
    const float pixel[3] = {static_cast<float>(177500 / 25.28 - 6500 + 0.5),
                            static_cast<float>(176800 / 25.28 - 6200 + 0.5), 7};
    double world[3] = {-1, -1, -1};
    ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
    // A pixel covers 67.2 x 0.02528 = 1.70 arcsec, so leaving out the half pixel would miss by
    // 0.85 arcsec on each axis. The limit of 0.001 arcsec catches that and still leaves room for
    // the rounding of a float plate pixel near 7000. The constant terms zeroed above would alone
    // shift the position by 3.5 arcsec.
    EXPECT_LT(Separation(world[0], world[1], t->plateRa, t->plateDec), 1e-3 / 3600);
    EXPECT_EQ(world[2], 0);
}

TEST(PixelSky, DssPixelToSkyAndBackToAHundredthOfAPixel) {
    TestDescriptor t(2);
    DssPlate(t);
    double worst = 0;
    // The grid reaches 200 pixels past the image on each side, since positions outside it are
    // converted as well. The largest error on either axis is gathered in worst and checked once at
    // the end.
    for (float x = -200; x <= 700; x += 25) {
        for (float y = -200; y <= 700; y += 25) {
            const float pixel[3] = {x, y, 1};
            double world[3];
            ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
            float x2 = 0, y2 = 0;
            ASSERT_EQ(SkyToPixel(t.get(), world[0], world[1], &x2, &y2), 0);
            worst = std::fmax(worst, std::fmax(std::fabs(x2 - x), std::fabs(y2 - y)));
        }
    }
    EXPECT_LT(worst, 0.01);
}

TEST(PixelSky, DssStatusOfNoPixelPassesThrough) {
    TestDescriptor t(2);
    DssPlate(t);
    float x = 5, y = 5;
    // 90 degrees and more from the plate centre has no plate pixel.
    EXPECT_EQ(SkyToPixel(t.get(), t->plateRa + 180, -t->plateDec, &x, &y), 1);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_EQ(SkyToPixel(t.get(), kNaN, 10, &x, &y), 1);
    // With all coefficients zero the plate model has no slope to iterate on. SkyToPixel then keeps
    // its first estimate and reports 2, which differs from the 1 of a position without a plate
    // pixel: x and y still hold a usable starting value.
    for (double &a : t->amdx) a = 0;
    for (double &b : t->amdy) b = 0;
    EXPECT_EQ(SkyToPixel(t.get(), t->plateRa, t->plateDec, &x, &y), 2);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

// The image's equinox E and the requested Q: only Q > 0 more than 1 away from E converts,
// and then only from an image of 1950 or 2000.
TEST(PixelSky, EquinoxRules) {
    struct Case {
        const char *name;
        float equinox, output;
        int conversion;
    };
    // The conversion expected in each case. The precessed kinds go through J2000: a position of
    // 2004.73 is first precessed to J2000 and, if B1950 is asked for, converted from there.
    enum { kNone, kToJ2000, kToB1950, kPrecessed, kPrecessedToB1950 };
    // The image's equinox comes first, the requested one second. 1950.5 is 49.5 away from 2000 and
    // converts as B1950, while 2000.5 is only 0.5 away and stays as it is. An image of 1975 is
    // left alone, but one of 2004.73 is converted.
    const Case cases[] = {
        {"image's own asked for", 1950, -1, kNone},
        {"zero means the image's own", 1950, 0, kNone},
        {"B1950 image shown in J2000", 1950, 2000, kToJ2000},
        {"J2000 image shown in B1950", 2000, 1950, kToB1950},
        {"1950.5 counts as 1950", 1950.5f, 2000, kToJ2000},
        {"difference of not more than 1", 2000.5f, 2000, kNone},
        {"no equinox in the header", 0, 2000, kNone},
        {"no equinox, B1950 asked", 0, 1950, kNone},
        {"an equinox of 1975, FK4's", 1975, 2000, kNone},
        {"an FK5 equinox of date shown in J2000", 2004.73f, 2000, kPrecessed},
        {"an FK5 equinox of date shown in B1950", 2004.73f, 1950, kPrecessedToB1950},
    };
    const float pixel[3] = {612, 380, 1};
    // This descriptor is given no equinox and no output equinox, so base holds the image's own
    // position. The same pixel is converted under each pair of equinoxes below.
    TestDescriptor plain(2);
    StandardAxes(plain, "-TAN");
    double base[3];
    ASSERT_EQ(PixelToSky(plain.get(), pixel, base), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDescriptor t(2);
        StandardAxes(t, "-TAN");
        // The same float goes into the descriptor and, through c.equinox, into the expected
        // precession. Its rounding therefore affects both sides alike and the results can be
        // compared exactly.
        t->equinox = c.equinox;
        t->outputEquinox = c.output;
        // The image's own position to the asked equinox, and the way back.
        auto there = [&c](double *ra, double *dec) {
            if (c.conversion == kToJ2000) B1950ToJ2000(ra, dec);
            if (c.conversion == kToB1950) J2000ToB1950(ra, dec);
            if (c.conversion == kPrecessed || c.conversion == kPrecessedToB1950)
                PrecessToJ2000(c.equinox, ra, dec);
            if (c.conversion == kPrecessedToB1950) J2000ToB1950(ra, dec);
        };
        // The inverse steps in the reverse order: for the two-step case the position goes from
        // B1950 to J2000 first and only then to the equinox of date. Swapping them would precess a
        // B1950 position as if it were J2000.
        auto back = [&c](double *ra, double *dec) {
            if (c.conversion == kToJ2000) J2000ToB1950(ra, dec);
            if (c.conversion == kToB1950) B1950ToJ2000(ra, dec);
            if (c.conversion == kPrecessedToB1950) B1950ToJ2000(ra, dec);
            if (c.conversion == kPrecessed || c.conversion == kPrecessedToB1950)
                PrecessFromJ2000(c.equinox, ra, dec);
        };
        double want[2] = {base[0], base[1]};
        there(&want[0], &want[1]);
        double world[3];
        ASSERT_EQ(PixelToSky(t.get(), pixel, world), 0);
        // Exact equality holds because the expectation runs the same conversion functions on the
        // same doubles. Any extra step, or a different order of steps, would show in the last
        // digits.
        EXPECT_EQ(world[0], want[0]);
        EXPECT_EQ(world[1], want[1]);
        if (c.conversion != kNone) {
            // Guards against a conversion that does nothing. Even the shortest step here, 4.73
            // years at roughly 50 arcsec a year, moves the position by some 200 arcsec, well over
            // the limit of 10.
            EXPECT_GT(Separation(world[0], world[1], base[0], base[1]), 10.0 / 3600);
        }
        // The way back takes the position in the output equinox: the inverse conversion
        // first, so the image's own coordinates give the pixel.
        double ra = want[0], dec = want[1];
        // The expected pixel is found by taking the position back to the image's own equinox by
        // hand and converting it with the plain descriptor. It is not compared with the starting
        // pixel, because the B1950 and J2000 conversions are not exact inverses.
        double own[2] = {ra, dec};
        back(&own[0], &own[1]);
        float x = 0, y = 0, xWant = 0, yWant = 0;
        ASSERT_EQ(SkyToPixel(t.get(), ra, dec, &x, &y), 0);
        ASSERT_EQ(SkyToPixel(plain.get(), own[0], own[1], &xWant, &yWant), 0);
        EXPECT_EQ(x, xWant);
        EXPECT_EQ(y, yWant);
    }
}

TEST(PixelSky, FailedPixelToSkyKeepsTheLinearValues) {
    TestDescriptor t(3);
    StandardAxes(t, "-TAN");
    t.Axis(2, "VELO", 100, 1, 10);
    // 60 degrees from the reference point: beyond one radian of the TAN plane.
    const float pixel[3] = {512.5f + 60000, 480, 2};
    double world[3];
    EXPECT_EQ(PixelToSky(t.get(), pixel, world), 1);
    // The offset of 60000 pixels gives 150 - 60 = 90 degrees, 1.047 radians from the reference
    // point. On failure each axis holds its own linear value, so the third axis still reads 100 +
    // 10 = 110; a caller must go by the status, not by the look of the numbers.
    EXPECT_NEAR(world[0], 150 - 60000 * double(0.001f), 1e-9);
    EXPECT_NEAR(world[1], 30, 1e-9);
    EXPECT_NEAR(world[2], 110, 1e-9);
}

// Whatever the header held, a failure status and finite pixels, never a crash.
TEST(PixelSky, BadDescriptionsFail) {
    // The two directions have separate statuses because they depend on different parts of a
    // description. A NaN on the third axis spoils PixelToSky but not SkyToPixel, which deals with
    // the celestial pair only. A NaN plate coefficient gives 2 and not 1 on the way back, since
    // the first estimate needs only the plate scale and the plate centre.
    struct Case {
        const char *name;
        void (*spoil)(TestDescriptor &);
        int16_t toSky, toPixel;
    };
    const Case cases[] = {
        {"NaN reference value",
         [](TestDescriptor &t) { t.Axis(0, "RA---TAN", kNaN, 512.5f, -0.001f); }, 1, 1},
        {"infinite reference pixel",
         [](TestDescriptor &t) { t.Axis(1, "DEC--TAN", 30, kInfF, 0.001f); }, 1, 1},
        {"NaN increment", [](TestDescriptor &t) { t.Axis(0, "RA---SIN", 150, 1, std::nanf("")); },
         1, 1},
        {"infinite rotation",
         [](TestDescriptor &t) { t.Axis(1, "DEC--ARC", 30, 1, 0.001f, kInfF); }, 1, 1},
        {"NaN on the linear third axis", [](TestDescriptor &t) { t.Axis(2, "VELO", kNaN, 1, 1); },
         1, 0},
        {"NaN in the CD matrix", [](TestDescriptor &t) { t.Cd(std::nanf(""), 0, 0, 0.001f); }, 1,
         1},
        {"NaN plate constant",
         [](TestDescriptor &t) {
             DssPlate(t);
             t->amdx[0] = kNaN;
         },
         1, 2},
        {"NaN plate centre",
         [](TestDescriptor &t) {
             DssPlate(t);
             t->plateDec = kNaN;
         },
         1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDescriptor t(3);
        // A good description is set up first and spoil then changes one part of it, so that part
        // alone causes the failure. In the other order these calls would overwrite the axes that
        // spoil had set.
        StandardAxes(t, "-TAN");
        t.Axis(2, "VELO", 0, 1, 1);
        c.spoil(t);
        const float pixel[3] = {100, 100, 1};
        double world[3];
        EXPECT_EQ(PixelToSky(t.get(), pixel, world), c.toSky);
        // Both start from a finite value, so the check after the call fails if a NaN or an
        // infinity is written to either, whatever status comes back.
        float x = -7, y = -7;
        EXPECT_EQ(SkyToPixel(t.get(), 150.1, 30.1, &x, &y), c.toPixel);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
}

TEST(PixelSky, ZeroIncrementsGiveTheReferencePointAndNoPixel) {
    TestDescriptor t(2);
    t.Axis(0, "RA---TAN", 150, 10, 0).Axis(1, "DEC--TAN", 30, 20, 0);
    const float pixel[3] = {100, 100, 1};
    double world[3];
    // With increments of 0 every pixel falls on the reference point, which is a valid position, so
    // this direction succeeds. The way back has nothing to divide by and returns the reference
    // pixel (10, 20) with status 2.
    EXPECT_EQ(PixelToSky(t.get(), pixel, world), 0);
    EXPECT_NEAR(world[0], 150, 1e-9);
    EXPECT_NEAR(world[1], 30, 1e-9);
    float x = -7, y = -7;
    EXPECT_EQ(SkyToPixel(t.get(), 150.1, 30.1, &x, &y), 2);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST(PixelSky, PositionsOffTheSkyAndMissingPiecesFail) {
    TestDescriptor t(2);
    StandardAxes(t, "-TAN");
    float x = -7, y = -7;
    // (330, -30) is the point opposite the reference (150, 30).
    EXPECT_EQ(SkyToPixel(t.get(), 330, -30, &x, &y), 1);  // the far side of the sky
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    const float nanPixel[3] = {std::nanf(""), 10, 1};
    double world[3];
    EXPECT_EQ(PixelToSky(t.get(), nanPixel, world), 1);

    const float pixel[3] = {1, 1, 1};
    // A null descriptor or a null array is reported as status 1 and not followed.
    EXPECT_EQ(PixelToSky(nullptr, pixel, world), 1);
    EXPECT_EQ(PixelToSky(t.get(), nullptr, world), 1);
    EXPECT_EQ(PixelToSky(t.get(), pixel, nullptr), 1);
    EXPECT_EQ(SkyToPixel(nullptr, 1, 1, &x, &y), 1);
    EXPECT_EQ(SkyToPixel(t.get(), 1, 1, nullptr, &y), 1);

    // A CD matrix or a sky position needs two axes.
    TestDescriptor line(1);
    line.Axis(0, "RA---TAN", 150, 1, -0.001f);
    // Without a CD matrix a single axis still converts from pixel to world as a linear one, as
    // "one axis" in the table of axis pairs shows. SkyToPixel needs a longitude and a latitude and
    // fails at once; PixelToSky fails only after the matrix is set below, so the order of these
    // checks matters.
    EXPECT_EQ(SkyToPixel(line.get(), 150, 30, &x, &y), 1);
    line.Cd(-0.001f, 0, 0, 0.001f);
    EXPECT_EQ(PixelToSky(line.get(), pixel, world), 1);
}

namespace {

using Cards = std::vector<std::string>;

// An image of 100 x 80 pixels loaded from a file with these cards; killed with the object.
struct LoadedImage {
    // The cards go through a real file and the normal loader, so worldPath, wcs and equinox are
    // set as they are for any opened image. The load may fail; status keeps the result, and tests
    // check it for 0 before they rely on the descriptor.
    explicit LoadedImage(const Cards &cards, std::vector<long long> axes = {100, 80}) {
        const std::string path = dir.File("sky.fit");
        WriteBytes(path, MakeFits(
                             8, axes, [](long long) { return 1.0; }, cards));
        image = MakeImage();
        FString *name = MakeFString(path.c_str());
        status = LoadImageFile(name, image);
        KillFString(name);
    }
    ~LoadedImage() { KillImage(image); }
    // The destructor kills the image, so a copy would kill the same one a second time.
    LoadedImage(const LoadedImage &) = delete;
    LoadedImage &operator=(const LoadedImage &) = delete;
    ImageDescriptor *d() const { return image->descriptor; }
    // As a member, the directory is constructed before the constructor's body writes into it, and
    // it is destroyed only after KillImage has run.
    TempDir dir;
    Image *image = nullptr;
    int32_t status = -1;
};

// RA---code / DEC--code about (ra, dec) on pixel (50.5, 40), 36 arcsec pixels; extra cards
// after them.
Cards Sky(const std::string &code, double ra = 150, double dec = 30, const Cards &extra = {}) {
    // Here the code comes without its dash, unlike in StandardAxes: "TAN" gives "RA---TAN".
    Cards c = {StringCard("CTYPE1", "RA---" + code),
               StringCard("CTYPE2", "DEC--" + code),
               RealCard("CRPIX1", 50.5),
               RealCard("CRPIX2", 40),
               RealCard("CRVAL1", ra),
               RealCard("CRVAL2", dec),
               RealCard("CDELT1", -0.01),
               RealCard("CDELT2", 0.01)};
    c.insert(c.end(), extra.begin(), extra.end());
    return c;
}

// Shares the reference pixel (50.5, 40) and the increments with Sky, but the position there is
// galactic longitude 30 and latitude -5.
Cards Galactic(const Cards &extra = {}) {
    Cards c = {StringCard("CTYPE1", "GLON-CAR"), StringCard("CTYPE2", "GLAT-CAR"),
               RealCard("CRPIX1", 50.5),         RealCard("CRPIX2", 40),
               RealCard("CRVAL1", 30),           RealCard("CRVAL2", -5),
               RealCard("CDELT1", -0.01),        RealCard("CDELT2", 0.01)};
    c.insert(c.end(), extra.begin(), extra.end());
    return c;
}

const char kRefusal[] = "LoadImage: No world coordinates, wcslib refuses the header: ";

}  // namespace

// Which path each header takes, as loaded from a file; a refused header says so once.
TEST(WorldPath, TheHeaderChoosesThePath) {
    struct Case {
        const char *name;
        Cards cards;
        int16_t path;
        std::vector<long long> axes = {100, 80};
    };
    // All four elements are present, which is what the classic path asks of a CD matrix. The case
    // with only CD1_1 and CD1_2 goes to wcslib.
    const Cards cd = {RealCard("CD1_1", -0.01), RealCard("CD1_2", 0.001), RealCard("CD2_1", 0.001),
                      RealCard("CD2_2", 0.01)};
    // Many of the wcslib cases take a header that would be classic and add one thing to it, so
    // each shows a single reason for leaving the classic path. Even a PC1_1 of 1 is enough, though
    // it changes nothing in the result. The alternate cards, such as PC1_2A, do not count.
    const Case cases[] = {
        {"one of the eight with CDELT and CROTA2", Sky("TAN", 150, 30, {RealCard("CROTA2", 12)}),
         kWorldClassic},
        {"a complete CD matrix", Sky("SIN", 150, 30, cd), kWorldClassic},
        {"RA---LIN, the linear case", Sky("LIN"), kWorldClassic},
        {"RA and DEC without a code",
         {StringCard("CTYPE1", "RA"), StringCard("CTYPE2", "DEC")},
         kWorldClassic},
        {"a cube with a velocity axis",
         Plus(Sky("ARC"), {StringCard("CTYPE3", "VELO-LSR")}),
         kWorldClassic,
         {10, 10, 3}},
        {"no coordinates at all", {}, kWorldClassic},
        {"linear axes",
         {StringCard("CTYPE1", "X"), StringCard("CTYPE2", "Y"), RealCard("CROTA2", 30)},
         kWorldClassic},
        {"a lone celestial axis", {StringCard("CTYPE1", "RA---SIN")}, kWorldClassic},
        {"an alternate PC matrix",
         Sky("TAN", 150, 30,
             {RealCard("PC1_2A", 0.5), StringCard("CTYPE1A", "RA---TAN"),
              StringCard("CTYPE2A", "DEC--TAN")}),
         kWorldClassic},
        {"a projection beyond the eight", Sky("ZEA"), kWorldWcslib},
        {"a PC matrix", Sky("TAN", 150, 30, {RealCard("PC1_1", 1), RealCard("PC1_2", 0.1)}),
         kWorldWcslib},
        {"PV on one of the eight", Sky("SIN", 150, 30, {RealCard("PV2_1", 0.1)}), kWorldWcslib},
        {"NCP with a PC matrix, read by wcslib as SIN", Sky("NCP", 200, 60, {RealCard("PC1_1", 1)}),
         kWorldWcslib},
        {"LONPOLE", Sky("TAN", 150, 30, {RealCard("LONPOLE", 180)}), kWorldWcslib},
        {"LATPOLE", Sky("TAN", 150, 30, {RealCard("LATPOLE", 90)}), kWorldWcslib},
        {"SIP",
         {StringCard("CTYPE1", "RA---TAN-SIP"), StringCard("CTYPE2", "DEC--TAN-SIP"),
          RealCard("CDELT1", -0.01), RealCard("CDELT2", 0.01), IntCard("A_ORDER", 2),
          IntCard("B_ORDER", 2)},
         kWorldWcslib},
        {"a distortion card", Sky("TAN", 150, 30, {StringCard("CPDIS1", "Polynomial")}),
         kWorldNone},
        {"a detector table of the file, not there",
         Sky("TAN", 150, 30, {StringCard("D2IMDIS1", "Lookup")}), kWorldNone},
        {"galactic", Galactic(), kWorldWcslib},
        {"DEC first",
         {StringCard("CTYPE1", "DEC--TAN"), StringCard("CTYPE2", "RA---TAN")},
         kWorldWcslib},
        {"frequency first",
         {StringCard("CTYPE1", "FREQ"), StringCard("CTYPE2", "RA---TAN"),
          StringCard("CTYPE3", "DEC--TAN")},
         kWorldWcslib,
         {10, 10, 3}},
        {"helioprojective",
         {StringCard("CTYPE1", "HPLN-TAN"), StringCard("CTYPE2", "HPLT-TAN")},
         kWorldWcslib},
        {"a CD matrix on linear axes",
         Plus({StringCard("CTYPE1", "X"), StringCard("CTYPE2", "Y")}, cd), kWorldWcslib},
        // wcslib puts 1 on the diagonal of the missing row, as astropy reads it.
        {"one row of a CD matrix",
         Sky("TAN", 150, 30, {RealCard("CD1_1", -0.01), RealCard("CD1_2", 0)}), kWorldWcslib},
        {"CD of a third axis",
         Plus(Sky("TAN", 150, 30, cd), {RealCard("CD3_3", 5)}),
         kWorldWcslib,
         {10, 10, 3}},
        {"codes that differ",
         {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--SIN")},
         kWorldNone},
        {"an unknown code", Sky("XYZ"), kWorldNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, made before the load so that it catches the messages of
        // that load and no others.
        ScopedRecordingPlatform platform;
        LoadedImage f(c.cards, c.axes);
        ASSERT_EQ(f.status, 0);
        EXPECT_EQ(f.d()->worldPath, c.path);
        // The wcslib object exists exactly when the wcslib path was chosen; a classic or refused
        // image must leave the pointer null.
        EXPECT_EQ(f.d()->wcs != nullptr, c.path == kWorldWcslib);
        const std::vector<std::string> errors = platform->Errors();
        if (c.path == kWorldNone) {
            // Exactly one message is wanted, and the check has to stop the test, because errors[0]
            // is read next.
            ASSERT_EQ(errors.size(), 1u);
            // Only the fixed beginning is compared, as the rest is the reason for the refusal and
            // varies. sizeof counts the closing zero of the array, hence the - 1.
            EXPECT_EQ(errors[0].compare(0, sizeof kRefusal - 1, kRefusal), 0) << errors[0];
        } else {
            // The streamed errors[0] is evaluated only when the check fails, that is when the list
            // is not empty.
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
    }
    // A DSS plate is classic whatever else the header holds; so is a descriptor made
    // without a header.
    TestDescriptor plate(2);
    // The descriptor borrows the characters of this string, which must live and stay unchanged
    // while ClassicPathServes reads them. The pointer is set back to null below, before the string
    // goes out of scope.
    const std::string text = Card("PC1_2   =                  0.5") + Card("END");
    plate.get()->headerCards = const_cast<char *>(text.c_str());
    plate.get()->headerCardCount = 2;
    // The same two cards are judged twice: PC1_2 alone rules the classic path out, and the DSS
    // flag then overrides it. With both the cards and the flag gone the answer is classic again.
    EXPECT_EQ(ClassicPathServes(plate.get()), 0);
    plate.get()->isDss = 1;
    EXPECT_EQ(ClassicPathServes(plate.get()), 1);
    plate.get()->headerCards = nullptr;
    plate.get()->isDss = 0;
    EXPECT_EQ(ClassicPathServes(plate.get()), 1);
}

// Headers that both paths describe, over a grid reaching past the image: the classic
// digits and wcslib's agree to a few tenths of a milliarcsecond (float increments and
// pixels, and the 11-digit degree of the classic projections).
TEST(WorldPath, ClassicAndWcslibAgreeWhereBothApply) {
    const Cards cd = {RealCard("CD1_1", -0.0087), RealCard("CD1_2", 0.005),
                      RealCard("CD2_1", 0.005), RealCard("CD2_2", 0.0087)};
    struct Case {
        const char *name;
        Cards cards;
    };
    const Case cases[] = {
        {"TAN rotated", Sky("TAN", 150, 30, {RealCard("CROTA2", 12.5)})},
        {"SIN", Sky("SIN", 83.6, -35.2)},
        {"ARC with a CD matrix across RA 0", Sky("ARC", 359.8, 60.5, cd)},
        {"STG near the pole", Sky("STG", 10, 80)},
        {"NCP", Sky("NCP", 200, 60)},
        {"GLS", Sky("GLS", 150, 0)},
        {"TAN with CD", Sky("TAN", 210.5, -12.25, cd)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadedImage f(c.cards);
        ASSERT_EQ(f.status, 0);
        ASSERT_EQ(f.d()->worldPath, kWorldClassic);
        // The load chose the classic path and so made no wcslib object. The test builds one from
        // the header cards the image itself keeps, which makes both sides read the same text; the
        // object belongs to the test and is killed at the end of the case.
        WcsWorld *w = nullptr;
        std::string reason;
        ASSERT_EQ(MakeWcsWorld(f.d()->headerCards, f.d()->headerCardCount, &w, &reason), kWcsGood)
            << reason;
        double worst = 0;
        for (float x = -50; x <= 150; x += 10) {
            for (float y = -40; y <= 120; y += 10) {
                const float pixel[3] = {x, y, 1};
                // Both conversions count pixels in the same way, so x and y go to wcslib
                // unshifted. An offset of one pixel would show as 36 arcsec.
                const double p[2] = {x, y};
                double classic[3], other[2];
                ASSERT_EQ(PixelToSky(f.d(), pixel, classic), 0);
                ASSERT_EQ(WcsPixelToWorld(w, p, 2, other), kWcsGood);
                worst = std::fmax(worst, Separation(classic[0], classic[1], other[0], other[1]));
            }
        }
        EXPECT_LT(worst, 0.5 * kMas);
        KillWcsWorld(w);
    }
}

// An equatorial image on the wcslib path goes through the interface as on the classic one:
// the same values as wcslib's own, the B1950/J2000 choice, and back to the pixel.
TEST(WorldPath, WcslibPathThroughTheInterface) {
    LoadedImage f(Sky("ZEA", 150, 30, {RealCard("EQUINOX", 2000)}));
    ASSERT_EQ(f.d()->worldPath, kWorldWcslib);
    const float pixel[3] = {12, 70, 1};
    const double p[2] = {12, 70};
    double world[3], direct[2];
    ASSERT_EQ(PixelToSky(f.d(), pixel, world), 0);
    // Calls wcslib directly on the object the load made. Until an output equinox is set PixelToSky
    // must pass these values on unchanged, hence the exact comparison below.
    ASSERT_EQ(WcsPixelToWorld(f.d()->wcs, p, 2, direct), kWcsGood);
    EXPECT_EQ(world[0], direct[0]);
    EXPECT_EQ(world[1], direct[1]);
    EXPECT_EQ(world[2], 0);
    float x = 0, y = 0;
    ASSERT_EQ(SkyToPixel(f.d(), world[0], world[1], &x, &y), 0);
    EXPECT_NEAR(x, 12, 1e-4);
    EXPECT_NEAR(y, 70, 1e-4);

    f.d()->outputEquinox = 1950;
    double b1950[3];
    ASSERT_EQ(PixelToSky(f.d(), pixel, b1950), 0);
    // Converts the values from wcslib in place, so direct now holds the expected B1950 position.
    // The descriptor's own path must apply the same step after wcslib and not before it.
    J2000ToB1950(&direct[0], &direct[1]);
    EXPECT_LT(Separation(b1950[0], b1950[1], direct[0], direct[1]), 1e-6 * kMas);
    // The B1950 and J2000 conversions are inverse to 0.2 arcsec only (0.006 pixel).
    ASSERT_EQ(SkyToPixel(f.d(), b1950[0], b1950[1], &x, &y), 0);
    EXPECT_NEAR(x, 12, 0.01);
    EXPECT_NEAR(y, 70, 0.01);
    // The far side of the sky has no pixel in ZEA's antipode only; a NaN never has one.
    EXPECT_EQ(SkyToPixel(f.d(), std::nan(""), 0, &x, &y), 1);
    // x held about 12 from the call before, so the 0 was written by the failing call.
    EXPECT_EQ(x, 0);
}

// An equinox of date precesses by 50 arcsec a year: its float (2004.7322) would cost 2 mas.
// astropy 5.2.1, computed once: SkyCoord(286.4651829, -37.274882, frame=FK5(equinox=
// 'J2004.73222212716')).transform_to(FK5(equinox='J2000')), the reference pixel's position.
TEST(WorldPath, AnEquinoxOfDateIsPrecessedInFull) {
    // Written as a raw card so that all the digits of the equinox reach the header as they stand.
    const Cards ofDate = {Card("EQUINOX =     2004.73222212716 / DATE-OBS converted")};
    // The two headers describe the same projection: 180 is the default LONPOLE of a TAN image with
    // this reference point, so the card changes the path but not the position.
    const struct {
        const char *name;
        Cards cards;
        int16_t path;
    } cases[] = {
        {"classic", Sky("TAN", 286.4651829, -37.274882, ofDate), kWorldClassic},
        {"wcslib", Sky("TAN", 286.4651829, -37.274882, Plus(ofDate, {RealCard("LONPOLE", 180)})),
         kWorldWcslib},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoadedImage f(c.cards);
        ASSERT_EQ(f.status, 0);
        ASSERT_EQ(f.d()->worldPath, c.path);
        f.d()->outputEquinox = 2000;
        // The reference pixel gives CRVAL itself whatever the projection does, which leaves the
        // precession as the only thing under test.
        const float pixel[3] = {50.5f, 40, 1};
        double world[3] = {0, 0, 0};
        ASSERT_EQ(PixelToSky(f.d(), pixel, world), 0);
        // Separation is in degrees, and 3.6e6 turns it into milliarcseconds. The limit of 0.05 is
        // far below the error that a float equinox would cause.
        EXPECT_LT(Separation(world[0], world[1], 286.3853194475, -37.2823317360) * 3.6e6,
                  0.05);  // mas
        float x = 0, y = 0;
        ASSERT_EQ(SkyToPixel(f.d(), world[0], world[1], &x, &y), 0);
        EXPECT_NEAR(x, 50.5, 1e-3);
        EXPECT_NEAR(y, 40, 1e-3);
    }
}

// A galactic image shows its own frame, in degrees, until an equinox is asked for; then
// equatorial positions of that equinox, both ways.
TEST(WorldPath, GalacticPositionsTakeTheAskedEquinox) {
    LoadedImage f(Galactic({RealCard("EQUINOX", 2000)}));
    ASSERT_EQ(f.d()->worldPath, kWorldWcslib);
    // The header's EQUINOX of 2000 is not kept, because galactic coordinates have no equinox. The
    // 0 also makes ImageEquinox answer 0 when the image's own is asked for with -1.
    EXPECT_EQ(f.d()->equinox, 0);
    const float reference[3] = {50.5f, 40, 1};
    double world[3];
    ASSERT_EQ(PixelToSky(f.d(), reference, world), 0);
    EXPECT_NEAR(world[0], 30, 1e-9);
    EXPECT_NEAR(world[1], -5, 1e-9);
    EXPECT_EQ(ImageEquinox(f.d(), -1), 0);
    char text[kCoordTextSize];
    // Without a requested equinox the value is labelled with the axis's own type and written in
    // degrees. FormatAxisValue is passed in as the formatter to use.
    FormatWorldValue(f.d(), 0, world[0], "GLON-CAR", FormatAxisValue, text, sizeof text);
    EXPECT_STREQ(text, "GLON  30.0000000");
    FormatWorldValue(f.d(), 1, world[1], "GLAT-CAR", FormatAxisValue, text, sizeof text);
    EXPECT_STREQ(text, "GLAT  -5.0000000");
    const float corner[3] = {1, 80, 1};
    ASSERT_EQ(PixelToSky(f.d(), corner, world), 0);
    float x = 0, y = 0;
    ASSERT_EQ(SkyToPixel(f.d(), world[0], world[1], &x, &y), 0);
    EXPECT_NEAR(x, 1, 1e-4);
    EXPECT_NEAR(y, 80, 1e-4);

    // astropy: SkyCoord(30, -5, frame="galactic").fk5 is (285.9854188634, -4.8812376216).
    for (const float equinox : {2000.0f, 1950.0f}) {
        SCOPED_TRACE(equinox);
        // Set on the same loaded image in each round, so one descriptor serves both equinoxes
        // without a new load.
        f.d()->outputEquinox = equinox;
        ASSERT_EQ(PixelToSky(f.d(), reference, world), 0);
        double ra = 285.9854188634, dec = -4.8812376216;
        if (equinox == 1950) J2000ToB1950(&ra, &dec);
        EXPECT_LT(Separation(world[0], world[1], ra, dec), 0.01 * kMas);
        EXPECT_EQ(ImageEquinox(f.d(), equinox), equinox);
        char expected[kCoordTextSize];
        // The expected text is made with the type "RA", though the axis is still called GLON-CAR.
        // Once an equinox is asked for, the value is a right ascension and must be labelled and
        // written as one; the latitude axis is checked against "DEC" in the same way.
        FormatAxisValue(world[0], "RA", expected, sizeof expected);
        FormatWorldValue(f.d(), 0, world[0], "GLON-CAR", FormatAxisValue, text, sizeof text);
        EXPECT_STREQ(text, expected);
        FormatLatitude(world[1], "DEC", expected, sizeof expected);
        FormatWorldValue(f.d(), 1, world[1], "GLAT-CAR", FormatLatitude, text, sizeof text);
        EXPECT_STREQ(text, expected);
        // The input is now an equatorial position in the requested equinox, not a galactic one,
        // and must lead back to the reference pixel.
        ASSERT_EQ(SkyToPixel(f.d(), ra, dec, &x, &y), 0);
        EXPECT_NEAR(x, 50.5, 0.01);  // B1950 back to J2000 within 0.2 arcsec
        EXPECT_NEAR(y, 40, 0.01);
    }
    // Axes that are not celestial keep the caller's formatter and type.
    FormatWorldValue(f.d(), 2, 1500, "VELO-LSR", FormatAxisValue, text, sizeof text);
    EXPECT_STREQ(text, "VELO         1500");
}

TEST(WorldPath, RefusedHeaderHasNoCoordinates) {
    ScopedRecordingPlatform platform;
    LoadedImage f(Sky("XYZ"));
    ASSERT_EQ(f.status, 0);
    // Comparing whole lists checks both the wording and that the refusal was reported once.
    EXPECT_EQ(platform->Errors(),
              std::vector<std::string>{std::string(kRefusal) +
                                       "Unrecognized projection code (XYZ in CTYPE1)"});
    const float pixel[3] = {50.5f, 40, 1};
    double world[3] = {-1, -1, -1};
    // A refused header has its own status, and the world values are cleared to 0 instead of
    // holding the linear values that a failed classic conversion leaves. SkyToPixel answers with
    // the ordinary 1 and clears x.
    EXPECT_EQ(PixelToSky(f.d(), pixel, world), kNoWorldCoordinates);
    EXPECT_EQ(world[0], 0);
    EXPECT_EQ(world[1], 0);
    float x = -1, y = -1;
    EXPECT_EQ(SkyToPixel(f.d(), 150, 30, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(WorldDescriptionLine(f.d()), "Using no world coordinates (refused by wcslib)");
}

TEST(WorldPath, DescriptionLineNamesWhatConverts) {
    const Cards sip = {StringCard("CTYPE1", "RA---ZEA-SIP"),
                       StringCard("CTYPE2", "DEC--ZEA-SIP"),
                       RealCard("CDELT1", -0.01),
                       RealCard("CDELT2", 0.01),
                       IntCard("A_ORDER", 2),
                       RealCard("A_2_0", 1e-6),
                       IntCard("B_ORDER", 2)};
    struct Case {
        const char *name;
        Cards cards;
        const char *line;
    };
    // The standard description is the silent case and gives an empty line. A CD matrix on the
    // classic path has a line of its own, and on the wcslib path the brackets hold the projection
    // code, followed by SIP or the frame where there is one, or just "linear".
    const Case cases[] = {
        {"standard description", Sky("TAN"), ""},
        {"CD matrix",
         Sky("TAN", 150, 30,
             {RealCard("CD1_1", -0.01), RealCard("CD1_2", 0), RealCard("CD2_1", 0),
              RealCard("CD2_2", 0.01)}),
         "Using IRAF coordinates"},
        {"ZEA with SIP", sip, "Using WCS coordinates (ZEA, SIP)"},
        {"galactic", Galactic(), "Using WCS coordinates (CAR, galactic)"},
        {"linear with a CD matrix",
         {StringCard("CTYPE1", "X"), StringCard("CTYPE2", "Y"), RealCard("CD1_1", 2),
          RealCard("CD2_2", 2)},
         "Using WCS coordinates (linear)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadedImage f(c.cards);
        EXPECT_EQ(WorldDescriptionLine(f.d()), c.line);
    }
    // Only the DSS flag is set, with no axes or plate constants, so the line depends on the flag
    // alone. A null descriptor gives an empty line.
    TestDescriptor plate(2);
    plate.get()->isDss = 1;
    EXPECT_EQ(WorldDescriptionLine(plate.get()), "Using DSS coordinates");
    EXPECT_EQ(WorldDescriptionLine(nullptr), "");
}

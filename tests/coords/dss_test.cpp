#include "coords/dss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fits/fstring.h"
#include "separation.h"

namespace {

// A plate solution of the usual shape and size, written for these tests: 67.2 arcsec per
// mm, 25.28 micron pixels, small skew and distortion terms, every term in use.
struct Plate {
    double ra = (10 + 45 / 60.0 + 3.21 / 3600) * 15;
    double dec = 41 + 16 / 60.0 + 8.5 / 3600;
    double ppo[6] = {0, 0, 177500.0, 0, 0, 176800.0};
    double amdx[20] = {67.2131, 0.0026,  -0.41,  6.1e-6,  -2.2e-5, -6.0e-6, 1.5e-6,
                       2.5e-6,  -2.7e-7, 2.6e-6, -2.0e-7, -1.0e-7, 3.0e-11};
    double amdy[20] = {67.2052, -0.0031, -3.52,  -1.5e-5, 3.2e-5, 9.3e-6,  1.2e-6,
                       2.2e-6,  1.2e-7,  2.8e-6, -5.4e-8, 8.0e-8, -2.0e-11};
    float xPixelSize = 25.28f, yPixelSize = 25.28f, plateScale = 67.2f;
    float cnpix[2] = {6500, 6200};

    void ToSky(float x, float y, double *r, double *d) const {
        DssPixelToSky(xPixelSize, yPixelSize, ra, dec, ppo[2], ppo[5], amdx, amdy, x, y, r, d);
    }
    int16_t ToPixel(double r, double d, float *x, float *y) const {
        return DssSkyToPixel(plateScale, xPixelSize, yPixelSize, ra, dec, ppo[2], ppo[5], amdx,
                             amdy, r, d, x, y);
    }
};

// A plate of pure scale s (arcsec per mm) turned by theta degrees, on 25-micron pixels
// whose plate centre falls on pixel (7100, 7072) exactly.
Plate TurnedPlate(double dec, double s, double theta) {
    Plate p;
    p.dec = dec;
    p.ppo[2] = 177500;
    p.ppo[5] = 176800;
    for (double &a : p.amdx) a = 0;
    for (double &b : p.amdy) b = 0;
    const double c = std::cos(theta * M_PI / 180), sn = std::sin(theta * M_PI / 180);
    p.amdx[0] = s * c;  // xi = s (c x - sn y)
    p.amdx[1] = -s * sn;
    p.amdy[0] = s * c;  // eta = s (sn x + c y): B1 multiplies y, B2 x
    p.amdy[1] = s * sn;
    p.xPixelSize = p.yPixelSize = 25;
    p.plateScale = static_cast<float>(s);
    return p;
}

}  // namespace

// One coefficient at a time at x = 2, y = 3 mm (r2 = 13): each term multiplies the power
// it should, eta mirroring xi, and each derivative matches a central difference.
TEST(Dss, PlateModelTermsAndDerivatives) {
    const double xiTerms[13] = {2, 3, 1, 4, 6, 9, 13, 8, 12, 18, 27, 26, 338};
    const double etaTerms[13] = {3, 2, 1, 9, 6, 4, 13, 27, 18, 12, 8, 39, 507};
    const double x = 2, y = 3, h = 1e-4;
    for (int side = 0; side < 2; ++side) {
        for (int t = 0; t < 13; ++t) {
            SCOPED_TRACE(::testing::Message() << (side == 0 ? "AMDX" : "AMDY") << (t + 1));
            double a[20] = {}, b[20] = {};
            if (side == 0) a[t] = 1;
            else b[t] = 1;
            double f, g, fx, fy, gx, gy, f1, g1, f2, g2, unused;
            DssPlateModel(a, b, x, y, &f, &g, &fx, &fy, &gx, &gy);
            EXPECT_DOUBLE_EQ(side == 0 ? f : g, side == 0 ? xiTerms[t] : etaTerms[t]);
            EXPECT_EQ(side == 0 ? g : f, 0);
            DssPlateModel(a, b, x + h, y, &f1, &g1, &unused, &unused, &unused, &unused);
            DssPlateModel(a, b, x - h, y, &f2, &g2, &unused, &unused, &unused, &unused);
            EXPECT_NEAR(fx, (f1 - f2) / (2 * h), 1e-5);
            EXPECT_NEAR(gx, (g1 - g2) / (2 * h), 1e-5);
            DssPlateModel(a, b, x, y + h, &f1, &g1, &unused, &unused, &unused, &unused);
            DssPlateModel(a, b, x, y - h, &f2, &g2, &unused, &unused, &unused, &unused);
            EXPECT_NEAR(fy, (f1 - f2) / (2 * h), 1e-5);
            EXPECT_NEAR(gy, (g1 - g2) / (2 * h), 1e-5);
        }
    }
}

TEST(Dss, PlateCentreMapsToThePlatePosition) {
    const Plate p = TurnedPlate(-35.5, 67.2, 3);
    double ra = 0, dec = 0;
    p.ToSky(7100, 7072, &ra, &dec);
    EXPECT_EQ(ra, p.ra);
    EXPECT_NEAR(dec, p.dec, 1e-12);
    double xi = 1, eta = 1;
    DssStandardCoords(p.ra, p.dec, p.ra, p.dec, &xi, &eta);
    EXPECT_EQ(xi, 0);
    EXPECT_NEAR(eta, 0, 1e-9);
}

// Past the pole the arctangents of the plate formulas need the flip of the declination and
// the half turn of the RA; an inverse gnomonic projection with two-argument arctangents
// needs none, so it serves as the independent expectation.
TEST(Dss, ImageAcrossThePoleAgreesWithTheGnomonicProjection) {
    const Plate p = TurnedPlate(89, 67.2, 0);
    const double r = M_PI / 180;
    const double sin0 = std::sin(p.dec * r), cos0 = std::cos(p.dec * r);
    int beyondPole = 0;
    for (float x = 7100 - 3000; x <= 7100 + 3000; x += 250) {
        for (float y = 7072 - 3000; y <= 7072 + 6000; y += 250) {
            double ra = 0, dec = 0;
            p.ToSky(x, y, &ra, &dec);
            const double xi = (p.ppo[2] - x * 25.0) / 1000 * 67.2 / 3600 * r;
            const double eta = (y * 25.0 - p.ppo[5]) / 1000 * 67.2 / 3600 * r;
            const double d = cos0 - eta * sin0;
            const double raWant = p.ra + std::atan2(xi, d) / r;
            const double decWant = std::atan2(sin0 + eta * cos0, std::hypot(xi, d)) / r;
            EXPECT_LT(Separation(ra, dec, raWant, decWant), 1e-9) << x << " " << y;
            if (d < 0) ++beyondPole;
        }
    }
    EXPECT_GT(beyondPole, 100);
}

// Every pixel of an image-sized grid, to the sky and back, returns within a hundredth of a
// pixel, also on a plate that holds the pole.
TEST(Dss, SkyToPixelInvertsPixelToSkyOverAnImage) {
    Plate polar = Plate();
    polar.dec = 89.85;  // the pole lies 8 mm north of the centre, inside the image
    const Plate plates[] = {Plate(), polar};
    for (const Plate &p : plates) {
        SCOPED_TRACE(::testing::Message() << "plate at Dec " << p.dec);
        double worst = 0;
        for (int py = 1; py <= 1400; py += 47) {
            for (int px = 1; px <= 1400; px += 53) {
                const float x = static_cast<float>(p.cnpix[0] + px - 0.5);
                const float y = static_cast<float>(p.cnpix[1] + py - 0.5);
                double ra = 0, dec = 0;
                p.ToSky(x, y, &ra, &dec);
                float x2 = 0, y2 = 0;
                ASSERT_EQ(p.ToPixel(ra, dec, &x2, &y2), 0);
                worst = std::fmax(worst, std::fmax(std::fabs(x2 - x), std::fabs(y2 - y)));
            }
        }
        EXPECT_LT(worst, 0.01);
    }
}

TEST(Dss, SkyToPixelStatuses) {
    const Plate p;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double ra, dec;
        int16_t rc;
    };
    const Case cases[] = {
        // Gnomonic coordinates of the far hemisphere are those of the opposite point, which
        // lies on the plate itself: no pixel, rather than a false one.
        {"antipode of the plate centre", p.ra + 180, -p.dec, 1},
        {"90 degrees from the centre", p.ra, p.dec - 90, 1},
        {"not a number", nan, p.dec, 1},
        {"infinite", p.ra, std::numeric_limits<double>::infinity(), 1},
        {"on the plate", p.ra + 0.5, p.dec - 0.3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float x = 0, y = 0;
        EXPECT_EQ(p.ToPixel(c.ra, c.dec, &x, &y), c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(x, kDssNoPixel);
            EXPECT_EQ(y, kDssNoPixel);
        }
    }
    // Far off the plate but on its side of the sky: a finite estimate, never "no pixel".
    float x = 0, y = 0;
    EXPECT_NE(p.ToPixel(p.ra + 60, p.dec - 20, &x, &y), 1);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

// A plate solution with every coefficient 0 has a zero Jacobian: the iteration stops at its
// first estimate (the standard coordinates over the plate scale) with status 2.
TEST(Dss, DegeneratePlateGivesTheFirstEstimateAndStatusTwo) {
    Plate p;
    for (double &a : p.amdx) a = 0;
    for (double &b : p.amdy) b = 0;
    float x = 0, y = 0;
    const double ra = p.ra + 0.1, dec = p.dec + 0.1;
    EXPECT_EQ(p.ToPixel(ra, dec, &x, &y), 2);
    double xi, eta;
    DssStandardCoords(p.ra, p.dec, ra, dec, &xi, &eta);
    EXPECT_FLOAT_EQ(x, static_cast<float>((p.ppo[2] - 1000 * xi / p.plateScale) / p.xPixelSize));
    EXPECT_FLOAT_EQ(y, static_cast<float>((1000 * eta / p.plateScale + p.ppo[5]) / p.yPixelSize));

    // No plate scale either: the estimate is the plate centre.
    p.plateScale = 0;
    EXPECT_EQ(p.ToPixel(ra, dec, &x, &y), 2);
    EXPECT_FLOAT_EQ(x, static_cast<float>(p.ppo[2] / p.xPixelSize));
    EXPECT_FLOAT_EQ(y, static_cast<float>(p.ppo[5] / p.yPixelSize));
}

TEST(Dss, MissingScaleOrPixelSize) {
    Plate p;
    float x0 = 0, y0 = 0, x = 0, y = 0;
    ASSERT_EQ(p.ToPixel(p.ra + 0.2, p.dec + 0.1, &x0, &y0), 0);
    // The plate scale only seeds the iteration.
    p.plateScale = 0;
    EXPECT_EQ(p.ToPixel(p.ra + 0.2, p.dec + 0.1, &x, &y), 0);
    EXPECT_NEAR(x, x0, 0.01);
    EXPECT_NEAR(y, y0, 0.01);
    // A zero pixel size cannot give pixels on that axis: 0 there, status 2, no infinity.
    p = Plate();
    p.xPixelSize = 0;
    EXPECT_EQ(p.ToPixel(p.ra + 0.2, p.dec + 0.1, &x, &y), 2);
    EXPECT_EQ(x, 0);
    EXPECT_TRUE(std::isfinite(y));
}

TEST(Dss, EquivalentArcDescribesTheImageCentre) {
    const Plate p = TurnedPlate(30, 67.2, 5);
    FString *ctype1 = MakeFString("unknown");
    FString *ctype2 = MakeFString("DEC--TAN");
    FString *const ctype[2] = {ctype1, ctype2};
    float cdelt[2] = {0, 0}, crpix[2] = {0, 0}, crota[2] = {9, 9};
    double crval[2] = {0, 0};
    const float cnpix[2] = {6589, 6672};
    DssEquivalentArc(p.xPixelSize, p.yPixelSize, p.ra, p.dec, p.ppo, p.amdx, p.amdy, cnpix, 1023,
                     800, p.plateScale, ctype, cdelt, crpix, crota, crval);
    EXPECT_STREQ(FStringText(ctype1), "RA---ARC");
    EXPECT_STREQ(FStringText(ctype2), "DEC--ARC");
    EXPECT_EQ(crpix[0], 511);  // 1023 / 2, truncated
    EXPECT_EQ(crpix[1], 400);
    double ra = 0, dec = 0;
    p.ToSky(6589 + 511 - 0.5f, 6672 + 400 - 0.5f, &ra, &dec);
    EXPECT_EQ(crval[0], ra);
    EXPECT_EQ(crval[1], dec);
    EXPECT_EQ(crota[0], 0);
    EXPECT_NEAR(crota[1], 5, 0.01);
    // 67.2 arcsec/mm x 0.025 mm: RA falls as the plate x rises.
    const double scale = 67.2 * 0.025 / 3600;
    EXPECT_NEAR(cdelt[0], -scale, scale * 1e-3);
    EXPECT_NEAR(cdelt[1], scale, scale * 1e-3);
    KillFString(ctype1);
    KillFString(ctype2);
}

TEST(Dss, EquivalentArcOfADegeneratePlateIsFinite) {
    Plate p;
    for (double &a : p.amdx) a = 0;
    for (double &b : p.amdy) b = 0;
    FString *const ctype[2] = {nullptr, nullptr};
    float cdelt[2], crpix[2], crota[2];
    double crval[2];
    DssEquivalentArc(p.xPixelSize, p.yPixelSize, p.ra, p.dec, p.ppo, p.amdx, p.amdy, p.cnpix, 100,
                     100, p.plateScale, ctype, cdelt, crpix, crota, crval);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::isfinite(cdelt[i]) && std::isfinite(crota[i]) && std::isfinite(crval[i]));
        EXPECT_EQ(cdelt[i], 0);  // every pixel is the plate centre: no increment
    }
}

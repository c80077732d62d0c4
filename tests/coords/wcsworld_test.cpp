/*
 * Checks coordinate descriptions made from FITS header cards against astropy's values, hand-worked
 * geometry and their own inverse. Cards are joined into header text, MakeWcsWorld turns the text
 * into a description or into a status with a reason, and the conversions then run on that
 * description, from pixel to world and in several tests back again. Sky results are mostly
 * compared as an angle, pixels by their difference. The World wrapper owns a description for one
 * scope, and its status has to be checked before its pointer or summary is used. The tests share
 * constant helpers but no mutable state, so they can run in any order.
 */
#include "coords/wcsworld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "separation.h"
#include "support/fits_fixture.h"
#include "support/hdu_fixture.h"
#include "support/test_numbers.h"

namespace {

using Cards = std::vector<std::string>;

// The header text of an image of 100 x 100 (x 1 ...) pixels with these cards, END last.
std::string HeaderText(const Cards &cards, int naxis = 2) {
    // The text is a run of cards without line ends, and callers divide its size by 80 to count
    // them. The count therefore includes the NAXIS cards and END. A helper returning a card of
    // another length would shift the cards after it.
    std::string text = IntCard("NAXIS", naxis);
    for (int i = 1; i <= naxis; ++i) text += IntCard("NAXIS" + std::to_string(i), 100);
    for (const std::string &c : cards) text += c;
    return text + Card("END");
}

// A description made from cards, killed with the object.
struct World {
    // The constructor asserts nothing, so that tests of refused headers can use it too: status and
    // reason are kept for the caller to judge. The text dies at the end of the constructor while
    // the description lives on, so the description must not point into it.
    explicit World(const Cards &cards, int naxis = 2) {
        const std::string text = HeaderText(cards, naxis);
        status = MakeWcsWorld(text.data(), static_cast<int32_t>(text.size() / 80), &world, &reason);
    }
    // After a refusal the pointer is null and is passed on as it is; RefusedHeadersSayWhy checks
    // that KillWcsWorld takes a null.
    ~World() { KillWcsWorld(world); }
    // A copy would hold the same pointer, and the two destructors would kill one description
    // twice.
    World(const World &) = delete;
    World &operator=(const World &) = delete;
    // The result is dereferenced unchecked, so call this after status has been found to be
    // kWcsGood.
    const WcsSummary &summary() const { return *WcsSummaryOf(world); }
    WcsWorld *world = nullptr;
    std::string reason;
    int16_t status = -1;
};

// RA---code / DEC--code about (ra, dec) on pixel (50, 40), 3 arcminute pixels.
Cards Celestial(const std::string &code, double ra = 150, double dec = 30,
                const Cards &extra = {}) {
    // The prefixes are five characters long, so a code of three letters fills the eight of a CTYPE
    // value. CDELT1 is negative, so longitude grows towards smaller x: pixel 10 lies (10 - 50) x
    // -0.05 = 2 degrees along the first axis, before projection.
    Cards c = {StringCard("CTYPE1", "RA---" + code),
               StringCard("CTYPE2", "DEC--" + code),
               RealCard("CRPIX1", 50),
               RealCard("CRPIX2", 40),
               RealCard("CRVAL1", ra),
               RealCard("CRVAL2", dec),
               RealCard("CDELT1", -0.05),
               RealCard("CDELT2", 0.05)};
    // The extra cards go last on purpose. When a keyword occurs twice the later card counts, which
    // is how a test replaces a default: "zero increment" adds CDELT1 = 0 behind the -0.05 set here
    // and expects a singular matrix.
    c.insert(c.end(), extra.begin(), extra.end());
    return c;
}

// The first list is taken by value, so the caller's own list keeps its length and can be the base
// of several cases.
Cards Joined(Cards a, const Cards &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Reference values from astropy 5.2.1 (Debian's python3-astropy on wcslib 7.12), computed
// once for the same headers: WCS(header).all_pix2world([[x, y]], 1). For SIP astropy uses
// its own polynomial code. Values are world[0], world[1] of axes 1 and 2.
TEST(WcsWorld, AgreesWithAstropyForEachFeature) {
    // Pixels count from 1, as in FITS. The expected w1 and w2 follow the order of the header's
    // axes and not longitude before latitude, so with DEC first w1 is the declination.
    struct Case {
        const char *name;
        Cards cards;
        double x, y, w1, w2;
    };
    // Pixel (95, 3) is offset from CRPIX by u = 45, v = -37. The A terms add 0.405 + 0.1665 +
    // 0.06845 = 0.640 pixel to u, the B terms -0.06075 - 0.333 + 0.1369 = -0.257 to v, and the CD
    // matrix is applied after that.
    const Cards sip = {StringCard("CTYPE1", "RA---TAN-SIP"),
                       StringCard("CTYPE2", "DEC--TAN-SIP"),
                       RealCard("CRPIX1", 50),
                       RealCard("CRPIX2", 40),
                       RealCard("CRVAL1", 150),
                       RealCard("CRVAL2", 30),
                       RealCard("CD1_1", -2e-4),
                       RealCard("CD1_2", 1e-5),
                       RealCard("CD2_1", 1e-5),
                       RealCard("CD2_2", 2e-4),
                       IntCard("A_ORDER", 2),
                       RealCard("A_2_0", 2e-4),
                       RealCard("A_1_1", -1e-4),
                       RealCard("A_0_2", 5e-5),
                       IntCard("B_ORDER", 2),
                       RealCard("B_2_0", -3e-5),
                       RealCard("B_1_1", 2e-4),
                       RealCard("B_0_2", 1e-4)};
    // Here the polynomial works on degrees after the matrix, unlike SIP. PV1_1 and PV2_1 of 1 pass
    // the coordinate through and the other terms bend it: at x = 95 the first coordinate is 45 x
    // -2e-4 = -0.009, and PV1_4 adds 0.05 x 0.009^2 = 4.05e-6 degree, about 15 milliarcseconds.
    const Cards tpv = {StringCard("CTYPE1", "RA---TPV"),
                       StringCard("CTYPE2", "DEC--TPV"),
                       RealCard("CRPIX1", 50),
                       RealCard("CRPIX2", 40),
                       RealCard("CRVAL1", 150),
                       RealCard("CRVAL2", 30),
                       RealCard("CD1_1", -2e-4),
                       RealCard("CD1_2", 0),
                       RealCard("CD2_1", 0),
                       RealCard("CD2_2", 2e-4),
                       RealCard("PV1_0", 0),
                       RealCard("PV1_1", 1),
                       RealCard("PV1_2", 0),
                       RealCard("PV1_4", 0.05),
                       RealCard("PV1_7", -0.3),
                       RealCard("PV2_0", 0),
                       RealCard("PV2_1", 1),
                       RealCard("PV2_2", 0),
                       RealCard("PV2_5", 0.02),
                       RealCard("PV2_9", 0.4)};
    // Cosine and sine of 30 degrees, applied to the pixel offset before CDELT. The offset (-40,
    // 50) becomes (-59.64, 23.30), which the increments turn into 2.98 and 1.17 degrees on the
    // projection plane.
    const Cards pcRotation = {RealCard("PC1_1", 0.8660254037844386), RealCard("PC1_2", -0.5),
                              RealCard("PC2_1", 0.5), RealCard("PC2_2", 0.8660254037844386)};
    // The expected values are galactic as well: WcsPixelToWorld answers in the header's own frame,
    // and going to the equator is a separate step, tested with FrameToEquatorial.
    const Cards galactic = {StringCard("CTYPE1", "GLON-TAN"), StringCard("CTYPE2", "GLAT-TAN"),
                            RealCard("CRPIX1", 50),           RealCard("CRPIX2", 40),
                            RealCard("CRVAL1", 30),           RealCard("CRVAL2", -5),
                            RealCard("CDELT1", -0.05),        RealCard("CDELT2", 0.05)};
    // The header is in arcseconds but the results are in degrees. By hand, ignoring the
    // projection: the offset (-40, 50) x 2 = (-80, 100), turned by 10 degrees, is (-96.15, 84.59);
    // adding CRVAL gives (3.85, -115.41) arcsec, or (0.00107, -0.03206) degree.
    const Cards helio = {StringCard("CTYPE1", "HPLN-TAN"),
                         StringCard("CTYPE2", "HPLT-TAN"),
                         StringCard("CUNIT1", "arcsec"),
                         StringCard("CUNIT2", "arcsec"),
                         RealCard("CRPIX1", 50),
                         RealCard("CRPIX2", 40),
                         RealCard("CRVAL1", 100),
                         RealCard("CRVAL2", -200),
                         RealCard("CDELT1", 2),
                         RealCard("CDELT2", 2),
                         RealCard("CROTA2", 10)};
    // CROTA2 turns linear solar axes too, once they are a celestial pair.
    Cards helioLinear = helio;
    // The indices rely on the two CTYPE cards coming first in helio. Without a projection code the
    // axes are linear, yet they still have to be recognised as a pair for CROTA2 to apply.
    helioLinear[0] = StringCard("CTYPE1", "HPLN");
    helioLinear[1] = StringCard("CTYPE2", "HPLT");
    const Cards decFirst = {StringCard("CTYPE1", "DEC--TAN"), StringCard("CTYPE2", "RA---TAN"),
                            RealCard("CRPIX1", 50),           RealCard("CRPIX2", 40),
                            RealCard("CRVAL1", 30),           RealCard("CRVAL2", 150),
                            RealCard("CDELT1", 0.05),         RealCard("CDELT2", -0.05)};
    // Some values can be checked by eye. For MER, CEA and HPX the longitude is CRVAL1 + (x - 50) x
    // -0.05, so MER at x = 1 gives 45 + 2.45 = 47.45. PV2_m cards belong to the latitude axis,
    // which is axis 2 in Celestial.
    const Case cases[] = {
        {"ZEA", Celestial("ZEA"), 10, 90, 152.370578503179, 32.479115494130},
        {"AZP with PV2_1 and PV2_2",
         Celestial("AZP", 150, 30, {RealCard("PV2_1", 2), RealCard("PV2_2", 30)}), 70, 20,
         148.851928605173, 29.126468116324},
        {"SZP",
         Celestial("SZP", 150, 30,
                   {RealCard("PV2_1", 1.5), RealCard("PV2_2", 60), RealCard("PV2_3", 45)}),
         80, 65, 148.228065831748, 31.246739778475},
        {"ZPN",
         Celestial("ZPN", 150, 30,
                   {RealCard("PV2_1", 1), RealCard("PV2_2", 0), RealCard("PV2_3", -0.2)}),
         5, 75, 152.646391301188, 31.724417348359},
        {"AIR", Celestial("AIR", 150, 30, {RealCard("PV2_1", 45)}), 12, 33, 152.273225050325,
         29.616449969092},
        {"SFL", Celestial("SFL", 45, 0), 90, 10, 42.999314415018, -1.500000000000},
        {"CAR off the equator", Celestial("CAR", 45, 40), 90, 10, 42.446006723385, 38.471348247176},
        {"MER", Celestial("MER", 45, 0), 1, 99, 47.450000000000, 2.948697487687},
        {"CEA with PV2_1", Celestial("CEA", 45, 0, {RealCard("PV2_1", 0.5)}), 20, 77,
         46.500000000000, 0.925040186448},
        {"COP with PV2_1", Celestial("COP", 150, 30, {RealCard("PV2_1", 45)}), 30, 60,
         151.166414669089, 30.994811576368},
        {"COE", Celestial("COE", 150, 30, {RealCard("PV2_1", -30), RealCard("PV2_2", 10)}), 30, 60,
         151.183998406619, 30.979496364881},
        {"BON", Celestial("BON", 150, 30, {RealCard("PV2_1", 45)}), 90, 5, 147.730129190234,
         28.210961770990},
        {"PCO", Celestial("PCO"), 95, 12, 147.437699321638, 28.575918180605},
        {"AIT", Celestial("AIT", 0, 0), 3, 3, 2.350960375003, -1.849983051873},
        {"MOL", Celestial("MOL", 0, 0), 99, 70, 357.278267798956, 1.350522390655},
        {"HPX", Celestial("HPX", 0, 0), 20, 97, 1.500000000000, 2.419874490010},
        {"XPH", Celestial("XPH", 0, 90), 20, 97, 328.965517241379, 86.801877249935},
        {"TSC", Celestial("TSC", 0, 0), 60, 12, 359.363406424036, -1.781850673848},
        {"PC rotation by 30 degrees", Celestial("TAN", 150, 30, pcRotation), 10, 90,
         153.479995374142, 31.118096000691},
        {"LONPOLE 0 on TAN", Celestial("TAN", 150, 30, {RealCard("LONPOLE", 0)}), 10, 90,
         147.748506602231, 27.483464844527},
        {"LATPOLE picks the southern pole of an oblique CAR",
         Celestial("CAR", 150, 30, {RealCard("LATPOLE", -90)}), 10, 90, 147.747661476211,
         27.480345951165},
        {"FK4 with EQUINOX 1950",
         Celestial("TAN", 150, 30, {StringCard("RADESYS", "FK4"), RealCard("EQUINOX", 1950)}), 10,
         90, 152.367733443185, 32.476243881230},
        {"SIP of order 2", sip, 95, 3, 149.989030473317, 29.993004574900},
        {"TPV", tpv, 95, 3, 149.989613398725, 29.992600684685},
        {"galactic TAN", galactic, 10, 90, 31.999193104816, -2.500064003185},
        {"helioprojective in arcsec with CROTA2", helio, 10, 90, 0.001069600553, -0.032058630865},
        {"linear helioprojective axes with CROTA2", helioLinear, 10, 90, 0.001069600553,
         -0.032058633031},
        {"DEC first", decFirst, 10, 90, 27.971890896486, 147.172574351865},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.cards);
        // A failed ASSERT returns from the whole test, so the cases after it do not run. It is
        // used here because the calls below need a description; World's destructor still runs on
        // that return.
        ASSERT_EQ(w.status, kWcsGood) << w.reason;
        const double pixel[2] = {c.x, c.y};
        double out[2] = {0, 0};
        ASSERT_EQ(WcsPixelToWorld(w.world, pixel, 2, out), kWcsGood);
        // The summary counts axes from 0, so 1 means that longitude is on the header's second
        // axis. Both the result and the expected pair then have to be exchanged, as Separation
        // takes longitude first.
        const bool swapped = w.summary().lng == 1;
        // An angle is compared because single coordinates mislead: longitudes 0 and 360 are one
        // place, and at the XPH case's latitude of 86.8 a degree of longitude is only about 0.056
        // degree on the sky.
        EXPECT_LT(swapped ? Separation(out[1], out[0], c.w2, c.w1)
                          : Separation(out[0], out[1], c.w1, c.w2),
                  0.01 * kMas);
    }
}

// A spectral axis between the celestial ones: astropy gives 152.367733443185, 1.402e9 Hz,
// 32.476243881230 at pixel (10, 3, 90). The inverse takes the position with the spectral
// axis at its reference value.
TEST(WcsWorld, FrequencyAxisBetweenRaAndDec) {
    // The middle axis is linear and independent of the sky: 1.4e9 + (3 - 1) x 1e6 = 1.402e9. Axes
    // 1 and 3 must still be paired for the projection although they are not neighbours.
    World w({StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "FREQ"),
             StringCard("CTYPE3", "DEC--TAN"), RealCard("CRPIX1", 50), RealCard("CRPIX2", 1),
             RealCard("CRPIX3", 40), RealCard("CRVAL1", 150), RealCard("CRVAL2", 1.4e9),
             RealCard("CRVAL3", 30), RealCard("CDELT1", -0.05), RealCard("CDELT2", 1e6),
             RealCard("CDELT3", 0.05)},
            3);
    ASSERT_EQ(w.status, kWcsGood) << w.reason;
    EXPECT_EQ(w.summary().lng, 0);
    EXPECT_EQ(w.summary().lat, 2);
    const double pixel[3] = {10, 3, 90};
    double out[3] = {0, 0, 0};
    ASSERT_EQ(WcsPixelToWorld(w.world, pixel, 3, out), kWcsGood);
    EXPECT_LT(Separation(out[0], out[2], 152.367733443185, 32.476243881230), 0.01 * kMas);
    EXPECT_NEAR(out[1], 1.402e9, 1e-3);
    double back[3] = {0, 0, 0};
    // The sky goes in as longitude and latitude, but the pixel comes back in the header's axis
    // order, with one value per axis.
    ASSERT_EQ(WcsSkyToPixel(w.world, out[0], out[2], back, 3), kWcsGood);
    EXPECT_NEAR(back[0], 10, 1e-9);
    // This is CRPIX2, not the 3 that went in above: the sky position carries no frequency.
    EXPECT_NEAR(back[1], 1, 1e-9);
    EXPECT_NEAR(back[2], 90, 1e-9);
}

// Cases worked by hand, each against a header without the feature.
TEST(WcsWorld, CasesWorkedByHand) {
    {
        SCOPED_TRACE("CAR on the equator is linear in both axes");
        // The reference has to lie on the equator for this. In the astropy table, CAR about (45,
        // 40) at pixel (90, 10) would read (43, 38.5) if it were linear, but gives (42.446,
        // 38.471).
        World w(Celestial("CAR", 0, 0));
        ASSERT_EQ(w.status, kWcsGood) << w.reason;
        const double pixel[2] = {10, 90};  // 40 pixels east-west, 50 north
        double out[2];
        ASSERT_EQ(WcsPixelToWorld(w.world, pixel, 2, out), kWcsGood);
        EXPECT_NEAR(out[0], 2.0, 1e-12);  // (10 - 50) x -0.05
        EXPECT_NEAR(out[1], 2.5, 1e-12);
    }
    {
        // PC turns the pixel offset (1, 0) by 90 degrees to (0, 1): due north of the
        // reference by one increment, which TAN puts at latitude atan(0.05 degrees).
        SCOPED_TRACE("a pure rotation of the PC matrix");
        World w(Celestial("TAN", 0, 0,
                          {RealCard("PC1_1", 0), RealCard("PC1_2", -1), RealCard("PC2_1", 1),
                           RealCard("PC2_2", 0)}));
        ASSERT_EQ(w.status, kWcsGood) << w.reason;
        const double pixel[2] = {51, 40};
        double out[2];
        ASSERT_EQ(WcsPixelToWorld(w.world, pixel, 2, out), kWcsGood);
        // Longitude 0 may be returned as 0 or as 360; adding a turn and reducing brings both to 0.
        EXPECT_NEAR(std::fmod(out[0] + 360, 360), 0, 1e-12);
        EXPECT_NEAR(out[1], std::atan(0.05 * M_PI / 180) * 180 / M_PI, 1e-12);
    }
    {
        // A_2_0 = a moves the pixel (50 + u, 40) to 50 + u + a u^2 before the matrix.
        SCOPED_TRACE("SIP with a single coefficient");
        World plain(Celestial("TAN"));
        // B_ORDER stands without coefficients, so the second axis gets a polynomial that moves
        // nothing, and the whole shift is along x.
        World sip({StringCard("CTYPE1", "RA---TAN-SIP"), StringCard("CTYPE2", "DEC--TAN-SIP"),
                   RealCard("CRPIX1", 50), RealCard("CRPIX2", 40), RealCard("CRVAL1", 150),
                   RealCard("CRVAL2", 30), RealCard("CDELT1", -0.05), RealCard("CDELT2", 0.05),
                   IntCard("A_ORDER", 2), RealCard("A_2_0", 0.001), IntCard("B_ORDER", 2)});
        ASSERT_EQ(sip.status, kWcsGood) << sip.reason;
        // Offsets on both sides of the reference, because a square moves both the same way: u =
        // -40 turns pixel 10 into 11.6 (0.001 x 1600), and u = 45 turns 95 into 97.025.
        for (double u : {-40.0, -3.0, 7.5, 45.0}) {
            const double at[2] = {50 + u, 40}, moved[2] = {50 + u + 0.001 * u * u, 40};
            double a[2], b[2];
            ASSERT_EQ(WcsPixelToWorld(sip.world, at, 2, a), kWcsGood);
            ASSERT_EQ(WcsPixelToWorld(plain.world, moved, 2, b), kWcsGood);
            EXPECT_LT(Separation(a[0], a[1], b[0], b[1]), 1e-6 * kMas) << u;
            double back[2];
            // The header has no inverse coefficients (AP, BP), so the way back must undo the
            // forward polynomial itself, and to a millionth of a pixel.
            ASSERT_EQ(WcsSkyToPixel(sip.world, a[0], a[1], back, 2), kWcsGood);
            EXPECT_NEAR(back[0], at[0], 1e-6) << u;
            EXPECT_NEAR(back[1], at[1], 1e-6) << u;
        }
    }
    {
        // With LONPOLE 0 in place of the default 180 the sky turns half a turn about the
        // reference point: pixel offset d reads what -d reads without it.
        SCOPED_TRACE("LONPOLE flips the image about the reference");
        World plain(Celestial("TAN")), flipped(Celestial("TAN", 150, 30, {RealCard("LONPOLE", 0)}));
        ASSERT_EQ(flipped.status, kWcsGood) << flipped.reason;
        // Offsets (-40, 50) and (40, -50) from the reference (50, 40). The second pixel has y =
        // -10, outside the image, which does not matter: the conversion is not limited to the
        // range of NAXIS.
        const double at[2] = {10, 90}, mirrored[2] = {90, -10};
        double a[2], b[2];
        ASSERT_EQ(WcsPixelToWorld(flipped.world, at, 2, a), kWcsGood);
        ASSERT_EQ(WcsPixelToWorld(plain.world, mirrored, 2, b), kWcsGood);
        EXPECT_LT(Separation(a[0], a[1], b[0], b[1]), 1e-6 * kMas);
    }
}

// The defining points of the frames: the galactic pole lies at FK5 (192.8594812,
// 27.1282512); the ecliptic's longitude 90 at RA 90 and Dec the obliquity, 84381.448 arcsec
// at J2000; the origins of both. The other galactic positions are astropy's
// SkyCoord(l, b, frame="galactic").fk5.
TEST(WcsWorld, FramesToTheEquatorAndBack) {
    // These summaries are filled in by hand: the frame conversions take a summary and need no
    // description. Fields not set here stay zero.
    WcsSummary galactic = {};
    galactic.frame = kFrameGalactic;
    WcsSummary ecliptic = {};
    ecliptic.frame = kFrameEcliptic;
    ecliptic.equinox = 2000;
    WcsSummary helio = {};
    helio.frame = kFrameHelioprojective;
    struct Case {
        const char *name;
        const WcsSummary *frame;
        double lng, lat, ra, dec;
    };
    const double obliquity = 84381.448 / 3600;
    // At a pole the longitude is arbitrary, hence the 77 and the 10. The ecliptic pole lies at
    // declination 90 - 23.4393 = 66.5607, at RA 270, opposite the RA of longitude 90.
    const Case cases[] = {
        {"galactic pole", &galactic, 77, 90, 192.8594812065348, 27.12825118085622},
        {"galactic centre", &galactic, 0, 0, 266.4049962340, -28.9361724034},
        {"galactic 30, -5", &galactic, 30, -5, 285.9854188634, -4.8812376216},
        {"galactic 123, 45", &galactic, 123, 45, 192.7026136411, 72.1281682352},
        {"ecliptic origin", &ecliptic, 0, 0, 0, 0},
        {"ecliptic longitude 90", &ecliptic, 90, 0, 90, obliquity},
        {"ecliptic pole", &ecliptic, 10, 90, 270, 90 - obliquity},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lng = c.lng, lat = c.lat;
        // Both conversions overwrite their arguments and return an equinox, or 0 when there is no
        // conversion. After this line lng and lat hold RA and Dec, which is what the call below
        // starts from.
        ASSERT_EQ(FrameToEquatorial(*c.frame, &lng, &lat), 2000.0f);
        EXPECT_LT(Separation(lng, lat, c.ra, c.dec), 0.01 * kMas);
        ASSERT_GT(EquatorialToFrame(*c.frame, &lng, &lat), 0);
        // The comparison has to be by angle here, since the way back from a pole may return a
        // different longitude than the one that went in.
        EXPECT_LT(Separation(lng, lat, c.lng, c.lat), 1e-6 * kMas);
    }
    double lng = 12, lat = 34;
    // The helioprojective frame has no conversion to the equator. Both calls must return 0 and
    // leave the numbers alone, so one pair of variables serves both and is compared exactly.
    EXPECT_EQ(FrameToEquatorial(helio, &lng, &lat), 0);
    EXPECT_EQ(EquatorialToFrame(helio, &lng, &lat), 0);
    EXPECT_EQ(lng, 12);
    EXPECT_EQ(lat, 34);
}

// Reads the summary alone and converts nothing, so several cases leave out CRPIX, CRVAL or CDELT.
// An expected equinox of 0 means that none applies to the frame, and an empty string means no
// projection or no distortion.
TEST(WcsWorld, SummaryNamesTheFrameEquinoxProjectionAndDistortion) {
    struct Case {
        const char *name;
        Cards cards;
        int16_t frame;
        float equinox;
        const char *projection, *distortion;
    };
    const Cards tanSip = {StringCard("CTYPE1", "RA---TAN-SIP"),
                          StringCard("CTYPE2", "DEC--TAN-SIP"),
                          RealCard("CDELT1", -1e-4),
                          RealCard("CDELT2", 1e-4),
                          IntCard("A_ORDER", 2),
                          RealCard("A_2_0", 1e-6),
                          IntCard("B_ORDER", 2)};
    // When no card gives the equinox it follows the frame: 1950 for FK4 and FK4-NO-E, 2000 for
    // FK5, ICRS and the ecliptic. The galactic case has an EQUINOX of 2000 and still expects 0,
    // because that frame does not depend on one.
    const Case cases[] = {
        {"ICRS without EQUINOX counts as J2000",
         Celestial("ZEA", 150, 30, {StringCard("RADESYS", "ICRS")}), kFrameEquatorial, 2000, "ZEA",
         ""},
        {"no RADESYS nor EQUINOX: ICRS", Celestial("ZEA"), kFrameEquatorial, 2000, "ZEA", ""},
        {"FK5 without EQUINOX", Celestial("SFL", 150, 0, {StringCard("RADESYS", "FK5")}),
         kFrameEquatorial, 2000, "SFL", ""},
        {"FK4 without EQUINOX", Celestial("TAN", 150, 30, {StringCard("RADESYS", "FK4")}),
         kFrameEquatorial, 1950, "TAN", ""},
        {"FK4-NO-E", Celestial("TAN", 150, 30, {StringCard("RADESYS", "FK4-NO-E")}),
         kFrameEquatorial, 1950, "TAN", ""},
        {"EQUINOX 1950 alone", Celestial("TAN", 150, 30, {RealCard("EQUINOX", 1950)}),
         kFrameEquatorial, 1950, "TAN", ""},
        {"EPOCH for EQUINOX", Celestial("TAN", 150, 30, {RealCard("EPOCH", 1950)}),
         kFrameEquatorial, 1950, "TAN", ""},
        {"NCP read as SIN", Celestial("NCP"), kFrameEquatorial, 2000, "SIN", ""},
        {"SIP", tanSip, kFrameEquatorial, 2000, "TAN", "SIP"},
        {"galactic",
         {StringCard("CTYPE1", "GLON-CAR"), StringCard("CTYPE2", "GLAT-CAR"),
          RealCard("EQUINOX", 2000)},
         kFrameGalactic,
         0,
         "CAR",
         ""},
        {"ecliptic",
         {StringCard("CTYPE1", "ELON-SIN"), StringCard("CTYPE2", "ELAT-SIN")},
         kFrameEcliptic,
         2000,
         "SIN",
         ""},
        {"helioprojective",
         {StringCard("CTYPE1", "HPLN-TAN"), StringCard("CTYPE2", "HPLT-TAN")},
         kFrameHelioprojective,
         0,
         "TAN",
         ""},
        {"no celestial axes",
         {StringCard("CTYPE1", "FREQ"), StringCard("CTYPE2", "VRAD")},
         kFrameNone,
         0,
         "",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.cards);
        ASSERT_EQ(w.status, kWcsGood) << w.reason;
        EXPECT_EQ(w.summary().frame, c.frame);
        EXPECT_EQ(w.summary().equinox, c.equinox);
        // EXPECT_STREQ tells an empty string from a null pointer, so a missing name has to be ""
        // and not null.
        EXPECT_STREQ(w.summary().projection, c.projection);
        EXPECT_STREQ(w.summary().distortion, c.distortion);
        // The celestial cases here have longitude on the first axis, index 0; without celestial
        // axes the index is -1, which must not be used to address a value.
        EXPECT_EQ(w.summary().lng, c.frame == kFrameNone ? -1 : 0);
    }
}

// A refused header must give the status, a null description and a readable reason. The reason is
// compared as a whole, so a change of wording fails here too.
TEST(WcsWorld, RefusedHeadersSayWhy) {
    struct Case {
        const char *name;
        Cards cards;
        const char *reason;
    };
    // The first two cases are singular in different ways: the CD matrix of ones has determinant 1
    // x 1 - 1 x 1 = 0, while a CDELT1 of 0 wipes out the first row. AZP with PV2_1 = -1 is absurd
    // because that projection scales by PV2_1 + 1.
    const Case cases[] = {
        {"singular matrix that wcsset lets through",
         Celestial("TAN", 150, 30,
                   {RealCard("CD1_1", 1), RealCard("CD1_2", 1), RealCard("CD2_1", 1),
                    RealCard("CD2_2", 1)}),
         "Linear transformation matrix is singular"},
        {"zero increment", Celestial("TAN", 150, 30, {RealCard("CDELT1", 0)}),
         "Linear transformation matrix is singular"},
        {"unknown projection code", Celestial("XYZ"),
         "Unrecognized projection code (XYZ in CTYPE1)"},
        {"NaN increment", Celestial("TAN", 150, 30, {Card("CDELT1  =                  NaN")}),
         "rejected CDELT1: a floating-point value was expected."},
        {"absurd PV", Celestial("AZP", 150, 30, {RealCard("PV2_1", -1)}),
         "Invalid parameter value"},
        {"projections that differ",
         {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--SIN")},
         "Inconsistent projection types (expected DEC--TAN, got DEC--SIN in CTYPE2)"},
        {"half a celestial pair",
         {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "FREQ")},
         "Unmatched celestial axes"},
        {"lookup table without its parameters",
         {StringCard("CTYPE1", "WAVE-TAB")},
         "Invalid tabular parameters"},
        {"lookup table",
         {StringCard("CTYPE1", "WAVE-TAB"), StringCard("PS1_0", "WCS-TAB"),
          StringCard("PS1_1", "COORDS")},
         "coordinate lookup tables (-TAB) are not read"},
        {"lookup-table distortion without its table",
         Celestial("TAN", 150, 30, {StringCard("CPDIS1", "Lookup"), Card("DP1     = 'EXTVER: 1'")}),
         "CPDIS1: the file has no table WCSDVARR 1"},
        {"sequent lookup-table distortion",
         Celestial("TAN", 150, 30, {StringCard("CQDIS1", "Lookup")}),
         "lookup tables as sequent distortions (CQDIS) are not read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.cards);
        EXPECT_EQ(w.status, kWcsRefused);
        EXPECT_EQ(w.world, nullptr);
        EXPECT_EQ(w.reason, c.reason);
    }
    // A rejected card of an alternate description leaves the primary one alone.
    World alternate(
        Celestial("TAN", 150, 30,
                  {Card("CDELT1A =                  NaN"), StringCard("CTYPE1A", "RA---TAN"),
                   StringCard("CTYPE2A", "DEC--TAN")}));
    EXPECT_EQ(alternate.status, kWcsGood) << alternate.reason;
    // Nor does a rejected error estimate or axis name, which no conversion reads.
    World plain(Celestial("TAN"));
    // The types are wrong on purpose: text where the two error estimates need numbers, and a
    // number where the axis name needs text.
    World estimates(Celestial("TAN", 150, 30,
                              {StringCard("CRDER1", "nan"), StringCard("CSYER2", "nan"),
                               RealCard("CNAME1", 3)}));
    ASSERT_EQ(estimates.status, kWcsGood) << estimates.reason;
    const double pixel[2] = {7, 90};
    double want[2] = {0, 0}, got[2] = {0, 0};
    ASSERT_EQ(WcsPixelToWorld(plain.world, pixel, 2, want), kWcsGood);
    ASSERT_EQ(WcsPixelToWorld(estimates.world, pixel, 2, got), kWcsGood);
    // Exact equality is meant: ignoring those cards leaves the same arithmetic on the same
    // numbers, so not even the last bit may differ.
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    WcsWorld *none = nullptr;
    std::string reason;
    // Zero cards are refused like any other header that cannot be used, with the out pointer left
    // null.
    EXPECT_EQ(MakeWcsWorld("", 0, &none, &reason), kWcsRefused);
    EXPECT_EQ(none, nullptr);
    KillWcsWorld(nullptr);
}

namespace {

// A table of length[0] x length[1] values value(i, j), stored as the file's floats are.
WcsLookupTable Table(const char *extname, int extver, int n1, int n2, std::vector<double> place,
                     double (*value)(int i, int j)) {
    // The six numbers of place are CRPIX, CRVAL and CDELT, two of each, axis 1 first: {1, 0.5, 5,
    // 0, 10, 8} means CRPIX (1, 0.5), CRVAL (5, 0) and CDELT (10, 8). They are indexed without a
    // check, so fewer than six would read past the end.
    WcsLookupTable t;
    t.extname = extname;
    t.extver = extver;
    t.length[0] = n1;
    t.length[1] = n2;
    for (int k = 0; k < 2; ++k) {
        t.crpix[k] = place[k];
        t.crval[k] = place[2 + k];
        t.cdelt[k] = place[4 + k];
    }
    // The first index runs fastest, as in a FITS array, so value(i, j) lands at i + j x n1: in a 5
    // x 4 table value(2, 1) is element 7. Both indices count from 0, unlike FITS pixels.
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) t.values.push_back(static_cast<float>(value(i, j)));
    return t;
}

}  // namespace

// HST's distortions as lookup tables (a detector-to-image table of axis 1 and prior
// tables of both axes, beside SIP). Reference values from astropy 5.2.1, computed once:
// the same header and tables written to a file, WCS(hdul[1].header, fobj=hdul)
// .all_pix2world([[x, y]], 1); the last pixels lie off the tables, which hold their edge.
TEST(WcsWorld, LookupTableDistortionsAgreeWithAstropy) {
    const Cards cards = LookupDistortedSkyCards();
    // Entry k, counted from 1, belongs to pixel CRVAL + (k - CRPIX) x CDELT. The last table thus
    // has its columns at x = 5, 15, 25, 35, 45 and its rows at y = 4, 12, 20, 28. The D2IMARR
    // values repeat -0.02, 0, 0.02, -0.01, 0.01. The lambdas capture nothing, so they can be
    // passed as plain function pointers.
    const std::vector<WcsLookupTable> tables = {
        Table("D2IMARR", 1, 40, 1, {0, 0, 0, 0, 1, 1},
              [](int i, int) { return 0.01 * ((i * 7) % 5 - 2); }),
        Table("WCSDVARR", 1, 5, 4, {0, 0, 0, 0, 10, 10},
              [](int i, int j) { return 0.05 * i - 0.03 * j + 0.01 * i * j; }),
        Table("WCSDVARR", 2, 5, 4, {1, 0.5, 5, 0, 10, 8},
              [](int i, int j) { return -0.04 * i + 0.02 * j * j; }),
    };
    const std::string text = HeaderText(cards);
    const int32_t count = static_cast<int32_t>(text.size() / 80);
    // Asks the header which tables it refers to, by extension name and version, so that a caller
    // can fetch them before making the description.
    const std::vector<WcsTableName> named = WcsLookupTablesNamed(text.data(), count);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].extname + std::to_string(named[0].extver), "D2IMARR1");
    EXPECT_EQ(named[2].extname + std::to_string(named[2].extver), "WCSDVARR2");
    WcsWorld *world = nullptr;
    std::string reason;
    ASSERT_EQ(MakeWcsWorld(text.data(), count, tables, &world, &reason), kWcsGood) << reason;
    World sipAlone(cards);  // the tables' cards without the tables
    EXPECT_EQ(sipAlone.status, kWcsRefused);
    struct Case {
        double x, y, ra, dec;
    };
    const Case cases[] = {
        {1, 1, 150.0020838234, 29.9983557131},       {40, 30, 149.9978866993, 30.0016512161},
        {20.5, 15.5, 149.9999912340, 30.0000020994}, {7.25, 22.75, 150.0016145058, 30.0006064784},
        {33.6, 4.2, 149.9983334803, 29.9989906743},  {-3, 35, 150.0029448149, 30.0017352997},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const double pixel[2] = {c.x, c.y};
        double sky[2] = {0, 0}, back[2] = {0, 0};
        ASSERT_EQ(WcsPixelToWorld(world, pixel, 2, sky), kWcsGood);
        // Separation is in degrees, so this is a limit of 1e-5 arcsecond. The expected values have
        // ten decimals, which rounds them by at most about 2e-7 arcsecond, well below it.
        EXPECT_LT(Separation(sky[0], sky[1], c.ra, c.dec) * 3600, 1e-5);
        ASSERT_EQ(WcsSkyToPixel(world, sky[0], sky[1], back, 2), kWcsGood);
        EXPECT_NEAR(back[0], c.x, 1e-6);
        EXPECT_NEAR(back[1], c.y, 1e-6);
    }
    // Killed by hand because this description is not in a World, and before the variable is reused
    // as the out pointer of the calls below.
    KillWcsWorld(world);
    // A table that cannot place its values refuses the header, naming it.
    std::vector<WcsLookupTable> flat = tables;
    // Placing a pixel in the table divides by CDELT, so a zero there leaves its entry undefined.
    flat[2].cdelt[1] = 0;
    EXPECT_EQ(MakeWcsWorld(text.data(), count, flat, &world, &reason), kWcsRefused);
    EXPECT_EQ(reason, "CPDIS2: table WCSDVARR 2: CDELT2, CRPIX or CRVAL is 0 or not a number");
    std::vector<WcsLookupTable> cut = tables;
    // The table now has 39 values for a declared 40 x 1. The mismatch has to be caught when the
    // description is made, before a lookup could read past the end.
    cut[0].values.pop_back();
    EXPECT_EQ(MakeWcsWorld(text.data(), count, cut, &world, &reason), kWcsRefused);
    EXPECT_EQ(reason, "D2IMDIS1: table D2IMARR 1: its size does not match its values");
    // The variable still held the address of the killed description before the refused calls, so a
    // null here shows that a refusal clears it and leaves no dangling pointer.
    EXPECT_EQ(world, nullptr);
}

// A lookup table (-TAB) lives in an extension that is not read: a tabular axis beside the
// sky leaves the sky as it is, and its own value unknown; tables of the sky itself are refused.
TEST(WcsWorld, ATabularAxisBesideTheSkyLeavesItsPositions) {
    // PS3_0 and PV3_1 name the extension and its version, PS3_1 the column holding the
    // coordinates.
    const Cards time = {StringCard("CTYPE3", "TIME-TAB"),
                        StringCard("PS3_0", "WCS-TABLE"),
                        IntCard("PV3_1", 1),
                        StringCard("PS3_1", "coordinates"),
                        IntCard("PV3_3", 1),
                        RealCard("CRVAL3", 1),
                        RealCard("CRPIX3", 1),
                        RealCard("CDELT3", 1)};
    World plain(Celestial("TAN"), 3);
    // Both headers have three axes and differ only in the cards of the third, so any difference in
    // the sky values would come from the tabular axis.
    World tabular(Joined(Celestial("TAN"), time), 3);
    ASSERT_EQ(plain.status, kWcsGood) << plain.reason;
    ASSERT_EQ(tabular.status, kWcsGood) << tabular.reason;
    const double pixel[3] = {7, 90, 1};
    double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
    ASSERT_EQ(WcsPixelToWorld(plain.world, pixel, 3, want), kWcsGood);
    ASSERT_EQ(WcsPixelToWorld(tabular.world, pixel, 3, got), kWcsGood);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    // The conversion as a whole succeeds, so the unknown value is marked by NaN; a zero could be
    // taken for a real time.
    EXPECT_TRUE(std::isnan(got[2]));

    World sky({StringCard("CTYPE1", "RA---TAB"), StringCard("CTYPE2", "DEC--TAB"),
               StringCard("PS1_0", "WCS-TABLE"), StringCard("PS1_1", "coordinates"),
               StringCard("PS2_0", "WCS-TABLE"), StringCard("PS2_1", "coordinates")});
    EXPECT_EQ(sky.status, kWcsRefused);
    EXPECT_EQ(sky.reason, "coordinate lookup tables (-TAB) are not read");
}

// Pixel to sky and back over a grid of 12 x 12 pixels for every projection wcslib knows,
// with parameters where a projection needs them; pixels off the projection are skipped.
// Increments of 2 degrees make the grid span 200 degrees, past most boundaries; the cubes
// take 0.8 degree, as wcslib maps the left edge of their layout onto its right end, and PAR 1.5, as its
// boundary meridian reads back as -180. CSC's inverse is itself an approximation (0.014 pixel
// here, 40 arcseconds).
TEST(WcsWorld, PixelToSkyAndBackOverAGridForEveryProjection) {
    // The tolerance is in pixels and the increment in degrees per pixel. Cases that leave out the
    // last value take its default of 2.
    struct Case {
        const char *code;
        double ra, dec;
        Cards pv;
        double tolerance, increment = 2;
    };
    // XPH is centred on the pole, and the conic projections and BON take their standard latitude
    // from PV2_1. The tolerance of 1e-6 pixel is loosened for CSC alone.
    const Case cases[] = {
        {"AZP", 150, 30, {RealCard("PV2_1", 2), RealCard("PV2_2", 30)}, 1e-6},
        {"SZP",
         150,
         30,
         {RealCard("PV2_1", 1.5), RealCard("PV2_2", 60), RealCard("PV2_3", 45)},
         1e-6},
        {"TAN", 150, 30, {}, 1e-6},
        {"STG", 150, 30, {}, 1e-6},
        {"SIN", 150, 30, {RealCard("PV2_1", 0.1)}, 1e-6},
        {"ARC", 150, 30, {}, 1e-6},
        {"ZPN", 150, 30, {RealCard("PV2_1", 1), RealCard("PV2_3", -0.2)}, 1e-6},
        {"ZEA", 150, 30, {}, 1e-6},
        {"AIR", 150, 30, {RealCard("PV2_1", 45)}, 1e-6},
        {"CYP", 45, 0, {RealCard("PV2_1", 1), RealCard("PV2_2", 0.7)}, 1e-6},
        {"CEA", 45, 0, {RealCard("PV2_1", 0.5)}, 1e-6},
        {"CAR", 45, 40, {}, 1e-6},
        {"MER", 45, 0, {}, 1e-6},
        {"SFL", 45, 0, {}, 1e-6},
        {"PAR", 0, 0, {}, 1e-6, 1.5},
        {"MOL", 0, 0, {}, 1e-6},
        {"AIT", 0, 0, {}, 1e-6},
        {"COP", 150, 30, {RealCard("PV2_1", 45)}, 1e-6},
        {"COE", 150, 30, {RealCard("PV2_1", -30), RealCard("PV2_2", 10)}, 1e-6},
        {"COD", 150, 30, {RealCard("PV2_1", 45), RealCard("PV2_2", 10)}, 1e-6},
        {"COO", 150, 30, {RealCard("PV2_1", 45), RealCard("PV2_2", 10)}, 1e-6},
        {"BON", 150, 30, {RealCard("PV2_1", 45)}, 1e-6},
        {"PCO", 150, 30, {}, 1e-6},
        {"TSC", 0, 0, {}, 1e-6, 0.8},
        {"QSC", 0, 0, {}, 1e-6, 0.8},
        {"CSC", 0, 0, {}, 0.02, 0.8},
        {"HPX", 0, 0, {}, 1e-6},
        {"XPH", 0, 90, {}, 1e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The increments are joined last so that they replace the 0.05 which Celestial has already
        // written.
        World w(Joined(Celestial(c.code, c.ra, c.dec, c.pv),
                       {RealCard("CDELT1", -c.increment), RealCard("CDELT2", c.increment)}));
        ASSERT_EQ(w.status, kWcsGood) << w.reason;
        // Counts the pixels that have a sky position. Without it a projection that failed
        // everywhere would be skipped throughout and pass with a worst error of 0.
        int inside = 0;
        double worst = 0;
        // The steps are 1, 10, ... 100, twelve per axis and 144 pixels in all. The values are
        // whole numbers, so the sum in x stays exact.
        for (double x = 1; x <= 100; x += 9) {
            for (double y = 1; y <= 100; y += 9) {
                const double pixel[2] = {x, y};
                double out[2], back[2];
                if (WcsPixelToWorld(w.world, pixel, 2, out) != kWcsGood) continue;
                ++inside;
                // A failure forward is allowed, but a position that was found must lead back to a
                // pixel.
                ASSERT_EQ(WcsSkyToPixel(w.world, out[0], out[1], back, 2), kWcsGood)
                    << x << " " << y;
                worst = std::fmax(worst, std::fmax(std::fabs(back[0] - x), std::fabs(back[1] - y)));
            }
        }
        EXPECT_GT(inside, 20);
        EXPECT_LT(worst, c.tolerance);
    }
}

// Positions with no counterpart are an ordinary result, kWcsOutside, on a description that is
// itself good. The sky position (330, -30) is the point exactly opposite the reference (150, 30).
TEST(WcsWorld, PositionsWithoutCounterpartFail) {
    World w(Celestial("TAN"));
    ASSERT_EQ(w.status, kWcsGood);
    double pixel[2] = {-1, -1};
    // The far hemisphere does not project in TAN.
    EXPECT_EQ(WcsSkyToPixel(w.world, 330, -30, pixel, 2), kWcsOutside);
    // The array started at -1, so the zeros show that a failed call writes its output instead of
    // leaving old values.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(WcsSkyToPixel(w.world, std::nan(""), 30, pixel, 2), kWcsOutside);
    World ait(Celestial("AIT", 0, 0));
    // The offset comes to about 50000 degrees on the projection plane, far beyond the ellipse that
    // holds the whole sky in AIT.
    const double off[2] = {1e6, 1e6};
    double out[2];
    EXPECT_EQ(WcsPixelToWorld(ait.world, off, 2, out), kWcsOutside);
}

// Covers a description without a celestial pair, and calls whose number of values differs from its
// number of axes: too few are filled in and too many are answered with 0.
TEST(WcsWorld, AxesWithoutSkyAreLinearAndHaveNoSkyPosition) {
    World w({StringCard("CTYPE1", "FREQ"), RealCard("CRPIX1", 10), RealCard("CRVAL1", 1e9),
             RealCard("CDELT1", 1e6), RealCard("CRVAL2", 7), RealCard("CRPIX2", 3)});
    ASSERT_EQ(w.status, kWcsGood) << w.reason;
    // Axis 2 takes its reference pixel when not given; a third value lies beyond the
    // description's two axes.
    const double one[1] = {60};
    double out[3] = {-1, -1, -1};
    ASSERT_EQ(WcsPixelToWorld(w.world, one, 1, out), kWcsGood);
    // 1e9 + (60 - 10) x 1e6, whole numbers that a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(out[0], 1.05e9);
    const double three[3] = {60, 5, 9};
    ASSERT_EQ(WcsPixelToWorld(w.world, three, 3, out), kWcsGood);
    // 7 + (5 - 3) x 1: the header has no CDELT2, and the increment is then 1.
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 0);
    double back[2] = {-1, -1};
    // There is no longitude or latitude axis to put the position on, so the result is the same
    // status as for a point off the projection.
    EXPECT_EQ(WcsSkyToPixel(w.world, 150, 30, back, 2), kWcsOutside);
}

// Cards that crash wcspih itself (found by fuzzing): they never reach it, and the rest of
// the header is read as if they were not there.
TEST(WcsWorld, CardsThatBreakTheParserReadAsAbsent) {
    const Cards tan = Celestial("TAN");
    struct Case {
        const char *name;
        Cards cards;
        int16_t status;
        const char *reason;
    };
    // The cards belong to alternate A and have text where a number is due. Three hundred of them
    // make the parser's report of rejected cards long, and the primary description must still come
    // through.
    Cards manyRejected = tan;
    for (int i = 0; i < 300; ++i)
        manyRejected.push_back(Card("CDELT1A = 'not a number at all, and long'"));
    // An empty reason goes with the accepted headers: a card that is passed over is not reported.
    // The limit of 99 axes comes from the eight characters of a keyword, where CTYPE leaves room
    // for two digits and the letter of an alternate.
    const Case cases[] = {
        {"an unclosed string", Joined(tan, {Card("CUNIT1  = 'deg")}), kWcsGood, ""},
        {"a SIP coefficient that is no number", Joined(tan, {Card("AP_2_0  = -0.0002 x")}),
         kWcsGood, ""},
        {"a SIP coefficient that is logical", Joined(tan, {Card("A_2_0   =                    T")}),
         kWcsGood, ""},
        {"a lone plate keyword",
         {Card("CNPIX2  =                    8")},
         kWcsRefused,
         "the header has no primary description"},
        {"a name without its equals sign", Joined(tan, {Card("AP_2_0  _ORD  = 3")}), kWcsGood, ""},
        {"a long report of rejected alternates", manyRejected, kWcsGood, ""},
        {"NAXIS beyond what a keyword can number",
         {Card("NAXIS   =               100000")},
         kWcsRefused,
         "more than 99 axes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The text is put together here and not by HeaderText, which would set a NAXIS of its own
        // in front of the one in the last case.
        std::string text;
        for (const std::string &card : c.cards) text += card;
        text += Card("END");
        WcsWorld *w = nullptr;
        std::string reason;
        EXPECT_EQ(MakeWcsWorld(text.data(), static_cast<int32_t>(text.size() / 80), &w, &reason),
                  c.status);
        EXPECT_EQ(reason, c.reason);
        // Null for the refused cases and a description for the others; both may be passed.
        KillWcsWorld(w);
    }
}

// nebulite --readout: the control panel's lines and the log line for a pixel of a file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fits_fixture.h"
#include "support/run_program.h"

namespace {

// A B1950 image of 20 x 10 pixels of value 20 y + x, blank at 77, the reference point
// (150, 30) on pixel (6, 4), 3.6 arcsec pixels.
std::vector<std::string> SkyCards() {
    // The negative CDELT1 makes right ascension fall as x grows. BLANK names the stored value that
    // marks a pixel without data; SkyImage writes it to one pixel.
    return {IntCard("BLANK", -32768),
            StringCard("CTYPE1", "RA---TAN"),
            StringCard("CTYPE2", "DEC--TAN"),
            RealCard("CRVAL1", 150),
            RealCard("CRVAL2", 30),
            RealCard("CRPIX1", 6),
            RealCard("CRPIX2", 4),
            RealCard("CDELT1", -0.001),
            RealCard("CDELT2", 0.001),
            RealCard("EQUINOX", 1950)};
}

// Index 77 is 3 * 20 + 17, so the blank falls on column 17 of row 3 counted from 0, which is pixel
// (18, 4) on the command line. The file lives as long as the caller's TempDir.
std::string SkyImage(const TempDir &dir) {
    const std::string path = dir.File("sky.fit");
    WriteBytes(path,
               MakeFits(
                   16, {20, 10}, [](long long i) { return i == 77 ? -32768 : i; }, SkyCards()));
    return path;
}

// Puts --readout in front of the arguments, so the cases list just what follows it and can place
// options before or after X, Y and FILE.
ProgramResult RunReadout(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"--readout"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(NEBULITE_EXE, all);
}

}  // namespace

// The coordinates expected below are astropy's (wcslib's) for the same header:
// WCS(header).all_pix2world([[x, y]], 1), as hours and degrees; the J2000 ones its FK4 to
// FK5 conversion within 0.2 arcsec (the fixed rotation here ignores the epoch).
TEST(ReadoutForm, PixelReadoutAndLogLine) {
    TempDir dir;
    const std::string sky = SkyImage(dir);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *out;
    };
    // Pixel (6, 4) has index 3 * 20 + 5 = 65, its value in the texts. The blank pixel, 12 columns
    // to the right, still has a position: 12 * 0.001 / cos 30 = 0.013856 degrees, or 3.3255 s,
    // before 10h, which gives 09 59 56.6745. The log line needs a valid value, the coordinates
    // just a pixel on the image.
    const Case cases[] = {
        {"reference pixel",
         {"6", "4", sky},
         "Pixel (6,4)\n"
         "value=65.000000\n"
         "Equinox 1950.000000\n"
         "RA  10 00  0.0000\n"
         "DEC  30 00  0.000\n"
         "(      6,      4,   1) RA  10 00  0.0000,DEC  30 00  0.000, B1950,65.0000,sky.fit\n"},
        {"shown in J2000",
         {"6", "4", sky, "--equinox", "2000"},
         "Pixel (6,4)\n"
         "value=65.000000\n"
         "Equinox 2000.000000\n"
         "RA  10 02 52.7327\n"
         "DEC  29 45 29.230\n"
         "(      6,      4,   1) RA  10 02 52.7327,DEC  29 45 29.230, J2000,65.0000,sky.fit\n"},
        {"the image's own, asked for",
         {"--equinox", "image", "6", "4", sky},
         "Pixel (6,4)\n"
         "value=65.000000\n"
         "Equinox 1950.000000\n"
         "RA  10 00  0.0000\n"
         "DEC  30 00  0.000\n"
         "(      6,      4,   1) RA  10 00  0.0000,DEC  30 00  0.000, B1950,65.0000,sky.fit\n"},
        {"blank pixel: not logged",
         {"18", "4", sky},
         "Pixel (18,4)\n"
         "pixel blanked\n"
         "Equinox 1950.000000\n"
         "RA  09 59 56.6745\n"
         "DEC  29 59 59.997\n"},
        {"off the image: no coordinates, not logged",
         {"21", "4", sky},
         "Pixel (21,4)\n"
         "invalid pixel\n"
         "Equinox 1950.000000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult r = RunReadout(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // Blank and invalid pixels are answers, not errors: they too end with status 0 and nothing
        // on standard error.
        EXPECT_EQ(r.err, "");
    }
}

// 40000 does not fit a signed 16-bit integer, whose limit is 32767, so a column or plane number
// narrowed on the way would give another pixel or none.
TEST(ReadoutForm, ColumnsAndPlanesPastSixteenBits) {
    TempDir dir;
    const std::string wide = dir.File("wide.fit"), deep = dir.File("deep.fit");
    WriteBytes(wide, MakeFits(32, {40000, 2}, [](long long i) { return double(i); }));
    // The range of every plane given: otherwise that of the first plane is the image's.
    WriteBytes(deep, MakeFits(32, {2, 2, 40000}, [](long long i) { return double(i); },
                              {RealCard("DATAMAX", 200000.0), RealCard("DATAMIN", 0.0)}));
    // The pixels hold their own index, so the value proves which one was read: the last of 40000 x
    // 2 is 79999, and the last of 2 x 2 x 40000 is 159999.
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *lines;  // the first two
    } cases[] = {
        {"the last column", {"40000", "2", wide}, "Pixel (40000,2)\nvalue=79999.000000\n"},
        {"the last plane",
         {"2", "2", deep, "--plane", "40000"},
         "Pixel (2,2)\nvalue=159999.000000\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult r = RunReadout(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares just the start of the output; the coordinate and log lines after it are not at
        // issue here.
        EXPECT_EQ(r.out.substr(0, std::string(c.lines).size()), c.lines);
    }
}

TEST(ReadoutForm, CubePlaneAndPointFit) {
    TempDir dir;
    const std::string cube = dir.File("cube.fit");
    // A source at (9.3, 5.6) counted from 0 on plane 2, a cut-off paraboloid; zeros elsewhere.
    WriteBytes(cube,
               MakeFits(-32, {16, 12, 3},
                        [](long long i) {
                            // Splits the running index into column, row and plane, each counted
                            // from 0, so p == 1 is the plane that --plane 2 selects.
                            const long long x = i % 16, y = (i / 16) % 12, p = i / (16 * 12);
                            if (p != 1) return 0.0;
                            // The peak is 10 at the centre and the paraboloid reaches zero
                            // sqrt(10), about 3.16 pixels, away; fmax keeps it from going negative
                            // beyond that.
                            return std::fmax(0, 10 - (x - 9.3) * (x - 9.3) - (y - 5.6) * (y - 5.6));
                        },
                        {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
                         StringCard("CTYPE3", "VELO-LSR"), RealCard("CRVAL1", 150),
                         RealCard("CRVAL2", 30), RealCard("CRVAL3", 1500), RealCard("CRPIX1", 10),
                         RealCard("CRPIX2", 7), RealCard("CRPIX3", 1), RealCard("CDELT1", -0.001),
                         RealCard("CDELT2", 0.001), RealCard("CDELT3", 250),
                         RealCard("EQUINOX", 2000)}));
    // The fit starts from pixel (10, 6), less than one pixel from the source in x and in y. The
    // source at (9.3, 5.6) from 0 is (10.3, 6.6) from 1, as printed. The third axis gives 1500 +
    // 250 * (2 - 1) = 1750 for plane 2, and the value is read near the peak of 10.
    ProgramResult fitted = RunReadout({"10", "6", cube, "--plane", "2", "--fit"});
    EXPECT_EQ(fitted.status, 0);
    EXPECT_EQ(fitted.err, "");
    // The 5-digit constants of the fit put it 5e-5 pixel past 10.3: astropy's RA there
    // (59.9169 s at 10.3 exactly) comes out one in the last digit lower.
    EXPECT_EQ(
        fitted.out,
        "( 10.30,  6.60)\n"
        "value=9.999966\n"
        "Equinox 2000.000000\n"
        "RA  09 59 59.9168\n"
        "DEC  29 59 58.560\n"
        "VELO         1750\n"
        "fitted\n"
        "(  10.30,   6.60,   2) RA  09 59 59.9168,DEC  29 59 58.560, J2000,9.99996,cube.fit\n");

    // On a plane of zeros the fit fails: a beep, nothing logged.
    ProgramResult failed = RunReadout({"10", "6", cube, "--fit"});
    // A fit that fails does not fail the program. The readout falls back to the pixel that was
    // asked for, on plane 1 since no --plane is given: its row is one below the reference row 7,
    // so the declination is 3.6 arcsec under 30 degrees, 29 59 56.400.
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(failed.out,
              "Pixel (10,6)\n"
              "value=0.000000\n"
              "Equinox 2000.000000\n"
              "RA  10 00  0.0000\n"
              "DEC  29 59 56.400\n"
              "VELO         1500\n"
              "fit failed!\n");
}

// A CD matrix as the loader takes it, with no IRAF keywords. The coordinates are astropy's
// for the same header with the CD values rounded to float, as they are stored (pixel (1, 1)
// falls on 57.13095 s and is left out: its last digit is a coin toss).
TEST(ReadoutForm, CdMatrix) {
    TempDir dir;
    const std::string path = dir.File("cd.fit");
    // The reference pixel (512.5, 480.25) lies far outside the 10 x 10 image, as in a cutout from
    // a larger one. The long lever arm makes an error in the matrix, its small off-diagonal terms
    // included, visible in the printed digits.
    WriteBytes(path, MakeFits(8, {10, 10}, [](long long i) { return i; },
                              {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
                               RealCard("CRVAL1", 150.1), RealCard("CRVAL2", 2.3),
                               RealCard("CRPIX1", 512.5), RealCard("CRPIX2", 480.25),
                               RealCard("CD1_1", -2.8e-4), RealCard("CD1_2", 1.1e-5),
                               RealCard("CD2_1", 1.3e-5), RealCard("CD2_2", 2.79e-4),
                               RealCard("EQUINOX", 2000)}));
    struct Case {
        const char *x, *y, *ra, *dec;
    };
    // For pixel (5, 3) the offsets are -507.5 and -477.25, so CD2_1 and CD2_2 give 1.3e-5 * -507.5
    // + 2.79e-4 * -477.25 = -0.13975 degrees. Added to 2.3 that is about 02 09 36.9; the curvature
    // of the projection accounts for the rest.
    const Case cases[] = {{"5", "3", "RA  10 00 56.8673", "DEC  02 09 36.878"},
                          {"10", "10", "RA  10 00 56.5496", "DEC  02 09 44.143"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        ProgramResult r = RunReadout({c.x, c.y, path});
        EXPECT_EQ(r.status, 0);
        // The line ends on both sides make this match whole lines of the panel, not the log line,
        // where a comma separates the two coordinates.
        EXPECT_NE(r.out.find(std::string("\n") + c.ra + "\n" + c.dec + "\n"), std::string::npos)
            << r.out;
    }
}

// A DSS plate whose centre falls on image pixel (101, 73): the plate model gives the plate
// centre there, whatever the equivalent description says.
TEST(ReadoutForm, DssPlateCentre) {
    TempDir dir;
    const std::string path = dir.File("plate.fit");
    std::vector<std::string> cards = {StringCard("PLTLABEL", "SJ01234"),
                                      IntCard("CNPIX1", 7000),
                                      IntCard("CNPIX2", 7000),
                                      RealCard("XPIXELSZ", 25),
                                      RealCard("YPIXELSZ", 25),
                                      RealCard("PLTSCALE", 67.2),
                                      RealCard("EQUINOX", 2000),
                                      IntCard("PLTRAH", 10),
                                      IntCard("PLTRAM", 45),
                                      RealCard("PLTRAS", 3.21),
                                      StringCard("PLTDECSN", "+"),
                                      IntCard("PLTDECD", 41),
                                      IntCard("PLTDECM", 16),
                                      RealCard("PLTDECS", 8.5),
                                      RealCard("OBJCTX", 100),
                                      RealCard("OBJCTY", 70),
                                      StringCard("OBJCTRA", "10 45 03.21"),
                                      StringCard("OBJCTDEC", "+41 16 08.5")};
    // The third and sixth values are the plate centre in microns. With 25 micron pixels and the
    // corner at 7000, pixel (101, 73) has its middle at (7000 + 101 - 0.5) * 25 = 177512.5 and
    // (7000 + 73 - 0.5) * 25 = 176812.5. The offset from the centre is zero there, so the expected
    // position is that of the PLTRA and PLTDEC cards.
    const double ppo[6] = {0, 0, 177512.5, 0, 0, 176812.5};
    for (int i = 0; i < 6; ++i) cards.push_back(RealCard("PPO" + std::to_string(i + 1), ppo[i]));
    for (int i = 1; i <= 13; ++i) {
        // Just the first coefficient of each polynomial is set, to the plate scale, which leaves a
        // linear plate model without distortion terms.
        cards.push_back(RealCard("AMDX" + std::to_string(i), i == 1 ? 67.2 : 0));
        cards.push_back(RealCard("AMDY" + std::to_string(i), i == 1 ? 67.2 : 0));
    }
    // The value is the column counted from 0, the same in every row, so pixel (101, 73) reads 100.
    WriteBytes(path, MakeFits(
                         16, {200, 150}, [](long long i) { return i % 200; }, cards));
    ProgramResult r = RunReadout({"101", "73", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "Pixel (101,73)\n"
        "value=100.000000\n"
        "Equinox 2000.000000\n"
        "RA  10 45  3.2100\n"
        "DEC  41 16  8.500\n"
        "(    101,     73,   1) RA  10 45  3.2100,DEC  41 16  8.500, J2000,100.000,plate.fit\n");
}

// Headers of today on the wcslib path, 20 x 10 pixels about pixel (6, 4). The positions
// are astropy's (5.2.1, on wcslib 7.12) for the same headers, WCS(header).all_pix2world, and
// for J2000 SkyCoord(l, b, frame="galactic").fk5, put in the texts by hand.
TEST(ReadoutForm, WorldCoordinatesOfTodaysHeaders) {
    TempDir dir;
    // Writes a 20 x 10 image whose pixels hold their index, with the given cards, and returns its
    // path. It holds dir by reference, so it can be used just within this test.
    auto image = [&dir](const std::string &name, const std::vector<std::string> &cards) {
        const std::string path = dir.File(name);
        WriteBytes(path, MakeFits(
                             16, {20, 10}, [](long long i) { return i; }, cards));
        return path;
    };
    // PC1_2 mixes y into x. At pixel (20, 10) the offsets are 14 and 6, so x becomes -0.001 * (14
    // + 0.1 * 6) = -0.0146 degrees; divided by cos 30 this is 4.046 s of right ascension, hence 09
    // 59 55.95. Without the matrix term it would be some 0.17 s later.
    const std::string zea = image("zea.fit", {StringCard("CTYPE1", "RA---ZEA"),
                                              StringCard("CTYPE2", "DEC--ZEA"),
                                              RealCard("CRVAL1", 150), RealCard("CRVAL2", 30),
                                              RealCard("CRPIX1", 6), RealCard("CRPIX2", 4),
                                              RealCard("CDELT1", -0.001), RealCard("CDELT2", 0.001),
                                              RealCard("PC1_2", 0.1), RealCard("EQUINOX", 2000)});
    const std::string galactic = image(
        "gal.fit", {StringCard("CTYPE1", "GLON-CAR"), StringCard("CTYPE2", "GLAT-CAR"),
                    RealCard("CRVAL1", 30), RealCard("CRVAL2", -5), RealCard("CRPIX1", 6),
                    RealCard("CRPIX2", 4), RealCard("CDELT1", -0.001), RealCard("CDELT2", 0.001)});
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *out;
    };
    const Case cases[] = {
        {"ZEA with a PC matrix",
         {"20", "10", zea},
         "Pixel (20,10)\n"
         "value=199.000000\n"
         "Equinox 2000.000000\n"
         "RA  09 59 55.9537\n"
         "DEC  30 00 21.596\n"
         "(     20,     10,   1) RA  09 59 55.9537,DEC  30 00 21.596, J2000,199.000,zea.fit\n"},
        {"galactic in its own frame",
         {"1", "1", galactic},
         "Pixel (1,1)\n"
         "value=0.000000\n"
         "Equinox unknown\n"
         "GLON  30.0050191\n"
         "GLAT  -5.0030000\n"
         "(      1,      1,   1)  GLON  30.0050191, GLAT  -5.0030000,  ????,0.00000,gal.fit\n"},
        {"galactic shown in J2000",
         {"1", "1", galactic, "--equinox", "2000"},
         "Pixel (1,1)\n"
         "value=0.000000\n"
         "Equinox 2000.000000\n"
         "RA  19 03 57.6894\n"
         "DEC -04 52 41.279\n"
         "(      1,      1,   1) RA  19 03 57.6894,DEC -04 52 41.279, J2000,0.00000,gal.fit\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult r = RunReadout(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }

    // A header wcslib refuses: its reason once, at the load; no coordinates, nothing logged.
    const std::string refused = image("xyz.fit", {StringCard("CTYPE1", "RA---XYZ"),
                                                  StringCard("CTYPE2", "DEC--XYZ"),
                                                  RealCard("EQUINOX", 2000)});
    // The image stays readable without coordinates: the status is 0 and the value is that of index
    // 2 * 20 + 2 = 42.
    ProgramResult r = RunReadout({"3", "3", refused});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Pixel (3,3)\n"
              "value=42.000000\n"
              "Equinox 2000.000000\n"
              "no coordinates\n");
    // The whole of standard error is compared, so a second copy of the message, from the readout
    // for instance, would fail here.
    EXPECT_EQ(r.err,
              "Nebulite Error: LoadImage: No world coordinates, wcslib refuses the header: "
              "Unrecognized projection code (XYZ in CTYPE1)\n");
}

TEST(ReadoutForm, FailuresAndUsage) {
    TempDir dir;
    const std::string sky = SkyImage(dir);
    // A file that cannot be read fails with a message and no partial readout. The message is
    // searched for, not compared, so other lines may stand around it.
    ProgramResult missing = RunReadout({"1", "1", dir.File("none.fit")});
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("FITS2DIB: Error 1 reading FITS header\n"), std::string::npos);

    // Command lines that must be refused: too few arguments, a pixel that is not a whole number,
    // 2147483648, which is one more than a 32-bit int holds, an equinox not on offer, a plane
    // below 1, an option without its value, an unknown option and a surplus argument.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"1", "1"},
        {"x", "1", sky},
        {"1", "1.5", sky},
        {"2147483648", "1", sky},
        {"1", "1", sky, "--equinox", "1975"},
        {"1", "1", sky, "--plane", "0"},
        {"1", "1", sky, "--plane"},
        {"1", "1", sky, "--unknown"},
        {"1", "1", sky, "extra"},
    };
    for (const auto &args : bad) {
        // These cases have no names, so the arguments themselves label a failure.
        SCOPED_TRACE(::testing::PrintToString(args));
        ProgramResult r = RunReadout(args);
        // Wrong usage has a status of its own, 2, and prints nothing on standard output.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }
    ProgramResult help = RunProgram(NEBULITE_EXE, {"--help"});
    EXPECT_NE(help.out.find("--readout X Y FILE [--plane N] [--equinox image|2000|1950] [--fit]"),
              std::string::npos);
}

// A spectrum is a strip one pixel high: its pixels read with their wavelength; the
// bitmap's padding row under it is no pixel.
TEST(ReadoutForm, ASpectrumReadsAlongItsStrip) {
    TempDir dir;
    const std::string spectrum = dir.File("spectrum.fits");
    // The header has a single axis of 300 pixels. Pixel 10 has index 9, so its value is 100 + 9 =
    // 109 and its wavelength 4000 + 2 * 9 = 4018.
    WriteBytes(spectrum, MakeFits(-32, {300}, [](long long i) { return 100.0 + i % 37; },
                                  {StringCard("CTYPE1", "WAVE"), RealCard("CRVAL1", 4000.0),
                                   RealCard("CDELT1", 2.0), RealCard("CRPIX1", 1.0)}));
    ProgramResult on = RunReadout({"10", "1", spectrum});
    EXPECT_EQ(on.status, 0) << on.err;
    const std::string lines =
        "Pixel (10,1)\nvalue=109.000000\nEquinox unknown\nWAVE         4018\n";
    EXPECT_EQ(on.out.substr(0, lines.size()), lines);
    // Row 2 is the first row past the strip, so it must be reported as invalid and not read from
    // the padding.
    ProgramResult below = RunReadout({"10", "2", spectrum});
    const std::string none = "Pixel (10,2)\ninvalid pixel\n";
    // substr shortens the count when the output is shorter, so missing output fails the comparison
    // and does not throw.
    EXPECT_EQ(below.out.substr(0, none.size()), none);
}

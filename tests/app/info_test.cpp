// nebulite --info and --list, run as a program.
#include <gtest/gtest.h>

#include <string>

#include "support/fits_fixture.h"
#include "support/run_program.h"

// The ramp i - 5 over 12 x 8 = 96 pixels runs from -5 to 90, the minimum and maximum in the
// expected text. CRVAL1 of 50.25 degrees is 3.35 hours, hence 03 21 0.0000, and the increments
// turn from degrees into arcseconds: -0.002 * 3600 = -7.200.
TEST(HeadlessInfo, PrintsTheInformationLinesOfTheLoadedImage) {
    TempDir dir;
    Bytes fits = MakeFits(16, {12, 8}, [](long long i) { return double(i) - 5; },
                          {StringCard("OBJECT", "NGC 1316"), StringCard("BUNIT", "ADU"),
                           StringCard("DATE-OBS", "12/04/83"), RealCard("EQUINOX", 1950),
                           StringCard("CTYPE1", "RA---TAN"), RealCard("CRVAL1", 50.25),
                           RealCard("CRPIX1", 6.5), RealCard("CDELT1", -0.002),
                           StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL2", -37.5),
                           RealCard("CRPIX2", 4), RealCard("CDELT2", 0.002)});
    // The data is gzipped under a plain .fit name, so the suffix gives the program no hint that it
    // must unpack first.
    WriteBytes(dir.File("ngc.fit"), Gzip(fits));
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--info", dir.File("ngc.fit")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Information about " + dir.File("ngc.fit") +
                         " \n"
                         "object = NGC 1316  units = ADU     \n"  // the card pads to 8 characters
                         "max. value = 90.000000    min value = -5.000000 \n"
                         "Observing date = 12/04/83  coordinate equinox= 1950.0\n"
                         " Axis  type     dim     value      ref. pix   inc.      rot.   \n"
                         "   1 RA---TAN   12  03 21 0.0000       6.5   -7.200     0.0\n"
                         "   2 DEC--TAN    8 -37 30  0.000       4.0    7.200     0.0\n");

    // A missing file gives a nonzero status and an error that names it, with standard output left
    // empty.
    ProgramResult bad = RunProgram(NEBULITE_EXE, {"--info", dir.File("none.fit")});
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("none.fit"), std::string::npos) << bad.err;
}

TEST(HeadlessInfo, NamesTheWorldDescriptionInUse) {
    TempDir dir;
    WriteBytes(dir.File("sip.fit"),
               MakeFits(8, {12, 8}, [](long long) { return 1.0; },
                        {StringCard("CTYPE1", "RA---ZEA-SIP"), StringCard("CTYPE2", "DEC--ZEA-SIP"),
                         RealCard("CRVAL1", 50.25), RealCard("CRVAL2", -37.5),
                         RealCard("CDELT1", -0.002), RealCard("CDELT2", 0.002),
                         IntCard("A_ORDER", 2), RealCard("A_2_0", 1e-5), IntCard("B_ORDER", 2),
                         RealCard("EQUINOX", 2000)}));
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--info", dir.File("sip.fit")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string last = "Using WCS coordinates (ZEA, SIP)\n";
    // Stops the test when the output is shorter than the wanted line: the unsigned subtraction
    // below would wrap to a huge offset and substr would throw.
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
}

TEST(HeadlessInfo, ListsWithNewlineLineEnds) {
    TempDir dir;
    // The wanted listing is built from the cards in file order: the basic ones for 8-bit 4 x 4
    // data, then the COMMENT. It has to stay in step with the arguments of MakeFits below.
    std::vector<std::string> cards = BasicCards(8, {4, 4});
    cards.push_back(Card("COMMENT tab\there"));
    WriteBytes(dir.File("h.fit"),
               MakeFits(8, {4, 4}, [](long long) { return 1.0; }, {Card("COMMENT tab\there")}));
    std::string want;
    for (std::string c : cards) want += c + "\n";
    // The listing shows a blank where the card holds a tab. The COMMENT card guarantees that find
    // succeeds; npos would be no valid index.
    want[want.find('\t')] = ' ';
    want += Card("END") + "\n";
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--list", dir.File("h.fit")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);

    // A text file can be listed too: CR LF becomes a bare newline, and a last line without a line
    // end gets none added.
    WriteText(dir.File("dos.txt"), "one\r\ntwo\nthree");
    EXPECT_EQ(RunProgram(NEBULITE_EXE, {"--list", dir.File("dos.txt")}).out, "one\ntwo\nthree");

    ProgramResult bad = RunProgram(NEBULITE_EXE, {"--list", dir.File("none")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "ViewFile: Error opening file " + dir.File("none") + "\n");
}

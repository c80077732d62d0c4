/*
 * Writes small image files, loads them through LoadImageFile and compares the resulting
 * descriptor, axes and pixel window with the header cards that went in. Loaded carries most tests:
 * it writes the bytes to a temporary folder, runs the load and keeps the status, which a test must
 * find to be 0 before it looks inside the image. Expected values follow from the pixel formula
 * given to MakeFits, so a range taken from the header can be told from a measured one. Error boxes
 * are collected by a recording platform that has to be in place before the load starts.
 */
#include "fits/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coords/dss.h"
#include "fits/fitsin.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

// An image loaded from a file written by the test; killed with the object.
struct Loaded {
    // The path is built from dir in the initialiser list, which works because dir is declared
    // before path. The image pointer and status have their start values by the time the body calls
    // Load.
    Loaded(const Bytes &file, const char *fileName = "image.fit") : path(dir.File(fileName)) {
        WriteBytes(path, file);
        Load();
    }
    // The body runs before the members are destroyed, so the image is released while dir and path
    // still exist.
    ~Loaded() { KillImage(image); }
    void Load() {
        // The image is made once and kept. A test that calls Load again therefore loads into the
        // image already in use, which is how replacing a descriptor is tested.
        if (!image) image = MakeImage();
        // The name string belongs to this method and is freed before a test looks at the image.
        FString *name = MakeFString(path.c_str());
        status = LoadImageFile(name, image);
        KillFString(name);
    }
    // The three accessors follow the pointers unchecked, so call them after a load with status 0.
    // They look the descriptor up anew at each call, which matters after a second Load has
    // replaced it.
    ImageDescriptor *d() const { return image->descriptor; }
    AxisDescriptor *axis(int i) const { return image->descriptor->axes[i]; }
    FWindow *window() const { return image->matrix->window; }
    TempDir dir;
    std::string path;
    Image *image = nullptr;
    int32_t status = -99;
};

std::string Text(const FString *s) { return FStringText(s); }

// The ramp starts over after 500 pixels. A plane of 500 pixels or more thus runs from 0 to 499,
// while one of 20 x 20 stops at 399.
double ImageRamp(long long i) { return double(i % 500); }

// The keywords of a DSS plate solution of the usual shape, written for these tests.
std::vector<std::string> DssCards() {
    // OBJCTDEC has to stay the last card: the test of an incomplete solution drops it with
    // pop_back. The list is returned by value, so a test can change its own copy.
    std::vector<std::string> cards = {StringCard("PLTLABEL", "SJ01234"),
                                      IntCard("CNPIX1", 6500),
                                      IntCard("CNPIX2", 6200),
                                      RealCard("XPIXELSZ", 25.28),
                                      RealCard("YPIXELSZ", 25.28),
                                      RealCard("PLTSCALE", 67.2),
                                      RealCard("EQUINOX", 2000.0),
                                      RealCard("PPO3", 177500.0),
                                      RealCard("PPO6", 176800.0),
                                      RealCard("AMDX1", 67.2131),
                                      RealCard("AMDX2", 0.0026),
                                      RealCard("AMDX3", -0.41),
                                      RealCard("AMDY1", 67.2052),
                                      RealCard("AMDY2", -0.0031),
                                      RealCard("AMDY3", -3.52),
                                      IntCard("PLTRAH", 10),
                                      IntCard("PLTRAM", 45),
                                      RealCard("PLTRAS", 3.21),
                                      StringCard("PLTDECSN", "-"),
                                      IntCard("PLTDECD", 41),
                                      IntCard("PLTDECM", 16),
                                      RealCard("PLTDECS", 8.5),
                                      RealCard("OBJCTX", 100.5),
                                      RealCard("OBJCTY", 90.5),
                                      StringCard("OBJCTRA", "10 45 03.21"),
                                      StringCard("OBJCTDEC", "-41 16 08.5")};
    return cards;
}

}  // namespace

// Start values before a load. The texts differ from those a loaded header without the keywords
// gives, for instance "anon" here against eight blanks for an absent OBJECT.
TEST(Image, StartValues) {
    ImageDescriptor *d = MakeImageDescriptor(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->naxis, 3);
    EXPECT_EQ(d->outputEquinox, -1.0f);
    EXPECT_EQ(Text(d->object), "anon    ");
    EXPECT_EQ(Text(d->dateObs), "01/01/01");
    EXPECT_EQ(Text(d->bunit), "Unknown ");
    EXPECT_EQ(Text(d->plateLabel), "Not DSS ");
    // With three axes the entries 0 to 2 are filled and the next one is null.
    EXPECT_EQ(d->axes[3], nullptr);
    const AxisDescriptor *a = d->axes[2];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->crpix, 1.0f);
    EXPECT_EQ(a->cdelt, 1.0f);
    EXPECT_EQ(a->crval, 0.0);
    EXPECT_EQ(Text(a->ctype), "unknown");
    KillImageDescriptor(d);
    // Null has to be accepted here and by KillImage below, so that cleanup code needs no check of
    // its own.
    KillImageDescriptor(nullptr);
    Image *image = MakeImage();
    // The matrix exists from the start, whereas the descriptor is null until a load supplies it.
    ASSERT_NE(image->matrix, nullptr);
    EXPECT_EQ(image->descriptor, nullptr);
    EXPECT_EQ(image->status, 0);
    KillImage(image);
    KillImage(nullptr);
}

TEST(Image, MinimalHeaderTakesTheDefaults) {
    ScopedRecordingPlatform platform;
    // The stored values run from 0 - 40 = -40 to 96 - 40 = 56, the two ends expected further down.
    Loaded f(MakeFits(16, {30, 20}, [](long long i) { return double(i % 97) - 40; }));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(Text(f.d()->object), "        ");
    EXPECT_EQ(Text(f.d()->dateObs), "unknown ");
    EXPECT_EQ(Text(f.d()->bunit), "Unknown ");
    EXPECT_EQ(f.d()->equinox, 0);
    EXPECT_EQ(f.d()->isDss, 0);
    EXPECT_EQ(f.d()->hasCdMatrix, 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(f.axis(i)->ctype), "        ");
        // A loaded header without the axis keywords gives 0, also for crpix and cdelt, which are 1
        // in a newly made descriptor.
        EXPECT_EQ(f.axis(i)->crval, 0);
        EXPECT_EQ(f.axis(i)->crpix, 0);
        EXPECT_EQ(f.axis(i)->cdelt, 0);
        EXPECT_EQ(f.axis(i)->crota, 0);
    }
    EXPECT_EQ(f.axis(0)->length, 30);
    EXPECT_EQ(f.axis(1)->length, 20);
    // No DATAMAX and DATAMIN: the range of the first plane is measured.
    EXPECT_EQ(f.window()->dataMax, 56);
    EXPECT_EQ(f.window()->dataMin, -40);
    EXPECT_EQ(f.image->matrix->blankMark, 0);
    EXPECT_EQ(f.window()->store->compressed, 0);
    EXPECT_TRUE(platform->Errors().empty());
}

// Gives the header a value for nearly everything the loader reads. Left out on purpose are
// EQUINOX, for which EPOCH stands in, and the keywords of the third axis, which fall back to 0.
TEST(Image, HeaderValues) {
    ScopedRecordingPlatform platform;
    std::vector<std::string> cards = {
        StringCard("OBJECT", "M31  "),    StringCard("DATE-OBS", "1994-11-05"),
        StringCard("BUNIT", "ADU"),       StringCard("CTYPE1", "RA---TAN"),
        StringCard("CTYPE2", "DEC--TAN"), RealCard("CRVAL1", 10.684708),
        RealCard("CRVAL2", 41.26875),     RealCard("CRPIX1", 15.5),
        RealCard("CRPIX2", 10.5),         RealCard("CDELT1", -2.8e-4),
        RealCard("CDELT2", 2.8e-4),       RealCard("CROTA2", 1.5),
        RealCard("EPOCH", 1950.0),        RealCard("BSCALE", 2.0),
        RealCard("BZERO", 1000.0),        IntCard("BLANK", -32768),
        RealCard("DATAMAX", 5000.0),      RealCard("DATAMIN", -77.0)};
    Loaded f(MakeFits(16, {30, 20, 3}, ImageRamp, cards));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(Text(f.d()->object), "M31     ");  // the keyword's 8 characters at least
    EXPECT_EQ(Text(f.d()->dateObs), "1994-11-05");
    EXPECT_EQ(Text(f.d()->bunit), "ADU     ");
    EXPECT_EQ(f.d()->naxis, 3);
    EXPECT_EQ(Text(f.axis(0)->ctype), "RA---TAN");
    // crval is compared with a double literal and keeps all its digits. crpix, cdelt and crota are
    // compared with float literals, because a value like -2.8e-4 differs between the two
    // precisions.
    EXPECT_EQ(f.axis(0)->crval, 10.684708);
    EXPECT_EQ(f.axis(1)->crpix, 10.5f);
    EXPECT_EQ(f.axis(0)->cdelt, -2.8e-4f);
    EXPECT_EQ(f.axis(1)->crota, 1.5f);
    EXPECT_EQ(f.axis(2)->length, 3);
    EXPECT_EQ(f.axis(2)->crval, 0);      // CRVAL3 absent in a node of three values
    EXPECT_EQ(f.d()->equinox, 1950.0f);  // EPOCH when EQUINOX is absent
    EXPECT_EQ(f.d()->headerEquinox, 1950.0f);
    EXPECT_EQ(f.window()->store->bscale, 2.0);
    EXPECT_EQ(f.window()->store->bzero, 1000.0);
    // A BLANK card turns the mark from 0, as in the minimal header, into BLANK_MARK.
    EXPECT_TRUE(f.image->matrix->blankMark == BLANK_MARK);
    // Both ends in the header: nothing is measured.
    EXPECT_EQ(f.window()->dataMax, 5000);
    // The stored 0 to 499 would measure as 1000 to 1998 under BSCALE 2 and BZERO 1000, so 5000 and
    // -77 can come from the header alone.
    EXPECT_EQ(f.window()->dataMin, -77);
    EXPECT_TRUE(platform->Errors().empty());
}

// Pins the order of the range sources. DATAMAX and DATAMIN count as a pair, and one alone leads to
// a measurement. The IRAF pair replaces them only when they are present, and IRAF-MIN needs
// IRAF-MAX beside it. A measurement leaves out pixels equal to a nonzero BLANK and applies BSCALE,
// so 499 becomes 249.5 at a scale of 0.5.
TEST(Image, DataRangeDefaultsAndMeasurement) {
    ScopedRecordingPlatform platform;
    struct Case {
        const char *name;
        int bitpix;
        std::vector<std::string> cards;
        // The maximum comes first, as in the rows of the table.
        float max, min;
    } cases[] = {
        {"8-bit range from the header",
         8,
         {RealCard("DATAMAX", 9.0), RealCard("DATAMIN", 3.0)},
         9,
         3},
        {"DATAMAX alone: measured", 8, {RealCard("DATAMAX", 9.0)}, 255, 0},
        {"DATAMIN alone, scaled: measured",
         16,
         {RealCard("DATAMIN", 3.0), RealCard("BSCALE", 0.5)},
         249.5f,
         0},
        {"BLANK 0 means no blank pixels", 16, {IntCard("BLANK", 0)}, 499, 0},
        {"BLANK of a value in the data skips it", 16, {IntCard("BLANK", 499)}, 498, 0},
        {"IRAF-MAX and IRAF-MIN give way to the measurement",
         -32,
         {RealCard("IRAF-MAX", 7.0), RealCard("IRAF-MIN", 1.0)},
         499,
         0},
        {"IRAF-MAX and IRAF-MIN replace DATAMAX and DATAMIN",
         -32,
         {RealCard("DATAMAX", 9.0), RealCard("DATAMIN", 3.0), RealCard("IRAF-MAX", 7.0),
          RealCard("IRAF-MIN", 1.0)},
         7,
         1},
        {"IRAF-MIN without IRAF-MAX is not used",
         -32,
         {RealCard("DATAMAX", 9.0), RealCard("DATAMIN", 3.0), RealCard("IRAF-MIN", 1.0)},
         9,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 1200 pixels run through the whole ramp, so a measurement gives 0 to 499; in 8 bits
        // the largest value possible is 255.
        Loaded f(MakeFits(
            c.bitpix, {40, 30}, [](long long i) { return double(i % 500); }, c.cards));
        ASSERT_EQ(f.status, 0);
        EXPECT_EQ(f.window()->dataMax, c.max);
        EXPECT_EQ(f.window()->dataMin, c.min);
    }
    EXPECT_TRUE(platform->Errors().empty());
}

// A range that cannot be measured does not fail the load: the status stays 0, an error is reported
// and the window gets ends that depend on BITPIX.
TEST(Image, FailedMeasurementFallsBackToTheBitpixDefaults) {
    ScopedRecordingPlatform platform;
    Bytes file = MakeFits(16, {100, 700}, ImageRamp,
                          {RealCard("BSCALE", 2.0), RealCard("BZERO", 5.0)});
    // One header record and 400 of the 700 rows remain, so the header reads normally and the
    // measurement runs into the end of the file.
    file.resize(2880 + 2 * 100 * 400);  // cut short inside the data
    Loaded f(file);
    EXPECT_EQ(f.status, 0);
    // The default ends pass through the scaling as pixels do: 32768 * 2 + 5 = 65541 and -32767 * 2
    // + 5 = -65529.
    EXPECT_EQ(f.window()->dataMax, 32768 * 2 + 5);
    EXPECT_EQ(f.window()->dataMin, -32767 * 2 + 5);
    ASSERT_FALSE(platform->Errors().empty());
    EXPECT_EQ(platform->Errors().back(), "Error finding max/min in FITS image");
}

// Each broken header has to give its own status and last error text. Problems with the header or
// the pixel format return 1, while a failure to build the image passes on its own code, 7 for the
// axis of length 0.
TEST(Image, Failures) {
    // Header records and one zero record of data.
    auto file = [](const std::vector<std::string> &cards) {
        // The record of zeros puts data behind the header, so what fails is the header and not a
        // missing data part.
        Bytes out = HeaderBytes(cards);
        out.resize(out.size() + 2880, 0);
        return out;
    };
    struct Case {
        const char *name;
        Bytes file;
        int32_t status;
        std::string lastError;
    } cases[] = {
        {"no BITPIX",
         file({LogicalCard("SIMPLE", true), IntCard("NAXIS", 2), IntCard("NAXIS1", 4),
               IntCard("NAXIS2", 4)}),
         1, "LoadImage: Error obtaining FITS header Info 9"},
        {"no NAXIS", file({LogicalCard("SIMPLE", true), IntCard("BITPIX", 8)}), 1,
         "LoadImage: Error reading header 1"},
        {"eight axes", file(BasicCards(8, {4, 4, 1, 1, 1, 1, 1, 1})), 1,
         "LoadImage: Image has 8 axes, more than the 7 that can be shown"},
        {"an unknown BITPIX", file(BasicCards(12, {4, 4})), 1,
         "LoadImage: BITPIX 12 is not supported"},
        {"an axis of length 0", file(BasicCards(8, {4, 4, 0})), 7,
         "LoadImage: Error building image 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that an error left by the case before cannot satisfy the
        // check.
        ScopedRecordingPlatform platform;
        Loaded f(c.file);
        EXPECT_EQ(f.status, c.status);
        ASSERT_FALSE(platform->Errors().empty());
        EXPECT_EQ(platform->Errors().back(), c.lastError);
    }

    ScopedRecordingPlatform platform;
    // Loaded would write the file first, so the missing file is loaded by hand. The whole error
    // list is compared: the opener reports first, then the loader.
    Image *image = MakeImage();
    FString *name = MakeFString("/nonexistent/none.fit");
    EXPECT_EQ(LoadImageFile(name, image), 1);
    EXPECT_EQ(platform->Errors(),
              (std::vector<std::string>{"FITSinOpen: Error opening file /nonexistent/none.fit",
                                        "LoadImage: Error reading header 1"}));
    KillFString(name);
    KillImage(image);
}

TEST(Image, GzipFileAndLoadingAgain) {
    ScopedRecordingPlatform platform;
    Loaded f(Gzip(MakeFits(-32, {50, 40}, [](long long i) { return i * 0.25; })), "image.fiz");
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.window()->store->compressed, 1);
    // The last of the 2000 pixels holds 1999 * 0.25 = 499.75, which a float represents exactly.
    EXPECT_EQ(f.window()->dataMax, 499.75f);
    // Loading into the same image replaces the descriptor and sets the matrix up anew.
    WriteBytes(f.path, MakeFits(8, {20, 10, 2}, [](long long i) { return double(i % 7); },
                                {StringCard("OBJECT", "second")}));
    f.Load();
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.d()->naxis, 3);
    EXPECT_EQ(Text(f.d()->object), "second  ");
    EXPECT_EQ(f.window()->store->compressed, 0);
    EXPECT_EQ(f.window()->dataMax, 6);
    EXPECT_TRUE(platform->Errors().empty());
}

// The header text kept for world-coordinate parsers: every card as it stands in the file,
// keywords the table does not know included, over more than one record, plain and gzip.
TEST(Image, KeepsTheRawCardsOfItsHeader) {
    std::vector<std::string> extra = {Card("PC1_2   =   0.25 / not in the keyword table"),
                                      Card("COMMENT   lower case, 'quotes' & odd = signs")};
    // These 40 cards bring the header to 48 with END, more than the 36 cards of 80 characters that
    // fill a record of 2880 bytes.
    for (int i = 0; i < 40; ++i) extra.push_back(IntCard("PV2_" + std::to_string(i), i));
    const Bytes file = MakeFits(16, {8, 6}, ImageRamp, extra);
    std::vector<std::string> expected = BasicCards(16, {8, 6});
    expected.insert(expected.end(), extra.begin(), extra.end());
    expected.push_back(Card("END"));
    std::string text;
    for (const std::string &c : expected) text += c;
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        ScopedRecordingPlatform platform;
        Loaded f(gzip ? Gzip(file) : file, gzip ? "cards.fiz" : "cards.fit");
        ASSERT_EQ(f.status, 0);
        ASSERT_EQ(f.d()->headerCardCount, static_cast<int32_t>(expected.size()));
        ASSERT_NE(f.d()->headerCards, nullptr);
        // Building the string stops at the terminating zero, so equality also proves that the text
        // ends right after the END card, without the blanks that fill up the record.
        EXPECT_EQ(std::string(f.d()->headerCards), text);
        // A second load replaces the text with that of the new header.
        WriteBytes(f.path, MakeFits(8, {4, 4}, ImageRamp));
        f.Load();
        ASSERT_EQ(f.status, 0);
        // The five basic cards of an image with two axes, and END.
        EXPECT_EQ(f.d()->headerCardCount, 6);
        EXPECT_EQ(std::string(f.d()->headerCards, 80), LogicalCard("SIMPLE", true));
    }
}

TEST(Image, DssPlateSolution) {
    ScopedRecordingPlatform platform;
    Loaded f(
        MakeFits(16, {201, 180}, ImageRamp, Plus({StringCard("OBJECT", "NGC 3368")}, DssCards())));
    ASSERT_EQ(f.status, 0);
    const ImageDescriptor *d = f.d();
    EXPECT_EQ(d->isDss, 1);
    EXPECT_EQ(Text(d->plateLabel), "SJ01234 ");
    EXPECT_EQ(Text(d->object), "SJ01234 ");  // the plate label stands for the object
    EXPECT_EQ(d->equinox, 2000.0f);
    EXPECT_EQ(d->headerEquinox, 2000.0f);
    // Keywords count from 1 and the arrays from 0: AMDX1 is amdx[0], AMDY3 is amdy[2] and PPO6 is
    // ppo[5].
    EXPECT_EQ(d->cnpix[0], 6500);
    EXPECT_EQ(d->amdx[0], 67.2131);
    EXPECT_EQ(d->amdy[2], -3.52);
    EXPECT_EQ(d->ppo[5], 176800.0);
    // Hours times 15 give degrees: 10h 45m 3.21s is 161.263375. The sign of the declination comes
    // from PLTDECSN, a card of its own, and has to cover minutes and seconds as well.
    EXPECT_NEAR(d->plateRa, (10 + 45 / 60.0 + 3.21 / 3600) * 15, 1e-6);
    EXPECT_NEAR(d->plateDec, -(41 + 16 / 60.0 + 8.5 / 3600), 1e-9);

    // Axes 1 and 2 carry the equivalent linear description of the plate.
    FString *types[2] = {MakeFString(""), MakeFString("")};
    float cdelt[2], crpix[2], crota[2];
    double crval[2];
    // Runs the conversion on the descriptor's own values, so the loop checks that the loader
    // passed the right arguments and stored each result on its axis. The sizes 201 and 180 have to
    // match the file made above.
    DssEquivalentArc(d->xPixelSize, d->yPixelSize, d->plateRa, d->plateDec, d->ppo, d->amdx,
                     d->amdy, d->cnpix, 201, 180, d->plateScale, types, cdelt, crpix, crota, crval);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(f.axis(i)->ctype), Text(types[i]));
        EXPECT_EQ(f.axis(i)->cdelt, cdelt[i]);
        EXPECT_EQ(f.axis(i)->crpix, crpix[i]);
        EXPECT_EQ(f.axis(i)->crota, crota[i]);
        EXPECT_EQ(f.axis(i)->crval, crval[i]);
        KillFString(types[i]);
    }
    // A fixed text, so the test does not rest solely on comparing two results of the same
    // function.
    EXPECT_EQ(Text(f.axis(0)->ctype), "RA---ARC");
    EXPECT_TRUE(platform->Errors().empty());
}

// Without one required card the plate is not treated as a DSS solution, yet the values already
// read stay in the descriptor. The object keeps its own name and the axes get no linear
// description.
TEST(Image, IncompleteDssHeaderKeepsWhatItRead) {
    ScopedRecordingPlatform platform;
    std::vector<std::string> cards = DssCards();
    cards.pop_back();  // OBJCTDEC
    Loaded f(MakeFits(16, {201, 180}, ImageRamp, Plus({StringCard("OBJECT", "NGC 3368")}, cards)));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.d()->isDss, 0);
    EXPECT_EQ(Text(f.d()->plateLabel), "SJ01234 ");
    EXPECT_EQ(f.d()->amdx[1], 0.0026);
    EXPECT_EQ(f.d()->equinox, 2000.0f);
    EXPECT_EQ(Text(f.d()->object), "NGC 3368");
    EXPECT_EQ(Text(f.axis(0)->ctype), "        ");
}

// Axis steps and rotation are derived from the CD matrix. For the turned matrix the step is
// sqrt(cos² + sin²) = 1, and a negative determinant makes the first step negative. An element in
// both rows is enough to count as a matrix; with one row only, CDELT1 and CDELT2 apply.
TEST(Image, CdMatrixDescribesTheAxes) {
    ScopedRecordingPlatform platform;
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    struct Case {
        const char *name;
        std::vector<std::string> cards;
        int16_t hasCd;
        float cdelt1, cdelt2, crota2;
    } cases[] = {
        {"turned by 30 degrees, with IRAF-MAX and IRAF-MIN",
         {RealCard("IRAF-MAX", 7.0), RealCard("IRAF-MIN", 1.0), RealCard("CD1_1", c30),
          RealCard("CD1_2", -s30), RealCard("CD2_1", s30), RealCard("CD2_2", c30)},
         1,
         1,
         1,
         30.0001f},
        {"a matrix without IRAF-MAX, as headers of today carry it",
         {RealCard("CD1_1", c30), RealCard("CD1_2", -s30), RealCard("CD2_1", s30),
          RealCard("CD2_2", c30), RealCard("CDELT1", 3.0)},
         1,
         1,
         1,
         30.0001f},
        {"mirrored: the determinant is negative",
         {RealCard("CD1_1", -1.0), RealCard("CD2_2", 1.0), RealCard("CD1_2", 0.0),
          RealCard("CD2_1", 0.0)},
         1,
         -1,
         1,
         -90.0003f},
        {"missing elements read as 0",
         {RealCard("CD1_1", -1.0), RealCard("CD2_2", 1.0)},
         1,
         -1,
         1,
         -90.0003f},
        {"one row only: no matrix",
         {RealCard("CD1_1", 2.0), RealCard("CD1_2", 0.0), RealCard("CDELT1", 3.0),
          RealCard("CDELT2", 4.0)},
         0,
         3,
         4,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(MakeFits(-32, {20, 20}, ImageRamp, c.cards));
        ASSERT_EQ(f.status, 0);
        EXPECT_EQ(f.d()->hasCdMatrix, c.hasCd);
        // The second case also carries CDELT1 = 3 and still expects 1, so the matrix goes before
        // CDELT.
        EXPECT_NEAR(f.axis(0)->cdelt, c.cdelt1, 1e-6);
        EXPECT_NEAR(f.axis(1)->cdelt, c.cdelt2, 1e-6);
        // The tolerance is narrow enough to tell the expected -90.0003 from an exact -90.
        EXPECT_NEAR(f.axis(1)->crota, c.crota2, 1e-4);
        EXPECT_EQ(f.axis(0)->crota, 0);
        // Measured: the CD keywords do not change the data range.
        EXPECT_EQ(f.window()->dataMax, 399);
    }

    Loaded f(MakeFits(-32, {20, 20}, ImageRamp,
                      {RealCard("CD1_1", 2.0), RealCard("CD1_2", 1.0), RealCard("CD2_1", 0.5),
                       RealCard("CD2_2", 4.0)}));
    // The determinant is 2 * 4 - 1 * 0.5 = 7.5, and the inverse is {4, -1, -0.5, 2} divided by it.
    // Elements are stored row by row, so index 2 is CD2_1.
    const float want[4] = {4 / 7.5f, -1 / 7.5f, -0.5f / 7.5f, 2 / 7.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.d()->cdInverse[i], want[i]) << i;
    EXPECT_EQ(f.d()->cd[2], 0.5f);
}

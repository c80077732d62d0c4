// World coordinates of images whose distortions are lookup tables in other HDUs of the file.
#include "fits/wcstables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coords/pixelsky.h"
#include "fits/image.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_writer.h"
#include "support/hdu_fixture.h"

namespace {

using Cards = std::vector<std::string>;

// A table extension: its name and version, its placing (CRPIX1, CRPIX2, CRVAL1, CRVAL2,
// CDELT1, CDELT2) and its values as floats.
Bytes TableHdu(const char *extname, int extver, std::vector<long long> axes,
               const std::vector<double> &place, double (*value)(long long)) {
    Cards cards = {StringCard("EXTNAME", extname), IntCard("EXTVER", extver)};
    // Axis k takes one value from each pair of the list: k = 0 writes CRPIX1 from place[0], CRVAL1
    // from place[2] and CDELT1 from place[4]. The list needs six entries even for a table that is
    // one row high.
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k + 1);
        cards.push_back(RealCard("CRPIX" + n, place[k]));
        cards.push_back(RealCard("CRVAL" + n, place[2 + k]));
        cards.push_back(RealCard("CDELT" + n, place[4 + k]));
    }
    return ImageExtension(-32, axes, value, cards);
}

// Repeats every five pixels: i = 0 to 4 gives -0.02, 0, 0.02, -0.01, 0.01, so neighbouring entries
// differ.
double Detector(long long i) { return 0.01 * ((i * 7) % 5 - 2); }
// n % 5 is the column and n / 5 the row, so the 5 must stay equal to the first axis of the {5, 4}
// tables. For n = 7, column 2 and row 1, the value is 0.10 - 0.03 + 0.02 = 0.09.
double PriorX(long long n) { return 0.05 * (n % 5) - 0.03 * (n / 5) + 0.01 * (n % 5) * (n / 5); }
double PriorY(long long n) { return -0.04 * (n % 5) + 0.02 * (n / 5) * (n / 5); }

Bytes DistortedFile(bool withSecondPrior) {
    std::vector<Bytes> parts = {EmptyPrimary(),
                                ImageExtension(
                                    -32, {40, 30}, [](long long) { return 1.0; },
                                    Plus({StringCard("EXTNAME", "SCI")},
                                         LookupDistortedSkyCards())),
                                TableHdu("D2IMARR", 1, {40, 1}, {0, 0, 0, 0, 1, 1}, Detector),
                                TableHdu("WCSDVARR", 1, {5, 4}, {0, 0, 0, 0, 10, 10}, PriorX)};
    // Placed differently from version 1, so using one table's placing for the other would move the
    // positions.
    if (withSecondPrior)
        parts.push_back(TableHdu("WCSDVARR", 2, {5, 4}, {1, 0.5, 5, 0, 10, 8}, PriorY));
    return JoinHdus(parts);
}

// dir must stay declared before path, whose initializer calls dir.File. The destructor body frees
// the image before dir is destroyed.
struct LoadedWithTables {
    LoadedWithTables(const Bytes &file, bool gzip)
        : path(dir.File(gzip ? "flt.fits.gz" : "flt.fits")) {
        WriteBytes(path, gzip ? Gzip(file) : file);
        image = MakeImage();
        FString *name = MakeFString(path.c_str());
        status = LoadImageFile(name, image);
        KillFString(name);
    }
    ~LoadedWithTables() { KillImage(image); }
    TempDir dir;
    std::string path;
    Image *image = nullptr;
    // Starts nonzero so that it cannot pass for a successful load.
    int32_t status = -99;
};

}  // namespace

// The tables are found by EXTNAME and EXTVER after the image, read through the gzip reader
// too, and give astropy's positions (5.2.1: the same file, WCS(hdul[1].header, fobj=hdul)
// .all_pix2world([[x, y]], 1), computed once).
TEST(WcsTables, PositionsOfAnImageWithLookupTablesAgreeWithAstropy) {
    struct Case {
        float x, y;
        double ra, dec;
    };
    // Two opposite corners of the 40 by 30 image and a point between pixels; 7.25 and 22.75 are
    // exact in a float, so the input adds no rounding.
    const Case cases[] = {{1, 1, 150.0020838234, 29.9983557131},
                          {40, 30, 149.9978866993, 30.0016512161},
                          {7.25f, 22.75f, 150.0016145058, 30.0006064784}};
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        // Made anew on each pass, so errors recorded for the plain file cannot count against the
        // gzip one.
        ScopedRecordingPlatform rec;
        LoadedWithTables l(DistortedFile(true), gzip);
        ASSERT_EQ(l.status, 0);
        // The streamed Errors()[0] is evaluated only when the check fails, which is when the list
        // has an entry.
        EXPECT_TRUE(rec->Errors().empty()) << rec->Errors()[0];
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(WorldDescriptionLine(l.image->descriptor),
                  "Using WCS coordinates (TAN, SIP, lookup tables)");
        for (const Case &c : cases) {
            const float pixel[3] = {c.x, c.y, 1};
            double world[3] = {0, 0, 0};
            ASSERT_EQ(PixelToSky(l.image->descriptor, pixel, world), 0);
            EXPECT_NEAR(world[0], c.ra, 3e-9);  // 0.01 mas
            EXPECT_NEAR(world[1], c.dec, 3e-9);
        }
        // The pixels are read as before the tables were.
        const double value = 1;
        MatrixAddress *a = MakeMatrixAddress(2, nullptr);
        // Indices count from 0, so 39 and 29 address the last pixel, (40, 30) in FITS terms.
        a->index[0] = 39;
        a->index[1] = 29;
        EXPECT_EQ(MatrixGetPixel(l.image->matrix, a), value);
        KillMatrixAddress(a);
    }
}

TEST(WcsTables, AMissingTableLeavesNoCoordinatesAndSaysWhichOne) {
    ScopedRecordingPlatform rec;
    LoadedWithTables l(DistortedFile(false), false);
    // A missing table costs the coordinates only: the load still reports success.
    ASSERT_EQ(l.status, 0);
    // Has to be an ASSERT, since the next check reads entry 0.
    ASSERT_EQ(rec->Errors().size(), 1u);
    EXPECT_EQ(rec->Errors()[0],
              "LoadImage: No world coordinates, wcslib refuses the header: "
              "CPDIS2: the file has no table WCSDVARR 2");
    const float pixel[3] = {1, 1, 1};
    double world[3];
    EXPECT_EQ(PixelToSky(l.image->descriptor, pixel, world), kNoWorldCoordinates);
    EXPECT_EQ(FileSlotsInUse(), 0);
}

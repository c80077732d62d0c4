// Images read from the HDUs of multi-extension files, plain and gzip-compressed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fits/fitsin.h"
#include "fits/image.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/hdu_fixture.h"

namespace {

// Runs from -20 to 76, so a lost sign shows, and each value is exact in 16-bit integers and in
// floats.
double HduRamp(long long i) { return double(i % 97) - 20; }
// Runs from 0 to 36 without negatives, so it also fits the unsigned bytes of BITPIX 8. Its first
// pixel is 0 where HduRamp has -20, so the wrong HDU cannot pass for the right one.
double HduOther(long long i) { return double(i % 13) * 3; }

// An image loaded by name from a file written by the test.
struct LoadedHdu {
    LoadedHdu(const Bytes &file, const std::string &suffix = "", bool gzip = false)
        : path(dir.File(gzip ? "mef.fits.gz" : "mef.fits")) {
        // The file is written under path alone; the suffix is only part of the name handed to the
        // loader below.
        WriteBytes(path, gzip ? Gzip(file) : file);
        image = MakeImage();
        FString *name = MakeFString((path + suffix).c_str());
        // The status is kept rather than asserted, because some tests expect the load to fail.
        status = LoadImageFile(name, image);
        KillFString(name);
    }
    ~LoadedHdu() { KillImage(image); }
    // Physical values of the first plane, as the readout reads them.
    std::vector<double> Plane() const {
        std::vector<double> values;
        const MatrixDescriptor *d = image->matrix->descriptor;
        // A one-dimensional image has no dim[1] and is read as a single row.
        int32_t height = d->naxis > 1 ? d->dim[1] : 1;
        // The loops set only the first two indices. A third one, as in a 5 x 4 x 1 cube, keeps the
        // start value it gets here.
        MatrixAddress *a = MakeMatrixAddress(d->naxis, nullptr);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < d->dim[0]; ++x) {
                // x runs fastest, so value number y * width + x lines up with pixel i of the
                // function that filled the file.
                a->index[0] = x;
                if (d->naxis > 1) a->index[1] = y;
                values.push_back(MatrixGetPixel(image->matrix, a));
            }
        KillMatrixAddress(a);
        return values;
    }
    std::string Name() const { return image->name ? FStringText(image->name) : ""; }
    // Must stay declared before path, whose initializer calls dir.File().
    TempDir dir;
    std::string path;
    Image *image = nullptr;
    // Neither the 0 nor the 1 that the tests expect, so it cannot be taken for a result.
    int32_t status = -99;
};

// The values f(0) to f(n - 1), in the order in which Plane() returns them.
std::vector<double> HduValues(int n, double (*f)(long long)) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(f(i));
    return v;
}

// HDU 0 has no data, HDU 1 is a 12 x 5 image of 16-bit pixels, 120 bytes, and HDU 2 is a table, so
// only HDU 1 can be shown.
Bytes ThreeHdus() {
    return JoinHdus({EmptyPrimary({StringCard("OBJECT", "primary")}),
                     ImageExtension(16, {12, 5}, HduRamp, {StringCard("EXTNAME", "SCI")}),
                     TableExtension(10, 6, {StringCard("EXTNAME", "CAT")})});
}

}  // namespace

TEST(HduLoad, PicksTheHduItsNameAsksForOrTheFirstImage) {
    // The primary is 4 x 3 and both extensions are 12 x 5. The two SCI images share name and
    // shape, so only their pixel values tell whether the version was obeyed.
    const Bytes primaryAndTwo = JoinHdus(
        {MakeFits(-32, {4, 3}, HduOther, {StringCard("EXTNAME", "P")}),
         ImageExtension(16, {12, 5}, HduRamp, {StringCard("EXTNAME", "SCI")}),
         ImageExtension(8, {12, 5}, HduOther,
                        {StringCard("EXTNAME", "SCI"), IntCard("EXTVER", 2)})});
    struct Row {
        const char *name;
        Bytes file;
        std::string suffix;
        bool gzip;
        // Empty means that the name keeps the suffix it was opened with.
        std::string imageName;  // after the path
        int width;
        double (*value)(long long);
    };
    const Row rows[] = {
        {"an empty primary opens the first image", ThreeHdus(), "", false, "[SCI]", 12, HduRamp},
        {"through gzip", ThreeHdus(), "", true, "[SCI]", 12, HduRamp},
        {"a primary with data stays itself", primaryAndTwo, "", false, "", 4, HduOther},
        {"by number", primaryAndTwo, "[1]", false, "[SCI]", 12, HduRamp},
        {"by name, any case", primaryAndTwo, "[sci]", false, "[SCI]", 12, HduRamp},
        {"by name and version", primaryAndTwo, "[SCI,2]", false, "[SCI,2]", 12, HduOther},
        {"by version through gzip", primaryAndTwo, "[SCI,2]", true, "[SCI,2]", 12, HduOther},
        {"the primary by number", primaryAndTwo, "[0]", false, "[0]", 4, HduOther},
        {"the primary by its EXTNAME", primaryAndTwo, "[P]", false, "[P]", 4, HduOther},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the load so that it records the load's errors, and destroyed after the
        // image.
        ScopedRecordingPlatform rec;
        LoadedHdu l(r.file, r.suffix, r.gzip);
        // The first error is added to the failure message only if there is one, as indexing an
        // empty list would be undefined.
        ASSERT_EQ(l.status, 0) << (rec->Errors().empty() ? "" : rec->Errors()[0]);
        // A primary keeps the name it was given; an extension is named by its HDU.
        EXPECT_EQ(l.Name(), l.path + (r.imageName.empty() ? r.suffix : r.imageName));
        EXPECT_EQ(l.image->descriptor->axes[0]->length, r.width);
        // Width 4 stands for the 4 x 3 primary, 12 values; the others have five rows, 60 values.
        EXPECT_EQ(l.Plane(), HduValues(r.width * (r.width == 4 ? 3 : 5), r.value));
        EXPECT_TRUE(rec->Errors().empty());
        // The loader must have given back its file slot by the time it returns.
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(HduLoad, ExtensionHeadersInheritThePrimarysKeywordsWhenTheyAskFor) {
    // CTYPE1 is only in the primary and CTYPE2 only in the extension, so the two axes show both
    // sources side by side.
    const Bytes file = JoinHdus(
        {EmptyPrimary({StringCard("OBJECT", "NGC 253"), RealCard("EQUINOX", 1950.0),
                       StringCard("CTYPE1", "RA---TAN")}),
         ImageExtension(-32, {6, 4}, HduRamp,
                        {LogicalCard("INHERIT", true), StringCard("CTYPE2", "DEC--TAN")})});
    LoadedHdu l(file);
    ASSERT_EQ(l.status, 0);
    const ImageDescriptor *d = l.image->descriptor;
    // Seven characters are padded with a blank to eight.
    EXPECT_STREQ(FStringText(d->object), "NGC 253 ");
    EXPECT_EQ(d->equinox, 1950.0f);
    EXPECT_STREQ(FStringText(d->axes[0]->ctype), "RA---TAN");
    EXPECT_STREQ(FStringText(d->axes[1]->ctype), "DEC--TAN");
    // The cards the coordinates are read from are the merged ones.
    std::string cards(d->headerCards, static_cast<size_t>(d->headerCardCount) * 80);
    EXPECT_NE(cards.find("NGC 253"), std::string::npos);
    // The extension's own cards lead, so the merged header still starts with XTENSION, not with
    // the primary's SIMPLE.
    EXPECT_EQ(cards.compare(0, 8, "XTENSION"), 0);

    // The same kind of file without INHERIT: the primary's OBJECT must not come through, and the
    // object is left as eight blanks.
    LoadedHdu without(JoinHdus(
        {EmptyPrimary({StringCard("OBJECT", "NGC 253")}), ImageExtension(-32, {6, 4}, HduRamp)}));
    ASSERT_EQ(without.status, 0);
    EXPECT_STREQ(FStringText(without.image->descriptor->object), "        ");
}

TEST(HduLoad, BadChainsAndSelectorsSayWhatIsWrong) {
    // Two header records (the primary's and the image's) and 100 of the image's 120 data bytes
    // remain.
    Bytes truncated = ThreeHdus();
    truncated.resize(2880 + 2880 + 100);  // the image's data cut short
    Bytes cutHeader = JoinHdus(
        {EmptyPrimary(), HeaderBytes({StringCard("XTENSION", "IMAGE")}, false)});
    cutHeader.resize(2880 + 2880);  // no END in the extension's only record, and nothing after
    // Blank records past the bound on headers, then an END too late.
    Bytes endless = JoinHdus(
        {EmptyPrimary(), HeaderBytes({StringCard("XTENSION", "IMAGE")}, false)});
    // The extension's header fills the whole allowance of records with blanks after its one card,
    // so the END appended next falls in the first record beyond the bound.
    endless.resize(2880 + size_t{2880} * kMaxHeaderRecords, ' ');
    endless = Concat(endless, HeaderBytes({}));
    // The table says its heap is 1e12 bytes: its data run past the end of the file.
    Bytes lying = JoinHdus(
        {EmptyPrimary(),
         HeaderBytes({StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
                      IntCard("NAXIS1", 1), IntCard("NAXIS2", 1),
                      IntCard("PCOUNT", 1000000000000LL), IntCard("GCOUNT", 1)}),
         Bytes(2880, 0), ImageExtension(16, {3, 3}, HduRamp)});
    struct Row {
        const char *name;
        Bytes file;
        std::string suffix;
        std::string error;  // FILE stands for the path
    };
    // An empty primary falls through to the first image only when no HDU is asked for; with [0] it
    // is an error of its own. In the heap row the size is 1 * 1 + 1e12 = 1000000000001 bytes, and
    // the good image behind that table does not rescue the load, since it can only be reached by
    // passing over those data.
    const Row rows[] = {
        {"a number past the end", ThreeHdus(), "[3]", "FILE has 3 HDUs (0 to 2)"},
        {"a name not there", ThreeHdus(), "[ERR]", "No HDU ERR in FILE"},
        {"a version not there", ThreeHdus(), "[SCI,2]", "No HDU SCI,2 in FILE"},
        {"a table is no image", ThreeHdus(), "[CAT]",
         "HDU 2 of FILE holds no image (BINTABLE, 6 x 10)"},
        {"an empty primary asked for", ThreeHdus(), "[0]",
         "FITSin_get_head: Not Image FITS - NAXIS = 0 in FILE[0]"},
        {"a bad selector", ThreeHdus(), "[SCI,0]", "No HDU can be named [SCI,0] in FILE"},
        {"data past the end", truncated, "",
         "HDU 1 of FILE: its 120 data bytes run past the end of the file"},
        {"a header cut short", cutHeader, "[1]",
         "HDU 1 of FILE: its header is cut short before its END card"},
        {"a header without END", endless, "[1]",
         "HDU 1 of FILE: no END card in the first 30000 header records"},
        {"a heap past the end", lying, "",
         "HDU 1 of FILE: its 1000000000001 data bytes run past the end of the file"},
        {"no image anywhere", JoinHdus({EmptyPrimary(), TableExtension(2, 2)}), "",
         "FITSin_get_head: Not Image FITS - FILE holds no image: NAXIS = 0 and no image "
         "extension follows"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        LoadedHdu l(r.file, r.suffix);
        EXPECT_EQ(l.status, 1);
        std::string want = r.error;
        // Puts the real path in for each FILE. The search restarts from the beginning every time,
        // so the path itself must not contain that word.
        for (size_t at; (at = want.find("FILE")) != std::string::npos;) want.replace(at, 4, l.path);
        ASSERT_FALSE(rec->Errors().empty());
        // Only the first error is compared; it has to name the cause, whatever may be reported
        // after it.
        EXPECT_EQ(rec->Errors()[0], want);
        // A failed load must give back its file slot too.
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(HduLoad, OneDimensionalImagesAndAxesOfLengthOneLoad) {
    struct Row {
        const char *name;
        std::vector<long long> axes;
    };
    // The 1 x 40 image has a first axis of one pixel and 40 rows, so it must not be taken for a
    // spectrum of 40.
    const Row rows[] = {{"a spectrum", {300}},
                        {"a 1 x N template", {1, 40}},
                        {"a cube of one plane", {5, 4, 1}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        LoadedHdu l(MakeFits(-32, r.axes, HduRamp));
        ASSERT_EQ(l.status, 0);
        long long n = 1;
        for (long long a : r.axes) n *= a;
        // The only third axis here has length 1, so the first plane holds all n pixels: 300, 40
        // and 20.
        EXPECT_EQ(l.Plane(), HduValues(static_cast<int>(n), HduRamp));
        EXPECT_TRUE(rec->Errors().empty());
    }
}

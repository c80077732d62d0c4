/*
 * Checks how a file of several HDUs is listed, stepped through and opened. One test chain of five
 * HDUs serves throughout: it is written to disk, read back as a list of HDU records, and that list
 * is handed to the functions that build chooser lines, count images and find the next one. The
 * open test goes through the platform's list box instead, with answers prepared beforehand.
 */
#include "ui/hduchoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fits/imageslots.h"
#include "platform/recording_platform.h"
#include "support/hdu_fixture.h"

namespace {

// The values run from 0 to 6, so they fit the 8-bit, 16-bit and float images alike.
double ChainValue(long long i) { return double(i % 7); }

// A primary without data, two images named SCI (versions 1 and 2), a table, one more image.
Bytes Chain() {
    // Place in this list is the HDU number, counted from 0. The last image has no EXTNAME, so it
    // can be addressed only as [4], and the table's arguments 5, 4 appear in the chooser as 4 x 5.
    return JoinHdus({EmptyPrimary(),
                     ImageExtension(16, {8, 6}, ChainValue, {StringCard("EXTNAME", "SCI")}),
                     ImageExtension(-32, {8, 6}, ChainValue,
                                    {StringCard("EXTNAME", "SCI"), IntCard("EXTVER", 2)}),
                     TableExtension(5, 4, {StringCard("EXTNAME", "CAT")}),
                     ImageExtension(8, {300}, ChainValue)});
}

}  // namespace

TEST(HduChoice, TheListNamesEveryHduAndChoosesTheFirstImage) {
    TempDir dir;
    const std::string path = dir.File("chain.fits");
    WriteBytes(path, Chain());
    WriteBytes(dir.File("chain.fits.gz"), Gzip(Chain()));
    for (const std::string &p : {path, dir.File("chain.fits.gz")}) {
        SCOPED_TRACE(p);
        std::vector<HduInfo> hdus;
        std::string problem;
        // Here 0 means success, and the problem text explains anything else. ASSERT ends the test
        // at once, because the checks after it need a filled list.
        ASSERT_EQ(ListFileHdus(p, &hdus, &problem), 0) << problem;
        EXPECT_EQ(HduChooserLines(hdus),
                  (std::vector<std::string>{"0  -  PRIMARY  no data  BITPIX 8",
                                            "1  SCI  IMAGE  8 x 6  BITPIX 16",
                                            "2  SCI  IMAGE  8 x 6  BITPIX -32",
                                            "3  CAT  BINTABLE  4 x 5  BITPIX 8",
                                            "4  -  IMAGE  300  BITPIX 8"}));
        EXPECT_EQ(ImageHduCount(hdus), 3);
        EXPECT_EQ(FirstImageHdu(hdus), 1);
    }
}

TEST(HduChoice, StepsGoFromImageToImageAndStopAtTheEnds) {
    TempDir dir;
    const std::string path = dir.File("chain.fits");
    WriteBytes(path, Chain());
    std::vector<HduInfo> hdus;
    std::string problem;
    ASSERT_EQ(ListFileHdus(path, &hdus, &problem), 0);
    struct Row {
        std::string shown;
        int step;
        std::string next;  // after the path; "-" none
    };
    // A target is written as name and version where it has a name, otherwise by number. Names
    // match in either case, so [sci] is the first image and has none before it: the primary holds
    // no data and does not count. An HDU that does not exist, [9], leads nowhere.
    const Row rows[] = {
        {path, 1, "[SCI,2]"},  // the file's own name shows its first image
        {path + "[SCI]", 1, "[SCI,2]"}, {path + "[SCI,2]", 1, "[4]"},  // the table is passed over
        {path + "[4]", 1, "-"},         {path + "[4]", -1, "[SCI,2]"}, {path + "[sci]", -1, "-"},
        {path + "[CAT]", 1, "[4]"},     {path + "[9]", 1, "-"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.shown + " " + std::to_string(r.step));
        std::string want = r.next == "-" ? "" : path + r.next;
        EXPECT_EQ(StepImageHdu(r.shown, hdus, r.step), want);
    }
}

TEST(HduChoice, OpenAsksOnlyForFilesOfSeveralImages) {
    TempDir dir;
    const std::string chain = dir.File("chain.fits"), single = dir.File("single.fits");
    WriteBytes(chain, Chain());
    WriteBytes(single, JoinHdus({EmptyPrimary(), ImageExtension(16, {4, 4}, ChainValue)}));
    ScopedRecordingPlatform rec;
    std::string name;
    // The empty primary is not a choice, so one image is left: the name comes back without a
    // suffix and no list is shown.
    EXPECT_EQ(ChooseImageHdu(nullptr, single, &name), 1);
    EXPECT_EQ(name, single);
    EXPECT_TRUE(rec->listsShown.empty());

    // The answers are used up in order, one for each list shown: HDU 2, cancel, then HDU 0.
    rec->listAnswers = {2, -1, 0};
    EXPECT_EQ(ChooseImageHdu(nullptr, chain, &name), 1);
    EXPECT_EQ(name, chain + "[SCI,2]");
    ASSERT_EQ(rec->listsShown.size(), 1u);
    // The list offers all five HDUs, not just the three images, so the row picked is also the HDU
    // number.
    EXPECT_EQ(rec->listsShown[0].size(), 5u);
    EXPECT_EQ(ChooseImageHdu(nullptr, chain, &name), 0);  // cancelled
    EXPECT_EQ(ChooseImageHdu(nullptr, chain, &name), 1);  // the primary: the file's own name
    EXPECT_EQ(name, chain);
    EXPECT_EQ(rec->Texts("list"), (std::vector<std::string>{"2", "-1", "0"}));
}

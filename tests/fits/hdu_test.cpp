/*
 * Checks how an HDU is named, described, matched and given inherited keywords, working on header
 * text built in memory rather than on whole FITS files. A name is split into a path and a
 * selector, a header is turned into an HduInfo, and the selector is then tried against such
 * records. The table tests feed one row at a time and compare both the return code and the problem
 * text. The later tests close the circle: a name made for an HDU has to lead back to that same
 * HDU, and merged headers have to keep the extension's own cards in front.
 */
#include "fits/hdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fits_fixture.h"

namespace {

// END is added here, so the rows list only the cards before it. The text is not filled up to a
// whole 2880-byte record.
std::string CardText(const std::vector<std::string> &cards) {
    std::string text;
    for (const std::string &c : cards) text += Card(c);
    text += Card("END");
    return text;
}

}  // namespace

TEST(Hdu, SplitHduNameTable) {
    TempDir dir;
    // The file has to exist: its row expects the whole name back as the path, while a.fits[2], of
    // the same form, is split into a path and a number.
    const std::string odd = dir.File("odd[1]");  // a file whose own name ends in ']'
    WriteText(odd, "x");
    struct Row {
        const char *name;
        std::string given;
        // 0 when the name was split, 1 when the brackets were refused. A refused name comes back
        // whole as the path, with a selector of kind kNone.
        int32_t rc;
        std::string path;
        // The kind is what tells "a.fits" from "a.fits[0]", since index is 0 for both.
        HduSelector::Kind kind;
        int32_t index;
        std::string extname;
        // 0 means that no version was given, which is why an explicit [SCI,0] is refused instead
        // of being read as [SCI].
        int32_t version;
    };
    // Blanks around the name and the version are dropped, so "[ SCI , 2 ]" gives SCI and 2, but
    // the letters keep their case: "[sci,3]" gives sci.
    const Row rows[] = {
        {"plain name", "a.fits", 0, "a.fits", HduSelector::kNone, 0, "", 0},
        {"number", "a.fits[2]", 0, "a.fits", HduSelector::kIndex, 2, "", 0},
        {"primary", "a.fits[0]", 0, "a.fits", HduSelector::kIndex, 0, "", 0},
        {"name", "a.fits[SCI]", 0, "a.fits", HduSelector::kName, 0, "SCI", 0},
        {"name and version", "a.fits[sci,3]", 0, "a.fits", HduSelector::kName, 0, "sci", 3},
        {"blanks inside", "a.fits[ SCI , 2 ]", 0, "a.fits", HduSelector::kName, 0, "SCI", 2},
        {"existing file ending in ]", odd, 0, odd, HduSelector::kNone, 0, "", 0},
        {"empty brackets", "a.fits[]", 1, "a.fits[]", HduSelector::kNone, 0, "", 0},
        {"version not a number", "a.fits[SCI,x]", 1, "a.fits[SCI,x]", HduSelector::kNone, 0, "", 0},
        {"version 0", "a.fits[SCI,0]", 1, "a.fits[SCI,0]", HduSelector::kNone, 0, "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string path, problem;
        // A fresh selector for each row shows what a refused or plain name leaves in it, with
        // nothing carried over from the row before.
        HduSelector s;
        EXPECT_EQ(SplitHduName(r.given, &path, &s, &problem), r.rc);
        EXPECT_EQ(path, r.path);
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_EQ(s.index, r.index);
        EXPECT_EQ(s.name, r.extname);
        EXPECT_EQ(s.version, r.version);
        // A problem text must be there exactly when the call fails.
        EXPECT_EQ(problem.empty(), r.rc == 0) << problem;
    }
}

// The accepted rows pin the size arithmetic and the image's shape; the refused ones pin the exact
// problem text, which names the keyword at fault.
TEST(Hdu, DescribeHduCountsTheDataAndReadsWhatPicksIt) {
    struct Row {
        const char *name;
        int32_t index;
        std::vector<std::string> cards;
        int32_t rc;
        int16_t type;
        // Bytes before padding to whole records: |BITPIX| / 8 * GCOUNT * (PCOUNT + product of the
        // axes). The 10 x 3 image of 32-bit floats gives 4 * 30 = 120.
        int64_t dataBytes;
        // Empty when there is no image to show, as for a plain table, random groups or NAXIS = 0.
        // For a tile-compressed image these are the ZNAXISn values, not the shape of the table
        // that holds the tiles.
        std::vector<int64_t> imageAxes;
        int32_t imageBitpix;
        std::string problem;
    };
    // Random groups mark themselves with NAXIS1 = 0, which would make the product zero, so that
    // axis is left out: 2 * 4 * (3 + 5) = 64 bytes. The tile-compressed row still counts its bytes
    // as a table, 8 * 20 + 400 = 560, while its axes and BITPIX come from the Z keywords. In the
    // overflow row two axes alone multiply to about 4.6e18, and eight bytes per pixel with a third
    // axis go far beyond a signed 64-bit count. The malformed integer cards must be refused, not
    // read as far as their digits go.
    const Row rows[] = {
        {"primary image",
         0,
         {LogicalCard("SIMPLE", true), IntCard("BITPIX", -32), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 10), IntCard("NAXIS2", 3)},
         0,
         kHduPrimary,
         120,
         {10, 3},
         -32,
         ""},
        {"empty primary",
         0,
         {LogicalCard("SIMPLE", true), IntCard("BITPIX", 8), IntCard("NAXIS", 0)},
         0,
         kHduPrimary,
         0,
         {},
         8,
         ""},
        {"random groups leave NAXIS1 out",
         0,
         {LogicalCard("SIMPLE", true), IntCard("BITPIX", 16), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 0), IntCard("NAXIS2", 5), LogicalCard("GROUPS", true),
          IntCard("PCOUNT", 3), IntCard("GCOUNT", 4)},
         0,
         kHduPrimary,
         2 * 4 * (3 + 5),
         {},
         16,
         ""},
        {"image extension with EXTNAME",
         1,
         {StringCard("XTENSION", "IMAGE"), IntCard("BITPIX", 64), IntCard("NAXIS", 1),
          IntCard("NAXIS1", 7), IntCard("PCOUNT", 0), IntCard("GCOUNT", 1),
          StringCard("EXTNAME", "SCI"), IntCard("EXTVER", 2)},
         0,
         kHduImage,
         56,
         {7},
         64,
         ""},
        {"table with a heap",
         2,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 16), IntCard("NAXIS2", 100), IntCard("PCOUNT", 999),
          IntCard("GCOUNT", 1)},
         0,
         kHduBinTable,
         1600 + 999,
         {},
         0,
         ""},
        {"tile-compressed image",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 20), IntCard("PCOUNT", 400), IntCard("GCOUNT", 1),
          LogicalCard("ZIMAGE", true), IntCard("ZBITPIX", -32), IntCard("ZNAXIS", 2),
          IntCard("ZNAXIS1", 300), IntCard("ZNAXIS2", 20), StringCard("ZCMPTYPE", "RICE_1")},
         0,
         kHduTileImage,
         560,
         {300, 20},
         -32,
         ""},
        {"no BITPIX",
         1,
         {StringCard("XTENSION", "IMAGE"), IntCard("NAXIS", 0)},
         1,
         0,
         0,
         {},
         0,
         "no BITPIX keyword"},
        {"a NAXISn missing",
         1,
         {StringCard("XTENSION", "IMAGE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 4)},
         1,
         0,
         0,
         {},
         0,
         "no NAXIS2 keyword"},
        {"negative PCOUNT",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 4), IntCard("NAXIS2", 4), IntCard("PCOUNT", -1), IntCard("GCOUNT", 1)},
         1,
         0,
         0,
         {},
         0,
         "PCOUNT = -1, GCOUNT = 1"},
        {"data beyond 64 bits",
         1,
         {StringCard("XTENSION", "IMAGE"), IntCard("BITPIX", -64), IntCard("NAXIS", 3),
          IntCard("NAXIS1", 2147483647), IntCard("NAXIS2", 2147483647),
          IntCard("NAXIS3", 2147483647)},
         1,
         0,
         0,
         {},
         0,
         "a data size beyond 64 bits"},
        {"tile image with a tile of no rows",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 2), LogicalCard("ZIMAGE", true),
          IntCard("ZBITPIX", 16), IntCard("ZNAXIS", 2), IntCard("ZNAXIS1", 5),
          IntCard("ZNAXIS2", 5), IntCard("ZTILE1", 5), IntCard("ZTILE2", 0)},
         1,
         0,
         0,
         {},
         0,
         "ZTILE2 = 0"},
        {"tile image whose NAXIS2 is no plain integer",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), Card("NAXIS2  =  x 2"), LogicalCard("ZIMAGE", true),
          IntCard("ZBITPIX", 16), IntCard("ZNAXIS", 1), IntCard("ZNAXIS1", 5)},
         1,
         0,
         0,
         {},
         0,
         "NAXIS2 is no plain integer"},
        {"tile image whose ZTILE1 has a blank inside",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 2), LogicalCard("ZIMAGE", true),
          IntCard("ZBITPIX", 16), IntCard("ZNAXIS", 1), IntCard("ZNAXIS1", 5),
          Card("ZTILE1  =              0     7")},
         1,
         0,
         0,
         {},
         0,
         "ZTILE1 is no plain integer"},
        {"tile image whose ZTILE2 has no blank after its '='",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 2), LogicalCard("ZIMAGE", true),
          IntCard("ZBITPIX", 16), IntCard("ZNAXIS", 2), IntCard("ZNAXIS1", 5),
          IntCard("ZNAXIS2", 5), IntCard("ZTILE1", 5), Card("ZTILE2  =0                   2")},
         1,
         0,
         0,
         {},
         0,
         "ZTILE2 is no plain integer"},
        {"tile image whose table claims 2^47 fields",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 2), IntCard("TFIELDS", 140737488355328),
          LogicalCard("ZIMAGE", true), IntCard("ZBITPIX", 16), IntCard("ZNAXIS", 1),
          IntCard("ZNAXIS1", 5)},
         1,
         0,
         0,
         {},
         0,
         "TFIELDS = 140737488355328"},
        {"tile image without ZBITPIX",
         1,
         {StringCard("XTENSION", "BINTABLE"), IntCard("BITPIX", 8), IntCard("NAXIS", 2),
          IntCard("NAXIS1", 8), IntCard("NAXIS2", 2), LogicalCard("ZIMAGE", true),
          IntCard("ZNAXIS", 1), IntCard("ZNAXIS1", 5)},
         1,
         0,
         0,
         {},
         0,
         "no ZBITPIX keyword"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        HduInfo info;
        std::string problem;
        // The header is placed at 5760, two records into the file, so an offset wrongly counted
        // from zero would show. A wrong return code ends the test, as the fields compared below
        // would mean nothing.
        ASSERT_EQ(DescribeHdu(CardText(r.cards), r.index, 5760, &info, &problem), r.rc) << problem;
        EXPECT_EQ(problem, r.problem);
        // After a refusal only the problem text is checked, not what info holds.
        if (r.rc != 0) continue;
        EXPECT_EQ(info.type, r.type);
        // The cards of each accepted row fit in one record, so the data start one full 2880-byte
        // record after the header, although the text passed in is shorter.
        EXPECT_EQ(info.dataStart, 5760 + 2880);
        EXPECT_EQ(info.dataBytes, r.dataBytes);
        // The end is rounded up to a whole record: 120 bytes take 2880, 2599 also take 2880, and 0
        // bytes take none.
        EXPECT_EQ(HduEnd(info), 5760 + 2880 + (r.dataBytes + 2879) / 2880 * 2880);
        EXPECT_EQ(info.imageAxes, r.imageAxes);
        // Without axes the BITPIX is not compared, so the values in those rows say nothing about
        // it.
        if (!r.imageAxes.empty()) {
            EXPECT_EQ(info.imageBitpix, r.imageBitpix);
        }
    }
}

// A name is worth giving only if it finds its own HDU first, so HduName has to take the HDUs
// before it into account.
TEST(Hdu, SelectorsMatchAndNamesPickTheSameHduAgain) {
    // Only the three fields that set these HDUs apart are filled in; the others keep their
    // defaults.
    auto hdu = [](int32_t index, const char *extname, int32_t extver) {
        HduInfo h;
        h.index = index;
        h.extname = extname;
        h.extver = extver;
        return h;
    };
    // The names clash on purpose, and case does not count. HDU 3 needs its version because a bare
    // sci would find HDU 1. HDU 4 has the name and version of HDU 3, so only its number is left.
    // HDU 5 also gets a number, since the comma in "A,B" would be read as the start of a version.
    const std::vector<HduInfo> chain = {hdu(0, "", 0),    hdu(1, "SCI", 0), hdu(2, "ERR", 0),
                                        hdu(3, "sci", 2), hdu(4, "SCI", 2), hdu(5, "A,B", 0)};
    const std::string names[] = {"f[0]", "f[SCI]", "f[ERR]", "f[sci,2]", "f[4]", "f[5]"};
    for (size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Only the HDUs ahead of this one are passed: a later one with the same name cannot be
        // found first.
        std::vector<HduInfo> before(chain.begin(), chain.begin() + i);
        std::string name = HduName("f", chain[i], before);
        EXPECT_EQ(name, names[i]);
        // The name picks this HDU first of all.
        std::string path, problem;
        HduSelector s;
        ASSERT_EQ(SplitHduName(name, &path, &s, &problem), 0);
        size_t first = 0;
        while (first < chain.size() && !HduMatches(s, chain[first])) ++first;
        // If nothing matches, first stops at chain.size(), which differs from every i, so a name
        // that finds nothing fails too.
        EXPECT_EQ(first, i);
    }
}

// The primary's SIMPLE, BITPIX, NAXIS and EXTEND describe its own layout, and its BZERO would
// shift the extension's pixels, so none may cross over. HISTORY stays behind as well.
TEST(Hdu, InheritedKeywordsComeAfterTheExtensionsOwnAndLeaveItsStructure) {
    std::string primary = CardText(
        {LogicalCard("SIMPLE", true), IntCard("BITPIX", 16), IntCard("NAXIS", 0),
         LogicalCard("EXTEND", true), StringCard("TELESCOP", "T1"), StringCard("OBJECT", "M31"),
         RealCard("BZERO", 32768), "HISTORY made by hand", RealCard("EQUINOX", 2000)});
    // OBJECT is in both headers with different values, to show which one wins.
    std::string own = CardText({StringCard("XTENSION", "IMAGE"), IntCard("BITPIX", -32),
                                IntCard("NAXIS", 1), IntCard("NAXIS1", 5),
                                StringCard("OBJECT", "M32"), LogicalCard("INHERIT", true)});
    std::string merged = MergeInherited(own, primary);
    std::vector<std::string> keys;
    // The merged text is walked in steps of 80, one card at a time. The expected list also shows
    // that a single END is left, moved behind the inherited cards.
    for (size_t at = 0; at < merged.size(); at += 80) keys.push_back(CardKeyword(&merged[at]));
    EXPECT_EQ(keys, (std::vector<std::string>{"XTENSION", "BITPIX", "NAXIS", "NAXIS1", "OBJECT",
                                              "INHERIT", "TELESCOP", "EQUINOX", "END"}));
    // Card 4 is the extension's OBJECT, so M32 has won over the primary's M31. The value is padded
    // with blanks to eight characters.
    EXPECT_EQ(CardString(&merged[4 * 80]), "M32     ");
}

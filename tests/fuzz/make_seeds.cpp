// make_seeds DIR: writes the seed corpora of the fuzzers into DIR/<fuzzer>/, made from
// small valid files.
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "setup/grpfile.h"
#include "support/fits_fixture.h"
#include "support/hdu_fixture.h"

#include <fitsio.h>

namespace {

// Output directory, set from argv[1] before the first Seed call; Seed and the tile scratch file
// build their paths on it.
std::string root;
// One count runs through the whole program and is not reset between fuzzers, so the file numbers
// within one corpus have gaps. Adding or moving a Seed call renumbers the seeds after it.
int counter = 0;

// Writes one input file for the named fuzzer. mkdir makes a single level, so root must exist by
// now; when the fuzzer's directory is already there the call changes nothing. The bytes must
// already have the layout the fuzzer takes apart, with its script or settings byte in front.
void Seed(const std::string &fuzzer, const Bytes &bytes) {
    std::string dir = root + "/" + fuzzer;
    mkdir(dir.c_str(), 0755);
    WriteBytes(dir + "/seed-" + std::to_string(counter++), bytes);
}

// Extra cards for six of the eight plain images. Some of them disagree: CROTA2 asks for a turn of
// 12.5 degrees, while the CD matrix has the same scales as CDELT and no rotation, so a reader has
// to choose. The slash inside the quoted OBJECT value is text, not the start of the card's
// comment.
std::vector<std::string> WcsCards() {
    return {StringCard("CTYPE1", "RA---TAN"),
            StringCard("CTYPE2", "DEC--TAN"),
            RealCard("CRVAL1", 150.25),
            RealCard("CRVAL2", -30.5),
            RealCard("CRPIX1", 32.5),
            RealCard("CRPIX2", 16.5),
            RealCard("CDELT1", -0.001),
            RealCard("CDELT2", 0.001),
            RealCard("CROTA2", 12.5),
            RealCard("EQUINOX", 2000.0),
            StringCard("OBJECT", "M31 / with slash", "the object"),
            RealCard("BSCALE", 2.0),
            RealCard("BZERO", 32768.0),
            IntCard("BLANK", -32768),
            StringCard("CTYPE1A", "GLON-CAR"),
            RealCard("CD1_1", -0.001),
            RealCard("CD1_2", 0.0),
            RealCard("CD2_1", 0.0),
            RealCard("CD2_2", 0.001),
            Card("HISTORY made for fuzzing")};
}

// The same centre is given twice, as separate numbers with the sign in a card of its own and as
// text in OBJCTRA and OBJCTDEC. With the 26 AMD cards added below there are 46 cards, more than
// the 36 that fit in a 2880-byte block, so this header needs a second block.
std::vector<std::string> DssCards() {
    std::vector<std::string> c = {StringCard("PLTLABEL", "SERC-123"),
                                  IntCard("CNPIX1", 9000),
                                  IntCard("CNPIX2", 9100),
                                  RealCard("XPIXELSZ", 25.28),
                                  RealCard("YPIXELSZ", 25.28),
                                  RealCard("PLTSCALE", 67.2),
                                  RealCard("EQUINOX", 2000.0),
                                  RealCard("PPO3", 177500.0),
                                  RealCard("PPO6", 177500.0),
                                  IntCard("PLTRAH", 10),
                                  IntCard("PLTRAM", 20),
                                  RealCard("PLTRAS", 30.5),
                                  StringCard("PLTDECSN", "-"),
                                  IntCard("PLTDECD", 30),
                                  IntCard("PLTDECM", 15),
                                  RealCard("PLTDECS", 10.0),
                                  RealCard("OBJCTX", 50.0),
                                  RealCard("OBJCTY", 60.0),
                                  StringCard("OBJCTRA", "10 20 30.5"),
                                  StringCard("OBJCTDEC", "-30 15 10")};
    const double amd[13] = {67.2,  0.0026, -150.0, 1e-5, 2e-5, -1e-6, 3e-7,
                            -3e-7, 1e-8,   2e-8,   3e-8, 4e-8, 1e-10};
    // One table serves both axes: entry i becomes number i + 1 of AMDX and of AMDY. Only the third
    // differs, in sign: AMDX3 is -150 and AMDY3 is 150.
    for (int i = 0; i < 13; ++i) {
        c.push_back(RealCard("AMDX" + std::to_string(i + 1), amd[i]));
        c.push_back(RealCard("AMDY" + std::to_string(i + 1), amd[i] * (i == 2 ? -1 : 1)));
    }
    return c;
}

// The length must equal kScript in fuzz_gzreader.cpp, or the fuzzer would start the gzip file at
// the wrong byte. It spends three bytes an operation, so 16 bytes give five operations and leave
// the last byte unused. mt19937 yields the same numbers for the same seed on every platform, which
// keeps the corpus repeatable.
Bytes Script(unsigned seed) {
    std::mt19937 rng(seed);
    Bytes s(16);
    for (uint8_t &b : s) b = static_cast<uint8_t>(rng());
    return s;
}

}  // namespace

// Header texts of the wcslib path: each projection family with its parameters, PC, CD,
// SIP and TPV, LONPOLE and LATPOLE, the frames, the axis orders, and refused ones.
std::vector<std::vector<std::string>> WcsHeaders() {
    // Builds a 100 x 80 header around one projection code, which is appended to both CTYPE values.
    // CDELT is present even when the extra cards bring a CD matrix.
    auto sky = [](const std::string &code, double lon, double lat, std::vector<std::string> extra) {
        std::vector<std::string> c = {IntCard("NAXIS", 2),
                                      IntCard("NAXIS1", 100),
                                      IntCard("NAXIS2", 80),
                                      StringCard("CTYPE1", "RA---" + code),
                                      StringCard("CTYPE2", "DEC--" + code),
                                      RealCard("CRPIX1", 50.5),
                                      RealCard("CRPIX2", 40),
                                      RealCard("CRVAL1", lon),
                                      RealCard("CRVAL2", lat),
                                      RealCard("CDELT1", -0.01),
                                      RealCard("CDELT2", 0.01)};
        // The extras are appended, not merged: repeating a keyword from the common part would
        // leave two cards of that name. END has to come after them.
        c.insert(c.end(), extra.begin(), extra.end());
        c.push_back(Card("END"));
        return c;
    };
    // Among the odd ones, XYZ is no projection code, the TAN header with four CD values of 1 has
    // determinant 1 * 1 - 1 * 1 = 0 and cannot be inverted, and the three-axis header puts
    // declination first and right ascension last with a frequency between them.
    return {
        sky("ZEA", 150, 30, {RealCard("EQUINOX", 2000), StringCard("RADESYS", "FK5")}),
        sky("AZP", 150, 30, {RealCard("PV2_1", 2), RealCard("PV2_2", 30)}),
        sky("ZPN", 150, -60,
            {RealCard("PV2_1", 1), RealCard("PV2_3", -0.2), RealCard("LONPOLE", 180),
             RealCard("LATPOLE", -90)}),
        sky("COE", 10, 45,
            {RealCard("PV2_1", -30), RealCard("PV2_2", 10), StringCard("RADESYS", "FK4"),
             RealCard("EQUINOX", 1950), StringCard("DATE-OBS", "1990-03-04")}),
        sky("HPX", 0, 0, {RealCard("PV2_1", 4), RealCard("PV2_2", 3)}),
        sky("TAN", 150, 30,
            {RealCard("PC1_1", 0.9), RealCard("PC1_2", -0.4), RealCard("PC2_1", 0.4),
             RealCard("PC2_2", 0.9), StringCard("RADESYS", "ICRS")}),
        sky("TAN-SIP", 210, -12,
            {RealCard("CD1_1", -2e-4), RealCard("CD1_2", 1e-5), RealCard("CD2_1", 1e-5),
             RealCard("CD2_2", 2e-4), IntCard("A_ORDER", 2), RealCard("A_2_0", 2e-4),
             RealCard("A_0_2", 5e-5), IntCard("B_ORDER", 2), RealCard("B_1_1", 2e-4),
             IntCard("AP_ORDER", 2), RealCard("AP_2_0", -2e-4), IntCard("BP_ORDER", 2)}),
        sky("TPV", 150, 30,
            {RealCard("CD1_1", -2e-4), RealCard("CD2_2", 2e-4), RealCard("PV1_1", 1),
             RealCard("PV1_4", 0.05), RealCard("PV2_1", 1), RealCard("PV2_9", 0.4)}),
        sky("NCP", 200, 60, {}),
        sky("XYZ", 150, 30, {}),
        sky("TAN", 150, 30,
            {RealCard("CD1_1", 1), RealCard("CD1_2", 1), RealCard("CD2_1", 1),
             RealCard("CD2_2", 1)}),
        {IntCard("NAXIS", 2), StringCard("CTYPE1", "GLON-CAR"), StringCard("CTYPE2", "GLAT-CAR"),
         RealCard("CRVAL1", 30), RealCard("CRVAL2", -5), RealCard("CDELT1", -0.01),
         RealCard("CDELT2", 0.01), Card("END")},
        {IntCard("NAXIS", 2), StringCard("CTYPE1", "ELON-SIN"), StringCard("CTYPE2", "ELAT-SIN"),
         RealCard("EQUINOX", 1950), Card("END")},
        {IntCard("NAXIS", 2), StringCard("CTYPE1", "HPLN-TAN"), StringCard("CTYPE2", "HPLT-TAN"),
         StringCard("CUNIT1", "arcsec"), StringCard("CUNIT2", "arcsec"), RealCard("CDELT1", 2),
         RealCard("CDELT2", 2), RealCard("CROTA2", 10), Card("END")},
        {IntCard("NAXIS", 3), StringCard("CTYPE1", "DEC--TAN"), StringCard("CTYPE2", "FREQ"),
         StringCard("CTYPE3", "RA---TAN"), RealCard("CRVAL2", 1.4e9), RealCard("CDELT2", 1e6),
         StringCard("CUNIT2", "Hz"), RealCard("CD1_1", 0.01), RealCard("CD3_3", -0.01),
         Card("END")},
        {IntCard("NAXIS", 1), StringCard("CTYPE1", "WAVE-TAB"), StringCard("PS1_0", "WCS-TAB"),
         StringCard("PS1_1", "COORDS"), Card("END")},
    };
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    root = argv[1];
    mkdir(root.c_str(), 0755);

    // These eight images feed three corpora: cards, gzreader and load.
    std::vector<Bytes> fits;
    // 37 and 101 share no factor and the image has only 91 pixels, so no two indexes from 0 to 90
    // give the same value.
    for (int bitpix : {8, 16, 32, -32, -64})
        fits.push_back(MakeFits(
            bitpix, {13, 7}, [](long long i) { return (i * 37) % 101; }, WcsCards()));
    fits.push_back(MakeFits(
        16, {9, 5, 3}, [](long long i) { return i; }, WcsCards()));
    fits.push_back(MakeFits(
        16, {16, 16}, [](long long i) { return i % 97; }, DssCards()));
    // A header of the wcslib path, for the loader.
    fits.push_back(
        MakeFits(-32, {12, 10}, [](long long i) { return i * 0.5; },
                 {StringCard("CTYPE1", "RA---ZEA-SIP"), StringCard("CTYPE2", "DEC--ZEA-SIP"),
                  RealCard("CRVAL1", 150.25), RealCard("CRVAL2", -30.5), RealCard("CRPIX1", 6.5),
                  RealCard("CRPIX2", 5.5), RealCard("CD1_1", -0.001), RealCard("CD2_2", 0.001),
                  IntCard("A_ORDER", 2), RealCard("A_2_0", 1e-5), IntCard("B_ORDER", 2),
                  RealCard("B_0_2", -1e-5), StringCard("RADESYS", "ICRS"),
                  RealCard("LONPOLE", 180)}));

    // Drops the last 2880-byte block and keeps the header. This relies on the pixels filling just
    // one block, as they do here (the largest, 13 x 7 at 64 bits, is 728 bytes); a larger image
    // would leave pixel data in the seed.
    for (const Bytes &f : fits)
        Seed("cards", Bytes(f.begin(), f.begin() + 2880 * ((f.size() / 2880) - 1)));

    // The named variant has the optional header fields that HeaderLength in the gzip fuzzer steps
    // over: 10 fixed bytes, 2 + 3 for the extra field, 10 for the name and 5 for the comment with
    // their closing zeros, 30 in all.
    GzipOptions stored, fixed, named;
    stored.level = 0;
    fixed.strategy = 4;  // fixed Huffman codes
    named.name = "image.fit";
    named.comment = "seed";
    named.extra = {1, 2, 3};
    unsigned n = 0;
    for (const Bytes &f : fits)
        for (const GzipOptions &o : {GzipOptions{}, stored, fixed, named})
            Seed("gzreader", Concat(Script(++n), Gzip(f, o)));
    // Header and data in two members, as gzip writes concatenated files.
    for (const Bytes &f : fits) {
        // The cut is after the first block, wherever the header ends; the two members still decode
        // to the same bytes as the whole file.
        Bytes head(f.begin(), f.begin() + 2880), data(f.begin() + 2880, f.end());
        Seed("gzreader", Concat(Script(++n), Concat(Gzip(head), Gzip(data, stored))));
        // Settings byte 2 means mapping 2, no flip, plane 0 and both range limits 0 in
        // fuzz_load.cpp.
        Seed("load", Concat({2}, Concat(Gzip(head), Gzip(data))));
    }

    uint8_t settings = 0;
    for (const Bytes &f : fits) {
        Seed("load", Concat({settings}, f));
        Seed("load", Concat({static_cast<uint8_t>(settings + 1)}, Gzip(f)));
        // The step varies several display settings at once, and the byte wraps past 255. The
        // second image gets 0x29 = 41: mapping 41 % 3 = 2, no flip, plane 1, rangeLow 10. Its gzip
        // twin gets 42, hence mapping 0.
        settings = static_cast<uint8_t>(settings + 0x29);
    }

    for (const std::vector<std::string> &cards : WcsHeaders()) {
        std::string text;
        for (const std::string &c : cards) text += c;
        // No settings byte here: the fuzzer cuts its input into 80-character cards from the first
        // byte, so one byte in front would shift each card.
        Seed("wcs", Bytes(text.begin(), text.end()));
    }

    // Mark files against the fuzzer's image (RA 150, Dec -2, 0.01 degrees a pixel): inside,
    // outside, negative declinations, a DOS line end, an invalid line.
    const std::string marks[] = {
        "10 00 00.0 -02 00 00.0 2 8\n10 00 02.0 -01 59 00.0 0 3\n",
        "10 00 00.0 -02 00 00.0 2 8\r\n09 59 58.5  -2 05 10.5 1 99\r\n",
        "10 00 00.0 +02 00 00.0 2 8\n10 00 00.0 -00 10 00.0 3 4\nnot a mark line at all\n",
        "150 00 00.0 -2 00 00.0 5 20\n"};
    for (size_t i = 0; i < sizeof marks / sizeof marks[0]; ++i) {
        Bytes m(marks[i].begin(), marks[i].end());
        // The numbers 0 to 3 cover both bits the fuzzer reads: bit 0 picks the upright or flipped
        // slot, bit 1 is the flag passed to ParseTypedCoordinate.
        Seed("marks", Concat({static_cast<uint8_t>(i)}, m));
    }
    // Indexes: header, comments, priorities and ties, a '-' in a name, a bad entry.
    const std::string indexes[] = {
        "INDEX 2000.0\n! images of the field\na.fit 10 00 48 -01 36 00 1.0 1.0 1\n"
        "b-2.fit 10 00 48 -01 36 00 0.5 0.5 3\nc.fit 10 00 48 -01 36 00 0.5 0.5 3\n",
        "INDEX 1950.0\r\nall.fit 00 00 00 +00 00 00 0.5 0.5 0\r\nsky.fit 12 00 00 +00 00 00 180 90 -1\r\n",
        "INDEX 2000.0\npole.fit 23 59 59.9 +89 59 00 0.1 0.2 2\nbad.fit 10 xx\n", "short\n"};
    for (size_t i = 0; i < sizeof indexes / sizeof indexes[0]; ++i) {
        Bytes x(indexes[i].begin(), indexes[i].end());
        // The number picks the search equinox: 0 the index's own, 1 and 3 2000, 2 1950. So the
        // 1950 index is searched in 2000 and the third, a 2000 one, in 1950. In the first, 10 00
        // 48 -01 36 00 is 150.2, -1.6 degrees, the fuzzer's first position.
        Seed("index", Concat({static_cast<uint8_t>(i)}, x));
    }

    // HDU chains: an empty primary before images and a table, names and versions, INHERIT,
    // a spectrum; each also gzip-compressed.
    auto ramp = [](long long i) { return double(i % 23); };
    const std::vector<Bytes> chains = {
        JoinHdus({EmptyPrimary({StringCard("OBJECT", "chain")}),
                  ImageExtension(16, {6, 5}, ramp, {StringCard("EXTNAME", "SCI")}),
                  TableExtension(3, 4, {StringCard("EXTNAME", "CAT")}),
                  ImageExtension(-32, {4, 3}, ramp,
                                 {StringCard("EXTNAME", "SCI"), IntCard("EXTVER", 2),
                                  LogicalCard("INHERIT", true)})}),
        JoinHdus({MakeFits(8, {5, 4}, ramp),
                  ImageExtension(-64, {7}, ramp, {RealCard("BZERO", 9.2e18)}),
                  ImageExtension(16, {3, 2, 2}, ramp)}),
    };
    // Runs from 0 to 3 and picks the name the fuzzer opens: the first chain as the file itself,
    // then gzipped as [1]; the second chain as [2], then gzipped as [SCI].
    uint8_t pick = 0;
    for (const Bytes &c : chains) {
        Seed("hdus", Concat({pick++}, c));
        Seed("hdus", Concat({pick++}, Gzip(c)));
    }
    // Tile-compressed images as cfitsio writes them, every algorithm.
    const std::string scratch = root + "/tiles-scratch.fits";
    struct TileSeed {
        int bitpix;
        std::vector<long> axes;
        Compression c;
    };
    // The inner braces fill Compression by position, so reordering its fields would change these
    // seeds. PLIO_1 takes only non-negative integers, which ramp supplies with 0 to 22.
    const TileSeed tiles[] = {{16, {20, 9}, {GZIP_1, {7, 4}}},
                              {-32, {20, 9}, {GZIP_2, {}, 4, false, 1}},
                              {-32, {6, 5, 3}, {GZIP_1, {3, 2, 2}, 0, true}},
                              {16, {20, 9}, {RICE_1, {20, 3}}},
                              {-32, {20, 9}, {RICE_1, {8, 4}, 8, false, 2, 5}},
                              {32, {20, 9}, {PLIO_1}},
                              {16, {20, 16}, {HCOMPRESS_1, {20, 16}, 0, false, 0, 0, 2.0f, 1}},
                              {-64, {12, 6}, {GZIP_2, {12, 2}, 16}}};
    // Bit 0x80 makes the fuzzer also save the image. Stepping by 0x25 from 0x81 keeps it set for
    // the first four seeds, clears it for the next three (0x15, 0x3A, 0x5F) and sets it again for
    // the last (0x84).
    uint8_t settings2 = 0x81;
    for (const TileSeed &t : tiles) {
        WriteCompressedImage(scratch, t.bitpix, t.axes, ramp, t.c);
        // The scratch path is reused in each round, so the bytes must be read back before the next
        // image is written.
        Seed("tiles", Concat({settings2}, ReadBytes(scratch)));
        settings2 = static_cast<uint8_t>(settings2 + 0x25);
    }
    // Tiles stored as they are, in either column.
    Seed("tiles", Concat({0x81}, NoCompressImage(16, {20, 9}, {7, 4}, ramp, true)));
    // 0x02 leaves the save bit clear, so this one is only loaded, unlike the one before it.
    Seed("tiles", Concat({0x02}, NoCompressImage(-32, {6, 5, 3}, {4, 2, 2}, ramp, false)));
    // The scratch file lies in root itself, beside the corpus directories, and would otherwise
    // stay in the output.
    std::remove(scratch.c_str());

    // No byte goes in front, because the group fuzzer writes its whole input out as the template.
    Seed("group", MakeGroupFile(GroupContents{}));
    GroupContents before;
    before.iconBeforeStrings = true;
    Seed("group", MakeGroupFile(before));
    return 0;
}

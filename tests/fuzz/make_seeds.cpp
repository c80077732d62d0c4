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

std::string root;
int counter = 0;

void Seed(const std::string &fuzzer, const Bytes &bytes) {
    std::string dir = root + "/" + fuzzer;
    mkdir(dir.c_str(), 0755);
    WriteBytes(dir + "/seed-" + std::to_string(counter++), bytes);
}

std::vector<std::string> WcsCards() {
    return {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
            RealCard("CRVAL1", 150.25), RealCard("CRVAL2", -30.5), RealCard("CRPIX1", 32.5),
            RealCard("CRPIX2", 16.5), RealCard("CDELT1", -0.001), RealCard("CDELT2", 0.001),
            RealCard("CROTA2", 12.5), RealCard("EQUINOX", 2000.0),
            StringCard("OBJECT", "M31 / with slash", "the object"), RealCard("BSCALE", 2.0),
            RealCard("BZERO", 32768.0), IntCard("BLANK", -32768),
            StringCard("CTYPE1A", "GLON-CAR"), RealCard("CD1_1", -0.001), RealCard("CD1_2", 0.0),
            RealCard("CD2_1", 0.0), RealCard("CD2_2", 0.001), Card("HISTORY made for fuzzing")};
}

std::vector<std::string> DssCards() {
    std::vector<std::string> c = {StringCard("PLTLABEL", "SERC-123"), IntCard("CNPIX1", 9000),
                                  IntCard("CNPIX2", 9100), RealCard("XPIXELSZ", 25.28),
                                  RealCard("YPIXELSZ", 25.28), RealCard("PLTSCALE", 67.2),
                                  RealCard("EQUINOX", 2000.0), RealCard("PPO3", 177500.0),
                                  RealCard("PPO6", 177500.0), IntCard("PLTRAH", 10),
                                  IntCard("PLTRAM", 20), RealCard("PLTRAS", 30.5),
                                  StringCard("PLTDECSN", "-"), IntCard("PLTDECD", 30),
                                  IntCard("PLTDECM", 15), RealCard("PLTDECS", 10.0),
                                  RealCard("OBJCTX", 50.0), RealCard("OBJCTY", 60.0),
                                  StringCard("OBJCTRA", "10 20 30.5"), StringCard("OBJCTDEC", "-30 15 10")};
    const double amd[13] = {67.2, 0.0026, -150.0, 1e-5, 2e-5, -1e-6, 3e-7, -3e-7, 1e-8, 2e-8, 3e-8, 4e-8, 1e-10};
    for (int i = 0; i < 13; ++i) {
        c.push_back(RealCard("AMDX" + std::to_string(i + 1), amd[i]));
        c.push_back(RealCard("AMDY" + std::to_string(i + 1), amd[i] * (i == 2 ? -1 : 1)));
    }
    return c;
}

Bytes Script(unsigned seed) {
    std::mt19937 rng(seed);
    Bytes s(16);
    for (uint8_t &b : s) b = static_cast<uint8_t>(rng());
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    root = argv[1];
    mkdir(root.c_str(), 0755);

    std::vector<Bytes> fits;
    for (int bitpix : {8, 16, 32, -32, -64})
        fits.push_back(MakeFits(bitpix, {13, 7}, [](long long i) { return (i * 37) % 101; }, WcsCards()));
    fits.push_back(MakeFits(16, {9, 5, 3}, [](long long i) { return i; }, WcsCards()));
    fits.push_back(MakeFits(16, {16, 16}, [](long long i) { return i % 97; }, DssCards()));

    for (const Bytes &f : fits) Seed("cards", Bytes(f.begin(), f.begin() + 2880 * ((f.size() / 2880) - 1)));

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
        Bytes head(f.begin(), f.begin() + 2880), data(f.begin() + 2880, f.end());
        Seed("gzreader", Concat(Script(++n), Concat(Gzip(head), Gzip(data, stored))));
        Seed("load", Concat({2}, Concat(Gzip(head), Gzip(data))));
    }

    uint8_t settings = 0;
    for (const Bytes &f : fits) {
        Seed("load", Concat({settings}, f));
        Seed("load", Concat({static_cast<uint8_t>(settings + 1)}, Gzip(f)));
        settings = static_cast<uint8_t>(settings + 0x29);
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
        Seed("marks", Concat({static_cast<uint8_t>(i)}, m));
    }
    // Indexes: header, comments, priorities and ties, a '-' in a name, a bad entry.
    const std::string indexes[] = {
        "INDEX 2000.0\n! images of the field\na.fit 10 00 48 -01 36 00 1.0 1.0 1\n"
        "b-2.fit 10 00 48 -01 36 00 0.5 0.5 3\nc.fit 10 00 48 -01 36 00 0.5 0.5 3\n",
        "INDEX 1950.0\r\nall.fit 00 00 00 +00 00 00 0.5 0.5 0\r\nsky.fit 12 00 00 +00 00 00 180 90 -1\r\n",
        "INDEX 2000.0\npole.fit 23 59 59.9 +89 59 00 0.1 0.2 2\nbad.fit 10 xx\n",
        "short\n"};
    for (size_t i = 0; i < sizeof indexes / sizeof indexes[0]; ++i) {
        Bytes x(indexes[i].begin(), indexes[i].end());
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
        JoinHdus({MakeFits(8, {5, 4}, ramp), ImageExtension(-64, {7}, ramp, {RealCard("BZERO", 9.2e18)}),
                  ImageExtension(16, {3, 2, 2}, ramp)}),
    };
    uint8_t pick = 0;
    for (const Bytes &c : chains) {
        Seed("hdus", Concat({pick++}, c));
        Seed("hdus", Concat({pick++}, Gzip(c)));
    }
    // Tile-compressed images as cfitsio writes them (Rice is left out: see fuzz_tiles).
    const std::string scratch = root + "/tiles-scratch.fits";
    struct TileSeed {
        int bitpix;
        std::vector<long> axes;
        Compression c;
    };
    const TileSeed tiles[] = {{16, {20, 9}, {GZIP_1, {7, 4}}}, {-32, {20, 9}, {GZIP_2, {}, 4, false, 1}},
                              {32, {20, 9}, {PLIO_1}}, {16, {16, 16}, {HCOMPRESS_1, {8, 8}, 0, false, 0, 0, 2.0f, 1}},
                              {-32, {6, 5, 3}, {GZIP_1, {3, 2, 2}, 0, true}}};
    uint8_t settings2 = 0x81;
    for (const TileSeed &t : tiles) {
        WriteCompressedImage(scratch, t.bitpix, t.axes, ramp, t.c);
        Seed("tiles", Concat({settings2}, ReadBytes(scratch)));
        settings2 = static_cast<uint8_t>(settings2 + 0x25);
    }
    std::remove(scratch.c_str());

    Seed("group", MakeGroupFile(GroupContents{}));
    GroupContents before;
    before.iconBeforeStrings = true;
    Seed("group", MakeGroupFile(before));
    return 0;
}

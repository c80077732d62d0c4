// coords_pass: the cost of one pixel-to-sky conversion through PixelToSky, as the readout
// under the cursor pays it, on the classic path and on wcslib's, side by side in one run.
//   coords_pass [ROUNDS [CALLS]]   defaults: 15 rounds of 200000 conversions per image
// The images (1000 x 1000, written to a temporary directory and loaded as the viewer loads
// them): "classic TAN" (CDELT and CROTA2), the same sky on wcslib (a PC matrix of the same
// rotation), ZEA, TAN-SIP of order 3 and TPV. Each round converts CALLS pixels of a cursor-
// like walk over every image in turn; the medians of the rounds are printed in ns per
// conversion with their ratio to the classic TAN, then the same for SkyToPixel.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "coords/pixelsky.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "support/fits_writer.h"

namespace {

using Cards = std::vector<std::string>;

struct Subject {
    Subject(const char *n, Cards c) : name(n), cards(std::move(c)) {}
    const char *name;
    Cards cards;
    Image *image = nullptr;
    std::vector<double> pixelToSky, skyToPixel;  // ns per conversion, one per round
};

Cards Tan(const Cards &extra) {
    Cards c = {StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
               RealCard("CRPIX1", 500.5),        RealCard("CRPIX2", 500.5),
               RealCard("CRVAL1", 150),          RealCard("CRVAL2", 30),
               RealCard("CDELT1", -2e-4),        RealCard("CDELT2", 2e-4),
               RealCard("EQUINOX", 2000)};
    c.insert(c.end(), extra.begin(), extra.end());
    return c;
}

Cards Projected(const char *code, const Cards &extra) {
    Cards c = Tan(extra);
    c[0] = StringCard("CTYPE1", std::string("RA---") + code);
    c[1] = StringCard("CTYPE2", std::string("DEC--") + code);
    return c;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A walk over the image as a cursor makes one: row by row, a step of 7 pixels.
void Pixel(long i, float pixel[3]) {
    pixel[0] = static_cast<float>(1 + (i * 7) % 1000);
    pixel[1] = static_cast<float>(1 + (i / 143) % 1000);
    pixel[2] = 1;
}

double TimePixelToSky(const ImageDescriptor *d, long calls, double *sink) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (long i = 0; i < calls; ++i) {
        float pixel[3];
        double world[3];
        Pixel(i, pixel);
        PixelToSky(d, pixel, world);
        sum += world[0];
    }
    const auto end = std::chrono::steady_clock::now();
    *sink += sum;
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

double TimeSkyToPixel(const ImageDescriptor *d, const std::vector<double> &sky, long calls,
                      double *sink) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    const long n = static_cast<long>(sky.size() / 2);
    for (long i = 0; i < calls; ++i) {
        float x = 0, y = 0;
        SkyToPixel(d, sky[2 * (i % n)], sky[2 * (i % n) + 1], &x, &y);
        sum += x;
    }
    const auto end = std::chrono::steady_clock::now();
    *sink += sum;
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const long calls = argc > 2 ? std::atol(argv[2]) : 200000;
    if (rounds < 1 || calls < 1) {
        std::fprintf(stderr, "usage: coords_pass [ROUNDS [CALLS]]\n");
        return 2;
    }
    const double c = std::cos(12.5 * M_PI / 180), s = std::sin(12.5 * M_PI / 180);
    std::vector<Subject> subjects = {
        {"classic TAN", Tan({RealCard("CROTA2", 12.5)})},
        {"wcslib TAN", Tan({RealCard("PC1_1", c), RealCard("PC1_2", s), RealCard("PC2_1", -s),
                            RealCard("PC2_2", c)})},
        {"wcslib ZEA", Projected("ZEA", {})},
        {"wcslib TAN-SIP order 3",
         Projected("TAN-SIP",
                   {IntCard("A_ORDER", 3), RealCard("A_2_0", 1e-6), RealCard("A_1_1", -2e-6),
                    RealCard("A_0_2", 5e-7), RealCard("A_3_0", 1e-9), RealCard("A_0_3", -1e-9),
                    IntCard("B_ORDER", 3), RealCard("B_2_0", -3e-7), RealCard("B_1_1", 2e-6),
                    RealCard("B_0_2", 1e-6), RealCard("B_2_1", 2e-9), RealCard("B_1_2", 1e-9)})},
        {"wcslib TPV", Projected("TPV", {RealCard("PV1_1", 1), RealCard("PV1_4", 0.01),
                                         RealCard("PV1_7", -0.02), RealCard("PV2_1", 1),
                                         RealCard("PV2_5", 0.01), RealCard("PV2_9", 0.02)})},
    };
    char dir[] = "/tmp/nebulite-coords-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string path = std::string(dir) + "/image.fit";
    for (Subject &subject : subjects) {
        const Bytes file = MakeFits(
            8, {1000, 1000}, [](long long) { return 1.0; }, subject.cards);
        FILE *out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) return 1;
        std::fclose(out);
        subject.image = MakeImage();
        FString *name = MakeFString(path.c_str());
        const int32_t status = LoadImageFile(name, subject.image);
        KillFString(name);
        std::remove(path.c_str());
        const bool wcslib = subject.name[0] == 'w';
        if (status != 0 || (subject.image->descriptor->worldPath == kWorldWcslib) != wcslib) {
            std::fprintf(stderr, "coords_pass: %s did not load as expected\n", subject.name);
            return 1;
        }
    }
    // The sky positions of the walk's first pixels, for the inverse.
    std::vector<double> sky;
    for (long i = 0; i < 4096; ++i) {
        float pixel[3];
        double world[3];
        Pixel(i, pixel);
        PixelToSky(subjects[0].image->descriptor, pixel, world);
        sky.push_back(world[0]);
        sky.push_back(world[1]);
    }
    double sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (Subject &subject : subjects) {
            const ImageDescriptor *d = subject.image->descriptor;
            subject.pixelToSky.push_back(TimePixelToSky(d, calls, &sink));
            subject.skyToPixel.push_back(TimeSkyToPixel(d, sky, calls, &sink));
        }
    }
    const double base = Median(subjects[0].pixelToSky),
                 baseInverse = Median(subjects[0].skyToPixel);
    std::printf("%d rounds of %ld conversions, medians (checksum %.6g)\n", rounds, calls, sink);
    std::printf("%-24s %12s %7s %12s %7s\n", "image", "PixelToSky", "ratio", "SkyToPixel", "ratio");
    for (const Subject &subject : subjects) {
        const double p = Median(subject.pixelToSky), q = Median(subject.skyToPixel);
        std::printf("%-24s %9.1f ns %7.2f %9.1f ns %7.2f\n", subject.name, p, p / base, q,
                    q / baseInverse);
    }
    for (Subject &subject : subjects) KillImage(subject.image);
    rmdir(dir);
    return 0;
}

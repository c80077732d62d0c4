// make_cube: writes the movie benchmark's cube, a star field whose stars brighten and
// fade from plane to plane over sky noise, BITPIX 16, as a plain FITS file and as its gzip
// copy (level 6).
//   make_cube [DIR [SIZE [PLANES]]]   defaults: /tmp/nebulite-bench 512 200
// gives DIR/cubeSIZExPLANES.fits and DIR/cubeSIZExPLANES.fits.gz.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fits_writer.h"

namespace {

// Draws a synthetic cube from one fixed-seed generator, so the same arguments give the same pixels
// on every run. The star table is drawn first, then fresh noise for each plane, all from this
// shared state, so an added or reordered draw changes everything after it. One plane at a time is
// built in float, clamped, encoded and sent as the same bytes to both writers. The state must
// never be 0, which the shifts would keep at 0 forever.
uint64_t state = 0x2545F4914F6CDD1Du;
double Uniform() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return double((state * 0x2545F4914F6CDD1Du) >> 11) / double(uint64_t{1} << 53);
}
// Box-Muller transform of two uniform draws; the tiny addend keeps the logarithm finite when
// Uniform returns exactly 0.
double Gauss() {
    return std::sqrt(-2 * std::log(Uniform() + 1e-300)) * std::cos(6.283185307179586 * Uniform());
}

struct Star {
    double x, y, peak, sigma, phase;
};

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp/nebulite-bench";
    const long size = argc > 2 ? std::atol(argv[2]) : 512;
    const long planes = argc > 3 ? std::atol(argv[3]) : 200;
    // atol gives 0 for text that is not a number, so such arguments end here too.
    if (size < 16 || size > 32764 || planes < 1 || planes > 32767) {
        std::fprintf(stderr, "usage: make_cube [DIR [SIZE [PLANES]]]\n");
        return 2;
    }
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/cube" + std::to_string(size) + "x" + std::to_string(planes) +
                             ".fits";

    // One star per 2000 pixels: 131 at size 512, none at size 16.
    std::vector<Star> stars(size_t(size * size / 2000));
    for (Star &s : stars)
        s = {Uniform() * size, Uniform() * size, 50 * std::exp(Uniform() * 6), 1.2 + Uniform(),
             Uniform() * 6.283185307179586};

    std::vector<std::string> cards = BasicCards(16, {size, size, planes});
    cards.insert(cards.end(), {StringCard("CTYPE3", "VELO-LSR"), RealCard("CRVAL3", -50000.0, 10),
                               RealCard("CDELT3", 500.0, 10), RealCard("CRPIX3", 1.0, 10)});
    FitsFileWriter out(path), gz(path + ".gz", 6);
    if (!out.ok() || !gz.ok()) {
        std::fprintf(stderr, "make_cube: cannot write %s\n", path.c_str());
        return 1;
    }
    const Bytes header = HeaderBytes(cards);
    out.Write(header);
    gz.Write(header);

    std::vector<float> plane(size_t(size * size));
    for (long p = 0; p < planes; ++p) {
        for (float &v : plane) v = float(1000 + 20 * Gauss());
        for (const Star &s : stars) {
            // The peak swings between 0.5 and 1.5 times its base, one cycle in about 63 planes.
            const double peak = s.peak * (1 + 0.5 * std::sin(s.phase + 0.1 * p));
            // Only a 13 by 13 box around the star is touched; the test inside clips it at the
            // image's edges.
            for (long y = long(s.y) - 6; y <= long(s.y) + 6; ++y)
                for (long x = long(s.x) - 6; x <= long(s.x) + 6; ++x)
                    if (x >= 0 && y >= 0 && x < size && y < size) {
                        const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                        plane[size_t(y * size + x)] += float(
                            peak * std::exp(-r2 / (2 * s.sigma * s.sigma)));
                    }
        }
        std::vector<double> values(plane.size());
        // One star reaches at most about 30260 above the sky of 1000, but overlapping stars can
        // pass the 16-bit limit.
        for (size_t i = 0; i < plane.size(); ++i)
            values[i] = std::min(32767.0, std::max(-32768.0, double(plane[i])));
        const Bytes bytes = EncodeValues(16, values);
        out.Write(bytes);
        gz.Write(bytes);
    }
    if (!out.Finish() || !gz.Finish()) {
        std::fprintf(stderr, "make_cube: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n%s.gz\n", path.c_str(), path.c_str());
    return 0;
}

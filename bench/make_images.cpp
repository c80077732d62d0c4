// make_images: writes the benchmark's test image, sky noise with stars, as a plain FITS
// file and as its gzip copy.
//   make_images [DIR [SIZE [BITPIX [BSCALE BZERO]]]]   defaults: /tmp/nebulite-bench 8192 -32
// gives DIR/noiseSIZE.fits and DIR/noiseSIZE.fits.gz (SIZE x SIZE pixels); another BITPIX or
// a scale gives DIR/noiseSIZE_BITPIX.fits and its gzip copy, with BSCALE and BZERO cards
// when given (the pixels keep their physical values).
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fits_writer.h"

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;
double Uniform() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return double((state * 0x2545F4914F6CDD1Du) >> 11) / double(uint64_t{1} << 53);
}
double Gauss() {
    return std::sqrt(-2 * std::log(Uniform() + 1e-300)) * std::cos(6.283185307179586 * Uniform());
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : "/tmp/nebulite-bench";
    long size = argc > 2 ? std::atol(argv[2]) : 8192;
    int bitpix = argc > 3 ? std::atoi(argv[3]) : -32;
    bool scaled = argc > 5;
    double bscale = scaled ? std::atof(argv[4]) : 1.0, bzero = scaled ? std::atof(argv[5]) : 0.0;
    if (size < 16 || size > 32767 || bscale == 0 || argc == 5 ||
        (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != -32 && bitpix != -64)) {
        std::fprintf(stderr, "usage: make_images [DIR [SIZE [BITPIX [BSCALE BZERO]]]]\n");
        return 2;
    }
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/noise" + std::to_string(size) +
                       (bitpix == -32 && !scaled ? "" : "_" + std::to_string(bitpix)) + ".fits";

    // Sky of 1000 with noise of 20, and stars of random brightness with a Gaussian profile.
    std::vector<float> image(size_t(size) * size);
    for (float &v : image) v = float(1000 + 20 * Gauss());
    long stars = size * size / 20000;
    for (long s = 0; s < stars; ++s) {
        double x0 = Uniform() * size, y0 = Uniform() * size;
        double peak = 50 * std::exp(Uniform() * 7), sigma = 1.2 + Uniform();
        for (long y = long(y0) - 8; y <= long(y0) + 8; ++y)
            for (long x = long(x0) - 8; x <= long(x0) + 8; ++x)
                if (x >= 0 && y >= 0 && x < size && y < size) {
                    double r2 = (x - x0) * (x - x0) + (y - y0) * (y - y0);
                    image[size_t(y) * size + x] += float(peak *
                                                         std::exp(-r2 / (2 * sigma * sigma)));
                }
    }

    std::vector<std::string> cards = BasicCards(bitpix, {size, size});
    if (scaled) {
        cards.push_back(RealCard("BSCALE", bscale, 10));
        cards.push_back(RealCard("BZERO", bzero, 10));
    }
    FitsFileWriter out(path), gz(path + ".gz", 6);
    if (!out.ok() || !gz.ok()) {
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
        return 1;
    }
    const Bytes header = HeaderBytes(cards);
    out.Write(header);
    gz.Write(header);
    std::vector<double> row(static_cast<size_t>(size));
    for (long y = 0; y < size; ++y) {
        for (long x = 0; x < size; ++x) {
            double v = (image[size_t(y) * size + x] - bzero) / bscale;
            if (bitpix == 8) v = v < 0 ? 0 : v > 255 ? 255 : v;
            if (bitpix == 16 && v > 32767) v = 32767;
            row[size_t(x)] = v;
        }
        const Bytes bytes = EncodeValues(bitpix, row);
        out.Write(bytes);
        gz.Write(bytes);
    }
    if (!out.Finish() || !gz.Finish()) {
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n%s.gz\n", path.c_str(), path.c_str());
    return 0;
}

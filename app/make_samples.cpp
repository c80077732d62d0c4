// make_samples: writes the sample images the viewer is tried on, into DIR:
//   starfield.fit  1024 x 768, BITPIX 16: stars and a small galaxy on a noisy sky, with a
//                  gnomonic (TAN) description in J2000
//   cube.fiz       96 x 96 x 12, BITPIX -32, gzip-compressed: a source drifting and
//                  brightening from plane to plane, for the movie
//   make_samples DIR
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fits_writer.h"

namespace {

uint64_t state = 0x2545F4914F6CDD1Du;
double Uniform() {  // xorshift64*: the same pictures on every build
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return double((state * 0x2545F4914F6CDD1Du) >> 11) / double(uint64_t{1} << 53);
}
double Gauss() {
    return std::sqrt(-2 * std::log(Uniform() + 1e-300)) * std::cos(6.283185307179586 * Uniform());
}

void Star(std::vector<double> &image, long w, long h, double x0, double y0, double peak,
          double sigma, double ellipticity = 0, double angle = 0) {
    long reach = long(6 * sigma) + 2;
    double c = std::cos(angle), s = std::sin(angle);
    for (long y = long(y0) - reach; y <= long(y0) + reach; ++y)
        for (long x = long(x0) - reach; x <= long(x0) + reach; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            double dx = x - x0, dy = y - y0;
            double u = c * dx + s * dy, v = (-s * dx + c * dy) / (1 - ellipticity);
            image[size_t(y) * w + x] += peak * std::exp(-(u * u + v * v) / (2 * sigma * sigma));
        }
}

// A real card with the ten significant digits the samples carry.
std::string Real(const char *key, double v, const char *comment = "") {
    return RealCard(key, v, 10, comment);
}

// Writes the header of cards and then data (padded here) to path, plain or gzip level 9.
bool Write(const std::string &path, const std::vector<std::string> &cards, const Bytes &data,
           bool gzip) {
    FitsFileWriter out(path, gzip ? 9 : FitsFileWriter::kPlain);
    out.Write(HeaderBytes(cards));
    out.Write(data);
    return out.Finish();
}

bool WriteStarField(const std::string &path) {
    const long w = 1024, h = 768;
    std::vector<double> image(size_t(w) * h);
    for (double &v : image) v = 800 + 12 * Gauss();
    for (int k = 0; k < 900; ++k) {
        double brightness = std::exp(Uniform() * 6.5);  // many faint, few bright
        Star(image, w, h, Uniform() * w, Uniform() * h, 20 + brightness, 1.3 + 0.3 * Uniform());
    }
    Star(image, w, h, 640.3, 300.7, 260, 16, 0.55, 0.6);  // the galaxy's disk
    Star(image, w, h, 640.3, 300.7, 900, 3.5);            // and its nucleus
    for (double &v : image) v = std::min(32767.0, std::round(v));
    std::vector<std::string> cards = BasicCards(16, {w, h});
    cards.insert(cards.end(),
                 {StringCard("OBJECT", "Nebulite test field"), StringCard("BUNIT", "ADU"),
                  StringCard("DATE-OBS", "2024-03-21"), Real("EQUINOX", 2000.0),
                  StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
                  Real("CRPIX1", 512.5), Real("CRPIX2", 384.5),
                  Real("CRVAL1", 150.1191667, "degrees"), Real("CRVAL2", 2.2058333, "degrees"),
                  Real("CDELT1", -0.000277778, "1 arcsec per pixel"), Real("CDELT2", 0.000277778),
                  Real("CROTA2", 0.0)});
    return Write(path, cards, EncodeValues(16, image), false);
}

bool WriteCube(const std::string &path) {
    const long w = 96, h = 96, planes = 12;
    Bytes data;
    for (long p = 0; p < planes; ++p) {
        std::vector<double> image(size_t(w) * h);
        for (double &v : image) v = 100 + 4 * Gauss();
        Star(image, w, h, 20 + 5 * p, 30 + 3 * p, 200 + 60 * p, 2.5);
        Star(image, w, h, 70, 70, 400, 1.8);
        const Bytes plane = EncodeValues(-32, image);
        data.insert(data.end(), plane.begin(), plane.end());
    }
    std::vector<std::string> cards = BasicCards(-32, {w, h, planes});
    cards.insert(cards.end(),
                 {StringCard("OBJECT", "Nebulite test cube"), Real("EQUINOX", 2000.0),
                  StringCard("CTYPE1", "RA---TAN"), StringCard("CTYPE2", "DEC--TAN"),
                  StringCard("CTYPE3", "FRAME"), Real("CRPIX1", 48.5), Real("CRPIX2", 48.5),
                  Real("CRPIX3", 1.0), Real("CRVAL1", 83.8220833), Real("CRVAL2", -5.3911111),
                  Real("CRVAL3", 1.0), Real("CDELT1", -0.0005), Real("CDELT2", 0.0005),
                  Real("CDELT3", 1.0)});
    return Write(path, cards, data, true);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    if (!WriteStarField(dir + "/starfield.fit") || !WriteCube(dir + "/cube.fiz")) {
        std::fprintf(stderr, "make_samples: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

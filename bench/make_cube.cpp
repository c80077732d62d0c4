// make_cube: writes the movie benchmark's cube, a star field whose stars brighten and
// fade from plane to plane over sky noise, BITPIX 16, as a plain FITS file and as its gzip
// copy (level 6).
//   make_cube [DIR [SIZE [PLANES]]]   defaults: /tmp/nebulite-bench 512 200
// gives DIR/cubeSIZExPLANES.fits and DIR/cubeSIZExPLANES.fits.gz.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t state = 0x2545F4914F6CDD1Du;
double Uniform() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return double((state * 0x2545F4914F6CDD1Du) >> 11) / double(uint64_t{1} << 53);
}
double Gauss() { return std::sqrt(-2 * std::log(Uniform() + 1e-300)) * std::cos(6.283185307179586 * Uniform()); }

std::string Card(const std::string &text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

std::string IntCard(const char *key, long value) {
    char text[81];
    std::snprintf(text, sizeof text, "%-8s= %20ld", key, value);
    return Card(text);
}

std::string RealCard(const char *key, double value) {
    char text[81];
    std::snprintf(text, sizeof text, "%-8s= %20.10g", key, value);
    return Card(text);
}

std::string StringCard(const char *key, const char *value) {
    char text[81];
    std::snprintf(text, sizeof text, "%-8s= '%-8s'", key, value);
    return Card(text);
}

struct Star {
    double x, y, peak, sigma, phase;
};

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp/nebulite-bench";
    const long size = argc > 2 ? std::atol(argv[2]) : 512;
    const long planes = argc > 3 ? std::atol(argv[3]) : 200;
    if (size < 16 || size > 32764 || planes < 1 || planes > 32767) {
        std::fprintf(stderr, "usage: make_cube [DIR [SIZE [PLANES]]]\n");
        return 2;
    }
    mkdir(dir.c_str(), 0755);
    const std::string path =
        dir + "/cube" + std::to_string(size) + "x" + std::to_string(planes) + ".fits";

    std::vector<Star> stars(size_t(size * size / 2000));
    for (Star &s : stars)
        s = {Uniform() * size, Uniform() * size, 50 * std::exp(Uniform() * 6), 1.2 + Uniform(),
             Uniform() * 6.283185307179586};

    std::string header = Card("SIMPLE  =                    T") + IntCard("BITPIX", 16) +
                         IntCard("NAXIS", 3) + IntCard("NAXIS1", size) + IntCard("NAXIS2", size) +
                         IntCard("NAXIS3", planes) + StringCard("CTYPE3", "VELO-LSR") +
                         RealCard("CRVAL3", -50000.0) + RealCard("CDELT3", 500.0) +
                         RealCard("CRPIX3", 1.0) + Card("END");
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    FILE *out = std::fopen(path.c_str(), "wb");
    gzFile gz = gzopen((path + ".gz").c_str(), "wb6");
    if (!out || !gz) {
        std::fprintf(stderr, "make_cube: cannot write %s\n", path.c_str());
        return 1;
    }
    std::fwrite(header.data(), 1, header.size(), out);
    gzwrite(gz, header.data(), unsigned(header.size()));

    std::vector<float> plane(size_t(size * size));
    std::vector<unsigned char> bytes(plane.size() * 2);
    int64_t written = 0;
    for (long p = 0; p < planes; ++p) {
        for (float &v : plane) v = float(1000 + 20 * Gauss());
        for (const Star &s : stars) {
            const double peak = s.peak * (1 + 0.5 * std::sin(s.phase + 0.1 * p));
            for (long y = long(s.y) - 6; y <= long(s.y) + 6; ++y)
                for (long x = long(s.x) - 6; x <= long(s.x) + 6; ++x)
                    if (x >= 0 && y >= 0 && x < size && y < size) {
                        const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                        plane[size_t(y * size + x)] +=
                            float(peak * std::exp(-r2 / (2 * s.sigma * s.sigma)));
                    }
        }
        for (size_t i = 0; i < plane.size(); ++i) {
            const double v = std::min(32767.0, std::max(-32768.0, double(plane[i])));
            const uint16_t b = uint16_t(int16_t(v));
            bytes[2 * i] = uint8_t(b >> 8);
            bytes[2 * i + 1] = uint8_t(b);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        gzwrite(gz, bytes.data(), unsigned(bytes.size()));
        written += int64_t(bytes.size());
    }
    std::vector<unsigned char> pad(size_t((2880 - written % 2880) % 2880), 0);
    std::fwrite(pad.data(), 1, pad.size(), out);
    gzwrite(gz, pad.data(), unsigned(pad.size()));
    std::fclose(out);
    gzclose(gz);
    std::printf("%s\n%s.gz\n", path.c_str(), path.c_str());
    return 0;
}

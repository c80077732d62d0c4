// make_images: writes the benchmark's test image, sky noise with stars, as a plain FITS
// file and as its gzip copy.
//   make_images [DIR [SIZE [BITPIX [BSCALE BZERO]]]]   defaults: /tmp/nebulite-bench 8192 -32
// gives DIR/noiseSIZE.fits and DIR/noiseSIZE.fits.gz (SIZE x SIZE pixels); another BITPIX or
// a scale gives DIR/noiseSIZE_BITPIX.fits and its gzip copy, with BSCALE and BZERO cards
// when given (the pixels keep their physical values).
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;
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

void Put(std::vector<unsigned char> &out, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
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
                    image[size_t(y) * size + x] += float(peak * std::exp(-r2 / (2 * sigma * sigma)));
                }
    }

    std::string header = Card("SIMPLE  =                    T") + IntCard("BITPIX", bitpix) +
                         IntCard("NAXIS", 2) + IntCard("NAXIS1", size) + IntCard("NAXIS2", size);
    if (scaled) {
        char text[81];
        std::snprintf(text, sizeof text, "BSCALE  = %20.10G", bscale);
        header += Card(text);
        std::snprintf(text, sizeof text, "BZERO   = %20.10G", bzero);
        header += Card(text);
    }
    header += Card("END");
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    FILE *out = std::fopen(path.c_str(), "wb");
    gzFile gz = gzopen((path + ".gz").c_str(), "wb6");
    if (!out || !gz) {
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
        return 1;
    }
    std::fwrite(header.data(), 1, header.size(), out);
    gzwrite(gz, header.data(), unsigned(header.size()));
    int64_t written = 0;
    std::vector<unsigned char> row;
    for (long y = 0; y < size; ++y) {
        row.clear();
        for (long x = 0; x < size; ++x) {
            double v = (image[size_t(y) * size + x] - bzero) / bscale;
            switch (bitpix) {
            case 8: Put(row, uint64_t(v < 0 ? 0 : v > 255 ? 255 : v), 1); break;
            case 16: Put(row, uint16_t(int16_t(v > 32767 ? 32767 : v)), 2); break;
            case 32: Put(row, uint32_t(int32_t(v)), 4); break;
            case -32: {
                float f = float(v);
                uint32_t b;
                std::memcpy(&b, &f, 4);
                Put(row, b, 4);
                break;
            }
            default: {
                uint64_t b;
                std::memcpy(&b, &v, 8);
                Put(row, b, 8);
            }
            }
        }
        std::fwrite(row.data(), 1, row.size(), out);
        gzwrite(gz, row.data(), unsigned(row.size()));
        written += int64_t(row.size());
    }
    std::vector<unsigned char> pad(size_t((2880 - written % 2880) % 2880), 0);
    std::fwrite(pad.data(), 1, pad.size(), out);
    gzwrite(gz, pad.data(), unsigned(pad.size()));
    std::fclose(out);
    gzclose(gz);
    std::printf("%s\n%s.gz\n", path.c_str(), path.c_str());
    return 0;
}

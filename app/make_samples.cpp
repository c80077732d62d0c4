// make_samples: writes the sample images the viewer is tried on, into DIR:
//   starfield.fit  1024 x 768, BITPIX 16: stars and a small galaxy on a noisy sky, with a
//                  gnomonic (TAN) description in J2000
//   cube.fiz       96 x 96 x 12, BITPIX -32, gzip-compressed: a source drifting and
//                  brightening from plane to plane, for the movie
//   make_samples DIR
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

std::string Card(const std::string &text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}
std::string Logical(const char *key, bool v) {
    char t[160];
    std::snprintf(t, sizeof t, "%-8s= %20s", key, v ? "T" : "F");
    return Card(t);
}
std::string WithComment(std::string card, const char *comment) {
    if (comment && *comment) card += std::string(" / ") + comment;
    return Card(card);
}
std::string Int(const char *key, long v, const char *comment = "") {
    char t[160];
    std::snprintf(t, sizeof t, "%-8s= %20ld", key, v);
    return WithComment(t, comment);
}
std::string Real(const char *key, double v, const char *comment = "") {
    char number[40];
    std::snprintf(number, sizeof number, "%.10G", v);
    std::string n = number;
    if (n.find_first_of(".E") == std::string::npos) n += ".0";  // a real, not an integer
    char t[160];
    std::snprintf(t, sizeof t, "%-8s= %20s", key, n.c_str());
    return WithComment(t, comment);
}
std::string Text(const char *key, const char *v, const char *comment = "") {
    char quoted[72];
    std::snprintf(quoted, sizeof quoted, "'%-8s'", v);
    char t[160];
    std::snprintf(t, sizeof t, "%-8s= %-20s", key, quoted);
    return WithComment(t, comment);
}

void Put(std::string &out, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

std::string Header(std::vector<std::string> cards) {
    cards.push_back(Card("END"));
    std::string h;
    for (const std::string &c : cards) h += c;
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h;
}

void Pad(std::string &data) { data.resize((data.size() + 2879) / 2880 * 2880, '\0'); }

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

bool Write(const std::string &path, const std::string &bytes, bool gzip) {
    if (gzip) {
        gzFile gz = gzopen(path.c_str(), "wb9");
        if (!gz) return false;
        bool ok = gzwrite(gz, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
        return gzclose(gz) == Z_OK && ok;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string StarField() {
    const long w = 1024, h = 768;
    std::vector<double> image(size_t(w) * h);
    for (double &v : image) v = 800 + 12 * Gauss();
    for (int k = 0; k < 900; ++k) {
        double brightness = std::exp(Uniform() * 6.5);  // many faint, few bright
        Star(image, w, h, Uniform() * w, Uniform() * h, 20 + brightness, 1.3 + 0.3 * Uniform());
    }
    Star(image, w, h, 640.3, 300.7, 260, 16, 0.55, 0.6);  // the galaxy's disk
    Star(image, w, h, 640.3, 300.7, 900, 3.5);             // and its nucleus
    std::string data;
    for (double v : image) Put(data, uint16_t(int16_t(std::min(32767.0, std::round(v)))), 2);
    Pad(data);
    return Header({Logical("SIMPLE", true), Int("BITPIX", 16), Int("NAXIS", 2),
                   Int("NAXIS1", w), Int("NAXIS2", h), Text("OBJECT", "Nebulite test field"),
                   Text("BUNIT", "ADU"), Text("DATE-OBS", "2024-03-21"),
                   Real("EQUINOX", 2000.0), Text("CTYPE1", "RA---TAN"),
                   Text("CTYPE2", "DEC--TAN"), Real("CRPIX1", 512.5), Real("CRPIX2", 384.5),
                   Real("CRVAL1", 150.1191667, "degrees"), Real("CRVAL2", 2.2058333, "degrees"),
                   Real("CDELT1", -0.000277778, "1 arcsec per pixel"), Real("CDELT2", 0.000277778),
                   Real("CROTA2", 0.0)}) +
           data;
}

std::string Cube() {
    const long w = 96, h = 96, planes = 12;
    std::string data;
    for (long p = 0; p < planes; ++p) {
        std::vector<double> image(size_t(w) * h);
        for (double &v : image) v = 100 + 4 * Gauss();
        Star(image, w, h, 20 + 5 * p, 30 + 3 * p, 200 + 60 * p, 2.5);
        Star(image, w, h, 70, 70, 400, 1.8);
        for (double v : image) {
            float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put(data, bits, 4);
        }
    }
    Pad(data);
    return Header({Logical("SIMPLE", true), Int("BITPIX", -32), Int("NAXIS", 3),
                   Int("NAXIS1", w), Int("NAXIS2", h), Int("NAXIS3", planes),
                   Text("OBJECT", "Nebulite test cube"), Real("EQUINOX", 2000.0),
                   Text("CTYPE1", "RA---TAN"), Text("CTYPE2", "DEC--TAN"), Text("CTYPE3", "FRAME"),
                   Real("CRPIX1", 48.5), Real("CRPIX2", 48.5), Real("CRPIX3", 1.0),
                   Real("CRVAL1", 83.8220833), Real("CRVAL2", -5.3911111), Real("CRVAL3", 1.0),
                   Real("CDELT1", -0.0005), Real("CDELT2", 0.0005), Real("CDELT3", 1.0)}) +
           data;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    if (!Write(dir + "/starfield.fit", StarField(), false) || !Write(dir + "/cube.fiz", Cube(), true)) {
        std::fprintf(stderr, "make_samples: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

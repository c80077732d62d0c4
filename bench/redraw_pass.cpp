// redraw_pass: a display change on a loaded image, as the viewer redraws it: the file loaded
// once into slot 0, then the bitmap made again for each change of mapping, scale or limits,
// timed one redraw at a time, beside a bare pass over the plane's rows through the matrix (the
// floor of any redraw that must read the plane) in the same run. Prints medians in ms.
//   redraw_pass FILE [RUNS]   default 5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/render.h"
#include "display/scale.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/matrix.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Every row of plane 0 read through the matrix, the extremes taken.
void BarePass(Matrix *m) {
    const int32_t width = m->descriptor->dim[0], height = m->descriptor->dim[1];
    const float *base = PixelBufferLock(m->window->buffer);
    volatile float lo = 1e30f;
    for (int32_t y = 0; y < height; ++y) {
        MatrixSetPosition(m, 0, y, 0, 0, 0, 0, 0);
        const float *row = base + MatrixPositionOffset(m, 0, y, 0, 0, 0, 0, 0);
        float l = lo;
        for (int32_t x = 0; x < width; ++x) l = row[x] < l ? row[x] : l;
        lo = l;
    }
    PixelBufferUnlock(m->window->buffer);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: redraw_pass FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
    InitImageSlots();
    ImageRecord &r = imageRecords[0];
    DisplayRecord &d = displayRecords[0];
    std::snprintf(r.fileName, sizeof r.fileName, "%s", argv[1]);
    auto t0 = std::chrono::steady_clock::now();
    if (FITS2DIB(&r, &d, nullptr, nullptr, 0) != kLoadDone || !r.loaded) return 1;
    std::printf("%s: first load %.0f ms\n", argv[1], Ms(std::chrono::steady_clock::now() - t0));
    const struct {
        const char *name;
        int16_t mapping, limits;
    } changes[] = {{"linear, automatic", kMapLinear, kLimitsAutomatic},
                   {"square root, automatic", kMapSquareRoot, kLimitsAutomatic},
                   {"histogram equalisation", kMapHistogram, kLimitsAutomatic},
                   {"log, min-max", kMapLog, kLimitsAutomatic},
                   {"asinh, zscale", kMapAsinh, kLimitsZScale},
                   {"linear, 99.5 %", kMapLinear, kLimits995}};
    std::vector<double> bare;
    for (const auto &c : changes) {
        std::vector<double> t;
        for (int k = 0; k < runs; ++k) {
            // From another setting each time, as a change is.
            d.mapping = k % 2 ? kMapLinear : c.mapping;
            d.limits = k % 2 ? kLimitsAutomatic : c.limits;
            if (k % 2) {
                auto b0 = std::chrono::steady_clock::now();
                BarePass(r.image->matrix);
                bare.push_back(Ms(std::chrono::steady_clock::now() - b0));
                continue;
            }
            auto s = std::chrono::steady_clock::now();
            if (FITS2DIB(&r, &d, nullptr, nullptr, 0) != kLoadDone || !r.loaded) return 1;
            t.push_back(Ms(std::chrono::steady_clock::now() - s));
        }
        std::printf("  %-24s median %7.1f ms (%zu runs)\n", c.name, Median(t), t.size());
    }
    std::printf("  %-24s median %7.1f ms (%zu runs)\n", "bare pass over the plane", Median(bare),
                bare.size());
    FreeImageSlots(KillImage);
    return 0;
}

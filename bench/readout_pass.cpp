// readout_pass: the status bar's line about the pixel under the pointer, timed one update at
// a time at pseudo-random pixels all over the image (a new row almost every time: the worst
// a moving pointer asks), beside the bare pixel read of each, the floor the pixel window
// sets. Prints the median and the 99th percentile of each in microseconds.
//   readout_pass FILE [UPDATES]   default 2000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/matrix.h"
#include "ui/cursorreadout.h"

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;
uint64_t Next() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Du;
}

double Micro(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void Report(const char *what, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    std::printf("%-22s median %8.1f us   99th %8.1f us\n", what, t[t.size() / 2],
                t[t.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: readout_pass FILE [UPDATES]\n");
        return 2;
    }
    const int updates = argc == 3 ? std::atoi(argv[2]) : 2000;
    InitImageSlots();
    ImageRecord &r = imageRecords[0];
    DisplayRecord &d = displayRecords[0];
    std::snprintf(r.fileName, sizeof r.fileName, "%s", argv[1]);
    if (FITS2DIB(&r, &d, nullptr, nullptr, 0) != kLoadDone || !r.loaded) return 1;
    const int32_t w = r.axisLength[0], h = r.axisLength[1];
    std::vector<double> line, bare;
    size_t chars = 0;
    std::printf("e.g. %s\n", CursorReadoutLine(d, r, 0, 0).c_str());
    for (int k = 0; k < updates; ++k) {
        const int16_t x = static_cast<int16_t>(Next() % w), y = static_cast<int16_t>(Next() % h);
        auto t0 = std::chrono::steady_clock::now();
        chars += CursorReadoutLine(d, r, x, y).size();
        auto t1 = std::chrono::steady_clock::now();
        const int32_t at[kMatrixAxes] = {
            static_cast<int32_t>(Next() % w), static_cast<int32_t>(Next() % h), 0, 0, 0, 0, 0};
        MatrixAddress *a = MakeMatrixAddress(r.naxis, at);
        auto t2 = std::chrono::steady_clock::now();
        volatile float v = MatrixGetPixel(r.image->matrix, a);
        auto t3 = std::chrono::steady_clock::now();
        (void)v;
        KillMatrixAddress(a);
        line.push_back(Micro(t1 - t0));
        bare.push_back(Micro(t3 - t2));
    }
    std::printf("%s: %d updates (%zu characters)\n", argv[1], updates, chars);
    Report("status line", line);
    Report("bare pixel read", bare);
    FreeImageSlots(KillImage);
    return 0;
}

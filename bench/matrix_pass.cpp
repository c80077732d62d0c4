// matrix_pass: every row of one plane read through the pixel matrix, by the row protocol
// the renderer and the range code use, taking the minimum and maximum of the values.
//   matrix_pass FILE [PLANE]
#include <cstdio>
#include <cstdlib>

#include "bench_fits.h"
#include "pixels/matrix.h"

int main(int argc, char **argv) {
    BenchHeader h;
    if (argc < 2 || argc > 3 || !ReadBenchHeader(argv[1], &h)) {
        std::fprintf(stderr, "usage: matrix_pass FILE [PLANE] (a FITS image, plain or gzip)\n");
        return 2;
    }
    int32_t plane = argc == 3 ? int32_t(std::atoi(argv[2])) : 0;
    FString *name = MakeFString(argv[1]);
    Matrix *m = MakeMatrix();
    MatrixSetup(m, int32_t(h.axes.size()), h.axes.data(), name, h.bitpix, h.dataOffset, 0, 1.0, 0.0,
                h.gzip ? 1 : 0);
    if (m->window->error) return 1;
    m->window->store->compressed = h.gzip ? 1 : 0;

    float lo = 1e35f, hi = -1e35f;
    const int32_t width = m->descriptor->dim[0], height = m->descriptor->dim[1];
    const float *base = PixelBufferLock(m->window->buffer);
    for (int32_t y = 0; y < height; ++y) {
        MatrixSetPosition(m, 0, y, plane, 0, 0, 0, 0);
        if (m->window->error) return 1;
        int64_t k = MatrixPositionOffset(m, 0, y, plane, 0, 0, 0, 0);
        Extremes(base + k, width, &lo, &hi);
    }
    PixelBufferUnlock(m->window->buffer);
    KillMatrix(m);
    KillFString(name);
    std::printf("min %.9g max %.9g\n", lo, hi);
    return 0;
}

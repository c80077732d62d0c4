/*
 * Maps a pixel address of up to kMatrixAxes axes to a linear index and then to a place in a
 * window, a run of whole rows held in memory. MatrixSetup checks the shape, builds the descriptor
 * and the address and attaches the window to the file. Lookups then bring in the right window with
 * MatrixEnsureWindow and turn the address into an offset with MatrixWindowOffset. Both use the
 * same capacity, dim[0] times rows, so window numbers and offsets agree. A refused shape leaves no
 * descriptor, so functions that need one test for it.
 */
#include "pixels/matrix.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

int32_t Axes(int32_t naxis) { return naxis < 0 ? 0 : naxis > kMatrixAxes ? kMatrixAxes : naxis; }

// Why a shape cannot be laid out in windows; empty when it can. The pixel count must
// leave room for 8 bytes a pixel (BITPIX -64) after the header.
std::string ShapeProblem(int32_t naxis, const int32_t *dims, int64_t dataOffset) {
    if (naxis < 1 || !dims) return Format("MatrixSetup: Illegal number of axes %d", naxis);
    int32_t n = Axes(naxis);
    for (int32_t i = 0; i < n; ++i)
        if (dims[i] < 1) return Format("MatrixSetup: Illegal length %d of axis %d", dims[i], i + 1);
    // A window holds a whole row; one that memory cannot hold could never be filled.
    const int64_t rowBytes = int64_t{dims[0]} * int64_t{sizeof(float)};
    const int64_t memory = MemPhysicalBytes();
    if (memory > 0 && rowBytes > memory)
        return Format(
            "MatrixSetup: Rows of %d pixels need a window of %lld MiB, more than the "
            "%lld MiB of memory of this machine",
            dims[0], static_cast<long long>(rowBytes >> 20), static_cast<long long>(memory >> 20));
    if (dataOffset < 0)
        return Format("MatrixSetup: Illegal data offset %lld", static_cast<long long>(dataOffset));
    int64_t total = 1;
    for (int32_t i = 0; i < n; ++i)
        if (__builtin_mul_overflow(total, int64_t{dims[i]}, &total))
            return "MatrixSetup: Too many pixels in the image";
    // Dividing the limit avoids multiplying total by 8, which could itself overflow. dataOffset is
    // known to be non-negative here, so the subtraction cannot overflow either.
    if (total > (std::numeric_limits<int64_t>::max() - dataOffset) / 8)
        return "MatrixSetup: Too many pixels in the image";
    return "";
}

// Products of indices and sizes wrap instead of overflowing for addresses far outside
// the image; inside it they are exact.
int64_t Linear(const MatrixDescriptor *d, int32_t naxis, const int32_t *indices) {
    // size holds running products. For 100 x 50 x 3 pixels it is 100, 5000, 15000, and the address
    // 7, 2, 1 gives 7 + 2 * 100 + 1 * 5000 = 5207.
    int32_t n = Axes(naxis);
    if (n == 0) return 0;
    uint64_t lin = static_cast<uint64_t>(int64_t{indices[0]});
    for (int32_t i = 1; i < n; ++i)
        lin += static_cast<uint64_t>(int64_t{indices[i]}) * static_cast<uint64_t>(d->size[i - 1]);
    return static_cast<int64_t>(lin);
}

// Indices beyond the address's own axes become 0, so a plane number given for a two-axis image has
// no effect.
void SetAddress(MatrixAddress *a, const int32_t (&indices)[kMatrixAxes]) {
    for (int32_t i = 0; i < kMatrixAxes; ++i) a->index[i] = i < a->naxis ? indices[i] : 0;
}

}  // namespace

Matrix *MakeMatrix() {
    Matrix *m = new (std::nothrow) Matrix{};
    if (!m) return nullptr;
    m->window = MakeFWindow();
    if (!m->window) {
        delete m;
        return nullptr;
    }
    m->statsPlane = -1;
    m->statsMapping = -1;
    m->statsLow = m->statsHigh = m->statsMean = m->statsSigma = BLANK_MARK;
    m->valueCountsPlane = m->planeCopyPlane = -1;
    return m;
}

// Only the marks are cleared; the two buffers stay allocated until KillMatrix.
void MatrixForgetPlanes(Matrix *matrix) {
    if (matrix) matrix->valueCountsPlane = matrix->planeCopyPlane = -1;
}

void KillMatrix(Matrix *matrix) {
    if (!matrix) return;
    FWindowRelease(matrix->window);
    KillMatrixDescriptor(matrix->descriptor);
    KillMatrixAddress(matrix->address);
    delete[] matrix->valueCounts;
    delete[] matrix->planeCopy;
    delete matrix;
}

void MatrixSetup(Matrix *m, int32_t naxis, const int32_t *dims, const FString *fileName,
                 int32_t bitpix, int64_t dataOffset, int32_t blank, double bscale, double bzero,
                 int16_t compressed) {
    if (!m) return;
    m->blankMark = 0;
    m->valueCountsPlane = m->planeCopyPlane = -1;
    // The old shape goes first, so a refusal or a failed allocation cannot leave the previous
    // image's descriptor behind. The matrix and its window object survive, and MatrixSetup may be
    // called again for the next image.
    KillMatrixDescriptor(m->descriptor);
    m->descriptor = nullptr;
    KillMatrixAddress(m->address);
    m->address = nullptr;
    std::string problem = ShapeProblem(naxis, dims, dataOffset);
    if (!problem.empty()) {
        // Refused here, the image loader sees the window's error and gives up the image.
        FWindowDetach(m->window, kWindowBadShape);
        ErrorBox(problem.c_str());
        return;
    }
    m->descriptor = MakeMatrixDescriptor(naxis, dims);
    m->address = MakeMatrixAddress(naxis, nullptr);
    // One of the two may exist; it stays with the matrix and is freed by the next setup or by
    // KillMatrix.
    if (!m->descriptor || !m->address) {
        FWindowDetach(m->window, kWindowNoBuffer);
        return;
    }
    FWindowAttach(m->window, MatrixPixelCount(m), MatrixWindowCapacity(m), fileName, bitpix,
                  dataOffset, blank, bscale, bzero, compressed);
}

// rows is as many whole rows as fit into kMatrixWindowPixels, at least one and at most dim[1]. If
// that limit were 1000, rows of 300 pixels would give 3, rows of 1500 would give 1, and a 300 x 2
// image 2. hi starts at the last pixel of each axis.
MatrixDescriptor *MakeMatrixDescriptor(int32_t naxis, const int32_t *dims) {
    MatrixDescriptor *d = new (std::nothrow) MatrixDescriptor{};
    if (!d) return nullptr;
    d->naxis = dims ? Axes(naxis) : 0;
    for (int32_t i = 0; i < d->naxis; ++i) {
        d->dim[i] = dims[i];
        d->hi[i] = dims[i] - 1;
    }
    // A single axis is one row.
    int32_t second = d->naxis >= 2 ? d->dim[1] : 1;
    // Rows longer than the window get a window of one row.
    if (d->naxis < 1 || d->dim[0] <= 0) d->rows = 1;
    else d->rows = std::min(std::max(kMatrixWindowPixels / d->dim[0], int32_t{1}), second);
    if (d->naxis > 0) d->size[0] = d->dim[0];
    // A product that is too large becomes the largest int64_t instead of wrapping. MatrixSetup
    // refuses such shapes beforehand, so this matters to direct callers.
    for (int32_t i = 1; i < d->naxis; ++i)
        if (__builtin_mul_overflow(d->size[i - 1], int64_t{d->dim[i]}, &d->size[i]))
            d->size[i] = std::numeric_limits<int64_t>::max();
    return d;
}

void KillMatrixDescriptor(MatrixDescriptor *descriptor) { delete descriptor; }

MatrixAddress *MakeMatrixAddress(int32_t naxis, const int32_t *indices) {
    MatrixAddress *a = new (std::nothrow) MatrixAddress{};
    if (!a) return nullptr;
    a->naxis = Axes(naxis);
    for (int32_t i = 0; i < a->naxis; ++i) a->index[i] = indices ? indices[i] : 0;
    return a;
}

void KillMatrixAddress(MatrixAddress *address) { delete address; }

int MatrixAddressValid(const Matrix *m, const MatrixAddress *a) {
    if (!m || !m->window || !m->descriptor || !a) return 0;
    for (int32_t i = 0; i < Axes(a->naxis); ++i)
        if (a->index[i] < 0 || a->index[i] >= m->descriptor->dim[i]) return 0;
    return 1;
}

int64_t MatrixLinearIndex(const MatrixDescriptor *descriptor, int32_t naxis,
                          const int32_t *indices) {
    if (!descriptor || !indices) return 0;
    return Linear(descriptor, naxis, indices);
}

// Counts from the start of window chunk. With rows of 100 pixels, 10 rows a window and linear
// index 5207, chunk 5 gives 207. A wrong chunk gives a value below 0 or at least the capacity,
// here 1207 for chunk 4, and MatrixGetPixel tests for both.
int64_t MatrixWindowOffset(const MatrixDescriptor *descriptor, int32_t naxis,
                           const int32_t *indices, int64_t chunk) {
    if (!descriptor) return 0;
    uint64_t capacity = static_cast<uint64_t>(int64_t{descriptor->dim[0]} * descriptor->rows);
    return static_cast<int64_t>(
        static_cast<uint64_t>(MatrixLinearIndex(descriptor, naxis, indices)) -
        capacity * static_cast<uint64_t>(chunk));
}

void MatrixEnsureWindow(Matrix *m, const MatrixAddress *a) {
    if (!m || !m->descriptor || !m->window || !a) return;
    int64_t capacity = MatrixWindowCapacity(m);
    if (capacity <= 0) return;  // a refused shape has no windows
    int64_t lin = MatrixLinearIndex(m->descriptor, a->naxis, a->index);
    // Windows divide the linear index from 0 on without regard to planes, so one window may hold
    // the end of a plane and the start of the next.
    int64_t w = lin / capacity;
    int64_t start = w * capacity;
    FWindow *win = m->window;
    if (win->chunk == w && win->first <= start && start <= win->last) return;
    FWindowFetch(win, start);
}

void MatrixSetPosition(Matrix *m, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t i4,
                       int32_t i5, int32_t i6) {
    if (!m || !m->address) return;
    SetAddress(m->address, {i0, i1, i2, i3, i4, i5, i6});
    MatrixEnsureWindow(m, m->address);
}

// Moves the stored address but fetches nothing, unlike MatrixSetPosition. The offset is relative
// to the window held now, so it is usable only when the window of that pixel has been brought in
// before.
int64_t MatrixPositionOffset(Matrix *m, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t i4,
                             int32_t i5, int32_t i6) {
    if (!m || !m->address || !m->descriptor || !m->window) return 0;
    SetAddress(m->address, {i0, i1, i2, i3, i4, i5, i6});
    return MatrixWindowOffset(m->descriptor, m->address->naxis, m->address->index,
                              m->window->chunk);
}

int64_t MatrixPixelCount(const Matrix *m) {
    if (!m || !m->descriptor) return 0;
    const MatrixDescriptor *d = m->descriptor;
    int64_t n = d->dim[0];
    // Lengths of 0 or less are passed over, except the first, which is taken as it is.
    for (int32_t i = 1; i < d->naxis; ++i)
        if (d->dim[i] > 0 && __builtin_mul_overflow(n, int64_t{d->dim[i]}, &n))
            return std::numeric_limits<int64_t>::max();
    return n;
}

int64_t MatrixWindowCapacity(const Matrix *m) {
    if (!m || !m->descriptor) return 0;
    return int64_t{m->descriptor->dim[0]} * m->descriptor->rows;
}

float MatrixGetPixel(Matrix *m, const MatrixAddress *a) {
    if (!m || !m->window || !a) return BLANK_MARK;
    FWindow *win = m->window;
    // Locked before the window is looked up and unlocked only after the value is read, on both the
    // legal and the illegal path.
    float *base = PixelBufferLock(win->buffer);
    if (!base) return BLANK_MARK;
    float v;
    if (MatrixAddressValid(m, a)) {
        MatrixEnsureWindow(m, a);
        int64_t k = MatrixWindowOffset(m->descriptor, a->naxis, a->index, win->chunk);
        // A window that was never filled (no store) does not hold the pixel.
        int64_t capacity = int64_t{win->buffer->width} * win->buffer->height;
        v = k >= 0 && k < capacity ? base[k] : BLANK_MARK;
    } else {
        ErrorBox(Format("MatrixGetPixel:Illegal address %ld %ld %ld",
                        static_cast<long>(a->index[0]), static_cast<long>(a->index[1]),
                        static_cast<long>(a->index[2]))
                     .c_str());
        v = base[0];
    }
    // Pixels in the buffer are unscaled: a stored 100 with bscale 0.5 and bzero 10 returns 60. A
    // blank must skip this, or the scaling could turn it into an ordinary value.
    if (v != BLANK_MARK && win->store)
        v = static_cast<float>(double{v} * win->store->bscale + win->store->bzero);
    PixelBufferUnlock(win->buffer);
    return v;
}

// Each axis is judged by itself: a refused one keeps its old bound while the others change, and
// each refusal shows a message. To move a range from 0..9 to 20..29 set hi first, because lo 20
// lies above the old hi 9.
void MatrixDescriptorSet_window_lo(MatrixDescriptor *d, const int32_t *bounds) {
    if (!d || !bounds) return;
    for (int32_t i = 0; i < d->naxis; ++i) {
        if (d->hi[i] < bounds[i]) {
            ErrorBox(Format("MatrixDescriptorSet_window_lo: Illegal window lo %d %d %d", bounds[0],
                            d->naxis > 1 ? bounds[1] : 0, d->naxis > 2 ? bounds[2] : 0)
                         .c_str());
        } else {
            d->lo[i] = bounds[i];
        }
    }
}

// Moving down, the order turns round: from 20..29 to 0..9 lo must be set first, since hi 9 lies
// below the old lo 20. hi is inclusive, so dim - 1 is the largest value allowed.
void MatrixDescriptorSet_window_hi(MatrixDescriptor *d, const int32_t *bounds) {
    if (!d || !bounds) return;
    for (int32_t i = 0; i < d->naxis; ++i) {
        if (bounds[i] < d->lo[i] || bounds[i] >= d->dim[i]) {
            ErrorBox(Format("MatrixDescriptorSet_window_hi: Illegal window hi %d %d %d", bounds[0],
                            d->naxis > 1 ? bounds[1] : 0, d->naxis > 2 ? bounds[2] : 0)
                         .c_str());
        } else {
            d->hi[i] = bounds[i];
        }
    }
}

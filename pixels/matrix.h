// pixels/matrix.h: the pixel matrix of one image: the shape of its data (up to 7 axes),
// the layout of the data in windows of whole rows, and every read of a pixel or a row.
// Addresses are 0-based, x first. The linear index of an address is its position in the
// data: index[0] + index[1] x size[0] + index[2] x size[1] + ...
//
// Reading rows: lock the window's buffer once (PixelBufferLock); for each row y of plane p
// call MatrixSetPosition(m, 0, y, p, 0, 0, 0, 0), stop when m->window->error is not 0,
// then k = MatrixPositionOffset(m, 0, y, p, 0, 0, 0, 0): the row's dim[0] raw values are
// elements k .. k + dim[0] - 1 of the buffer; unlock once at the end.
#pragma once
#include <cstdint>

#include "fits/fstring.h"
#include "pixels/fwindow.h"

constexpr int kMatrixAxes = 7;
// Pixels of a window (128 KB of floats): as many whole rows as fit, and one whole row when
// a row is longer.
constexpr int32_t kMatrixWindowPixels = 32768;

struct MatrixDescriptor {
    int32_t naxis;              // number of axes, 0..7
    int32_t dim[kMatrixAxes];   // axis lengths; 0 past naxis
    int64_t size[kMatrixAxes];  // size[0] = dim[0], size[i] = size[i-1] x dim[i]; 0 past naxis
    int32_t lo[kMatrixAxes];    // lower window bounds; 0 at creation
    int32_t hi[kMatrixAxes];    // upper window bounds; dim[i] - 1 at creation, 0 past naxis
    int32_t rows;               // rows per window: 32768 / dim[0] (at least 1), at most dim[1]
};

struct MatrixAddress {
    int32_t naxis;
    int32_t index[kMatrixAxes];  // 0-based; 0 past naxis
};

struct Matrix {
    FWindow *window;               // owned reference
    float blankMark;               // 0; BLANK_MARK when the header has BLANK (image loader)
    MatrixDescriptor *descriptor;  // owned; null before MatrixSetup or after a refused one
    MatrixAddress *address;        // owned: the position of MatrixSetPosition
    // The range cache, kept for the range and histogram code (its only user).
    int16_t eqValid;       // start 0
    int32_t statsPlane;    // start -1 (not consulted before the others are set)
    int32_t statsMapping;  // start -1
    float statsLow;        // start BLANK_MARK, as are the next three
    float statsHigh;
    float statsMean;
    float statsSigma;
    float eqTable[128];
    // What one pass over a plane leaves for the next pass of the same build, so that it
    // reads no pixel (written and read by the range and picture code only; forgotten by
    // MatrixForgetPlanes when the build is done, so that a redraw reads the file again;
    // freed with the matrix):
    uint32_t *valueCounts;     // BITPIX 8 and 16: the non-blank pixels of plane
                               // valueCountsPlane with each raw value v, at v + 32768
    int32_t valueCountsPlane;  // -1: none held
    float *planeCopy;          // a plane of at most kPlaneCopyPixels pixels, decoded
    int32_t planeCopyPlane;    // -1: none held
};

// The largest plane that a matrix keeps whole between passes (4 MiB of floats).
constexpr int64_t kPlaneCopyPixels = 1 << 20;
// Cells of valueCounts: every 16-bit value.
constexpr int32_t kValueCountCells = 65536;

// Forgets valueCounts and planeCopy (their blocks are kept for the next build).
void MatrixForgetPlanes(Matrix *matrix);

// A matrix with an empty window, no descriptor and no address; null when memory runs out.
Matrix *MakeMatrix();
// Releases the window, frees the descriptor, the address and the record; null ignored.
void KillMatrix(Matrix *matrix);
// Sets the matrix up for one image (BSCALE 1, BZERO 0 and BLANK 0 when absent;
// dataOffset = the header's size in bytes; compressed for a gzip file) and attaches the
// window. A window of one row longer than 32768 pixels is made only when the file holds
// that row (FWindowAttach); else the window has its error and no store. A shape that cannot
// be laid out in windows (no axes, an axis length below 1, more pixels than 64 bits can
// count, a row whose window would be larger than the machine's memory) or a negative
// dataOffset is refused with a message: the window's error is then kWindowBadShape and the
// matrix has no descriptor.
void MatrixSetup(Matrix *matrix, int32_t naxis, const int32_t *dims, const FString *fileName,
                 int32_t bitpix, int64_t dataOffset, int32_t blank, double bscale, double bzero,
                 int16_t compressed = 0);

// The descriptor of the first naxis (at most 7) axis lengths; null when memory runs out.
MatrixDescriptor *MakeMatrixDescriptor(int32_t naxis, const int32_t *dims);
void KillMatrixDescriptor(MatrixDescriptor *descriptor);
// An address with the first naxis (at most 7) indices copied (null indices: all 0).
MatrixAddress *MakeMatrixAddress(int32_t naxis, const int32_t *indices);
void KillMatrixAddress(MatrixAddress *address);

// 1 when matrix, window, descriptor and address exist and every index of the address
// lies inside its axis; else 0.
int MatrixAddressValid(const Matrix *matrix, const MatrixAddress *address);
// The linear index of the first naxis indices; 0 without descriptor or indices.
int64_t MatrixLinearIndex(const MatrixDescriptor *descriptor, int32_t naxis,
                          const int32_t *indices);
// The position of the indices inside window number chunk.
int64_t MatrixWindowOffset(const MatrixDescriptor *descriptor, int32_t naxis,
                           const int32_t *indices, int64_t chunk);
// Fetches the window that holds the address unless the window holds it already.
void MatrixEnsureWindow(Matrix *matrix, const MatrixAddress *address);
// Sets the matrix's own address and ensures its window.
void MatrixSetPosition(Matrix *matrix, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t i4,
                       int32_t i5, int32_t i6);
// Sets the matrix's own address and returns its position in the current window without
// moving the window; 0 when something is missing.
int64_t MatrixPositionOffset(Matrix *matrix, int32_t i0, int32_t i1, int32_t i2, int32_t i3,
                             int32_t i4, int32_t i5, int32_t i6);
// dim[0] times every further axis length above 0; 0 without a descriptor.
int64_t MatrixPixelCount(const Matrix *matrix);
// Pixels per window, dim[0] x rows; 0 without a descriptor.
int64_t MatrixWindowCapacity(const Matrix *matrix);
// The physical value of one pixel (raw x bscale + bzero; BLANK_MARK stays BLANK_MARK).
// BLANK_MARK when something is missing or the window does not hold the pixel. An address
// outside the image shows "MatrixGetPixel:Illegal address %ld %ld %ld" and gives a
// meaningless value. Does not look at the window's error.
float MatrixGetPixel(Matrix *matrix, const MatrixAddress *address);

// Window bounds per axis. lo[i] takes bounds[i] unless it lies above hi[i]; hi[i] takes
// bounds[i] unless it lies below lo[i] or outside the axis. A refused bound shows
// "MatrixDescriptorSet_window_lo: Illegal window lo %d %d %d" ("..._hi: Illegal window
// hi ...") with the first three requested bounds. bounds holds one entry per axis.
void MatrixDescriptorSet_window_lo(MatrixDescriptor *descriptor, const int32_t *bounds);
void MatrixDescriptorSet_window_hi(MatrixDescriptor *descriptor, const int32_t *bounds);

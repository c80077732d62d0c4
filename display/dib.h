// display/dib.h: the layout of a slot's packed 8-bit bitmap and of its BMP file header.
// The packed bitmap, as held in the slot's memory slot: a 40-byte information header,
// 128 colour entries of 4 bytes (blue, green, red, 0), then bitmapHeight rows of
// bitmapWidth colour indices, the bottom row of the picture first. All numbers are
// little-endian, whatever the host.
#pragma once
#include <cstdint>
#include <string>

#include "fits/imageslots.h"

constexpr int64_t kBitmapFileHeaderSize = 14;
constexpr int64_t kDibHeaderSize = 40;
constexpr int64_t kDibColorTableSize = kColorCount * 4;
// From the start of the packed bitmap to its first pixel: 552.
constexpr int64_t kDibPixelsOffset = kDibHeaderSize + kDibColorTableSize;
// From the start of the file to its first pixel: 566.
constexpr uint32_t kBitmapBitsOffset = kBitmapFileHeaderSize + kDibPixelsOffset;

// Fills display->fileHeader from bitmapWidth and bitmapHeight (both above 0): "BM",
// bfSize = width x height + 566, reserved words 0, bfOffBits 566. A bitmap whose file would
// pass 32 bits (BmpFileFits false) gets bfSize 0xFFFFFFFF. Null: nothing.
void FillBitmapFileHeader(DisplayRecord *display);

// Bytes of the packed bitmap that a file header describes: bfSize - 14; what the bitmap's
// memory slot must hold when BmpFileFits.
int64_t DibBytes(const BitmapFileHeader &header);
// Bytes of the packed bitmap of width x height pixels, 552 + width x height, whatever its
// size.
int64_t DibBytesOf(int32_t width, int32_t height);
// True when a BMP file's 32-bit size field can describe a width x height bitmap.
bool BmpFileFits(int32_t width, int32_t height);

// The 14 bytes of header as they are written to a file, into out.
void StoreBitmapFileHeader(const BitmapFileHeader &header, uint8_t out[kBitmapFileHeaderSize]);

// Writes the information header of a width x height bitmap (8 bits, uncompressed,
// biSizeImage width x height or 0xFFFFFFFF past 32 bits, 128 colours used and important)
// and the start colours, the grey 2 x j in entry j, into the first 552 bytes of dib, which
// must be writable.
void WriteDibHeader(uint8_t *dib, int32_t width, int32_t height);

// biClrUsed of a packed bitmap: the number of its colour entries.
uint32_t DibColorsUsed(const uint8_t *dib);
// Colour entry i (blue, green, red, 0) of a packed bitmap.
inline uint8_t *DibColorEntry(uint8_t *dib, int i) { return dib + kDibHeaderSize + 4 * i; }
// The first byte of the bottom row.
inline uint8_t *DibPixels(uint8_t *dib) { return dib + kDibPixelsOffset; }

// The largest bitmap 32-bit sides can describe, in whole rows of 4 bytes and pairs of rows.
constexpr int32_t kMaxBitmapWidth = INT32_MAX - 3;
constexpr int32_t kMaxBitmapHeight = INT32_MAX - 1;
// Why the bitmap of an image of width x height pixels cannot be had, or "": its sides are
// 32-bit counts, and its bytes must fit the machine's memory (an allocator may promise more
// than it can give, and the program would be killed while the rows are written). Told from
// the header alone, before any pixel is read.
std::string DibTooLarge(int32_t width, int32_t height);

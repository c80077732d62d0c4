/*
 * Works out in 64-bit arithmetic how large an 8-bit bitmap is and writes its headers byte by byte.
 * A size is narrowed to 32 bits only after a test, and UINT32_MAX stands in for one that does not
 * fit. FillBitmapFileHeader fills the record that StoreBitmapFileHeader later turns into file
 * bytes. DibTooLarge takes the sides of the image and rounds them up itself, while the other
 * functions use bitmap sides as given.
 */
#include "display/dib.h"

#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Keeps only the low 16 bits of v, which lets Put32 pass its whole value for the lower half.
void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

void FillBitmapFileHeader(DisplayRecord *display) {
    if (!display) return;
    BitmapFileHeader &h = display->fileHeader;
    h.bfType = 0x4D42;
    // For 100 x 50 this is 14 + 552 + 5000 = 5566.
    h.bfSize = BmpFileFits(display->bitmapWidth, display->bitmapHeight)
                   ? static_cast<uint32_t>(kBitmapFileHeaderSize +
                                           DibBytesOf(display->bitmapWidth, display->bitmapHeight))
                   : UINT32_MAX;
    h.bfReserved1 = 0;
    h.bfReserved2 = 0;
    h.bfOffBits = kBitmapBitsOffset;
}

int64_t DibBytes(const BitmapFileHeader &header) {
    // A saturated bfSize gives 4294967281 here, not the real size.
    return static_cast<int64_t>(header.bfSize) - kBitmapFileHeaderSize;
}

int64_t DibBytesOf(int32_t width, int32_t height) {
    return kDibPixelsOffset + int64_t{width} * height;
}

bool BmpFileFits(int32_t width, int32_t height) {
    return kBitmapFileHeaderSize + DibBytesOf(width, height) <= int64_t{UINT32_MAX};
}

void StoreBitmapFileHeader(const BitmapFileHeader &header, uint8_t out[kBitmapFileHeaderSize]) {
    Put16(out, header.bfType);
    Put32(out + 2, header.bfSize);
    Put16(out + 6, header.bfReserved1);
    Put16(out + 8, header.bfReserved2);
    Put32(out + 10, header.bfOffBits);
}

void WriteDibHeader(uint8_t *dib, int32_t width, int32_t height) {
    uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const int64_t pixels = int64_t{width} * height;
    // The limit covers pixels alone, so biSizeImage can still be exact when bfSize, 566 larger, is
    // already saturated.
    const uint32_t sizeImage = pixels <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(pixels)
                                                             : UINT32_MAX;
    Put32(dib, kDibHeaderSize);
    Put32(dib + 4, w);
    // A positive height marks the rows as bottom-up.
    Put32(dib + 8, h);
    Put16(dib + 12, 1);  // planes
    Put16(dib + 14, 8);  // bits per pixel
    Put32(dib + 16, 0);  // no compression
    Put32(dib + 20, sizeImage);
    Put32(dib + 24, 0);  // no resolution
    Put32(dib + 28, 0);
    Put32(dib + 32, kColorCount);
    Put32(dib + 36, kColorCount);
    for (int j = 0; j < kColorCount; ++j) {
        uint8_t *entry = DibColorEntry(dib, j);
        // The last entry, 127, gets 254, so the doubled index fits a byte.
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(2 * j);
        entry[3] = 0;
    }
}

uint32_t DibColorsUsed(const uint8_t *dib) {
    const uint8_t *p = dib + 32;
    // Widened first, since a top byte of 128 or more would shift into an int's sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string DibTooLarge(int32_t width, int32_t height) {
    // A width of 101 becomes 104; adding 3 in 32 bits could overflow.
    const int64_t bitmapWidth = (int64_t{width} + 3) / 4 * 4;
    const int64_t bitmapHeight = (int64_t{height} + 1) / 2 * 2;
    if (bitmapWidth > kMaxBitmapWidth || bitmapHeight > kMaxBitmapHeight)
        return Format("Image of %d x %d pixels is too large to show (at most %d x %d)", width,
                      height, kMaxBitmapWidth, kMaxBitmapHeight);
    const int64_t bytes = kDibPixelsOffset + bitmapWidth * bitmapHeight;
    const int64_t memory = MemPhysicalBytes();
    // A memory figure of 0 or less skips this test.
    if (memory > 0 && bytes > memory)
        return Format(
            "Image of %d x %d pixels is too large to show: its bitmap of %lld MiB is "
            "more than the %lld MiB of memory of this machine",
            width, height, static_cast<long long>(bytes >> 20),
            static_cast<long long>(memory >> 20));
    return "";
}

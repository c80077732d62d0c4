// pixels/dskstore.h: the reader of one image's pixel data, decoding raw FITS values
// (big-endian, BITPIX 8, 16, 32, 64, -32, -64) into 32-bit floats, or handing the reads
// to a pixel source (a tile-compressed image).
//
// Threads: a store is read by one thread at a time (its record buffer, its file slot and
// the gzip reader are shared state); a store with a source is read under the source's
// own rules (pixels/tileimage.h).
// A store holds no open file and no locked memory between reads: every read opens the
// file (or positions the shared gzip reader), decodes through its record buffer into the
// caller's array and closes the file again.
//
// Error codes kept in `error` (sticky: a read that starts with a code set shows
// "DskStoreRead_file: Error %d opening file %s" and "DskStoreRead_file: Error %d in file %s"
// and reads nothing):
//   1 the file cannot be opened ("DskStoreRead_file: Error opening file %s"), or fewer
//     bytes arrived than asked for ("DskStoreRead_buffer: Error reading %s %d")
//   3 the file or the uncompressed stream cannot be positioned
//     ("DskStoreRead_file: Error positioning file %s to %u")
//   4 the record buffer cannot be locked (no message)
//   5 the output range cannot be written (the two messages above)
#pragma once
#include <cstdint>

#include "fits/fstring.h"
#include "pixels/pixelsource.h"

// The float that stands for a blank (undefined) pixel in every array of pixel values:
// bit pattern 0xD88C5A6D, the float nearest to -1.23456e15.
constexpr float BLANK_MARK = -0x1.18B4DAp+50f;

// Bytes of the record buffer: whole FITS records of 2880 bytes, so a refill never splits
// a value, and enough of them that one window of 32768 floats is one refill.
constexpr int32_t kStoreRecordBytes = 2880;
constexpr int32_t kStoreBufferBytes = 46 * kStoreRecordBytes;

struct DskStore {
    int32_t error;       // 0 = good, else the code of the last failure (above)
    int32_t refCount;    // holders; starts at 1
    int64_t dataOffset;  // byte offset of the first data byte in the (uncompressed) file
    int32_t bitpix;      // 8, 16, 32, -32 or -64
    double bscale;       // kept for the readers: physical = raw x bscale + bzero
    double bzero;
    int32_t blank;          // integer BLANK; 0 = no BLANK keyword, nothing is blank
    int32_t valueSize;      // bytes per raw value: 1, 2, 8, else 4
    int32_t bufPos;         // byte of the next raw value in the buffer; >= bufFill = used up
    int64_t totalBytes;     // 4 x the pixels of the whole data (all planes)
    int16_t fileSlot;       // open file slot during a read
    int16_t bufSlot;        // memory slot of the record buffer
    int16_t compressed;     // nonzero for a gzip file; set by the image loader
    unsigned char *buffer;  // the record buffer while locked during a read, else null
    FString *fileName;      // owned
    int32_t bufFill;        // bytes of the last refill that may be decoded
    // BITPIX 64, and BITPIX 32 with |BZERO| >= kFloatInteger: BSCALE and BZERO applied
    // while decoding (scaledWhileDecoded 1; bscale and bzero then read 1 and 0); for
    // BITPIX 64 the 64-bit BLANK when hasBlank64 is set.
    int16_t scaledWhileDecoded;
    double scale64;
    double zero64;
    int64_t blank64;
    int16_t hasBlank64;
    PixelSource *source;  // owned; when set it serves every read (no file is opened)
};

// Integers from 2^24 on are no longer exact as floats.
constexpr double kFloatInteger = 16777216.0;

// A store for the data of fileName; copies the name and allocates the record buffer.
// BITPIX 64 (integers beyond a float's 24 bits) is scaled while decoded, in double, with
// the unsigned convention (BSCALE 1, BZERO 2^63) exact up to 2^53; so is BITPIX 32 with
// an offset of 2^24 or more (the unsigned convention, BZERO 2^31), whose raw values would
// lose their low digits as floats. Such a store delivers physical values, and its bscale
// and bzero read 1 and 0.
// Null (after "MakeDskStore: Memory allocation failed for buffer") when the buffer
// cannot be had, or when memory runs out.
DskStore *MakeDskStore(int64_t totalBytes, const FString *fileName, int32_t bitpix, double bscale,
                       double bzero, int32_t blank, int64_t dataOffset);
// Frees the buffer, the name and the store; detaches the gzip reader for a compressed
// file. Null is ignored. Never closes a file (none is open between reads).
void KillDskStore(DskStore *store);
// Drops one reference; the last one kills the store. Null is ignored.
void DskStoreRelease(DskStore *store);

// Hands every later read to source (owned from now on; a source held before is
// deleted): a tile-compressed image. A null store deletes source.
void DskStoreUseSource(DskStore *store, PixelSource *source);
// The BLANK of BITPIX 64 data, which the 32-bit blank cannot hold. Other BITPIX: nothing.
void DskStoreSetBlank64(DskStore *store, int64_t blank);

// Decodes count pixels starting at pixel firstByte / 4 into out (count floats; blank
// pixels as BLANK_MARK, no scaling). Returns the store's error (0 = all read); -1 for a
// null store ("DskStoreRead: Invalid file object").
int32_t DskStoreRead_file(DskStore *store, int64_t count, int64_t firstByte, float *out);
// Fills the locked record buffer with the next n data bytes (n <= kStoreBufferBytes) and
// sets bufPos to 0. A short read sets error 1; the whole records that did arrive stay
// decodable, and the message gives the bytes of the record that came short.
void DskStoreRead_buffer(DskStore *store, int32_t n);
// Decodes the next count values into out, refilling the buffer as needed; stops at the
// first failed refill, leaving the rest of out as it was. Another BITPIX shows
// "get_scl_array: Illegal BITPIX %d" and writes nothing. Needs the file positioned and
// the buffer locked (DskStoreRead_file does both); without a locked buffer: nothing.
void get_scl_array(DskStore *store, int64_t count, float *out);

// Decodes n raw values at src (the store's BITPIX, big-endian) into out as get_scl_array
// does: blanks as BLANK_MARK, no scaling. Returns 0; -1 for a null argument or a BITPIX
// it cannot decode (nothing written, no message). Reads only the store's BITPIX and BLANK,
// so threads may call it at once.
int32_t DskStoreDecode(const DskStore *store, const unsigned char *src, int64_t n, float *out);

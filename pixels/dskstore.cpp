#include "pixels/dskstore.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

// Big-endian loads. The memcpy keeps them free of alignment and aliasing traps; the
// compiler turns load-and-swap into one instruction.
inline uint16_t Be16(const unsigned char *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    return v;
}

inline uint32_t Be32(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline uint64_t Be64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// One tight loop per BITPIX, and for the integer types one with and one without a BLANK,
// so that nothing is decided per value but the blank test itself.
using Decoder = void (*)(const unsigned char *src, float *dst, int64_t n, const DskStore *s);

// The bits of BLANK_MARK, which every decoder writes for a blank value.
constexpr uint32_t kBlankBits = 0xD88C5A6Du;

// Eight values at a time in generic vectors (SSE2 or NEON, whatever the target has): the
// integers widened to 32 bits, converted to floats as static_cast does (exactly for 8 and
// 16 bits, rounded to nearest for 32), and BLANK replaced without a branch. The blank test
// runs on halves of four: gcc lowers the select on eight lanes of SSE2 to code slower than
// the scalar loop.
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

void StoreFourOrBlank(const Int4 &v, int32_t blank, float *dst) {
    const Float4 f = __builtin_convertvector(v, Float4);
    Int4 bits;
    std::memcpy(&bits, &f, sizeof bits);
    const Int4 isBlank = v == blank;  // all ones where blank
    bits = (bits & ~isBlank) | (static_cast<int32_t>(kBlankBits) & isBlank);
    std::memcpy(dst, &bits, sizeof bits);
}

template <bool kBlank>
void StoreEight(const Int8 &v, int32_t blank, float *dst) {
    if constexpr (kBlank) {
        Int4 half[2];
        std::memcpy(half, &v, sizeof half);
        StoreFourOrBlank(half[0], blank, dst);
        StoreFourOrBlank(half[1], blank, dst + 4);
    } else {
        const Float8 f = __builtin_convertvector(v, Float8);
        std::memcpy(dst, &f, sizeof f);
    }
}

template <bool kBlank>
void Decode8(const unsigned char *src, float *dst, int64_t n, const DskStore *s) {
    typedef uint8_t Byte8 __attribute__((vector_size(8)));
    const int32_t blank = s->blank;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Byte8 b;
        std::memcpy(&b, src + i, sizeof b);
        StoreEight<kBlank>(__builtin_convertvector(b, Int8), blank, dst + i);
    }
    for (; i < n; ++i) {
        int32_t v = src[i];
        dst[i] = kBlank && v == blank ? BLANK_MARK : static_cast<float>(v);
    }
}

template <bool kBlank>
void Decode16(const unsigned char *src, float *dst, int64_t n, const DskStore *s) {
    typedef uint16_t Half8 __attribute__((vector_size(16)));
    typedef int16_t Short8 __attribute__((vector_size(16)));
    const int32_t blank = s->blank;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Half8 w;
        std::memcpy(&w, src + 2 * i, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        w = (w << 8) | (w >> 8);
#endif
        StoreEight<kBlank>(__builtin_convertvector(reinterpret_cast<Short8 &>(w), Int8), blank,
                           dst + i);
    }
    for (; i < n; ++i) {
        int32_t v = static_cast<int16_t>(Be16(src + 2 * i));
        dst[i] = kBlank && v == blank ? BLANK_MARK : static_cast<float>(v);
    }
}

template <bool kBlank>
void Decode32(const unsigned char *src, float *dst, int64_t n, const DskStore *s) {
    typedef uint32_t Word8 __attribute__((vector_size(32)));
    const int32_t blank = s->blank;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Word8 w;
        std::memcpy(&w, src + 4 * i, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        w = (w << 24) | ((w << 8) & 0x00FF0000u) | ((w >> 8) & 0x0000FF00u) | (w >> 24);
#endif
        StoreEight<kBlank>(reinterpret_cast<Int8 &>(w), blank, dst + i);
    }
    for (; i < n; ++i) {
        int32_t v = static_cast<int32_t>(Be32(src + 4 * i));
        dst[i] = kBlank && v == blank ? BLANK_MARK : static_cast<float>(v);
    }
}

// All exponent bits set (NaN or infinity) is blank. Four values at a time in a generic
// vector (SSE2 or NEON, whatever the target has): swap, test and select without a branch.
typedef uint32_t Vec4 __attribute__((vector_size(16)));

void DecodeFloat(const unsigned char *src, float *dst, int64_t n, const DskStore *) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Vec4 w;
        std::memcpy(&w, src + 4 * i, 16);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        w = (w << 24) | ((w << 8) & 0x00FF0000u) | ((w >> 8) & 0x0000FF00u) | (w >> 24);
#endif
        Vec4 blank = (w & 0x7F800000u) == 0x7F800000u;  // all ones where blank
        w = (w & ~blank) | (kBlankBits & blank);
        std::memcpy(dst + i, &w, 16);
    }
    for (; i < n; ++i) {
        uint32_t bits = Be32(src + 4 * i);
        bits = (bits & 0x7F800000u) == 0x7F800000u ? kBlankBits : bits;
        std::memcpy(dst + i, &bits, 4);
    }
}

void DecodeDouble(const unsigned char *src, float *dst, int64_t n, const DskStore *) {
    for (int64_t i = 0; i < n; ++i) {
        uint64_t bits = Be64(src + 8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        d = d > 1e38 ? 1e38 : d < -1e38 ? -1e38 : d;
        dst[i] = (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u ? BLANK_MARK
                                                                     : static_cast<float>(d);
    }
}

// 32-bit integers whose offset is beyond a float's 24 bits (the unsigned convention, BZERO
// = 2^31) are scaled here, in double: the raw values cancel the offset, and as floats
// they would lose the digits that remain.
template <bool kBlank>
void Decode32Scaled(const unsigned char *src, float *dst, int64_t n, const DskStore *s) {
    const int32_t blank = s->blank;
    for (int64_t i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(Be32(src + 4 * i));
        dst[i] = kBlank && v == blank ? BLANK_MARK : static_cast<float>(v * s->scale64 + s->zero64);
    }
}

// 64-bit integers are scaled here, in double: a float cannot hold the raw values of the
// unsigned convention (BZERO = 2^63), whose physical values are exact up to 2^53.
template <bool kBlank>
void Decode64(const unsigned char *src, float *dst, int64_t n, const DskStore *s) {
    const bool unsignedOffset = s->scale64 == 1.0 && s->zero64 == 9223372036854775808.0;
    for (int64_t i = 0; i < n; ++i) {
        uint64_t bits = Be64(src + 8 * i);
        int64_t v = static_cast<int64_t>(bits);
        if (kBlank && v == s->blank64) {
            dst[i] = BLANK_MARK;
            continue;
        }
        double physical = unsignedOffset ? static_cast<double>(bits ^ 0x8000000000000000u)
                                         : static_cast<double>(v) * s->scale64 + s->zero64;
        dst[i] = static_cast<float>(physical);
    }
}

// The decoder of a BITPIX with its value size; null for any other BITPIX.
Decoder DecoderFor(const DskStore *s, int32_t *size) {
    int32_t bitpix = s->bitpix;
    bool b = s->blank != 0;
    switch (bitpix) {
    case 64: *size = 8; return s->hasBlank64 ? Decode64<true> : Decode64<false>;
    case 8: *size = 1; return b ? Decode8<true> : Decode8<false>;
    case 16: *size = 2; return b ? Decode16<true> : Decode16<false>;
    case 32:
        *size = 4;
        if (s->scaledWhileDecoded) return b ? Decode32Scaled<true> : Decode32Scaled<false>;
        return b ? Decode32<true> : Decode32<false>;
    case -32: *size = 4; return DecodeFloat;
    case -64: *size = 8; return DecodeDouble;
    default: return nullptr;
    }
}

int32_t BitpixBytes(int32_t bitpix) {
    switch (bitpix) {
    case 8: return 1;
    case 16: return 2;
    case -64: return 8;
    case 64: return 8;
    default: return 4;
    }
}

}  // namespace

DskStore *MakeDskStore(int64_t totalBytes, const FString *fileName, int32_t bitpix, double bscale,
                       double bzero, int32_t blank, int64_t dataOffset) {
    DskStore *s = new (std::nothrow) DskStore{};
    if (!s) return nullptr;
    s->refCount = 1;
    s->dataOffset = dataOffset;
    s->bitpix = bitpix;
    s->bscale = bscale;
    s->bzero = bzero;
    s->blank = blank;
    if (bitpix == 64 || (bitpix == 32 && std::fabs(bzero) >= kFloatInteger)) {
        // Scaled while decoded: the readers see physical values.
        s->scaledWhileDecoded = 1;
        s->scale64 = bscale;
        s->zero64 = bzero;
        s->bscale = 1.0;
        s->bzero = 0.0;
    }
    if (bitpix == 64) {
        s->blank64 = blank;
        s->hasBlank64 = blank != 0;
    }
    s->valueSize = BitpixBytes(bitpix);
    s->bufPos = 999999;
    s->totalBytes = totalBytes;
    s->fileName = FStringDup(fileName);
    s->bufSlot = MemAlloc(kStoreBufferBytes);
    if (!s->bufSlot) {
        ErrorBox("MakeDskStore: Memory allocation failed for buffer");
        KillFString(s->fileName);
        delete s;
        return nullptr;
    }
    return s;
}

void KillDskStore(DskStore *store) {
    if (!store) return;
    MemFree(store->bufSlot);
    delete store->source;
    if (store->compressed) GzClose();
    KillFString(store->fileName);
    delete store;
}

void DskStoreRelease(DskStore *store) {
    if (store && --store->refCount <= 0) KillDskStore(store);
}

int32_t DskStoreRead_file(DskStore *s, int64_t count, int64_t firstByte, float *out) {
    if (!s) {
        ErrorBox("DskStoreRead: Invalid file object");
        return -1;
    }
    const char *name = FStringText(s->fileName);
    if (count < 0 || count > std::numeric_limits<int64_t>::max() / 4 ||
        !MemWritable(out, count * 4))
        s->error = 5;

    if (s->source && s->error == 0) {
        s->error = s->source->Read(firstByte / 4, count, out);
        return s->error;
    }

    s->fileSlot = FileOpenRead(s->fileName);
    bool opened = s->fileSlot >= 1 && s->fileSlot <= kFileSlots;
    if (!opened) {
        s->fileSlot = 0;
        ErrorBox(Format("DskStoreRead_file: Error opening file %s", name).c_str());
        s->error = 1;
    }
    if (s->error) {
        ErrorBox(Format("DskStoreRead_file: Error %d opening file %s", s->error, name).c_str());
        ErrorBox(Format("DskStoreRead_file: Error %d in file %s", s->error, name).c_str());
        if (opened) FileClose(s->fileSlot);
        s->fileSlot = 0;
        return s->error;
    }

    // dataOffset + pixel index x valueSize; an offset that cannot be counted cannot be
    // reached either.
    int64_t pos = -1, delta = 0;
    bool counted = false;
    if (s->valueSize == 8) counted = !__builtin_mul_overflow(firstByte, 2, &delta);
    else if (s->valueSize == 1 || s->valueSize == 2 || s->valueSize == 4)
        delta = firstByte / (4 / s->valueSize), counted = true;
    if (counted && __builtin_add_overflow(s->dataOffset, delta, &pos)) pos = -1;
    bool positioned;
    if (pos < 0) {
        positioned = false;
    } else if (!s->compressed) {
        positioned = FileSeek(s->fileSlot, pos) == 1;
    } else {
        // Staying with the reader's state lets a read further on continue decoding from
        // where the last one stopped instead of from the start of the stream.
        const FString *attached = GzFileName();
        bool same = attached && FStringEqual(attached, s->fileName);
        if (same) GzAttachSlot(s->fileSlot);
        positioned = (same || GzOpen(s->fileSlot) == 0) && GzSeek(pos) == 0;
        // The data of this, the only HDU, end the file but for their padding.
        GzSetDataEnd(s->dataOffset + s->totalBytes / 4 * s->valueSize);
    }
    if (!positioned) {
        ErrorBox(Format("DskStoreRead_file: Error positioning file %s to %llu", name,
                        static_cast<unsigned long long>(pos))
                     .c_str());
        s->error = 3;
        FileClose(s->fileSlot);
        s->fileSlot = 0;
        return s->error;
    }

    s->buffer = static_cast<unsigned char *>(MemLock(s->bufSlot));
    if (!s->buffer) {
        s->error = 4;
        FileClose(s->fileSlot);
        s->fileSlot = 0;
        return s->error;
    }
    s->bufPos = 999999;
    get_scl_array(s, count, out);
    if (!FileClose(s->fileSlot))
        ErrorBox(Format("KillDskStore: Error closing file %s", name).c_str());
    s->fileSlot = 0;
    MemUnlock(s->bufSlot);
    s->buffer = nullptr;
    return s->error;
}

void DskStoreRead_buffer(DskStore *s, int32_t n) {
    if (!s || n < 1) return;
    if (n > kStoreBufferBytes) n = kStoreBufferBytes;
    int64_t got;
    bool ok;
    bool nothingAtEnd = false;  // the reader was at the end already and left got alone
    if (s->compressed) {
        int32_t count = n;
        int16_t rc = GzRead(&count, s->buffer);
        ok = rc == 0 && count == n;
        nothingAtEnd = rc == 1 && count == n;
        got = count;
    } else {
        got = FileRead(s->fileSlot, s->buffer, n);
        ok = got == n;
    }
    s->bufPos = 0;
    if (ok) {
        s->bufFill = n;
        return;
    }
    // The buffer is refilled in whole records: the ones that arrived are decoded, the
    // record that came short is the one reported.
    int64_t delivered = nothingAtEnd || got < 0 ? 0 : got > n ? n : got;
    int64_t whole = delivered / kStoreRecordBytes * kStoreRecordBytes;
    int64_t shortBy = nothingAtEnd ? (n < kStoreRecordBytes ? n : kStoreRecordBytes)
                                   : delivered - whole;
    s->bufFill = static_cast<int32_t>(whole);
    ErrorBox(Format("DskStoreRead_buffer: Error reading %s %lld", FStringText(s->fileName),
                    static_cast<long long>(shortBy))
                 .c_str());
    s->error = 1;
}

void get_scl_array(DskStore *s, int64_t count, float *out) {
    if (!s || !out || !s->buffer) return;
    int32_t size = 0;
    Decoder decode = DecoderFor(s, &size);
    if (!decode) {
        ErrorBox(Format("get_scl_array: Illegal BITPIX %d", s->bitpix).c_str());
        return;
    }
    int64_t done = 0;
    int32_t pos = s->bufPos;
    while (done < count) {
        if (pos < 0 || s->bufFill - pos < size) {
            // The last refill asks for exactly the bytes still wanted, so a read never
            // consumes data beyond its last value.
            int64_t left = (count - done) * size;
            DskStoreRead_buffer(s, left < kStoreBufferBytes ? static_cast<int32_t>(left)
                                                            : kStoreBufferBytes);
            pos = 0;
            if (s->error) {
                int64_t n = s->bufFill / size;
                decode(s->buffer, out + done, n < count - done ? n : count - done, s);
                return;
            }
        }
        int64_t n = (s->bufFill - pos) / size;
        if (n > count - done) n = count - done;
        decode(s->buffer + pos, out + done, n, s);
        pos += static_cast<int32_t>(n * size);
        done += n;
    }
    s->bufPos = pos;
}

void DskStoreUseSource(DskStore *store, PixelSource *source) {
    if (!store) {
        delete source;
        return;
    }
    delete store->source;
    store->source = source;
}

void DskStoreSetBlank64(DskStore *store, int64_t blank) {
    if (!store || store->bitpix != 64) return;
    store->blank64 = blank;
    store->hasBlank64 = 1;
}

int32_t DskStoreDecode(const DskStore *s, const unsigned char *src, int64_t n, float *out) {
    int32_t size = 0;
    Decoder decode = s && src && out ? DecoderFor(s, &size) : nullptr;
    if (!decode) return -1;
    decode(src, out, n, s);
    return 0;
}

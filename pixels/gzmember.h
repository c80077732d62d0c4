// pixels/gzmember.h: the framing of a gzip member (RFC 1952) around its DEFLATE data: the
// member header the reader skips, and the size its trailer states.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Reads a member header through next (the next byte, or -1 once the input has failed, its
// message shown) up to the first byte of its DEFLATE data. 0; or, after its message,
// -7 "I/O Error decompressing gzip file." (input failed), -8 "Wrong magic number for gzip.",
// -10 "Compression method %s is not supported." (CM not 8), -11 "Compression type %s is not
// supported." (FLG bit 1, 5, 6 or 7).
int16_t ReadGzipHeader(const std::function<int()> &next);

// ISIZE of the trailer at the end of the file open in slot (the size modulo 2^32), 0 when
// the file is shorter than resume + 8 bytes. Leaves the file at resume; false in *moved
// when it could not go back there.
int64_t GzStatedSize(int16_t slot, int64_t resume, bool *moved);

// Compares a member's trailer (CRC-32, then ISIZE, little-endian) with its data as decoded:
// their CRC-32 and their size. 0; -12 "CRC-32 check failed: the data give %08X, the gzip
// trailer says %08X."; -13 "Length check failed: the data hold %u bytes (modulo 2^32), the
// gzip trailer says %u.". The message goes into *message, not yet shown.
int16_t CheckGzipTrailer(const uint8_t trailer[8], uint32_t crc, int64_t size,
                         std::string *message);

// pixels/gzreader.h: the one process-wide reader of a gzip-compressed file's
// uncompressed stream, served by decoding from a file slot.
// Results: 0 done; 1 end of the uncompressed data (no message); negative = a failure,
// already shown with ErrorBox:
//   -1 "Bad block type %d."                 -4 "Data could not be decompressed."
//   -5 "Unexpected end of input detected."  -6 "Incomplete literal tree."
//   -7 "I/O Error decompressing gzip file." -8 "Wrong magic number for gzip."
//   -9 "Memory allocation failure."        -10 "Compression method %s is not supported."
//  -11 "Compression type %s is not supported."
//  -12 "CRC-32 check failed: the data give %08X, the gzip trailer says %08X."
//  -13 "Length check failed: the data hold %u bytes (modulo 2^32), the gzip trailer says %u."
// Each member's trailer is checked whenever decoding reaches its end; a failed check (and a
// trailer cut short: -7) is kept, so that every later GzSeek and GzRead ends the same way,
// until GzOpen. Concatenated members are read as one stream; bytes after a member that are
// no gzip header end the data.
#pragma once
#include <cstdint>

#include "fits/fstring.h"

// Attaches the reader to the open file slot, reads the gzip member header and stands at
// offset 0 of the uncompressed stream.
int16_t GzOpen(int16_t slot);
// After 0 the next GzRead delivers the uncompressed byte at offset pos. A target behind
// the reader restarts decoding from the nearest restart point behind it (or the state
// left by the last backward seek), else from the stream's start; 1 when the data end first.
int16_t GzSeek(int64_t pos);
// Delivers the next *count bytes into buffer; *count becomes the number delivered, except
// that a call made when the end was already reached returns 1 with *count unchanged.
// Detached (before the first GzOpen, after GzClose): -7.
int16_t GzRead(int32_t *count, void *buffer);
// The bytes that the restart points and the mark of the last backward seek hold: the
// points under 1/80 of the output seen, with the mark under 1/64 of the uncompressed size
// (as the trailer states it, or as far as the output has been seen).
int64_t GzRestartBytes();
// The output decoded since GzOpen, delivered or skipped over: what seeks have cost.
int64_t GzBytesDecoded();
// Once a pass has laid restart points, a later pass over the same stretch is decoded
// ahead of the reader by worker threads, one stretch between two points each (with
// ISA-L; zlib decodes alone). GzBytesReadAhead: the output delivered that way since GzOpen.
int64_t GzBytesReadAhead();
// Where no read has gone yet, the stream after the decoder is decoded by a thread of its own
// while the caller works on what it read, in pieces of 512 KiB, up to six pieces ahead
// (with ISA-L, while read-ahead is allowed a thread); a seek elsewhere drops what it made.
// GzBytesLookedAhead: the output delivered that way since GzOpen.
int64_t GzBytesLookedAhead();
// The read-ahead threads (-1: one less than the cores, at most 3; 0: none, and no
// lookahead either) and the least stretch worth a thread (1 MiB unless set), for tests and
// benchmarks.
void GzSetReadAhead(int workers, int64_t minStretch);
// The next 2880-byte FITS record into buffer: true when it came whole (GzRead gave 0 and
// all of it).
bool GzRecord(uint8_t *buffer);
// Releases the decoder, the history window and the name; the reader is detached.
int16_t GzClose();
// The name of the attached file, or null.
const FString *GzFileName();
// The DEFLATE decoder behind the reader, chosen when the program was built: "ISA-L" or
// "zlib". Both deliver the same bytes with the same codes and messages.
const char *GzDecoderName();
// The uncompressed offset where the data of the file's last HDU end (0: not known; GzOpen
// clears it). The read that delivers the byte before it decodes on through what is left of
// the member, at most one 2880-byte record of padding, and checks the trailer, the reader
// staying where it stands: a pass over the whole data is checked.
void GzSetDataEnd(int64_t end);
// Reads through slot from now on, keeping every other part of the state (the caller
// reopened the same file).
void GzAttachSlot(int16_t slot);

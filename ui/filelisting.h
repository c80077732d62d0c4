// ui/filelisting.h: the text of the file listing box: a FITS file's header card by card up
// to END, any other file as its text, a gzip-compressed file from its uncompressed content.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct HduInfo;

// The input block, taken from the memory slots for the time of one listing.
constexpr int64_t kListingBlockSize = 2880;
// A text file is listed up to this many characters, then a last line says it was cut
// there (kListingCutLine). FITS headers are always listed whole; HDUs after the one that
// crosses this mark are not listed, and the same line says so.
constexpr int64_t kListingLimit = 16 * 1024 * 1024;
extern const char kListingCutLine[];

// Builds the listing of the file at path and hands it to put as a NUL-terminated text. A
// file whose first record begins with "SIMPLE  =     " and is whole (2880 bytes) is
// listed by cards, one per line with CR LF, up to and with the card beginning "END     ",
// every byte outside 0x20..0x7E and every backslash a blank. When extensions follow the
// primary HDU, every HDU's header is listed so in turn, each after one line naming it
// (HduListingLine); a chain that cannot be followed ends with a line saying why. Any other
// file is its bytes, CR written before each LF that no CR precedes. A file beginning
// 0x1F 0x8B is read through the gzip reader, released again afterwards; a stream that
// cannot be started is listed as empty, the reader having shown why. Returns 1 when the
// listing was built and handed over; 0, without calling put, when the file cannot be
// opened or the input block cannot be had. A name that picks a HDU (FILE[SCI]) lists FILE.
int16_t FillFileListing(const char *path, const std::function<void(const char *text)> &put);

// The listing as FillFileListing builds it, into *text (empty when 0 is returned).
int16_t BuildFileListing(const char *path, std::string *text);

// The listing as the box shows it: each CR LF made one LF.
std::string ListingWithNewlines(const std::string &listing);

// The line that introduces a HDU's header in a listing of several:
// "---- HDU 1  SCI  IMAGE  2048 x 4096  BITPIX -32 ----".
std::string HduListingLine(const HduInfo &info);

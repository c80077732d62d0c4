// ui/filelisting.h: the text of the file listing box: a FITS file's header card by card up
// to END, any other file as its text, a gzip-compressed file from its uncompressed content.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Working storage, taken from the memory slots for the time of one listing.
constexpr int64_t kListingBlockSize = 2880;
constexpr int64_t kListingOutputSize = 64100;
// The listing stops once it holds more characters than this: the card or byte that
// crosses the limit is the last one in it.
constexpr int32_t kListingLimit = 64000;

// Builds the listing of the file at path and hands it to put as a NUL-terminated text
// (while the output block is still held). A file whose first record begins with
// "SIMPLE  =     " and is whole (2880 bytes) is listed by cards, one per line with CR LF,
// up to and with the card beginning "END     ", every byte outside 0x20..0x7E and every
// backslash a blank. Any other file is its bytes, CR written before each LF that no CR
// precedes. A file beginning 0x1F 0x8B is read through the gzip reader, released again
// afterwards; a stream that cannot be started is listed as empty, the reader having shown
// why. Returns 1 when the listing was built and handed over; 0, without calling put, when
// the file cannot be opened or a block cannot be had.
int16_t FillFileListing(const char *path, const std::function<void(const char *text)> &put);

// The listing as FillFileListing builds it, into *text (empty when 0 is returned).
int16_t BuildFileListing(const char *path, std::string *text);

// The listing as the box shows it: each CR LF made one LF.
std::string ListingWithNewlines(const std::string &listing);

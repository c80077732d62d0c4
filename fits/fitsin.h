// fits/fitsin.h: the reader of one FITS file's header, plain or gzip-compressed as a whole:
// 2880-byte records cut into cards for eat_card up to END, then the image's axes.
#pragma once
#include <cstdint>

#include <string>

#include "fits/fitshead.h"
#include "fits/fstring.h"
#include "fits/hdu.h"

constexpr int32_t kRecordBytes = 2880;  // 36 cards of 80 characters
constexpr int32_t kCardsPerRecord = 36;

// Which HDU of the file the reader reads: what the name picks and what was found.
struct FITSinHdu {
    std::string path;       // the file: the name without its [HDU]
    HduSelector selector;   // what the name's [HDU] picks; kNone: the primary, or the first
                            // image after a primary that holds none
    std::string problem;    // a [HDU] that picks nothing: the message FITSinOpen shows
    HduInfo chosen;         // the HDU whose header was read (index 0: the primary)
    std::string imageName;  // the name that picks it again: the name given for the
                            // primary, path[EXTNAME] (HduName) for an extension
};

struct FITSin {
    int16_t open;          // 1 while the file is open
    int16_t headerRead;    // 1 once FITSin_get_head has run: the header is read at most once
    int32_t cardIndex;     // next card (0-35) of the record held; 36 or more: read a record first
    int16_t fileSlot;      // file slot while open
    FString *name;         // the name the file is opened with
    FString *messageName;  // the same, for messages
    InfoList *infoList;    // the keyword values found
    // 0 good; -1 no memory for the record buffer or an invalid header; 1 the file failed
    // to open or the header is not an image header; 2 closing failed; 3 a record was
    // asked for while not open; 4 reading a record failed; 5 no END within
    // kMaxHeaderRecords; others: eat_card's code.
    // Once non-zero, reading stops.
    int32_t status;
    int16_t bufferSlot;            // memory slot of the record buffer; 0 when none
    uint8_t *buffer;               // the locked record buffer; null when none
    int64_t pixelCount;            // product of the positive axis lengths
    int32_t naxis;                 // NAXIS
    int32_t axisLength[kMaxAxes];  // NAXIS1..NAXIS10, 0 where absent
    FITShead *header;
    int16_t firstRecord;  // 1 until the first record has been read
    int16_t compressed;   // 1 when the file is gzip-compressed
    // The header's cards as FITSin_get_head read them, 80 characters each, END included,
    // a NUL after the last; null before. Owned (malloc); LoadImage takes them over.
    char *headerCards;
    int32_t headerCardCount;
    int32_t headerCardRoom;  // cards that headerCards has room for
    FITSinHdu *hdu;          // owned
};

// A closed reader of the named file with an empty keyword list; null when name is null
// or memory runs out. The name may end in a HDU selector, FILE[N], FILE[EXTNAME] or
// FILE[EXTNAME,EXTVER] (fits/hdu.h): name is then the file's path, messageName the name
// as given.
FITSin *MakeFITSin(const FString *name);
// Closes the file when open, frees the record buffer, the parser, the names, the list and
// the reader; null is ignored.
void KillFITSin(FITSin *in);

// Opens the file and reads its header. Returns the header's size in bytes (its records x
// 2880, where the pixel data begin); 0 on failure, or -2880 when the header does not
// describe an image; status tells why. Null or already open: 0, nothing done.
int64_t FITSinOpen(FITSin *in);
// Frees the record buffer and closes the file: status 0 and closed, or status 2 with
// "FITSinClose: Error closing file %s" (still marked open). Not open: nothing.
void FITSinClose(FITSin *in);
// Reads the cards up to END into the keyword list, then the axes. When the name picks an
// extension, or picks nothing and the primary holds no image (NAXIS = 0), the HDUs that
// follow are walked to it (to the first image), and its header (merged with the
// primary's when it says INHERIT = T; for a tile-compressed image the header of the image
// it holds) becomes the header read, headerCards included. Returns the number of records
// before the image's data; -1 (status 1) when the header is not an image header, the HDU
// named is not there ("No HDU SCI in FILE", "FILE has 3 HDUs (0 to 2)") or holds no
// image, or the chain cannot be walked to it; 0 when the header was read already, or
// status was set before (with a message). No END in the first kMaxHeaderRecords records:
// status 5 with "No END card in the first %d header records of %s".
int64_t FITSin_get_head(FITSin *in);
// Reads the next record into the buffer; the first record also tells a gzip file by its
// bytes 0x1F 0x8B and switches to the uncompressed stream. Failure: status 4 with
// "FITSinRead_buffer: Not FITS image" and the buffer freed.
void FITSinRead_buffer(FITSin *in);
// Copies the next 80-character card into card, reading a record when the last is used up.
// On failure the card is left as it was.
void FITSinRead_card(FITSin *in, FString *card);

// fits/hdu.h: a FITS file as a chain of HDUs (header and data units): the names that pick
// one (FILE[N], FILE[EXTNAME], FILE[EXTNAME,EXTVER]), what each header says about its data,
// and the walk from one HDU to the next through a plain file or the gzip reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHduRecordBytes = 2880;
constexpr int32_t kHduCardBytes = 80;
// Header records read before a header without END is given up (a million cards and more):
// the one bound of every header, the primary's as read for a load and each HDU's on the walk.
constexpr int32_t kMaxHeaderRecords = 30000;
// HDUs walked at most: a chain longer than this is not followed further.
constexpr int32_t kMaxHdus = 100000;

// What a name picks: nothing (the file as a whole), a HDU by number (0 = the primary), or
// by EXTNAME (compared without case, trailing blanks ignored) and optionally EXTVER.
struct HduSelector {
    enum Kind : int16_t { kNone, kIndex, kName } kind = kNone;
    int32_t index = 0;    // kIndex
    std::string name;     // kName, as written
    int32_t version = 0;  // kName: EXTVER wanted; 0 = any
};

// Splits name into the file's path and the selector at its end. A name that names an
// existing file as written, or does not end in "]", is the path itself (kNone). Returns 0;
// 1 when the brackets hold no valid selector (an empty one, a negative number, a version
// that is not a positive number), with *problem saying so; *path is then the name itself.
int32_t SplitHduName(const std::string &name, std::string *path, HduSelector *selector,
                     std::string *problem);

// The selector as written inside the brackets: "2", "SCI", "SCI,2".
std::string SelectorText(const HduSelector &selector);

// Kinds of HDU.
enum HduType : int16_t {
    kHduPrimary = 0,    // the first HDU
    kHduImage = 1,      // XTENSION = 'IMAGE'
    kHduTileImage = 2,  // a BINTABLE with ZIMAGE = T: a tile-compressed image
    kHduTable = 3,      // XTENSION = 'TABLE' (ASCII)
    kHduBinTable = 4,   // any other BINTABLE
    kHduOther = 5       // an extension of another type
};

constexpr int kHduAxes = 999;  // NAXISn of FITS run to 999

// What one header says about its HDU. The image fields describe the image it holds: its
// own BITPIX and axes, or ZBITPIX and ZNAXISn for a tile-compressed one.
struct HduInfo {
    int32_t index = 0;  // 0 = primary
    int16_t type = kHduPrimary;
    int64_t headerStart = 0;  // byte of its first header record in the (uncompressed) file
    int64_t dataStart = 0;    // its first data byte: after the header's records
    int64_t dataBytes = 0;    // |BITPIX| / 8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn)
    std::string xtension;     // XTENSION value, trailing blanks removed; empty for the primary
    std::string extname;      // EXTNAME, trailing blanks removed; empty when none
    int32_t extver = 0;       // EXTVER; 0 when none (which FITS reads as 1)
    bool inherit = false;     // INHERIT = T: the primary's keywords hold here too
    int32_t bitpix = 0;       // BITPIX (of the table, for a tile-compressed image)
    int32_t naxis = 0;
    std::vector<int64_t> axes;       // NAXIS1..NAXISn
    int32_t imageBitpix = 0;         // BITPIX of the image, ZBITPIX for a tile-compressed one
    std::vector<int64_t> imageAxes;  // its axis lengths; empty when it has none
    std::string compression;         // ZCMPTYPE of a tile-compressed image
};

// The HDU's data padded to whole records: where the next HDU begins.
int64_t HduEnd(const HduInfo &info);
// True when the HDU holds an image that can be opened: a primary or IMAGE extension with
// NAXIS > 0 and data, or a tile-compressed image.
bool HduHoldsImage(const HduInfo &info);
// "IMAGE", "BINTABLE" ... as the header names it; "PRIMARY" for the primary; "COMPRESSED"
// for a tile-compressed image.
std::string HduTypeName(const HduInfo &info);
// The dimensions of the image as "2048 x 4096" (a lone axis "2048"), of a table its
// NAXISn (bytes a row x rows); "no data" without.
std::string HduDimensions(const HduInfo &info);
// One line about the HDU: its number, EXTNAME (or "-"), type, dimensions and the image's
// BITPIX: "1  SCI  IMAGE  2048 x 4096  BITPIX -32"; a tile-compressed image names its
// compression ("COMPRESSED RICE_1"), a HDU without an image its BITPIX alone.
std::string HduSummary(const HduInfo &info);
// True when the selector picks this HDU (by number, or EXTNAME without case and EXTVER,
// which is 1 when the header has none).
bool HduMatches(const HduSelector &selector, const HduInfo &info);

// Reads what a header says (cards: whole 80-character cards up to and including END, of
// the HDU number index starting at headerStart). Returns 0; 1 when a keyword the kind of
// HDU needs is missing or absurd, or the data size cannot be counted in 64 bits, with
// *problem saying which (without the file's name).
int32_t DescribeHdu(const std::string &cards, int32_t index, int64_t headerStart, HduInfo *info,
                    std::string *problem);

// The value field of one 80-character card as the header parser reads it (columns 11-80
// up to a '/' outside quotes, leading blanks and zeros skipped); the text between the
// first and the last quote of it for a string.
std::string CardValue(const char *card);
std::string CardString(const char *card);
// The card's keyword (columns 1-8) with trailing blanks removed.
std::string CardKeyword(const char *card);

// Where header records come from: a file slot open for reading, read directly or through
// the gzip reader attached to it (which the caller has opened).
struct HduSource {
    int16_t fileSlot = 0;
    bool gzip = false;
    int64_t fileBytes = -1;  // plain file: its length; -1 when unknown (gzip)
};

// Results of reading a header.
enum : int32_t {
    kHduRead = 0,    // the header was read
    kHduNoMore = 1,  // nothing at offset: the file ends there (or a record that begins no header)
    kHduBadHeader = -1  // a header cut short, without END within the bound, or unreadable
};

// Reads the header that begins at byte offset of source: *cards receives its cards up
// to and including END. Returns the codes above; for kHduBadHeader *problem says why
// (without the file's name).
int32_t ReadHduHeader(const HduSource &source, int64_t offset, std::string *cards,
                      std::string *problem);

// Walks the HDUs from the one numbered index at byte offset: each header is read and
// described, and visit is called with it and its cards; visit returns false to stop.
// Returns 0 when visit stopped the walk or the chain ended cleanly; 1 after a header that
// cannot be read or described, or data that run past the end of a plain file, with
// *problem naming the HDU. At most kMaxHdus HDUs are visited.
int32_t WalkHdus(const HduSource &source, const std::string &fileName, int64_t offset,
                 int32_t index,
                 bool (*visit)(const HduInfo &info, const std::string &cards, void *context),
                 void *context, std::string *problem);

// The name that picks this HDU again: path[EXTNAME] when no HDU before it has that
// EXTNAME, path[EXTNAME,EXTVER] when none has that pair, else path[N]. before: the HDUs
// that precede it, in order.
std::string HduName(const std::string &path, const HduInfo &info,
                    const std::vector<HduInfo> &before);

// The header of an extension that says INHERIT = T: its own cards (END left out), then
// the primary's cards whose keyword it lacks, then END. Not inherited: the keywords that
// describe the primary's own structure and data (SIMPLE, BITPIX, NAXIS, NAXISn, EXTEND,
// PCOUNT, GCOUNT, GROUPS, BSCALE, BZERO, BLANK, DATAMIN, DATAMAX, CHECKSUM, DATASUM,
// INHERIT) and the commentary (COMMENT, HISTORY, blank keywords).
std::string MergeInherited(const std::string &own, const std::string &primary);

// The header of the image a tile-compressed HDU holds, from the table's cards, as the FITS
// standard maps them: ZSIMPLE, ZTENSION, ZEXTEND, ZBITPIX, ZNAXIS, ZNAXISn, ZPCOUNT,
// ZGCOUNT, ZHECKSUM, ZDATASUM, ZBLOCKED become SIMPLE (or XTENSION, 'IMAGE' when neither
// is there), EXTEND, BITPIX ... in the standard's order; the table's own keywords (BITPIX,
// NAXISn, PCOUNT, GCOUNT, TFIELDS, TTYPEn, TFORMn, THEAP, CHECKSUM, DATASUM) and the
// compression's (ZIMAGE, ZCMPTYPE, ZTILEn, ZNAMEn, ZVALn, ZMASKCMP, ZQUANTIZ, ZDITHER0,
// ZBLANK, ZSCALE, ZZERO) are left out; every other card follows in its order; END last.
std::string UncompressedImageCards(const std::string &tableCards);

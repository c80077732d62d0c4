// fits/fitshead.h: FITS header cards parsed one at a time through a fixed keyword table
// into a keyword list that keeps, per keyword, every value found so far.
#pragma once
#include <cstdint>
#include <string>

#include "fits/fstring.h"

// Value types of the keyword table and of the list's nodes.
enum : int32_t {
    KT_NONE = 0,    // no value (END)
    KT_DOUBLE = 1,  // double, read like "%le"
    KT_FLOAT = 2,   // float, read like "%e"
    KT_STRING = 3,  // FString: the text between the quotes
    KT_LONG = 4,    // int32_t, read like "%li" (leading zeros of the card are skipped first)
    KT_LOGICAL = 5  // int16_t: 1 when the value holds a T, else 0
};

constexpr int kCardLength = 80;     // characters of a header card
constexpr int kKeywordSlots = 50;   // room in the keyword table
constexpr int kScratchValues = 20;  // values of one keyword filed by eat_card
// Headers of more axes are refused at their NAXIS card: no value array of the reader
// (FITSin keeps 10 axis lengths) can be overrun by NAXISn values.
constexpr int32_t kMaxAxes = 10;
constexpr int kInfoDims = 10;  // dimensions of one list node

struct FITShead {
    int32_t simpleSeen;               // 1 once a SIMPLE = T card has been accepted
    int32_t count;                    // entries of the keyword table (44)
    int32_t type[kKeywordSlots];      // KT_* of each entry
    FString *name[kKeywordSlots];     // 8-character names, '?' marks an index; unused: null
    int32_t maxIndex[kKeywordSlots];  // fixed value count of an indexed entry; 0 = NAXIS
    // Scratch arrays that hold one keyword's values while a card is filed.
    float floatValues[kScratchValues];
    double doubleValues[kScratchValues];
    int32_t longValues[kScratchValues];
    int16_t logicalValues[kScratchValues];
    FString *stringValues[kScratchValues];  // each made as 8 blanks
    int32_t naxis;                          // value of the last NAXIS card read; 0 before
};

struct InfoNode {
    InfoNode *next;
    FString *name;            // the table's keyword, '?' included
    int32_t type;             // KT_*
    int32_t ndims;            // dimensions of the value array, 1..kInfoDims
    int32_t dims[kInfoDims];  // lengths; the value count is the product of the positive ones
    // Only the array of `type` is used; each holds the value count.
    double *doubles;
    float *floats;
    char *strings;  // packed: each value's characters and a NUL, one after the other
    int32_t *longs;
    int16_t *logicals;
};

struct InfoList {
    InfoNode *head;  // null when empty
    InfoNode *tail;  // new nodes are appended here
};

// A new parser with the keyword table built, everything else 0, and the 20 scratch
// strings made; null when memory runs out.
FITShead *MakeFITShead();
// Frees the table names, the scratch strings and the parser; null is ignored.
void KillFITShead(FITShead *header);

// Checks that the header begins with "SIMPLE  =      " ... T. *naxis receives the
// header's naxis. Returns 1 to go on, 0 for an invalid header (message shown).
int valid_check(FITShead *header, const FString *card, int32_t *naxis);

// Files one 80-character card into list. Returns 0 when the card was filed or skipped;
// 1 for the END card or a null argument; -1 for an invalid header (no SIMPLE card, NAXIS
// outside 0..kMaxAxes) or a list failure, with a message shown.
int32_t eat_card(FITShead *header, const FString *card, InfoList *list);

// The value field of one 80-character card as eat_card reads it: columns 11 to 80 up to a
// '/' outside quotes, from the first character that is neither a blank nor a leading zero
// (a zero before '.' stays); empty when there is none.
std::string CardValueText(const char *card);

// An empty list, or null when memory runs out.
InfoList *MakeInfoList();
// Frees every node with its name and values, and the list; null is ignored.
void KillInfoList(InfoList *list);

// Looks keyword up (all 8 characters, case-sensitive). Returns 0 found, 1 not found, -1 a
// null argument. When found: *type, *ndims and dims[0..9] are written and every value is
// copied into values, an array of double, float, int32_t or int16_t of the value count;
// for KT_STRING an array of existing FString pointers set to the first dims[0] texts.
int32_t InfoListGet(InfoList *list, const FString *keyword, int32_t *type, int32_t *ndims,
                    int32_t *dims, void *values);
// The node of keyword (all 8 characters, case-sensitive), or null when there is none or an
// argument is null.
InfoNode *FindNode(const InfoList *list, const FString *keyword);
// The node's value count: the product of its positive dimensions (ndims taken within
// 1..kInfoDims); -1 for a null node or a count that does not fit a 32-bit allocation.
int64_t ValueCount(const InfoNode *node);

// Stores the values (laid out as for InfoListGet) under keyword, replacing the type,
// dimensions and values of an existing node or appending a new one. ndims must lie in
// 1..kInfoDims. Returns 0; -1 for a null or invalid argument; 2 when memory runs out.
int32_t InfoListPut(InfoList *list, const FString *keyword, int32_t type, int32_t ndims,
                    const int32_t *dims, const void *values);

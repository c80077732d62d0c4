/*
 * Reads the cards of a FITS header one at a time and keeps the values of the keywords in a fixed
 * table as a linked list of typed arrays. A card goes through eat_card: valid_check holds back
 * everything until SIMPLE has been accepted, the table gives the value's type and index bound, the
 * value field is parsed into a scratch array of the header, and InfoListPut copies that array into
 * the list. All elements of an indexed keyword share one node, so the scratch array is reloaded
 * from the node before one element changes. NAXIS has to arrive before the cards it bounds, such
 * as CRVALn.
 */
#include "fits/fitshead.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

constexpr int kValueStart = 10;  // the value field is columns 11 to 80

// The name is eight characters, blank-padded as on the card, with '?' where an index begins. For
// such a name maxIndex is the highest index taken, and 0 means that the header's NAXIS is the
// bound.
struct KeywordEntry {
    const char *name;
    int32_t type;
    int32_t maxIndex;
};

// Order matters: the first matching entry wins.
const KeywordEntry kKeywords[] = {
    {"SIMPLE  ", KT_LOGICAL, 0}, {"BITPIX  ", KT_LONG, 0},    {"NAXIS   ", KT_LONG, 0},
    {"NAXIS?  ", KT_LONG, 0},    {"CRVAL?  ", KT_DOUBLE, 0},  {"CTYPE?  ", KT_STRING, 0},
    {"CRPIX?  ", KT_FLOAT, 0},   {"CDELT?  ", KT_FLOAT, 0},   {"CROTA?  ", KT_FLOAT, 0},
    {"BLANK   ", KT_LONG, 0},    {"ORIGIN  ", KT_STRING, 0},  {"DATAMAX ", KT_FLOAT, 0},
    {"DATAMIN ", KT_FLOAT, 0},   {"EPOCH   ", KT_FLOAT, 0},   {"EQUINOX ", KT_FLOAT, 0},
    {"BSCALE  ", KT_DOUBLE, 0},  {"BZERO   ", KT_DOUBLE, 0},  {"OBJECT  ", KT_STRING, 0},
    {"DATE-OBS", KT_STRING, 0},  {"BUNIT   ", KT_STRING, 0},  {"PLTSCALE", KT_FLOAT, 0},
    {"CNPIX?  ", KT_LONG, 2},    {"XPIXELSZ", KT_FLOAT, 0},   {"YPIXELSZ", KT_FLOAT, 0},
    {"PPO?    ", KT_DOUBLE, 6},  {"AMDX?   ", KT_DOUBLE, 20}, {"AMDY?   ", KT_DOUBLE, 20},
    {"OBJCTRA ", KT_STRING, 0},  {"OBJCTDEC", KT_STRING, 0},  {"OBJCTX  ", KT_FLOAT, 0},
    {"OBJCTY  ", KT_FLOAT, 0},   {"PLTLABEL", KT_STRING, 0},  {"PLTRAH  ", KT_LONG, 0},
    {"PLTRAM  ", KT_LONG, 0},    {"PLTRAS  ", KT_FLOAT, 0},   {"PLTDECSN", KT_STRING, 0},
    {"PLTDECD ", KT_LONG, 0},    {"PLTDECM ", KT_LONG, 0},    {"PLTDECS ", KT_FLOAT, 0},
    {"IRAF-MAX", KT_FLOAT, 0},   {"IRAF-MIN", KT_FLOAT, 0},   {"CD1_?   ", KT_FLOAT, 2},
    {"CD2_?   ", KT_FLOAT, 2},   {"END     ", KT_NONE, 0},
};
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
// MakeFITShead copies the table into fixed arrays of the header, so a new entry may need a larger
// kKeywordSlots.
static_assert(kKeywordCount <= kKeywordSlots, "keyword table too small");
static_assert(kMaxAxes <= kScratchValues, "NAXISn values must fit the scratch arrays");

// The card as exactly 80 characters: a shorter card reads as blank-padded, so no
// position below is ever read past the card's own buffer.
void CardText(const FString *card, char text[kCardLength + 1]) {
    std::memset(text, ' ', kCardLength);
    text[kCardLength] = '\0';
    if (card && card->data && card->length > 0)
        std::memcpy(text, card->data, card->length < kCardLength ? card->length : kCardLength);
}

// The characters after an indexed keyword's stem: digits, then only blanks. Anything
// else (CTYPE1A, CRPIX1L) is not this keyword.
bool PlainIndex(const char *text, int n, int32_t *index) {
    int i = 0;
    int32_t value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    // At least one digit is required, so a bare "CRPIX   " does not count as element 0. The caller
    // passes at most eight characters, so the number cannot overflow 32 bits.
    if (i == 0) return false;
    while (i < n && text[i] == ' ') ++i;
    if (i < n) return false;
    *index = value;
    return true;
}

// Columns 11 to 80 up to a '/' outside quotes, from the first character that is neither
// a blank nor a leading zero (a zero before '.' stays): 016 reads as 16, not octal.
std::string ValueText(const char *card) {
    // A field that is only zeros never sets start before a '/' or the end, and the result is
    // empty; the number readers then give 0. "0.5" keeps its zero because a '.' follows, and "007"
    // becomes "7".
    int start = -1;
    int end = kCardLength;
    bool inString = false;
    for (int i = kValueStart; i < kCardLength; ++i) {
        char c = card[i];
        if (start < 0 && (c != ' ' && c != '0')) start = i;
        if (start < 0 && c == '0' && i + 1 < kCardLength && card[i + 1] == '.') start = i;
        if (c == '\'') {
            // A doubled quote inside a string flips the flag twice, so a '/' after it still counts
            // as inside the string.
            inString = !inString;
        } else if (c == '/' && !inString) {
            end = i;
            break;
        }
    }
    // When the first character that could start the value is the '/' itself, start equals end and
    // there is no value.
    if (start < 0 || start >= end) return std::string();
    return std::string(card + start, end - start);
}

// Decimal, as FITS writes integers: a sign may stand before leading zeros, and -016 is
// -16, not octal. Out-of-range values saturate as a 32-bit long would instead of wrapping
// into a plausible length.
int32_t ReadLong(const std::string &text) {
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    // 4294967298 would wrap to 2, a believable NAXIS; here it reads as 2147483647 and the range
    // check refuses it. strtoll saturates in the same way for numbers beyond 64 bits.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// True when text begins with a decimal integer, as ReadLong reads one.
bool StartsInteger(const std::string &text) {
    char *end = nullptr;
    std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}

// False, after its message, for a value of BITPIX or NAXIS that no image can have: BITPIX
// decides how every data byte reads, so a text or an empty value is no BITPIX 0; NAXIS is
// bounded by the axes a header can describe.
bool ShapeValueAllowed(const char *card, int32_t type, const std::string &value,
                       int32_t longValue) {
    if (type == KT_LONG && std::memcmp(card, "BITPIX  ", 8) == 0 && !StartsInteger(value)) {
        // For an empty value find_last_not_of gives npos, and npos + 1 is 0, so the message shows
        // an empty text.
        std::string shown = value.substr(0, value.find_last_not_of(' ') + 1);
        ErrorBox(Format("FITShead:eat_card: BITPIX = %s is not an integer", shown.c_str()).c_str());
        return false;
    }
    if (std::memcmp(card, "NAXIS   ", 8) == 0 && (longValue < 0 || longValue > kMaxAxes)) {
        ErrorBox(Format("FITShead:eat_card: NAXIS = %d is not supported (0 to %d axes)", longValue,
                        kMaxAxes)
                     .c_str());
        return false;
    }
    return true;
}

// Takes what lies between the first and the last quote, inner blanks and trailing ones included.
// Without two quotes the result is empty.
std::string QuotedText(const std::string &text) {
    size_t first = text.find('\'');
    size_t last = text.rfind('\'');
    if (first == std::string::npos || last == first) return std::string();
    return text.substr(first + 1, last - first - 1);
}

// Number of values of a node's dimensions; -1 when it does not fit an allocation.
int64_t CountOf(int32_t ndims, const int32_t *dims) {
    int64_t n = 1;
    for (int32_t i = 0; i < ndims; ++i) {
        // A dimension of zero or less counts as 1, so {3, 0} holds 3 values and the result is
        // never below 1 unless it is -1.
        if (dims[i] <= 0) continue;
        // The bound is tested at every step: 65536 x 65536 passes INT32_MAX and gives -1.
        if (__builtin_mul_overflow(n, static_cast<int64_t>(dims[i]), &n) || n > INT32_MAX)
            return -1;
    }
    return n;
}

// Strings have no fixed size and give 0; InfoListPut packs them on a path of its own.
size_t ValueSize(int32_t type) {
    switch (type) {
    case KT_DOUBLE: return sizeof(double);
    case KT_FLOAT: return sizeof(float);
    case KT_LONG: return sizeof(int32_t);
    case KT_LOGICAL: return sizeof(int16_t);
    default: return 0;
    }
}

// Frees all five pointers whatever the node's type, since free accepts null. They are cleared
// because InfoListPut goes on to reuse the node and sets only the pointer of the new type.
void FreeValues(InfoNode *node) {
    std::free(node->doubles);
    std::free(node->floats);
    std::free(node->strings);
    std::free(node->longs);
    std::free(node->logicals);
    node->doubles = nullptr;
    node->floats = nullptr;
    node->strings = nullptr;
    node->longs = nullptr;
    node->logicals = nullptr;
}

// Fills the scratch array of type from an existing node, so that earlier values of an
// indexed keyword survive. False when there is no usable node (none, another type, or
// more values than the scratch array holds); the card then starts the node afresh.
bool LoadScratch(FITShead *h, InfoList *list, const FString *key, int32_t type, int32_t *ndims,
                 int32_t *dims) {
    InfoNode *node = FindNode(list, key);
    if (!node || node->type != type) return false;
    // InfoListGet copies without knowing the size of its target, so the count has to be checked
    // against the scratch array first.
    int64_t count = ValueCount(node);
    if (count < 0 || count > kScratchValues) return false;
    void *values = nullptr;
    switch (type) {
    case KT_DOUBLE: values = h->doubleValues; break;
    case KT_FLOAT: values = h->floatValues; break;
    case KT_STRING: values = h->stringValues; break;
    case KT_LONG: values = h->longValues; break;
    case KT_LOGICAL: values = h->logicalValues; break;
    default: return false;
    }
    int32_t gotType = 0;
    return InfoListGet(list, key, &gotType, ndims, dims, values) == 0;
}

// Called when a node starts afresh, so that elements whose cards have not come yet hold a neutral
// value instead of the previous keyword's. n must not exceed kScratchValues.
void ClearScratch(FITShead *h, int32_t type, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        switch (type) {
        case KT_DOUBLE: h->doubleValues[i] = 0; break;
        case KT_FLOAT: h->floatValues[i] = 0; break;
        case KT_LONG: h->longValues[i] = 0; break;
        case KT_LOGICAL: h->logicalValues[i] = 0; break;
        // Values no card sets read as 8 blanks, not as a text left by another keyword.
        case KT_STRING: FStringSetText(h->stringValues[i], "        "); break;
        default: break;
        }
    }
}

}  // namespace

// Gives other code the value parsing used by eat_card. The card must have 80 readable characters,
// because the scan runs to column 80 and does not stop at a terminator.
std::string CardValueText(const char *card) { return ValueText(card); }

// Walks the list from its head. eat_card stores under the table's spelling, so the values of
// CRVAL1 and CRVAL2 are both found under "CRVAL?  ".
InfoNode *FindNode(const InfoList *list, const FString *keyword) {
    if (!list || !keyword) return nullptr;
    for (InfoNode *n = list->head; n; n = n->next)
        if (FStringEqual(n->name, keyword)) return n;
    return nullptr;
}

// Brings ndims into 1 to kInfoDims before reading the dimensions. The result is -1 for a null node
// or a count too large to allocate.
int64_t ValueCount(const InfoNode *node) {
    if (!node) return -1;
    int32_t ndims = node->ndims < 1 ? 1 : node->ndims > kInfoDims ? kInfoDims : node->ndims;
    return CountOf(ndims, node->dims);
}

// Copies the keyword table into a new header and creates the scratch strings. calloc leaves naxis
// and simpleSeen at 0, the state in which valid_check waits for SIMPLE and the cards bounded by
// NAXIS are ignored.
FITShead *MakeFITShead() {
    FITShead *h = static_cast<FITShead *>(std::calloc(1, sizeof(FITShead)));
    if (!h) return nullptr;
    h->count = kKeywordCount;
    bool ok = true;
    for (int i = 0; i < kKeywordCount; ++i) {
        h->type[i] = kKeywords[i].type;
        h->maxIndex[i] = kKeywords[i].maxIndex;
        h->name[i] = MakeFString(kKeywords[i].name);
        ok = ok && h->name[i];
    }
    for (int i = 0; i < kScratchValues; ++i) {
        h->stringValues[i] = MakeBlankFString(8);
        ok = ok && h->stringValues[i];
    }
    // Both loops run to their end even after a failure; a header with one missing string is
    // released whole, never handed out.
    if (!ok) {
        KillFITShead(h);
        return nullptr;
    }
    return h;
}

void KillFITShead(FITShead *header) {
    if (!header) return;
    for (FString *&name : header->name) KillFString(name);
    for (FString *&s : header->stringValues) KillFString(s);
    std::free(header);
}

// Returns 1 when the card may be processed, 0 when it may not. naxis receives the header's current
// axis count even when the card is then refused.
int valid_check(FITShead *header, const FString *card, int32_t *naxis) {
    if (!header || !card) return 0;
    if (naxis) *naxis = header->naxis;
    if (header->simpleSeen) return 1;
    char text[kCardLength + 1];
    CardText(card, text);
    // Compares the name, the '=' and the six blanks after it, 15 characters in all. Until
    // simpleSeen is set, every card has to pass this test.
    if (std::memcmp(text, "SIMPLE  =      ", 15) != 0) {
        ErrorBox("FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)");
        return 0;
    }
    if (std::string(text, kCardLength).find("     T") != std::string::npos) header->simpleSeen = 1;
    return 1;
}

// Returns 0 for a card that was stored or has no place in the list, 1 at END (also for a null
// argument), and -1 after an error. A caller feeds cards in file order until the result is not 0.
int32_t eat_card(FITShead *header, const FString *card, InfoList *list) {
    if (!header || !card || !list) return 1;
    int32_t limit = 0;
    // Besides the check, this loads limit with the header's NAXIS, the default bound for indexed
    // keywords.
    if (!valid_check(header, card, &limit)) return -1;

    char text[kCardLength + 1];
    CardText(card, text);

    int entry = -1;
    int32_t index = 0;
    for (int i = 0; i < header->count && i < kKeywordSlots; ++i) {
        const FString *name = header->name[i];
        // The comparison below can read eight characters of the name, so shorter names are passed
        // over.
        if (!name || !name->data || name->length < 8) continue;
        // For "CRVAL?  " the stem is 5: the card "CRVAL2  " matches on CRVAL, and PlainIndex reads
        // 2 from the remaining "2  ". A name without '?' is compared over all eight characters.
        int32_t stem = FStringFindChar(name, '?');
        if (stem < 0 || stem > 8) stem = 8;
        if (std::memcmp(text, name->data, stem) != 0) continue;
        // An indexed entry matches only a plain number after its stem; otherwise the
        // search goes on with the later entries.
        if (stem < 8 && !PlainIndex(text + stem, 8 - stem, &index)) continue;
        entry = i;
        break;
    }
    if (entry < 0) return 0;
    if (std::memcmp(text, "END     ", 8) == 0) return 1;
    int32_t type = header->type[entry];
    if (type == KT_NONE) return 0;

    const FString *key = header->name[entry];
    if (FStringFindChar(key, '?') >= 0) {
        // The table's own bound replaces NAXIS, so CNPIX2 is accepted whatever the number of axes.
        // Without one, an indexed card that comes before NAXIS meets a limit of 0 and is ignored.
        if (header->maxIndex[entry] > 0) limit = header->maxIndex[entry];
        // The index is used on the scratch arrays below, so the bound may not exceed their length.
        if (limit > kScratchValues) limit = kScratchValues;
        // Outside 1..limit there is no element for this card: CRVAL3 of a two-axis
        // header must not land on CRVAL2.
        if (index < 1 || index > limit) return 0;
        index -= 1;
    } else {
        limit = 1;
        index = 0;
    }

    std::string value = ValueText(text);
    bool isNaxis = std::memcmp(text, "NAXIS   ", 8) == 0;
    int32_t longValue = type == KT_LONG ? ReadLong(value) : 0;
    // This stands before any change to the list or the header, so a refused BITPIX or NAXIS leaves
    // both as they were.
    if (!ShapeValueAllowed(text, type, value, longValue)) return -1;

    int32_t ndims = 1;
    int32_t dims[kInfoDims] = {0};
    // With two axes, CRVAL1 finds no node and starts the array as {v1, 0} with dims[0] = 2. CRVAL2
    // then loads {v1, 0} and stores {v1, v2}; without the reload the first value would be lost.
    if (!LoadScratch(header, list, key, type, &ndims, dims)) {
        ndims = 1;
        std::memset(dims, 0, sizeof dims);
        dims[0] = limit;
        ClearScratch(header, type, limit);
    }

    const void *values = nullptr;
    switch (type) {
    case KT_DOUBLE: {
        double v = 0;
        // An empty or unreadable number is stored as 0 and is not an error; the float case does
        // the same.
        if (std::sscanf(value.c_str(), "%le", &v) != 1) v = 0;
        header->doubleValues[index] = v;
        values = header->doubleValues;
        break;
    }
    case KT_FLOAT: {
        float v = 0;
        if (std::sscanf(value.c_str(), "%e", &v) != 1) v = 0;
        header->floatValues[index] = v;
        values = header->floatValues;
        break;
    }
    case KT_STRING:
        FStringSetText(header->stringValues[index], QuotedText(value).c_str());
        values = header->stringValues;
        break;
    case KT_LONG:
        header->longValues[index] = longValue;
        values = header->longValues;
        break;
    case KT_LOGICAL:
        // ValueText has already cut the card at the '/', so a T in the comment does not make the
        // value true.
        header->logicalValues[index] = value.find('T') != std::string::npos ? 1 : 0;
        values = header->logicalValues;
        break;
    default: return 0;
    }

    // InfoListPut makes its own copy, which leaves the scratch array free for the next card.
    int32_t rc = InfoListPut(list, key, type, ndims, dims, values);
    if (rc != 0) {
        ErrorBox(Format("FITShead:eat_card: Error %d updating InfoList", rc).c_str());
        return -1;
    }
    // Set only once the value is in the list; from here on it bounds the indexed keywords without
    // a limit of their own.
    if (isNaxis) header->naxis = longValue;
    return 0;
}

// Zeroed memory is the empty list, with head and tail both null.
InfoList *MakeInfoList() { return static_cast<InfoList *>(std::calloc(1, sizeof(InfoList))); }

// The list owns its nodes, their names and their value arrays. The next pointer is read before the
// node is freed.
void KillInfoList(InfoList *list) {
    if (!list) return;
    InfoNode *n = list->head;
    while (n) {
        InfoNode *next = n->next;
        FreeValues(n);
        KillFString(n->name);
        std::free(n);
        n = next;
    }
    std::free(list);
}

// Copies a keyword's type, shape and values out. Returns 0, 1 when the keyword is not in the list,
// or -1 for a null argument. values must match the node's type and have room for ValueCount
// values; for strings it is an array of existing FString pointers.
int32_t InfoListGet(InfoList *list, const FString *keyword, int32_t *type, int32_t *ndims,
                    int32_t *dims, void *values) {
    if (!list || !keyword || !type || !ndims || !dims || !values) return -1;
    InfoNode *node = FindNode(list, keyword);
    if (!node) return 1;
    *type = node->type;
    *ndims = node->ndims;
    // Copies the whole array whatever ndims is, so the caller's dims must be as long as the
    // node's.
    std::memcpy(dims, node->dims, sizeof node->dims);
    int64_t count = ValueCount(node);
    switch (node->type) {
    case KT_DOUBLE: std::memcpy(values, node->doubles, count * sizeof(double)); break;
    case KT_FLOAT: std::memcpy(values, node->floats, count * sizeof(float)); break;
    case KT_LONG: std::memcpy(values, node->longs, count * sizeof(int32_t)); break;
    case KT_LOGICAL: std::memcpy(values, node->logicals, count * sizeof(int16_t)); break;
    case KT_STRING: {
        FString **out = static_cast<FString **>(values);
        int32_t n = node->dims[0] > 0 ? node->dims[0] : 1;
        if (n > count) n = static_cast<int32_t>(count);
        const char *p = node->strings;
        // The strings lie end to end, each with its terminator: "AB" and "C" are stored as
        // AB\0C\0, and strlen + 1 moves p by 3 to reach the second.
        for (int32_t i = 0; i < n && p; ++i) {
            FStringSetText(out[i], p);
            p += std::strlen(p) + 1;
        }
        break;
    }
    default: break;
    }
    return 0;
}

// Adds a keyword or replaces its type, shape and values together. Returns 0, -1 for bad arguments,
// or 2 when the values are too many or memory runs out. The caller keeps ownership of keyword and
// values.
int32_t InfoListPut(InfoList *list, const FString *keyword, int32_t type, int32_t ndims,
                    const int32_t *dims, const void *values) {
    if (!list || !keyword || !dims || (!values && type != KT_NONE)) return -1;
    if (ndims < 1 || ndims > kInfoDims || type < KT_NONE || type > KT_LOGICAL) return -1;
    int64_t count = CountOf(ndims, dims);
    if (count < 0) return 2;

    // The new values are built first, so a failure leaves an existing node as it was.
    void *array = nullptr;
    if (type == KT_STRING) {
        const FString *const *in = static_cast<const FString *const *>(values);
        size_t total = 0;
        // This first pass finds the exact size, terminators included, so that one block holds all
        // the strings and FreeValues can release them with one free.
        for (int64_t i = 0; i < count; ++i) total += std::strlen(FStringText(in[i])) + 1;
        char *packed = static_cast<char *>(std::malloc(total));
        if (!packed) return 2;
        char *p = packed;
        for (int64_t i = 0; i < count; ++i) {
            const char *s = FStringText(in[i]);
            size_t n = std::strlen(s) + 1;
            std::memcpy(p, s, n);
            p += n;
        }
        array = packed;
    } else if (type != KT_NONE) {
        // count is at least 1 here, so the size is never zero and a null from malloc means that
        // memory ran out.
        size_t bytes = static_cast<size_t>(count) * ValueSize(type);
        array = std::malloc(bytes);
        if (!array) return 2;
        std::memcpy(array, values, bytes);
    }

    InfoNode *node = FindNode(list, keyword);
    if (!node) {
        node = static_cast<InfoNode *>(std::calloc(1, sizeof(InfoNode)));
        FString *name = FStringDup(keyword);
        // Nothing has been linked yet, so releasing these three leaves the list unchanged.
        if (!node || !name) {
            std::free(node);
            KillFString(name);
            std::free(array);
            return 2;
        }
        node->name = name;
        // New nodes go to the tail, which keeps keywords in the order they first came; a replaced
        // keyword keeps its place.
        if (list->tail) list->tail->next = node;
        else list->head = node;
        list->tail = node;
    }
    // The old arrays go only now, when no step that can fail is left.
    FreeValues(node);
    node->type = type;
    node->ndims = ndims;
    // Dimensions beyond ndims become 0 and do not keep values from an earlier shape.
    std::memset(node->dims, 0, sizeof node->dims);
    std::memcpy(node->dims, dims, ndims * sizeof(int32_t));
    switch (type) {
    case KT_DOUBLE: node->doubles = static_cast<double *>(array); break;
    case KT_FLOAT: node->floats = static_cast<float *>(array); break;
    case KT_STRING: node->strings = static_cast<char *>(array); break;
    case KT_LONG: node->longs = static_cast<int32_t *>(array); break;
    case KT_LOGICAL: node->logicals = static_cast<int16_t *>(array); break;
    default: break;
    }
    return 0;
}

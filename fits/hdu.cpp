/*
 * Turns the header cards of a FITS file into descriptions of its HDUs and finds one HDU from the
 * next, since each data size, padded to whole records, gives the offset of the following header.
 * WalkHdus drives this: ReadHduHeader collects the cards, DescribeHdu condenses them through
 * ReadStructure into an HduInfo, and HduEnd moves the offset on. Selectors split from a file name
 * are compared with those descriptions, and HduName builds such names back. Two card rewriters
 * work on text alone, for inherited keywords and for the image inside a compressed table. The
 * source's read position is the only state shared between reads, and each header starts with a
 * seek of its own.
 */
#include "fits/hdu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fits/fitshead.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can hold.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Digits only, at least one, as a number that fits 32 bits.
bool ParseCount(const std::string &text, int32_t *value) {
    // Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, so the cast
    // cannot lose anything. A sign or a blank fails the digit test, so callers trim first.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(' ');
    // Text of blanks alone has no first character to start from; substr would throw on npos.
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The keywords of one header that say what its data are, by name.
struct Structure {
    // The have flags tell a missing keyword from one written as 0, which DescribeHdu reports
    // differently.
    bool haveBitpix = false, haveNaxis = false;
    // The defaults for PCOUNT and GCOUNT are the neutral ones of the size formula: add nothing,
    // multiply by one.
    int64_t bitpix = 0, naxis = 0, pcount = 0, gcount = 1;
    std::vector<int64_t> axes;
    // Runs parallel to axes: an entry is true only when that axis had a card of its own, not when
    // SetAxis filled a gap.
    std::vector<bool> haveAxis;
    bool groups = false, zimage = false, inherit = false;
    bool haveZbitpix = false, haveZnaxis = false;
    int64_t zbitpix = 0, znaxis = 0;
    bool haveTfields = false;
    int64_t tfields = 0;
    std::vector<int64_t> zaxes;
    std::vector<bool> haveZaxis;
    std::string xtension, extname, cmptype;
    int64_t extver = 0;
    std::vector<int64_t> ztiles;
    std::vector<bool> haveZtile;
    std::string unclean;  // the first integer keyword whose value is no plain integer
};

// strtoll stops at the first character that is no digit, gives 0 when there is none and stays at
// the 64-bit limit for larger values. CleanInteger is the stricter test for where that leniency
// matters.
int64_t CardInteger(const char *card) {
    std::string v = CardValue(card);
    long long n = std::strtoll(v.c_str(), nullptr, 10);
    return n;
}

// The value field (columns 11-80 up to a '/') is a plain integer: an optional sign and
// digits, blanks only around them ("0     7" is not 7 to every reader).
bool CleanInteger(const char *card) {
    std::string field(card + 10, kHduCardBytes - 10);
    // Without a '/', find gives npos and substr keeps the whole field.
    field = Trim(field.substr(0, field.find('/')));
    size_t i = !field.empty() && (field[0] == '+' || field[0] == '-') ? 1 : 0;
    // A sign alone or an empty field is refused here. Twenty characters leave room for the longest
    // negative 64-bit number, a sign and 19 digits.
    if (i == field.size() || field.size() > 20) return false;
    for (; i < field.size(); ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

bool CardTrue(const char *card) { return CardValue(card).find('T') != std::string::npos; }

// NAXISn (or ZNAXISn) with n in 1..999: true and *n; a longer stem is another keyword.
bool AxisKeyword(const std::string &key, const char *stem, int *n) {
    size_t len = std::strlen(stem);
    // The bare stem is refused, so NAXIS itself is not taken for an axis. The comparison starts at
    // the first character, so ZNAXIS1 does not match the stem NAXIS.
    if (key.size() <= len || key.compare(0, len, stem) != 0) return false;
    int32_t value = 0;
    if (!ParseCount(key.substr(len), &value) || value < 1 || value > kHduAxes) return false;
    *n = value;
    return true;
}

// Cards may come in any order: NAXIS3 seen first grows both vectors to 3 and leaves entries 1 and
// 2 at 0 and false until their own cards arrive. n must be at least 1, which AxisKeyword ensures,
// and its upper bound of 999 also limits the growth.
void SetAxis(std::vector<int64_t> *axes, std::vector<bool> *have, int n, int64_t value) {
    if (axes->size() < static_cast<size_t>(n)) {
        axes->resize(n, 0);
        have->resize(n, false);
    }
    (*axes)[n - 1] = value;
    (*have)[n - 1] = true;
}

constexpr int64_t kMostTableFields = 999;  // TFIELDS of FITS runs to 999

// Collects raw values without judging them; DescribeHdu does the checking. When a keyword is
// repeated, the last value card wins. Reading stops at END or at the last whole card.
Structure ReadStructure(const std::string &cards) {
    Structure s;
    for (size_t at = 0; at + kHduCardBytes <= cards.size(); at += kHduCardBytes) {
        const char *card = cards.data() + at;
        std::string key = CardKeyword(card);
        if (key == "END") break;
        int n = 0;
        bool integer = key == "BITPIX" || key == "NAXIS" || key == "PCOUNT" || key == "GCOUNT" ||
                       key == "TFIELDS" || key == "ZBITPIX" || key == "ZNAXIS" ||
                       AxisKeyword(key, "NAXIS", &n) || AxisKeyword(key, "ZNAXIS", &n) ||
                       AxisKeyword(key, "ZTILE", &n);
        // Only value cards: "KEYWORD= ". (cfitsio reads "ZTILE2  =0" as a value all the same.)
        if (card[8] != '=' || card[9] != ' ') {
            // Such a card sets no value here, but cfitsio would take one from it, so the two could
            // disagree about the layout. Recording the keyword lets DescribeHdu refuse it for a
            // compressed image.
            if (integer && card[8] == '=' && s.unclean.empty()) s.unclean = key;
            continue;
        }
        // Only the first offender is kept, for the message. The value is still stored below,
        // because other kinds of HDU are described in spite of it.
        if (integer && s.unclean.empty() && !CleanInteger(card)) s.unclean = key;
        n = 0;
        if (key == "BITPIX") s.haveBitpix = true, s.bitpix = CardInteger(card);
        else if (key == "NAXIS") s.haveNaxis = true, s.naxis = CardInteger(card);
        else if (AxisKeyword(key, "NAXIS", &n)) SetAxis(&s.axes, &s.haveAxis, n, CardInteger(card));
        else if (key == "PCOUNT") s.pcount = CardInteger(card);
        else if (key == "GCOUNT") s.gcount = CardInteger(card);
        else if (key == "TFIELDS") s.haveTfields = true, s.tfields = CardInteger(card);
        else if (key == "GROUPS") s.groups = CardTrue(card);
        else if (key == "XTENSION") s.xtension = TrimRight(CardString(card));
        else if (key == "EXTNAME") s.extname = TrimRight(CardString(card));
        else if (key == "EXTVER") s.extver = CardInteger(card);
        else if (key == "INHERIT") s.inherit = CardTrue(card);
        else if (key == "ZIMAGE") s.zimage = CardTrue(card);
        else if (key == "ZBITPIX") s.haveZbitpix = true, s.zbitpix = CardInteger(card);
        else if (key == "ZNAXIS") s.haveZnaxis = true, s.znaxis = CardInteger(card);
        else if (AxisKeyword(key, "ZNAXIS", &n))
            SetAxis(&s.zaxes, &s.haveZaxis, n, CardInteger(card));
        else if (key == "ZCMPTYPE") s.cmptype = TrimRight(CardString(card));
        else if (AxisKeyword(key, "ZTILE", &n))
            SetAxis(&s.ztiles, &s.haveZtile, n, CardInteger(card));
    }
    return s;
}

bool ValidBitpix(int64_t b) {
    // In FITS the negative values stand for floating point and the absolute value is the width in
    // bits, so each of these divides evenly into bytes.
    return b == 8 || b == 16 || b == 32 || b == 64 || b == -32 || b == -64;
}

// The axes 1..naxis, each present and not negative; false with *problem otherwise.
bool TakeAxes(const std::vector<int64_t> &axes, const std::vector<bool> &have, int64_t naxis,
              const char *stem, std::vector<int64_t> *out, std::string *problem) {
    // Axes numbered above naxis are ignored. With NAXIS = 2 and cards for NAXIS1 and NAXIS3 only,
    // the result is the problem "no NAXIS2 keyword".
    out->clear();
    for (int64_t i = 0; i < naxis; ++i) {
        // The size test comes first, since the vectors reach only as far as the highest axis that
        // had a card.
        if (static_cast<size_t>(i) >= have.size() || !have[i]) {
            *problem = Format("no %s%lld keyword", stem, static_cast<long long>(i + 1));
            return false;
        }
        // Zero passes: random groups write NAXIS1 = 0, and an empty axis is legal. The compressed
        // image branch of DescribeHdu refuses zero itself.
        if (axes[i] < 0) {
            *problem = Format("%s%lld = %lld", stem, static_cast<long long>(i + 1),
                              static_cast<long long>(axes[i]));
            return false;
        }
        out->push_back(axes[i]);
    }
    return true;
}

}  // namespace

int32_t SplitHduName(const std::string &name, std::string *path, HduSelector *selector,
                     std::string *problem) {
    *path = name;
    *selector = HduSelector();
    // Path and selector already hold the whole name and kNone, so every early return from here on
    // leaves a usable result.
    if (name.empty() || name.back() != ']') return 0;
    struct stat st;
    if (stat(name.c_str(), &st) == 0) return 0;  // a file whose own name ends in ']'
    // The last '[' counts, so "a[1].fits[2]" gives the path "a[1].fits" and HDU 2. A bracket at
    // position 0 would leave no path, so the name is then kept whole.
    size_t open = name.rfind('[');
    if (open == std::string::npos || open == 0) return 0;
    // The 2 removes both brackets: "x.fits[SCI,2]" has 13 characters with '[' at 6, which leaves 5
    // characters from position 7, "SCI,2".
    std::string inner = name.substr(open + 1, name.size() - open - 2);
    HduSelector s;
    int32_t number = 0;
    // A number is tried first, so up to nine digits mean an HDU number and not an EXTNAME.
    if (ParseCount(Trim(inner), &number)) {
        s.kind = HduSelector::kIndex;
        s.index = number;
    } else {
        // The first comma divides name and version, so "A,B,2" fails because "B,2" is no number.
        // Without a comma the whole text is the name.
        size_t comma = inner.find(',');
        std::string extname = Trim(inner.substr(0, comma));
        bool ok = !extname.empty() && extname.find_first_of("[]") == std::string::npos;
        // A written version of 0 is refused because 0 in the selector already means any version.
        if (ok && comma != std::string::npos)
            ok = ParseCount(Trim(inner.substr(comma + 1)), &s.version) && s.version > 0;
        if (!ok) {
            *problem = Format("No HDU can be named [%s] in %s", inner.c_str(),
                              name.substr(0, open).c_str());
            return 1;
        }
        s.kind = HduSelector::kName;
        s.name = extname;
    }
    *path = name.substr(0, open);
    *selector = s;
    return 0;
}

std::string SelectorText(const HduSelector &s) {
    switch (s.kind) {
    case HduSelector::kIndex: return std::to_string(s.index);
    case HduSelector::kName:
        return s.version > 0 ? s.name + "," + std::to_string(s.version) : s.name;
    default: return std::string();
    }
}

int64_t HduEnd(const HduInfo &info) {
    // Dividing before rounding up avoids the overflow that adding 2879 first could cause. 5000
    // bytes are 1 full record and a rest, so 2 records or 5760 bytes. An end beyond 64 bits gives
    // -1, which WalkHdus tests for.
    int64_t records = info.dataBytes / kHduRecordBytes + (info.dataBytes % kHduRecordBytes != 0);
    int64_t padded = 0, end = 0;
    if (__builtin_mul_overflow(records, int64_t{kHduRecordBytes}, &padded) ||
        __builtin_add_overflow(info.dataStart, padded, &end))
        return -1;
    return end;
}

bool HduHoldsImage(const HduInfo &info) {
    // The data size of a compressed image is that of its table, so only the axes are asked. Random
    // groups get no image axes from DescribeHdu and so come out false below.
    if (info.type == kHduTileImage) return !info.imageAxes.empty();
    if (info.type != kHduPrimary && info.type != kHduImage) return false;
    return !info.imageAxes.empty() && info.dataBytes > 0;
}

std::string HduTypeName(const HduInfo &info) {
    switch (info.type) {
    case kHduPrimary: return "PRIMARY";
    case kHduTileImage: return "COMPRESSED";
    default: return info.xtension.empty() ? "UNKNOWN" : info.xtension;
    }
}

std::string HduDimensions(const HduInfo &info) {
    const std::vector<int64_t> &axes = info.imageAxes.empty() ? info.axes : info.imageAxes;
    if (axes.empty()) return "no data";
    std::string text;
    for (size_t i = 0; i < axes.size(); ++i) {
        if (i) text += " x ";
        text += std::to_string(axes[i]);
    }
    return text;
}

std::string HduSummary(const HduInfo &info) {
    std::string type = HduTypeName(info);
    if (info.type == kHduTileImage && !info.compression.empty()) type += " " + info.compression;
    // The same test as in HduDimensions, so that the BITPIX and the dimensions on one line
    // describe the same thing, image or table.
    int32_t bitpix = info.imageAxes.empty() ? info.bitpix : info.imageBitpix;
    return std::to_string(info.index) + "  " + (info.extname.empty() ? "-" : info.extname) + "  " +
           type + "  " + HduDimensions(info) + "  BITPIX " + std::to_string(bitpix);
}

bool HduMatches(const HduSelector &s, const HduInfo &info) {
    switch (s.kind) {
    case HduSelector::kIndex: return info.index == s.index;
    case HduSelector::kName: {
        // DescribeHdu has already removed the trailing blanks of the header's name; the selector's
        // name is trimmed here because a caller may have set it directly.
        if (Upper(Trim(s.name)) != Upper(info.extname)) return false;
        // A header without EXTVER counts as version 1, so [SCI,1] picks it. HduName uses the same
        // default and the two must stay alike, or a built name would pick another HDU.
        int32_t version = info.extver > 0 ? info.extver : 1;
        return s.version == 0 || s.version == version;
    }
    default: return false;
    }
}

int32_t DescribeHdu(const std::string &cards, int32_t index, int64_t headerStart, HduInfo *info,
                    std::string *problem) {
    Structure s = ReadStructure(cards);
    // Everything is built in a local copy and handed over at the end, so *info stays untouched
    // when a check fails.
    HduInfo h;
    h.index = index;
    h.headerStart = headerStart;
    // The cards stop at END, but the header fills whole records: 40 cards are 3200 bytes, so the
    // data start 5760 bytes after headerStart.
    int64_t headerBytes = static_cast<int64_t>(cards.size() + kHduRecordBytes - 1) /
                          kHduRecordBytes * kHduRecordBytes;
    h.dataStart = headerStart + headerBytes;
    h.xtension = s.xtension;
    h.extname = s.extname;
    // A version that is not positive or does not fit 32 bits becomes 0, the same as none.
    h.extver = s.extver > 0 && s.extver <= INT32_MAX ? static_cast<int32_t>(s.extver) : 0;
    h.inherit = s.inherit;
    // Position alone makes the primary; an XTENSION card in the first HDU does not change its
    // type.
    if (index == 0) h.type = kHduPrimary;
    else if (s.xtension == "IMAGE" || s.xtension == "IUEIMAGE") h.type = kHduImage;
    else if (s.xtension == "BINTABLE") h.type = s.zimage ? kHduTileImage : kHduBinTable;
    else if (s.xtension == "TABLE") h.type = kHduTable;
    else h.type = kHduOther;

    if (!s.haveBitpix || !ValidBitpix(s.bitpix)) {
        *problem = s.haveBitpix ? Format("BITPIX = %lld", static_cast<long long>(s.bitpix))
                                : std::string("no BITPIX keyword");
        return 1;
    }
    if (!s.haveNaxis || s.naxis < 0 || s.naxis > kHduAxes) {
        *problem = s.haveNaxis ? Format("NAXIS = %lld", static_cast<long long>(s.naxis))
                               : std::string("no NAXIS keyword");
        return 1;
    }
    if (!TakeAxes(s.axes, s.haveAxis, s.naxis, "NAXIS", &h.axes, problem)) return 1;
    // Together with the refusal of negative axes this keeps every term of the size at zero or
    // more, so the result can only be wrong by overflow, which is caught below.
    if (s.pcount < 0 || s.gcount < 0) {
        *problem = Format("PCOUNT = %lld, GCOUNT = %lld", static_cast<long long>(s.pcount),
                          static_cast<long long>(s.gcount));
        return 1;
    }
    h.bitpix = static_cast<int32_t>(s.bitpix);
    h.naxis = static_cast<int32_t>(s.naxis);

    // Random groups leave NAXIS1 at 0, out of the product; the primary has no heap.
    bool groups = index == 0 && s.groups && h.naxis > 0 && h.axes[0] == 0;
    // An ordinary primary takes neutral values whatever its cards say. Random groups use theirs:
    // axes 0, 3, 4 with PCOUNT 5 and GCOUNT 10 hold (12 + 5) x 10 = 170 elements, 680 bytes at
    // BITPIX -32.
    int64_t pcount = index == 0 && !groups ? 0 : s.pcount;
    int64_t gcount = index == 0 && !groups ? 1 : s.gcount;
    // With no axes the count starts at 0, since an empty product of 1 would claim one element for
    // an HDU without data.
    int64_t elements = h.naxis > 0 ? 1 : 0;
    // Once set, the flag short-circuits every later step, so no further arithmetic is done on a
    // wrapped value.
    bool overflow = false;
    for (int32_t i = groups ? 1 : 0; i < h.naxis; ++i)
        overflow = overflow || __builtin_mul_overflow(elements, h.axes[i], &elements);
    int64_t bytes = 0;
    overflow = overflow || __builtin_add_overflow(elements, pcount, &elements) ||
               __builtin_mul_overflow(elements, gcount, &elements) ||
               __builtin_mul_overflow(elements, int64_t{std::abs(h.bitpix) / 8}, &bytes);
    if (overflow) {
        *problem = "a data size beyond 64 bits";
        return 1;
    }
    h.dataBytes = bytes;

    // bitpix, axes and dataBytes go on describing the table, which the walk needs to find the next
    // HDU. Only the image fields come from the Z keywords.
    if (h.type == kHduTileImage) {
        // cfitsio reads these again, its own way: what it could read otherwise is refused.
        if (!s.unclean.empty()) {
            *problem = s.unclean + " is no plain integer";
            return 1;
        }
        if (!s.haveZbitpix || !ValidBitpix(s.zbitpix) || !s.haveZnaxis || s.znaxis < 1 ||
            s.znaxis > kHduAxes) {
            *problem = !s.haveZbitpix ? "no ZBITPIX keyword"
                       : !ValidBitpix(s.zbitpix)
                           ? Format("ZBITPIX = %lld", static_cast<long long>(s.zbitpix))
                           : Format("ZNAXIS = %lld", static_cast<long long>(s.znaxis));
            return 1;
        }
        // cfitsio allocates a column record for each field before it reads one (22 PB for
        // TFIELDS = 2^47); without TFIELDS it refuses the table itself.
        if (s.haveTfields && (s.tfields < 1 || s.tfields > kMostTableFields)) {
            *problem = Format("TFIELDS = %lld", static_cast<long long>(s.tfields));
            return 1;
        }
        if (!TakeAxes(s.zaxes, s.haveZaxis, s.znaxis, "ZNAXIS", &h.imageAxes, problem)) return 1;
        // cfitsio divides by both when it opens such a HDU.
        for (size_t i = 0; i < h.imageAxes.size(); ++i)
            if (h.imageAxes[i] < 1) {
                *problem = Format("ZNAXIS%d = 0", static_cast<int>(i + 1));
                return 1;
            }
        // Only tile sizes that had a card are tested. A gap left by SetAxis holds 0 as well, but
        // that is an absent ZTILEn and not a written zero.
        for (size_t i = 0; i < s.ztiles.size(); ++i)
            if (s.haveZtile[i] && s.ztiles[i] < 1) {
                *problem = Format("ZTILE%d = %lld", static_cast<int>(i + 1),
                                  static_cast<long long>(s.ztiles[i]));
                return 1;
            }
        h.imageBitpix = static_cast<int32_t>(s.zbitpix);
        h.compression = s.cmptype;
    } else if (h.type == kHduPrimary || h.type == kHduImage) {
        h.imageBitpix = h.bitpix;
        // For random groups the image axes stay empty, which is how HduHoldsImage knows there is
        // no plain image to open.
        if (!groups) h.imageAxes = h.axes;
    }
    *info = h;
    return 0;
}

std::string CardKeyword(const char *card) { return TrimRight(std::string(card, 8)); }

std::string CardValue(const char *card) { return CardValueText(card); }

std::string CardString(const char *card) {
    std::string v = CardValue(card);
    size_t first = v.find('\''), last = v.rfind('\'');
    // No quote at all, or a single one, gives an empty string. The test also keeps the length
    // below from wrapping round when both positions are equal.
    if (first == std::string::npos || last == first) return std::string();
    std::string text = v.substr(first + 1, last - first - 1);
    // A quote inside a FITS string is written twice.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // The second quote of a pair is skipped after the first was copied: 'it''s' becomes it's.
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
    }
    return out;
}

namespace {

// One record at offset of the source into block: the bytes that arrived, 0 at the end.
int64_t ReadRecord(const HduSource &source, int64_t offset, bool positioned, uint8_t *block) {
    if (source.gzip) {
        // positioned means the previous call ended exactly at offset, so the seek can be left out.
        // That holds only while nothing else moves the source between the two reads.
        if (!positioned && GzSeek(offset) != 0) return 0;
        int32_t count = kHduRecordBytes;
        int16_t rc = GzRead(&count, block);
        // count goes in as the bytes wanted and comes back as the bytes read. A result of 1 with
        // the count still full is taken as nothing read, while 1 with a smaller count passes on
        // the partial record.
        if (rc < 0 || (rc == 1 && count == kHduRecordBytes)) return 0;
        return count;
    }
    // An unknown length of -1 skips this test and leaves the end to the read itself.
    if (source.fileBytes >= 0 && offset >= source.fileBytes) return 0;
    if (!positioned && FileSeek(source.fileSlot, offset) != 1) return 0;
    return FileRead(source.fileSlot, block, kHduRecordBytes);
}

bool StartsHeader(const uint8_t *block) {
    // Ten characters are compared, through the "= " of the value indicator, so a record that
    // merely begins with the keyword does not count as a header.
    return std::memcmp(block, "XTENSION= ", 10) == 0 || std::memcmp(block, "SIMPLE  = ", 10) == 0;
}

}  // namespace

int32_t ReadHduHeader(const HduSource &source, int64_t offset, std::string *cards,
                      std::string *problem) {
    cards->clear();
    uint8_t block[kHduRecordBytes];
    for (int32_t record = 0; record < kMaxHeaderRecords; ++record) {
        // Only the first record seeks; the later ones follow on directly, since nothing else reads
        // in this loop.
        int64_t got = ReadRecord(source, offset + int64_t{record} * kHduRecordBytes, record > 0,
                                 block);
        // A short or foreign first record is the normal end of the chain, so padding or other
        // bytes after the last HDU cause no error. From the second record on, a short read means a
        // broken header.
        if (record == 0 && (got < kHduRecordBytes || !StartsHeader(block))) return kHduNoMore;
        if (got < kHduRecordBytes) {
            *problem = "its header is cut short before its END card";
            return kHduBadHeader;
        }
        for (int c = 0; c < kHduRecordBytes / kHduCardBytes; ++c) {
            const char *card = reinterpret_cast<const char *>(block) + c * kHduCardBytes;
            // Appended before the END test, so that END is part of *cards. DescribeHdu rounds up
            // from this length to whole records and therefore needs every card up to it.
            cards->append(card, kHduCardBytes);
            if (std::memcmp(card, "END     ", 8) == 0) {
                // Whole records: the rest of this one belongs to the header too.
                return kHduRead;
            }
        }
    }
    *problem = Format("no END card in the first %d header records", kMaxHeaderRecords);
    return kHduBadHeader;
}

int32_t WalkHdus(const HduSource &source, const std::string &fileName, int64_t offset,
                 int32_t index,
                 bool (*visit)(const HduInfo &info, const std::string &cards, void *context),
                 void *context, std::string *problem) {
    std::string cards, why;
    // visited bounds the walk while index numbers the HDUs, so a walk that begins in the middle of
    // a file keeps the right numbers. Reaching the bound ends with 0, like a clean end.
    for (int32_t visited = 0; visited < kMaxHdus; ++visited, ++index) {
        int32_t rc = ReadHduHeader(source, offset, &cards, &why);
        if (rc == kHduNoMore) return 0;
        HduInfo info;
        // DescribeHdu runs only when the header was read; either way the reason is in why, and the
        // HDU number and file name are added here.
        if (rc == kHduBadHeader || DescribeHdu(cards, index, offset, &info, &why) != 0) {
            *problem = Format("HDU %d of %s: %s", index, fileName.c_str(), why.c_str());
            return 1;
        }
        int64_t end = HduEnd(info);
        int64_t dataEnd = info.dataStart + info.dataBytes;
        // The unpadded end is compared, so a last HDU without its padding is accepted: 5000 data
        // bytes from 2880 fit a file of 7880, though the next header would be due at 8640. With an
        // unknown length only the overflow of HduEnd is caught.
        if (end < 0 || (source.fileBytes >= 0 && dataEnd > source.fileBytes)) {
            *problem = Format("HDU %d of %s: its %lld data bytes run past the end of the file",
                              index, fileName.c_str(), static_cast<long long>(info.dataBytes));
            return 1;
        }
        // visit may move the source's position, because the next header begins with its own seek.
        // cards is reused for the next HDU, so visit must copy what it wants to keep.
        if (!visit(info, cards, context)) return 0;
        offset = end;
    }
    return 0;
}

std::string HduName(const std::string &path, const HduInfo &info,
                    const std::vector<HduInfo> &before) {
    // A name with brackets or a comma would not read back as this selector.
    if (!info.extname.empty() && info.extname.find_first_of("[],") == std::string::npos) {
        bool nameTaken = false, pairTaken = false;
        std::string name = Upper(info.extname);
        int32_t version = info.extver > 0 ? info.extver : 1;
        // A bare name picks the first HDU that bears it, so it serves only when no earlier one
        // does. With one earlier SCI of version 1, a SCI of version 2 becomes [SCI,2], and another
        // SCI without EXTVER falls back to its number.
        for (const HduInfo &b : before) {
            if (Upper(b.extname) != name) continue;
            nameTaken = true;
            if ((b.extver > 0 ? b.extver : 1) == version) pairTaken = true;
        }
        if (!nameTaken) return path + "[" + info.extname + "]";
        if (!pairTaken) return path + "[" + info.extname + "," + std::to_string(version) + "]";
    }
    return path + "[" + std::to_string(info.index) + "]";
}

std::string MergeInherited(const std::string &own, const std::string &primary) {
    // The empty entry catches blank keywords, which CardKeyword trims to nothing.
    static const char *const kNotInherited[] = {"SIMPLE",   "BITPIX",  "NAXIS",   "EXTEND",
                                                "PCOUNT",   "GCOUNT",  "GROUPS",  "BSCALE",
                                                "BZERO",    "BLANK",   "DATAMIN", "DATAMAX",
                                                "CHECKSUM", "DATASUM", "INHERIT", "COMMENT",
                                                "HISTORY",  "",        "END"};
    std::string merged;
    std::vector<std::string> keys;
    for (size_t at = 0; at + kHduCardBytes <= own.size(); at += kHduCardBytes) {
        std::string key = CardKeyword(own.data() + at);
        // The extension's END is left out, because readers stop there and would miss the cards
        // added after it.
        if (key == "END") break;
        merged.append(own, at, kHduCardBytes);
        keys.push_back(key);
    }
    for (size_t at = 0; at + kHduCardBytes <= primary.size(); at += kHduCardBytes) {
        std::string key = CardKeyword(primary.data() + at);
        if (key == "END") break;
        int n = 0;
        bool excluded = AxisKeyword(key, "NAXIS", &n);
        for (const char *k : kNotInherited) excluded = excluded || key == k;
        // Only the extension's own keywords are looked up, so its value wins over the primary's,
        // while a keyword the primary repeats is taken over each time.
        for (const std::string &k : keys) excluded = excluded || key == k;
        if (!excluded) merged.append(primary, at, kHduCardBytes);
    }
    merged += "END";
    // Fills the END card to 80 characters. The result is whole cards, not padded to whole records.
    merged.append(kHduCardBytes - 3, ' ');
    return merged;
}

namespace {

// KEY followed by digits only (NAXIS1, TFORM12).
bool Indexed(const std::string &key, const char *stem) {
    size_t n = std::strlen(stem);
    // The bare stem does not match, which is why NAXIS stands in the list of whole keywords as
    // well. Unlike AxisKeyword this sets no limit to the number.
    if (key.size() <= n || key.compare(0, n, stem) != 0) return false;
    for (size_t i = n; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

std::string Renamed(const char *card, const std::string &key) {
    std::string text(card, kHduCardBytes);
    std::string name = key;
    // Padding the name to eight columns keeps '=' and the value where they were. The longest built
    // name, NAXIS999, just fits.
    name.resize(8, ' ');
    text.replace(0, 8, name);
    return text;
}

}  // namespace

std::string UncompressedImageCards(const std::string &table) {
    static const char *const kDropped[] = {"BITPIX",   "NAXIS",    "PCOUNT",   "GCOUNT",
                                           "TFIELDS",  "THEAP",    "CHECKSUM", "DATASUM",
                                           "XTENSION", "ZIMAGE",   "ZCMPTYPE", "ZMASKCMP",
                                           "ZQUANTIZ", "ZDITHER0", "ZBLANK",   "ZSCALE",
                                           "ZZERO",    "END"};
    static const char *const kIndexedDropped[] = {"NAXIS", "TTYPE", "TFORM", "TUNIT",
                                                  "TDIM",  "TSCAL", "TZERO", "TNULL",
                                                  "TDISP", "ZTILE", "ZNAME", "ZVAL"};
    // Cards with a fixed place are held back by role and the others gather in rest, because the
    // table may list them in any order. One that is missing stays empty and adds nothing, apart
    // from the defaults filled in below.
    std::string first, extend, bitpix, naxis, pcount, gcount, blocked, checksum, datasum, rest;
    std::vector<std::pair<int, std::string>> axes;
    for (size_t at = 0; at + kHduCardBytes <= table.size(); at += kHduCardBytes) {
        const char *card = table.data() + at;
        std::string key = CardKeyword(card);
        if (key == "END") break;
        int n = 0;
        if (key == "ZSIMPLE") first = Renamed(card, "SIMPLE");
        else if (key == "ZTENSION") first = Renamed(card, "XTENSION");
        else if (key == "ZEXTEND") extend = Renamed(card, "EXTEND");
        else if (key == "ZBITPIX") bitpix = Renamed(card, "BITPIX");
        else if (key == "ZNAXIS") naxis = Renamed(card, "NAXIS");
        else if (AxisKeyword(key, "ZNAXIS", &n))
            axes.push_back({n, Renamed(card, "NAXIS" + std::to_string(n))});
        else if (key == "ZPCOUNT") pcount = Renamed(card, "PCOUNT");
        else if (key == "ZGCOUNT") gcount = Renamed(card, "GCOUNT");
        else if (key == "ZBLOCKED") blocked = Renamed(card, "BLOCKED");
        else if (key == "ZHECKSUM") checksum = Renamed(card, "CHECKSUM");
        else if (key == "ZDATASUM") datasum = Renamed(card, "DATASUM");
        else {
            bool dropped = false;
            // The table's own BITPIX, NAXIS and the like must go, or they would stand beside the
            // renamed Z cards and contradict them.
            for (const char *k : kDropped) dropped = dropped || key == k;
            for (const char *k : kIndexedDropped) dropped = dropped || Indexed(key, k);
            if (!dropped) rest.append(card, kHduCardBytes);
        }
    }
    auto card = [](const std::string &text) {
        std::string c = text;
        c.resize(kHduCardBytes, ' ');
        return c;
    };
    if (first.empty()) first = card("XTENSION= 'IMAGE   '           / IMAGE extension");
    // A ZSIMPLE card makes the result a primary header, while ZTENSION or neither makes it an
    // extension. The choice decides which cards follow the axes.
    bool extension = first.compare(0, 8, "XTENSION") == 0;
    // FITS wants NAXIS1, NAXIS2 and so on in rising order right after NAXIS. Sorting by number
    // rather than text puts NAXIS2 before NAXIS10.
    std::sort(axes.begin(), axes.end(),
              [](const std::pair<int, std::string> &a, const std::pair<int, std::string> &b) {
                  return a.first < b.first;
              });
    std::string out = first + bitpix + naxis;
    for (const auto &a : axes) out += a.second;
    if (extension) {
        // An extension must have both PCOUNT and GCOUNT, so the standard's values for an image
        // stand in when the table kept none.
        out += pcount.empty() ? card("PCOUNT  =                    0") : pcount;
        out += gcount.empty() ? card("GCOUNT  =                    1") : gcount;
    } else {
        out += extend + blocked;
    }
    out += rest + checksum + datasum + card("END");
    return out;
}

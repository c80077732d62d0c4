/*
 * Finds the distortion tables that FITS header cards name per axis, and evaluates them at a pixel.
 * WcsLookupTablesNamed scans the cards to tell which extensions are needed; TakeLookupDistortions
 * matches tables already loaded to the axes, copies those used into its result and blanks the
 * cards it consumed; LookupOffset interpolates one table for one axis. Both scans go through
 * LookupAxes and LookupParametersOf, so they read a header alike. An axis refers to its table by
 * index, so it has meaning only with the WcsLookupDistortions that holds it.
 */
#include "coords/wcslookup.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fits/hdu.h"

namespace {

constexpr size_t kLookupCardChars = 80;

// The two kinds of lookup distortion: the keyword that says 'Lookup', the record keyword
// of its parameters, the one of its error estimate, and the extension of its tables.
struct LookupKind {
    const char *type;    // CPDIS, D2IMDIS
    const char *record;  // DP, D2IM
    const char *error;   // DVERR, D2IMERR
    const char *extname;
};
const LookupKind kPrior = {"CPDIS", "DP", "DVERR", "WCSDVARR"};
const LookupKind kDetector = {"D2IMDIS", "D2IM", "D2IMERR", "D2IMARR"};

// The axis number of a keyword stem followed by digits only (CPDIS1 -> 1), else 0.
int LookupAxisOf(const std::string &key, const char *stem) {
    const std::string s = stem;
    // The digits-only test keeps apart stems that begin alike: D2IMDIS1 starts with D2IM, but the
    // 'D' that follows makes it 0 for that stem.
    if (key.size() <= s.size() || key.compare(0, s.size(), s) != 0 ||
        key.find_first_not_of("0123456789", s.size()) != std::string::npos)
        return 0;
    return std::atoi(key.c_str() + s.size());
}

std::string LookupTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool SaysLookup(const char *card) { return LookupTrimmed(CardString(card)) == "Lookup"; }

// The axes j of text whose distortion of this kind is a lookup table, in card order.
std::vector<int> LookupAxes(const std::string &text, const LookupKind &kind) {
    std::vector<int> axes;
    for (size_t at = 0; at + kLookupCardChars <= text.size(); at += kLookupCardChars) {
        const int j = LookupAxisOf(CardKeyword(&text[at]), kind.type);
        if (j > 0 && SaysLookup(&text[at])) axes.push_back(j);
    }
    return axes;
}

// One record of a distortion's parameters ('EXTVER: 1', 'AXIS.2: 2'): its field and
// value, false when the card holds no record.
bool LookupRecord(const char *card, std::string *field, double *value) {
    const std::string text = CardString(card);
    // Split at the first colon: 'AXIS.2: 2' gives the field "AXIS.2" and the value 2.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    *field = LookupTrimmed(text.substr(0, colon));
    char *end = nullptr;
    const std::string number = LookupTrimmed(text.substr(colon + 1));
    *value = std::strtod(number.c_str(), &end);
    // The whole rest must be a number, so '1x' is no record. The empty check is needed because
    // strtod on "" also stops at the terminator.
    return !number.empty() && end && *end == '\0';
}

// The parameters of axis j's table of this kind: EXTVER (default 1), NAXES (2), AXIS.k (k).
struct LookupParameters {
    int extver = 1;
    int naxes = 2;
    int axis[2] = {1, 2};
};

LookupParameters LookupParametersOf(const std::string &text, const LookupKind &kind, int j) {
    LookupParameters p;
    const std::string key = std::string(kind.record) + std::to_string(j);
    for (size_t at = 0; at + kLookupCardChars <= text.size(); at += kLookupCardChars) {
        std::string field;
        double value = 0;
        // The full keyword is compared, so DP1 does not take the records of DP10. Unreadable
        // records are passed over and leave the defaults; of repeated ones the last wins.
        if (CardKeyword(&text[at]) != key || !LookupRecord(&text[at], &field, &value)) continue;
        const int v = static_cast<int>(value);
        if (field == "EXTVER") p.extver = v;
        else if (field == "NAXES") p.naxes = v;
        else if (field == "AXIS.1") p.axis[0] = v;
        else if (field == "AXIS.2") p.axis[1] = v;
    }
    return p;
}

// The cards of axis j's lookup distortion of this kind, blanked: wcslib passes over them.
void BlankLookupCards(std::string *text, const LookupKind &kind, int j) {
    // Cards are overwritten, not erased: the text keeps its length, so the card count that Parse
    // hands to wcspih still holds. j must be above 0, since LookupAxisOf gives 0 for keywords that
    // do not match.
    for (size_t at = 0; at + kLookupCardChars <= text->size(); at += kLookupCardChars) {
        const std::string key = CardKeyword(&(*text)[at]);
        if (LookupAxisOf(key, kind.type) == j || LookupAxisOf(key, kind.record) == j ||
            LookupAxisOf(key, kind.error) == j)
            text->replace(at, kLookupCardChars, kLookupCardChars, ' ');
    }
}

// Index of the first table with this name and version, or -1. It serves both the tables given and
// those already taken.
int FindLookupTable(const std::vector<WcsLookupTable> &given, const std::string &extname,
                    int extver) {
    for (size_t i = 0; i < given.size(); ++i)
        if (given[i].extname == extname && given[i].extver == extver) return static_cast<int>(i);
    return -1;
}

std::string LookupTableProblem(const WcsLookupTable &t) {
    // Multiplied as double because two int32 lengths can overflow: 50000 x 50000 is 2.5e9. Lengths
    // of at least 1 also mean that a table which passes has a value to read.
    const double count = static_cast<double>(t.length[0]) * t.length[1];
    if (t.length[0] < 1 || t.length[1] < 1 || count != static_cast<double>(t.values.size()))
        return "its size does not match its values";
    // Both axes are checked even for a table of one; the defaults of WcsLookupTable pass.
    for (int k = 0; k < 2; ++k)
        if (!(t.cdelt[k] != 0) || !std::isfinite(t.cdelt[k]) || !std::isfinite(t.crpix[k]) ||
            !std::isfinite(t.crval[k]))
            return "CDELT" + std::to_string(k + 1) + ", CRPIX or CRVAL is 0 or not a number";
    return "";
}

// Axis j's table of this kind into out->tables (once for a table two axes share).
std::string TakeLookupAxis(std::string *text, const LookupKind &kind, int j,
                           const std::vector<WcsLookupTable> &given, WcsLookupDistortions *out,
                           WcsAxisTable *axis) {
    const std::string name = std::string(kind.type) + std::to_string(j);
    if (j > 2) return name + " = 'Lookup': only axes 1 and 2 take lookup tables";
    const LookupParameters p = LookupParametersOf(*text, kind, j);
    if (p.naxes < 1 || p.naxes > 2) return name + ": a table of 1 or 2 axes is read";
    // Only the axes in use are checked: a stray AXIS.2 does not matter when NAXES is 1.
    for (int k = 0; k < p.naxes; ++k)
        if (p.axis[k] < 1 || p.axis[k] > 2) return name + ": a table axis follows axis 1 or 2";
    const std::string table = std::string(kind.extname) + " " + std::to_string(p.extver);
    const int found = FindLookupTable(given, kind.extname, p.extver);
    if (found < 0) return name + ": the file has no table " + table;
    const std::string problem = LookupTableProblem(given[found]);
    if (!problem.empty()) return name + ": table " + table + ": " + problem;
    // When CPDIS1 and CPDIS2 both name WCSDVARR 1, the second finds the copy made for the first.
    // An index stays valid when push_back moves the tables; a pointer would not.
    int index = FindLookupTable(out->tables, kind.extname, p.extver);
    if (index < 0) {
        out->tables.push_back(given[found]);
        index = static_cast<int>(out->tables.size()) - 1;
    }
    axis->table = index;
    axis->naxes = p.naxes;
    for (int k = 0; k < p.naxes; ++k) axis->imageAxis[k] = p.axis[k] - 1;
    // Blanked last, since the parameters are read from these same cards.
    BlankLookupCards(text, kind, j);
    return "";
}

// The table position of image coordinate c (1-based) on table axis k, held to the table.
double LookupTablePosition(const WcsLookupTable &t, int k, double c) {
    // With CRPIX 0, CRVAL 0 and CDELT 16, pixel 25 lies at (25 - 1 - 0) / 16 = 1.5, halfway
    // between nodes 1 and 2.
    const double position = t.crpix[k] + (c - 1 - t.crval[k]) / t.cdelt[k];
    const double last = t.length[k] - 1;
    if (!(position > 0)) return 0;  // NaN too
    return position > last ? last : position;
}

}  // namespace

bool WcsLookupDistortions::Any() const { return !tables.empty(); }

std::vector<WcsTableName> WcsLookupTablesNamed(const char *cards, int32_t cardCount) {
    std::vector<WcsTableName> names;
    if (!cards || cardCount < 1) return names;
    const std::string text(cards, static_cast<size_t>(cardCount) * kLookupCardChars);
    for (const LookupKind *kind : {&kDetector, &kPrior}) {
        for (int j : LookupAxes(text, *kind)) {
            // Axis numbers and NAXES are not checked here; TakeLookupAxis refuses bad ones later.
            const WcsTableName name{kind->extname, LookupParametersOf(text, *kind, j).extver};
            bool seen = false;
            for (const WcsTableName &n : names)
                seen = seen || (n.extname == name.extname && n.extver == name.extver);
            if (!seen) names.push_back(name);
        }
    }
    return names;
}

std::string TakeLookupDistortions(std::string *text, const std::vector<WcsLookupTable> &given,
                                  WcsLookupDistortions *out) {
    *out = WcsLookupDistortions{};
    // Checked before any card is blanked, so this refusal leaves text as it was. CQDIS cards with
    // another value stay for wcslib.
    for (size_t at = 0; at + kLookupCardChars <= text->size(); at += kLookupCardChars)
        if (LookupAxisOf(CardKeyword(&(*text)[at]), "CQDIS") > 0 && SaysLookup(&(*text)[at]))
            return "lookup tables as sequent distortions (CQDIS) are not read";
    for (const LookupKind *kind : {&kDetector, &kPrior}) {
        WcsAxisTable *axes = kind == &kDetector ? out->detector : out->prior;
        for (int j : LookupAxes(*text, *kind)) {
            // Stands in for an axis above 2, which has no element in axes; TakeLookupAxis refuses
            // such an axis before writing to it.
            WcsAxisTable unused;
            const std::string problem = TakeLookupAxis(text, *kind, j, given, out,
                                                       j <= 2 ? &axes[j - 1] : &unused);
            if (!problem.empty()) {
                *out = WcsLookupDistortions{};
                // Only *out is reset: cards of axes taken before the failing one stay blank in
                // text.
                return problem;
            }
        }
    }
    return "";
}

double LookupOffset(const WcsLookupDistortions &lookup, const WcsAxisTable &axis,
                    const double pixel[2]) {
    if (axis.table < 0) return 0;
    const WcsLookupTable &t = lookup.tables[static_cast<size_t>(axis.table)];
    // A table read along one axis keeps position[1] at 0, so its second weight is 0 and only the
    // first row counts.
    double position[2] = {0, 0};
    for (int k = 0; k < axis.naxes; ++k)
        position[k] = LookupTablePosition(t, k, pixel[axis.imageAxis[k]]);
    // Bilinear between the four nodes around the position; at the last node the upper
    // neighbour is the node itself.
    int low[2], high[2];
    double weight[2];
    for (int k = 0; k < 2; ++k) {
        low[k] = static_cast<int>(std::floor(position[k]));
        high[k] = low[k] + 1 < t.length[k] ? low[k] + 1 : low[k];
        weight[k] = position[k] - low[k];
    }
    // Axis 1 runs fastest: in a table 5 long, node (2, 1) is value 1 * 5 + 2 = 7.
    auto at = [&t](int i, int j) { return t.values[static_cast<size_t>(j) * t.length[0] + i]; };
    return (1 - weight[0]) * (1 - weight[1]) * at(low[0], low[1]) +
           weight[0] * (1 - weight[1]) * at(high[0], low[1]) +
           (1 - weight[0]) * weight[1] * at(low[0], high[1]) +
           weight[0] * weight[1] * at(high[0], high[1]);
}

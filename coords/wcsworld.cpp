#include "coords/wcsworld.h"

#include "coords/wcslookup.h"

#include <wcslib/dis.h>
#include <wcslib/sph.h>
#include <wcslib/wcs.h>
#include <wcslib/wcserr.h>
#include <wcslib/wcsfix.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>
#include <wcslib/wcsprintf.h>
#include <wcslib/wcstrig.h>
#include <wcslib/wcsutil.h>
// wcsmath.h's constants would shadow the core's own names in a batched build.
#undef PI
#undef D2R
#undef R2D
#undef SQRT2
#undef SQRT2INV

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// The most axes a keyword can number.
constexpr int kMostWcsAxes = 99;

struct WcsWorld {
    int nwcs;            // descriptions wcspih made (alternates included)
    struct wcsprm *all;  // wcspih's array, freed whole
    struct wcsprm *wcs;  // the primary description, set up
    WcsSummary summary;
    // Scratch of one conversion, naxis values each, in one block (malloc).
    double *pixel, *image, *world;
    // Axes of lookup tables (-TAB) read as plain axes so that the sky converts; their
    // values are unknown (0-based axis numbers).
    bool tabular[kMostWcsAxes];
    // Distortions given as lookup tables of the file, applied around wcslib's conversions.
    WcsLookupDistortions lookup;
};

namespace {

constexpr int kWcsCardChars = 80;

// wcspih's report buffer, its parser and the switch of wcslib's messages are shared by the
// whole process. Messages are on only while a header is set up: a conversion that fails
// would otherwise allocate one each time, and wcslib frees only some of them.
std::mutex setUpLock;

// Rejections that leave the description wrong: keywords of the primary description's axes
// (their names end in the axis number: CDELT1, PC1_2, PV2_1, A_2_0 ...) and these. An
// axis's error estimates and name enter no conversion: a rejected one (CRDER2 = 'nan' in
// solar archive headers) stays undefined, as astropy reads such a header.
bool DescribesPrimary(const std::string &keyword) {
    if (keyword.empty()) return false;
    for (const char *aside : {"CRDER", "CSYER", "CNAME"})
        if (keyword.compare(0, 5, aside) == 0) return false;
    if (keyword.back() >= '0' && keyword.back() <= '9') return true;
    for (const char *name : {"LONPOLE", "LATPOLE", "EQUINOX", "EPOCH", "RADESYS", "RADECSYS"})
        if (keyword == name) return true;
    return false;
}

// The first rejection in wcspih's report that concerns the primary description, as
// "KEYWORD: reason"; "" when none. The report gives each rejected card, then a line
// "  Rejected (n), reason".
std::string PrimaryRejection(const char *report) {
    std::vector<std::string> lines;
    for (const char *p = report ? report : ""; *p;) {
        const char *end = std::strchr(p, '\n');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        lines.emplace_back(p, n);
        p += n + (end ? 1 : 0);
    }
    const std::string mark = "  Rejected (";
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].compare(0, mark.size(), mark) != 0) continue;
        std::string keyword = lines[i - 1].substr(0, 8);
        while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
        if (!DescribesPrimary(keyword)) continue;
        const size_t comma = lines[i].find(", ");
        return keyword + ": " +
               (comma == std::string::npos ? lines[i] : lines[i].substr(comma + 2));
    }
    return "";
}

std::string ErrorText(const struct wcserr *err, int status, const char *const messages[]) {
    if (err && err->msg && err->msg[0]) return err->msg;
    return messages[status];
}

// wcsset takes a singular matrix when its elimination meets no zero row at first; the
// inverse then holds infinities or NaN. The product of the two must be the unit matrix.
// A unit PC matrix has no product (wcsset itself refuses a zero CDELT then).
bool InverseIsSound(const struct linprm &lin) {
    if (!lin.piximg || !lin.imgpix) return true;
    const int n = lin.naxis;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int k = 0; k < n; ++k) sum += lin.piximg[i * n + k] * lin.imgpix[k * n + j];
            if (!std::isfinite(sum) || std::fabs(sum - (i == j ? 1.0 : 0.0)) > 1e-6) return false;
        }
    }
    return true;
}

int16_t FrameOf(const struct wcsprm *wcs) {
    if (wcs->lng < 0 || wcs->lat < 0) return kFrameNone;
    const char *type = wcs->lngtyp;
    if (std::strcmp(type, "RA") == 0) return kFrameEquatorial;
    if (std::strcmp(type, "GLON") == 0) return kFrameGalactic;
    if (std::strcmp(type, "ELON") == 0) return kFrameEcliptic;
    if (std::strcmp(type, "HPLN") == 0) return kFrameHelioprojective;
    return kFrameOther;
}

float EquinoxOf(const struct wcsprm *wcs, int16_t frame) {
    const bool given = !undefined(wcs->equinox) && std::isfinite(wcs->equinox);
    if (frame == kFrameEcliptic) return given ? static_cast<float>(wcs->equinox) : 2000.0f;
    if (frame != kFrameEquatorial) return 0;
    if (std::strcmp(wcs->radesys, "ICRS") == 0) return 2000.0f;
    if (given) return static_cast<float>(wcs->equinox);
    return std::strncmp(wcs->radesys, "FK4", 3) == 0 ? 1950.0f : 2000.0f;
}

// The distortion's name on the celestial axes (wcsset turns TPV into TAN and a sequent
// distortion named TPV).
void DistortionOf(const struct wcsprm *wcs, char name[4]) {
    name[0] = '\0';
    for (const struct disprm *dis : {wcs->lin.dispre, wcs->lin.disseq}) {
        if (!dis || !dis->dtype) continue;
        for (int i = 0; i < wcs->naxis; ++i) {
            if (dis->dtype[i][0] == '\0') continue;
            std::snprintf(name, 4, "%s", dis->dtype[i]);
            return;
        }
    }
}

void FillSummary(WcsWorld *w) {
    const struct wcsprm *wcs = w->wcs;
    WcsSummary &s = w->summary;
    s.naxis = wcs->naxis;
    s.frame = FrameOf(wcs);
    s.lng = s.frame == kFrameNone ? -1 : wcs->lng;
    s.lat = s.frame == kFrameNone ? -1 : wcs->lat;
    s.lngRef = s.lng >= 0 ? wcs->crval[s.lng] : 0;
    s.latRef = s.lat >= 0 ? wcs->crval[s.lat] : 0;
    s.equinox = EquinoxOf(wcs, s.frame);
    std::snprintf(s.projection, sizeof s.projection, "%s",
                  s.frame == kFrameNone ? "" : wcs->cel.prj.code);
    DistortionOf(wcs, s.distortion);
}

// Some surveys convert SCAMP's distortion (which it writes as PVi_m on a TAN axis) to SIP
// and leave the PV cards behind; wcsset refuses the pair. The PV cards go when SIP is there
// and they hold no radial term (m = 3, 11, 23 or 39 below the highest m of their axis),
// as astropy reads such headers.
void DropScampLeftovers(struct wcsprm *wcs) {
    bool sip = false;
    for (int i = 0; i < wcs->naxis; ++i) {
        const size_t n = std::strlen(wcs->ctype[i]);
        sip = sip || (n >= 4 && std::strcmp(wcs->ctype[i] + n - 4, "-SIP") == 0);
    }
    if (!sip || wcs->npv == 0) return;
    for (int k = 0; k < wcs->npv; ++k) {
        int highest = 0;
        for (int j = 0; j < wcs->npv; ++j)
            if (wcs->pv[j].i == wcs->pv[k].i && wcs->pv[j].m > highest) highest = wcs->pv[j].m;
        const int m = wcs->pv[k].m;
        if ((m == 3 || m == 11 || m == 23 || m == 39) && m < highest) return;
    }
    wcs->npv = 0;
    wcs->flag = 0;
}

// Drops the messages a set-up left, reason taken: later failures leave none.
void ClearMessages(struct wcsprm *wcs) {
    wcserr_clear(&wcs->err);
    wcserr_clear(&wcs->lin.err);
    wcserr_clear(&wcs->cel.err);
    wcserr_clear(&wcs->cel.prj.err);
    wcserr_clear(&wcs->spc.err);
    for (struct disprm *dis : {wcs->lin.dispre, wcs->lin.disseq})
        if (dis) wcserr_clear(&dis->err);
}

// The translations astropy makes too (wcsfix's but for malformed cylindrical ones): CD
// diagonals, dates, observatory, units, AIPS spectral types. One at a time, each message
// dropped at once: wcsfixi and wcsset leave earlier ones allocated. A failure comes back
// from wcsset. wcsset reads the AIPS celestial types (NCP, GLS) itself; celfix, which
// rewrites them for a header to be written, leaks the matrices of its own set-up.
void Translate(struct wcsprm *wcs) {
    cdfix(wcs);
    wcserr_clear(&wcs->err);
    datfix(wcs);
    wcserr_clear(&wcs->err);
    obsfix(0, wcs);
    wcserr_clear(&wcs->err);
    unitfix(0, wcs);
    wcserr_clear(&wcs->err);
    spcfix(wcs);
    wcserr_clear(&wcs->err);
}

// Steps of MakeWcsWorld after parsing: the checks wcsset leaves to its caller, then set-up.
int16_t SetUp(WcsWorld *w, std::string *reason) {
    struct wcsprm *wcs = w->wcs;
    if (wcs->ntab > 0) {
        *reason = "coordinate lookup tables (-TAB) are not read";
        return kWcsRefused;
    }
    DropScampLeftovers(wcs);
    Translate(wcs);
    const int status = wcsset(wcs);
    if (status != 0) {
        *reason = ErrorText(wcs->err, status, wcs_errmsg);
        return status == WCSERR_MEMORY ? kWcsNoMemory : kWcsRefused;
    }
    if (!InverseIsSound(wcs->lin)) {
        *reason = "Linear transformation matrix is singular";
        return kWcsRefused;
    }
    const size_t n = static_cast<size_t>(wcs->naxis);
    w->pixel = static_cast<double *>(std::calloc(3 * n, sizeof(double)));
    if (!w->pixel) return kWcsNoMemory;
    w->image = w->pixel + n;
    w->world = w->image + n;
    FillSummary(w);
    return kWcsGood;
}

// A card whose value opens a string it never closes ('' is a quote inside one). wcspih
// reads such a string on into the next cards and past its buffer.
bool UnclosedString(const char *card) {
    int i = 10;
    while (i < kWcsCardChars && card[i] == ' ') ++i;
    if (i == kWcsCardChars || card[i] != '\'') return false;
    for (++i; i < kWcsCardChars; ++i) {
        if (card[i] != '\'') continue;
        if (i + 1 < kWcsCardChars && card[i + 1] == '\'') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// What wcspih is given of the header: END, and value cards of a well-formed keyword (upper
// case letters, digits, '-' and '_', blanks after it only) with "= " in columns 9 and 10
// and no unclosed string. wcspih follows other cards into its error paths and crashes on
// some (a SIP coefficient's name without its "= "); none of them carries a value.
bool WellFormed(const char *card) {
    if (std::strncmp(card, "END     ", 8) == 0) return true;
    if (card[8] != '=' || card[9] != ' ') return false;
    bool blanks = false;
    for (int i = 0; i < 8; ++i) {
        const char c = card[i];
        const bool name = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (c == ' ') blanks = true;
        else if (!name || blanks) return false;
    }
    return card[0] != ' ' && !UnclosedString(card);
}

std::string Keyword(const char *card) {
    std::string key(card, 8);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// A SIP coefficient: A_p_q, B_p_q, AP_p_q or BP_p_q, or A_DMAX, B_DMAX.
bool SipCoefficient(const std::string &key) {
    size_t at = 0;
    if (key.compare(0, 2, "A_") == 0 || key.compare(0, 2, "B_") == 0) at = 2;
    else if (key.compare(0, 3, "AP_") == 0 || key.compare(0, 3, "BP_") == 0) at = 3;
    else return false;
    if (key.compare(at, std::string::npos, "DMAX") == 0) return true;
    const size_t bar = key.find('_', at);
    if (bar == std::string::npos || bar == at || bar + 1 == key.size()) return false;
    for (size_t i = at; i < key.size(); ++i)
        if (i != bar && (key[i] < '0' || key[i] > '9')) return false;
    return true;
}

// A value that is one number and nothing but a comment after it.
bool PlainNumber(const char *card) {
    char value[kWcsCardChars];
    std::memcpy(value, card + 10, kWcsCardChars - 10);
    value[kWcsCardChars - 10] = '\0';
    char *end = nullptr;
    std::strtod(value, &end);
    if (end == value) return false;
    while (*end == ' ') ++end;
    return *end == '\0' || *end == '/';
}

// A DSS plate keyword. A complete plate solution takes the classic path; wcspih's own
// translation of one crashes on an incomplete set, so these never reach it.
bool PlateKeyword(const std::string &key) {
    for (const char *name : {"CNPIX1", "CNPIX2", "PLTRAH", "PLTRAM", "PLTRAS", "PLTDECSN",
                             "PLTDECD", "PLTDECM", "PLTDECS", "XPIXELSZ", "YPIXELSZ", "PLTSCALE"})
        if (key == name) return true;
    for (const char *prefix : {"PPO", "AMDX", "AMDY"}) {
        const size_t n = std::strlen(prefix);
        if (key.size() > n && key.compare(0, n, prefix) == 0 &&
            key.find_first_not_of("0123456789", n) == std::string::npos)
            return true;
    }
    return false;
}

bool SipOrder(const std::string &key) {
    return key == "A_ORDER" || key == "B_ORDER" || key == "AP_ORDER" || key == "BP_ORDER";
}

// The header text as wcspih is given it. It reads printable ASCII only; a card that is not
// WellFormed reads as not there; a SIP coefficient goes unless an axis type ends in "-SIP"
// and its value is a plain number, a SIP order unless it is a number (wcspih crashes on
// those it cannot read), and every PlateKeyword.
std::string CleanHeader(const char *cards, int32_t cardCount) {
    std::string text(cards, static_cast<size_t>(cardCount) * kWcsCardChars);
    for (char &c : text)
        if (c < 0x20 || c > 0x7e) c = ' ';
    bool sip = false;
    for (size_t at = 0; at < text.size(); at += kWcsCardChars) {
        if (!WellFormed(&text[at])) {
            text.replace(at, kWcsCardChars, kWcsCardChars, ' ');
            continue;
        }
        const std::string key = Keyword(&text[at]);
        const bool ctype = key.size() > 5 && key.compare(0, 5, "CTYPE") == 0 &&
                           key.find_first_not_of("0123456789", 5) == std::string::npos;
        if (ctype &&
            text.compare(at + 10, kWcsCardChars - 10, std::string(kWcsCardChars - 10, ' ')) != 0)
            sip = sip ||
                  text.substr(at + 10, kWcsCardChars - 10).find("-SIP'") != std::string::npos;
    }
    for (size_t at = 0; at < text.size(); at += kWcsCardChars) {
        const std::string key = Keyword(&text[at]);
        const bool number = PlainNumber(&text[at]);
        if ((SipCoefficient(key) && (!sip || !number)) || (SipOrder(key) && !number) ||
            PlateKeyword(key))
            text.replace(at, kWcsCardChars, kWcsCardChars, ' ');
    }
    return text;
}

// The quoted value of a card ("" when it has none), blanks kept.
std::string QuotedValue(const char *card) {
    const std::string value(card + 10, kWcsCardChars - 10);
    const size_t open = value.find('\'');
    const size_t close = open == std::string::npos ? open : value.find('\'', open + 1);
    return close == std::string::npos ? "" : value.substr(open + 1, close - open - 1);
}

// The axis number of a primary CTYPEn card, 0 for any other card.
int CtypeAxis(const std::string &key) {
    if (key.size() < 6 || key.size() > 7 || key.compare(0, 5, "CTYPE") != 0 ||
        key.find_first_not_of("0123456789", 5) != std::string::npos)
        return 0;
    return std::atoi(key.c_str() + 5);
}

// The four characters of an axis type before its algorithm code, trailing '-' dropped.
std::string AxisKind(const std::string &ctype) {
    std::string kind = ctype.substr(0, 4);
    while (!kind.empty() && (kind.back() == '-' || kind.back() == ' ')) kind.pop_back();
    return kind;
}

bool CelestialKind(const std::string &kind) {
    if (kind == "RA" || kind == "DEC") return true;
    return kind.size() == 4 && (kind.compare(2, 2, "LN") == 0 || kind.compare(2, 2, "LT") == 0);
}

// The tables of a -TAB axis live in a binary table extension, which is not read. When the
// header has a celestial pair on other axes, each tabular axis that is not celestial is
// given to wcslib as a plain axis of its kind ('TIME-TAB' as 'TIME'), and marked in
// tabular[]: the sky converts, the tabular axis's values are unknown. Otherwise the text
// stays as it is, and wcslib's set-up refuses the tables.
void SetTabularAxesAside(std::string *text, bool tabular[kMostWcsAxes]) {
    bool sky = false;
    std::vector<size_t> tables;
    for (size_t at = 0; at < text->size(); at += kWcsCardChars) {
        if (CtypeAxis(Keyword(&(*text)[at])) == 0) continue;
        const std::string ctype = QuotedValue(&(*text)[at]);
        const bool table = ctype.size() >= 8 && ctype.compare(4, 4, "-TAB") == 0;
        if (table && !CelestialKind(AxisKind(ctype))) tables.push_back(at);
        else if (!table && CelestialKind(AxisKind(ctype))) sky = true;
    }
    if (!sky) return;
    for (size_t at : tables) {
        const std::string key = Keyword(&(*text)[at]);
        const int axis = CtypeAxis(key);
        if (axis < 1 || axis > kMostWcsAxes) continue;
        char card[kWcsCardChars + 1];
        std::snprintf(card, sizeof card, "%-8s= '%-8s'%-*s", key.c_str(),
                      AxisKind(QuotedValue(&(*text)[at])).c_str(), kWcsCardChars - 20, "");
        text->replace(at, kWcsCardChars, card, kWcsCardChars);
        tabular[axis - 1] = true;
    }
}

// wcslib sizes its matrices by NAXIS or WCSAXES, squared: more axes than a keyword can
// number (99) are refused before they reach it.
bool TooManyAxes(const std::string &text) {
    for (size_t at = 0; at < text.size(); at += kWcsCardChars) {
        const std::string key = Keyword(&text[at]);
        if (key != "NAXIS" && key.compare(0, 7, "WCSAXES") != 0) continue;
        if (std::strtol(text.c_str() + at + 10, nullptr, 10) > kMostWcsAxes) return true;
    }
    return false;
}

int16_t Parse(const char *cards, int32_t cardCount, const std::vector<WcsLookupTable> &tables,
              WcsWorld *w, std::string *reason) {
    std::string text = CleanHeader(cards, cardCount);
    if (TooManyAxes(text)) {
        *reason = "more than 99 axes";
        return kWcsRefused;
    }
    // wcslib refuses a lookup-table distortion as an "Invalid parameter value": its cards
    // are taken out, and the tables applied here.
    *reason = TakeLookupDistortions(&text, tables, &w->lookup);
    if (!reason->empty()) return kWcsRefused;
    SetTabularAxesAside(&text, w->tabular);
    // The report of rejected cards goes to a stream in memory: wcslib's own buffer
    // overflows on a long report.
    char *report = nullptr;
    size_t reportSize = 0;
    FILE *stream = open_memstream(&report, &reportSize);
    if (!stream) return kWcsNoMemory;
    wcsprintf_set(stream);
    int rejected = 0;
    const int status = wcspih(&text[0], cardCount, WCSHDR_all, 2, &rejected, &w->nwcs, &w->all);
    wcsprintf_set(stderr);
    std::fclose(stream);
    const std::string rejection = PrimaryRejection(report);
    std::free(report);
    if (status != 0) {
        *reason = wcshdr_errmsg[status];
        return status == WCSHDRERR_MEMORY ? kWcsNoMemory : kWcsRefused;
    }
    int alternates[27];
    if (w->nwcs < 1 || wcsidx(w->nwcs, &w->all, alternates) != 0 || alternates[0] < 0) {
        *reason = "the header has no primary description";
        return kWcsRefused;
    }
    w->wcs = w->all + alternates[0];
    if (w->lookup.Any() && w->wcs->naxis < 2) {
        *reason = "lookup-table distortions of a description of one axis";
        return kWcsRefused;
    }
    if (!rejection.empty()) {
        *reason = "rejected " + rejection;
        return kWcsRefused;
    }
    return kWcsGood;
}

// The rotations of the frames: wcslib's Euler angles of the frame's pole in equatorial
// coordinates (longitude, colatitude), and the frame's longitude of the equator's pole.
bool EulerAngles(const WcsSummary &s, double eul[5]) {
    if (s.frame == kFrameGalactic) {
        // The galactic pole and the longitude of the north celestial pole in FK5 J2000.
        eul[0] = 192.8594812065348;
        eul[1] = 90 - 27.12825118085622;
        eul[2] = 122.9319185680026;
    } else if (s.frame == kFrameEcliptic) {
        // The mean obliquity of the ecliptic at its equinox (IAU 1976), Julian centuries
        // from J2000.
        const double t = (s.equinox - 2000.0) / 100;
        const double arcsec = 84381.448 - 46.8150 * t - 0.00059 * t * t + 0.001813 * t * t * t;
        eul[0] = 270;
        eul[1] = arcsec / 3600;
        eul[2] = 90;
    } else {
        return false;
    }
    eul[3] = cosd(eul[1]);
    eul[4] = sind(eul[1]);
    return true;
}

// wcslib's prior distortion (SIP) of the pixel coordinates in (n values) into out; a copy
// when the description has none.
void PriorDistorted(WcsWorld *w, const double in[], double out[]) {
    const int n = w->wcs->naxis;
    if (!w->wcs->lin.dispre || disp2x(w->wcs->lin.dispre, in, out) != 0)
        for (int i = 0; i < n; ++i) out[i] = in[i];
}

constexpr int kLookupRounds = 50;
constexpr double kLookupTolerance = 1e-12;  // pixels

// pixel (n values, in place) corrected by the lookup tables: the detector table at the
// pixel, then the prior table at the corrected one, added to what SIP makes of it. wcslib
// applies SIP itself, so the pixel handed on is the one SIP takes to that sum: found by
// steps, each the remaining difference (SIP moves a pixel by far less than its distance).
void ApplyLookup(WcsWorld *w, double pixel[]) {
    const WcsLookupDistortions &l = w->lookup;
    const int n = w->wcs->naxis;
    const double p[2] = {pixel[0], pixel[1]};
    std::vector<double> at(pixel, pixel + n), target(n), step(n);
    for (int j = 0; j < 2; ++j) at[j] = p[j] + LookupOffset(l, l.detector[j], p);
    const double d[2] = {at[0], at[1]};
    PriorDistorted(w, at.data(), target.data());
    for (int j = 0; j < 2; ++j) {
        const double offset = LookupOffset(l, l.prior[j], d);
        target[j] += offset;
        at[j] += offset;
    }
    for (int round = 0; round < kLookupRounds; ++round) {
        PriorDistorted(w, at.data(), step.data());
        const double dx = target[0] - step[0], dy = target[1] - step[1];
        at[0] += dx;
        at[1] += dy;
        if (!(std::fabs(dx) > kLookupTolerance || std::fabs(dy) > kLookupTolerance)) break;
    }
    pixel[0] = at[0];
    pixel[1] = at[1];
}

// The inverse of ApplyLookup, in place: the pixel whose correction gives pixel[0..1].
void RemoveLookup(WcsWorld *w, double pixel[]) {
    const WcsLookupDistortions &l = w->lookup;
    const int n = w->wcs->naxis;
    std::vector<double> at(pixel, pixel + n), target(n), step(n);
    PriorDistorted(w, at.data(), target.data());
    for (int round = 0; round < kLookupRounds; ++round) {
        PriorDistorted(w, at.data(), step.data());
        const double d[2] = {at[0], at[1]};
        const double dx = target[0] - step[0] - LookupOffset(l, l.prior[0], d);
        const double dy = target[1] - step[1] - LookupOffset(l, l.prior[1], d);
        at[0] += dx;
        at[1] += dy;
        if (!(std::fabs(dx) > kLookupTolerance || std::fabs(dy) > kLookupTolerance)) break;
    }
    const double d[2] = {at[0], at[1]};
    double p[2] = {d[0], d[1]};
    for (int round = 0; round < kLookupRounds; ++round) {
        const double q[2] = {d[0] - LookupOffset(l, l.detector[0], p),
                             d[1] - LookupOffset(l, l.detector[1], p)};
        const bool done = !(std::fabs(q[0] - p[0]) > kLookupTolerance ||
                            std::fabs(q[1] - p[1]) > kLookupTolerance);
        p[0] = q[0];
        p[1] = q[1];
        if (done) break;
    }
    pixel[0] = p[0];
    pixel[1] = p[1];
}

}  // namespace

float FrameEquinox(const WcsSummary &s) {
    if (s.frame == kFrameGalactic) return 2000.0f;
    return s.frame == kFrameEcliptic ? s.equinox : 0.0f;
}

int16_t MakeWcsWorld(const char *cards, int32_t cardCount, WcsWorld **world, std::string *reason) {
    return MakeWcsWorld(cards, cardCount, {}, world, reason);
}

int16_t MakeWcsWorld(const char *cards, int32_t cardCount,
                     const std::vector<WcsLookupTable> &tables, WcsWorld **world,
                     std::string *reason) {
    *world = nullptr;
    reason->clear();
    if (!cards || cardCount < 1) {
        *reason = "the header has no cards";
        return kWcsRefused;
    }
    WcsWorld *w = new (std::nothrow) WcsWorld{};
    if (!w) return kWcsNoMemory;
    int16_t status = kWcsGood;
    {
        std::lock_guard<std::mutex> hold(setUpLock);
        wcserr_enable(1);
        status = Parse(cards, cardCount, tables, w, reason);
        if (status == kWcsGood) status = SetUp(w, reason);
        w->summary.lookupTables = w->lookup.Any();
        if (w->wcs) ClearMessages(w->wcs);
        wcserr_enable(0);
    }
    if (status != kWcsGood) {
        KillWcsWorld(w);
        return status;
    }
    *world = w;
    return kWcsGood;
}

void KillWcsWorld(WcsWorld *world) {
    if (!world) return;
    if (world->all) wcsvfree(&world->nwcs, &world->all);
    std::free(world->pixel);
    delete world;
}

const WcsSummary *WcsSummaryOf(const WcsWorld *world) { return &world->summary; }

int16_t WcsPixelToWorld(WcsWorld *w, const double pixel[], int32_t count, double out[]) {
    const int n = w->wcs->naxis;
    for (int i = 0; i < n; ++i) w->pixel[i] = i < count ? pixel[i] : w->wcs->crpix[i];
    if (w->lookup.Any()) ApplyLookup(w, w->pixel);
    double phi = 0, theta = 0;
    int stat = 0;
    const int status = wcsp2s(w->wcs, 1, n, w->pixel, w->image, &phi, &theta, w->world, &stat);
    int16_t result = status == 0 ? kWcsGood : kWcsOutside;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = i < n ? w->world[i] : 0;
        if (i < n && w->tabular[i]) out[i] = std::numeric_limits<double>::quiet_NaN();
        else if (!std::isfinite(out[i])) result = kWcsOutside;
    }
    return result;
}

int16_t WcsSkyToPixel(WcsWorld *w, double lng, double lat, double pixel[], int32_t count) {
    const WcsSummary &s = w->summary;
    for (int32_t i = 0; i < count; ++i) pixel[i] = 0;
    if (s.lng < 0 || s.lat < 0 || !std::isfinite(lng) || !std::isfinite(lat)) return kWcsOutside;
    const int n = w->wcs->naxis;
    for (int i = 0; i < n; ++i) w->world[i] = w->wcs->crval[i];
    w->world[s.lng] = lng;
    w->world[s.lat] = lat;
    double phi = 0, theta = 0;
    int stat = 0;
    const int status = wcss2p(w->wcs, 1, n, w->world, &phi, &theta, w->image, w->pixel, &stat);
    if (status == 0 && w->lookup.Any()) RemoveLookup(w, w->pixel);
    int16_t result = status == 0 ? kWcsGood : kWcsOutside;
    for (int32_t i = 0; i < count && i < n; ++i) {
        pixel[i] = w->pixel[i];
        if (!std::isfinite(pixel[i])) result = kWcsOutside;
    }
    if (result != kWcsGood)
        for (int32_t i = 0; i < count; ++i) pixel[i] = 0;
    return result;
}

float FrameToEquatorial(const WcsSummary &summary, double *lng, double *lat) {
    double eul[5];
    if (!EulerAngles(summary, eul)) return 0;
    double ra = 0, dec = 0;
    sphx2s(eul, 1, 1, 1, 1, lng, lat, &ra, &dec);
    *lng = ra;
    *lat = dec;
    return FrameEquinox(summary);
}

float EquatorialToFrame(const WcsSummary &summary, double *ra, double *dec) {
    double eul[5];
    if (!EulerAngles(summary, eul)) return 0;
    double lng = 0, lat = 0;
    sphs2x(eul, 1, 1, 1, 1, ra, dec, &lng, &lat);
    *ra = lng;
    *dec = lat;
    return FrameEquinox(summary);
}

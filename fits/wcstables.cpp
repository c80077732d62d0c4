/*
 * Finds a file's named lookup tables in one walk over its HDUs, then reads them. The walk only
 * notes each match's header, and the data are read after it has ended, in the order of the names
 * rather than of the file. A table that fails does not stop the others; the first failure alone is
 * reported. For a gzip source all reads go through the one shared reader, which must be open on
 * that file before the walk starts.
 */
#include "fits/wcstables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/platform.h"

namespace {

struct FoundTable {
    HduInfo info;
    std::string cards;
    bool found = false;
};

// State of one walk, handed to VisitTable through its context pointer. found runs parallel to
// names, and left counts the entries of found not yet filled.
struct TableSearch {
    const std::vector<WcsTableName> *names;
    std::vector<FoundTable> found;
    size_t left;
};

// Returns true to go on walking, false once every name is matched, so the rest of the file is not
// visited.
bool VisitTable(const HduInfo &info, const std::string &cards, void *context) {
    TableSearch &s = *static_cast<TableSearch *>(context);
    if (info.type != kHduImage) return true;
    // An EXTVER of 0 counts as 1, the FITS default for a header without that keyword.
    const int32_t extver = info.extver == 0 ? 1 : info.extver;
    for (size_t i = 0; i < s.names->size(); ++i) {
        const WcsTableName &n = (*s.names)[i];
        // The first HDU that fits a name keeps it; later duplicates are passed over. The loop goes
        // on after a match, so a name listed twice gets both entries from the same HDU.
        if (s.found[i].found || info.extname != n.extname || extver != n.extver) continue;
        s.found[i] = {info, cards, true};
        --s.left;
    }
    return s.left > 0;
}

// A real keyword of the table's header; fallback when absent or not a number.
double TableNumber(const std::string &cards, const std::string &keyword, double fallback) {
    for (size_t at = 0; at + 80 <= cards.size(); at += 80) {
        // The first card with the keyword decides: if its value is no finite number the fallback
        // is returned, even when a later card repeats the keyword.
        if (CardKeyword(&cards[at]) != keyword) continue;
        const std::string value = CardValue(&cards[at]);
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        return end != value.c_str() && std::isfinite(v) ? v : fallback;
    }
    return fallback;
}

// bytes of the source's uncompressed stream from offset into out.
bool ReadBytes(const HduSource &source, int64_t offset, std::vector<unsigned char> *out) {
    if (source.gzip) {
        if (GzSeek(offset) != 0) return false;
        size_t done = 0;
        while (done < out->size()) {
            int32_t count = static_cast<int32_t>(std::min<size_t>(out->size() - done, 1 << 20));
            const int32_t asked = count;
            const int16_t rc = GzRead(&count, out->data() + done);
            // Code 1 with the count untouched means the stream had already ended. With a smaller
            // count it is a partial delivery, which is kept: if 16384 bytes are wanted and 16000
            // arrive, the next round asks for 384 and fails here.
            if (rc < 0 || (rc == 1 && count == asked) || count <= 0) return false;
            done += static_cast<size_t>(count);
        }
        return true;
    }
    if (FileSeek(source.fileSlot, offset) != 1) return false;
    return FileRead(source.fileSlot, out->data(), static_cast<int64_t>(out->size())) ==
           static_cast<int64_t>(out->size());
}

// Big-endian IEEE floats of bitpix -32 or -64 to doubles.
double ValueAt(const unsigned char *p, int32_t bitpix) {
    if (bitpix == -32) {
        // The bits are assembled by value, so the host's byte order does not matter: 3F 80 00 00
        // becomes 0x3F800000, copied unconverted into a float as 1.0.
        const uint32_t u = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = u << 8 | p[i];
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// One found table's header and data, or the reason it cannot be read.
std::string ReadTable(const HduSource &source, const FoundTable &f, WcsLookupTable *t) {
    const HduInfo &info = f.info;
    if (info.bitpix != -32 && info.bitpix != -64)
        return Format("BITPIX %d (floats are read)", info.bitpix);
    if (info.naxis < 1 || info.naxis > 2) return Format("%d axes (1 or 2 are read)", info.naxis);
    t->length[0] = static_cast<int32_t>(info.axes[0]);
    t->length[1] = info.naxis > 1 ? static_cast<int32_t>(info.axes[1]) : 1;
    const int64_t count = info.axes[0] * (info.naxis > 1 ? info.axes[1] : 1);
    // This bounds the buffers below: 4194304 values of 8 bytes are 32 MiB. A table of 65 x 33
    // floats has 2145 values and takes 8580 bytes.
    if (info.axes[0] > kMostLookupValues || count < 1 || count > kMostLookupValues)
        return Format("%lld values (at most %lld are read)", static_cast<long long>(count),
                      static_cast<long long>(kMostLookupValues));
    const int size = info.bitpix == -32 ? 4 : 8;
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * size);
    if (!ReadBytes(source, info.dataStart, &bytes)) return "its data cannot be read";
    const double scale = TableNumber(f.cards, "BSCALE", 1), zero = TableNumber(f.cards, "BZERO", 0);
    t->values.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < t->values.size(); ++i)
        t->values[i] = ValueAt(&bytes[i * size], info.bitpix) * scale + zero;
    // Both axes are filled even for a table of one axis, whose second length is 1; absent keywords
    // leave 0, 0 and 1.
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k + 1);
        t->crpix[k] = TableNumber(f.cards, "CRPIX" + n, 0);
        t->crval[k] = TableNumber(f.cards, "CRVAL" + n, 0);
        t->cdelt[k] = TableNumber(f.cards, "CDELT" + n, 1);
    }
    return "";
}

}  // namespace

void ReadLookupTables(const HduSource &source, const std::string &fileName,
                      const std::vector<WcsTableName> &names, std::vector<WcsLookupTable> *tables,
                      std::string *problem) {
    tables->clear();
    problem->clear();
    if (names.empty()) return;
    TableSearch search{&names, std::vector<FoundTable>(names.size()), names.size()};
    std::string walk;
    WalkHdus(source, fileName, 0, 0, VisitTable, &search, &walk);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = names[i].extname + " " + std::to_string(names[i].extver);
        // A walk that broke off gives its message as the reason for each name it had not reached;
        // tables found before that are still read.
        std::string why = walk.empty() ? "no such HDU" : walk;
        WcsLookupTable t;
        t.extname = names[i].extname;
        t.extver = names[i].extver;
        if (search.found[i].found) why = ReadTable(source, search.found[i], &t);
        // Failed tables leave no gap, so an index into tables need not match names; extname and
        // extver identify each one.
        if (why.empty()) tables->push_back(t);
        else if (problem->empty())
            *problem = Format("table %s of %s: %s", name.c_str(), fileName.c_str(), why.c_str());
    }
}

void ReadLookupTablesOf(const FString *file, bool gzip, const std::vector<WcsTableName> &names,
                        std::vector<WcsLookupTable> *tables, std::string *problem) {
    tables->clear();
    const std::string name = FStringText(file);
    HduSource source;
    source.fileSlot = FileOpenRead(file);
    if (source.fileSlot == 0) {
        *problem = Format("%s cannot be opened again for its tables", name.c_str());
        return;
    }
    source.gzip = gzip;
    // The file's length on disk says nothing about the uncompressed stream that offsets refer to,
    // so a gzip source gets -1.
    source.fileBytes = gzip ? -1 : FileLength(source.fileSlot);
    if (!gzip || GzOpen(source.fileSlot) == 0)
        ReadLookupTables(source, name, names, tables, problem);
    else *problem = Format("%s cannot be decompressed for its tables", name.c_str());
    // The reader would stay attached to a slot closed here; the pixels open it afresh.
    if (gzip) GzClose();
    FileClose(source.fileSlot);
}

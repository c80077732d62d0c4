/*
 * Decodes ranges of the gzip stream's output without moving the reader. GzApartOpen decides
 * whether that is possible and lends out the reader's restart points, and GzApartStarts tells
 * where a range can be split. Each GzApartReader then keeps its own decoder, input buffer and file
 * offset, going from Read through Stand, when it must reposition, to Decode.
 */
#include "pixels/gzapart.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pixels/gzstate.h"

namespace {

constexpr size_t kApartInput = 64 * 1024;
constexpr int64_t kApartSkip = 32 * 1024;  // bytes decoded at a time on the way to a position

// The first point whose output offset lies past pos.
std::vector<GzPoint>::const_iterator PointAfter(const std::vector<GzPoint> &points, int64_t pos) {
    return std::upper_bound(points.begin(), points.end(), pos,
                            [](int64_t v, const GzPoint &p) { return v < p.at.out; });
}

}  // namespace

bool GzApartOpen(const FString *name, int64_t from, int64_t to, GzApartSource *source) {
    const gz::Reader &g = gz::g;
    if (!name || !g.fileName || g.failed || g.checkCode || !g.sound || !g.primary ||
        !g.primary->ReadsAhead() || from < 0 || to <= from || g.furthest < to)
        return false;
    if (std::strcmp(FStringText(name), FStringText(g.fileName)) != 0) return false;
    // Stand resumes at the last point at or before a position, so the check begins one point
    // before from. With points at 100, 200 and 300, from 250 and to 300, only 200 is examined.
    auto first = PointAfter(g.points, from);
    if (first != g.points.begin()) --first;
    for (auto p = first; p != g.points.end() && p->at.out < to; ++p)
        if (p->byFallback) return false;
    source->points = &g.points;
    source->streamStart = g.streamStart;
    return true;
}

// The search is strict, so a point exactly at from is left out: points 100, 200 and 300 with from
// 100 and to 300 give just 200.
std::vector<int64_t> GzApartStarts(const GzApartSource &source, int64_t from, int64_t to) {
    std::vector<int64_t> starts;
    for (auto p = PointAfter(*source.points, from); p != source.points->end() && p->at.out < to;
         ++p)
        starts.push_back(p->at.out);
    return starts;
}

void GzApartCount(int64_t bytes) { gz::g.decoded += bytes; }

GzApartReader::GzApartReader(const GzApartSource &source) : source_(source) {}

GzApartReader::~GzApartReader() = default;

bool GzApartReader::Read(int64_t pos, uint8_t *out, int64_t n) {
    // After a failure outPos_ is -1, which matches no valid pos, so the next read repositions
    // first.
    if (pos != outPos_ && !Stand(pos)) return false;
    return Decode(out, n);
}

// The decoder at pos: resumed at the last point at or before it (or at the stream's start)
// and on through the bytes before pos.
bool GzApartReader::Stand(int64_t pos) {
    outPos_ = -1;
    // Buffered input belongs to the old file offset; dropping it makes the decoder ask for bytes
    // from the new inPos_.
    next_ = have_ = 0;
    if (!decoder_) decoder_ = MakeInflater();
    if (!decoder_) return false;
    auto after = PointAfter(*source_.points, pos);
    int64_t at = 0;
    if (after == source_.points->begin()) {
        if (!decoder_->Start()) return false;
        inPos_ = source_.streamStart;
    } else {
        const GzPoint &p = *(after - 1);
        if (p.byFallback || !decoder_->Resume(p.at)) return false;
        inPos_ = p.at.in;
        at = p.at.out;
    }
    outPos_ = at;
    std::vector<uint8_t> skip;
    // Decode advances outPos_. From a point at 30000 to pos 100000 it skips 32768, 32768 and 4464
    // bytes.
    while (outPos_ < pos) {
        try {
            skip.resize(static_cast<size_t>(kApartSkip));
        } catch (const std::bad_alloc &) {
            return false;
        }
        if (!Decode(skip.data(), std::min(kApartSkip, pos - outPos_))) return false;
    }
    return true;
}

// The next n bytes into out; false (standing nowhere) when they cannot be had.
bool GzApartReader::Decode(uint8_t *out, int64_t n) {
    if (input_.empty()) {
        try {
            input_.resize(kApartInput);
        } catch (const std::bad_alloc &) {
            outPos_ = -1;
            return false;
        }
    }
    int64_t made = 0;
    while (made < n) {
        size_t used = 0, given = 0;
        Inflater::Result r = decoder_->Decode(input_.data() + next_, have_ - next_, out + made,
                                              static_cast<size_t>(n - made), &used, &given);
        next_ += used;
        made += static_cast<int64_t>(given);
        if (r == Inflater::kNeedInput) {
            if (!GzRefillInput(source_.fd, &input_, &inPos_, &next_, &have_)) break;
        } else if (r == Inflater::kBad || r == Inflater::kNoMemory ||
                   (r == Inflater::kStreamEnd && made < n)) {
            break;
        }
    }
    // Bytes of a failed request count too, but the position is given up.
    decoded_ += made;
    outPos_ = made == n ? outPos_ + n : -1;
    return made == n;
}

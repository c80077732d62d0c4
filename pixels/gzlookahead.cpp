#include "pixels/gzlookahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr size_t kLookInput = 64 * 1024;

}  // namespace

bool GzLookahead::Begin(Start s) {
    Cancel();
    s_ = std::move(s);
    ok_ = false;
    stop_ = false;
    points_.clear();
    try {
        data_.resize(static_cast<size_t>(s_.bytes));
        worker_ = std::thread(&GzLookahead::Run, this);
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    if (worker_.joinable()) return true;
    close(s_.fd);
    s_.decoder.reset();
    return false;
}

bool GzLookahead::Finish() {
    if (worker_.joinable()) worker_.join();
    return ok_;
}

void GzLookahead::Cancel() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    ok_ = false;
    s_.decoder.reset();
    points_.clear();
    std::vector<uint8_t>().swap(data_);
}

// Decodes the stretch, keeping a point wherever the last lies far enough behind; stops
// short (ok_ false) at a fault, the end of a member or of the file before the stretch's
// end. A member that ends with the stretch leaves its decoder at the end, where the reader
// goes on to the trailer as after its own decoding.
void GzLookahead::Run() {
    Inflater *d = s_.decoder.get();
    std::vector<uint8_t> input(kLookInput);
    size_t have = std::min(s_.in.size(), input.size()), next = 0;
    std::copy(s_.in.begin(), s_.in.begin() + static_cast<std::ptrdiff_t>(have), input.begin());
    int64_t fileNext = s_.inPos + static_cast<int64_t>(have), made = 0;
    uint32_t crc = s_.crc;
    bool ended = false;
    while (made < s_.bytes && !stop_) {
        size_t used = 0, got = 0;
        Inflater::Result r = d->Decode(input.data() + next, have - next, data_.data() + made,
                                       static_cast<size_t>(s_.bytes - made), &used, &got);
        if (used > 0) lastByte_ = input[next + used - 1];
        next += used;
        s_.inPos += static_cast<int64_t>(used);
        crc = StreamCrc32(crc, data_.data() + made, got);
        made += static_cast<int64_t>(got);
        const int64_t out = s_.from + made;
        if ((r == Inflater::kMoved || r == Inflater::kBlockEnd) && d->CanSave() &&
            out - s_.lastPoint >= s_.pointSpacing * static_cast<int64_t>(d->StateSize())) {
            GzPoint p;
            p.at.out = out;
            p.at.in = s_.inPos;
            p.at.lastByte = lastByte_;
            p.crc = crc;
            p.memberOut = s_.memberOut;
            if (d->Save(&p.at)) {
                s_.lastPoint = out;
                points_.push_back(std::move(p));
            }
        }
        if (r == Inflater::kNeedInput) {
            if (next < have) break;
            ssize_t n;
            do {
                n = pread(s_.fd, input.data(), input.size(), static_cast<off_t>(fileNext));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) break;
            fileNext += n;
            next = 0;
            have = static_cast<size_t>(n);
        } else if (r == Inflater::kBad || r == Inflater::kNoMemory ||
                   (r == Inflater::kStreamEnd && made < s_.bytes)) {
            ended = true;  // the reader meets a member's end or a fault itself
            break;
        }
    }
    close(s_.fd);
    left_.assign(input.begin() + static_cast<std::ptrdiff_t>(next),
                 input.begin() + static_cast<std::ptrdiff_t>(have));
    crc_ = crc;
    ok_ = made == s_.bytes && !stop_ && !ended;
}

#include "pixels/gzlookahead.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr size_t kLookInput = 64 * 1024;

}  // namespace

bool GzLookahead::Begin(Start s) {
    Cancel();
    s_ = std::move(s);
    next_ = s_.from;
    piece_ = s_.piece;
    stop_ = false;
    running_ = true;
    try {
        input_.resize(kLookInput);
        spare_.reserve(kDepth + 2);  // every buffer there may be: Recycle takes no memory
        worker_ = std::thread(&GzLookahead::Run, this);
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    if (worker_.joinable()) return true;
    running_ = false;
    close(s_.fd);
    s_.decoder.reset();
    return false;
}

bool GzLookahead::Active() const {
    if (front_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || !ready_.empty();
}

bool GzLookahead::Finish() {
    if (front_) return front_->ok;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || !running_; });
    if (ready_.empty()) return false;
    front_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();  // room for the thread's next piece
    return front_->ok;
}

int64_t GzLookahead::Bytes() const { return front_ ? front_->bytes : piece_; }
std::vector<uint8_t> GzLookahead::TakeData() { return std::move(front_->data); }
std::unique_ptr<Inflater> GzLookahead::TakeDecoder() { return std::move(front_->decoder); }
int64_t GzLookahead::InPos() const { return front_->inPos; }
const std::vector<uint8_t> &GzLookahead::InputLeft() const { return front_->left; }
uint8_t GzLookahead::LastByte() const { return front_->lastByte; }
std::vector<GzPoint> &GzLookahead::Points() { return front_->points; }
uint32_t GzLookahead::Crc() const { return front_->crc; }

void GzLookahead::Pop() {
    if (!front_) return;
    next_ += front_->bytes;
    front_.reset();
}

void GzLookahead::Recycle(std::vector<uint8_t> buffer) {
    if (static_cast<int64_t>(buffer.size()) != piece_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ && spare_.size() < spare_.capacity()) spare_.push_back(std::move(buffer));
}

void GzLookahead::Cancel() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    running_ = false;
    s_.decoder.reset();
    front_.reset();
    ready_.clear();
    std::vector<std::vector<uint8_t>>().swap(spare_);
    std::vector<uint8_t>().swap(input_);
}

bool GzLookahead::NextBuffer(std::vector<uint8_t> *buffer) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || ready_.size() < size_t(kDepth); });
        if (stop_) return false;
        if (!spare_.empty()) {
            *buffer = std::move(spare_.back());
            spare_.pop_back();
            return true;
        }
    }
    try {
        buffer->resize(static_cast<size_t>(s_.piece));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Decodes the piece on from where the thread stands, keeping a point wherever the last lies
// far enough behind. True when it made every byte; *ended when the thread goes no further:
// a fault, the end of a member (with the piece or before it), or of the file. A member that
// ends with the piece leaves its decoder at the end, where the reader goes on to the
// trailer as after its own decoding.
bool GzLookahead::DecodePiece(Piece *p, bool *ended) {
    Inflater *d = s_.decoder.get();
    int64_t made = 0;
    while (made < p->bytes && !stop_) {
        size_t used = 0, got = 0;
        Inflater::Result r = d->Decode(input_.data() + inNext_, have_ - inNext_,
                                       p->data.data() + made, static_cast<size_t>(p->bytes - made),
                                       &used, &got);
        if (used > 0) lastByte_ = input_[inNext_ + used - 1];
        inNext_ += used;
        s_.inPos += static_cast<int64_t>(used);
        s_.crc = StreamCrc32(s_.crc, p->data.data() + made, got);
        made += static_cast<int64_t>(got);
        const int64_t out = p->from + made;
        if ((r == Inflater::kMoved || r == Inflater::kBlockEnd) && d->CanSave() &&
            out - s_.lastPoint >= s_.pointSpacing * static_cast<int64_t>(d->StateSize())) {
            GzPoint point;
            point.at.out = out;
            point.at.in = s_.inPos;
            point.at.lastByte = lastByte_;
            point.crc = s_.crc;
            point.memberOut = s_.memberOut;
            if (d->Save(&point.at)) {
                s_.lastPoint = out;
                p->points.push_back(std::move(point));
            }
        }
        if (r == Inflater::kNeedInput) {
            if (!GzRefillInput(s_.fd, &input_, &fileNext_, &inNext_, &have_)) break;
        } else if (r == Inflater::kBad || r == Inflater::kNoMemory || r == Inflater::kStreamEnd) {
            *ended = true;  // the reader meets a member's end or a fault itself
            break;
        }
    }
    return made == p->bytes && !stop_;
}

void GzLookahead::Hand(std::unique_ptr<Piece> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.push_back(std::move(p));
    changed_.notify_all();
}

// Piece after piece until the stretch is done, the reader stops the thread, or a piece
// comes short; each finished piece carries a copy of the decoder where it ends (the last
// one the decoder itself).
void GzLookahead::DecodePieces() {
    have_ = std::min(s_.in.size(), input_.size());
    inNext_ = 0;
    std::copy(s_.in.begin(), s_.in.begin() + static_cast<std::ptrdiff_t>(have_), input_.begin());
    fileNext_ = s_.inPos + static_cast<int64_t>(have_);
    const int64_t end = s_.from + s_.bytes;
    bool ended = false;
    for (int64_t from = s_.from; from < end && !ended && !stop_;) {
        std::unique_ptr<Piece> p(new (std::nothrow) Piece);
        if (!p || !NextBuffer(&p->data)) break;
        p->from = from;
        p->bytes = std::min(s_.piece, end - from);
        p->ok = DecodePiece(p.get(), &ended);
        from += p->bytes;
        const bool last = from >= end || ended;
        if (p->ok) p->decoder = last ? std::move(s_.decoder) : s_.decoder->Copy();
        p->ok = p->ok && p->decoder;
        p->inPos = s_.inPos;
        p->left.assign(input_.begin() + static_cast<std::ptrdiff_t>(inNext_),
                       input_.begin() + static_cast<std::ptrdiff_t>(have_));
        p->lastByte = lastByte_;
        p->crc = s_.crc;
        const bool ok = p->ok;
        Hand(std::move(p));
        if (!ok) break;
    }
}

void GzLookahead::Run() {
    try {
        DecodePieces();
    } catch (const std::bad_alloc &) {
        // The piece under way is dropped: the reader decodes from there itself.
    }
    close(s_.fd);
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
}

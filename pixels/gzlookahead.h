// pixels/gzlookahead.h: the next stretch of a gzip stream decoded by a thread of its own
// while the reader's caller works on what it read (a movie's plane, a pass's rows), on
// from where the reader's decoder stands: where no restart points lie ahead yet, the
// reader's read-ahead between them cannot help. The thread lays restart points as the
// reader would, and hands the reader its decoder where it stopped.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "pixels/gzahead.h"
#include "pixels/inflater.h"

class GzLookahead {
public:
    GzLookahead() = default;
    ~GzLookahead() { Cancel(); }
    GzLookahead(const GzLookahead &) = delete;
    GzLookahead &operator=(const GzLookahead &) = delete;

    // What the thread starts from: the decoder standing at output offset `from` (input
    // consumed up to file offset inPos), the input read but not consumed (in, at most
    // 64 KiB: the file's bytes from inPos on), the file through fd (a descriptor of its
    // own, closed when the thread ends), the member's CRC-32 before from and where its
    // data began, and where the last restart point lies with the spacing points keep.
    struct Start {
        std::unique_ptr<Inflater> decoder;
        int64_t from = 0, bytes = 0;
        int64_t inPos = 0;
        std::vector<uint8_t> in;
        int fd = -1;
        uint32_t crc = 0;
        int64_t memberOut = 0;
        int64_t lastPoint = 0, pointSpacing = 0;
    };
    // Starts the thread on `bytes` bytes; false (fd closed) when it cannot be started.
    bool Begin(Start s);
    bool Active() const { return worker_.joinable(); }
    int64_t From() const { return s_.from; }
    // Waits for the thread: true when it made every byte, which Data() then holds.
    bool Finish();
    const uint8_t *Data() const { return data_.data(); }
    int64_t Bytes() const { return s_.bytes; }
    // After Finish: the decoder where it stopped, the file offset of the next byte it
    // would consume, the input read beyond it (file bytes from there on), the last byte
    // it consumed, and the points it laid.
    std::unique_ptr<Inflater> TakeDecoder() { return std::move(s_.decoder); }
    int64_t InPos() const { return s_.inPos; }
    const std::vector<uint8_t> &InputLeft() const { return left_; }
    uint8_t LastByte() const { return lastByte_; }
    std::vector<GzPoint> &Points() { return points_; }
    uint32_t Crc() const { return crc_; }  // the member's CRC-32 before the stopping place
    std::vector<uint8_t> TakeData() { return std::move(data_); }
    // Stops the thread and drops what it made.
    void Cancel();

private:
    void Run();

    Start s_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> left_;
    std::vector<GzPoint> points_;
    uint8_t lastByte_ = 0;
    uint32_t crc_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

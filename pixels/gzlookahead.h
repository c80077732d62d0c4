// pixels/gzlookahead.h: the stream after the reader's decoder, decoded by a thread of its
// own while the reader's caller works on what it read (a movie's plane, a pass's rows), on
// from where the reader's decoder stands: where no restart points lie ahead yet, the
// reader's read-ahead between them cannot help. The thread decodes piece after piece
// without waiting for the reader, a few pieces ahead at most, lays restart points as the
// reader would, and leaves with each piece its decoder as it stood at the piece's end, for
// the reader to take over there.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pixels/gzahead.h"
#include "pixels/inflater.h"

class GzLookahead {
public:
    // The pieces the thread holds at most, finished or under way: it waits for the reader
    // before it starts another. With the one the reader takes over and the one it delivers
    // from, kDepth + 2 buffers of a piece each are held at most (4 MiB for pieces of
    // 512 KiB), and a decoder's copy (under 90 KiB with ISA-L) beside each finished piece.
    static constexpr int kDepth = 6;

    GzLookahead() = default;
    ~GzLookahead() { Cancel(); }
    GzLookahead(const GzLookahead &) = delete;
    GzLookahead &operator=(const GzLookahead &) = delete;

    // What the thread starts from: the decoder standing at output offset `from` (input
    // consumed up to file offset inPos), the input read but not consumed (in, at most
    // 64 KiB: the file's bytes from inPos on), the file through fd (a descriptor of its
    // own, closed when the thread ends), the member's CRC-32 before from and where its
    // data began, and where the last restart point lies with the spacing points keep.
    // It decodes `bytes` bytes in pieces of `piece` bytes (the last may be shorter).
    struct Start {
        std::unique_ptr<Inflater> decoder;
        int64_t from = 0, bytes = 0, piece = 0;
        int64_t inPos = 0;
        std::vector<uint8_t> in;
        int fd = -1;
        uint32_t crc = 0;
        int64_t memberOut = 0;
        int64_t lastPoint = 0, pointSpacing = 0;
    };
    // Starts the thread; false (fd closed) when it cannot be started.
    bool Begin(Start s);
    // True while a piece is to come: the thread runs or holds one not taken.
    bool Active() const;
    // The output offset where the next piece begins.
    int64_t From() const { return next_; }
    // Waits for the next piece: true when it came whole, which the calls below then
    // describe until Pop. False when the thread stopped short in it (a fault, the end of a
    // member or of the file): the reader decodes there itself.
    bool Finish();
    int64_t Bytes() const;  // the next piece's length, whole or not
    // The piece's bytes, its decoder where the piece ends, the file offset of the next
    // byte that decoder would consume, the input read beyond it (file bytes from there
    // on), the last byte it consumed, the points laid in the piece, and the member's CRC-32
    // before the piece's end.
    std::vector<uint8_t> TakeData();
    std::unique_ptr<Inflater> TakeDecoder();
    int64_t InPos() const;
    const std::vector<uint8_t> &InputLeft() const;
    uint8_t LastByte() const;
    std::vector<GzPoint> &Points();
    uint32_t Crc() const;
    // The piece taken over: the next one comes (or the thread has ended).
    void Pop();
    // A piece's buffer, delivered: the thread fills it again.
    void Recycle(std::vector<uint8_t> buffer);
    // Stops the thread and drops what it made.
    void Cancel();

private:
    // One piece, as the thread finished it.
    struct Piece {
        int64_t from = 0, bytes = 0;
        bool ok = false;
        std::vector<uint8_t> data;
        std::unique_ptr<Inflater> decoder;
        int64_t inPos = 0;
        std::vector<uint8_t> left;
        uint8_t lastByte = 0;
        uint32_t crc = 0;
        std::vector<GzPoint> points;
    };
    void Run();
    void DecodePieces();
    // The thread's steps: a buffer for the next piece, once there is room to hold it
    // (false when stopped); the piece decoded; the piece handed over.
    bool NextBuffer(std::vector<uint8_t> *buffer);
    bool DecodePiece(Piece *p, bool *ended);
    void Hand(std::unique_ptr<Piece> p);

    // The thread's own from Begin to its end: where it stands, its input and the last
    // byte it consumed.
    Start s_;
    std::vector<uint8_t> input_;
    size_t have_ = 0, inNext_ = 0;
    int64_t fileNext_ = 0;
    uint8_t lastByte_ = 0;
    // The reader's: where the next piece begins, the length of a whole piece, and the piece
    // Finish waited for.
    int64_t next_ = 0, piece_ = 0;
    std::unique_ptr<Piece> front_;
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Piece>> ready_;
    std::vector<std::vector<uint8_t>> spare_;
    bool running_ = false;  // the thread has not ended
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// The worker's side of the tile protocol: the one part of the tile store that calls cfitsio,
// built into nebulite-tiles alone (the viewer's process never maps cfitsio).
#include <sys/resource.h>

#include "pixels/tiledecoder.h"
#include "pixels/tileworker.h"
#include "platform/platform.h"

namespace {

// Address space for everything but the image's tiles: the program and its libraries, the
// gzip reader with its read-ahead threads, cfitsio's open file.
constexpr int64_t kBaseAddressSpace = int64_t{4} << 30;

// Sets the soft RLIMIT_AS to bytes (never above the hard limit), so that raising it again
// stays possible.
void LimitAddressSpace(int64_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    rlim_t want = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && want > limit.rlim_max) want = limit.rlim_max;
    limit.rlim_cur = want;
    setrlimit(RLIMIT_AS, &limit);
}

// What decoding the shape's tiles takes at most: cfitsio's tile of doubles and its
// compressed bytes, the check of a deflate tile, and a band of tiles in doubles, raw and
// as floats.
int64_t AddressSpaceFor(const TileShape &shape) {
    int64_t tile = 1, band = shape.dims.empty() ? 0 : shape.dims[0];
    for (size_t i = 0; i < shape.tiles.size(); ++i) {
        tile *= shape.tiles[i];
        if (i > 0)
            band = band > kMaxTilePixels * 64 / shape.tiles[i] ? kMaxTilePixels * 64
                                                               : band * shape.tiles[i];
    }
    return kBaseAddressSpace + 4 * 8 * tile + 20 * band;
}

bool SendReply(int fd, TileReplyKind kind, int64_t first, int64_t last, const void *payload,
               int64_t size) {
    TileReply reply;
    reply.kind = kind;
    reply.first = first;
    reply.last = last;
    reply.size = size;
    return TileSendAll(fd, &reply, sizeof reply) && (size == 0 || TileSendAll(fd, payload, size));
}

// The reason of a failure, with what the core showed meanwhile (the gzip reader's own
// words), cut to what a reply may carry.
bool SendFailure(int fd, int64_t firstRow, int64_t lastRow, std::string reason,
                 const MessageGathering &shown) {
    for (const MessageGathering::Message &m : shown.messages()) reason += "; " + m.text;
    if (static_cast<int64_t>(reason.size()) > kTileReasonBytes)
        reason.resize(static_cast<size_t>(kTileReasonBytes));
    return SendReply(fd, kTileFailedReply, firstRow, lastRow, reason.data(),
                     static_cast<int64_t>(reason.size()));
}

// The note of each band: its rows in the buffer, for the viewer to name if this process
// dies on them.
TileBandNote NoteInto(TileBuffer *buffer) {
    return [buffer](int64_t firstRow, int64_t lastRow) {
        buffer->firstRow = firstRow;
        buffer->lastRow = lastRow;
    };
}

// One kTileAskPixels, into the shared buffer. False when the viewer is gone.
bool ServePixels(int fd, TileBuffer *buffer, TileDecoder *decoder, const TileRequest &ask) {
    MessageGathering shown;
    std::string problem;
    if (ask.count > kTileChunkPixels)
        return SendFailure(fd, 0, 0, "more pixels asked for than the buffer holds", shown);
    int32_t bands = 0;
    TileBandNote note = NoteInto(buffer);
    TileBandNote counted = [&](int64_t firstRow, int64_t lastRow) {
        note(firstRow, lastRow);
        ++bands;
    };
    buffer->firstRow = buffer->lastRow = 0;
    if (TileDecoderRead(decoder, ask.first, ask.count, buffer->pixels, counted, &problem) != 0)
        return SendFailure(fd, buffer->firstRow, buffer->lastRow, problem, shown);
    TileReply reply;
    reply.kind = kTilePixelsReply;
    reply.bands = bands;
    reply.first = ask.first;
    reply.last = ask.count;
    return TileSendAll(fd, &reply, sizeof reply);
}

// One kTileAskRawData: each band's raw bytes as one reply.
bool ServeRawData(int fd, TileBuffer *buffer, TileDecoder *decoder) {
    MessageGathering shown;
    bool sent = true;
    std::string problem;
    buffer->firstRow = buffer->lastRow = 0;
    int32_t rc = TileDecoderRawData(
        decoder, NoteInto(buffer),
        [&](const uint8_t *bytes, size_t n) {
            sent = sent && SendReply(fd, kTileRawReply, buffer->firstRow, buffer->lastRow, bytes,
                                     static_cast<int64_t>(n));
            return sent;
        },
        &problem);
    if (!sent) return false;
    if (rc != 0) return SendFailure(fd, buffer->firstRow, buffer->lastRow, problem, shown);
    return SendReply(fd, kTileDoneReply, 0, 0, nullptr, 0);
}

bool SendShape(int fd, const TileShape &shape) {
    TileShapeRecord record;
    record.bitpix = shape.bitpix;
    record.naxis = static_cast<int32_t>(shape.dims.size());
    for (size_t i = 0; i < shape.dims.size() && i < kTileWorkerAxes; ++i) {
        record.dims[i] = shape.dims[i];
        record.tiles[i] = shape.tiles[i];
    }
    return SendReply(fd, kTileShapeReply, 0, 0, &record, sizeof record);
}

}  // namespace

int TileWorkerServe(int fd, TileBuffer *buffer, const TileHduPlace &tileHdu, bool limitMemory) {
    if (limitMemory) LimitAddressSpace(kBaseAddressSpace);
    TileDecoder *decoder = nullptr;
    {
        MessageGathering shown;
        std::string problem;
        decoder = MakeTileDecoder(tileHdu, &problem);
        if (!decoder) return SendFailure(fd, 0, 0, problem, shown) ? 0 : 1;
    }
    const TileShape &shape = TileDecoderShape(decoder);
    if (limitMemory) LimitAddressSpace(AddressSpaceFor(shape));
    bool going = SendShape(fd, shape);
    while (going) {
        TileRequest ask;
        if (TileReceiveAll(fd, &ask, sizeof ask, -1) != 0) break;  // the viewer is done
        if (ask.op == kTileAskPixels) going = ServePixels(fd, buffer, decoder, ask);
        else if (ask.op == kTileAskRawData) going = ServeRawData(fd, buffer, decoder);
        else going = false;
    }
    KillTileDecoder(decoder);
    return 0;
}

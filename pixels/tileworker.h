// pixels/tileworker.h: what the viewer and its tile worker (the program nebulite-tiles)
// say to each other. The worker decodes one tile-compressed HDU with cfitsio
// (pixels/tiledecoder.h) in a process of its own, so that a decoder that reads or writes
// out of bounds on corrupt tiles ends the worker and not the viewer.
//
// The worker is started with the HDU on its command line (TileWorkerArguments), a stream
// socket as descriptor kTileWorkerFd and, as kTileBufferFd, a memory file holding one
// TileBuffer that both processes map (sealed at its size by the viewer, so that the worker
// cannot shrink it under the viewer's mapping). Pixels come back through the buffer: one
// copy and two messages a request, where the socket would copy twice and the kernel's
// buffers would split the answer. It answers at once with the image's shape or a failure,
// then serves requests one at a time, in order, until the socket is closed:
//   kTileAskPixels (first, count <= kTileChunkPixels) -> kTilePixelsReply once the floats
//       are in the buffer, or kTileFailedReply with the reason;
//   kTileAskRawData -> kTileRawReply with the raw bytes of each band, then kTileDoneReply,
//       or kTileFailedReply.
// The worker writes the rows of each band into the buffer before it decodes them: when it
// dies, they name the tiles it died on. Numbers are in the host's order (both ends run on
// one machine).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/tileimage.h"

constexpr const char *kTileWorkerProgram = "nebulite-tiles";  // beside the viewer
constexpr int kTileWorkerFd = 3;
constexpr int kTileBufferFd = 4;
constexpr int kTileWorkerAxes = 9;            // axes a shape carries at most
constexpr int64_t kTileReasonBytes = 4096;    // the longest reason sent
constexpr int64_t kTileChunkPixels = 131072;  // pixels of one kTileAskPixels at most

// The shared memory file.
struct TileBuffer {
    int64_t firstRow = 0, lastRow = 0;  // the band being decoded: rows (1-based, second axis)
    float pixels[kTileChunkPixels];     // the answer of a kTileAskPixels
};

enum TileRequestOp : int32_t { kTileAskPixels = 1, kTileAskRawData = 2 };
struct TileRequest {
    int32_t op = 0;  // TileRequestOp
    int32_t unused = 0;
    int64_t first = 0;  // kTileAskPixels: the first pixel (of all planes, from 0)
    int64_t count = 0;  //   and how many
};

enum TileReplyKind : int32_t {
    kTileShapeReply = 1,   // payload: one TileShapeRecord
    kTilePixelsReply = 2,  // the buffer holds the floats of pixels first .. first + count - 1
    kTileRawReply = 3,     // payload: size raw bytes, the band of rows first .. last
    kTileDoneReply = 4,    // the raw data are all sent
    kTileFailedReply = 5,  // payload: size bytes of the reason, no terminating null; the
                           // band of rows first .. last (0 0: none yet)
};
struct TileReply {
    int32_t kind = 0;             // TileReplyKind
    int32_t bands = 0;            // kTilePixelsReply: bands of tiles decoded for the request
    int64_t first = 0, last = 0;  // as the kind says (kTilePixelsReply: first and count)
    int64_t size = 0;             // payload bytes that follow
};
struct TileShapeRecord {
    int32_t bitpix = 0, naxis = 0;
    int64_t dims[kTileWorkerAxes] = {0}, tiles[kTileWorkerAxes] = {0};
};

// The worker's command line after the program's name: path, the HDU's number, its start,
// its bytes, and "gzip" or "plain".
std::vector<std::string> TileWorkerArguments(const TileHduPlace &tileHdu);
// The HDU's place from such a command line (argv[1] ...); false when it is not one.
bool ParseTileWorkerArguments(int argc, char **argv, TileHduPlace *tileHdu);

// Writes n bytes to the socket fd (no SIGPIPE when the other end is gone). False when it
// fails.
bool TileSendAll(int fd, const void *bytes, int64_t n);
// Reads n bytes into bytes, waiting at most patienceMs for each piece that arrives (no
// limit when negative). 0 when all came; 1 at the end of the stream; 2 when the wait ran
// out; 3 when reading failed.
int TileReceiveAll(int fd, void *bytes, int64_t n, int patienceMs);

// The worker's side: decodes the HDU that tileHdu places and answers the requests read from fd until it is
// closed, pixels into buffer. limitMemory: set the process's address-space limit
// (RLIMIT_AS) to what the image's tiles need (4 GiB at least), so that an absurd allocation
// fails. Returns the program's exit status: 0 once the socket is closed, 1 when the viewer
// could not be told.
int TileWorkerServe(int fd, TileBuffer *buffer, const TileHduPlace &tileHdu, bool limitMemory);

// pixels/tileimage.h: tile-compressed images (a BINTABLE HDU with ZIMAGE = T) as the viewer
// reads them: a pixel source that decodes only the band of tile rows that the rows asked
// for touch, and the raw data for a copy. The decoding itself (cfitsio's) runs in a worker
// process (nebulite-tiles, pixels/tileworker.h), so that corrupt tiles on which cfitsio
// reads or writes out of bounds, allocates without measure or never ends stop the worker
// and give a message here, never a crash or a hang of the viewer.
//
// The worker is the program nebulite-tiles beside the running program, or the one that
// the environment variable NEBULITE_TILE_WORKER names. It gets the HDU's place on its
// command line and reads the file itself; nothing is written to disk.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pixels/pixelsource.h"

struct HduInfo;

// Where a tile-compressed HDU lies, as the worker is told it.
struct TileHduPlace {
    std::string path;      // the file
    int32_t hdu = 0;       // the HDU's number in the file (0 = the primary), for messages
    bool gzip = false;     // a gzip-compressed file, read through the gzip reader
    int64_t hduStart = 0;  // byte of the HDU's first header record (uncompressed)
    int64_t hduBytes = 0;  // its header and data, data padded to whole records
};

// The place of hdu, as the HDU walk found it, in the file at path.
TileHduPlace TileHduPlaceOf(const std::string &path, const HduInfo &hdu, bool gzip);

// A source of the HDU's pixels in physical units (ZSCALE/ZZERO, BSCALE and BZERO applied,
// the quantisation undone; null and blank pixels as BLANK_MARK; doubles limited to
// +-1e38). Null with *problem when the HDU cannot be opened as an image, the worker cannot
// be started, or it stops on the HDU.
//
// Failures of Read are shown with ErrorBox: "TileStore: Error decoding the tiles of rows
// A to B of HDU n of FILE: reason" when the decoder refuses them, "TileStore: The tiles of
// rows A to B of HDU n of FILE are damaged: the decoder stopped on them (why)" when the
// worker dies, is killed by its memory limit or answers nothing for the patience
// (SetTileWorkerPatience); a source whose worker stopped fails every later Read at once.
//
// Memory in this process: nothing beyond what Read is given (the worker holds one band of
// tiles). Threads: Read may be called from any thread and is serialised by the source's own
// lock; Clone gives each further thread a source with a worker of its own, started at its
// first Read, whose failures show nothing (the caller reads through the first source then,
// which says why). A source over a gzip file has no clone: each worker would inflate the
// file from its start.
PixelSource *MakeTileSource(const TileHduPlace &tileHdu, std::string *problem);

// The image's raw values (its header's BSCALE and BZERO not applied) in its own type,
// big-endian as FITS stores them, in the order of the data: put is called with each row
// band's bytes in turn (one plane at a time). Null integers keep their stored value (the
// header's BLANK), null floats are NaN. Returns 0; 1 with *problem when the worker cannot
// decode it (or stops) or put returns false.
int32_t TileImageRawData(const TileHduPlace &tileHdu,
                         const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                         std::string *problem);

// Bands of tile rows decoded by all sources since the program started (for tests and
// benchmarks: a plane read row by row decodes each band once).
int64_t TileBandsDecoded();

// How long a worker may stay silent before it is taken for hung and killed: milliseconds
// (0: back to the default of 60 s). For tests.
void SetTileWorkerPatience(int milliseconds);

// The worker program that sources start: $NEBULITE_TILE_WORKER when set, else
// nebulite-tiles in the directory of the running program.
std::string TileWorkerPath();

// pixels/tiledecoder.h: a tile-compressed image decoded by cfitsio, as the tile worker
// (nebulite-tiles, pixels/tileworker.h) runs it. cfitsio 4.2 reads and writes out of bounds
// on some corrupt tiles, so nothing in the viewer's own process calls this: the viewer's
// pixel source (pixels/tileimage.h) asks the worker.
//
// cfitsio reads the HDU through a file of our own making: one record of an empty primary
// header, then the HDU's header and data as they stand in the file (read with a file
// descriptor of its own, or through the gzip reader for a gzip-compressed file). So cfitsio
// sees exactly one HDU, sized as the walk of the chain found it, and nothing else of the
// file; no temporary file is written. NOCOMPRESS tiles whose values stand in the
// COMPRESSED_DATA column (as astropy writes them), which cfitsio 4.2 does not read, are read
// here; cfitsio decodes every other tile.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pixels/tileimage.h"

// The largest tile decoded, in pixels: cfitsio holds one tile of doubles at a time (2 GiB
// at most).
constexpr int64_t kMaxTilePixels = int64_t{1} << 28;

// The image a decoder serves: ZBITPIX, the axes and the tile lengths (each clipped to its
// axis), one entry per axis.
struct TileShape {
    int32_t bitpix = 0;
    std::vector<int64_t> dims, tiles;
};

struct TileDecoder;

// Called before a band of tiles is decoded, with the band's first and last row (1-based,
// along the second axis; 1 and 1 for an image of one axis).
using TileBandNote = std::function<void(int64_t firstRow, int64_t lastRow)>;

// Opens the HDU that tileHdu places. Null with *problem (cfitsio's reason, or which axis or tile
// length is refused) when it cannot be decoded here.
TileDecoder *MakeTileDecoder(const TileHduPlace &tileHdu, std::string *problem);
void KillTileDecoder(TileDecoder *decoder);  // null does nothing
const TileShape &TileDecoderShape(const TileDecoder *decoder);

// Pixels first .. first + count - 1 of the data (all planes, from 0) in physical units
// into out, as a DskStore holds them: cfitsio applies ZSCALE/ZZERO, BSCALE and BZERO and
// undoes the quantisation; null, NaN and infinite pixels become BLANK_MARK; doubles are
// limited to +-1e38. The band of tile rows last decoded is kept; note is called before
// each band decoded. Returns 0; 1 with *problem (the reason; the band is the last noted).
int32_t TileDecoderRead(TileDecoder *decoder, int64_t first, int64_t count, float *out,
                        const TileBandNote &note, std::string *problem);

// The image's raw values (the header's BSCALE and BZERO not applied) in its own type,
// big-endian as FITS stores them, in the order of the data: put is called with each row
// band's bytes in turn (one plane at a time), note before each band. Null integers keep
// their stored value (the header's BLANK), null floats are NaN. Returns 0; 1 with *problem
// when cfitsio cannot read it or put returns false. The decoder serves nothing else after.
int32_t TileDecoderRawData(TileDecoder *decoder, const TileBandNote &note,
                           const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                           std::string *problem);

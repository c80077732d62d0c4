// pixels/tileimage.h: tile-compressed images (a BINTABLE HDU with ZIMAGE = T), decoded by
// cfitsio: the header of the image they hold, and a pixel source that decodes only the
// band of tile rows that the rows asked for touch.
//
// cfitsio reads the HDU through a file of our own making: one record of an empty primary
// header, then the HDU's header and data as they stand in the file (read through a file
// slot, or the gzip reader for a gzip-compressed file). So cfitsio sees exactly one HDU,
// sized as the walk of the chain found it, and nothing else of the file; no temporary
// file is written.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pixels/pixelsource.h"

struct TileImageSpec {
    std::string path;       // the file
    bool gzip = false;      // read through the gzip reader (its decoder is process-wide)
    int64_t hduStart = 0;   // byte of the HDU's first header record (uncompressed)
    int64_t hduBytes = 0;   // its header and data, data padded to whole records
};

// A source of the HDU's pixels in physical units (cfitsio applies ZSCALE/ZZERO, BSCALE and
// BZERO and undoes the quantisation; null and blank pixels come out as BLANK_MARK; doubles
// are limited to +-1e38). Null with *problem when the HDU cannot be opened as an image.
//
// Memory: one band of tiles (NAXIS1 x the tile height x the tile depths of the planes it
// spans), kept until a row of another band is asked for, besides cfitsio's buffer of one
// tile. Threads: Read may be called from any thread and is serialised by the source's own
// lock; Clone gives a source of its own to each further thread (a plain file only: a source
// over a gzip file reads through the process-wide gzip reader and must be read from the
// thread that uses that reader, the main thread).
PixelSource *MakeTileSource(const TileImageSpec &spec, std::string *problem);

// The image's raw values (its header's BSCALE and BZERO not applied) in its own type,
// big-endian as FITS stores them, in the order of the data: put is called with each row
// band's bytes in turn (one plane at a time). Null integers keep their stored value (the
// header's BLANK), null floats are NaN. Returns 0; 1 with *problem when cfitsio cannot
// read it or put returns false.
int32_t TileImageRawData(const TileImageSpec &spec,
                         const std::function<bool(const uint8_t *bytes, size_t n)> &put,
                         std::string *problem);

// Bands of tile rows decoded by all sources since the program started (for tests and
// benchmarks: a plane read row by row decodes each band once).
int64_t TileBandsDecoded();

// pixels/pixelsource.h: what serves a DskStore's reads when its pixels are not raw FITS
// values at an offset of the file (a tile-compressed image): the store keeps its record,
// its name, its scaling and its error, and hands each read to the source.
#pragma once
#include <cstdint>

class PixelSource {
public:
    virtual ~PixelSource() = default;
    // Decodes count pixels from pixel index first (of the whole data, all planes, from 0)
    // into out, blank pixels as BLANK_MARK. Returns 0; else a DskStore error code (1: the
    // data could not be read or decoded), the reason shown with ErrorBox.
    virtual int32_t Read(int64_t first, int64_t count, float *out) = 0;
    // A second source over the same data, for another thread to read at the same time as
    // this one (owned by the caller); null when there can be none (a source read through
    // the gzip reader) or it cannot be made.
    virtual PixelSource *Clone() const { return nullptr; }
};

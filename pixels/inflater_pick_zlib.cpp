// The build found no ISA-L: the gzip reader decodes with zlib.
#include <zlib.h>

#include "pixels/inflater.h"

std::unique_ptr<Inflater> MakeInflater() { return MakeZlibInflater(); }

const char *InflaterName() { return "zlib"; }

uint32_t StreamCrc32(uint32_t crc, const uint8_t *data, size_t n) {
    return static_cast<uint32_t>(crc32_z(crc, data, n));
}

// The build found no ISA-L: the gzip reader decodes with zlib.
#include "pixels/inflater.h"

std::unique_ptr<Inflater> MakeInflater() { return MakeZlibInflater(); }

const char *InflaterName() { return "zlib"; }

// pixels/fitscopy.h: the copy of a FITS file under a new name, always uncompressed.
#pragma once
#include <cstdint>

#include "fits/fstring.h"

// Copies source to target record by record (2880 bytes); a gzip source is expanded on
// the way, and a trailing part record is dropped. Returns 1 when at least 3 records were
// copied and the target was closed cleanly; 0 otherwise, after showing why with ErrorBox
// ("DeepCopyFITSfile: ..."). A target that is the source itself is refused untouched.
int16_t DeepCopyFITSfile(const FString *source, const FString *target);

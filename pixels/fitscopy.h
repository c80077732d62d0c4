// pixels/fitscopy.h: the copy of a FITS file under a new name, always uncompressed.
#pragma once
#include <cstdint>

#include "fits/fstring.h"

// Copies source to target record by record (2880 bytes); a gzip source is expanded on
// the way, and a trailing part record is dropped. Returns 1 when at least 3 records were
// copied and the target was closed cleanly; 0 otherwise, after showing why with ErrorBox
// ("DeepCopyFITSfile: ..."). The source's header is read first: no FITS image, or no
// regular file ("%s is a directory", "%s is not a regular file"), leaves the target
// untouched, and so does a target that is the source itself. The copy is written beside
// the target and replaces it only when whole: a source whose data end before its header
// says ("%s ends after %lld of %lld data bytes") or a failed write leaves the old target as
// it was. Fewer than 3 records are copied, then reported as an error. A source that names
// one HDU (FILE[SCI]) is saved as that image alone (SaveImageHdu, pixels/imagecopy.h).
int16_t DeepCopyFITSfile(const FString *source, const FString *target);

// pixels/imagecopy.h: Save as of one HDU's image: a plain FITS file of that image alone.
#pragma once
#include <cstdint>
#include <string>

#include "fits/fstring.h"

// True when source names one HDU (FILE[N], FILE[EXTNAME] ...): its copy is the image alone.
bool NamesOneHdu(const FString *source);

// Writes target as a plain FITS file of the image that source names: a primary HDU with
// the image's keywords (an extension's, merged with the primary's under INHERIT = T; a
// tile-compressed image's uncompressed keywords), the keywords of the extension, the
// compression and the checksums left out, then its data uncompressed, padded to whole
// records. A gzip source is expanded. The copy is written beside the target and put in
// its place only when whole; a target that is the source's file is refused. Returns 1
// when written; 0 after showing why with ErrorBox ("SaveImageHdu: ...").
int16_t SaveImageHdu(const FString *source, const FString *target);

// The primary header of the copy from the image's cards (whole 80-character cards, END
// last): SIMPLE = T first, XTENSION, PCOUNT, GCOUNT, EXTEND, INHERIT, CHECKSUM, DATASUM and
// every compression keyword (ZIMAGE, ZCMPTYPE, ZBITPIX, ZNAXISn, ZTILEn, ZNAMEn, ZVALn,
// ZQUANTIZ, ZDITHER0, ZSIMPLE, ZTENSION, ZEXTEND, ZBLOCKED, ZPCOUNT, ZGCOUNT, ZHECKSUM,
// ZDATASUM, ZBLANK, ZSCALE, ZZERO) left out; padded to whole records.
std::string PrimaryHeaderOf(const std::string &cards);

// fits/wcstables.h: the lookup tables of a file's distortions (coords/wcslookup.h) read
// from its image extensions: D2IMARR and WCSDVARR HDUs of 1 or 2 axes of floats (BITPIX -32
// or -64, BSCALE and BZERO applied), placed by their CRPIXk, CRVALk and CDELTk (defaults
// 0, 0, 1).
#pragma once
#include <string>
#include <vector>

#include "coords/wcslookup.h"
#include "fits/fstring.h"
#include "fits/hdu.h"

// The most values one table may hold: tables are small grids (HST's: 65 x 33, 4096 x 1).
constexpr int64_t kMostLookupValues = int64_t{1} << 22;

// Reads the named tables from source (an open file, walked from its primary HDU; fileName
// for messages) into *tables, each found one in the order of names. A table that is not
// there or cannot be read is left out, with the first such problem in *problem (the header
// is then refused by the description, which names the table); "" when all were read.
void ReadLookupTables(const HduSource &source, const std::string &fileName,
                      const std::vector<WcsTableName> &names, std::vector<WcsLookupTable> *tables,
                      std::string *problem);

// The same for the file named `file`, opened (and closed again) here: plain, or through the
// gzip reader when gzip, which is left closed.
void ReadLookupTablesOf(const FString *file, bool gzip, const std::vector<WcsTableName> &names,
                        std::vector<WcsLookupTable> *tables, std::string *problem);

// coords/wcslookup.h: distortions given as lookup tables in image extensions of the same
// file, as HST's pipeline writes them: a detector-to-image correction (D2IMDISj =
// 'Lookup', tables in D2IMARR extensions) and a prior distortion (CPDISj = 'Lookup',
// tables in WCSDVARR extensions), each a table per corrected image axis j (1 or 2).
// wcslib reads neither; they are evaluated here as astropy evaluates them:
//   d = p + D2IM(p)             (p: the 1-based pixel; each table read at p)
//   q = d + SIP(d) + CPDIS(d)   (each table read at d; SIP is wcslib's prior distortion)
// and q is what the linear transformation takes.
//
// A table is read at the table position t = CRPIXk + (c - 1 - CRVALk) / CDELTk of its axis
// k, where c is the 1-based pixel coordinate of the image axis that DPj.AXIS.k names (so
// 0-based image coordinates map to 0-based table positions, as astropy has it); t is held
// to [0, NAXISk - 1] and the table interpolated bilinearly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One table: its extension's name and version, the keywords that place it and its values.
struct WcsLookupTable {
    std::string extname;  // D2IMARR or WCSDVARR
    int32_t extver = 1;
    int32_t length[2] = {1, 1};  // NAXIS1, NAXIS2 (1 when the table has one axis)
    double crpix[2] = {0, 0};
    double crval[2] = {0, 0};
    double cdelt[2] = {1, 1};
    std::vector<double> values;  // length[0] x length[1], axis 1 fastest
};

// A table that a header's distortions name.
struct WcsTableName {
    std::string extname;
    int32_t extver;
};

// How one image axis is corrected by one table.
struct WcsAxisTable {
    int32_t table = -1;             // index into WcsLookupDistortions::tables; -1: none
    int32_t naxes = 0;              // the table's axes: 1 or 2
    int32_t imageAxis[2] = {0, 1};  // 0-based image axis that each table axis follows
};

struct WcsLookupDistortions {
    std::vector<WcsLookupTable> tables;
    WcsAxisTable detector[2];  // D2IMDIS1, D2IMDIS2
    WcsAxisTable prior[2];     // CPDIS1, CPDIS2
    bool Any() const;
};

// The tables that the lookup distortions of cardCount cards (80 characters each) name, each
// once, in the order met; empty when the header has none.
std::vector<WcsTableName> WcsLookupTablesNamed(const char *cards, int32_t cardCount);

// Takes the lookup distortions out of text (cards of 80 characters): their cards (CPDISj,
// DPj, D2IMDISj, D2IMj, D2IMERRj, DVERRj of a 'Lookup' axis) become blank cards, which wcslib
// passes over, and *out holds the tables from `given` that they name. Returns "" or the
// reason the header cannot be read: a table not given, of a size that does not match its
// values, with a CDELT of 0, an axis other than 1 or 2, a sequent lookup table (CQDISi).
std::string TakeLookupDistortions(std::string *text, const std::vector<WcsLookupTable> &given,
                                  WcsLookupDistortions *out);

// The table's value at the 1-based image pixel `pixel` (its first two axes) as it
// corrects one axis.
double LookupOffset(const WcsLookupDistortions &lookup, const WcsAxisTable &axis,
                    const double pixel[2]);

// ui/imageinfo.h: the lines of the image information box, and the axis lines that the
// printout shares with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fits/imageslots.h"

// The box has statics 1 to 15, but writing stops before the 15th: at most 14 lines.
constexpr int kInfoBoxLines = 14;

// The column heads above the axis lines.
extern const char kAxisHeading[];

// The line of axis (1-based) of record: "%4d %8.8s%5ld %13.13s%10.1f%9.3f%8.1f" with the
// value as FormatLongitude (types beginning "RA" or "LL  ") or FormatLatitude ("DEC",
// "GLON", "GLAT", "ELON", "ELAT", "MM  ") gives it without its label and the increment in
// seconds of arc; any other type "%4d %8.8s%5ld %13g%10.1f%9g%8.1f" with the plain values.
// An axis outside 1..7 gives an empty line.
std::string AxisInfoLine(const ImageRecord &record, int axis);

// What the information box shows for record, whose bitmap was built with flipShown:
// file, object and units, value range, date and equinox, the heading, one line per axis
// (at most 7), then "Image displayed flipped vertically" when flipShown is set, then
// the line of WorldDescriptionLine ("Using DSS coordinates", "Using IRAF coordinates",
// "Using WCS coordinates (ZEA, SIP)" ...) when it has one; cut after kInfoBoxLines lines.
// Null strings show as empty texts.
std::vector<std::string> ImageInfoLines(const ImageRecord &record, int16_t flipShown);

/*
 * Formats an image record as the text lines of the information box. ImageInfoLines puts the fixed
 * lines first, calls AxisInfoLine once per axis under the heading, and ends with the optional
 * notes. AxisInfoLine picks its number format from the start of the axis type, so the columns line
 * up with kAxisHeading only while the widths in both format strings match it.
 */
#include "ui/imageinfo.h"

#include <cstring>

#include "coords/coordtext.h"
#include "coords/pixelsky.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "platform/platform.h"

const char kAxisHeading[] = " Axis  type     dim     value      ref. pix   inc.      rot.   ";

namespace {

// A text shorter than the prefix does not match, as strncmp stops at its end.
bool Begins(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

std::string AxisInfoLine(const ImageRecord &record, int axis) {
    if (axis < 1 || axis > kSlotAxes) return std::string();
    int k = axis - 1;
    const char *name = FStringText(record.ctype[k]);
    long length = record.axisLength[k];
    void (*format)(double, const char *, char *, size_t) = nullptr;
    if (Begins(name, "RA") || Begins(name, "LL  ")) {
        format = FormatLongitude;
    } else {
        for (const char *latitude : {"DEC", "GLON", "GLAT", "ELON", "ELAT", "MM  "})
            if (Begins(name, latitude)) format = FormatLatitude;
    }
    // No sky type matched, so value and increment are printed as stored, without the factor of
    // 3600.
    if (!format)
        return Format("%4d %8.8s%5ld %13g%10.1f%9g%8.1f", axis, name, length, record.crval[k],
                      record.crpix[k], record.cdelt[k], record.crota[k]);
    char text[kCoordTextSize];
    format(record.crval[k], name, text, sizeof text);
    // The first four characters are the axis label, which the type column already shows.
    const char *value = std::strlen(text) > 4 ? text + 4 : "";
    // The increment goes from degrees to seconds of arc: 0.0005 shows as 1.800.
    return Format("%4d %8.8s%5ld %13.13s%10.1f%9.3f%8.1f", axis, name, length, value,
                  record.crpix[k], record.cdelt[k] * 3600.0, record.crota[k]);
}

std::vector<std::string> ImageInfoLines(const ImageRecord &record, int16_t flipShown) {
    std::vector<std::string> lines;
    lines.push_back(Format("Information about %s ", record.fileName));
    lines.push_back(
        Format("object = %s  units = %s", FStringText(record.object), FStringText(record.bunit)));
    lines.push_back(Format("max. value = %f    min value = %f ", record.dataMax, record.dataMin));
    lines.push_back(Format("Observing date = %s  coordinate equinox= %6.1f",
                           FStringText(record.dateObs), record.equinox));
    lines.push_back(kAxisHeading);
    int axes = record.naxis < kSlotAxes ? record.naxis : kSlotAxes;
    for (int i = 1; i <= axes; ++i) lines.push_back(AxisInfoLine(record, i));
    if (flipShown) lines.push_back("Image displayed flipped vertically");
    const std::string world = WorldDescriptionLine(record.image ? record.image->descriptor
                                                                : nullptr);
    if (!world.empty()) lines.push_back(world);
    // Five fixed lines, seven axes, the flip note and the world line make exactly 14, so a further
    // line would push out the last one.
    if (lines.size() > static_cast<size_t>(kInfoBoxLines)) lines.resize(kInfoBoxLines);
    return lines;
}

/*
 * Checks the text of the image information box, both the line for one axis from AxisInfoLine and
 * the whole list from ImageInfoLines. A Record is built from a list of AxisSpec values, the tests
 * then change flags or strings on it, and the lines are asked for last. Results are compared as
 * complete strings, so column widths and padding count as much as the numbers. No file is read;
 * the strings in the record are made and released by Record itself.
 */
#include "ui/imageinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "fits/image.h"

namespace {

struct AxisSpec {
    const char *type;
    int32_t length;
    double crval;
    float crpix, cdelt, crota;
};

// An image record as a load leaves it, owning its strings, with a descriptor whose
// flags the test sets.
struct Record {
    explicit Record(const std::vector<AxisSpec> &axes) {
        std::snprintf(r.fileName, sizeof r.fileName, "/data/m87.fit");
        r.object = MakeFString("M87");
        r.bunit = MakeFString("ADU");
        r.dateObs = MakeFString("1994-03-12");
        r.dataMax = 1000.5f;
        r.dataMin = -3.25f;
        r.equinox = 2000.0f;
        r.naxis = static_cast<int32_t>(axes.size());
        // Slots past the given axes get the type "unknown" and length 1, so every ctype entry
        // holds a string of its own for the destructor to release. naxis must be set before this
        // loop, because it guards the index into axes.
        for (int i = 0; i < kSlotAxes; ++i) {
            AxisSpec a = i < r.naxis ? axes[i] : AxisSpec{"unknown", 1, 0, 0, 0, 0};
            r.ctype[i] = MakeFString(a.type);
            r.axisLength[i] = a.length;
            r.crval[i] = a.crval;
            r.crpix[i] = a.crpix;
            r.cdelt[i] = a.cdelt;
            r.crota[i] = a.crota;
        }
        // The flags are reached through two pointers, from the record to the image and from there
        // to the descriptor, and both targets are members of this same object.
        image.descriptor = &descriptor;
        r.image = &image;
    }
    ~Record() {
        KillFString(r.object);
        KillFString(r.bunit);
        KillFString(r.dateObs);
        for (FString *s : r.ctype) KillFString(s);
    }
    // A copy would keep pointers into the source object and would release the same strings a
    // second time.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    ImageRecord r{};
    ImageDescriptor descriptor{};
    Image image{};
};

// 187.5 degrees divided by 15 is 12.5 hours, hence 12 30 in the value column, and 1/3600 degree
// times 3600 is the 1.000 in the increment column.
const AxisSpec kRa = {"RA---TAN", 512, 187.5, 256.5f, -1.0f / 3600, 0};
const AxisSpec kDec = {"DEC--TAN", 512, -0.5, 256.5f, 1.0f / 3600, 0};
const AxisSpec kFreq = {"FREQ", 12, 1.4204e9, 1, 1e6f, 0};

}  // namespace

TEST(ImageInfo, AxisLinesByType) {
    struct Case {
        const char *name;
        AxisSpec axis;
        const char *line;
    };
    // For the LL case, 30 degrees give 30 / 15 = 2 hours and the increment 0.5 becomes 0.5 x 3600
    // = 1800 seconds of arc. The FREQ and VELO cases are printed without either conversion.
    const Case cases[] = {
        {"RA in hours, increment in seconds of arc", kRa,
         "   1 RA---TAN  512  12 30 0.0000     256.5   -1.000     0.0"},
        {"DEC signed, minus sign on a zero degree", kDec,
         "   1 DEC--TAN  512 -00 30  0.000     256.5    1.000     0.0"},
        {"GLON takes the latitude form",
         {"GLON-CAR", 100, 45.5, 50, 0.01f, 0},
         "   1 GLON-CAR  100  45 30  0.000      50.0   36.000     0.0"},
        {"LL and four characters take the hours",
         {"LL  ", 10, 30, 5, 0.5f, 12.5f},
         "   1     LL     10  02 00 0.0000       5.0 1800.000    12.5"},
        {"MM is latitude",
         {"MM  -SIN", 10, -12.25, 5, 0.5f, 0},
         "   1 MM  -SIN   10 -12 15  0.000       5.0 1800.000     0.0"},
        {"other types plain with %g", kFreq,
         "   1     FREQ   12    1.4204e+09       1.0    1e+06     0.0"},
        {"type longer than 8 characters cut",
         {"VELO-LSRK", 3, -250.5, 2, 12.5f, 0},
         "   1 VELO-LSR    3        -250.5       2.0     12.5     0.0"},
        // The sexagesimal text of three-figure degrees is 14 characters; the column
        // keeps 13 of them.
        {"latitude text of three-figure degrees cut to the column",
         {"GLON-CAR", 100, 120.25, 50, 0.01f, 0},
         "   1 GLON-CAR  100  120 15  0.00      50.0   36.000     0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec({c.axis});
        EXPECT_EQ(AxisInfoLine(rec.r, 1), c.line);
    }
    Record rec({kRa});
    // Axis numbers count from 1, so 0 is out of range, as is 8; both give an empty line.
    EXPECT_EQ(AxisInfoLine(rec.r, 0), "");
    EXPECT_EQ(AxisInfoLine(rec.r, 8), "");
}

TEST(ImageInfo, LinesOfTheBox) {
    // Five fixed lines come first, then one line for each axis; the notes of a case follow these
    // in the order of its tail.
    const std::vector<std::string> head = {
        "Information about /data/m87.fit ",
        "object = M87  units = ADU",
        "max. value = 1000.500000    min value = -3.250000 ",
        "Observing date = 1994-03-12  coordinate equinox= 2000.0",
        " Axis  type     dim     value      ref. pix   inc.      rot.   ",
        "   1 RA---TAN  512  12 30 0.0000     256.5   -1.000     0.0",
        "   2 DEC--TAN  512 -00 30  0.000     256.5    1.000     0.0",
        "   3     FREQ   12    1.4204e+09       1.0    1e+06     0.0",
    };
    struct Case {
        const char *name;
        int16_t flipShown, isDss, hasCd;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, {}},
        {"flipped", 1, 0, 0, {"Image displayed flipped vertically"}},
        {"CD matrix", 0, 0, 1, {"Using IRAF coordinates"}},
        {"DSS wins over the CD matrix",
         1,
         1,
         1,
         {"Image displayed flipped vertically", "Using DSS coordinates"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record rec({kRa, kDec, kFreq});
        rec.descriptor.isDss = c.isDss;
        rec.descriptor.hasCdMatrix = c.hasCd;
        std::vector<std::string> want = head;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(ImageInfoLines(rec.r, c.flipShown), want);
    }
}

TEST(ImageInfo, SevenAxesAndBothNotesFillTheBox) {
    Record rec({kRa, kDec, kFreq, kFreq, kFreq, kFreq, kFreq});
    rec.descriptor.isDss = 1;
    std::vector<std::string> lines = ImageInfoLines(rec.r, 1);
    // 5 fixed lines + 7 axes + 2 notes = 14, which puts axis 7 at index 5 + 6 = 11 and the DSS
    // note at 13.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[11], "   7     FREQ   12    1.4204e+09       1.0    1e+06     0.0");
    EXPECT_EQ(lines[13], "Using DSS coordinates");
}

TEST(ImageInfo, MissingStringsAndImageShowEmpty) {
    Record rec({kRa});
    KillFString(rec.r.object);
    // The destructor hands this field to KillFString again, so it must not keep the released
    // string.
    rec.r.object = nullptr;
    // With no image there is no descriptor to take flags from, so no coordinate note is added and
    // the count stays at 5 + 1 = 6.
    rec.r.image = nullptr;
    std::vector<std::string> lines = ImageInfoLines(rec.r, 0);
    EXPECT_EQ(lines[1], "object =   units = ADU");
    EXPECT_EQ(lines.size(), 6u);
}

// tests/support/slot_fixture.h: the current image slot holding an image whose pixels come
// from a FITS file the test writes, with a descriptor the test builds field by field.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "pixels/matrix.h"
#include "support/descriptor_fixture.h"
#include "support/fits_fixture.h"

// Slots are set to their start values; slot 0 is current and holds the image, loaded, with
// the axis types given (in its record and its descriptor), file title "star.fit".
// BLANK is the integer blank of the data (0: none).
class SlotFixture {
public:
    SlotFixture(int bitpix, const std::vector<long long> &axes,
                const std::function<double(long long)> &value,
                const std::vector<const char *> &types = {}, int32_t blank = 0)
        : descriptor(static_cast<int>(axes.size())) {
        InitImageSlots();
        path_ = dir.File("star.fit");
        std::vector<std::string> cards;
        if (blank != 0) cards.push_back(IntCard("BLANK", blank));
        Bytes bytes = MakeFits(bitpix, axes, value, cards);
        WriteBytes(path_, bytes);
        std::vector<int32_t> dims(axes.begin(), axes.end());
        FString *name = MakeFString(path_.c_str());
        image.matrix = MakeMatrix();
        // MakeFits writes one header record: the data start at byte 2880.
        MatrixSetup(image.matrix, static_cast<int32_t>(dims.size()), dims.data(), name, bitpix,
                    2880, blank, 1, 0);
        KillFString(name);
        image.descriptor = descriptor.get();
        ImageRecord &r = record();
        r.image = &image;
        r.loaded = 1;
        r.naxis = static_cast<int32_t>(axes.size());
        std::snprintf(r.fileName, sizeof r.fileName, "%s", path_.c_str());
        std::snprintf(display().fileTitle, sizeof display().fileTitle, "star.fit");
        for (size_t i = 0; i < axes.size() && i < kSlotAxes; ++i) {
            r.axisLength[i] = static_cast<int32_t>(axes[i]);
            if (i < types.size()) SetType(static_cast<int>(i), types[i]);
        }
    }
    ~SlotFixture() {
        for (ImageRecord &r : imageRecords) r.image = nullptr;
        FreeImageSlots(nullptr);
        KillMatrix(image.matrix);
    }
    SlotFixture(const SlotFixture &) = delete;
    SlotFixture &operator=(const SlotFixture &) = delete;

    // The type of axis i (from 0) in the record and in the descriptor.
    void SetType(int i, const char *type) {
        FStringSetText(record().ctype[i], type);
        FStringSetText(descriptor.get()->axes[i]->ctype, type);
    }
    ImageRecord &record() { return imageRecords[0]; }
    DisplayRecord &display() { return displayRecords[0]; }
    // Removes the data file: the next pixel read of an uncached row fails.
    void RemoveFile() { std::remove(path_.c_str()); }

    TempDir dir;
    TestDescriptor descriptor;
    Image image = {};

private:
    std::string path_;
};

// A gnomonic description of the slot's first two axes: (150, 30) degrees at pixel (6, 4),
// 0.001 degree pixels, right ascension growing to the left.
inline void DescribeSky(SlotFixture &slot) {
    slot.SetType(0, "RA---TAN");
    slot.SetType(1, "DEC--TAN");
    slot.descriptor.Axis(0, "RA---TAN", 150, 6, -0.001f).Axis(1, "DEC--TAN", 30, 4, 0.001f);
}

// Both slots at their start values for a scope; at its end what they own is freed, their
// images left to whoever made them.
struct ScopedImageSlots {
    ScopedImageSlots() { InitImageSlots(); }
    ~ScopedImageSlots() {
        for (ImageRecord &r : imageRecords) r.image = nullptr;
        FreeImageSlots(nullptr);
    }
    ScopedImageSlots(const ScopedImageSlots &) = delete;
    ScopedImageSlots &operator=(const ScopedImageSlots &) = delete;
};

/*
 * Checks how the global image and display records are set to their start values and emptied again.
 * InitImageSlots has to overwrite whatever was there, and FreeImageSlots gives back bitmaps and
 * strings but releases images only through the function passed to it.
 */
#include "fits/imageslots.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/colorbar.h"
#include "fits/fstring.h"
#include "pixels/slots.h"

namespace {

// Global because the callback receives nothing but the image; a test clears the list before it
// counts.
std::vector<Image *> killed;
void RecordKill(Image *image) { killed.push_back(image); }

}  // namespace

TEST(ImageSlots, StartValuesOfBothSlots) {
    // Values other than the defaults, so that the reset is visible.
    currentSlot = otherSlot = 1;
    outputEquinox = 2000.0f;
    shownScales[1].valid = 1;  // a bitmap mapped before
    InitImageSlots();
    EXPECT_EQ(currentSlot, 0);
    EXPECT_EQ(otherSlot, 0);
    EXPECT_EQ(outputEquinox, -1.0f);
    for (int slot = 0; slot < kImageSlots; ++slot) {
        SCOPED_TRACE(slot);
        const ImageRecord &image = imageRecords[slot];
        EXPECT_EQ(image.loaded, 0);
        EXPECT_EQ(image.image, nullptr);
        EXPECT_STREQ(image.fileName, "");
        EXPECT_EQ(image.naxis, 0);
        for (FString *s : {image.object, image.bunit, image.dateObs})
            EXPECT_STREQ(FStringText(s), "unknown");
        for (FString *s : image.ctype) EXPECT_STREQ(FStringText(s), "unknown");

        const DisplayRecord &display = displayRecords[slot];
        EXPECT_EQ(display.dibSlot, 0);
        EXPECT_EQ(display.zoom, 1);
        EXPECT_EQ(display.colorCount, 128);
        EXPECT_EQ(display.brightness, 0);
        EXPECT_EQ(display.contrast, 0);
        EXPECT_EQ(display.plane, 0);
        EXPECT_EQ(display.mapping, 0);
        EXPECT_EQ(display.flip, 0);
        EXPECT_EQ(display.fitStatus, 0);
        EXPECT_EQ(display.rangeLow, 0.0f);
        EXPECT_EQ(display.rangeHigh, 0.0f);
        EXPECT_EQ(display.fileHeader.bfSize, 0u);
        EXPECT_STREQ(display.fileTitle, "");
        EXPECT_EQ(shownScales[slot].valid, 0);
    }
    // Each slot owns its strings; a shared one would be freed twice.
    EXPECT_NE(imageRecords[0].object, imageRecords[1].object);
    FreeImageSlots(nullptr);
}

TEST(ImageSlots, FreeReleasesBitmapsStringsAndImages) {
    InitImageSlots();
    // Counted after the records are set up, so the difference is the two bitmaps alone.
    int before = MemSlotsInUse();
    displayRecords[0].dibSlot = MemAlloc(600);
    displayRecords[1].dibSlot = MemAlloc(600);
    ASSERT_EQ(MemSlotsInUse(), before + 2);
    int fake = 0;
    // The address merely has to be recognisable: RecordKill stores the pointer and never follows
    // it.
    Image *image = reinterpret_cast<Image *>(&fake);
    imageRecords[1].image = image;

    killed.clear();
    FreeImageSlots(RecordKill);
    EXPECT_EQ(MemSlotsInUse(), before);
    ASSERT_EQ(killed.size(), 1u);  // the empty slot's null image is not handed over
    EXPECT_EQ(killed[0], image);
    for (int slot = 0; slot < kImageSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(displayRecords[slot].dibSlot, 0);
        EXPECT_EQ(imageRecords[slot].image, nullptr);
        EXPECT_EQ(imageRecords[slot].object, nullptr);
        EXPECT_EQ(imageRecords[slot].dateObs, nullptr);
        for (FString *s : imageRecords[slot].ctype) EXPECT_EQ(s, nullptr);
    }
}

TEST(ImageSlots, FreeWithoutKillerLeavesTheImage) {
    InitImageSlots();
    int fake = 0;
    Image *image = reinterpret_cast<Image *>(&fake);
    imageRecords[0].image = image;
    FreeImageSlots(nullptr);
    EXPECT_EQ(imageRecords[0].image, image);
    // Otherwise the global record would go on pointing at a local variable of this test.
    imageRecords[0].image = nullptr;
}

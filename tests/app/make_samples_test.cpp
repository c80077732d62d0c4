// The sample images that the build writes for trying the viewer.
#include <gtest/gtest.h>

#include "coords/pixelsky.h"
#include "fits/fitsin.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "support/fits_fixture.h"
#include "support/run_program.h"

namespace {

// The image of a file as the viewer's loader sees it; null when it could not be loaded.
Image *Load(const std::string &path) {
    // The name and the reader serve just the load and are released before the result is judged, so
    // both ways out free them. An image that is returned belongs to the caller, who ends it with
    // KillImage.
    FString *name = MakeFString(path.c_str());
    FITSin *in = MakeFITSin(name);
    Image *image = MakeImage();
    LoadImage(in, image);
    KillFITSin(in);
    KillFString(name);
    if (image->status != 0 || !image->descriptor) {
        KillImage(image);
        return nullptr;
    }
    return image;
}

}  // namespace

TEST(MakeSamples, WritesAStarFieldWithATanDescriptionAndACompressedCube) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKE_SAMPLES_EXE, {dir.path()}).status, 0);

    Image *field = Load(dir.File("starfield.fit"));
    ASSERT_TRUE(field);
    // A reference into the loaded image: it must not be used after KillImage(field).
    const ImageDescriptor &d = *field->descriptor;
    ASSERT_EQ(d.naxis, 2);
    EXPECT_EQ(d.axes[0]->length, 1024);
    EXPECT_EQ(d.axes[1]->length, 768);
    EXPECT_STREQ(FStringText(d.axes[0]->ctype), "RA---TAN");
    EXPECT_STREQ(FStringText(d.axes[1]->ctype), "DEC--TAN");
    EXPECT_FLOAT_EQ(d.equinox, 2000.0f);
    // The middle of the field with pixels counted from 1: (1 + 1024) / 2 = 512.5 and (1 + 768) / 2
    // = 384.5. The position expected there is 10h 00m 28.6s, +2 12 21.0, and the tolerance of 1e-7
    // degrees is 0.00036 arcsec.
    const float reference[3] = {512.5f, 384.5f, 1.0f};
    double world[3];
    ASSERT_EQ(PixelToSky(&d, reference, world), 0);
    EXPECT_NEAR(world[0], 150.1191667, 1e-7);
    EXPECT_NEAR(world[1], 2.2058333, 1e-7);
    KillImage(field);

    EXPECT_EQ(ReadBytes(dir.File("cube.fiz")).at(0), 0x1F);  // gzip
    Image *cube = Load(dir.File("cube.fiz"));
    ASSERT_TRUE(cube);
    // An assertion, because axes[2] is read next and needs a third axis.
    ASSERT_EQ(cube->descriptor->naxis, 3);
    EXPECT_EQ(cube->descriptor->axes[2]->length, 12);
    KillImage(cube);

    // Without a folder to write to, the program must report failure.
    EXPECT_NE(RunProgram(MAKE_SAMPLES_EXE, {}).status, 0);
}

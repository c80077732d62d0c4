// fits/image.h: a loaded image: its descriptor (axes, coordinate description, header
// texts) and the pixel matrix that reads its data.
#pragma once
#include <cstdint>

#include "fits/fstring.h"

struct Matrix;
struct FITSin;
struct WcsWorld;

constexpr int kMaxDescribedAxes = 7;

struct AxisDescriptor {
    int32_t length;  // NAXISn
    float crpix;     // reference pixel, 1-based
    double crval;    // coordinate value at the reference pixel
    float cdelt;     // coordinate increment per pixel
    float crota;     // rotation, degrees
    FString *ctype;  // axis type text
};

struct ImageDescriptor {
    int32_t naxis;
    float headerEquinox;  // as read from the header
    float equinox;        // of the coordinate description; 0 = not given
    // The header's EQUINOX (else EPOCH) in full when equinox is that value as a float, for
    // precession from an equinox of date (2004.73222212716); 0 otherwise. Set with the
    // world path.
    double equinoxInFull;
    float outputEquinox;                      // in which positions are shown; -1 = the image's own
    AxisDescriptor *axes[kMaxDescribedAxes];  // the first naxis are made
    FString *object;
    FString *dateObs;
    FString *bunit;
    int16_t isDss;  // a complete DSS plate solution was found
    double ppo[6];
    double amdx[20];
    double amdy[20];
    double plateRa, plateDec;  // degrees
    float plateScale;          // arcsec per mm
    float cnpix[2];
    float xPixelSize, yPixelSize;  // micrometres
    FString *plateLabel;
    int16_t hasCdMatrix;
    float cd[4];         // CD1_1, CD1_2, CD2_1, CD2_2
    float cdInverse[4];  // same order
    // The raw cards of the header this image was loaded from, 80 characters each, END
    // included, a NUL after the last: the text that world-coordinate parsers read. Set by
    // LoadImage only; null (count 0) for a descriptor made otherwise. Owned (malloc).
    char *headerCards;
    int32_t headerCardCount;
    // Which description converts positions, chosen once by LoadImage (SetUpWorldPath of
    // coords/pixelsky.h): kWorldClassic (0, also for a descriptor made otherwise),
    // kWorldWcslib with wcs set, or kWorldNone when wcslib refused the header.
    int16_t worldPath;
    WcsWorld *wcs;  // the wcslib description on kWorldWcslib, else null. Owned.
};

struct Image {
    Matrix *matrix;
    ImageDescriptor *descriptor;  // null until LoadImage has run
    int32_t status;               // 0 = good, else the code of the last load
    // The name that picks this image again: the file's name, with the [HDU] it was read
    // from when that is an extension ("name.fits[SCI]"). Null until LoadImage has run.
    FString *name;
};

// A new image with a new matrix, no descriptor and status 0; null when memory runs out.
Image *MakeImage();
// Kills the matrix, the descriptor and the image; null is ignored.
void KillImage(Image *image);
// A descriptor of naxis axes (at most 7 are made) with the start values; null on no memory.
ImageDescriptor *MakeImageDescriptor(int32_t naxis);
void KillImageDescriptor(ImageDescriptor *descriptor);
AxisDescriptor *MakeAxisDescriptor();
void KillAxisDescriptor(AxisDescriptor *axis);

// Reads the header through in and fills image: descriptor, matrix, data range. The
// outcome is image->status, each failure shown with ErrorBox where it was found:
//   0  good
//   the reader's status (fits/fitsin.h: -1, 1, 2, 3, 4 or eat_card's code) when the header
//      could not be read, after "LoadImage: Error reading header %d"
//   1  NAXIS, the NAXISn values or BITPIX missing ("LoadImage: Error obtaining FITS header
//      Info %d" with the slot of the first), more than 7 axes, a BITPIX the pixel code does
//      not decode, or no memory for the descriptor (in's status becomes 1 too)
//   the window's error (pixels/fwindow.h: 1 no buffer or store, 7 a shape that cannot be
//      laid out) when the matrix cannot be set up, after "LoadImage: Error building image %d"
// A failed measurement of the data range is no failure: the BITPIX defaults stay.
void LoadImage(FITSin *in, Image *image);
// LoadImage through a reader made for name and killed again: the image's status, or 1
// when the reader cannot be made.
int32_t LoadImageFile(const FString *name, Image *image);

// fits/imageslots.h: the two image slots (the loaded file, its bitmap and how it is shown)
// and the viewer state that every part of the program reads.
#pragma once
#include <cstdint>

struct FString;
struct Image;  // the loaded image object; made and killed by the image code

constexpr int kImageSlots = 2;
constexpr int kSlotAxes = 7;
constexpr int16_t kColorCount = 128;
// The host's limits: a full path of PATH_MAX and a file name of NAME_MAX, with their NULs.
constexpr int kPathLength = 4096;
constexpr int kFileTitleLength = 256;

// The loaded file and a summary of its header. The load driver writes it; the user
// interface reads it.
struct ImageRecord {
    int16_t loaded;                 // 1 when a bitmap of this file is current, else 0
    Image *image;                   // the open image object, or null; owned
    char fileName[kPathLength];     // full path, NUL-terminated; empty = no file in the slot
    FString *object;                // OBJECT text; owned
    FString *bunit;                 // BUNIT text; owned
    int32_t naxis;                  // number of axes
    int32_t axisLength[kSlotAxes];  // NAXISn; entries past naxis are 1
    FString *ctype[kSlotAxes];      // CTYPEn; owned
    double crval[kSlotAxes];
    float crpix[kSlotAxes];
    float cdelt[kSlotAxes];
    float crota[kSlotAxes];
    float dataMax;     // physical range: of the pixel window after a load,
    float dataMin;     // of the plane just rendered after each rendering
    float equinox;     // of the image's coordinates, as the header gives it
    FString *dateObs;  // DATE-OBS text; owned
};

// The 14 bytes written in front of the packed bitmap to make a BMP file. The fields are
// kept apart here; display/dib.h writes them out little-endian.
struct BitmapFileHeader {
    uint16_t bfType;       // the letters "BM" as 0x4D42
    uint32_t bfSize;       // bfOffBits + width x height: the whole file
    uint16_t bfReserved1;  // 0
    uint16_t bfReserved2;  // 0
    uint32_t bfOffBits;    // 566 = 14 + 40 + 128 x 4: where the pixels start in the file
};

// The 8-bit bitmap built from a slot's image and everything about how it is shown.
struct DisplayRecord {
    BitmapFileHeader fileHeader;
    int16_t dibSlot;                    // memory slot of the packed bitmap; 0 = none; owned
    int16_t clientWidth, clientHeight;  // client area of the main window
    int16_t viewLeft, viewTop;          // image window's place inside the main window
    int32_t bitmapWidth, bitmapHeight;  // pixels; width a multiple of 4, height even
    int32_t planeCount;                 // NAXIS3, at least 1
    int16_t viewWidth, viewHeight;      // size of the image window
    int32_t centreX, centreY;           // bitmap pixel at the centre of the view
    int32_t originX, originY;           // first column and row (from the bottom) last painted
    int16_t zoom;                       // 1 = 100 %; 2, 4, 8, 16 larger; -2, -4 = 1/2, 1/4
    int32_t cursorX, cursorY;           // pixel selected with the mouse, 0-based
    int16_t fitStatus;                  // last point fit: 1 done, -1 failed, 0 none
    int16_t fitShown;                   // 1 once a position readout is available
    float fitX, fitY;                   // fitted position, pixel units
    float fitPeak;                      // fitted peak value
    int16_t brightness, contrast;       // 0-255
    float rangeLow, rangeHigh;          // user's range, physical units; both 0 = automatic
    int16_t mapping;                    // 0 linear, 1 square root, 2 histogram equalisation;
                                        // 3-6 the stretches of display/scale.h
    int16_t limits;                     // display/scale.h: 0 automatic, zscale, min-max ...
    int16_t flip;                       // 1 = first FITS row at the top
    int16_t flipShown;                  // flip as the current bitmap was built
    int32_t plane;                      // 0-based plane shown
    int16_t colorCount;                 // colour entries: 128
    uint8_t red[kColorCount];           // the base colour table
    uint8_t green[kColorCount];
    uint8_t blue[kColorCount];
    char fileTitle[kFileTitleLength];  // file name without directory, for captions
};

extern int16_t currentSlot;  // the slot shown, 0 or 1
extern int16_t otherSlot;    // the second slot as Swap and Blink track it
extern float outputEquinox;  // equinox of readouts: 0 or less = each image's own; 2000; 1950
extern ImageRecord imageRecords[kImageSlots];
extern DisplayRecord displayRecords[kImageSlots];

// The current slot: 1 when currentSlot is 1, else 0; and its two records.
int16_t CurrentSlotIndex();
ImageRecord &CurrentRecord();
DisplayRecord &CurrentDisplay();

// Gives both slots and the globals their start values: empty slots, OBJECT, BUNIT,
// DATE-OBS and every CTYPE made as "unknown", zoom 1, 128 colours, everything else 0;
// currentSlot and otherSlot 0, outputEquinox -1, no shown scale (display/colorbar.h).
// Whatever the slots held is dropped, not freed: call it at start-up, or after
// FreeImageSlots.
void InitImageSlots();

// Frees what both slots own: the bitmap memory slots and the strings (the fields become 0
// and null). The image is the image code's to kill: killImage (KillImage at shutdown) is
// called with each slot's non-null image, which then becomes null; a null killImage
// leaves the images in place.
void FreeImageSlots(void (*killImage)(Image *));

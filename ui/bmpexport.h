// ui/bmpexport.h: Save BMP: a slot's bitmap as a Windows bitmap file.
#pragma once
#include <cstdint>

#include "fits/imageslots.h"
#include "platform/platform.h"

// Writes display's 14-byte file header, then the bfSize - 14 bytes of its packed bitmap
// (memory slot dibSlot) to path: to a temporary file beside it, which replaces the file
// there (a link's target) only once it is whole and synced, so that a failed save leaves an
// older file as it was; a device or a pipe that path names is written directly. The colour
// entries go out as they stand: the caller puts the shown colours there first
// (ExportColorTable).
// Returns 1 when the whole file was written and put in place, else 0. Boxes of its own,
// caption "Nebulite", no owner: "Bitmap of %d x %d pixels is too large for a BMP file" when
// its size passes the file's 32-bit size field (nothing is created), "Error creating file
// %s" when no file can be made there, "Error writing file %s" when the file header cannot be
// written; later failures (the bitmap cannot be locked or holds fewer bytes than the header
// says, a write, the close or the rename fails) return 0 without a box. No temporary file
// is left behind.
int16_t WriteBitmapFile(const DisplayRecord *display, const char *path);

// True when out is the file image names (the same file, by device and inode), after the box
// "Error creating file %s: it is the image itself" (caption "Nebulite", owner owner): a
// picture written there would replace the image, whose pixels are still read from it.
bool RefuseImageItself(WindowRef owner, const char *out, const char *image);

// True when out is a file that a loaded slot's image reads its pixels from, in either slot
// (the same file by device and inode as the file its pixel store reads, whatever the
// slot's fileName says since a Preview), after the box "Error creating file %s: it is the
// image itself" (caption "Nebulite", owner owner): a file written there would change an
// image still shown.
bool RefuseShownImage(WindowRef owner, const char *out);

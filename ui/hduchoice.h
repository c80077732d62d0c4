// ui/hduchoice.h: which HDU of a file the viewer shows: the list that Open offers for a
// file of several image HDUs with the one chosen first, and the step to the next or the
// previous image HDU of the shown file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fits/hdu.h"
#include "platform/platform.h"

// Walks the HDUs of the file at path (plain or gzip-compressed), the primary first, into
// *hdus. Returns 0; 1 when the file cannot be opened or its chain cannot be walked to the
// end, with *problem saying why (the HDUs before the fault are in *hdus).
int32_t ListFileHdus(const std::string &path, std::vector<HduInfo> *hdus, std::string *problem);

// The lines of the list: one a HDU, HduSummary's ("1  SCI  IMAGE  2048 x 4096  BITPIX -32").
std::vector<std::string> HduChooserLines(const std::vector<HduInfo> &hdus);
// The HDUs that hold an image.
int32_t ImageHduCount(const std::vector<HduInfo> &hdus);
// The position in hdus of the HDU chosen first: the first that holds an image; -1 for none.
int32_t FirstImageHdu(const std::vector<HduInfo> &hdus);

// The name that opens hdus[k] of the file at path: the path itself for the primary, else
// the name that picks it (HduName: path[EXTNAME] ...).
std::string HduOpenName(const std::string &path, const std::vector<HduInfo> &hdus, int32_t k);

// The name of the image HDU after (step 1) or before (step -1) the one that shown names
// (a name as the slot holds it: path, or path[...]), among the file's HDUs; empty when
// there is none that way, or when shown picks none of them.
std::string StepImageHdu(const std::string &shown, const std::vector<HduInfo> &hdus, int step);

// What Open does with a chosen path: a file of one image (or of none, or one that cannot be
// walked) opens as it is named; for several image HDUs the list is shown (caption "Choose
// an image HDU", the first image chosen) and *name becomes the name of the one picked.
// Returns 1 to open *name; 0 when the list was cancelled.
int16_t ChooseImageHdu(WindowRef owner, const std::string &path, std::string *name);

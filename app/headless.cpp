#include "app/headless.h"

#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/colorbar.h"
#include "display/colormaps.h"
#include "display/colors.h"
#include "display/dib.h"
#include "display/png.h"
#include "display/render.h"
#include "display/scale.h"
#include "coords/fitpoint.h"
#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/imageslots.h"
#include "fits/loaddriver.h"
#include "pixels/fitscopy.h"
#include "pixels/slots.h"
#include "platform/platform.h"
#include "ui/poslog.h"
#include "ui/readout.h"
#include "ui/bmpexport.h"
#include "ui/filelisting.h"
#include "ui/imageinfo.h"
#ifdef NEBULITE_WITH_QT
#include "app/window_module.h"
#endif

namespace {

const char kUsage[] =
    "Usage: nebulite [FILE]                      open the viewer, FILE in the first slot\n"
    "       nebulite --save-fits OUT FILE        copy FILE to OUT as plain FITS (as Save as)\n"
    "       nebulite --export OUT FILE [OPTIONS] the picture of FILE as a bitmap (as Save BMP);\n"
    "                                            OUT ending in .png gives a PNG of it\n"
    "           --plane N                        plane N, counted from 1 (default 1)\n"
    "           --mapping linear|nonlinear|histeq   (default linear)\n"
    "           --scale linear|log|sqrt|asinh|squared  a scale in place of the mapping\n"
    "           --limits auto|zscale|minmax|99.5|99|95|user  (default auto: the mapping's own;\n"
    "                                            user: --range, else min-max)\n"
    "           --range LOW HIGH                 pixel range in physical units (default automatic)\n"
    "           --flip                           first FITS row at the top\n"
    "           --colors grey|contour|flame|viridis|magma|inferno|cubehelix\n"
    "                                            colour table (default grey)\n"
    "           --reverse                        reversed colours\n"
    "           --colorbar                       (--export) a colour bar under the picture,\n"
    "                                            labelled with the pixel values of its levels\n"
    "           --brightness B, --contrast C     0 to 255 (default 127 each)\n"
    "       nebulite --print OUT.pdf FILE [OPTIONS as for --export]\n"
    "                                            the page Print makes of FILE on A4 paper,\n"
    "                                            the region a window of the start size shows\n"
    "       nebulite --info FILE                 the lines of the image information box\n"
    "       nebulite --list FILE                 the file listing as the Preview box shows it\n"
    "       nebulite --readout X Y FILE [--plane N] [--equinox image|2000|1950] [--fit]\n"
    "                                            the control panel's readout of pixel X, Y\n"
    "                                            (from 1) of plane N, or of the point fit\n"
    "                                            there, then the line logging would append\n"
    "       nebulite --help                      this text\n";

int Usage(FILE *out, int status) {
    std::fputs(kUsage, out);
    return status;
}

int SaveFits(const std::vector<std::string> &args) {
    if (args.size() != 2) return Usage(stderr, 2);
    FString *target = MakeFString(args[0].c_str());
    FString *source = MakeFString(args[1].c_str());
    int16_t ok = DeepCopyFITSfile(source, target);
    KillFString(target);
    KillFString(source);
    return ok ? 0 : 1;
}

// The display settings of --export, as the viewer's menus and panel would set them.
struct ExportOptions {
    int plane = 1;
    int16_t mapping = 0;
    int16_t limits = kLimitsAutomatic;
    float rangeLow = 0, rangeHigh = 0;
    bool flip = false;
    std::string colors = "grey";
    bool reverse = false;
    bool colorbar = false;
    int brightness = 127, contrast = 127;
};

bool ParseInt(const std::string &text, int lowest, int highest, int *value) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lowest || v > highest) return false;
    *value = static_cast<int>(v);
    return true;
}

bool ParseFloat(const std::string &text, float *value) {
    char *end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// False for an option that is unknown, lacks its value or has a wrong one.
bool ParseExport(const std::vector<std::string> &args, ExportOptions *o) {
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](size_t k) -> const std::string * {
            return i + k < args.size() ? &args[i + k] : nullptr;
        };
        if (a == "--flip") {
            o->flip = true;
        } else if (a == "--reverse") {
            o->reverse = true;
        } else if (a == "--colorbar") {
            o->colorbar = true;
        } else if (a == "--plane" && value(1)) {
            if (!ParseInt(*value(1), 1, INT32_MAX, &o->plane)) return false;
            ++i;
        } else if (a == "--mapping" && value(1)) {
            const std::string &m = *value(1);
            if (m == "linear") o->mapping = 0;
            else if (m == "nonlinear") o->mapping = 1;
            else if (m == "histeq") o->mapping = 2;
            else return false;
            ++i;
        } else if (a == "--scale" && value(1)) {
            const std::string &m = *value(1);
            if (m == "linear") o->mapping = kMapLinear;
            else if (m == "log") o->mapping = kMapLog;
            else if (m == "sqrt") o->mapping = kMapSqrt;
            else if (m == "asinh") o->mapping = kMapAsinh;
            else if (m == "squared") o->mapping = kMapSquared;
            else return false;
            ++i;
        } else if (a == "--limits" && value(1)) {
            const std::string &l = *value(1);
            if (l == "auto") o->limits = kLimitsAutomatic;
            else if (l == "zscale") o->limits = kLimitsZScale;
            else if (l == "minmax") o->limits = kLimitsMinMax;
            else if (l == "99.5") o->limits = kLimits995;
            else if (l == "99") o->limits = kLimits99;
            else if (l == "95") o->limits = kLimits95;
            else if (l == "user") o->limits = kLimitsUser;
            else return false;
            ++i;
        } else if (a == "--range" && value(2)) {
            if (!ParseFloat(*value(1), &o->rangeLow) || !ParseFloat(*value(2), &o->rangeHigh))
                return false;
            i += 2;
        } else if (a == "--colors" && value(1)) {
            o->colors = *value(1);
            if (o->colors != "grey" && o->colors != "contour" && o->colors != "flame" &&
                !ColorMapByName(o->colors.c_str()))
                return false;
            ++i;
        } else if (a == "--brightness" && value(1)) {
            if (!ParseInt(*value(1), 0, 255, &o->brightness)) return false;
            ++i;
        } else if (a == "--contrast" && value(1)) {
            if (!ParseInt(*value(1), 0, 255, &o->contrast)) return false;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool EndsWith(const std::string &s, const std::string &tail) {
    if (s.size() < tail.size()) return false;
    std::string end = s.substr(s.size() - tail.size());
    for (char &c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == tail;
}

// The bitmap as a PNG: its colour entries (blue, green, red, 0) as the palette, its rows as
// they are, the bottom one at the bottom.
int16_t WritePng(const DisplayRecord &display, const std::string &path) {
    uint8_t *dib = static_cast<uint8_t *>(MemLock(display.dibSlot));
    if (!dib) return 0;
    uint8_t rgb[3 * kColorCount];
    for (int i = 0; i < kColorCount; ++i) {
        const uint8_t *entry = DibColorEntry(dib, i);
        rgb[3 * i] = entry[2];
        rgb[3 * i + 1] = entry[1];
        rgb[3 * i + 2] = entry[0];
    }
    int16_t ok = WriteIndexedPng(path, display.bitmapWidth, display.bitmapHeight,
                                 display.bitmapWidth, DibPixels(dib), rgb, kColorCount);
    MemUnlock(display.dibSlot);
    return ok;
}

bool NameFits(const std::string &file) {
    if (file.size() < static_cast<size_t>(kPathLength)) return true;
    MessageBox(nullptr, Format("File name too long: %s", file.c_str()).c_str(), "Nebulite", MB_OK);
    return false;
}

// The picture must never replace the image it shows.
bool OtherThanImage(const std::string &out, const std::string &file) {
    return !RefuseImageItself(nullptr, out.c_str(), file.c_str());
}

// True when the loaded image has plane (from 1); else, after "%s has %d planes", false:
// the viewer would show its last plane instead, the command line says so.
bool HasPlane(const std::string &file, const DisplayRecord &display, int plane) {
    if (plane <= display.planeCount) return true;
    MessageBox(
        nullptr,
        Format("%s has %d planes", file.c_str(), static_cast<int>(display.planeCount)).c_str(),
        "Nebulite", MB_OK);
    return false;
}

// Loads the file into slot 0 as the viewer does, with the display settings o, its bitmap's
// rows into rows when given (FITS2DIBRows). True when the bitmap is ready; else the reason
// has been shown. The caller frees the slots.
bool LoadSlot(const std::string &file, const ExportOptions &o, BitmapRows *rows = nullptr) {
    InitImageSlots();
    ImageRecord &image = imageRecords[0];
    DisplayRecord &display = displayRecords[0];
    std::strcpy(image.fileName, file.c_str());
    FileTitleOf(image.fileName, display.fileTitle, sizeof display.fileTitle);
    display.plane = o.plane - 1;
    display.mapping = o.mapping;
    display.limits = o.limits;
    display.rangeLow = o.rangeLow;
    display.rangeHigh = o.rangeHigh;
    display.flip = o.flip ? 1 : 0;
    display.brightness = static_cast<int16_t>(o.brightness);
    display.contrast = static_cast<int16_t>(o.contrast);
    GrayTable(&display);
    if (o.colors == "contour") ContourTable(&display);
    if (o.colors == "flame") FlameTable(&display);
    ColorMapTable(&display, ColorMapByName(o.colors.c_str()));
    if (o.reverse) ReverseTable(&display);

    int16_t rc = rows ? FITS2DIBRows(&image, &display, rows)
                      : FITS2DIB(&image, &display, nullptr, nullptr, 0);
    if (rc == kLoadDone && !image.loaded)
        MessageBox(nullptr, loadCancelled ? "Loading cancelled" : "No image loaded", "Nebulite",
                   MB_OK);
    return rc == kLoadDone && image.loaded && HasPlane(file, display, o.plane);
}

// Puts the shown colours, blank white, into the bitmap's entries, as Print and Save BMP do.
bool ExportColors(DisplayRecord &display) {
    int16_t colors = ExportColorTable(display.dibSlot, display.brightness, display.contrast,
                                      display.colorCount, display.red, display.green, display.blue);
    if (colors != 0)
        MessageBox(nullptr, Format("Problem with color table, error %d", colors).c_str(), "Error",
                   MB_OK);
    return colors == 0;
}

// The colour bar's rows for a bitmap whose colour entries dib holds, the bottom one first:
// the labels in the darker of the two end levels.
std::vector<uint8_t> ColorBarRows(uint8_t *dib, int32_t width) {
    auto luma = [dib](int i) {
        const uint8_t *e = DibColorEntry(dib, i);
        return 0.114 * e[0] + 0.587 * e[1] + 0.299 * e[2];
    };
    std::vector<uint8_t> bar(static_cast<size_t>(int64_t{width} * kColorBarRows));
    DrawColorBarRows(shownScales[0], width, luma(1) <= luma(127) ? 1 : 127, bar.data());
    // Bitmap rows run from the bottom: the bar's last row first.
    std::vector<uint8_t> rows(bar.size());
    for (int64_t r = 0; r < kColorBarRows; ++r)
        std::memcpy(rows.data() + r * width, bar.data() + (kColorBarRows - 1 - r) * width,
                    static_cast<size_t>(width));
    return rows;
}

// The slot's bitmap made taller by the colour bar's rows under the picture (the first rows in
// memory), its colour entries kept. False when the memory for it cannot be had.
bool AddColorBar(DisplayRecord *display) {
    const int64_t width = display->bitmapWidth, height = display->bitmapHeight;
    const int64_t taller = height + kColorBarRows;
    if (taller > INT16_MAX) return false;
    uint8_t *old = static_cast<uint8_t *>(MemLock(display->dibSlot));
    const int16_t slot = old ? MemAlloc(kDibPixelsOffset + width * taller) : 0;
    uint8_t *dib = slot ? static_cast<uint8_t *>(MemLock(slot)) : nullptr;
    if (!dib) {
        if (old) MemUnlock(display->dibSlot);
        MemFree(slot);
        return false;
    }
    WriteDibHeader(dib, display->bitmapWidth, static_cast<int16_t>(taller));
    std::memcpy(dib + kDibHeaderSize, old + kDibHeaderSize, kDibColorTableSize);
    const std::vector<uint8_t> bar = ColorBarRows(dib, display->bitmapWidth);
    std::memcpy(DibPixels(dib), bar.data(), bar.size());
    std::memcpy(DibPixels(dib) + kColorBarRows * width, DibPixels(old),
                static_cast<size_t>(width * height));
    MemUnlock(slot);
    MemUnlock(display->dibSlot);
    MemFree(display->dibSlot);
    display->dibSlot = slot;
    display->bitmapHeight = static_cast<int16_t>(taller);
    FillBitmapFileHeader(display);
    return true;
}

// The colour bar under the picture of a bitmap whose rows went to rows: its rows put there,
// the slot's bitmap header made as tall as the file. False, as AddColorBar, for a picture
// too tall for it.
bool PutColorBar(DisplayRecord *display, BitmapFileRows *rows) {
    const int64_t taller = int64_t{display->bitmapHeight} + kColorBarRows;
    uint8_t *dib = taller <= INT16_MAX ? static_cast<uint8_t *>(MemLock(display->dibSlot))
                                       : nullptr;
    if (!dib) return false;
    uint8_t colors[kDibColorTableSize];
    std::memcpy(colors, dib + kDibHeaderSize, kDibColorTableSize);
    WriteDibHeader(dib, display->bitmapWidth, static_cast<int32_t>(taller));
    std::memcpy(dib + kDibHeaderSize, colors, kDibColorTableSize);
    rows->PutBelow(ColorBarRows(dib, display->bitmapWidth).data());
    MemUnlock(display->dibSlot);
    display->bitmapHeight = static_cast<int32_t>(taller);
    FillBitmapFileHeader(display);
    return true;
}

// What ExportPicture does for a BMP whose rows go to the file as they are rendered (rows
// opened there): the same boxes, the same bytes, without a bitmap held whole. The caller
// frees the slots.
int StreamPicture(const std::string &out, const std::string &file, const ExportOptions &o,
                  BitmapFileRows *rows) {
    DisplayRecord &display = displayRecords[0];
    if (!LoadSlot(file, o, rows) || RefuseShownImage(nullptr, out.c_str()) ||
        !ExportColors(display) || (o.colorbar && !PutColorBar(&display, rows)))
        return 1;
    if (rows->Finish(&display, out.c_str())) return 0;
    MessageBox(nullptr, "Error writing bitmap file", "Nebulite", MB_OK);
    return 1;
}

// Loads the file into slot 0 as the viewer does, then writes what Save BMP writes: a BMP
// as it is rendered, where its file can be made beside the path.
int ExportPicture(const std::string &out, const std::string &file, const ExportOptions &o) {
    if (!NameFits(file) || !OtherThanImage(out, file)) return 1;

    int status = 1;
    if (!EndsWith(out, ".png")) {
        BitmapFileRows rows(o.colorbar ? kColorBarRows : 0);
        if (rows.Open(out.c_str())) {
            status = StreamPicture(out, file, o, &rows);
            FreeImageSlots(KillImage);
            return status;
        }
    }
    DisplayRecord &display = displayRecords[0];
    // The file the image really reads (an HDU's name picks a file by its path).
    if (LoadSlot(file, o) && !RefuseShownImage(nullptr, out.c_str()) && ExportColors(display) &&
        (!o.colorbar || AddColorBar(&display))) {
        if (EndsWith(out, ".png")) {
            if (WritePng(display, out)) status = 0;
            else
                MessageBox(nullptr, Format("Error writing file %s", out.c_str()).c_str(),
                           "Nebulite", MB_OK);
        } else if (WriteBitmapFile(&display, out.c_str())) {
            status = 0;
        } else {
            MessageBox(nullptr, "Error writing bitmap file", "Nebulite", MB_OK);
        }
    }
    FreeImageSlots(KillImage);
    return status;
}

// The information box's lines, as Image info shows them after Open.
int Info(const std::vector<std::string> &args) {
    if (args.size() != 1) return Usage(stderr, 2);
    if (!NameFits(args[0])) return 1;
    int status = 1;
    if (LoadSlot(args[0], ExportOptions())) {
        for (const std::string &line : ImageInfoLines(imageRecords[0], displayRecords[0].flipShown))
            std::printf("%s\n", line.c_str());
        status = 0;
    }
    FreeImageSlots(KillImage);
    return status;
}

// The text of the listing box, lines ended by a newline alone.
int List(const std::vector<std::string> &args) {
    if (args.size() != 1) return Usage(stderr, 2);
    std::string listing;
    if (!BuildFileListing(args[0].c_str(), &listing)) {
        // The box would open empty; here the reason is given.
        FString *name = MakeFString(args[0].c_str());
        std::string why = NotRegularFileText(name);
        KillFString(name);
        if (why.empty()) why = Format("Error opening file %s", args[0].c_str());
        MessageBox(nullptr, why.c_str(), "ViewFile", MB_OK);
        return 1;
    }
    std::string text = ListingWithNewlines(listing);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Print(const std::vector<std::string> &args) {
    ExportOptions o;
    if (args.size() < 2 || !ParseExport(args, &o)) return Usage(stderr, 2);
#ifdef NEBULITE_WITH_QT
    if (!NameFits(args[1]) || !OtherThanImage(args[0], args[1])) return 1;
    PrintViewSettings s;
    s.plane = o.plane - 1;
    s.mapping = o.mapping;
    s.rangeLow = o.rangeLow;
    s.rangeHigh = o.rangeHigh;
    s.flip = o.flip ? 1 : 0;
    s.colorTable = o.colors == "contour" ? 60 : o.colors == "flame" ? 61 : 62;
    s.colorMap = ColorMapByName(o.colors.c_str());
    s.limits = o.limits;
    s.reverse = o.reverse;
    s.brightness = static_cast<int16_t>(o.brightness);
    s.contrast = static_cast<int16_t>(o.contrast);
    auto print = reinterpret_cast<PrintToPdfEntry>(WindowModuleEntry(kPrintToPdfEntry));
    return print ? print(args[0].c_str(), args[1].c_str(), &s) : 2;
#else
    std::fputs("nebulite: --print needs the viewer's Qt layer, which this build lacks\n", stderr);
    return 2;
#endif
}

int Export(const std::vector<std::string> &args) {
    ExportOptions options;
    if (args.size() < 2 || !ParseExport(args, &options)) return Usage(stderr, 2);
    return ExportPicture(args[0], args[1], options);
}

// Loads FILE into slot 0 as Open does, selects the pixel as a left click does (or fits
// there as a right click does) and prints the readout, then the log line if any.
int ReadoutForm(const std::vector<std::string> &args) {
    std::vector<std::string> positional;
    int plane = 1;
    float equinox = -1;
    bool fit = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--fit") {
            fit = true;
        } else if (a == "--plane" && i + 1 < args.size()) {
            if (!ParseInt(args[++i], 1, INT32_MAX, &plane)) return Usage(stderr, 2);
        } else if (a == "--equinox" && i + 1 < args.size()) {
            const std::string &e = args[++i];
            if (e == "image") equinox = -1;
            else if (e == "2000") equinox = 2000;
            else if (e == "1950") equinox = 1950;
            else return Usage(stderr, 2);
        } else if (a.size() > 1 && a[0] == '-' && (a[1] < '0' || a[1] > '9')) {
            return Usage(stderr, 2);
        } else {
            positional.push_back(a);
        }
    }
    int x = 0, y = 0;
    // The cursor fields are 32-bit and count from 0.
    if (positional.size() != 3 || !ParseInt(positional[0], INT32_MIN + 1, INT32_MAX, &x) ||
        !ParseInt(positional[1], INT32_MIN + 1, INT32_MAX, &y))
        return Usage(stderr, 2);
    const std::string &file = positional[2];
    if (file.empty()) return Usage(stderr, 2);
    if (!NameFits(file)) return 1;

    InitImageSlots();
    outputEquinox = equinox;
    ImageRecord &record = imageRecords[0];
    DisplayRecord &display = displayRecords[0];
    std::snprintf(record.fileName, sizeof record.fileName, "%s", file.c_str());
    display.plane = plane - 1;
    int status = 1;
    if (FITS2DIB(&record, &display, nullptr, nullptr, 0) == kLoadDone && record.loaded &&
        HasPlane(file, display, plane)) {
        display.cursorX = x - 1;
        display.cursorY = y - 1;
        display.fitShown = 1;
        display.fitStatus = fit ? FitPos() : 0;
        // Logging on: a plain click is logged, a fit only when it succeeded.
        std::string line;
        int16_t logged = 0;
        if (record.loaded && (!fit || display.fitStatus == 1))
            logged = PositionLogLine(nullptr, &display, &record, outputEquinox, &line);
        const Readout readout = BuildReadout(nullptr, &display, &record, outputEquinox);
        for (const ReadoutLine &l : readout.lines) std::printf("%s\n", l.text.c_str());
        if (logged == 1) std::fputs(line.c_str(), stdout);
        // A pixel that could not be read leaves the slot unloaded.
        status = record.loaded ? 0 : 1;
    }
    FreeImageSlots(KillImage);
    return status;
}

}  // namespace

int RunHeadless(int argc, char **argv) {
    if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0) return -1;
    std::string form = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (form == "--help") return Usage(stdout, 0);
    if (form == "--save-fits") return SaveFits(args);
    if (form == "--export") return Export(args);
    if (form == "--print") return Print(args);
    if (form == "--info") return Info(args);
    if (form == "--list") return List(args);
    if (form == "--readout") return ReadoutForm(args);
    std::fprintf(stderr, "nebulite: unknown option %s\n", form.c_str());
    return Usage(stderr, 2);
}

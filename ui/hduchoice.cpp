/*
 * Reads a file's chain of HDUs into a vector of descriptions, picks image HDUs from it and turns a
 * position in it back into a name that can be opened. ListFileHdus does the file work: the primary
 * goes in first and the walk appends the rest behind it, so a position counts HDUs in file order.
 * The chooser and the step depend on that order. ChooseImageHdu runs the whole path for Open,
 * while StepImageHdu starts from the name now shown and a list made earlier.
 */
#include "ui/hduchoice.h"

#include "fits/fstring.h"
#include "pixels/gzreader.h"
#include "pixels/slots.h"

namespace {

// The context has to be the vector that ListFileHdus passes, as the cast is not checked.
bool Collect(const HduInfo &info, const std::string &, void *context) {
    static_cast<std::vector<HduInfo> *>(context)->push_back(info);
    return true;
}

}  // namespace

int32_t ListFileHdus(const std::string &path, std::vector<HduInfo> *hdus, std::string *problem) {
    hdus->clear();
    FString *name = MakeFString(path.c_str());
    int16_t slot = name ? FileOpenRead(name) : 0;
    KillFString(name);
    // A name that could not be made leaves slot at 0, so this one test covers both failures.
    if (slot <= 0 || slot > kFileSlots) {
        *problem = "Error opening file " + path;
        return 1;
    }
    HduSource source;
    source.fileSlot = slot;
    uint8_t magic[2] = {0, 0};
    // A file shorter than two bytes counts as plain. The test moves the file position, so a gzip
    // file is set back to 0 before GzOpen.
    source.gzip = FileRead(slot, magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    source.fileBytes = source.gzip ? -1 : FileLength(slot);
    int32_t rc = 0;
    if (source.gzip && (FileSeek(slot, 0) != 1 || GzOpen(slot) != 0)) {
        *problem = "Error reading the gzip stream of " + path;
        rc = 1;
    }
    std::string cards;
    HduInfo primary;
    if (rc == 0 && (ReadHduHeader(source, 0, &cards, problem) != kHduRead ||
                    DescribeHdu(cards, 0, 0, &primary, problem) != 0)) {
        *problem = "HDU 0 of " + path + ": " + (problem->empty() ? "no FITS header" : *problem);
        rc = 1;
    }
    if (rc == 0) {
        hdus->push_back(primary);
        int64_t next = HduEnd(primary);
        // The comparison turns whatever nonzero code the walk gives into 1.
        rc = next < 0 || WalkHdus(source, path, next, 1, Collect, hdus, problem) != 0;
    }
    if (source.gzip) GzClose();
    FileClose(slot);
    return rc;
}

std::vector<std::string> HduChooserLines(const std::vector<HduInfo> &hdus) {
    std::vector<std::string> lines;
    for (const HduInfo &h : hdus) lines.push_back(HduSummary(h));
    return lines;
}

int32_t ImageHduCount(const std::vector<HduInfo> &hdus) {
    int32_t n = 0;
    for (const HduInfo &h : hdus) n += HduHoldsImage(h) ? 1 : 0;
    return n;
}

int32_t FirstImageHdu(const std::vector<HduInfo> &hdus) {
    for (size_t k = 0; k < hdus.size(); ++k)
        if (HduHoldsImage(hdus[k])) return static_cast<int32_t>(k);
    return -1;
}

std::string HduOpenName(const std::string &path, const std::vector<HduInfo> &hdus, int32_t k) {
    if (k <= 0 || k >= static_cast<int32_t>(hdus.size())) return path;
    // HduName also gets the HDUs ahead of k, so hdus must be the full list from the primary on,
    // not a filtered one.
    std::vector<HduInfo> before(hdus.begin(), hdus.begin() + k);
    return HduName(path, hdus[static_cast<size_t>(k)], before);
}

std::string StepImageHdu(const std::string &shown, const std::vector<HduInfo> &hdus, int step) {
    std::string path, problem;
    HduSelector selector;
    if (SplitHduName(shown, &path, &selector, &problem) != 0) return std::string();
    int32_t at = -1;
    if (selector.kind == HduSelector::kNone) {
        // The file's own name shows its primary, or the first image after an empty one.
        at = HduHoldsImage(hdus.empty() ? HduInfo() : hdus[0]) ? 0 : FirstImageHdu(hdus);
    } else {
        for (size_t k = 0; k < hdus.size() && at < 0; ++k)
            if (HduMatches(selector, hdus[k])) at = static_cast<int32_t>(k);
    }
    if (at < 0) return std::string();
    // With images at 1 and 3 and a table at 2, a step of 1 from 1 passes over 2 and names 3. A
    // step of 0 from an HDU without an image would never end.
    for (int32_t k = at + step; k >= 0 && k < static_cast<int32_t>(hdus.size()); k += step)
        if (HduHoldsImage(hdus[static_cast<size_t>(k)])) return HduOpenName(path, hdus, k);
    return std::string();
}

int16_t ChooseImageHdu(WindowRef owner, const std::string &path, std::string *name) {
    *name = path;
    std::vector<HduInfo> hdus;
    std::string problem;
    // A file that cannot be walked opens as named: the load says what is wrong with it.
    if (ListFileHdus(path, &hdus, &problem) != 0 || ImageHduCount(hdus) < 2) return 1;
    // The list shows HDUs without an image too, so the picked line is directly a position in hdus.
    int32_t picked = CurrentPlatform().ChooseFromList(owner, "Choose an image HDU",
                                                      HduChooserLines(hdus), FirstImageHdu(hdus));
    if (picked < 0 || picked >= static_cast<int32_t>(hdus.size())) return 0;
    *name = HduOpenName(path, hdus, picked);
    return 1;
}

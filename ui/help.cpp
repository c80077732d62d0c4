/*
 * Looks a key word up in a fixed table by exact comparison and returns the anchor beside it, a
 * static string that the caller must not free.
 */
#include "ui/help.h"

#include <cstring>

const char *HelpSection(const char *keyword) {
    static const struct {
        const char *keyword, *anchor;
    } sections[] = {{"Plane", "plane"},
                    {"Pixel Range", "pixel-range"},
                    {"Movie", "movie"},
                    {"Set Equinox", "set-equinox"},
                    {"Mark Position", "mark-position"},
                    {"Lookup Position", "lookup-position"},
                    {kSavingHelp, "opening"}};
    if (keyword)
        for (const auto &s : sections)
            if (std::strcmp(keyword, s.keyword) == 0) return s.anchor;
    // Null arrives here too, without reaching strcmp.
    return "contents";
}

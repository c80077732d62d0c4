// ui/help.h: the sections of the viewer's help page and the key words that open them.
#pragma once

// The anchor of the help page's section for a key word ("Plane", "Pixel Range", "Movie",
// "Set Equinox", "Mark Position", "Lookup Position", case as given); "contents" for null,
// an empty or an unknown key word.
const char *HelpSection(const char *keyword);

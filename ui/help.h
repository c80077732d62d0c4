// ui/help.h: the sections of the viewer's help page and the key words that open them.
#pragma once

// The key word of the save choosers' Help button: the section on opening and saving.
constexpr char kSavingHelp[] = "Saving";

// The anchor of the help page's section for a key word ("Plane", "Pixel Range", "Movie",
// "Set Equinox", "Mark Position", "Lookup Position", kSavingHelp, case as given);
// "contents" for null, an empty or an unknown key word.
const char *HelpSection(const char *keyword);

// ui/recentfiles.h: the files opened last, newest first, for File > Open Recent; the window
// system keeps them across runs.
#pragma once
#include <string>
#include <vector>

constexpr size_t kRecentFiles = 8;

// The list, newest first; at most kRecentFiles full paths, none twice.
extern std::vector<std::string> recentFiles;

// path put first into list (an earlier entry of it taken out), the list cut to
// kRecentFiles. An empty path changes nothing.
std::vector<std::string> WithRecentFile(std::vector<std::string> list, const std::string &path);

// The menu text of entry index (0-based) of the list: "&1 m51.fit" ... "&8 ...", the name
// without its directory, "&&" for each "&" of it.
std::string RecentFileText(size_t index, const std::string &path);

/*
 * Works on copies and returns the result, so a caller has to assign the new list to recentFiles
 * itself.
 */
#include "ui/recentfiles.h"

#include <algorithm>

#include "ui/choosers.h"

std::vector<std::string> recentFiles;

std::vector<std::string> WithRecentFile(std::vector<std::string> list, const std::string &path) {
    if (path.empty()) return list;
    // Removed before inserting, so reopening a listed file does not push the oldest out of a full
    // list.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kRecentFiles) list.resize(kRecentFiles);
    return list;
}

std::string RecentFileText(size_t index, const std::string &path) {
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : PathTitle(path)) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

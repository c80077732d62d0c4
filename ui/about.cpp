/*
 * Produces the memory and resource lines of the About box, keeping the parsing and arithmetic in
 * functions that work on their arguments, while two others read the system and fall back to 0
 * bytes or 100 percent when a figure cannot be had.
 */
#include "ui/about.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

std::string AboutMemoryLine(int64_t freeBytes) {
    return Format("Memory:     %6ld KB Free", static_cast<long>(freeBytes >> 10));
}

std::string AboutResourcesLine(int percent) {
    return Format("System resources: %2d%% Free", percent);
}

int64_t MemAvailableBytes(const std::string &meminfo) {
    std::istringstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        long long kb = 0;
        char unit[8] = "";
        // One converted field is enough, so a line without a unit still counts as kilobytes.
        if (std::sscanf(line.c_str(), "MemAvailable: %lld %7s", &kb, unit) >= 1 && kb >= 0)
            return static_cast<int64_t>(kb) * 1024;
    }
    return -1;
}

int FreePercent(int64_t used, int64_t limit) {
    if (limit <= 0) return 0;
    if (used < 0) used = 0;
    if (used > limit) used = limit;
    // Multiplying before dividing keeps the fraction: 256 used of 1024 gives 76800 / 1024 = 75.
    return static_cast<int>((limit - used) * 100 / limit);
}

int64_t FreeMemoryBytes() {
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    int64_t bytes = MemAvailableBytes(text.str());
    return bytes < 0 ? 0 : bytes;
}

int FreeResourcesPercent() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 100;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return 100;
    // With 5 descriptors open beforehand the loop meets 8 entries, giving 7 here and 5 after the
    // dots are taken off.
    int64_t used = -1;  // the descriptor of the listing itself
    while (readdir(dir)) ++used;
    closedir(dir);
    used -= 2;  // "." and ".."
    return FreePercent(used, static_cast<int64_t>(limit.rlim_cur));
}

// ui/about.h: the lines of the About box, and the two resource figures Linux gives them.
#pragma once
#include <cstdint>
#include <string>

constexpr const char *kAboutTitle = "Nebulite 2.0.1";
// The two lines of "AboutBox" filled when it opens.
enum AboutBoxControl : int16_t { kAboutMemory = 117, kAboutResources = 118 };
constexpr const char *kAboutPlatform = "FITS image viewer for Linux with Qt 6";

// "Memory:     %6ld KB Free" with freeBytes / 1024 (shifted right by 10).
std::string AboutMemoryLine(int64_t freeBytes);
// "System resources: %2d%% Free".
std::string AboutResourcesLine(int percent);

// The MemAvailable figure of a /proc/meminfo text, in bytes; -1 when it has none.
int64_t MemAvailableBytes(const std::string &meminfo);
// The percentage of limit not used: (limit - used) x 100 / limit, within 0..100; 0 for a
// limit of 0 or less.
int FreePercent(int64_t used, int64_t limit);

// Memory available to programs now (MemAvailable of /proc/meminfo), in bytes; 0 when it
// cannot be read.
int64_t FreeMemoryBytes();
// The system resources of this process: the share of its file-descriptor limit
// (RLIMIT_NOFILE) not in use, counted in /proc/self/fd. Windows, sockets and files all
// take descriptors, so this is what runs out as the old resource heaps did.
int FreeResourcesPercent();

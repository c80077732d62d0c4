// display/png.h: an 8-bit colour-indexed picture written as a PNG file.
#pragma once
#include <cstdint>
#include <string>

// Writes width x height indices (rows bottomUp: the first row in memory is the bottom row
// of the picture, as in a device-independent bitmap; each row stride bytes long) with a
// palette of colors entries (red, green, blue bytes each) to path. Returns 1 when the
// whole file was written, 0 otherwise (no message: the caller reports).
int16_t WriteIndexedPng(const std::string &path, int32_t width, int32_t height, int32_t stride,
                        const uint8_t *bottomUp, const uint8_t *rgb, int32_t colors);

/*
 * Prints boxes to stderr and returns at once, reading no input.
 */
#include "platform/console_platform.h"

#include <cstdio>

void ConsolePlatform::ErrorBox(const char *text) {
    std::fprintf(stderr, "Nebulite Error: %s\n", text);
}

int ConsolePlatform::MessageBox(WindowRef, const char *text, const char *caption, unsigned style) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Masking drops the icon: 0x24 becomes 0x04, MB_YESNO.
    switch (style & MB_BUTTONMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
    }
}

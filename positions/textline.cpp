#include "positions/textline.h"

#include <cstdint>

int ReadPositionLine(FILE *file, std::string *line) {
    line->clear();
    int c = std::getc(file);
    if (c == EOF) return 0;
    bool cut = false;
    while (c != EOF && c != '\n') {
        if (line->size() < kPositionLineLength + 1) line->push_back(static_cast<char>(c));
        else cut = true;
        c = std::getc(file);
    }
    // The carriage return of a DOS line end is no character of the line; one kept past the
    // limit above is dropped with the cut.
    if (!cut && !line->empty() && line->back() == '\r') line->pop_back();
    if (line->size() > kPositionLineLength) line->resize(kPositionLineLength);
    return 1;
}

int HasMinusSign(const std::string &text, size_t from, size_t to) {
    if (to > text.size()) to = text.size();
    for (size_t i = from; i < to; ++i) {
        if (text[i] == '-') return 1;
    }
    return 0;
}

bool FitsInt16(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

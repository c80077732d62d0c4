// positions/textline.h: the lines of the mark and index files, read as text.
#pragma once
#include <cstdio>
#include <string>

// Characters of a line that are kept; the rest of a longer line is skipped, so that its
// tail never reads as a line of its own.
constexpr size_t kPositionLineLength = 119;

// Reads the next line of file into *line without its end ("\n" or "\r\n", as a text-mode
// read of a DOS file gives it), cut to its first kPositionLineLength characters. Returns 1
// when a line was read (the last one may lack its end), 0 at the end of the file or on a
// read error (ferror tells which).
int ReadPositionLine(FILE *file, std::string *line);

// 1 when text holds a '-' at some index from `from` up to (not including) `to` (both cut
// to the text's length), else 0.
int HasMinusSign(const std::string &text, size_t from, size_t to);

// True when v fits a 16-bit field, as the hours, minutes and degrees of a position must.
bool FitsInt16(int v);

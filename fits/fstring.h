// fits/fstring.h: the counted string of file names, keywords and header texts.
// Every operation takes null arguments quietly; callers rely on that for unfilled fields.
#pragma once
#include <cstdint>

struct FString {
    int32_t length;  // number of characters
    char *data;      // length + 1 bytes, NUL after the characters; null only when never given text
};

// A new string holding a copy of text (up to its NUL); null text or no memory gives null.
FString *MakeFString(const char *text);
// A new string of n blanks (n below 0 counts as 0); null when memory runs out.
FString *MakeBlankFString(int32_t n);
// A new string equal to s; null gives null.
FString *FStringDup(const FString *s);
// Frees the buffer and the string; null is ignored.
void KillFString(FString *s);
// s becomes equal to text; the buffer is reused when the length stays. Nothing when
// either is null or memory runs out.
void FStringSetText(FString *s, const char *text);
// dst becomes equal to src, by the same rule.
void FStringCopy(FString *dst, const FString *src);
// 1 when both exist with the same length and characters (case-sensitive), else 0.
int FStringEqual(const FString *a, const FString *b);
// 0-based position of the first c among the length characters; -1 when none or s null.
int32_t FStringFindChar(const FString *s, char c);
// The characters, or "" for a null string or one never given text.
const char *FStringText(const FString *s);

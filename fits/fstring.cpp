/*
 * Builds and edits counted strings, each owning a malloc'd buffer one byte longer than its length.
 * The makers go through MakeFromChars and the setters through SetChars, so length, buffer and
 * closing NUL change together.
 */
#include "fits/fstring.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets s to the n characters at text; an allocation failure leaves s unchanged.
void SetChars(FString *s, const char *text, int32_t n) {
    // The null test matters for n = 0: a new string already has length 0 but still needs its
    // one-byte buffer for the NUL.
    if (!s->data || s->length != n) {
        char *fresh = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (!fresh) return;
        std::free(s->data);
        s->data = fresh;
        s->length = n;
    }
    // memmove: a string may be set from its own characters.
    std::memmove(s->data, text, static_cast<size_t>(n));
    s->data[n] = '\0';
}

FString *MakeFromChars(const char *text, int32_t n) {
    FString *s = static_cast<FString *>(std::malloc(sizeof(FString)));
    if (!s) return nullptr;
    s->length = 0;
    s->data = nullptr;
    SetChars(s, text, n);
    // SetChars returns no result, so data still being null is the sign that allocation failed.
    if (!s->data) {
        std::free(s);
        return nullptr;
    }
    return s;
}

}  // namespace

FString *MakeFString(const char *text) {
    if (!text) return nullptr;
    return MakeFromChars(text, static_cast<int32_t>(std::strlen(text)));
}

FString *MakeBlankFString(int32_t n) {
    if (n < 0) n = 0;
    std::string blanks(static_cast<size_t>(n), ' ');
    return MakeFromChars(blanks.data(), n);
}

FString *FStringDup(const FString *s) {
    if (!s) return nullptr;
    // Copies by stored length, so a NUL among the characters survives; null data counts as empty.
    return MakeFromChars(s->data ? s->data : "", s->data ? s->length : 0);
}

void KillFString(FString *s) {
    if (!s) return;
    std::free(s->data);
    std::free(s);
}

void FStringSetText(FString *s, const char *text) {
    if (!s || !text) return;
    SetChars(s, text, static_cast<int32_t>(std::strlen(text)));
}

void FStringCopy(FString *dst, const FString *src) {
    if (!dst || !src) return;
    SetChars(dst, src->data ? src->data : "", src->data ? src->length : 0);
}

// Trailing blanks count: "NAXIS" (5) differs from "NAXIS   " (8).
int FStringEqual(const FString *a, const FString *b) {
    if (!a || !b || a->length != b->length) return 0;
    // Comes before the data test so that two empty strings match even if one has no buffer.
    if (a->length == 0) return 1;
    if (!a->data || !b->data) return 0;
    return std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? 1 : 0;
}

int32_t FStringFindChar(const FString *s, char c) {
    if (!s || !s->data) return -1;
    for (int32_t i = 0; i < s->length; ++i)
        if (s->data[i] == c) return i;
    return -1;
}

const char *FStringText(const FString *s) { return s && s->data ? s->data : ""; }

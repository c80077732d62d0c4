/*
 * Exercises the counted strings, whose length field, not a terminating NUL, decides what belongs
 * to the text. Each test makes its strings, passes them through the comparing, copying or
 * searching calls, and kills what it made. The tests also pin the quiet handling of null
 * arguments.
 */
#include "fits/fstring.h"

#include <gtest/gtest.h>

#include <string>

TEST(FString, KeywordsCompareWithTheirBlanks) {
    FString *end8 = MakeFString("END     ");
    FString *end3 = MakeFString("END");
    FString *again = FStringDup(end8);
    EXPECT_EQ(FStringEqual(end8, end3), 0);
    EXPECT_EQ(FStringEqual(end8, again), 1);
    // Null equals nothing, not even another null.
    EXPECT_EQ(FStringEqual(end8, nullptr), 0);
    EXPECT_EQ(FStringEqual(nullptr, nullptr), 0);
    KillFString(end8);
    KillFString(end3);
    KillFString(again);
}

TEST(FString, SetTextReusesTheBufferOnlyForTheSameLength) {
    FString *s = MakeFString("abcdefgh");
    char *before = s->data;
    FStringSetText(s, "12345678");
    EXPECT_EQ(s->data, before);
    EXPECT_STREQ(s->data, "12345678");

    // Five characters replace eight, so the length must follow the new text; whether the buffer
    // moves is left open.
    FString *five = MakeFString("fives");
    FStringCopy(s, five);
    EXPECT_EQ(s->length, 5);
    EXPECT_STREQ(s->data, "fives");
    KillFString(five);
    KillFString(s);
}

TEST(FString, EmbeddedNulCountsAsACharacter) {
    FString *a = MakeFString("ab");
    FString *b = MakeFString("ab");
    b->data[1] = '\0';  // same length, other characters
    EXPECT_EQ(FStringEqual(a, b), 0);
    // The match at 1 lies inside the length of 2; the terminator would be at 2.
    EXPECT_EQ(FStringFindChar(b, '\0'), 1);
    KillFString(a);
    KillFString(b);
}

TEST(FString, BlankCardsAndSearch) {
    FString *card = MakeBlankFString(80);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->length, 80);
    EXPECT_EQ(std::string(card->data), std::string(80, ' '));
    KillFString(card);

    FString *naxis = MakeFString("NAXIS?  ");
    EXPECT_EQ(FStringFindChar(naxis, '?'), 5);
    EXPECT_EQ(FStringFindChar(naxis, 'Z'), -1);
    KillFString(naxis);
}

TEST(FString, NullArgumentsAreQuiet) {
    EXPECT_EQ(MakeFString(nullptr), nullptr);
    EXPECT_EQ(FStringDup(nullptr), nullptr);
    EXPECT_EQ(FStringFindChar(nullptr, 'a'), -1);
    KillFString(nullptr);
    FStringSetText(nullptr, "x");
    FStringCopy(nullptr, nullptr);
    FString *s = MakeFString("keep");
    // A null source must leave the old text in place.
    FStringSetText(s, nullptr);
    FStringCopy(s, nullptr);
    EXPECT_STREQ(s->data, "keep");
    KillFString(s);
}

/*
 * Feeds header cards one by one to eat_card and reads the results back from the InfoList it fills.
 * The FITShead carries the state between cards, such as whether SIMPLE was seen and the number of
 * axes, while the list holds the values, so one pair serves a whole header. Order matters: SIMPLE
 * = T comes first, and NAXIS must precede the indexed keywords whose range depends on it. A code
 * of 0 means go on, 1 the end or a null argument, -1 a refusal. The last test uses the list
 * without a parser.
 */
#include "fits/fitshead.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

// Compared whole with the recorded errors, so the parser's wording cannot change without this
// text.
const char kNoSimple[] = "FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)";

// Frees its FString at the end of the scope. A copy would free the same string twice, so keep it a
// local variable and pass on just the pointer.
struct Key {
    explicit Key(const std::string &text) : s(MakeFString(text.c_str())) {}
    ~Key() { KillFString(s); }
    FString *s;
};

// One parser and its list, fed cards as the header reader does.
class Parser {
public:
    Parser() : header_(MakeFITShead()), list_(MakeInfoList()) {}
    ~Parser() {
        KillFITShead(header_);
        KillInfoList(list_);
    }
    int32_t Eat(const std::string &card) {
        // The card's string is gone once Eat returns; what the tests read later has to come from
        // the list.
        Key c(card);
        return eat_card(header_, c.s, list_);
    }
    // Feeds SIMPLE = T, then the cards; returns the code of the last card.
    int32_t EatAfterSimple(const std::vector<std::string> &cards) {
        int32_t rc = Eat(LogicalCard("SIMPLE", true));
        // Each card overwrites rc, so a refusal in the middle goes unnoticed here. A test that
        // expects -1 puts the bad card last.
        for (const std::string &c : cards) rc = Eat(Card(c));
        return rc;
    }
    // The node's values; type and value count checked against the expectation.
    template <typename T>
    std::vector<T> Values(const std::string &key, int32_t type, int32_t count) {
        Key k(key);
        int32_t gotType = -1, ndims = 0, dims[kInfoDims] = {0};
        // InfoListGet writes through an untyped pointer, so T must fit the kind asked for: int32_t
        // for KT_LONG, int16_t for KT_LOGICAL, float for KT_FLOAT, double for KT_DOUBLE. The
        // buffer has its full size before the call because the count is known only afterwards; a
        // key that is not found leaves dims at 0 and gives an empty vector.
        std::vector<T> values(kScratchValues + 1);
        EXPECT_EQ(InfoListGet(list_, k.s, &gotType, &ndims, dims, values.data()), 0) << key;
        EXPECT_EQ(gotType, type) << key;
        EXPECT_EQ(ndims, 1) << key;
        EXPECT_EQ(dims[0], count) << key;
        values.resize(dims[0] > 0 ? dims[0] : 0);
        return values;
    }
    std::vector<std::string> Strings(const std::string &key, int32_t count) {
        std::vector<FString *> s;
        // For strings the list fills FString objects that the caller supplies. They start as
        // "unset" so that an element left unwritten shows up in the comparison.
        for (int i = 0; i < kScratchValues; ++i) s.push_back(MakeFString("unset"));
        Key k(key);
        int32_t type = -1, ndims = 0, dims[kInfoDims] = {0};
        EXPECT_EQ(InfoListGet(list_, k.s, &type, &ndims, dims, s.data()), 0) << key;
        EXPECT_EQ(type, KT_STRING) << key;
        EXPECT_EQ(dims[0], count) << key;
        std::vector<std::string> out;
        for (int i = 0; i < count && i < kScratchValues; ++i) out.push_back(s[i]->data);
        for (FString *f : s) KillFString(f);
        return out;
    }
    bool Has(const std::string &key) {
        Key k(key);
        int32_t type, ndims, dims[kInfoDims];
        // Doubles give room for any of the numeric kinds. Do not ask for a string keyword this
        // way: its values need FString pointers, and these are uninitialised numbers.
        double values[kScratchValues];
        return InfoListGet(list_, k.s, &type, &ndims, dims, values) == 0;
    }
    FITShead *header() { return header_; }
    InfoList *list() { return list_; }

private:
    FITShead *header_;
    InfoList *list_;
};

}  // namespace

TEST(FITShead, TableHasTheKeywordsAndBlankScratchStrings) {
    Parser p;
    FITShead *h = p.header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 44);
    EXPECT_EQ(h->simpleSeen, 0);
    EXPECT_EQ(h->naxis, 0);
    // Names are padded with blanks to the eight characters of a FITS keyword, and lookups need
    // them in that form. END is the last of the 44 entries and has no value type; the slots behind
    // it stay null.
    EXPECT_STREQ(h->name[0]->data, "SIMPLE  ");
    EXPECT_STREQ(h->name[43]->data, "END     ");
    EXPECT_EQ(h->type[43], KT_NONE);
    for (int i = 44; i < kKeywordSlots; ++i) EXPECT_EQ(h->name[i], nullptr);
    for (int i = 0; i < kScratchValues; ++i) EXPECT_STREQ(h->stringValues[i]->data, "        ");
    KillFITShead(nullptr);
    KillInfoList(nullptr);
}

TEST(FITShead, AxisCountAndLengths) {
    Parser p;
    EXPECT_EQ(p.EatAfterSimple({IntCard("BITPIX", 16), IntCard("NAXIS", 2), IntCard("NAXIS1", 512),
                                IntCard("NAXIS2", 256)}),
              0);
    EXPECT_EQ(p.Values<int32_t>("NAXIS   ", KT_LONG, 1), std::vector<int32_t>({2}));
    // Numbered keywords share one entry whose name has ? in place of the number: NAXIS1 and NAXIS2
    // become elements 0 and 1 of NAXIS?.
    EXPECT_EQ(p.Values<int32_t>("NAXIS?  ", KT_LONG, 2), std::vector<int32_t>({512, 256}));
    EXPECT_EQ(p.Values<int32_t>("BITPIX  ", KT_LONG, 1), std::vector<int32_t>({16}));
    EXPECT_EQ(p.Values<int16_t>("SIMPLE  ", KT_LOGICAL, 1), std::vector<int16_t>({1}));
    EXPECT_EQ(p.header()->naxis, 2);
    EXPECT_EQ(p.Eat(Card("END")), 1);
}

TEST(FITShead, NumericValueTexts) {
    struct Row {
        const char *name;
        std::string card;
        const char *key;
        int32_t type;
        double value;
    };
    // The keyword decides the type, not the text: BZERO = 0 is still a double. Read as octal, 016
    // would give 14 and +010 would give 8, which is what the leading-zero rows rule out. The
    // expected value is kept as a double, which holds every 32-bit integer exactly.
    const Row rows[] = {
        {"leading zero is not octal", Card("BITPIX  =                  016"), "BITPIX  ", KT_LONG,
         16},
        {"leading zeros with a comment", Card("BLANK   = 00032 / 0 here"), "BLANK   ", KT_LONG, 32},
        {"negative integer", IntCard("BLANK", -32768), "BLANK   ", KT_LONG, -32768},
        {"sign before leading zeros, still decimal", Card("BLANK   =                 -016"),
         "BLANK   ", KT_LONG, -16},
        {"plus sign before a leading zero", Card("BLANK   =                 +010"), "BLANK   ",
         KT_LONG, 10},
        {"too large for 32 bits saturates", Card("BLANK   =          99999999999"), "BLANK   ",
         KT_LONG, INT32_MAX},
        {"unparsable integer is 0", Card("BLANK   = sixteen"), "BLANK   ", KT_LONG, 0},
        {"lone zero is 0", Card("BZERO   =                    0 / offset"), "BZERO   ", KT_DOUBLE,
         0},
        {"zero before the point stays", Card("BSCALE  =                  0.5"), "BSCALE  ",
         KT_DOUBLE, 0.5},
        {"zeros before the point", Card("BSCALE  =                00.25"), "BSCALE  ", KT_DOUBLE,
         0.25},
        {"double with exponent", Card("BZERO   =              3.2768E4 / 32768"), "BZERO   ",
         KT_DOUBLE, 32768},
        {"float", Card("DATAMAX =                 -1.5"), "DATAMAX ", KT_FLOAT, -1.5},
        {"float comment not read", Card("EQUINOX =                 2000. / 1950"), "EQUINOX ",
         KT_FLOAT, 2000},
        {"empty value is 0", Card("DATAMIN =  / nothing"), "DATAMIN ", KT_FLOAT, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Parser p;
        // An unreadable BLANK is filed as 0 and the header goes on.
        EXPECT_EQ(p.EatAfterSimple({r.card}), 0);
        switch (r.type) {
        case KT_LONG:
            EXPECT_EQ(p.Values<int32_t>(r.key, r.type, 1)[0], static_cast<int32_t>(r.value));
            break;
        case KT_DOUBLE: EXPECT_EQ(p.Values<double>(r.key, r.type, 1)[0], r.value); break;
        case KT_FLOAT:
            EXPECT_EQ(p.Values<float>(r.key, r.type, 1)[0], static_cast<float>(r.value));
            break;
        }
    }
}

TEST(FITShead, StringValueTexts) {
    struct Row {
        const char *name;
        std::string card;
        std::string value;
    };
    // The text ends at its closing quote, not at the last quote of the card, or the apostrophe in
    // "comment's" would be taken in. A doubled quote does not close it and is kept as two
    // characters. Without a closing quote there is no text at all, yet the keyword is still filed.
    const Row rows[] = {
        {"inner blanks kept, comment dropped", Card("OBJECT  = 'M31     '           / Andromeda"),
         "M31     "},
        {"slash inside the quotes", Card("OBJECT  = 'NGC 1/2 / A'  / comment's quote"),
         "NGC 1/2 / A"},
        {"doubled quote stays doubled", Card("OBJECT  = 'O''Neil'"), "O''Neil"},
        {"zeros inside the quotes", Card("OBJECT  = '007'"), "007"},
        {"one quote only is empty", Card("OBJECT  = 'unterminated / x"), ""},
        {"no quotes is empty", Card("OBJECT  = M31"), ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Parser p;
        EXPECT_EQ(p.EatAfterSimple({r.card}), 0);
        EXPECT_EQ(p.Strings("OBJECT  ", 1), std::vector<std::string>({r.value}));
    }
}

TEST(FITShead, IndexedKeywordsOutsideTheirRangeAreIgnored) {
    Parser p;
    p.EatAfterSimple({IntCard("NAXIS", 2), RealCard("CRVAL1", 10.5), RealCard("CRVAL2", 20.5),
                      RealCard("CRVAL3", 30.5), RealCard("CRVAL0", 40.5), RealCard("CD1_1", 1),
                      RealCard("CD1_2", 2), RealCard("CD1_3", 3), RealCard("CD1_0", 4),
                      RealCard("CRVAL999", 50.5)});
    // With NAXIS = 2 the indices 1 and 2 are valid; 0, 3 and 999 are dropped without disturbing
    // the two stored values.
    EXPECT_EQ(p.Values<double>("CRVAL?  ", KT_DOUBLE, 2), std::vector<double>({10.5, 20.5}));
    EXPECT_EQ(p.Values<float>("CD1_?   ", KT_FLOAT, 2), std::vector<float>({1, 2}));
}

TEST(FITShead, AlternateAxisDescriptionsDoNotMatch) {
    Parser p;
    // The number must follow the name directly and nothing but blanks may come after it. CTYPE1A
    // and CRPIX1L would otherwise overwrite the values of CTYPE1 and CRPIX1, and "NAXIS 1", CRVAL
    // and CRVAL+1 would pass for numbered keywords; these three must not even create an entry.
    EXPECT_EQ(p.EatAfterSimple({IntCard("NAXIS", 2), StringCard("CTYPE1", "RA---TAN"),
                                StringCard("CTYPE1A", "LINEAR"), StringCard("CTYPE2", "DEC--TAN"),
                                RealCard("CRPIX1", 100), RealCard("CRPIX1L", 1),
                                RealCard("CRPIX2", 200), IntCard("NAXIS 1", 7),
                                RealCard("CRVAL", 5), RealCard("CRVAL+1", 6)}),
              0);
    EXPECT_EQ(p.Strings("CTYPE?  ", 2), std::vector<std::string>({"RA---TAN", "DEC--TAN"}));
    EXPECT_EQ(p.Values<float>("CRPIX?  ", KT_FLOAT, 2), std::vector<float>({100, 200}));
    EXPECT_FALSE(p.Has("NAXIS?  "));
    EXPECT_FALSE(p.Has("CRVAL?  "));
}

TEST(FITShead, IndexedValuesAccumulateAndStartEmpty) {
    Parser p;
    // A string keyword filed first must not leak into the unset elements of CTYPE?.
    p.EatAfterSimple({StringCard("OBJECT", "M31"), IntCard("NAXIS", 3),
                      StringCard("CTYPE2", "DEC--TAN"), RealCard("PPO3", 2.5),
                      RealCard("CDELT3", 7), RealCard("CDELT1", 1), RealCard("CDELT1", 3)});
    // Unset string elements read as eight blanks, the text the scratch strings start with.
    EXPECT_EQ(p.Strings("CTYPE?  ", 3),
              std::vector<std::string>({"        ", "DEC--TAN", "        "}));
    // PPO? has six elements whatever NAXIS says; CDELT? below has three, from NAXIS = 3. CDELT1 is
    // given twice and the later value stays.
    EXPECT_EQ(p.Values<double>("PPO?    ", KT_DOUBLE, 6),
              std::vector<double>({0, 0, 2.5, 0, 0, 0}));
    EXPECT_EQ(p.Values<float>("CDELT?  ", KT_FLOAT, 3), std::vector<float>({3, 0, 7}));
    EXPECT_EQ(p.Strings("OBJECT  ", 1), std::vector<std::string>({"M31     "}));
}

TEST(FITShead, IndexedKeywordWithoutALimitIsIgnored) {
    {
        Parser p;  // no NAXIS yet; a fixed count needs none
        // NAXIS1 comes before NAXIS and is lost for good, so its element stays 0 while NAXIS2,
        // which comes after, is stored. CRVAL1 is lost the same way and leaves no entry, but
        // CNPIX? has two elements of its own and takes index 2 at once.
        p.EatAfterSimple({IntCard("NAXIS1", 512), RealCard("CRVAL1", 1), IntCard("CNPIX2", 9),
                          IntCard("NAXIS", 2), IntCard("NAXIS2", 256)});
        EXPECT_EQ(p.Values<int32_t>("NAXIS?  ", KT_LONG, 2), std::vector<int32_t>({0, 256}));
        EXPECT_FALSE(p.Has("CRVAL?  "));
        EXPECT_EQ(p.Values<int32_t>("CNPIX?  ", KT_LONG, 2), std::vector<int32_t>({0, 9}));
    }
    {
        Parser p;
        // With NAXIS = 0 not even index 1 is in range.
        p.EatAfterSimple({IntCard("NAXIS", 0), IntCard("NAXIS1", 512)});
        EXPECT_FALSE(p.Has("NAXIS?  "));
    }
}

TEST(FITShead, AxisCountIsBoundedByTheAxisArrays) {
    {
        Parser p;
        std::vector<std::string> cards = {IntCard("NAXIS", 10)};
        // The lengths are one more than their index, so a value stored one place off would show.
        // NAXIS11 and AMDX21 lie just past the 10 and 20 elements and must be dropped.
        for (int i = 1; i <= 11; ++i) cards.push_back(IntCard("NAXIS" + std::to_string(i), i + 1));
        for (int i = 1; i <= 21; ++i) cards.push_back(RealCard("AMDX" + std::to_string(i), i));
        EXPECT_EQ(p.EatAfterSimple(cards), 0);
        EXPECT_EQ(p.Values<int32_t>("NAXIS?  ", KT_LONG, 10),
                  std::vector<int32_t>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        std::vector<double> amdx = p.Values<double>("AMDX?   ", KT_DOUBLE, 20);
        EXPECT_EQ(amdx.front(), 1);
        EXPECT_EQ(amdx.back(), 20);
    }
    struct Row {
        const char *name;
        long long naxis;
    };
    // 4294967298 is 2^32 + 2: cut to 32 bits it would become a valid 2, so the range must be
    // checked on the full number.
    for (const Row &r : {Row{"eleven axes", 11}, Row{"negative", -1}, Row{"huge", 4294967298LL}}) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        Parser p;
        // A good NAXIS goes first, so the checks below can show that a refused one changes neither
        // the parser's axis count nor the list.
        EXPECT_EQ(p.EatAfterSimple({IntCard("NAXIS", 2), IntCard("NAXIS", r.naxis)}), -1);
        ASSERT_EQ(rec->Errors().size(), 1u);
        EXPECT_NE(rec->Errors()[0].find("FITShead:eat_card: NAXIS = "), std::string::npos);
        EXPECT_EQ(p.header()->naxis, 2);
        EXPECT_EQ(p.Values<int32_t>("NAXIS   ", KT_LONG, 1), std::vector<int32_t>({2}));
    }
}

TEST(FITShead, HeaderMustBeginWithSimpleTrue) {
    struct Row {
        const char *name;
        std::string first;
        int32_t firstRc;
        int32_t secondRc;
        int errors;
    };
    // SIMPLE = F is itself eaten with 0, and the refusal comes with the next card. A first card
    // that is not SIMPLE is refused at once, and so is the one after it. Each refused card reports
    // the message again, which makes errors the number of -1 codes in the row.
    const Row rows[] = {
        {"SIMPLE = T", LogicalCard("SIMPLE", true), 0, 0, 0},
        {"SIMPLE = F", LogicalCard("SIMPLE", false), 0, -1, 1},
        {"SIMPLE = F with a T in its comment", Card("SIMPLE  =                    F / Test"), 0, -1,
         1},
        {"not SIMPLE", IntCard("BITPIX", 16), -1, -1, 2},
        {"SIMPLE without its blanks", Card("SIMPLE= T"), -1, -1, 2},
        {"END first", Card("END"), -1, -1, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        Parser p;
        EXPECT_EQ(p.Eat(Card(r.first)), r.firstRc);
        EXPECT_EQ(p.Eat(IntCard("NAXIS", 2)), r.secondRc);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>(r.errors, kNoSimple));
    }
}

TEST(FITShead, OtherCardsAreSkippedAndEndEnds) {
    ScopedRecordingPlatform rec;
    Parser p;
    // None of these may set the axis count: the keyword is taken from the start of the card, so
    // "NAXIS = 5" inside HISTORY is text, and lower case does not match. DATASUM is a keyword the
    // table lacks.
    EXPECT_EQ(p.EatAfterSimple({"HISTORY   NAXIS = 5", "COMMENT / 'x'", "", "naxis   =  3",
                                IntCard("DATASUM", 5)}),
              0);
    EXPECT_EQ(p.Eat(Card("END")), 1);
    EXPECT_EQ(p.Eat(Card("END        / trailing comment")), 1);
    EXPECT_EQ(p.header()->naxis, 0);
    EXPECT_TRUE(rec->Errors().empty());

    Key card(Card("END"));
    // A null argument gives the same code as END, so a loop that feeds cards stops on it.
    EXPECT_EQ(eat_card(nullptr, card.s, p.list()), 1);
    EXPECT_EQ(eat_card(p.header(), nullptr, p.list()), 1);
    EXPECT_EQ(eat_card(p.header(), card.s, nullptr), 1);
}

TEST(FITShead, ShortCardsReadAsBlankPadded) {
    Parser p;  // the cards are shorter than 80 characters; nothing is read past them
    EXPECT_EQ(p.Eat("SIMPLE  =                    T"), 0);
    EXPECT_EQ(p.Eat("NAXIS   =    2"), 0);
    // These cards skip the padding of Card. One with no value is still filed, as 0, which is why
    // NAXIS? exists below with both elements 0.
    EXPECT_EQ(p.Eat("NAXIS1"), 0);
    EXPECT_EQ(p.Eat("END"), 1);
    EXPECT_EQ(p.Values<int32_t>("NAXIS   ", KT_LONG, 1), std::vector<int32_t>({2}));
    EXPECT_EQ(p.Values<int32_t>("NAXIS?  ", KT_LONG, 2), std::vector<int32_t>({0, 0}));
}

TEST(InfoList, PutReplacesOrAppendsAndGetCopies) {
    InfoList *list = MakeInfoList();
    ASSERT_NE(list, nullptr);
    // Keys are compared with their blanks: "AAA" must not find "AAA     ".
    Key a("AAA     "), b("BBB     "), shortA("AAA");
    const int32_t dims3[kInfoDims] = {3, 0, 2};  // 6 values: non-positive lengths are skipped
    const double six[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(InfoListPut(list, a.s, KT_DOUBLE, 3, dims3, six), 0);
    FString *words[] = {MakeFString("one"), MakeFString(""), MakeFString("three")};
    const int32_t dims1[kInfoDims] = {3};
    EXPECT_EQ(InfoListPut(list, b.s, KT_STRING, 1, dims1, words), 0);
    ASSERT_NE(list->head, nullptr);
    EXPECT_STREQ(list->head->name->data, "AAA     ");
    EXPECT_EQ(list->tail, list->head->next);
    EXPECT_STREQ(list->tail->name->data, "BBB     ");

    int32_t type = -1, ndims = 0, dims[kInfoDims];
    double got[6] = {0};
    EXPECT_EQ(InfoListGet(list, a.s, &type, &ndims, dims, got), 0);
    EXPECT_EQ(type, KT_DOUBLE);
    EXPECT_EQ(ndims, 3);
    EXPECT_EQ(std::vector<double>(got, got + 6), std::vector<double>(six, six + 6));
    // A key that is not in the list gives 1; bad arguments give -1, as the end of this test shows.
    EXPECT_EQ(InfoListGet(list, shortA.s, &type, &ndims, dims, got), 1);

    FString *out[] = {MakeFString("x"), MakeFString("y"), MakeFString("z")};
    EXPECT_EQ(InfoListGet(list, b.s, &type, &ndims, dims, out), 0);
    EXPECT_STREQ(out[0]->data, "one");
    EXPECT_STREQ(out[1]->data, "");
    EXPECT_STREQ(out[2]->data, "three");

    // Replacing keeps the node and its place, with the new type and dimensions.
    const int32_t one[kInfoDims] = {1};
    const int32_t seven = 7;
    // The node's address is kept to prove that six doubles can give way to a single 32-bit value
    // without a new node.
    InfoNode *first = list->head;
    EXPECT_EQ(InfoListPut(list, a.s, KT_LONG, 1, one, &seven), 0);
    EXPECT_EQ(list->head, first);
    int32_t got32 = 0;
    EXPECT_EQ(InfoListGet(list, a.s, &type, &ndims, dims, &got32), 0);
    EXPECT_EQ(type, KT_LONG);
    EXPECT_EQ(ndims, 1);
    EXPECT_EQ(dims[0], 1);
    EXPECT_EQ(got32, 7);

    // From here on each call has one fault, a dimension count of 0 or above kInfoDims, an unknown
    // type or a null pointer, and must return -1.
    EXPECT_EQ(InfoListPut(list, a.s, KT_LONG, 0, one, &seven), -1);
    EXPECT_EQ(InfoListPut(list, a.s, KT_LONG, kInfoDims + 1, one, &seven), -1);
    EXPECT_EQ(InfoListPut(list, a.s, 9, 1, one, &seven), -1);
    EXPECT_EQ(InfoListPut(nullptr, a.s, KT_LONG, 1, one, &seven), -1);
    EXPECT_EQ(InfoListPut(list, nullptr, KT_LONG, 1, one, &seven), -1);
    EXPECT_EQ(InfoListPut(list, a.s, KT_LONG, 1, one, nullptr), -1);
    EXPECT_EQ(InfoListGet(nullptr, a.s, &type, &ndims, dims, &got32), -1);
    EXPECT_EQ(InfoListGet(list, a.s, &type, &ndims, dims, nullptr), -1);

    // The strings given to the list and those it filled still belong to the test and are freed
    // apart from the list.
    for (FString *s : words) KillFString(s);
    for (FString *s : out) KillFString(s);
    KillInfoList(list);
}

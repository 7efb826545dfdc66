#include "CCDHeader.h"

#include "Exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

namespace {

std::string values(const CCDHeader& h) {
    std::string s;
    for (const auto& c : h.cards)
        s += c->keyword + "=" + c->value + ";";
    return s;
}

} // namespace

TEST(CCDHeader, CleanValueDropsQuotesAndLineBreaksAnywhere) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"'ST-8'", "ST-8"},
        {"O'Brien", "OBrien"},
        {"\"quoted\" text", "quoted text"},
        {"a\r\nb\n", "ab"},
        {"plain 1.5 e+3", "plain 1.5 e+3"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCDHeader::CleanValue(c.in), c.out) << c.in;
}

TEST(CCDHeader, AddersWriteTheValueTextAndType) {
    struct Case {
        void (*add)(CCDHeader&);
        const char* value;
        AttributeType type;
    } cases[] = {
        {[](CCDHeader& h) { h.AddInteger("K", 16, ""); }, "16", atInteger},
        {[](CCDHeader& h) { h.AddInteger("K", -32, ""); }, "-32", atInteger},
        {[](CCDHeader& h) { h.AddInteger("K", INT_MIN, ""); }, "-2147483648", atInteger},
        {[](CCDHeader& h) { h.AddReal("K", 32768.0, ""); }, "32768", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 0.1, ""); }, "0.1", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 0.01, ""); }, "0.01", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 99.5, ""); }, "99.5", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 0.0, ""); }, "0", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 1.0, ""); }, "1", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 1234567.0, ""); }, "1.23457e+06", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 999999.0, ""); }, "999999", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 0.0001, ""); }, "0.0001", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 0.00001, ""); }, "1e-05", atReal},
        {[](CCDHeader& h) { h.AddReal("K", -2.5, ""); }, "-2.5", atReal},
        {[](CCDHeader& h) { h.AddReal("K", 1.0 / 3.0, ""); }, "0.333333", atReal},
        {[](CCDHeader& h) { h.AddLogical("K", true, ""); }, "1", atBoolean},
        {[](CCDHeader& h) { h.AddLogical("K", false, ""); }, "0", atBoolean},
        {[](CCDHeader& h) { h.AddString("K", "'Vega'", ""); }, "Vega", atString},
        {[](CCDHeader& h) {
             h.Add({"K", "'x'", "c", atUnknown});
         },
         "x", atUnknown},
    };
    for (const Case& c : cases) {
        CCDHeader h;
        c.add(h);
        ASSERT_EQ(h.cards.size(), 1u) << c.value;
        EXPECT_EQ(h.cards[0]->keyword, "K");
        EXPECT_EQ(h.cards[0]->value, c.value);
        EXPECT_EQ(h.cards[0]->type, c.type) << c.value;
        EXPECT_FALSE(h.modified) << "adding never sets the changed flag";
    }
}

TEST(CCDHeader, CommentsKeepQuotesExceptCommentCards) {
    CCDHeader h;
    h.AddString("OBSERVER", "O'Brien", "the 'observer'");
    h.AddComment("It's a \"test\"\n");
    ASSERT_EQ(h.cards.size(), 2u);
    EXPECT_EQ(h.cards[0]->value, "OBrien");
    EXPECT_EQ(h.cards[0]->comment, "the 'observer'");
    EXPECT_EQ(h.cards[1]->keyword, "COMMENT");
    EXPECT_EQ(h.cards[1]->value, "");
    EXPECT_EQ(h.cards[1]->comment, "Its a test");
    EXPECT_EQ(h.cards[1]->type, atComment);
}

TEST(CCDHeader, EmptyKeywordAddsNothing) {
    CCDHeader h;
    h.Add({"", "v", "c", atString});
    h.AddInteger("", 1, "");
    h.AddReal("", 1.0, "");
    h.AddString("", "v", "");
    h.AddLogical("", true, "");
    h.Update({"", "v", "", atString});
    h.SetInteger("", 1, "");
    h.SetReal("", 1.0, "");
    h.SetString("", "v", "");
    EXPECT_TRUE(h.cards.empty());
    EXPECT_EQ(CCDHeader::NewCard("", "v", "c", atString), nullptr);
    EXPECT_FALSE(h.modified);
}

TEST(CCDHeader, DuplicateKeywordsReadFirstAndRewriteAll) {
    CCDHeader h;
    h.AddInteger("NAXIS1", 10, "a");
    h.AddInteger("NAXIS2", 5, "");
    h.AddInteger("NAXIS1", 20, "b");
    EXPECT_EQ(h.cards.size(), 3u);
    EXPECT_EQ(h.GetInteger("NAXIS1", -1), 10);
    EXPECT_EQ(h.GetComment("NAXIS1", "?"), "a");
    h.SetInteger("NAXIS1", 30, "");
    EXPECT_EQ(values(h), "NAXIS1=30;NAXIS2=5;NAXIS1=30;");
    EXPECT_EQ(h.cards[0]->comment, "");
    EXPECT_EQ(h.cards[2]->comment, "");
    EXPECT_TRUE(h.modified);
}

TEST(CCDHeader, SetKeepsTypeAndReplacesComment) {
    CCDHeader h;
    h.AddString("DATAMIN", "5", "old comment");
    h.SetReal("DATAMIN", 2.5, "");
    ASSERT_EQ(h.cards.size(), 1u);
    EXPECT_EQ(h.cards[0]->type, atString);
    EXPECT_EQ(h.cards[0]->value, "2.5");
    EXPECT_EQ(h.cards[0]->comment, "");

    h.SetString("DATAMIN", "'x'", "new");
    EXPECT_EQ(h.cards[0]->value, "x");
    EXPECT_EQ(h.cards[0]->comment, "new");
    EXPECT_EQ(h.cards[0]->type, atString);
}

TEST(CCDHeader, SetAppendsWithItsTypeWithoutChangingTheFlag) {
    struct Case {
        void (*set)(CCDHeader&);
        const char* value;
        AttributeType type;
    } cases[] = {
        {[](CCDHeader& h) { h.SetInteger("NEW", 7, "c"); }, "7", atInteger},
        {[](CCDHeader& h) { h.SetReal("NEW", 0.5, "c"); }, "0.5", atReal},
        {[](CCDHeader& h) { h.SetString("NEW", "a'b", "c"); }, "ab", atString},
        {[](CCDHeader& h) {
             h.Update({"NEW", "v", "c", atBoolean});
         },
         "v", atBoolean},
    };
    for (const Case& c : cases) {
        CCDHeader h;
        h.AddInteger("OLD", 1, "");
        c.set(h);
        ASSERT_EQ(h.cards.size(), 2u) << c.value;
        EXPECT_EQ(h.cards[1]->keyword, "NEW");
        EXPECT_EQ(h.cards[1]->value, c.value);
        EXPECT_EQ(h.cards[1]->comment, "c");
        EXPECT_EQ(h.cards[1]->type, c.type);
        EXPECT_FALSE(h.modified) << c.value;
    }
}

TEST(CCDHeader, UpdateRewritesEveryMatchAndSetsTheFlag) {
    CCDHeader h;
    h.AddReal("EXPTIME", 1.0, "a");
    h.AddReal("EXPTIME", 2.0, "b");
    h.Update({"EXPTIME", "'30'", "seconds", atString});
    for (const auto& c : h.cards) {
        EXPECT_EQ(c->value, "30");
        EXPECT_EQ(c->comment, "seconds");
        EXPECT_EQ(c->type, atString);
    }
    EXPECT_TRUE(h.modified);
}

TEST(CCDHeader, SetOnCommentRewritesEveryCommentCard) {
    CCDHeader h;
    h.AddComment("one");
    h.AddInteger("X", 1, "");
    h.AddComment("two");
    h.SetString("COMMENT", "v", "same");
    EXPECT_EQ(h.cards[0]->comment, "same");
    EXPECT_EQ(h.cards[2]->comment, "same");
    EXPECT_EQ(h.cards[0]->type, atComment);
    EXPECT_EQ(h.cards[1]->comment, "");
}

TEST(CCDHeader, GetIntegerReadsLikeTheCLibrary) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"16", 16},
        {"12.7", 12},
        {"  -5x", -5},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"T", 0},
        {"- 3", 0},
        {"0012", 12},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        CCDHeader h;
        h.AddString("K", c.text, "");
        EXPECT_EQ(h.GetInteger("K", -99), c.expected) << "'" << c.text << "'";
    }
    CCDHeader h;
    EXPECT_EQ(h.GetInteger("MISSING", -99), -99);
}

TEST(CCDHeader, GetRealReadsNumbersAndRefusesText) {
    struct Case {
        const char* text;
        double expected;
    } good[] = {
        {"12.5", 12.5}, {" 1e3 ", 1000.0}, {"-0.25", -0.25},  {"+4", 4.0},
        {".5", 0.5},    {"5.", 5.0},       {"1.5E-2", 0.015},
    };
    for (const Case& c : good) {
        CCDHeader h;
        h.AddString("K", c.text, "");
        EXPECT_DOUBLE_EQ(h.GetReal("K", -1.0), c.expected) << "'" << c.text << "'"; // 4 ulp
    }
    for (const char* bad : {"abc", "", "  ", "1,5", "12 5", "inf", "nan", "0x10", "1e", "--1", "+-1", "5k"}) {
        CCDHeader h;
        h.AddString("K", bad, "");
        try {
            h.GetReal("K", 0.0);
            ADD_FAILURE() << "'" << bad << "' was read as a number";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid floating point value");
        }
    }
    CCDHeader h;
    EXPECT_DOUBLE_EQ(h.GetReal("MISSING", 2.5), 2.5); // 4 ulp
}

TEST(CCDHeader, GetLogicalIsTheIntegerReadNotZero) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"1", true}, {"0", false}, {"T", false}, {"F", false}, {"2", true}, {"-1", true}};
    for (const Case& c : cases) {
        CCDHeader h;
        h.AddString("SIMPLE", c.text, "");
        EXPECT_EQ(h.GetLogical("SIMPLE", !c.expected), c.expected) << c.text;
    }
    CCDHeader h;
    EXPECT_TRUE(h.GetLogical("MISSING", true));
}

TEST(CCDHeader, LookupsAreExactAndCaseSensitive) {
    CCDHeader h;
    h.AddInteger("NAXIS1", 100, "");
    EXPECT_EQ(h.GetInteger("naxis1", -1), -1);
    EXPECT_EQ(h.GetInteger("NAXIS1 ", -1), -1);
    EXPECT_EQ(h.GetString("NAXIS", "none"), "none");
    EXPECT_EQ(h.GetString("NAXIS1", "none"), "100");
}

TEST(CCDHeader, RemoveTakesEveryMatchIncludingAdjacentOnes) {
    CCDHeader h;
    h.AddReal("CRVAL1", 1.0, "");
    h.AddReal("CRVAL1", 2.0, "");
    h.AddReal("CRVAL2", 3.0, "");
    h.AddReal("CRVAL1", 4.0, "");
    h.Remove("CRVAL1");
    EXPECT_EQ(values(h), "CRVAL2=3;");
    EXPECT_TRUE(h.modified);

    CCDHeader other;
    other.AddReal("CRVAL2", 3.0, "");
    other.Remove("CRVAL1");
    EXPECT_EQ(other.cards.size(), 1u);
    EXPECT_FALSE(other.modified);
}

TEST(CCDHeader, RemoveCardByPointer) {
    CCDHeader h;
    h.AddInteger("A", 1, "");
    h.AddInteger("B", 2, "");
    h.AddInteger("C", 3, "");
    h.RemoveCard(nullptr);
    EXPECT_EQ(h.cards.size(), 3u);
    EXPECT_FALSE(h.modified);

    h.RemoveCard(h.cards[1].get());
    EXPECT_EQ(values(h), "A=1;C=3;");
    EXPECT_TRUE(h.modified);

    // A card of another list is not in this one, yet the flag is set.
    CCDHeader other;
    other.AddInteger("A", 1, "");
    h.modified = false;
    h.RemoveCard(other.cards[0].get());
    EXPECT_EQ(h.cards.size(), 2u);
    EXPECT_TRUE(h.modified);
}

TEST(CCDHeader, ACardTakenOutStaysReadableForWhoeverHoldsIt) {
    // The header window keeps a pointer to its selected card; a command that
    // removes the keyword meanwhile must not leave that pointer dangling.
    CCDHeader h;
    h.AddString("CRVAL1", "10.5", "ref");
    h.AddString("OBJECT", "M31", "");
    h.AddString("CRVAL1", "11.5", "");
    const Attribute_t* byKeyword = h.cards[0].get();
    Attribute_t* byPointer = h.cards[1].get();
    h.Remove("CRVAL1");
    h.RemoveCard(byPointer);
    EXPECT_TRUE(h.cards.empty());
    EXPECT_EQ(byKeyword->keyword, "CRVAL1");
    EXPECT_EQ(byKeyword->value, "10.5");
    EXPECT_EQ(byKeyword->comment, "ref");
    EXPECT_EQ(byPointer->value, "M31");
    // Taking the same record out again changes nothing but the flag.
    h.modified = false;
    h.RemoveCard(byPointer);
    EXPECT_TRUE(h.modified);
    EXPECT_EQ(byPointer->keyword, "OBJECT");
}

TEST(CCDHeader, AssignCopiesCardsDeeply) {
    CCDHeader src;
    src.AddInteger("NAXIS1", 100, "width");
    src.AddString("OBJECT", "M31", "");
    src.modified = true;

    CCDHeader copy;
    copy.AddInteger("STALE", 1, "");
    copy.Assign(src);
    EXPECT_EQ(values(copy), "NAXIS1=100;OBJECT=M31;");
    EXPECT_TRUE(copy.modified);
    EXPECT_NE(copy.cards[0].get(), src.cards[0].get());

    copy.SetInteger("NAXIS1", 40, "");
    copy.Remove("OBJECT");
    EXPECT_EQ(src.GetInteger("NAXIS1", 0), 100);
    EXPECT_EQ(src.GetComment("NAXIS1", ""), "width");
    EXPECT_EQ(src.cards.size(), 2u);
}

// Numbers must be written and read with a decimal point whatever the user's
// locale says; the C library's own conversions follow LC_NUMERIC.
TEST(CCDHeader, NumbersIgnoreACommaDecimalLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* found = nullptr;
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            found = n;
            break;
        }
    ASSERT_NE(found, nullptr) << "no comma-decimal locale installed (Debian package locales-all)";
    std::locale::global(std::locale(found));
    ASSERT_DOUBLE_EQ(std::strtod("0,5", nullptr), 0.5) << "the locale is not in effect"; // 4 ulp

    CCDHeader h;
    h.AddReal("A", 0.5, "");
    h.AddReal("B", 1234567.0, "");
    h.SetReal("A", 2.25, "");
    h.AddString("C", "3.75", "");
    h.AddString("D", "3,75", "");
    EXPECT_EQ(h.GetString("A", ""), "2.25");
    EXPECT_EQ(h.GetString("B", ""), "1.23457e+06");
    EXPECT_DOUBLE_EQ(h.GetReal("C", 0.0), 3.75); // 4 ulp
    EXPECT_THROW(h.GetReal("D", 0.0), EConvertError);

    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

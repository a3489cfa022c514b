/*
 * Checks which texts the validators of RegExpValidation accept, each picked by an integer key from
 * 0 to 17. Tables of sample texts go through accepts, which builds on the validator for the key.
 * The decimal and grouping characters are fixed when an instance is built, so the order of
 * building it and changing the default locale matters.
 */
#include "common/RegExpValidation.h"

#include "testsupport/DefaultLocale.h"

#include <QLocale>
#include <QRegExpValidator>

#include <gtest/gtest.h>

namespace {

// Intermediate, Qt's state for text that could still become valid, counts as refused here. The key
// must be in range, since the validator is used without a null check; text is a copy because
// validate takes a non-const reference.
bool accepts(const RegExpValidation& v, int key, QString text)
{
    int pos = 0;
    return v.validator(key)->validate(text, pos) == QValidator::Acceptable;
}

struct Case {
    const char* name;
    int key;
    const char* text;
    bool acceptable;
};

}  // namespace

TEST(RegExpValidation, PatternsUnderTheDefaultEnglishLocale)
{
    // The rows sit on both sides of each limit. Key 9 takes 15 digits before the point and six
    // after, grouped in threes or not at all, so "12,34" fails. Keys 4 and 13 accept empty text,
    // so a caller that needs a value must check for that itself.
    const Case cases[] = {
        {"fraction zero", 1, "0", true},
        {"fraction half", 1, "0.5", true},
        {"fraction two decimals", 1, "0.25", true},
        {"fraction one", 1, "1", true},
        {"fraction above one", 1, "1.5", false},
        {"fraction one point zero", 1, "1.0", false},
        {"fraction three decimals", 1, "0.125", false},
        {"density ten", 2, "10", true},
        {"density five decimals", 2, "2.71828", true},
        {"density eleven", 2, "11", false},
        {"angle 89.99", 3, "89.99", true},
        {"angle 90", 3, "90", false},
        {"integer to 999 empty", 4, "", true},
        {"integer to 999 four digits", 4, "1000", false},
        {"thousand fine", 7, "999.123456", true},
        {"thousand", 6, "1000", true},
        {"positive grouped", 9, "1,234,567.5", true},
        {"positive plain", 9, "1234567.5", true},
        {"positive bad group", 9, "12,34", false},
        {"positive fifteen digits", 9, "123456789012345", true},
        {"positive sixteen digits", 9, "1234567890123456", false},
        {"positive six decimals", 9, "1.123456", true},
        {"positive seven decimals", 9, "1.1234567", false},
        {"positive negative", 9, "-5", false},
        {"signed negative grouped", 10, "-1,234.5", true},
        {"signed sixteen digits", 10, "-1234567890123456", false},
        {"long integer eighteen", 12, "123456789012345678", true},
        {"long integer nineteen", 12, "1234567890123456789", false},
        {"long integer decimal", 12, "1.5", false},
        {"one to 999 zero", 13, "0", false},
        {"one to 999 thousand", 13, "1000", false},
        {"one to 999 empty", 13, "", true},
        {"one to 999 leading zero", 13, "05", false},
        {"expression", 14, "[3] * 2 - x_1", false},
        {"expression plain", 14, "gold_g - 2.5", true},
        {"short name", 15, "Plant 1", true},
        {"short name too long", 15, "Plant 12345", false},
        {"file name", 16, "Scenario 1", true},
        {"file name with slash", 16, "a/b", false},
        {"file name with point", 16, "a.b", false},
        {"e-mail", 17, "Planner@Mine.COM", true},
        {"e-mail without domain", 17, "planner@", false},
    };
    RegExpValidation v;
    for (const Case& c : cases)
        EXPECT_EQ(accepts(v, c.key, c.text), c.acceptable) << c.name;
}

TEST(RegExpValidation, KeysOutsideTheRangeGiveNoValidator)
{
    RegExpValidation v;
    // Keys just outside either end give null rather than a fallback, so callers with a computed
    // key must test the result.
    EXPECT_EQ(v.validator(-1), nullptr);
    EXPECT_EQ(v.validator(18), nullptr);
    for (int key = 0; key <= 17; ++key)
        EXPECT_NE(v.validator(key), nullptr) << key;
}

TEST(RegExpValidation, TakesSeparatorsOfTheLocaleInForceWhenBuilt)
{
    // Built before the German locale takes effect; moving this line below the next would give it
    // German separators.
    RegExpValidation english;
    const oltest::DefaultLocale scope(QLocale(QLocale::German, QLocale::Germany));
    RegExpValidation german;
    EXPECT_TRUE(accepts(german, 1, "0,5"));
    // Stricter than readNumber, which also takes the C form in a German locale: a point as decimal
    // separator is refused here.
    EXPECT_FALSE(accepts(german, 1, "0.5"));
    EXPECT_TRUE(accepts(german, 9, "1.234.567,5"));
    EXPECT_FALSE(accepts(german, 9, "1,234,567.5"));
    // An instance built before the change keeps the old characters.
    EXPECT_TRUE(accepts(english, 1, "0.5"));
    EXPECT_FALSE(accepts(english, 1, "0,5"));
}

/*
 * Pins down how numbers turn into text and back, both as the user writes them, with the default
 * locale's separators, and as plain C text with a point and no grouping. The first tests expect
 * comma grouping and a decimal point from the locale in force, while later ones put their own in
 * force through a DefaultLocale object. The regression tests chain the functions as an editor
 * does: show a number, open it as plain text, read it, and show it grouped again.
 */
#include "common/NumberTexts.h"

#include "testsupport/DefaultLocale.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {
struct TextCase {
    const char* input;
    const char* expected;
};
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(NumberTexts, FormatLocaleNumberGroupsAndKeepsTypedDecimals)
{
    // The typed decimals survive: "1234.500" keeps its three places, where a trip through a double
    // alone would give 1,234.5. Text that is no number gives an empty string, so a caller that
    // must keep such text has to check for that.
    const TextCase cases[] = {
        {"1234.5", "1,234.5"}, {"1234.500", "1,234.500"}, {"1,234", "1,234"},
        {"inf", "<unlimited>"}, {"abc", ""},               {"-1234567", "-1,234,567"},
        {"0.25", "0.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocaleNumber(c.input), QString(c.expected)) << c.input;
}

TEST(NumberTexts, NormalizeNumberTextDropsGroupingOnly)
{
    const TextCase cases[] = {
        {"1,234.50", "1234.50"}, {"abc", "abc"}, {"", ""}, {"1,234,567", "1234567"}, {"12", "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeNumberText(c.input), QString(c.expected)) << c.input;
}

TEST(NumberTexts, IntegerAndTrailingZeroTexts)
{
    // Text that is no whole number comes back as typed, so a result is no proof of an integer.
    EXPECT_EQ(formatIntegerText("1,234"), "1234");
    EXPECT_EQ(formatIntegerText("12.5"), "12.5");
    EXPECT_EQ(formatIntegerText("x"), "x");
    EXPECT_EQ(stripTrailingZeros("12.500"), "12.5");
    EXPECT_EQ(stripTrailingZeros("12.000"), "12");
    EXPECT_EQ(stripTrailingZeros("0.000001"), "0.000001");
}

TEST(NumberTexts, DoubleToTextNamesInfinitiesAndNaN)
{
    EXPECT_EQ(doubleToText(1234567.891), "1,234,567.891");
    EXPECT_EQ(doubleToText(-kInf), "<none>");
    EXPECT_EQ(doubleToText(kInf), "<unlimited>");
    EXPECT_EQ(doubleToText(std::nan("")), "<none>");
    EXPECT_EQ(doubleToText(0.1), "0.1");
}

TEST(NumberTexts, ReadNumberTakesTheLocaleFormThenThePlainForm)
{
    EXPECT_EQ(readNumber("1,234.5"), 1234.5);
    EXPECT_EQ(readNumber("0.08"), 0.08);
    EXPECT_EQ(readNumber("-3"), -3.0);
    EXPECT_EQ(readNumber("1e-3"), 0.001);
    // Empty input yields no number rather than 0, so a blank field stays distinct from a typed
    // zero.
    EXPECT_FALSE(readNumber(""));
    EXPECT_FALSE(readNumber("abc"));
    EXPECT_FALSE(readNumber("<none>"));
}

TEST(NumberTexts, BlockValuesAsQtValuesAndTexts)
{
    EXPECT_EQ(variantToText(oldb::Data(2.5)), "2.500000");
    EXPECT_EQ(variantToText(oldb::Data(int32_t(-7))), "-7");
    EXPECT_EQ(variantToText(oldb::Data(std::string("a"))), "Unsupported type");
    EXPECT_EQ(variantToQVariant(oldb::Data(int32_t(3))).type(), QVariant::Int);
    EXPECT_EQ(variantToQVariant(oldb::Data(2.5)).toDouble(), 2.5);
    EXPECT_EQ(variantToQVariant(oldb::Data(std::string("a"))).toString(), "Unsupported type");
}

TEST(NumberTexts, FixZeroEditOnFocusKeepsWhatTheUserSees)
{
    // The grouped rows matter because "1,234.5" is no number to a plain C conversion: a check made
    // that way would take it for stray text and clear it on focus in.
    struct Case {
        const char* name;
        const char* text;
        QEvent::Type event;
        const char* expected;
    } cases[] = {
        {"empty field on focus out becomes 0", "", QEvent::FocusOut, "0"},
        {"text on focus in is cleared", "abc", QEvent::FocusIn, ""},
        {"plain number untouched", "12.5", QEvent::FocusIn, "12.5"},
        {"grouped number kept on focus in", "1,234.5", QEvent::FocusIn, "1,234.5"},
        {"grouped number kept on focus out", "1,234.5", QEvent::FocusOut, "1,234.5"},
        {"other events do nothing", "", QEvent::KeyPress, ""},
    };
    for (const auto& c : cases) {
        QLineEdit edit;
        edit.setText(c.text);
        // QFocusEvent is meant for focus changes, so the key press goes in as a bare QEvent. It is
        // no QKeyEvent either, so the function must not cast it to one.
        if (c.event == QEvent::KeyPress) {
            QEvent ev(QEvent::KeyPress);
            fixZeroEditOnFocus(&edit, &ev);
        } else {
            QFocusEvent ev(c.event);
            fixZeroEditOnFocus(&edit, &ev);
        }
        EXPECT_EQ(edit.text(), QString(c.expected)) << c.name;
    }
}

TEST(NumberTexts, ReformatNumberEditShowsPlainWhileEditing)
{
    QLineEdit edit;
    edit.setText("1,234.50");
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    reformatNumberEdit(&edit, &in);
    EXPECT_EQ(edit.text(), "1234.50");
    reformatNumberEdit(&edit, &out);
    EXPECT_EQ(edit.text(), "1,234.50");
    edit.setText("n/a");
    // formatLocaleNumber gives "" for such text, so writing its result back unchecked would wipe
    // what the user typed.
    reformatNumberEdit(&edit, &out);
    EXPECT_EQ(edit.text(), "n/a");
}

TEST(NumberTexts, FollowTheDefaultLocaleSeparators)
{
    // The object needs a name: a temporary would be destroyed at the end of this statement, before
    // the calls below.
    const oltest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatLocaleNumber("1234,5"), "1.234,5");
    EXPECT_EQ(normalizeNumberText("1.234,50"), "1234.50");
}

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kFrench(QLocale::French, QLocale::France);

}  // namespace

TEST(NumberTextsRegression, EveryNumberShownReopensInItsEditorAsItself)
{
    // 0.125 and 2500.375: where "." groups thousands, their plain texts also read as
    // 125 and 2500375 in the user's form.
    const double values[] = {1e-7,     5e-05,     0.0001,   1234567.891, -0.0, 1e15, 2.5e-05,
                             -3.75e-12, 1.5e-300, 1e300, 0.125,       2500.375};
    for (const QLocale& locale : {kEnglish, kGerman, kFrench}) {
        const oltest::DefaultLocale scope(locale);
        for (double value : values) {
            const QString shown = doubleToText(value);
            SCOPED_TRACE(locale.name().toStdString() + " " + shown.toStdString());
            // What an editor opens on is plain C text, as the models read it back.
            const QString edited = normalizeNumberText(shown);
            bool ok = false;
            EXPECT_EQ(edited.toDouble(&ok), value) << edited.toStdString();
            EXPECT_TRUE(ok);
            EXPECT_EQ(readPlainNumber(edited), value);
            // And focus out shows the number grouped again, still the same number.
            EXPECT_EQ(readNumber(formatLocaleNumber(edited)), value) << formatLocaleNumber(edited).toStdString();
        }
    }
}

TEST(NumberTextsRegression, TypedOrPastedNumbersReadAsTheLocaleOrCSaysOrNotAtAll)
{
    const struct {
        const char* name;
        QLocale locale;
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"exponent", kEnglish, "5e-3", 0.005},
        {"capital exponent with decimals", kEnglish, "2.5E-05", 2.5e-05},
        {"exponent moving the point right", kEnglish, "1.5e3", 1500.0},
        {"grouped", kEnglish, "1,234.5", 1234.5},
        {"comma in a point locale is no number", kEnglish, "1,5", std::nullopt},
        {"comma decimal in a comma locale", kGerman, "1,5", 1.5},
        {"comma decimal with exponent", kGerman, "2,5E-05", 2.5e-05},
        {"C form in a comma locale", kGerman, "1.5", 1.5},
        {"C exponent in a comma locale", kGerman, "2.5e-05", 2.5e-05},
        {"grouped in a comma locale", kGerman, "1.234,5", 1234.5},
        {"comma decimal in French", kFrench, "1,5", 1.5},
        {"no number", kEnglish, "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const oltest::DefaultLocale scope(c.locale);
        // "1,5" in English must not pass as 15 with a misplaced grouping comma. "1.5" in German is
        // no valid grouping, so the C form gets its turn and gives 1.5.
        EXPECT_EQ(readNumber(c.text), c.number);
        const QString edited = normalizeNumberText(c.text);
        if (c.number) {
            EXPECT_EQ(edited.toDouble(), *c.number) << edited.toStdString();
            EXPECT_EQ(readNumber(formatLocaleNumber(c.text)), c.number);
        } else {
            EXPECT_EQ(edited, QString(c.text)) << "a text that is no number stays as typed";
            EXPECT_EQ(formatLocaleNumber(c.text), "");
        }
    }
    {
        // An editor's plain text is read as plain first; a shown or pasted one as the user
        // writes numbers first.
        const oltest::DefaultLocale scope(kGerman);
        EXPECT_EQ(readPlainNumber("0.125"), 0.125);
        // The locale form wins here: the point groups thousands, so the text reads as 0125, that
        // is 125. Plain text from an editor must therefore go through readPlainNumber.
        EXPECT_EQ(readNumber("0.125"), 125.0);
        EXPECT_EQ(readPlainNumber("0,125"), 0.125);
        EXPECT_EQ(readPlainNumber("1.234,5"), 1234.5);
        // The plain form has to come first here too; otherwise leaving an editor that holds 0.125
        // would show 125.
        EXPECT_EQ(formatLocaleNumber("0.125"), "0,125");
        EXPECT_EQ(formatLocaleNumber("2500.375"), "2.500,375");
        EXPECT_EQ(normalizeNumberText("2.500,375"), "2500.375");
    }
    // The typed decimals stay, shifted by the exponent.
    const oltest::DefaultLocale scope(kEnglish);
    // One typed decimal moved five places by the exponent makes six decimals, 0.000025. In
    // "1.50e4" the move of four places to the right uses up both typed decimals, which leaves
    // 15,000.
    EXPECT_EQ(normalizeNumberText("2.5E-05"), "0.000025");
    EXPECT_EQ(normalizeNumberText("5e-3"), "0.005");
    EXPECT_EQ(formatLocaleNumber("1.50e4"), "15,000");
    EXPECT_EQ(formatLocaleNumber("1234.500"), "1,234.500");
}

// The pieces every period-range table shares: Timeframe texts and written values, the
// period-range phrase of tool tips and their rich text, the red frame and grey unset
// words, the number checks of the line-edit editors and the To and Timeframe editors.

#include "scenario/PeriodTableKit.h"

#include "common/MessageBar.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ComboBoxTimeframe.h"
#include "testsupport/QtPrinters.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using periodtable::NumberRule;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected phrases are taken from the message table by key, so the tests follow its wording
// instead of repeating it.
QString help(const char* field)
{
    return MessageBar::instance()->textFor(periodtable::kRangeHelpKey, QString::fromLatin1(field));
}

}  // namespace

TEST(PeriodTableKit, TimeframeCellsShowPresetsAndNeverWriteANonFiniteTimeframe)
{
    // The texts are numbers with six decimals. Only the value of a preset gets a name; 2.5 has
    // none and stays as it is, and an empty text stays empty.
    EXPECT_EQ(periodtable::timeframeText("0.250000"), "Quarters (1/4)");
    EXPECT_EQ(periodtable::timeframeText("1.000000"), "Years (1)");
    EXPECT_EQ(periodtable::timeframeText("-1.000000"), "Custom");
    EXPECT_EQ(periodtable::timeframeText("2.500000"), "2.500000");
    EXPECT_EQ(periodtable::timeframeText(""), "");

    struct Case {
        const char* name;
        QVariant value;
        double years;
    };
    const Case cases[] = {
        {"a number", 2.5, 2.5},
        {"a number as text", QStringLiteral("0.25"), 0.25},
        {"the years of a preset as its data", QStringLiteral("1"), 1.0},
        {"0: the custom marker", 0.0, -1.0},
        {"no number", QStringLiteral("Custom"), -1.0},
        {"an empty text", QString(), -1.0},
        {"NaN", std::nan(""), -1.0},
        {"NaN as text", QStringLiteral("nan"), -1.0},
        {"plus infinity", kInf, -1.0},
        {"minus infinity", -kInf, -1.0},
        {"infinity as text", QStringLiteral("inf"), -1.0},
    };
    // Exact comparison suits these values, and a NaN let through would fail it, since NaN equals
    // nothing, itself included. Whatever is not a finite number, and 0 too, has to come out as -1,
    // the value shown as "Custom".
    for (const Case& c : cases)
        EXPECT_EQ(periodtable::timeframeValue(c.value), c.years) << c.name;
}

TEST(PeriodTableKit, RangePhrasesAndRichToolTips)
{
    const QString m = QStringLiteral("The maximum total production allowed ");
    // The phrase depends on the two ends: equal ones name a single period, "<end>" an open range,
    // and two different numbers a span.
    EXPECT_EQ(periodtable::rangePhrase(m, "3", "3"), help("allowedFrom2From").arg(m, "3"));
    EXPECT_EQ(periodtable::rangePhrase(m, "6", "<end>"), help("allowedFrom2End").arg(m, "6"));
    EXPECT_EQ(periodtable::rangePhrase(m, "3", "5"), help("allowedFrom2To").arg(m, "3", "5"));
    // The literal text pins the result down once without the message table. The double blank is
    // expected: m ends in a blank and the template brings its own.
    EXPECT_EQ(periodtable::rangePhrase(m, "3", "5"),
              "The maximum total production allowed  on each period between 3 and 5.");
    // A help text holding a place marker of its own keeps it.
    EXPECT_EQ(periodtable::rangePhrase("up to %2", "1", "1"), "up to %2 on period 1.");

    MessageBar* bar = MessageBar::instance();
    const QString rich = periodtable::richToolTip("tableProduction", "Shown help.");
    EXPECT_EQ(rich, "<html><body><p>Shown help.</p></body><html>");
    // Besides returning the rich text, richToolTip() leaves the plain text in the message bar
    // under its key. The bar is a shared instance, so the entry outlasts this call.
    EXPECT_EQ(bar->tooltipText("tableProduction"), "Shown help.");
}

TEST(PeriodTableKit, InvalidCellsGetARedFrameAndUnsetWordsAreGrey)
{
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), false, TableRoles::Valid);
    model.setData(model.index(0, 1), true, TableRoles::Valid);
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        QImage image(60, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(10, 5, 40, 20);
        periodtable::paintInvalidFrame(&painter, option, model.index(0, column));
        painter.end();
        // The rectangle spans x 10 to 49 and y 5 to 24, so (10, 15) lies on its left edge and (30,
        // 5) on its top edge, while (30, 15) is well inside.
        const bool framed = image.pixelColor(10, 15) == QColor(Qt::red) && image.pixelColor(30, 5) == QColor(Qt::red);
        EXPECT_EQ(framed, column == 0);
        EXPECT_EQ(image.pixelColor(30, 15), QColor(Qt::white)) << "the frame only";
    }

    QImage image(160, 30, QImage::Format_ARGB32);
    // Red shows through wherever the cell is not painted, so the loop below can tell an unpainted
    // pixel from the white base.
    image.fill(Qt::red);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    option.palette.setColor(QPalette::Base, Qt::white);
    periodtable::paintUnsetWord(&painter, option, StaticValues::UNCONSTRAINED);
    painter.end();
    int grey = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_NE(c, QColor(Qt::red)) << "the whole cell is filled";
            // Shades between white and the word's grey, as text smoothing leaves at the edges of
            // letters, count as well. The threshold of 20 only asks that a word is there, whatever
            // the font.
            grey += c != QColor(Qt::white) && c.red() == c.green() && c.green() == c.blue() ? 1 : 0;
        }
    EXPECT_GT(grey, 20) << "the word in grey";
    EXPECT_EQ(periodtable::unsetWordColor(), QColor(160, 160, 160));
}

TEST(PeriodTableKit, NumberRulesOfTheLineEditEditors)
{
    struct Case {
        const char* text;
        bool periodsTo, doubleValue, longDouble;
    };
    // 0 separates the rules: PeriodsTo and LongDouble refuse it, DoubleValue takes it. PeriodsTo
    // also refuses fractions but sets no limit of 999 itself, as 1,500,000 passes. Group
    // separators and outer blanks are tolerated by all three.
    const Case cases[] = {
        {"12", true, true, true},        {"0", false, true, false},      {"-1", false, false, false},
        {"0.5", false, true, true},      {"1,500,000", true, true, true}, {"", false, false, false},
        {"abc", false, false, false},    {" 7 ", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(periodtable::isAcceptedNumber(NumberRule::PeriodsTo, c.text), c.periodsTo);
        EXPECT_EQ(periodtable::isAcceptedNumber(NumberRule::DoubleValue, c.text), c.doubleValue);
        EXPECT_EQ(periodtable::isAcceptedNumber(NumberRule::LongDouble, c.text), c.longDouble);
    }
}

TEST(PeriodTableKit, LineEditsAreMarkedWhileTheirNumberIsInvalid)
{
    QWidget parent;
    QLineEdit* edit = periodtable::createValidatedEditor(&parent, RegExpValidation::IntegerTo999);
    ASSERT_TRUE(edit->validator());
    // setText() does not consult the validator, so a text it would refuse can be put in place
    // before validateLineEdit() judges it.
    auto validate = [&](const QString& text) {
        edit->setText(text);
        periodtable::validateLineEdit(edit, NumberRule::PeriodsTo, text);
    };
    validate("0");
    EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
    EXPECT_EQ(edit->toolTip(), "Invalid value!");
    validate("12");
    EXPECT_EQ(edit->styleSheet(), "");
    EXPECT_EQ(edit->toolTip(), "");
    // A whole number above 0 satisfies PeriodsTo, so it is the validator of the edit that refuses
    // this one.
    validate("1234");
    EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE) << "beyond what the validator takes";

    // A style of the edit's own is neither replaced nor cleared by an invalid text.
    const QString own = QStringLiteral("QLineEdit{color: blue;}");
    edit->setStyleSheet(own);
    edit->setToolTip("own");
    validate("");
    EXPECT_EQ(edit->styleSheet(), own);
    EXPECT_EQ(edit->toolTip(), "own");

    periodtable::validateLineEdit(&parent, NumberRule::PeriodsTo, "0");  // not a line edit: nothing
}

TEST(PeriodTableKit, ToAndTimeframeEditorsOpenOnTheShownValueAndGiveBackWhatIsWritten)
{
    EXPECT_EQ(periodtable::toEditorText("<end>", "<end>"), "");
    EXPECT_EQ(periodtable::toEditorText("12", "<end>"), "12");
    EXPECT_EQ(periodtable::plainNumberText("1,500,000"), "1500000");
    EXPECT_EQ(periodtable::plainNumberText("<none>"), "<none>");

    QWidget parent;
    struct Case {
        const char* shown;
        // Position in the list: 6 is the custom entry, the one that makes the box editable and
        // takes texts that match no preset.
        int item;
        bool editable;
        // The value given back: the bare number of a preset, or the typed text as it stands,
        // except that "Custom" gives an empty one.
        const char* written;
    };
    const Case cases[] = {
        {"Years (1)", 3, false, "1"},
        {"Decades (10)", 5, false, "10"},
        {"2.500000", 6, true, "2.500000"},
        {"Custom", 6, true, ""},
        {"-1", 6, true, "-1"},
        {"", 6, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A new box for each case, so that the editable state of one does not carry over; deleting
        // it below takes it off the parent's list.
        ComboBoxTimeframe* box = createComboBoxTimeframe(&parent, QModelIndex());
        periodtable::setTimeframeEditorText(box, c.shown);
        EXPECT_EQ(box->currentIndex(), c.item);
        EXPECT_EQ(box->isEditable(), c.editable);
        EXPECT_EQ(periodtable::timeframeEditorValue(box), c.written);
        delete box;
    }
    EXPECT_EQ(periodtable::timeframeEditorValue(nullptr), "");
}

/*
 * Checks the table of period ranges, in which a row stores its end, timeframe and description,
 * while its From follows from the rows before it. Changing or removing one row therefore shifts
 * the later ones, and many tests compare the whole table as "From-To" strings. Each change is also
 * checked by the signals it emits and by what the scenario stores afterwards. A scenario without
 * ranges shows one open range that is not stored until a write or ensureFirstRange needs it.
 * Scenarios with results refuse changes, and one that cannot be read shows no rows.
 */
#include "data/ConstraintsRanges.h"

#include "common/MessageBar.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using fixtures::ProjectFixture;
using oldb::Period;
using oldb::PeriodSettings;

namespace {

// The end of a range that runs on without limit, shown as "<end>". It is valid on the last row and
// invalid on an earlier one.
constexpr Period kOpen = oldb::UNDEFINED_PERIOD;

/// The table as shown: "From-To" per row.
QStringList shownRows(ConstraintsRanges& ranges)
{
    QStringList rows;
    for (int row = 0; row < ranges.rowCount(); ++row)
        rows << ranges.getText(0, row) + "-" + ranges.getText(1, row);
    return rows;
}

/// A project of its own whose scenario has ranges with these ends, of one-year periods.
struct OwnRanges {
    // The ranges are created in the given order, and each From results from the ends before it:
    // {3, 6} gives 1-3 and 4-6.
    explicit OwnRanges(const std::vector<Period>& ends)
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)),
          wrapper(new ScenarioWrapper(nullptr, database, fx.tree, fx.scenario)),
          ranges(nullptr, wrapper)
    {
        for (Period to : ends)
            wrapper->createPeriod(PeriodSettings(to, 1.0, ""));
    }

    // The order of the members matters: the database is built from fx and cancel, the wrapper from
    // the database, and ranges from the wrapper. Destruction runs the other way, so each goes
    // before what it was built from.
    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    QSharedPointer<ScenarioWrapper> wrapper;
    ConstraintsRanges ranges;
};

class ConstraintsRangesTest : public ::testing::Test {
protected:
    ConstraintsRangesTest()
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)),
          wrapper(new ScenarioWrapper(nullptr, database, fx.tree, fx.scenario)),
          ranges(nullptr, wrapper)
    {
    }

    // Asks the database anew on each call, so a test reads what is stored and not what the
    // back-end shows.
    std::shared_ptr<oldb::IScenario> scenario() { return database->getTree(fx.tree)->getScenario(fx.scenario); }
    /// Stores ranges with these ends, each of one year.
    void store(std::initializer_list<Period> ends)
    {
        for (Period to : ends)
            scenario()->createPeriod(PeriodSettings(to, 1.0, ""));
    }
    QStringList shown() { return shownRows(ranges); }
    // From here on the back-end refuses changes, so a test that needs certain ranges stores them
    // first.
    void giveResult() { oldb::createResult(database->project, oldb::ScenarioKey{fx.tree, fx.scenario}, 2); }

    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    QSharedPointer<ScenarioWrapper> wrapper;
    ConstraintsRanges ranges;
};

/// Every signal of the back-end, in the order they came, while it lives.
struct RangeSignals {
    explicit RangeSignals(ConstraintsRanges* r)
    {
        // Warnings are kept out of order, so an empty order means that nothing was changed, even
        // when a refusal was reported.
        QObject::connect(r, &ConstraintsRanges::warningText, &context,
                         [this](const QString& text) { warnings << text; });
        QObject::connect(r, &ConstraintsRanges::appendedRow, &context, [this] { order << "appended"; });
        QObject::connect(r, &ConstraintsRanges::hasEdited, &context, [this] { order << "edited"; });
        QObject::connect(r, &ConstraintsRanges::dataChanged, &context,
                         [this](bool valid) { order << (valid ? "changed" : "changed(invalid)"); });
    }
    QObject context;
    void clear()
    {
        order.clear();
        warnings.clear();
    }
    QStringList order;
    QStringList warnings;
};

}  // namespace

TEST_F(ConstraintsRangesTest, ANewScenarioShowsOneOpenRangeWithoutStoringIt)
{
    RangeSignals seen(&ranges);
    QSignalSpy warnings(wrapper.data(), &ScenarioWrapper::warning);

    EXPECT_EQ(ranges.title(), "Periods ranges");
    EXPECT_EQ(ranges.columnCount(), 4);
    EXPECT_EQ((QStringList{ranges.headerText(-1), ranges.headerText(0), ranges.headerText(1), ranges.headerText(2),
                           ranges.headerText(3), ranges.headerText(4)}),
              (QStringList{"", "From", "To", "Timeframe", "Description", ""}));

    ASSERT_EQ(ranges.rowCount(), 1);
    EXPECT_EQ((QStringList{ranges.getText(0, 0), ranges.getText(1, 0), ranges.getText(2, 0), ranges.getText(3, 0)}),
              (QStringList{"1", "<end>", "1.000000", ""}));
    for (int column = 0; column < 4; ++column)
        EXPECT_TRUE(ranges.isValid(column, 0)) << column;
    EXPECT_TRUE(ranges.isTableValid());
    EXPECT_EQ(ranges.flags(1, 0, false), Qt::ItemFlags(35));
    // Called for its side effects alone: asking for a tool tip must not store the shown range
    // either.
    ranges.getToolTip(1, 0);
    ranges.setData(2, 0, 1.0);  // the value shown: nothing to store
    // An empty To on the last row means the open end, which is already shown, so this is no
    // change.
    ranges.setData(1, 0, QString());

    EXPECT_TRUE(scenario()->getPeriodFroms().empty()) << "reading wrote a range";
    EXPECT_TRUE(seen.order.isEmpty()) << seen.order.join(",").toStdString();
    EXPECT_TRUE(warnings.isEmpty());

    // A page showing the table stores the range, once; the table looks the same.
    EXPECT_TRUE(ranges.ensureFirstRange());
    EXPECT_TRUE(ranges.ensureFirstRange());
    EXPECT_EQ(scenario()->getPeriodFroms(), std::vector<Period>{1});
    EXPECT_EQ(scenario()->getPeriodSettings(1).to, kOpen);
    EXPECT_EQ(scenario()->getPeriodSettings(1).timeframe, 1.0);
    EXPECT_EQ(seen.order, QStringList{"changed"}) << "revalidates, but no edit of the user";
    EXPECT_EQ(shown(), QStringList{"1-<end>"});
}

TEST_F(ConstraintsRangesTest, TextsOfStoredRanges)
{
    scenario()->createPeriod(PeriodSettings(4, 0.25, "Ramp-up"));
    scenario()->createPeriod(PeriodSettings(0, -std::numeric_limits<double>::infinity(), "Élan"));
    scenario()->createPeriod(PeriodSettings(kOpen, 1.0 / 12, ""));
    ASSERT_EQ(ranges.rowCount(), 3);
    // Row 0 ends at 4, so row 1 starts at 5. Row 1 has no end, given here as 0, and counts as one
    // period, so row 2 starts at 6. A timeframe of minus infinity shows as empty text, and 1/12 is
    // cut to six decimals.
    struct Case {
        int column;
        int row;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "1"},        {1, 0, "4"},     {2, 0, "0.250000"}, {3, 0, "Ramp-up"},  {0, 1, "5"},
        {1, 1, "<end>"},    {2, 1, ""},      {3, 1, "Élan"},     {0, 2, "6"},        {1, 2, "<end>"},
        {2, 2, "0.083333"}, {4, 0, ""},      {-1, 0, ""},        {0, 3, ""},         {1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(ranges.getText(c.column, c.row), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(ranges.isValid(2, 1)) << "an unset timeframe shows nothing and passes";
    EXPECT_FALSE(ranges.isValid(1, 1)) << "open end on a middle row";
    EXPECT_FALSE(ranges.isValid(0, 3));
}

TEST_F(ConstraintsRangesTest, ValidityAndToolTipsOfACell)
{
    store({6, 6, kOpen});  // row 1 starts at 7
    // The message bar is one object shared by the whole process, so its current texts can be
    // affected by the tool tips asked for here.
    MessageBar* bar = MessageBar::instance();
    const QString toWarning = "This value must be equal to or bigger than the \"From\" value.";
    const QString timeframeHelp = "Timespan in which each period will be considered to last.";
    struct Case {
        const char* name;
        PeriodSettings row1;
        bool toValid;
        bool timeframeValid;
    };
    const Case cases[] = {
        {"To before From", {5, 1.0}, false, true},
        {"To equal to From", {7, 1.0}, true, true},
        {"open end on a middle row", {kOpen, 1.0}, false, true},
        {"timeframe too short", {7, 0.00005}, true, false},
        {"shortest timeframe", {7, 0.0001}, true, true},
        {"custom marker", {7, -1.0}, true, false},
        {"not a number", {7, std::nan("")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7 is the From of row 1, the key under which its settings are stored. Each case
        // replaces the whole record, so nothing is carried over.
        scenario()->setPeriodSettings(7, c.row1);
        EXPECT_EQ(ranges.isValid(1, 1), c.toValid);
        EXPECT_EQ(ranges.isValid(2, 1), c.timeframeValid);
        // Rows 0 and 2 are valid throughout, so the verdict on the table is the verdict on row 1.
        EXPECT_EQ(ranges.isTableValid(), c.toValid && c.timeframeValid);
        if (c.row1.to < 7)
            EXPECT_EQ(ranges.getToolTip(1, 1), toWarning);
    }
    EXPECT_TRUE(ranges.isValid(1, 2)) << "open end on the last row";

    // The timeframe's help stays current: a valid To shows it too.
    EXPECT_EQ(ranges.getToolTip(2, 1), timeframeHelp);
    EXPECT_EQ(ranges.getToolTip(1, 0), timeframeHelp);
    EXPECT_EQ(ranges.getToolTip(3, 1), "Add details about each period range");
    EXPECT_EQ(ranges.getToolTip(0, 1), "The parameters setup on this row will be considered for the specified period range.");
    scenario()->setPeriodSettings(7, PeriodSettings(7, 1.0, "Pre-strip"));
    // A description that is not empty takes the place of the help text as the tool tip.
    EXPECT_EQ(ranges.getToolTip(3, 1), "Pre-strip");
    EXPECT_EQ(bar->tooltipText("periodRange"), bar->textFor("periodRange", "default"));
    EXPECT_EQ(ranges.getToolTip(0, 9), "");
}

TEST_F(ConstraintsRangesTest, WritingTo)
{
    struct Case {
        const char* name;
        std::vector<Period> ends;
        int row;
        QVariant to;
        QStringList expected;
    };
    // A new To keeps the ends of the later rows and shifts their starts. With {open, 5, open,
    // open} and To 2 in row 0, row 1 becomes 3-5, row 2 starts at 6 and its open end becomes 6,
    // and the last row stays open from 7. Empty text, 0 and "<end>" all mean the open end on the
    // last row, while an empty To on a middle row ends the range at its own From.
    const Case cases[] = {
        {"empty To on a middle row: a range of one period", {3, 6, kOpen}, 1, QString(), {"1-3", "4-4", "5-<end>"}},
        {"empty To on the last row: the open end", {3, 6}, 1, QString(), {"1-3", "4-<end>"}},
        {"zero To on the only row", {5}, 0, 0, {"1-<end>"}},
        {"the open end's text", {3, 6}, 1, "<end>", {"1-3", "4-<end>"}},
        {"To carried to the following rows", {3, 6, 9, kOpen}, 0, 4, {"1-4", "5-6", "7-9", "10-<end>"}},
        {"an open middle row becomes one period", {kOpen, kOpen, kOpen}, 0, "5", {"1-5", "6-6", "7-<end>"}},
        {"the rewrite goes on past set ends", {kOpen, 5, kOpen, kOpen}, 0, 2, {"1-2", "3-5", "6-6", "7-<end>"}},
        {"To before From is kept", {3, kOpen}, 1, 2, {"1-3", "4-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a project of its own, since its ranges must start from nothing.
        OwnRanges own(c.ends);
        RangeSignals seen(&own.ranges);
        own.ranges.setData(1, c.row, c.to);
        EXPECT_EQ(shownRows(own.ranges), c.expected);
        // Asks for at least one "edited", because their number grows with the rows that had to be
        // rewritten.
        EXPECT_TRUE(seen.order.contains("edited"));
        // A To before its From is stored all the same, as in 4-2; the flag of the last signal is
        // what reports it.
        EXPECT_EQ(seen.order.last(), own.ranges.isValid(1, c.row) ? "changed" : "changed(invalid)");
    }
}

TEST_F(ConstraintsRangesTest, EachRewrittenRowSignalsItsOwnChange)
{
    store({kOpen, kOpen, kOpen});
    RangeSignals seen(&ranges);
    // Row 0 now ends at 5, so row 1 starts at 6 and its open end becomes 6; row 2 is last and
    // stays open.
    ranges.setData(1, 0, 5);
    // Row 0 changed, row 1 became one period, then both report their cell.
    EXPECT_EQ(seen.order, (QStringList{"edited", "edited", "changed", "changed"}));

    seen.clear();
    ranges.setData(1, 0, 5);  // the same again
    EXPECT_TRUE(seen.order.isEmpty());
}

TEST_F(ConstraintsRangesTest, WritingTimeframeAndDescription)
{
    store({3, kOpen});
    RangeSignals seen(&ranges);
    struct Case {
        const char* name;
        int column;
        QVariant value;
        const char* timeframe;
        const char* description;
        QStringList emitted;
    };
    // The cases build on one another: the 2.5 of the fourth stays the expected timeframe to the
    // end, and "Früh" the expected description. Reordering them changes the expectations. Text
    // that is no number becomes 0 and is stored as invalid, while a description that is no string
    // is ignored.
    const Case cases[] = {
        {"a preset", 2, 0.25, "0.250000", "", {"edited", "changed"}},
        {"custom marker", 2, -1.0, "-1.000000", "", {"edited", "changed(invalid)"}},
        {"text that is no number", 2, "abc", "0.000000", "", {"edited", "changed(invalid)"}},
        {"number as text", 2, "2.5", "2.500000", "", {"edited", "changed"}},
        {"description", 3, QString::fromUtf8("Früh"), "2.500000", "Früh", {"edited", "changed"}},
        {"description that is no string", 3, 5, "2.500000", "Früh", {}},
        {"From is never written", 0, 9, "2.500000", "Früh", {}},
        {"no such column", 5, 9, "2.500000", "Früh", {}},
        {"the same timeframe", 2, 2.5, "2.500000", "Früh", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // Row 1 takes all the writes, so that row 0 can show at the end that its timeframe was
        // left alone.
        ranges.setData(c.column, 1, c.value);
        EXPECT_EQ(ranges.getText(2, 1), c.timeframe);
        EXPECT_EQ(ranges.getText(3, 1), QString::fromUtf8(c.description));
        EXPECT_EQ(seen.order, c.emitted);
    }
    EXPECT_EQ(shown(), (QStringList{"1-3", "4-<end>"}));
    EXPECT_EQ(ranges.getText(2, 0), "1.000000");
}

TEST_F(ConstraintsRangesTest, AChangedCellOfANewScenarioStoresItsRange)
{
    RangeSignals seen(&ranges);
    ranges.setData(2, 0, 0.25);
    ASSERT_EQ(scenario()->getPeriodFroms(), std::vector<Period>{1});
    EXPECT_EQ(scenario()->getPeriodSettings(1).to, kOpen);
    EXPECT_EQ(scenario()->getPeriodSettings(1).timeframe, 0.25);
    // Storing the first range adds no signal of its own here; the user's change gives one pair.
    EXPECT_EQ(seen.order, (QStringList{"edited", "changed"}));
}

TEST_F(ConstraintsRangesTest, AddingRows)
{
    RangeSignals seen(&ranges);
    // With nothing stored yet, the first append stores the range already shown, so the table still
    // has one row. "appended" is emitted for this case and not for the next append.
    ranges.appendRow();
    EXPECT_EQ(shown(), QStringList{"1-<end>"});
    EXPECT_EQ(seen.order, (QStringList{"appended", "changed", "edited"}));

    seen.clear();
    ranges.appendRow();  // copies the last row's open end
    EXPECT_EQ(shown(), (QStringList{"1-<end>", "2-<end>"}));
    EXPECT_EQ(seen.order, (QStringList{"changed", "edited"}));
    EXPECT_FALSE(ranges.isTableValid()) << "the first range is open in the middle now";

    ranges.setData(1, 0, 4);
    ranges.setData(2, 0, 3.0);
    ranges.setData(3, 0, "kept");
    seen.clear();
    ranges.duplicateRow(0);  // To copied; timeframe and description start afresh, at the end
    // The copy goes to the end of the table. Row 1 is open and counts as the single period 5, so
    // the new row starts at 6; its copied To is 4, which gives the invalid range 6-4.
    EXPECT_EQ(shown(), (QStringList{"1-4", "5-<end>", "6-4"}));
    EXPECT_EQ(ranges.getText(2, 2), "1.000000");
    EXPECT_EQ(ranges.getText(3, 2), "");
    EXPECT_EQ(seen.order, (QStringList{"changed", "edited"}));

    seen.clear();
    // Three rows are stored, so index 3 is the first one beyond them.
    ranges.duplicateRow(3);  // beyond the table
    EXPECT_TRUE(seen.order.isEmpty());
    ranges.duplicateRow(-1);  // appends
    EXPECT_EQ(ranges.rowCount(), 4);
    EXPECT_EQ(ranges.getText(1, 3), "4");
}

TEST_F(ConstraintsRangesTest, DuplicatingTheShownRowOfANewScenarioAddsASecondRow)
{
    RangeSignals seen(&ranges);
    // Unlike appendRow, this stores the shown range and then adds the copy, so two rows result
    // from one call, with one pair of signals.
    ranges.duplicateRow(0);
    EXPECT_EQ(shown(), (QStringList{"1-<end>", "2-<end>"}));
    EXPECT_EQ(scenario()->getPeriodFroms().size(), 2u);
    EXPECT_EQ(seen.order, (QStringList{"changed", "edited"}));
}

TEST_F(ConstraintsRangesTest, RemovingRows)
{
    struct Case {
        const char* name;
        std::vector<Period> ends;
        int row;
        QStringList expected;
        QStringList emitted;
        QStringList warnings;
    };
    const QString lastRange = "The last period range cannot be removed.";
    // Removing a row closes the gap: {3, 6, open} without row 1 lets the open range start at 4.
    // The flag in "changed" judges the remaining table, so taking out the 5 between two open ends
    // leaves an open middle row and an invalid table, while taking out the first leaves 1-5 and
    // 6-<end>, which is valid.
    const Case cases[] = {
        {"a middle row", {3, 6, kOpen}, 1, {"1-3", "4-<end>"}, {"edited", "changed"}, {}},
        {"leaves an open middle row", {kOpen, 5, kOpen}, 1, {"1-<end>", "2-<end>"}, {"edited", "changed(invalid)"}, {}},
        {"mends an open middle row", {kOpen, 5, kOpen}, 0, {"1-5", "6-<end>"}, {"edited", "changed"}, {}},
        {"beyond the table", {3, kOpen}, 2, {"1-3", "4-<end>"}, {}, {}},
        {"the last range", {3}, 0, {"1-3"}, {}, {lastRange}},
        {"the shown range of a new scenario", {}, 0, {"1-<end>"}, {}, {lastRange}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRanges own(c.ends);
        RangeSignals seen(&own.ranges);
        own.ranges.removeRow(c.row);
        EXPECT_EQ(shownRows(own.ranges), c.expected);
        EXPECT_EQ(seen.order, c.emitted);
        EXPECT_EQ(seen.warnings, c.warnings);
        // A new scenario shows one row but stores none, and the refused removal must not store it
        // either.
        EXPECT_EQ(int(own.wrapper->getPeriodFroms().size()), c.ends.empty() ? 0 : c.expected.size());
    }
}

TEST_F(ConstraintsRangesTest, ChangesOfAScenarioWithResultsAreRefused)
{
    store({3, kOpen});
    giveResult();
    ASSERT_TRUE(wrapper->hasResult());
    const QString refusal = "Period ranges cannot be changed while this scenario has results.";
    struct Case {
        const char* name;
        std::function<void()> change;
        bool refused;
    };
    const Case cases[] = {
        {"To", [&] { ranges.setData(1, 0, 5); }, true},
        {"timeframe", [&] { ranges.setData(2, 1, 0.25); }, true},
        {"description", [&] { ranges.setData(3, 0, "late"); }, true},
        {"append", [&] { ranges.appendRow(); }, true},
        {"duplicate", [&] { ranges.duplicateRow(0); }, true},
        {"remove", [&] { ranges.removeRow(0); }, true},
        {"the same To", [&] { ranges.setData(1, 0, 3); }, false},
        {"the same timeframe", [&] { ranges.setData(2, 1, 1.0); }, false},
        {"the same description", [&] { ranges.setData(3, 0, QString()); }, false},
    };
    // The value is compared before the results are checked, so the last three cases, which write
    // what is already stored, pass without a warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeSignals seen(&ranges);
        c.change();
        EXPECT_EQ(seen.warnings, c.refused ? QStringList{refusal} : QStringList());
        EXPECT_TRUE(seen.order.isEmpty()) << seen.order.join(",").toStdString();
        EXPECT_EQ(shown(), (QStringList{"1-3", "4-<end>"}));
        EXPECT_EQ(ranges.getText(2, 1), "1.000000");
        EXPECT_EQ(ranges.getText(3, 0), "");
    }
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(ranges.flags(column, 0, false), Qt::ItemFlags(33));
        // Passing true makes the cells editable in spite of the results, except for From, which is
        // derived and stays at 33.
        EXPECT_EQ(ranges.flags(column, 0, true), Qt::ItemFlags(column == 0 ? 33 : 35));
    }
}

TEST_F(ConstraintsRangesTest, AScenarioWithResultsGetsNoFirstRangeFromShowingIt)
{
    giveResult();
    RangeSignals seen(&ranges);
    // Showing the table is no edit by the user, so the refusal is told by the return value alone,
    // while a refused edit also emits a warning.
    EXPECT_FALSE(ranges.ensureFirstRange());
    EXPECT_TRUE(scenario()->getPeriodFroms().empty());
    EXPECT_TRUE(seen.order.isEmpty());
    EXPECT_TRUE(seen.warnings.isEmpty()) << "showing a table raises no message";
}

TEST_F(ConstraintsRangesTest, AnUnreadableScenarioShowsNoRowsAndChangesNothing)
{
    store({3, kOpen});
    // Listens to the wrapper, which reports the failed read; the warnings in seen come from the
    // table back-end and stay empty.
    QSignalSpy warnings(wrapper.data(), &ScenarioWrapper::warning);
    ASSERT_TRUE(oldb::eraseScenario(database->project, oldb::ScenarioKey{fx.tree, fx.scenario}));
    RangeSignals seen(&ranges);

    EXPECT_EQ(ranges.rowCount(), 0);
    EXPECT_EQ(ranges.getText(0, 0), "");
    EXPECT_FALSE(ranges.isValid(1, 0));
    EXPECT_FALSE(ranges.isTableValid());
    EXPECT_EQ(ranges.getToolTip(1, 0), "");
    EXPECT_FALSE(ranges.ensureFirstRange());
    // With no rows to work on, each of the four kinds of change ends without a signal, and
    // appendRow does not start a new table.
    ranges.setData(1, 0, 5);
    ranges.appendRow();
    ranges.duplicateRow(0);
    ranges.removeRow(0);
    EXPECT_TRUE(seen.order.isEmpty()) << seen.order.join(",").toStdString();
    EXPECT_TRUE(seen.warnings.isEmpty());
    // The calls above all need the ranges, yet the repeated failure is reported a single time, so
    // a view that asks cell by cell does not flood the user.
    ASSERT_EQ(warnings.count(), 1) << "one failure, shown once";
    EXPECT_EQ(warnings[0][0].toString(), "Error get periods: ");
}

/*
 * Drives the real completion dialog and run options dialog through their widgets and public
 * methods, and checks what the user sees against what the program reads back. Each fixture builds
 * a fresh dialog, finds its child widgets by object name and stops the test if one is gone, so the
 * test bodies use those pointers without checks. Rows, check marks and texts go in through dialog
 * calls, simulated clicks and keys, and come out as labels, selected id pairs, getter texts and
 * dialog results. Tests that depend on focus show and activate the dialog first. The settings
 * behind StaticValues outlive a single dialog, so the tests that write to them remove their keys
 * at the end.
 */
#include "app/CompletionDialog.h"
#include "app/DialogRunOptions.h"

#include "common/StaticValues.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <initializer_list>

namespace {

using IdPair = QPair<oldb::Id, oldb::Id>;

// Given to the dialog's constructor and compared with its message label later, so the test shows
// that the text arrives unchanged.
const QString kMessage =
    QStringLiteral("The following scenarios have finished running. Select the results you want to view.");

// Searches all descendants, not just direct children, and needs both the object name and the type
// to match. Gives null otherwise, so callers assert before use.
template <class T>
T* named(QWidget& parent, const char* name)
{
    // The cast to T happens inside findChild: a label that bears a button's name is not found as a
    // button.
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Focus changes reach a widget only while its window is active, so tests of focus and typing start
// here. It returns nothing because ASSERT_TRUE can stand only in a void function.
void showActive(QWidget& widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// ---------------------------------------------------------------- completion dialog

class Completion : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a renamed widget gives one clear
    // failure instead of a null dereference in each test.
    void SetUp() override
    {
        filter = named<QLineEdit>(dialog, "filterEdit");
        list = named<QTreeWidget>(dialog, "completedScenariosTable");
        counter = named<QLabel>(dialog, "selectionCounterLabel");
        selectAll = named<QPushButton>(dialog, "selectAllButton");
        deselectAll = named<QPushButton>(dialog, "deselectAllButton");
        viewResults = named<QPushButton>(dialog, "viewResultsButton");
        closeButton = named<QPushButton>(dialog, "closeButton");
        ASSERT_TRUE(filter && list && counter && selectAll && deselectAll && viewResults && closeButton);
        // The list found by name and the one the dialog hands out must be the same object, or the
        // tests would watch a different list from the one callers use.
        ASSERT_EQ(list, dialog.scenarioList());
    }

    // The defaults give an ordinary row: an NPV above zero, which is shown, and no warnings. Tests
    // that care about neither can leave them out.
    void addRow(oldb::Id tree, oldb::Id scenario, const QString& treeName, const QString& scenarioName,
                double npv = 1.0, const QStringList& warnings = {})
    {
        dialog.addScenarioRow(tree, scenario, treeName, scenarioName, npv, warnings);
    }

    // Finds a row by its exact scenario name, as its index changes with sorting. Gives null for no
    // match and also for several, so a test with two rows named "Base" cannot use it for them.
    QTreeWidgetItem* row(const QString& scenarioName) const
    {
        const QList<QTreeWidgetItem*> found = list->findItems(scenarioName, Qt::MatchExactly, 0);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // Keeps the list's current order, so a comparison with its result checks sorting as well as
    // filtering.
    QStringList visibleScenarios() const
    {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!list->topLevelItem(i)->isHidden())
                names << list->topLevelItem(i)->text(0);
        return names;
    }

    // The widgets pointed to below are descendants of this dialog and die with it. GoogleTest
    // builds a new fixture for each test, so no rows or check marks carry over.
    CompletionDialog dialog{QStringLiteral("Orelane v3.1.3-insider"), kMessage};
    QLineEdit* filter = nullptr;
    QTreeWidget* list = nullptr;
    QLabel* counter = nullptr;
    QPushButton* selectAll = nullptr;
    QPushButton* deselectAll = nullptr;
    QPushButton* viewResults = nullptr;
    QPushButton* closeButton = nullptr;
};

// Checks the empty state first and then adds one row: a new row comes checked, so the counter goes
// from 0 / 0 to 1 / 1 and the results button becomes enabled without any click.
TEST_F(Completion, NewDialogHasItsTextsAndCountsNothingUntilTheFirstRow)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orelane v3.1.3-insider"));
    const auto* message = named<QLabel>(dialog, "messageLabel");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), kMessage);
    EXPECT_TRUE(message->wordWrap());
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Filter by tree or scenario name..."));
    const QTreeWidgetItem* header = list->headerItem();
    EXPECT_EQ(QStringList({header->text(0), header->text(1), header->text(2), header->text(3)}),
              QStringList({"Scenario", "Tree", "Cumulative NPV (M$)", "Warnings"}));
    EXPECT_EQ(dialog.skipXlsxAutoOpenBox()->text(), QStringLiteral("Do not open XLSX automatically"));
    EXPECT_EQ(dialog.skipCompletionDialogBox()->text(), QStringLiteral("Do not show this again"));
    EXPECT_FALSE(dialog.skipXlsxAutoOpenBox()->isChecked());
    EXPECT_FALSE(dialog.skipCompletionDialogBox()->isChecked());
    // The default button is the one Enter presses in a dialog, so Enter means viewing the results.
    EXPECT_TRUE(viewResults->isDefault());
    EXPECT_EQ(dialog.size(), QSize(720, 420));

    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 0 / 0 scenarios"));
    EXPECT_FALSE(viewResults->isEnabled());
    EXPECT_TRUE(dialog.selectedScenarios().isEmpty());

    addRow(1, 2, QStringLiteral("Tree 1"), QStringLiteral("Base"));
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 1 / 1 scenarios"));
    EXPECT_TRUE(viewResults->isEnabled());
}

// 4000000000 is above 2147483647, the largest signed 32-bit value; a detour through int anywhere
// between the row and the selection would change it.
TEST_F(Completion, RowHoldsNamesCountsAndTheIdsAsUnsigned64BitValues)
{
    // Ids above the signed 32-bit range must come back unchanged.
    const oldb::Id tree = 4000000000u;
    const oldb::Id scenario = 7;
    addRow(tree, scenario, QStringLiteral("Tree 1"), QStringLiteral("Base"), 12.5,
           {QStringLiteral("one"), QStringLiteral("two")});

    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = list->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("Base"));
    EXPECT_EQ(item->text(1), QStringLiteral("Tree 1"));
    EXPECT_EQ(item->text(2), QStringLiteral("12.500"));
    EXPECT_EQ(item->text(3), QStringLiteral("2"));
    EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    for (int column : {2, 3})
        EXPECT_EQ(item->textAlignment(column), int(Qt::AlignRight | Qt::AlignVCenter)) << column;

    // Roles 256 and 257 are Qt::UserRole and the one after it: the tree id sits in the first and
    // the scenario id in the second, both on column 0.
    const QVariant treeData = item->data(0, 256);
    const QVariant scenarioData = item->data(0, 257);
    // The type is checked apart from the value because toULongLong() also converts other types: a
    // signed number or the text "7" would pass the value checks alone.
    EXPECT_EQ(treeData.userType(), QMetaType::ULongLong);
    EXPECT_EQ(scenarioData.userType(), QMetaType::ULongLong);
    EXPECT_EQ(treeData.toULongLong(), 4000000000ull);
    EXPECT_EQ(scenarioData.toULongLong(), 7ull);
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{tree, scenario}}));
}

// The test for showing is on the value, not on the rounded text: 0.0004 is above zero and shows as
// "0.000", while zero, negatives and NaN leave the cell empty. 1234.56789 rounds to "1234.568",
// with no thousands separator.
TEST_F(Completion, NpvShowsThreeDecimalsOnlyWhenAboveZero)
{
    const struct {
        double npv;
        QString shown;
    } cases[] = {
        {0.0, QString()},
        {-0.0, QString()},
        {-3.25, QString()},
        {-std::numeric_limits<double>::infinity(), QString()},
        {std::nan(""), QString()},
        {1234.56789, QStringLiteral("1234.568")},
        {2.5, QStringLiteral("2.500")},
        {1e7, QStringLiteral("10000000.000")},
        {0.0004, QStringLiteral("0.000")},
    };
    // Each case needs its own id, since a repeated tree and scenario pair adds no row. The name is
    // built from the same number, so row() finds exactly one match.
    oldb::Id scenario = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.npv);
        const QString name = QStringLiteral("S%1").arg(scenario);
        addRow(1, scenario++, QStringLiteral("T"), name, c.npv);
        const QTreeWidgetItem* item = row(name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(2), c.shown);
    }
}

// The count is of warnings, not of lines: "first\r\nsecond" is one warning with one break. Within
// a warning each line break becomes one <br>, and <br><br> parts two warnings. "\n\r" gives two
// breaks because only CR followed by LF counts as a pair. Without warnings the tooltip is empty,
// with no bare <html> shell.
TEST_F(Completion, WarningsAreCountedAndListedAsEscapedHtmlLines)
{
    const struct {
        const char* name;
        QStringList warnings;
        QString count;
        QString toolTip;
    } cases[] = {
        {"none", {}, QStringLiteral("0"), QString()},
        {"crlf is one break", {QStringLiteral("first\r\nsecond")}, QStringLiteral("1"),
         QStringLiteral("<html>first<br>second</html>")},
        {"lone cr and lf", {QStringLiteral("a\rb\nc")}, QStringLiteral("1"),
         QStringLiteral("<html>a<br>b<br>c</html>")},
        {"lf cr is two breaks", {QStringLiteral("a\n\rb")}, QStringLiteral("1"),
         QStringLiteral("<html>a<br><br>b</html>")},
        {"markup escaped, warnings apart",
         {QStringLiteral("<b>x</b> & \"y\""), QStringLiteral("two")},
         QStringLiteral("2"),
         QStringLiteral("<html>&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;<br><br>two</html>")},
    };
    // Counts up so that no case repeats an id pair, which would add no row and leave row() with
    // nothing to find.
    oldb::Id scenario = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        addRow(1, scenario++, QStringLiteral("T"), name, 1.0, c.warnings);
        const QTreeWidgetItem* item = row(name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(3), c.count);
        EXPECT_EQ(item->toolTip(3), c.toolTip);
        // Only the warnings cell explains itself.
        EXPECT_TRUE(item->toolTip(0).isEmpty());
    }
}

// The first row for a pair wins as a whole: the second call brings another name, NPV and warning,
// and none of them reaches the list.
TEST_F(Completion, SameTreeAndScenarioAddsNoSecondRow)
{
    addRow(1, 2, QStringLiteral("Tree 1"), QStringLiteral("Base"), 5.0);
    addRow(1, 2, QStringLiteral("Tree 1 renamed"), QStringLiteral("Base again"), 9.0, {QStringLiteral("w")});
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Base"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("5.000"));

    // The pair is the key: either id alone repeats freely.
    addRow(1, 3, QStringLiteral("Tree 1"), QStringLiteral("Other scenario"));
    // Shares scenario id 2 with the first row and differs only in the tree, as the row before it
    // shares the tree and differs in the scenario.
    addRow(2, 2, QStringLiteral("Tree 2"), QStringLiteral("Base"));
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 3 / 3 scenarios"));

    // A refused repeat leaves an unchecked row unchecked.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // Taken after one row was unchecked, so it holds two of the three pairs. Had a repeat checked
    // its row again, the comparison at the end would find three.
    const QList<IdPair> before = dialog.selectedScenarios();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // The ids are read back from the row itself, so each repeat hits an existing pair whatever
        // order the list has sorted its rows into.
        const QTreeWidgetItem* item = list->topLevelItem(i);
        addRow(oldb::Id(item->data(0, 256).toULongLong()), oldb::Id(item->data(0, 257).toULongLong()),
               QStringLiteral("x"), QStringLiteral("x"));
    }
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.selectedScenarios(), before);
}

// One filter text is matched against both names: "PIT" finds "Fast ramp-up" through its tree
// "North pit" and "Pit limits" through its own name. Trimming comes first, so a filter of blanks
// alone shows everything, like an empty one.
TEST_F(Completion, FilterMatchesTreeOrScenarioTrimmedAndIgnoringCase)
{
    addRow(1, 1, QStringLiteral("Tree 1"), QStringLiteral("Base"));
    addRow(2, 2, QStringLiteral("North pit"), QStringLiteral("Fast ramp-up"));
    addRow(3, 3, QStringLiteral("South"), QStringLiteral("Pit limits"));

    const struct {
        QString filter;
        QStringList visible;  // in the list's order: sorted by scenario name
    } cases[] = {
        {QString(), {"Base", "Fast ramp-up", "Pit limits"}},
        {QStringLiteral("TREE"), {"Base"}},
        {QStringLiteral("  base  "), {"Base"}},
        {QStringLiteral("PIT"), {"Fast ramp-up", "Pit limits"}},
        {QStringLiteral("ramp-up"), {"Fast ramp-up"}},
        {QStringLiteral("tree 1 "), {"Base"}},
        {QStringLiteral("nothing"), {}},
        {QStringLiteral("   "), {"Base", "Fast ramp-up", "Pit limits"}},
    };
    // Each filter is set over the previous one without clearing, so rows hidden by one case must
    // come back when the next one matches them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        filter->setText(c.filter);
        EXPECT_EQ(visibleScenarios(), c.visible);
    }

    // A row that arrives under a filter is filtered at once.
    filter->setText(QStringLiteral("tree"));
    addRow(4, 4, QStringLiteral("East"), QStringLiteral("Late"));
    addRow(5, 5, QStringLiteral("Tree 5"), QStringLiteral("Early"));
    EXPECT_EQ(visibleScenarios(), QStringList({"Base", "Early"}));
    // "Late" is hidden by the filter but still arrives checked, and the counter includes hidden
    // rows on both sides of the slash.
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 5 / 5 scenarios"));
}

// The buttons act on the rows the filter shows, while the counter and the selection cover all
// rows. The steps build on each other, so a change to one shifts the counts expected after it.
TEST_F(Completion, SelectionButtonsTouchOnlyShownRowsAndTheCounterCountsAll)
{
    addRow(1, 10, QStringLiteral("Tree 1"), QStringLiteral("Base"));
    addRow(2, 20, QStringLiteral("North"), QStringLiteral("Fast"));
    addRow(2, 21, QStringLiteral("North"), QStringLiteral("Slow"));

    // The dialog is not shown at this point; QTest delivers the click to the button itself, so no
    // visible window is needed.
    QTest::mouseClick(deselectAll, Qt::LeftButton);
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 0 / 3 scenarios"));
    EXPECT_FALSE(viewResults->isEnabled());
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 3 / 3 scenarios"));
    // Signals left blocked after the bulk change would keep the list from reporting the next check
    // mark the user sets by hand.
    EXPECT_FALSE(list->signalsBlocked());

    // The user's own click on a check box counts too.
    row(QStringLiteral("Slow"))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 2 / 3 scenarios"));

    // "Base" is hidden and checked: it stays so and counts.
    filter->setText(QStringLiteral("north"));
    QTest::mouseClick(deselectAll, Qt::LeftButton);
    EXPECT_EQ(row(QStringLiteral("Base"))->checkState(0), Qt::Checked);
    EXPECT_EQ(row(QStringLiteral("Fast"))->checkState(0), Qt::Unchecked);
    // Only "Fast" changed here: "Slow" was already unchecked and "Base" is hidden, which leaves 1
    // of 3.
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 1 / 3 scenarios"));
    EXPECT_TRUE(viewResults->isEnabled());
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{1, 10}}));

    // A blocked list stays blocked afterwards.
    list->blockSignals(true);
    // With the list's own signals off, the button must still bring the counter up to date without
    // help from them.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_TRUE(list->signalsBlocked());
    list->blockSignals(false);
    // The "north" filter still stands: "Fast" and "Slow" are checked by the button and "Base" had
    // stayed checked, which makes 3.
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 3 / 3 scenarios"));
    QTest::mouseClick(deselectAll, Qt::LeftButton);

    dialog.show();
    // Set to 0 beforehand, so that the 1 below can come only from the click.
    dialog.setResult(0);
    QTest::mouseClick(viewResults, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // The selection stays readable after the dialog has closed, which is when a caller would ask
    // for it.
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{1, 10}}));
}

// Rows are added out of order on purpose. The selection comes in the list's order, ascending by
// scenario name at first, not in the order of adding or of ids.
TEST_F(Completion, SelectedScenariosFollowTheListsCurrentOrder)
{
    addRow(1, 3, QStringLiteral("T"), QStringLiteral("Charlie"));
    addRow(1, 1, QStringLiteral("T"), QStringLiteral("Alpha"));
    addRow(2, 2, QStringLiteral("U"), QStringLiteral("Bravo"));
    addRow(2, 4, QStringLiteral("U"), QStringLiteral("Delta"));
    row(QStringLiteral("Delta"))->setCheckState(0, Qt::Unchecked);

    // Alpha, Bravo, Charlie; "Delta" is unchecked and left out.
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{1, 1}, {2, 2}, {1, 3}}));
    list->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{1, 3}, {2, 2}, {1, 1}}));
    // A row that arrives later takes its place in the order the user chose.
    addRow(3, 5, QStringLiteral("V"), QStringLiteral("Beta"));
    // Descending gives Charlie, Bravo, Beta, Alpha, so the new row lands third instead of at the
    // end.
    EXPECT_EQ(dialog.selectedScenarios(), QList<IdPair>({{1, 3}, {2, 2}, {3, 5}, {1, 1}}));
}

// All three ways out must give the same result, so a caller can take 0 as "show nothing" however
// the dialog was closed.
TEST_F(Completion, CloseEscapeAndTheWindowsCloseButtonGiveZero)
{
    addRow(1, 1, QStringLiteral("T"), QStringLiteral("S"));
    // Lambdas without captures convert to plain function pointers. Each takes both the dialog and
    // the close button and leaves unnamed the one it does not need.
    const struct {
        const char* name;
        void (*finish)(CompletionDialog&, QPushButton*);
    } cases[] = {
        {"Close", [](CompletionDialog&, QPushButton* close) { QTest::mouseClick(close, Qt::LeftButton); }},
        {"Esc", [](CompletionDialog& d, QPushButton*) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"window close", [](CompletionDialog& d, QPushButton*) { d.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown anew in each round, because the case before it has hidden the dialog.
        showActive(dialog);
        // Starts from 1, so that 0 is the finish's doing.
        dialog.setResult(1);
        c.finish(dialog, closeButton);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The rows cover the cells that differ: an NPV with decimals to round, a negative one that stays
// empty, and a row with two warnings.
TEST_F(Completion, ScreenshotWithWarningsAndAHiddenRow)
{
    addRow(1, 1, QStringLiteral("Tree 1"), QStringLiteral("Base case"), 1523.4567);
    addRow(1, 2, QStringLiteral("Tree 1"), QStringLiteral("Aggressive ramp-up"), -12.0,
           {QStringLiteral("Period 3: mill capacity not reached\r\nCheck the destinations"),
            QStringLiteral("Stockpile <ROM> never emptied")});
    addRow(2, 3, QStringLiteral("North pit"), QStringLiteral("Late pushback"), 842.1);
    showActive(dialog);
    const QString all = oltest::saveScreenshot(&dialog, oltest::currentTestName(), "all-rows");
    EXPECT_FALSE(all.isEmpty());

    filter->setText(QStringLiteral("tree"));
    QTest::mouseClick(deselectAll, Qt::LeftButton);
    const QString filtered = oltest::saveScreenshot(&dialog, oltest::currentTestName(), "filtered-deselected");
    EXPECT_FALSE(filtered.isEmpty());
    // "tree" shows the two rows of "Tree 1", and the button unchecks those. "Late pushback" is
    // hidden and stays checked, so one of three remains.
    EXPECT_EQ(counter->text(), QStringLiteral("Selected: 1 / 3 scenarios"));
}

// ---------------------------------------------------------------- run options

class RunOptions : public ::testing::Test {
protected:
    // As in the other fixture, a missing widget ends the test here, before its body can use a null
    // pointer.
    void SetUp() override
    {
        surfaces = named<QGroupBox>(dialog, "exportCsvSurfaces");
        model = named<QGroupBox>(dialog, "exportCsvModel");
        allBlocks = named<QRadioButton>(dialog, "rb_allBlocks");
        onlyMined = named<QRadioButton>(dialog, "rb_onlyMined");
        indexes = named<QCheckBox>(dialog, "cb_indexes");
        timeLimit = named<QLineEdit>(dialog, "timeLimit");
        restore = named<QPushButton>(dialog, "restoreWarningsButton");
        ok = named<QPushButton>(dialog, "pb_ok");
        ASSERT_TRUE(surfaces && model && allBlocks && onlyMined && indexes && timeLimit && restore && ok);
    }

    // Reads everything the dialog reports in one list, so that one comparison shows the whole
    // state. Expected lists must keep this order: model, surfaces, indices, blocks, time limit.
    QStringList getters() const
    {
        return {dialog.exportModel(), dialog.exportSurface(), dialog.exportModelIndexes(),
                dialog.exportModelBlocks(), dialog.timeLimit()};
    }

    DialogRunOptions dialog;
    QGroupBox* surfaces = nullptr;
    QGroupBox* model = nullptr;
    QRadioButton* allBlocks = nullptr;
    QRadioButton* onlyMined = nullptr;
    QCheckBox* indexes = nullptr;
    QLineEdit* timeLimit = nullptr;
    QPushButton* restore = nullptr;
    QPushButton* ok = nullptr;
};

// Pins the texts, window flags and starting values of a dialog that nobody has set up, which are
// also the values a caller reads if the user only presses Ok.
TEST_F(RunOptions, StartsWithItsTextsAndDefaults)
{
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogRunOptions"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Run Options"));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.size(), QSize(396, 340));
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    const auto* group = named<QGroupBox>(dialog, "gb_exportResults");
    const auto* label = named<QLabel>(dialog, "timeLimitLabel");
    ASSERT_TRUE(group && label);
    EXPECT_EQ(group->title(), QStringLiteral("Export to CSV"));
    EXPECT_FALSE(group->isCheckable());
    EXPECT_EQ(surfaces->title(), QStringLiteral("Surfaces"));
    EXPECT_TRUE(surfaces->isCheckable());
    EXPECT_EQ(model->title(), QStringLiteral("Model"));
    EXPECT_TRUE(model->isCheckable());
    // The space at the end belongs to the expected text; trimming it here would fail the
    // comparison.
    EXPECT_EQ(allBlocks->text(), QStringLiteral("All blocks in model "));
    EXPECT_EQ(onlyMined->text(), QStringLiteral("Only mined blocks"));
    EXPECT_EQ(indexes->text(), QStringLiteral("Indices"));
    EXPECT_EQ(label->text(), QStringLiteral("Time Limit:"));
    EXPECT_EQ(restore->text(), QStringLiteral("Restore warnings"));
    EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
    // Agrees with "mined" in the getters below: the other radio button is the one chosen at the
    // start.
    EXPECT_FALSE(allBlocks->isChecked());

    // The scenario object's defaults, and no limit.
    EXPECT_EQ(getters(), QStringList({"true", "true", "true", "mined", "<unlimited>"}));
}

// Each setter has its own rule for odd text, and matching is by exact case. Model and surfaces are
// cleared only by "false", so "FALSE" and "no" check them. Indices take "true", "false" and empty
// as true, and any other tested text leaves them as they were. Blocks are "all" only for that very
// word, else "mined".
TEST_F(RunOptions, SettersFollowTheirTextRules)
{
    // Pairs a setter with its getter as member pointers, so that one table and one loop serve all
    // five options.
    struct Accessor {
        void (DialogRunOptions::*set)(const QString&);
        QString (DialogRunOptions::*get)() const;
    };
    // Hides the fixture's group box of the same name within this test; the checks after the loop
    // use only the radio buttons.
    const Accessor model{&DialogRunOptions::setExportModel, &DialogRunOptions::exportModel};
    const Accessor surface{&DialogRunOptions::setExportSurface, &DialogRunOptions::exportSurface};
    const Accessor indices{&DialogRunOptions::setExportModelIndexes, &DialogRunOptions::exportModelIndexes};
    const Accessor blocks{&DialogRunOptions::setExportModelBlocks, &DialogRunOptions::exportModelBlocks};
    const Accessor limit{&DialogRunOptions::setTimeLimit, &DialogRunOptions::timeLimit};
    // The largest unsigned 64-bit number, which is what -1 becomes when converted to that type.
    // Both spellings therefore mean no limit, while one less is kept as an ordinary number.
    const QString largest = QStringLiteral("18446744073709551615");
    const QString belowLargest = QStringLiteral("18446744073709551614");
    // The limits -2 and 18446744073709551614 pass through unchanged although the field's validator
    // would refuse them as typed input: the setter is not bound by the range that typing is.
    const struct {
        const char* name;
        Accessor accessor;
        QString before;  // set first, so that the case starts from a known state
        QString text;
        QString after;
    } cases[] = {
        {"model false", model, "true", "false", "false"},
        {"model true", model, "false", "true", "true"},
        {"model empty", model, "false", "", "true"},
        {"model other", model, "false", "FALSE", "true"},
        {"surface false", surface, "true", "false", "false"},
        {"surface true", surface, "false", "true", "true"},
        {"surface other", surface, "false", "no", "true"},
        {"indices true", indices, "false", "true", "true"},
        {"indices empty", indices, "false", "", "true"},
        {"indices false", indices, "true", "false", "false"},
        {"indices other keeps checked", indices, "true", "yes", "true"},
        {"indices other keeps cleared", indices, "false", "TRUE", "false"},
        {"blocks all", blocks, "mined", "all", "all"},
        {"blocks mined", blocks, "all", "mined", "mined"},
        {"blocks empty", blocks, "all", "", "mined"},
        {"blocks other", blocks, "all", "ALL", "mined"},
        {"limit -1", limit, "5", "-1", "<unlimited>"},
        {"limit empty", limit, "5", "", "<unlimited>"},
        {"limit largest", limit, "5", largest, "<unlimited>"},
        {"limit one below largest", limit, "5", belowLargest, belowLargest},
        {"limit number", limit, "", "120", "120"},
        {"limit -2", limit, "", "-2", "-2"},
        {"limit label", limit, "5", "<unlimited>", "<unlimited>"},
    };
    // All cases share one dialog, so the first call puts the option in a known state. It differs
    // from the expected result wherever a change is to be shown, and equals it in the two "keeps"
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (dialog.*c.accessor.set)(c.before);
        (dialog.*c.accessor.set)(c.text);
        EXPECT_EQ((dialog.*c.accessor.get)(), c.after);
    }
    // The radio pair stays exclusive whichever way it is set.
    dialog.setExportModelBlocks(QStringLiteral("all"));
    EXPECT_TRUE(allBlocks->isChecked());
    EXPECT_FALSE(onlyMined->isChecked());
}

TEST_F(RunOptions, GettersReadWhatTheUserChanged)
{
    showActive(dialog);
    // On the box or the text: a button wider than its text ignores clicks beyond it.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{allBlocks, indexes})
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    // Space toggles a checkable group's box.
    for (QGroupBox* group : {model, surfaces}) {
        // The key goes to the group itself, which must have the focus for Space to act on its
        // check box.
        group->setFocus();
        QTest::keyClick(group, Qt::Key_Space);
    }
    // Clicking gives the field the focus, which takes "<unlimited>" away, so the digits start in
    // an empty field and give "250" alone.
    QTest::mouseClick(timeLimit, Qt::LeftButton);
    QTest::keyClicks(timeLimit, QStringLiteral("250"));
    // Each of the five values differs from its default, so a getter that ignored its widget would
    // show up here.
    EXPECT_EQ(getters(), QStringList({"false", "false", "false", "all", "250"}));

    dialog.setResult(0);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dialog.isVisible());
    // The widgets keep their values for the next use.
    EXPECT_EQ(getters(), QStringList({"false", "false", "false", "all", "250"}));
}

// Enter in a dialog's text field presses the default button, and a push button in a dialog can
// take that role by itself. Restore warnings would remove the key stored here, so the key still
// being there shows that Ok was pressed instead.
TEST_F(RunOptions, EnterInTheTimeLimitMeansOkNotRestoreWarnings)
{
    StaticValues::settings->setValue(StaticValues::SKIP_COMPLETION_DIALOG, true);
    showActive(dialog);
    timeLimit->setFocus();
    QTest::keyClicks(timeLimit, QStringLiteral("30"));
    dialog.setResult(0);
    QTest::keyClick(timeLimit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.timeLimit(), QStringLiteral("30"));
    EXPECT_TRUE(StaticValues::settings->contains(StaticValues::SKIP_COMPLETION_DIALOG));
    // The settings are shared by the whole process; a key left behind would change what later
    // tests find.
    StaticValues::settings->remove(StaticValues::SKIP_COMPLETION_DIALOG);
}

TEST_F(RunOptions, UnlimitedStandsInTheTimeLimitOnlyWithoutFocus)
{
    showActive(dialog);
    ASSERT_EQ(timeLimit->text(), QStringLiteral("<unlimited>"));

    timeLimit->setFocus();
    EXPECT_TRUE(timeLimit->hasFocus());
    EXPECT_EQ(timeLimit->text(), QString());
    // Moving the focus to another widget of the same window is what makes the time limit field
    // lose it.
    indexes->setFocus();
    EXPECT_EQ(timeLimit->text(), QStringLiteral("<unlimited>"));

    // A number the user typed stays on focus in and out.
    timeLimit->setFocus();
    QTest::keyClicks(timeLimit, QStringLiteral("45"));
    indexes->setFocus();
    EXPECT_EQ(timeLimit->text(), QStringLiteral("45"));
    timeLimit->setFocus();
    EXPECT_EQ(timeLimit->text(), QStringLiteral("45"));

    // Erased to nothing, it reads as no limit again.
    QTest::keyClick(timeLimit, Qt::Key_Backspace);
    QTest::keyClick(timeLimit, Qt::Key_Backspace);
    indexes->setFocus();
    EXPECT_EQ(dialog.timeLimit(), QStringLiteral("<unlimited>"));
}

// Covers the validator asked directly and then the keys going through the field. Empty text is
// acceptable, since it stands for no limit.
TEST_F(RunOptions, TimeLimitTakesOnlyWholeNumbersFromOneTo999)
{
    const QValidator* validator = timeLimit->validator();
    ASSERT_TRUE(validator);
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {"", true}, {"1", true}, {"999", true}, {"42", true},
        {"0", false}, {"1000", false}, {"-1", false}, {"07", false}, {"1.5", false}, {"12a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // validate() takes its text and position by reference and may change them, so it gets
        // copies and the table stays as written.
        QString text = c.text;
        int position = text.size();
        // Anything short of Acceptable counts as refused here, so text that is merely an
        // unfinished start of a valid number is not told apart from text that can never become
        // one.
        EXPECT_EQ(validator->validate(text, position) == QValidator::Acceptable, c.accepted);
    }

    // Typing: refused keys leave the text as it was.
    const struct {
        QString typed;
        QString shown;
    } typing[] = {{"0", ""}, {"1000", "100"}, {"999", "999"}, {"5x", "5"}};
    // "1000" stops at "100" because only the fourth key would leave the range; "0" is refused at
    // once, as no number from 1 to 999 starts with it.
    showActive(dialog);
    for (const auto& t : typing) {
        SCOPED_TRACE(t.typed.toStdString());
        timeLimit->setFocus();
        // Empties what the previous round typed, so that each case starts from nothing.
        timeLimit->clear();
        QTest::keyClicks(timeLimit, t.typed);
        EXPECT_EQ(timeLimit->text(), t.shown);
    }
}

// Looks at the settings object and at the file on disk, as a removal that stayed in memory would
// not last beyond the process.
TEST_F(RunOptions, RestoreWarningsRemovesBothSkipKeysFromTheStoredSettings)
{
    QSettings* settings = StaticValues::settings;
    settings->setValue(StaticValues::SKIP_COMPLETION_DIALOG, true);
    settings->setValue(StaticValues::SKIP_XLSX_AUTO_OPEN, true);
    settings->setValue(StaticValues::LABS_DIR, QStringLiteral("/labs"));
    // Writes the three values out, so that the file holds both skip keys before the button is
    // pressed.
    settings->sync();
    // The file itself: QSettings objects of one process share unsaved changes.
    const auto storedText = [settings] {
        // Gives an empty string if the file cannot be opened. The checks for presence then fail,
        // so an unreadable file does not pass for one with its keys removed.
        QFile file(settings->fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(storedText().contains(QStringLiteral("SkipCompletionDialog")));
    ASSERT_TRUE(storedText().contains(QStringLiteral("SkipXlsxAutoOpen")));

    // No sync() follows in the test, so the removal must already have reached the file by the time
    // the click returns.
    QTest::mouseClick(restore, Qt::LeftButton);

    EXPECT_FALSE(settings->contains(QStringLiteral("runOptions/SkipCompletionDialog")));
    EXPECT_FALSE(settings->contains(QStringLiteral("runOptions/SkipXlsxAutoOpen")));
    const QString text = storedText();
    EXPECT_FALSE(text.contains(QStringLiteral("SkipCompletionDialog"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("SkipXlsxAutoOpen"))) << text.toStdString();
    // An unrelated setting must survive: this tells the removal of two keys from a file that was
    // emptied or could not be read.
    EXPECT_TRUE(text.contains(QStringLiteral("/labs"))) << text.toStdString();
    // Takes the test's own value out of the shared settings and the file again.
    settings->remove(StaticValues::LABS_DIR);
    settings->sync();
}

TEST_F(RunOptions, Screenshot)
{
    dialog.setExportModelBlocks(QStringLiteral("all"));
    dialog.setTimeLimit(QStringLiteral("120"));
    showActive(dialog);
    EXPECT_FALSE(oltest::saveScreenshot(&dialog, oltest::currentTestName(), "filled").isEmpty());
    // Clearing a checkable group box also disables the widgets inside it, so the second picture
    // differs from the first in more than the box and the time limit.
    dialog.setExportModel(QStringLiteral("false"));
    dialog.setTimeLimit(QStringLiteral("-1"));
    EXPECT_FALSE(oltest::saveScreenshot(&dialog, oltest::currentTestName(), "model-off-unlimited").isEmpty());
}

}  // namespace

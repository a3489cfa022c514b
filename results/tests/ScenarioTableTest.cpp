// The scenario table of a decision tree and its status painter over the shared scenario
// project: what each run state shows, the texts, the order, the queue positions, editing,
// removal and reloads, and what the status cell paints.

#include "results/ScenarioDelegate.h"
#include "results/ScenarioTable.h"

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "results/tests/PageDriver.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// At global scope: the registration function of the icons lives there.
static void loadIcons()
{
    // The two painting tests that read ":/res" images without building a fixture call this first;
    // each then asserts on what the images give.
    Q_INIT_RESOURCE(icons);
}

using dttest::settle;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using oldb::Id;

namespace {

// Used negated, as the value that stands for "no result": the text functions must turn it into an
// empty text, and sorting places it below every real number.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compared character for character with the tool tip of the optimised row, so the markup and the
// space before the first break count too.
const QString kLockedToolTip = QStringLiteral(
    "<html>This scenario has results. <br/>Parameters are locked to keep the results consistent with the setup "
    "used to generate them.<br/>You can duplicate and edit it or remove results to edit it.</html>");

// Indexed by run state, so the order must follow the numbers of the ScenarioData states. The last
// entry is not compared: the optimised row shows the lock text in all its columns instead.
const char* const kStatusToolTips[12] = {
    "Fix general parameters",     "Fix destination parameters", "Fix economic values",
    "Fix production constraints", "Fix average constraints",    "Fix sum constraints",
    "Fix geometric constraints",  "Fix surface limits",         "Scenario ready to run",
    "Scenario in queue waiting to run", "Scenario is running",  "Scenario optimized with report"};

/// The image a run state shows; empty for the states that show a text or a bar.
QString statusImagePath(int state)
{
    // Relies on the invalid states being numbered first, with InvalidSurfaceLimits the highest of
    // them. A new state numbered below it would be expected to show the warning image.
    if (state <= ScenarioData::InvalidSurfaceLimits)
        return QStringLiteral(":/res/warning.svg");
    if (state == ScenarioData::Ready)
        return QStringLiteral(":/res/run.svg");
    if (state == ScenarioData::Optimized)
        return QStringLiteral(":/res/report.svg");
    return QString();
}

/// The table over "Tree 1", watched by Qt's model checker for the whole test.
struct Tree1Table {
    // The table gets no QObject parent because it is a plain member: a parent would try to delete
    // memory it does not own.
    explicit Tree1Table(ScenarioStates& states)
        : table(nullptr, states.project, states.fx.tree1),
          tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
    }
    // Rows move with each sort and removal, so tests look a scenario up by its id again instead of
    // keeping row numbers. The result is -1 when no row holds the id.
    int rowOf(Id scenarioId) const
    {
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.scenarioIdAt(row) == scenarioId)
                return row;
        return -1;
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return table.data(table.index(row, column), role);
    }
    // The texts run from the top row down in the current order. A cell without a value becomes an
    // empty string here, so use cell() where a missing value must be told from an empty one.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < table.rowCount(); ++row)
            texts << cell(row, column).toString();
        return texts;
    }
    ScenarioTable table;
    // Declared after the table, so it attaches to a finished model and is destroyed before it. In
    // fatal mode a broken index or signal order ends the run at once, even when no expectation
    // looks at it.
    QAbstractItemModelTester tester;
};

/// A project's scenario queued as the decision tree's "Run" queues it; the queue is held.
void queueScenario(ScenarioStates& states, Id treeId, Id scenarioId)
{
    // Held before the run is requested, so that the scenario is still waiting when its status is
    // checked below.
    states.holdQueue();
    SharedScenario s = states.scenario(treeId, scenarioId);
    // A fatal assertion leaves only this helper, not the test that called it; the caller goes on
    // to its own checks.
    ASSERT_TRUE(s);
    states.project->setCurrentScenario(treeId, scenarioId);
    s->on_run_clicked();
    ASSERT_EQ(s->getStatus(), ScenarioData::Queued);
}

/// The table as the decision-tree page shows it.
void setUpView(QTableView& view, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    // The view owns neither the model nor the delegate. The model has to be set before the resize
    // modes, because a mode for a single column needs that column to exist.
    view.setModel(model);
    view.setItemDelegate(delegate);
    view.verticalHeader()->hide();
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.horizontalHeader()->setMinimumSectionSize(100);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all columns, which would otherwise overwrite the stretch with
    // resizing to contents.
    view.horizontalHeader()->setSectionResizeMode(ScenarioTable::DescriptionColumn, QHeaderView::Stretch);
}

}  // namespace

// ---------------------------------------------------------------- cells by run state

TEST(ScenarioTable, EveryRunStateShowsItsCellsFlagsAndToolTips)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    // 10 before 9: the run needs the queue that state 9 holds.
    for (int state : {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
        ASSERT_TRUE(states.inState(state)) << state;

    // Built only after every scenario has reached its state, so the cells below come from a
    // freshly loaded table and not from one updated by signals.
    Tree1Table t(states);
    ScenarioTable& table = t.table;
    ASSERT_EQ(table.rowCount(), 12);
    ASSERT_EQ(table.columnCount(), 5);
    EXPECT_EQ(table.treeName(), "Tree 1");
    EXPECT_EQ(table.treeId(), fx.tree1);

    const QStringList headers{"Scenario Name", "Description", "NPV (M$)", "Time", "Status"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(table.headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Horizontal headers answer the display role for sections 0 to 4 only, and they cannot be
    // renamed through the model.
    EXPECT_FALSE(table.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(table.headerData(5, Qt::Horizontal).isValid());
    EXPECT_FALSE(table.setHeaderData(0, Qt::Horizontal, "Other"));
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), "Scenario Name");

    // One counter serves as run state, as row and as index into the expected texts. That holds
    // only while the table is unsorted, so nothing in this test may sort it.
    for (int state = 0; state < 12; ++state) {
        SCOPED_TRACE(ScenarioFixture::stateName(state).toStdString());
        const Id id = fx.byState[size_t(state)];
        // The project's order is the order the scenarios were made in.
        const int row = state;
        ASSERT_EQ(table.scenarioIdAt(row), id);
        SharedScenario s = table.scenarioAt(row);
        ASSERT_TRUE(s);
        // An index from the time column must lead to the same scenario as the plain row number:
        // the column plays no part.
        EXPECT_EQ(s, table.scenarioAt(table.index(row, 3)));
        ASSERT_EQ(s->getStatus(), state);
        const bool optimised = state == ScenarioData::Optimized;
        // A run is offered for a ready scenario and for one that already has results. This one
        // condition decides both the run role and the flags of the status cell.
        const bool runAllowed = state == ScenarioData::Ready || optimised;

        EXPECT_EQ(t.cell(row, 0).toString(), ScenarioFixture::stateName(state));
        EXPECT_EQ(t.cell(row, 1).toString(), "Fixture scenario " + ScenarioFixture::stateName(state));
        // The vertical header carries the scenario's id, not a row number.
        EXPECT_EQ(table.headerData(row, Qt::Vertical).toString(), QString::number(id));
        // Only the real result has an NPV and a run time.
        EXPECT_EQ(t.cell(row, 2).isValid(), optimised);
        EXPECT_EQ(t.cell(row, 3).isValid(), optimised);

        switch (state) {
        case ScenarioData::Queued:
            // Behind the running entry, which is not completed.
            EXPECT_EQ(t.cell(row, 4).toString(), "#1 in queue");
            break;
        case ScenarioData::Running:
            // The type matters as much as the value: a running row hands over a number, from which
            // the delegate can draw a bar, while a queued row hands over finished text.
            EXPECT_EQ(t.cell(row, 4).userType(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(t.cell(row, 4).toDouble(), s->progress());
            break;
        default:
            EXPECT_FALSE(t.cell(row, 4).isValid());
        }

        // Results lock the whole row, so the optimised scenario explains itself in each of the
        // five columns. In the other states only the status column has a tool tip.
        for (int c = 0; c < 5; ++c) {
            const QVariant tip = t.cell(row, c, Qt::ToolTipRole);
            if (optimised)
                EXPECT_EQ(tip.toString(), kLockedToolTip) << c;
            else if (c == 4)
                EXPECT_EQ(tip.toString(), kStatusToolTips[state]);
            else
                EXPECT_FALSE(tip.isValid()) << c;
        }

        // The custom roles are written as numbers, so a changed role value fails here. 256 gives
        // the scenario id, and only the name and status columns are expected to answer it; the
        // description column must not.
        EXPECT_EQ(t.cell(row, 0, 256), QVariant::fromValue<uint>(id));
        EXPECT_EQ(t.cell(row, 4, 256), QVariant::fromValue<uint>(id));
        EXPECT_FALSE(t.cell(row, 1, 256).isValid());
        // 258 tells whether a run can be started from the status cell. The name column must leave
        // it unanswered rather than answer false.
        EXPECT_EQ(t.cell(row, 4, 258), QVariant(runAllowed));
        EXPECT_FALSE(t.cell(row, 0, 258).isValid());
        // 257 gives the status image. For a queued or running row the value itself must be
        // invalid; a null image inside a valid value would not pass.
        const QImage image = t.cell(row, 4, 257).value<QImage>();
        if (statusImagePath(state).isEmpty()) {
            EXPECT_FALSE(t.cell(row, 4, 257).isValid());
        } else {
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image, QImage(statusImagePath(state)));
        }

        EXPECT_FALSE(t.cell(row, 0, Qt::TextAlignmentRole).isValid());
        EXPECT_FALSE(t.cell(row, 1, Qt::TextAlignmentRole).isValid());
        // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128), so the numbers line up on the
        // right. The status column has 128 alone.
        EXPECT_EQ(t.cell(row, 2, Qt::TextAlignmentRole).toInt(), 130);
        EXPECT_EQ(t.cell(row, 3, Qt::TextAlignmentRole).toInt(), 130);
        EXPECT_EQ(t.cell(row, 4, Qt::TextAlignmentRole).toInt(), 128);
        EXPECT_FALSE(t.cell(row, 0, Qt::DecorationRole).isValid());

        // 33 is selectable (1) plus enabled (32), and 35 adds editable (2), which only the
        // description has. A status cell with no run to offer has no flags, so it can be neither
        // selected nor used.
        EXPECT_EQ(int(table.flags(table.index(row, 0))), 33);
        EXPECT_EQ(int(table.flags(table.index(row, 1))), 35);
        EXPECT_EQ(int(table.flags(table.index(row, 2))), 33);
        EXPECT_EQ(int(table.flags(table.index(row, 3))), 33);
        EXPECT_EQ(int(table.flags(table.index(row, 4))), runAllowed ? 33 : 0);
    }

    const int optimisedRow = ScenarioData::Optimized;
    SharedScenario optimised = table.scenarioAt(optimisedRow);
    // The NPV must be above zero for the next comparison to hold, as npvText gives an empty text
    // for zero and below.
    ASSERT_GT(optimised->reportNpv(), 0.0);
    EXPECT_EQ(t.cell(optimisedRow, 2).toString(), QString::number(optimised->reportNpv(), 'f', 3));
    EXPECT_EQ(t.cell(optimisedRow, 3).toString(), ScenarioTable::runTimeText(optimised->reportTime()));

    // Rows past either end and an invalid index give a null scenario. The id lookup answers 0 for
    // such a row, so 0 means "no scenario" to its callers.
    EXPECT_FALSE(table.scenarioAt(12));
    EXPECT_FALSE(table.scenarioAt(-1));
    EXPECT_FALSE(table.scenarioAt(QModelIndex()));
    EXPECT_EQ(table.scenarioIdAt(12), 0u);
    EXPECT_FALSE(table.headerData(12, Qt::Vertical).isValid());

    // The rows as a planner sees them: images, the queue position, the running row.
    QTableView view;
    ScenarioDelegate delegate(&table, nullptr);
    EXPECT_EQ(delegate.table(), &table);
    setUpView(view, &table, &delegate);
    view.resize(820, 420);
    view.show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(&view, oltest::currentTestName(), "tree1").isEmpty());

    // A running scenario cannot be deleted: the project refuses and the row stays.
    QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
    const int runningRow = ScenarioData::Running;
    table.removeScenarioAt(runningRow);
    // Both sides are checked: the scenario is still in the database, and the table neither dropped
    // the row nor announced a removal.
    EXPECT_TRUE(states.project->getDatabase()->hasScenario(fx.tree1, fx.byState[ScenarioData::Running]));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(table.rowCount(), 12);
    EXPECT_EQ(table.scenarioIdAt(runningRow), fx.byState[ScenarioData::Running]);
}

// ---------------------------------------------------------------- texts

TEST(ScenarioTable, RunTimeNpvAndQueuePositionTexts)
{
    struct TimeCase {
        double seconds;
        const char* text;
    };
    // The two largest units are shown and the rest is dropped: 200000 s is 2 days (172800 s) with
    // 27200 s left, which is 7 full hours, hence "2d 7h". In the same way 3599 s gives "59min".
    // Zero, negative, infinite and NaN times give no text, but 0.4 s is a real time and shows
    // "0s".
    const TimeCase times[] = {
        {59.6, "60s"},         // the threshold uses the whole seconds, the text rounds
        {0.4, "0s"},           {1.0, "1s"},          {60.0, "1min"},    {3599.0, "59min"},
        {3600.0, "1h 0min"},   {86399.0, "23h 59min"}, {86400.0, "1d 0h"}, {200000.0, "2d 7h"},
        {0.0, ""},             {-3.0, ""},           {-kInf, ""},       {std::nan(""), ""},
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(ScenarioTable::runTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    struct NpvCase {
        double millions;
        const char* text;
    };
    // Three decimals, rounded: 12.3456 becomes "12.346". The sign is judged before rounding, so
    // 0.0004 still shows as "0.000", while exactly zero and negative values show nothing.
    const NpvCase npvs[] = {
        {12.3456, "12.346"}, {1234567.5, "1234567.500"}, {0.0004, "0.000"},
        {0.0, ""},           {-2.5, ""},                 {-kInf, ""},
    };
    for (const NpvCase& c : npvs)
        EXPECT_EQ(ScenarioTable::npvText(c.millions), QString::fromLatin1(c.text)) << c.millions;

    struct QueueCase {
        int index, completed, shown;
    };
    // The shown position is the index less the completed entries, so 3 with 2 completed gives 1,
    // and 2 with 2 completed gives 0. When the index is smaller than the completed count the
    // difference would be negative, and the index is shown unchanged.
    const QueueCase positions[] = {
        {0, 0, 0}, {2, 2, 0}, {3, 2, 1}, {5, 0, 5},
        {1, 2, 1},  // an entry ahead of completed ones keeps its index
    };
    for (const QueueCase& c : positions)
        EXPECT_EQ(ScenarioTable::queueDisplayPosition(c.index, c.completed), c.shown)
            << c.index << " " << c.completed;
}

// The table is built before anything is queued, so its status cells must follow the queue as it
// grows. Entries of both trees share one queue, which is why a scenario of the other tree shifts
// the positions shown here.
TEST(ScenarioTable, QueuedScenariosShowTheirPlaceAmongTheWaitingOnes)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    Tree1Table t(states);
    const Id surfaceLimits = fx.byState[ScenarioData::InvalidSurfaceLimits];  // valid once revalidated
    const Id queued = fx.byState[ScenarioData::Queued];
    // No scenario is brought into a state in this test. The names only pick scenarios of the
    // fixture, and this one is queued like the others, not run.
    const Id asking = fx.byState[ScenarioData::Running];

    struct Step {
        const char* name;
        Id treeId, scenarioId;
        bool cancelAfter;  ///< a cancelled entry counts as completed
        int index, completed;
        const char* shown;
    };
    // A cancelled entry keeps its place, so the indexes go on rising: 0, 1, 2, 3. The first two
    // are cancelled, which leaves 2 completed, and the last two show 2 - 2 = 0 and 3 - 2 = 1. The
    // second step has no expected text because its scenario belongs to the other tree and has no
    // row in this table.
    const Step steps[] = {
        {"first entry, none completed", fx.tree1, surfaceLimits, true, 0, 0, "#0 in queue"},
        {"behind one completed", fx.tree2, fx.twin, true, 1, 1, nullptr},
        {"third entry, two completed", fx.tree1, queued, false, 2, 2, "#0 in queue"},
        {"fourth entry, two completed", fx.tree1, asking, false, 3, 2, "#1 in queue"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        queueScenario(states, step.treeId, step.scenarioId);
        EXPECT_EQ(states.project->queuePosition(step.treeId, step.scenarioId), step.index);
        if (step.shown) {
            const int row = t.rowOf(step.scenarioId);
            ASSERT_GE(row, 0);
            EXPECT_EQ(t.cell(row, 4).toString(), QString::fromLatin1(step.shown));
        }
        if (step.cancelAfter)
            states.project->getScenario(step.treeId, step.scenarioId)->on_cancelRun_clicked();
        // The expected count in each step is the one before its own cancellation, so a cancelling
        // step adds one here.
        EXPECT_EQ(states.project->completedCount(), step.completed + (step.cancelAfter ? 1 : 0));
    }
    // The first waiting entry is the next to run: both rows count from it.
    EXPECT_EQ(t.cell(t.rowOf(queued), 4).toString(), "#0 in queue");
    EXPECT_EQ(t.cell(t.rowOf(asking), 4).toString(), "#1 in queue");
    // The cancelled scenario no longer waits, so its status cell is empty again although its entry
    // still counts in the queue.
    EXPECT_FALSE(t.cell(t.rowOf(surfaceLimits), 4).isValid());
}

// ---------------------------------------------------------------- sorting

TEST(ScenarioTable, SortsNumbersAndTextsWithEmptyKeysFirst)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    ASSERT_TRUE(states.inState(ScenarioData::Queued));
    Tree1Table t(states);
    ScenarioTable& table = t.table;
    const Id optimised = fx.byState[ScenarioData::Optimized];
    const Id queued = fx.byState[ScenarioData::Queued];

    // Descriptions that tell code-point order from a locale-aware one.
    ASSERT_TRUE(table.setData(table.index(t.rowOf(fx.byState[ScenarioData::Ready]), 1), "alpha"));
    ASSERT_TRUE(table.setData(table.index(t.rowOf(fx.byState[ScenarioData::InvalidSum]), 1), "Zulu"));

    // A persistent index has to travel with its scenario when the rows are reordered. Without the
    // model updating it, a view would lose its selection or move it to another scenario on each
    // sort.
    QPersistentModelIndex followed(table.index(t.rowOf(optimised), 1));

    // No result is minus infinity, the smallest NPV and time.
    table.sort(ScenarioTable::NpvColumn, Qt::AscendingOrder);
    // The eleven rows without a result share the lowest key, so the only real NPV ends in the last
    // row, and in the first one when the order is descending.
    EXPECT_EQ(table.scenarioIdAt(11), optimised);
    EXPECT_EQ(followed.row(), 11);
    EXPECT_EQ(followed.data().toString(), "Fixture scenario Optimised");
    table.sort(ScenarioTable::NpvColumn, Qt::DescendingOrder);
    EXPECT_EQ(table.scenarioIdAt(0), optimised);
    EXPECT_EQ(followed.row(), 0);
    table.sort(ScenarioTable::TimeColumn, Qt::AscendingOrder);
    EXPECT_EQ(table.scenarioIdAt(11), optimised);

    table.sort(ScenarioTable::NameColumn, Qt::AscendingOrder);
    const QStringList byName{"Average",   "Destinations", "Economics", "General", "Geometric", "Optimised",
                             "Production", "Queued",      "Ready",     "Running", "Sum",       "Surface Limits"};
    EXPECT_EQ(t.column(0), byName);
    table.sort(ScenarioTable::NameColumn, Qt::DescendingOrder);
    QStringList reversed(byName.rbegin(), byName.rend());
    EXPECT_EQ(t.column(0), reversed);

    table.sort(ScenarioTable::DescriptionColumn, Qt::AscendingOrder);
    const QStringList byDescription = t.column(1);
    // Ten descriptions still begin with "Fixture". By code point F (70) comes before Z (90) and Z
    // before a (97), so the last two rows are "Zulu" and "alpha"; a locale-aware order would put
    // "alpha" first.
    EXPECT_EQ(byDescription.mid(10), QStringList({"Zulu", "alpha"}));

    // The status cell has a value only while queued or running.
    table.sort(ScenarioTable::StatusColumn, Qt::AscendingOrder);
    EXPECT_EQ(table.scenarioIdAt(11), queued);
    table.sort(ScenarioTable::StatusColumn, Qt::DescendingOrder);
    EXPECT_EQ(table.scenarioIdAt(0), queued);

    // A reload keeps the last sort.
    table.emitLayoutChanged();
    // The last sort was by status, descending, so the one queued scenario has to lead again after
    // the reload.
    EXPECT_EQ(table.scenarioIdAt(0), queued);
    EXPECT_EQ(table.rowCount(), 12);

    // A row whose scenario left the file behind the project's back sorts as 0 and as an
    // empty text: after the missing values, before every real one.
    const Id geometric = fx.byState[ScenarioData::InvalidGeometric];
    // Erased directly in the data layer, so the table gets no removal signal and keeps a row whose
    // scenario can no longer be found.
    ASSERT_TRUE(states.project->getDatabase()->project->getTree(fx.tree1)->eraseScenario(geometric));
    table.sort(ScenarioTable::NpvColumn, Qt::AscendingOrder);
    // Ten rows have no NPV and take rows 0 to 9. The lost row counts as 0 and comes next, and the
    // optimised one with its positive NPV stays last.
    EXPECT_EQ(table.scenarioIdAt(10), geometric);
    EXPECT_EQ(table.scenarioIdAt(11), optimised);
    table.sort(ScenarioTable::NameColumn, Qt::AscendingOrder);
    // The lost row's name is an empty text, which sorts before every real name.
    EXPECT_EQ(table.scenarioIdAt(0), geometric);
    table.sort(ScenarioTable::StatusColumn, Qt::AscendingOrder);
    EXPECT_EQ(table.scenarioIdAt(10), geometric);
    EXPECT_EQ(table.scenarioIdAt(11), queued);

    // That row shows nothing and takes nothing, but keeps its id in the header.
    const int lost = t.rowOf(geometric);
    for (int c = 0; c < 5; ++c) {
        EXPECT_FALSE(t.cell(lost, c).isValid()) << c;
        EXPECT_EQ(int(table.flags(table.index(lost, c))), 0) << c;
    }
    // Alignment depends on the column alone, so it is still answered when the scenario is gone.
    EXPECT_EQ(t.cell(lost, 2, Qt::TextAlignmentRole).toInt(), 130);
    EXPECT_FALSE(table.scenarioAt(lost));
    EXPECT_FALSE(table.setData(table.index(lost, 1), "lost"));
    // The id comes from the row itself and not from the scenario, so the header can still name
    // what was lost.
    EXPECT_EQ(table.headerData(lost, Qt::Vertical).toString(), QString::number(geometric));
}

// ---------------------------------------------------------------- editing

TEST(ScenarioTable, DescriptionEditsAreSavedWithoutTheEditLock)
{
    ScenarioFixture fx;
    struct Edit {
        int state;
        const char* text;
    };
    // Queued and optimised scenarios are included because a description stays editable when the
    // parameters are locked. The quotes, the percent sign and the check mark also have to survive
    // the way to the file and back.
    const Edit edits[] = {
        {ScenarioData::Ready, "Pushback of the east wall"},
        {ScenarioData::Queued, "Waiting: 8 % discount"},
        {ScenarioData::Optimized, "Base case \"final\" ✓"},
    };
    {
        // The block ends the first session, table included, before the file is opened again below,
        // so the last checks see only what was really stored.
        ScenarioStates states(fx);
        ASSERT_TRUE(states.inState(ScenarioData::Queued));
        Tree1Table t(states);
        ScenarioTable& table = t.table;
        QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.text);
            const QModelIndex cell = table.index(t.rowOf(fx.byState[size_t(e.state)]), 1);
            EXPECT_TRUE(table.setData(cell, QString::fromUtf8(e.text), Qt::EditRole));
            EXPECT_EQ(cell.data().toString(), QString::fromUtf8(e.text));
        }
        // One change signal for each of the three edits.
        EXPECT_EQ(changed.count(), 3);

        // The same text changes nothing and still succeeds.
        const QModelIndex ready = table.index(t.rowOf(fx.byState[ScenarioData::Ready]), 1);
        SharedScenario general = table.scenarioAt(t.rowOf(fx.byState[ScenarioData::InvalidGeneral]));
        const QModelIndex generalCell = table.index(t.rowOf(general->getScenarioId()), 1);
        changed.clear();
        // An unchanged text reports success without a change signal, so closing an editor with
        // nothing altered does not look like a refused edit.
        EXPECT_TRUE(table.setData(generalCell, general->getDescription()));
        EXPECT_EQ(changed.count(), 0);

        // Only the description, only through the edit role.
        EXPECT_FALSE(table.setData(table.index(ready.row(), 0), "Renamed"));
        EXPECT_FALSE(table.setData(table.index(ready.row(), 4), "x"));
        EXPECT_FALSE(table.setData(ready, "Other", Qt::DisplayRole));
        EXPECT_FALSE(table.setData(QModelIndex(), "Other"));
        EXPECT_EQ(t.cell(ready.row(), 0).toString(), "Ready");

        // The delegate's editor carries the text both ways.
        ScenarioDelegate delegate(&table, nullptr);
        QWidget parent;
        QStyleOptionViewItem option;
        option.rect = QRect(10, 20, 300, 24);
        // Declared after its parent widget, so the editor is deleted first and takes itself off
        // the parent's list of children; the other order would delete it twice.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, generalCell));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(line);
        delegate.setEditorData(line, generalCell);
        EXPECT_EQ(line->text(), "Fixture scenario General");
        delegate.updateEditorGeometry(line, option, generalCell);
        EXPECT_EQ(line->geometry(), option.rect);
        line->setText("Density to be checked");
        // The delegate writes through the table, and the text must arrive in the scenario object
        // itself, not just in the cell.
        delegate.setModelData(line, &table, generalCell);
        EXPECT_EQ(general->getDescription(), "Density to be checked");
        // Other columns move nothing.
        const QModelIndex nameCell = table.index(generalCell.row(), 0);
        line->setText("Renamed");
        // Only the outcome is checked: whether the delegate or the table stops the text, the name
        // must stay.
        delegate.setModelData(line, &table, nameCell);
        EXPECT_EQ(nameCell.data().toString(), "General");
    }
    // Read back from the file.
    ScenarioStates reopened(fx);
    Tree1Table t(reopened);
    EXPECT_EQ(t.cell(t.rowOf(fx.byState[ScenarioData::InvalidGeneral]), 1).toString(), "Density to be checked");
    for (const Edit& e : edits)
        EXPECT_EQ(t.cell(t.rowOf(fx.byState[size_t(e.state)]), 1).toString(), QString::fromUtf8(e.text)) << e.text;
}

// ---------------------------------------------------------------- removal and reloads

TEST(ScenarioTable, RemovingARowDeletesItsScenarioAndOneRowOnly)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    Tree1Table t(states);
    ScenarioTable& table = t.table;
    ASSERT_EQ(table.rowCount(), 12);
    QSignalSpy removedRows(&table, &QAbstractItemModel::rowsRemoved);
    // Spies on both ends show that one request leads to one removal in the project and one in the
    // table, although the table both asks for the removal and hears about it.
    QSignalSpy projectRemoved(states.project.data(), &ProjectData::scenarioRemoved);

    const Id sum = fx.byState[ScenarioData::InvalidSum];
    const int row = t.rowOf(sum);
    // The neighbours are noted to prove that exactly this row went: the one above stays put, and
    // the one below moves up into the gap.
    const Id before = table.scenarioIdAt(row - 1), after = table.scenarioIdAt(row + 1);
    table.removeScenarioAt(row);
    EXPECT_EQ(projectRemoved.count(), 1);
    EXPECT_EQ(removedRows.count(), 1);
    EXPECT_EQ(table.rowCount(), 11);
    EXPECT_EQ(t.rowOf(sum), -1);
    EXPECT_EQ(table.scenarioIdAt(row - 1), before);
    EXPECT_EQ(table.scenarioIdAt(row), after);
    EXPECT_FALSE(states.project->getDatabase()->hasScenario(fx.tree1, sum));

    // Another's removal of a scenario of this tree takes its row; of another tree, none.
    const Id average = fx.byState[ScenarioData::InvalidAverage];
    // removeScenario takes the scenario id first and the tree id second, while onScenarioRemoved
    // and hasScenario take the tree first. Both ids have the same type, so the compiler does not
    // notice a swap.
    states.project->removeScenario(average, fx.tree1);
    EXPECT_EQ(removedRows.count(), 2);
    EXPECT_EQ(t.rowOf(average), -1);
    states.project->removeScenario(fx.plantB, fx.tree2);
    // Calling the slot directly with id 0, or with a scenario whose row is already gone, must
    // remove nothing.
    table.onScenarioRemoved(fx.tree1, 0);
    table.onScenarioRemoved(fx.tree1, sum);
    EXPECT_EQ(removedRows.count(), 2);
    // Twelve rows less the two removed from this tree; the removal in the other tree does not
    // count.
    EXPECT_EQ(table.rowCount(), 10);

    // With ten rows left, row 10 is the first one past the end.
    table.removeScenarioAt(10);
    table.removeScenarioAt(-1);
    EXPECT_EQ(table.rowCount(), 10);
    EXPECT_EQ(removedRows.count(), 2);
}

TEST(ScenarioTable, ReloadsFollowTheProjectAndKeepRowsOfAVanishedTree)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    // Built directly over the second tree, since Tree1Table is fixed to the first. The model
    // tester again comes after the table, so that it is destroyed first.
    ScenarioTable table(nullptr, states.project, fx.tree2);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(table.rowCount(), 2);
    // Constructed over never-opened scenarios, the table brings them into their state.
    EXPECT_EQ(table.scenarioAt(0)->getStatus(), ScenarioData::Ready);
    EXPECT_EQ(int(table.flags(table.index(0, 4))), 33);

    // Sorted before the new scenario is created, so the update that follows has to apply this
    // order to it.
    table.sort(ScenarioTable::NameColumn, Qt::DescendingOrder);
    SharedScenario created = states.project->createScenario(fx.tree2, "Low grade");
    ASSERT_TRUE(created);
    // createScenario announces the change; the new row takes its place in the order.
    ASSERT_EQ(table.rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names << table.data(table.index(row, 0)).toString();
    EXPECT_EQ(names, QStringList({"Ready", "Plant B", "Low grade"}));

    // Gone from the file without a signal: the next reload drops the row.
    ASSERT_TRUE(states.project->getDatabase()->project->getTree(fx.tree2)->eraseScenario(fx.plantB));
    table.emitLayoutChanged();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.data(table.index(1, 0)).toString(), "Low grade");

    // A missing tree is treated differently from a missing scenario: the reload finds no tree to
    // read and keeps the old rows, and only the tree's name becomes empty.
    states.project->eraseTree(fx.tree2);
    table.emitLayoutChanged();
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.treeName(), "");
}

TEST(ScenarioTable, AClosedProjectGivesEmptyValuesAndKeepsTheRows)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    Tree1Table t(states);
    ScenarioTable& table = t.table;
    // Puts the optimised scenario on row 0. With an NPV, a run time and a tool tip in each column,
    // it is the row with the most values to lose when the project closes.
    table.sort(ScenarioTable::NpvColumn, Qt::DescendingOrder);
    const Id first = table.scenarioIdAt(0);
    ASSERT_EQ(first, fx.byState[ScenarioData::Optimized]);
    states.project->closeProject();

    EXPECT_EQ(table.rowCount(), 12);
    for (int c = 0; c < 5; ++c) {
        EXPECT_FALSE(t.cell(0, c).isValid()) << c;
        EXPECT_FALSE(t.cell(0, c, Qt::ToolTipRole).isValid()) << c;
        EXPECT_EQ(int(table.flags(table.index(0, c))), 0) << c;
    }
    EXPECT_FALSE(table.setData(table.index(0, 1), "x"));
    EXPECT_EQ(table.treeName(), "");
    // Reload, sort and removal all need the open project. Without it each must return quietly and
    // leave the rows alone.
    table.emitLayoutChanged();
    table.sort(ScenarioTable::NameColumn, Qt::AscendingOrder);
    table.removeScenarioAt(0);
    EXPECT_EQ(table.rowCount(), 12);
    // By name "Average" would come first, so the optimised row still leading shows that the order
    // was left as it was.
    EXPECT_EQ(table.scenarioIdAt(0), first);
}

// ---------------------------------------------------------------- painting

namespace {

/// The application's style, recording what the status painter asks of it.
class RecordingStyle : public QProxyStyle {
public:
    // Fusion is named explicitly so that the painted pixels do not depend on the platform's own
    // style. The proxy takes ownership of the style it wraps.
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only the call for the whole bar is recorded. Its groove, contents and label are separate
        // elements, so one painted bar gives one entry. The option is copied because the original
        // lives only as long as the paint call.
        if (element == CE_ProgressBar)
            if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
                bars.push_back(*bar);
        if (element == CE_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                itemTexts << item->text;
        // Recording does not replace the drawing: the call goes on to the real style, so tests can
        // check both the request and the pixels.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const. Both lists keep growing, so a test clears them before
    // each cell it checks.
    mutable std::vector<QStyleOptionProgressBar> bars;
    mutable QStringList itemTexts;
};

/// Status cells as the scenario table answers them: a display value, an image or none.
QStandardItemModel* statusRows(QObject* parent, const QList<QVariant>& displays, const QList<QString>& images)
{
    // Five columns, so that the status sits at index 4 as in the real table. Both lists are read
    // with the same row number and must be equally long. The parent owns the returned model.
    auto* model = new QStandardItemModel(int(displays.size()), 5, parent);
    for (int row = 0; row < displays.size(); ++row) {
        model->setData(model->index(row, 0), QStringLiteral("Scenario %1").arg(row + 1));
        model->setData(model->index(row, 4), displays[row]);
        if (!images[row].isEmpty())
            model->setData(model->index(row, 4), QImage(images[row]), ScenarioTable::StatusImageRole);
    }
    return model;
}

// Paints one cell into a white image of its own, without a view, so the pixels depend only on the
// delegate, the style and the size. The cell fills the whole image, so cell and image coordinates
// are the same.
QImage paintCell(const ScenarioDelegate& delegate, const QModelIndex& index, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    // The metrics do not follow the font by themselves, so they are set together with it.
    option.fontMetrics = QFontMetrics(option.font);
    delegate.paint(&painter, option, index);
    // The painter has to let go of the image before it is returned and read.
    painter.end();
    return image;
}

bool isBluish(QRgb pixel)
{
    // The margin of 40 keeps white and grey out, where red and blue are about equal: for white,
    // 255 is not above 255 + 40.
    return qBlue(pixel) > qRed(pixel) + 40;
}

}  // namespace

TEST(ScenarioDelegate, PaintsABarFromOnePercentAndThePlainNumberBelow)
{
    auto* style = new RecordingStyle;
    QApplication::setStyle(style);  // the application owns it
    QObject owner;
    QStandardItemModel* model = statusRows(
        &owner, {0.5, 0.0199, 1.0, 0.005, -1.0, 1.5, QStringLiteral("#1 in queue"), QVariant()},
        {QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()});
    // No scenario table is needed for painting: the delegate takes the value and the image from
    // the index it is given.
    ScenarioDelegate delegate(nullptr, &owner);

    struct Case {
        int row;
        int bar;  ///< the bar's value; -1 for none
        const char* text;
    };
    // The percentage is cut, not rounded: 0.0199 is 1.99 percent and shows 1. Values from 0.01 to
    // 1 get a bar; 0.005, -1 and 1.5 lie outside that range and appear as plain numbers.
    const Case cases[] = {
        {0, 50, "50%"}, {1, 1, "1%"}, {2, 100, "100%"},
        {3, -1, "0.005"}, {4, -1, "-1"}, {5, -1, "1.5"}, {6, -1, "#1 in queue"}, {7, -1, ""},
    };
    const QSize cell(240, 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        style->bars.clear();
        style->itemTexts.clear();
        const QImage painted = paintCell(delegate, model->index(c.row, 4), cell);
        if (c.bar < 0) {
            EXPECT_TRUE(style->bars.empty());
            // One ordinary cell is painted in these cases. For the row without a value that means
            // a list with one empty text, not an empty list.
            EXPECT_EQ(style->itemTexts, QStringList(QString::fromLatin1(c.text)));
            continue;
        }
        ASSERT_EQ(style->bars.size(), 1u);
        EXPECT_TRUE(style->itemTexts.isEmpty());  // the bar alone, no cell painted under it
        const QStyleOptionProgressBar& bar = style->bars.front();
        // For the 240 by 26 cell this is x 0, y 1, width 239 and height 24: one pixel stays free
        // above, below and on the right.
        EXPECT_EQ(bar.rect, QRect(0, 1, cell.width() - 1, cell.height() - 2));
        EXPECT_EQ(bar.minimum, 0);
        EXPECT_EQ(bar.maximum, 100);
        EXPECT_EQ(bar.progress, c.bar);
        EXPECT_EQ(bar.text, QString::fromLatin1(c.text));
        EXPECT_TRUE(bar.textVisible);
        // 132 is Qt::AlignHCenter (4) plus Qt::AlignVCenter (128), so the text is centred both
        // ways.
        EXPECT_EQ(int(bar.textAlignment), 132);
        EXPECT_TRUE(bar.state & QStyle::State_Enabled);
        if (c.bar == 50) {
            // Filled to the middle, left of the text.
            const int y = cell.height() / 2;
            // At 50 percent the filling ends near x = 120. The samples are taken at 48, well
            // inside it, and at 216, well beyond it.
            EXPECT_TRUE(isBluish(painted.pixel(cell.width() / 5, y)));
            EXPECT_FALSE(isBluish(painted.pixel(cell.width() * 9 / 10, y)));
        }
    }

    // Other columns are plain cells.
    style->itemTexts.clear();
    // Row 0 has a progress value, but only in its status column. The name cell must be painted as
    // ordinary text.
    paintCell(delegate, model->index(0, 0), cell);
    EXPECT_EQ(style->itemTexts, QStringList("Scenario 1"));
}

TEST(ScenarioDelegate, PaintsTheStatusImageCentredAtTheCellsHeight)
{
    loadIcons();
    QObject owner;
    const QStringList paths{":/res/warning.svg", ":/res/run.svg", ":/res/report.svg"};
    QStandardItemModel* model = statusRows(&owner, {QVariant(), QVariant(), QVariant()}, paths);
    ScenarioDelegate delegate(nullptr, &owner);
    const QSize cell(200, 30);
    for (int row = 0; row < paths.size(); ++row) {
        SCOPED_TRACE(paths[row].toStdString());
        const QImage icon(paths[row]);
        ASSERT_FALSE(icon.isNull());
        // The expected picture is built separately: the icon fitted into a 30 by 30 box with its
        // proportions kept. Both pictures are converted to the same format, since paintCell
        // returns premultiplied pixels.
        const QImage expected =
            icon.scaled(cell.height(), cell.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        const QImage painted = paintCell(delegate, model->index(row, 4), cell).convertToFormat(QImage::Format_ARGB32);
        // For a square icon the left edge is (200 - 30) / 2 = 85 and the top edge is 0.
        const QPoint origin((cell.width() - expected.width()) / 2, (cell.height() - expected.height()) / 2);
        // Only fully opaque pixels are compared. Half-transparent ones at the edges mix with the
        // white background, so they differ from the icon even when it is painted correctly.
        int opaque = 0, matching = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (qAlpha(expected.pixel(x, y)) == 255) {
                    ++opaque;
                    matching += painted.pixel(origin + QPoint(x, y)) == expected.pixel(x, y);
                }
        // Makes sure there was something to compare; with no opaque pixels the next check would
        // hold for an empty cell too.
        ASSERT_GT(opaque, 20);
        EXPECT_EQ(matching, opaque);
        // Nothing outside the square in the middle.
        EXPECT_EQ(painted.pixel(2, cell.height() / 2), qRgb(255, 255, 255));
        EXPECT_EQ(painted.pixel(cell.width() - 3, cell.height() / 2), qRgb(255, 255, 255));
    }
    // A pixmap is taken as well.
    model->setData(model->index(0, 4), QPixmap::fromImage(QImage(paths[1])), ScenarioTable::StatusImageRole);
    // Row 0 now holds the run image as a pixmap and row 1 the same image as a QImage, so the two
    // cells must come out equal.
    const QImage fromPixmap = paintCell(delegate, model->index(0, 4), cell);
    const QImage fromImage = paintCell(delegate, model->index(1, 4), cell);
    EXPECT_EQ(fromPixmap, fromImage);
}

TEST(ScenarioDelegate, StatusRowsInATable)
{
    loadIcons();
    QObject owner;
    QStandardItemModel* model = statusRows(
        &owner,
        {QVariant(), QVariant(), QVariant(), QStringLiteral("#0 in queue"), QStringLiteral("#1 in queue"), 0.004,
         0.25, 0.5, 0.999, 1.0},
        {":/res/warning.svg", ":/res/run.svg", ":/res/report.svg", QString(), QString(), QString(), QString(),
         QString(), QString(), QString()});
    // statusRows fills only the name and status columns; the descriptions give the stretched
    // column something to show.
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row, 1), QStringLiteral("Pushback variant %1").arg(row + 1));
    model->setHorizontalHeaderLabels({"Scenario Name", "Description", "NPV (M$)", "Time", "Status"});
    QTableView view;
    ScenarioDelegate delegate(nullptr, &owner);
    setUpView(view, model, &delegate);
    view.resize(760, 380);
    view.show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(&view, oltest::currentTestName(), "bars").isEmpty());
}

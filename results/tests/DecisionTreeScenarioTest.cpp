// What the decision-tree page does with scenarios, over the scenario project whose
// "Tree 1" holds one scenario per run state: clicks and double clicks, interrupted
// clicks, the menus per state, new scenarios, copies, renames, moves, deletions and
// "Run all".

#include "results/FormDecisionTree.h"

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "results/ScenarioTable.h"
#include "results/tests/PageDriver.h"
#include "scenario/DialogScenario.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using dttest::cancel;
using dttest::clickAfter;
using dttest::MenuPick;
using dttest::ModalScript;
using dttest::press;
using dttest::settle;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using fixtures::waitFor;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

/// Long enough for a pending single click to be carried out.
void waitPastDoubleClick()
{
    // qWait keeps the event loop running while it waits, so a delayed click still held by the page
    // gets its chance to fire. The extra 150 ms let a timer set to exactly the interval expire and
    // be handled before the test looks at the result.
    QTest::qWait(QApplication::doubleClickInterval() + 150);
}

// Fixture for the page tests: a scenario project with a scenario for the run states, and the page
// shown over it. The members are declared in the order they depend on one another, so on
// destruction the page goes first, then the project states, then the fixture data beneath them.
class DecisionTreeScenarioTest : public ::testing::Test {
protected:
    DecisionTreeScenarioTest() : states(fx) {}

    // Builds and shows the page on first use, so a test can first change the project (hold the
    // queue, add or erase trees) and have the page open on the result. EXPECT_TRUE is used because
    // an ASSERT cannot return from a function with a return value.
    FormDecisionTree& page()
    {
        if (!page_) {
            page_ = std::make_unique<FormDecisionTree>(nullptr, states.project);
            page_->resize(1100, 900);
            page_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
            settle();
        }
        return *page_;
    }
    // Tree id 0 stands for "Tree 1". The lookup goes through page(), so asking for a view also
    // creates the page if it does not exist yet.
    QTableView* view(Id tree = 0) { return page().viewOfTree(tree ? tree : fx.tree1); }
    // Finds the row by the scenario id stored in column 0, not by a remembered number, because
    // deletions and moves shift the rows. The result is -1 once the scenario is no longer in that
    // tree's table, which the deletion test relies on.
    int rowOf(Id scenarioId, Id tree = 0)
    {
        QAbstractItemModel* model = view(tree)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(ScenarioTable::ScenarioIdRole).toUInt() == scenarioId)
                return row;
        return -1;
    }
    Id idOf(int state) const { return fx.byState[size_t(state)]; }
    // Works on the table of "Tree 1". The scroll comes before a position is taken from the index:
    // visualRect answers in viewport coordinates, and a row scrolled out of sight would put the
    // simulated click outside the visible area.
    QModelIndex cell(Id scenarioId, int column)
    {
        const QModelIndex index = view()->model()->index(rowOf(scenarioId), column);
        view()->scrollTo(index);
        return index;
    }
    QPoint centre(const QModelIndex& index) { return view()->visualRect(index).center(); }
    void click(Id scenarioId, int column = 0, Qt::KeyboardModifiers keys = {})
    {
        // The event goes to the viewport, the child widget on which an item view receives its
        // mouse input and to which visualRect's coordinates refer. This returns before the page
        // has acted on the click; see activate() for the waiting form.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, keys, centre(cell(scenarioId, column)));
    }
    void doubleClick(Id scenarioId, int column = 0)
    {
        // The point is worked out once, so the whole sequence lands on the same spot even if the
        // first click changes something in the view.
        const QPoint at = centre(cell(scenarioId, column));
        // As the window system delivers one: press, release, double click, release.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, at);
    }
    /// Right click on the cell.
    void menuOn(Id scenarioId, int column = 0)
    {
        // Emits the view's signal directly, so no mouse press reaches the table and a selection
        // made beforehand is not altered by one. The menu runs inside this call, which is why
        // tests create their MenuPick before it.
        emit view()->customContextMenuRequested(centre(cell(scenarioId, column)));
        settle();
    }
    /// Right click below the rows of "Tree 2", which holds two.
    void menuBelowRows()
    {
        // Tab 1 is "Tree 2". The tab stays in front afterwards, so a test that goes on with "Tree
        // 1" has to switch back itself.
        page().findChild<QTabWidget*>("tabScenario")->setCurrentIndex(1);
        QTableView* two = view(fx.tree2);
        const QRect last = two->visualRect(two->model()->index(two->model()->rowCount() - 1, 0));
        // Twenty pixels under the last row's bottom edge is a point that belongs to no row, which
        // is what makes the page offer the menu for empty space.
        emit two->customContextMenuRequested(QPoint(last.center().x(), last.bottom() + 20));
        settle();
    }
    // Replaces the selection with whole rows, added one at a time in the order given. That order
    // matters to the "Run all" test, which expects the queue to follow it.
    void select(std::initializer_list<Id> scenarios)
    {
        view()->clearSelection();
        for (Id id : scenarios)
            view()->selectionModel()->select(cell(id, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    /// Makes the scenario current as a click on its row does.
    void activate(Id scenarioId)
    {
        // Clearing the current scenario first makes the wait below meaningful: if this scenario
        // were already current, the wait would succeed at once without the click having done
        // anything.
        states.project->setCurrentScenario(0, 0);
        click(scenarioId);
        EXPECT_TRUE(waitFor([&] { return states.project->currentScenarioId() == scenarioId; }, 5000));
    }
    QPushButton* button(const char* name) { return page().findChild<QPushButton*>(name); }

    ScenarioFixture fx;
    ScenarioStates states;
    std::unique_ptr<FormDecisionTree> page_;
};

/// Records the order of the signals that hand a scenario over.
struct HandOver {
    // Every entry is a short tag followed by a name, an item or an id, such as "send Ready" or
    // "close 7". Comparing the whole list therefore checks the order, the scenario concerned and
    // that none of the other recorded signals came in between.
    explicit HandOver(FormDecisionTree& page)
    {
        QObject::connect(&page, &FormDecisionTree::sendScenario, [this](SharedScenario s) { log << "send " + s->getName(); });
        QObject::connect(&page, &FormDecisionTree::editScenarioSended,
                         [this](SharedScenario s) { log << "edit " + s->getName(); });
        QObject::connect(&page, &FormDecisionTree::showScenarioSended,
                         [this](SharedScenario s) { log << "show " + s->getName(); });
        QObject::connect(&page, &FormDecisionTree::setFocusViewer, [this] { log << "viewer"; });
        QObject::connect(&page, &FormDecisionTree::viewerItem, [this](const QString& item) { log << "item " + item; });
        QObject::connect(&page, &FormDecisionTree::removeScnTabBar, [this](Id id) { log << "close " + QString::number(id); });
    }
    QStringList log;
};

}  // namespace

// ---------------------------------------------------------------- clicks

TEST_F(DecisionTreeScenarioTest, ASingleClickActivatesItsScenarioOnceTheDoubleClickIntervalHasPassed)
{
    FormDecisionTree& p = page();
    // Nothing is current on a freshly opened page, so there is no scenario for the button to open.
    EXPECT_FALSE(button("pb_openScenario")->isEnabled());
    click(idOf(S::Ready));
    EXPECT_NE(states.project->currentScenarioId(), idOf(S::Ready)) << "not before the interval";
    EXPECT_TRUE(waitFor([&] { return states.project->currentScenarioId() == idOf(S::Ready); }, 5000));
    EXPECT_EQ(states.project->currentTreeId(), fx.tree1);
    EXPECT_TRUE(button("pb_openScenario")->isEnabled());
    EXPECT_TRUE(button("pb_viewScenario")->isEnabled());
    EXPECT_TRUE(button("duplicate")->isEnabled());
    EXPECT_EQ(p.findChild<QLabel*>("scenarioPath")->text(), "Ready");

    HandOver handed(p);
    button("pb_openScenario")->click();
    button("pb_viewScenario")->click();
    // Both buttons were pressed, so the log holds two results in a row: opening sends the scenario
    // and asks for editing because it has no results, and viewing brings the viewer forward and
    // then selects its item.
    EXPECT_EQ(handed.log, (QStringList{"send Ready", "edit Ready", "viewer", "item Period Mined"}));

    // A scenario with results opens on them.
    activate(idOf(S::Optimized));
    // Dropping the earlier entries lets the next comparison cover just this one press.
    handed.log.clear();
    button("pb_openScenario")->click();
    EXPECT_EQ(handed.log, (QStringList{"send Optimised", "show Optimised"}));

    // A queued scenario cannot be copied.
    states.holdQueue();
    // An ASSERT, because with no scenario actually waiting in the queue the button checks below
    // would prove nothing about that state.
    ASSERT_TRUE(states.inState(S::Queued));
    activate(idOf(S::Queued));
    EXPECT_TRUE(button("pb_openScenario")->isEnabled());
    EXPECT_FALSE(button("duplicate")->isEnabled());
}

TEST_F(DecisionTreeScenarioTest, ADoubleClickOnTheNameOpensTheScenarioWithoutASeparateSingleClick)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    doubleClick(idOf(S::Ready));
    // Checked straight after the double click with no waiting, so the opening must happen within
    // the event itself and not by way of the delayed single click.
    EXPECT_EQ(handed.log, (QStringList{"send Ready", "edit Ready"}));
    EXPECT_EQ(states.project->currentScenarioId(), idOf(S::Ready));
    // Were the click still pending, it would now activate the row under the cursor.
    view()->setCurrentIndex(cell(idOf(S::InvalidGeneral), 0));
    waitPastDoubleClick();
    EXPECT_EQ(states.project->currentScenarioId(), idOf(S::Ready));
    // The count is taken again after the wait: a late click that opened or handed over anything
    // would have added to the two entries.
    EXPECT_EQ(handed.log.size(), 2);
}

TEST_F(DecisionTreeScenarioTest, ADoubleClickOnTheDescriptionEditsItAndTheClickStillActivates)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    // Unlike the name column, this one gives the double click to the cell editor. Nothing is
    // handed over, and the first click's delayed activation is left to run, which the wait at the
    // end confirms.
    doubleClick(idOf(S::Ready), ScenarioTable::DescriptionColumn);
    EXPECT_TRUE(handed.log.isEmpty());
    EXPECT_TRUE(view()->viewport()->findChild<QLineEdit*>()) << "the description's editor is open";
    EXPECT_TRUE(waitFor([&] { return states.project->currentScenarioId() == idOf(S::Ready); }, 5000));
}

TEST_F(DecisionTreeScenarioTest, AClickInterruptedBeforeTheIntervalIsDropped)
{
    FormDecisionTree& p = page();
    auto* bar = p.findChild<QTabWidget*>("tabScenario")->tabBar();
    // Each case pairs a label for the failure trace with an action carried out between the click
    // and the end of the interval.
    const struct {
        const char* name;
        std::function<void()> interrupt;
    } cases[] = {
        {"a key press on the page", [&] { QTest::keyClick(&p, Qt::Key_Down); }},
        {"a press on the tab bar", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center()); }},
        {"a second row selected", [&] { click(idOf(S::InvalidEconomics), 0, Qt::ControlModifier); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left behind. A scenario still current, or a row still
        // selected, would change what the next click and its interruption mean.
        states.project->setCurrentScenario(0, 0);
        view()->clearSelection();
        click(idOf(S::Ready));
        c.interrupt();
        waitPastDoubleClick();
        // Requires just that the interrupted scenario did not become current. What the
        // interruption makes current by its own effect is left open.
        EXPECT_NE(states.project->currentScenarioId(), idOf(S::Ready));
    }
}

TEST_F(DecisionTreeScenarioTest, APendingClickGoesWithThePage)
{
    page();
    // Starting from no current scenario makes the final check exact: any other id afterwards could
    // have come from nothing but the click.
    states.project->setCurrentScenario(0, 0);
    click(idOf(S::Ready));
    // Destroys the page while the click is still waiting. The test then reads the project through
    // the fixture and does not call page() again, which would build a new page.
    page_.reset();
    waitPastDoubleClick();
    EXPECT_EQ(states.project->currentScenarioId(), 0u) << "nothing left to carry it out";
}

TEST_F(DecisionTreeScenarioTest, ADoubleClickOnTheStatusQueuesAReadyScenarioAndShowsAnyOther)
{
    // The queue is held before the page is used, so the scenario double-clicked below is expected
    // to stay at Queued and not move on to running.
    states.holdQueue();
    FormDecisionTree& p = page();
    HandOver handed(p);
    doubleClick(idOf(S::Ready), ScenarioTable::StatusColumn);
    SharedScenario ready = states.project->getScenario(fx.tree1, idOf(S::Ready));
    EXPECT_EQ(ready->getStatus(), S::Queued);
    EXPECT_TRUE(handed.log.isEmpty());

    doubleClick(idOf(S::Optimized), ScenarioTable::StatusColumn);
    // A scenario that already has results is not queued again by the status cell; it is handed
    // over and its results are shown.
    EXPECT_EQ(handed.log, (QStringList{"send Optimised", "show Optimised"}));
    // A scenario that may not run has a disabled status cell: a double click there
    // reaches nothing.
    handed.log.clear();
    doubleClick(idOf(S::InvalidProduction), ScenarioTable::StatusColumn);
    EXPECT_TRUE(handed.log.isEmpty());
    handed.log.clear();
    doubleClick(idOf(S::InvalidProduction), ScenarioTable::NpvColumn);
    EXPECT_TRUE(handed.log.isEmpty()) << "NPV and Time open nothing";
}

// ---------------------------------------------------------------- menus

TEST_F(DecisionTreeScenarioTest, TheScenarioMenuOffersWhatItsRunStateAllows)
{
    // Both states are set up before the page is created, and asserted, since the cases below for
    // Queued and Running depend on scenarios really being there.
    ASSERT_TRUE(states.inState(S::Running));
    ASSERT_TRUE(states.inState(S::Queued));
    FormDecisionTree& p = page();
    // A submenu appears in the recorded list as its own title followed by its entries with the
    // title as prefix. "Tree 2" is the one target listed, because the scenario's own tree is not
    // offered as a destination.
    const QStringList editable{"Open",   "View Model",   "Reload",         "Rename", "Duplicate", "Delete",
                               "Move to", "Move to/Tree 2", "Export Scenario"};
    const struct {
        int state;
        QStringList entries;
    } cases[] = {
        {S::InvalidGeneral, editable},
        {S::InvalidSurfaceLimits, editable},
        {S::Ready, editable},
        {S::Queued, {"Open", "View Model"}},
        {S::Running, {"Open", "View Model", "Results in Explorer"}},
        {S::Optimized,
         {"Open", "View Model", "Reload", "Duplicate", "Results in Explorer", "Delete Results", "Delete", "Move to",
          "Move to/Tree 2", "Export Scenario"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ScenarioFixture::stateName(c.state).toStdString());
        // With rows left selected from the previous case, the page could offer the menu for
        // several scenarios in place of the one for a single scenario.
        view()->clearSelection();
        MenuPick pick;
        menuOn(idOf(c.state));
        EXPECT_EQ(pick.entries, c.entries);
        EXPECT_EQ(states.project->currentScenarioId(), idOf(c.state)) << "the menu's scenario is the current one";
    }

    // Another column: no menu. Below the rows: a new scenario only, and no current one.
    {
        MenuPick pick;
        menuOn(idOf(S::Ready), ScenarioTable::NpvColumn);
        EXPECT_FALSE(pick.shown);
    }
    {
        MenuPick pick;
        menuBelowRows();
        EXPECT_EQ(pick.entries, QStringList{"New Scenario"});
        EXPECT_EQ(states.project->currentScenarioId(), 0u);
        EXPECT_EQ(states.project->currentTreeId(), fx.tree2);
        // menuBelowRows() left "Tree 2" in front, while the selections that follow are made in the
        // table of "Tree 1".
        p.findChild<QTabWidget*>("tabScenario")->setCurrentIndex(0);
    }

    // Several rows: "Run all" only when every one may run, the others only when none
    // is queued or running.
    const struct {
        const char* name;
        std::initializer_list<Id> rows;
        QStringList entries;
    } selections[] = {
        {"ready and optimised", {idOf(S::Ready), idOf(S::Optimized)}, {"Run all", "Delete all", "Move to", "Move to/Tree 2"}},
        {"one invalid", {idOf(S::Ready), idOf(S::InvalidSum)}, {"Delete all", "Move to", "Move to/Tree 2"}},
        {"one queued", {idOf(S::Ready), idOf(S::Queued)}, {}},
    };
    for (const auto& s : selections) {
        SCOPED_TRACE(s.name);
        select(s.rows);
        MenuPick pick;
        menuOn(*s.rows.begin());
        EXPECT_EQ(pick.entries, s.entries);
        // An empty expected list means that no menu opens at all, not that an empty one does. The
        // case with a queued scenario relies on this.
        EXPECT_EQ(pick.shown, !s.entries.isEmpty());
    }
    oltest::saveScreenshot(&p, oltest::currentTestName(), "selection");
}

TEST_F(DecisionTreeScenarioTest, MoveToIsLeftOutWithASingleTree)
{
    // The tree is emptied and erased before page() is first called, so the page opens on a project
    // that holds "Tree 1" alone and has no destination left to offer.
    for (Id id : states.project->getScenarioIds(fx.tree2))
        states.project->removeScenario(id, fx.tree2);
    states.project->eraseTree(fx.tree2);
    page();
    MenuPick pick;
    menuOn(idOf(S::Ready));
    EXPECT_FALSE(pick.entries.contains("Move to"));
    // Proves that the menu did open. Without it the check above would also pass on an empty list
    // of entries.
    EXPECT_TRUE(pick.entries.contains("Export Scenario"));
}

TEST_F(DecisionTreeScenarioTest, ShareRegressionTheExportCallsAnswerWhetherTheFileWasWritten)
{
    FormDecisionTree& p = page();
    const Id scenario = idOf(S::Ready);
    // Sets the table's row and the project's current scenario directly, which avoids waiting for a
    // delayed click. The two calls tested here take no argument, so they have to find their tree
    // or scenario from this state.
    view()->setCurrentIndex(cell(scenario, 0));
    states.project->setCurrentScenario(fx.tree1, scenario);
    const QString own = states.project->getPath();
    const QString folder = QFileInfo(own).absolutePath();
    struct Case {
        const char* name;
        const char* call;
        bool hostExports;  ///< false: the dialog was cancelled
        QString chosen;
        bool written;
    };
    const Case cases[] = {
        {"tree written", "callShareTree", true, "tree.h5", true},
        {"tree onto its own project", "callShareTree", true, own, false},
        {"tree cancelled", "callShareTree", false, QString(), false},
        {"scenario written", "callShareScenario", true, "one.h5", true},
        {"scenario onto its own project", "callShareScenario", true, own, false},
        {"scenario cancelled", "callShareScenario", false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's side, as the scenario tabs complete the request.
        const QMetaObject::Connection host =
            QObject::connect(&p, &FormDecisionTree::exportRequested, &p, [&](Id tree, const QList<Id>& ids) {
                // When the host does nothing, the request simply returns with no export made. That
                // is how a cancelled dialog looks to the page, and the call must then answer
                // false.
                if (c.hostExports)
                    p.exportSelection(c.chosen, {{tree, std::set<Id>(ids.begin(), ids.end())}});
            });
        // Starts as the opposite of the expected answer, so a call that never stored its return
        // value fails the comparison: for a case that writes, it begins as false and must become
        // true.
        bool answer = !c.written;
        // Calls the method by name. invokeMethod itself returns false if no method with that name
        // and signature can be invoked, which the ASSERT tells apart from an export that was
        // refused.
        ASSERT_TRUE(QMetaObject::invokeMethod(&p, c.call, Qt::DirectConnection, Q_RETURN_ARG(bool, answer)));
        // The host is connected anew for each case. Left in place, the hosts of earlier cases
        // would answer later requests too, and a cancelled case could end up with a file written.
        QObject::disconnect(host);
        EXPECT_EQ(answer, c.written);
        // The chosen names are bare, such as "tree.h5", and the file is looked for in the
        // project's own folder, so a relative name must be resolved against that folder.
        if (c.written)
            EXPECT_TRUE(QFileInfo::exists(folder + '/' + c.chosen));
    }
}

TEST_F(DecisionTreeScenarioTest, ReloadExportAndResultsFolderActOnTheMenusScenario)
{
    FormDecisionTree& p = page();
    QSignalSpy exports(&p, &FormDecisionTree::exportRequested);
    view()->setCurrentIndex(cell(idOf(S::Ready), 0));
    {
        MenuPick pick("Export Scenario");
        menuOn(idOf(S::Ready));
    }
    ASSERT_EQ(exports.count(), 1);
    EXPECT_EQ(exports[0][0].value<Id>(), fx.tree1);
    EXPECT_EQ(exports[0][1].value<QList<Id>>(), QList<Id>{idOf(S::Ready)});

    // Has to exist before the menu entry is picked, because it records the addresses the page asks
    // the desktop to open.
    dttest::OpenedUrls opened;
    {
        MenuPick pick("Results in Explorer");
        menuOn(idOf(S::Optimized));
    }
    // Guards the element access that follows; with nothing opened, reading the first entry would
    // be out of range.
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(),
              states.project->getDatabase()->makeResultPath(fx.tree1, idOf(S::Optimized)));

    SharedScenario ready = states.project->getScenario(fx.tree1, idOf(S::Ready));
    {
        MenuPick pick("Reload");
        menuOn(idOf(S::Ready));
    }
    EXPECT_EQ(ready->getStatus(), S::Ready) << "lowered, reloaded and validated again";
}

// ---------------------------------------------------------------- new scenarios and copies

TEST(DecisionTreeNames, NewScenariosAndCopiesTakeTheFirstFreeNumber)
{
    // Builds "scenario-01" to "scenario-99" with the same two-digit padding that the proposals
    // use.
    QStringList upTo99;
    for (int i = 1; i <= 99; ++i)
        upTo99 << QStringLiteral("scenario-%1").arg(i, 2, 10, QLatin1Char('0'));
    const struct {
        const char* name;
        QStringList taken;
        QString scenario;
        QString copyOfBase;
    } cases[] = {
        {"empty project", {}, "scenario-01", "Base-01"},
        {"two taken", {"scenario-01", "scenario-02", "Base", "Base-01"}, "scenario-03", "Base-02"},
        {"a gap", {"scenario-02", "Base-02"}, "scenario-01", "Base-01"},
        {"names differ in case", {"Scenario-01", "base-01"}, "scenario-01", "Base-01"},
        {"ninety-nine taken", upTo99, "scenario-100", "Base-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lowest free number wins, not the one after the highest: with just "scenario-02"
        // taken, the proposal is "scenario-01". Letter case counts, so "Scenario-01" does not
        // block "scenario-01". Two digits are a minimum width, which is why 99 taken names lead to
        // "scenario-100".
        EXPECT_EQ(FormDecisionTree::proposedScenarioName(c.taken), c.scenario);
        EXPECT_EQ(FormDecisionTree::proposedCopyName("Base", c.taken), c.copyOfBase);
    }
}

TEST_F(DecisionTreeScenarioTest, AddNewCreatesTheScenarioInTheShownTreeAndOpensIt)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    QString proposed, presetTree;
    // The script is set up before the button is pressed, because the modal dialog keeps click()
    // from returning until it is closed. The presets are read first and the description is typed
    // before the dialog is confirmed.
    ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
        proposed = dialog->findChild<QLineEdit*>("scenarioName")->text();
        presetTree = dialog->findChild<QComboBox*>("decisionTree")->currentText();
        dialog->findChild<QLineEdit*>("description")->setText("North wall steeper");
    })});
    button("addNew")->click();
    settle();
    EXPECT_EQ(proposed, "scenario-01");
    EXPECT_EQ(presetTree, "Tree 1");
    SharedScenario created = states.project->findScenarioByName("scenario-01");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getTreeId(), fx.tree1);
    EXPECT_EQ(created->getDescription(), "North wall steeper");
    EXPECT_EQ(created->getModelId(), fx.model);
    EXPECT_EQ(states.project->currentScenarioId(), created->getScenarioId());
    EXPECT_EQ(handed.log, (QStringList{"send scenario-01", "edit scenario-01"}));
    // The new row must be the whole selection: anything selected earlier has been replaced, and
    // the row is identified by its id, not by its position.
    const QModelIndexList rows = view()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].data(ScenarioTable::ScenarioIdRole).toUInt(), created->getScenarioId());

    // The next proposal counts on; a cancelled dialog creates nothing.
    const QStringList before = states.project->getScenarioNames();
    // Looks at the proposal and then leaves through the cancel button. "scenario-01" exists by
    // now, so the next free number is 02.
    ModalScript cancelled({[&](QWidget* dialog) {
        proposed = dialog->findChild<QLineEdit*>("scenarioName")->text();
        dialog->findChild<QPushButton*>("pb_cancel")->click();
    }});
    button("addNew")->click();
    settle();
    EXPECT_EQ(proposed, "scenario-02");
    EXPECT_EQ(states.project->getScenarioNames(), before);
}

TEST_F(DecisionTreeScenarioTest, ANewScenarioInANewTreeGetsThatTreeAndItsTab)
{
    FormDecisionTree& p = page();
    ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
        auto* tree = dialog->findChild<QComboBox*>("decisionTree");
        // The typed text matches no existing tree, and that is what asks for a new one; no tree is
        // created by the test itself.
        tree->setEditText("Fresh ground");
        dialog->findChild<QLineEdit*>("scenarioName")->setText("Pilot");
    })});
    // Two helpers are active at once: this one picks the entry when the menu opens, and the script
    // above then answers the dialog which that entry brings up.
    MenuPick pick("New Scenario");
    menuBelowRows();
    settle();
    const Id fresh = states.project->findTreeByName("Fresh ground");
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(states.project->getScenarioIds(fresh).size(), 1);
    EXPECT_EQ(p.currentTabTreeId(), fresh);
    auto* tabs = p.findChild<QTabWidget*>("tabScenario");
    // The last tab is the "+" tab and has to stay last, so a new tree's tab is inserted in front
    // of it, at count() - 2.
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), "+");
    EXPECT_EQ(tabs->tabText(tabs->count() - 2), "Fresh ground");
}

TEST_F(DecisionTreeScenarioTest, DuplicatingProposesANumberedNameAndCopiesResultsOnlyWhenAsked)
{
    FormDecisionTree& p = page();
    HandOver handed(p);

    // Without results: the copy takes the dialog's description and opens.
    activate(idOf(S::Ready));
    QString proposed;
    bool offersResults = true;
    {
        ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
            proposed = dialog->findChild<QLineEdit*>("scenarioName")->text();
            offersResults = dialog->findChild<QCheckBox*>("copyResults")->isVisible();
            dialog->findChild<QLineEdit*>("description")->setText("a copy");
        })});
        button("duplicate")->click();
        settle();
    }
    EXPECT_EQ(proposed, "Ready-01");
    EXPECT_FALSE(offersResults);
    SharedScenario copy = states.project->findScenarioByName("Ready-01");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getDescription(), "a copy");
    EXPECT_EQ(copy->getStatus(), S::Ready);
    // The log also covers whatever came before the copy, so just its last two entries are
    // compared.
    EXPECT_EQ(handed.log.mid(handed.log.size() - 2), (QStringList{"send Ready-01", "edit Ready-01"}));

    // With results, copied.
    activate(idOf(S::Optimized));
    {
        ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
            auto* results = dialog->findChild<QCheckBox*>("copyResults");
            offersResults = results->isVisible();
            results->setChecked(true);
        })});
        MenuPick pick("Duplicate");
        menuOn(idOf(S::Optimized));
    }
    EXPECT_TRUE(offersResults);
    // The copy is reached through the project's current scenario, so this also relies on the copy
    // having become current. The id check below makes sure that it is not the original being
    // examined.
    SharedScenario withResults = states.project->getScenario(states.project->currentTreeId(),
                                                             states.project->currentScenarioId());
    ASSERT_TRUE(withResults);
    EXPECT_NE(withResults->getScenarioId(), idOf(S::Optimized));
    EXPECT_TRUE(withResults->hasResult());

    // With results, not copied: no result, no report, validated afresh.
    activate(idOf(S::Optimized));
    {
        ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
            proposed = dialog->findChild<QLineEdit*>("scenarioName")->text();
            dialog->findChild<QLineEdit*>("scenarioName")->setText("Fresh run");
        })});
        button("duplicate")->click();
        settle();
    }
    EXPECT_EQ(proposed, "Optimised-01");
    SharedScenario plain = states.project->findScenarioByName("Fresh run");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasResult());
    EXPECT_TRUE(plain->reportFile().isEmpty());
    EXPECT_EQ(plain->getStatus(), S::Ready);
}

TEST_F(DecisionTreeScenarioTest, RenamingIntoANewTreeMovesTheScenarioThereAndShowsIt)
{
    FormDecisionTree& p = page();
    QString presetName, presetTree;
    ModalScript script({clickAfter("pb_ok", [&](QWidget* dialog) {
        presetName = dialog->findChild<QLineEdit*>("scenarioName")->text();
        presetTree = dialog->findChild<QComboBox*>("decisionTree")->currentText();
        // Name and tree are changed in the same dialog, so one confirmation has to rename the
        // scenario, create the tree and move the scenario into it.
        dialog->findChild<QLineEdit*>("scenarioName")->setText("Steeper walls");
        dialog->findChild<QComboBox*>("decisionTree")->setEditText("Walls");
    })});
    MenuPick pick("Rename");
    menuOn(idOf(S::InvalidSum));
    settle();
    EXPECT_EQ(presetName, "Sum");
    EXPECT_EQ(presetTree, "Tree 1");
    const Id walls = states.project->findTreeByName("Walls");
    ASSERT_NE(walls, 0u);
    SharedScenario moved = states.project->findScenarioByName("Steeper walls");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->getTreeId(), walls);
    EXPECT_FALSE(states.project->getDatabase()->hasScenario(fx.tree1, idOf(S::InvalidSum)));
    EXPECT_EQ(p.currentTabTreeId(), walls);
    EXPECT_EQ(p.tableOfTree(walls)->rowCount(), 1);
    // "Tree 1" starts with twelve rows, so eleven remain after one scenario has left.
    EXPECT_EQ(p.tableOfTree(fx.tree1)->rowCount(), 11);
}

// ---------------------------------------------------------------- moves

TEST_F(DecisionTreeScenarioTest, MoveToTakesTheTreeOfTheEntryAlsoWhenNamesRepeat)
{
    // Two trees may carry the same name and still have separate ids. The menu entry must therefore
    // lead to an id; a lookup by name could not tell the two apart.
    const Id first = states.project->createTree("Twin");
    const Id second = states.project->createTree("Twin");
    FormDecisionTree& p = page();
    HandOver handed(p);
    {
        MenuPick pick("Move to/Twin#2");
        menuOn(idOf(S::Ready));
        // The three destinations are "Tree 2" and the two twins. The filter text ends in a slash,
        // so the submenu's own title is not counted.
        EXPECT_EQ(pick.entries.filter("Move to/").size(), 3);
    }
    // The tab of the moved scenario is closed under the id it had in its old tree, and this comes
    // before anything else is reported.
    EXPECT_EQ(handed.log.value(0), "close " + QString::number(idOf(S::Ready)));
    EXPECT_TRUE(states.project->getScenarioIds(first).isEmpty());
    ASSERT_EQ(states.project->getScenarioIds(second).size(), 1);
    // The id is read from the destination tree, so the test does not depend on the scenario
    // keeping its old one.
    SharedScenario moved = states.project->getScenario(second, states.project->getScenarioIds(second).first());
    EXPECT_EQ(moved->getName(), "Ready");
    EXPECT_EQ(moved->getStatus(), S::Ready) << "validated in its new tree";
    EXPECT_EQ(p.currentTabTreeId(), second);

    // Several at once, to "Tree 2".
    p.findChild<QTabWidget*>("tabScenario")->setCurrentIndex(0);
    select({idOf(S::InvalidGeneral), idOf(S::InvalidEconomics)});
    {
        MenuPick pick("Move to/Tree 2");
        menuOn(idOf(S::InvalidGeneral));
    }
    QStringList names;
    for (Id id : states.project->getScenarioIds(fx.tree2))
        names << states.project->getScenario(fx.tree2, id)->getName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Economics", "General", "Plant B", "Ready"}));
    // Twelve rows at the start, less the one moved to the second twin and the two moved here,
    // leaves nine.
    EXPECT_EQ(p.tableOfTree(fx.tree1)->rowCount(), 9);
}

// ---------------------------------------------------------------- deletions

TEST_F(DecisionTreeScenarioTest, DeletingAScenarioConfirmsWhatGoesWithIt)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    const Id optimised = idOf(S::Optimized);
    view()->setCurrentIndex(cell(optimised, 0));
    {
        // The first round declines. The scenario must still be in the database and no tab may have
        // been closed, so the confirmation has to come before any other effect.
        ModalScript script({cancel()});
        MenuPick pick("Delete");
        menuOn(optimised);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].objectName, "confirmOverwrite");
    }
    EXPECT_TRUE(states.project->getDatabase()->hasScenario(fx.tree1, optimised));
    EXPECT_TRUE(handed.log.isEmpty());

    {
        // This confirmation is answered as a plain dialog through accept(), not by pressing a
        // standard message box button as the other deletions in these tests do.
        ModalScript script({[](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); }});
        MenuPick pick("Delete");
        menuOn(optimised);
    }
    EXPECT_FALSE(states.project->getDatabase()->hasScenario(fx.tree1, optimised));
    EXPECT_EQ(handed.log, QStringList{"close " + QString::number(optimised)});
    EXPECT_EQ(rowOf(optimised), -1);
    EXPECT_EQ(p.tableOfTree(fx.tree1)->rowCount(), 11);
}

TEST_F(DecisionTreeScenarioTest, DeleteAllAsksOnceAndRemovesFromTheBottomUp)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    const QList<Id> chosen{idOf(S::InvalidGeneral), idOf(S::Ready), idOf(S::InvalidAverage)};
    select({chosen[0], chosen[1], chosen[2]});
    {
        ModalScript script({press(QMessageBox::Cancel)});
        MenuPick pick("Delete all");
        menuOn(chosen[0]);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Delete Scenarios");
        EXPECT_EQ(script.seen[0].text, "Are you sure you want to delete all selected scenarios?");
    }
    EXPECT_EQ(p.tableOfTree(fx.tree1)->rowCount(), 12);

    // Selects the rows afresh, so the second round does not depend on what the cancelled one left
    // selected.
    select({chosen[0], chosen[1], chosen[2]});
    QStringList expected;
    QList<int> rows{rowOf(chosen[0]), rowOf(chosen[1]), rowOf(chosen[2])};
    // Highest row first: removing row 7 leaves rows 5 and 1 where they were, while removing row 1
    // first would shift the others up and make their numbers wrong. The expected ids are read now,
    // as the rows are gone after the deletion.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        expected << "close " + QString::number(p.tableOfTree(fx.tree1)->scenarioIdAt(row));
    {
        ModalScript script({press(QMessageBox::Ok)});
        MenuPick pick("Delete all");
        menuOn(chosen[0]);
    }
    EXPECT_EQ(handed.log, expected);
    for (Id id : chosen)
        EXPECT_FALSE(states.project->getDatabase()->hasScenario(fx.tree1, id));
    EXPECT_EQ(p.tableOfTree(fx.tree1)->rowCount(), 9);
}

TEST_F(DecisionTreeScenarioTest, DeletingResultsKeepsTheScenario)
{
    page();
    // Taken before the deletion, so the checks below also show that the object already held by
    // others is updated, and not just the database.
    SharedScenario optimised = states.project->getScenario(fx.tree1, idOf(S::Optimized));
    {
        ModalScript script({press(QMessageBox::Cancel)});
        MenuPick pick("Delete Results");
        menuOn(idOf(S::Optimized));
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Delete Results");
        EXPECT_EQ(script.seen[0].text, "Delete this scenario's results?");
    }
    EXPECT_TRUE(optimised->hasResult());
    {
        ModalScript script({press(QMessageBox::Yes)});
        MenuPick pick("Delete Results");
        menuOn(idOf(S::Optimized));
    }
    EXPECT_FALSE(optimised->hasResult());
    EXPECT_TRUE(states.project->getDatabase()->hasScenario(fx.tree1, idOf(S::Optimized)));
    // Without its results the scenario falls back to Ready, so it can be run again.
    EXPECT_EQ(optimised->getStatus(), S::Ready);
}

// ---------------------------------------------------------------- run all

TEST_F(DecisionTreeScenarioTest, RunAllAsksOnceAndQueuesTheSelectionInOrderInOneBatch)
{
    FormDecisionTree& p = page();
    HandOver handed(p);
    QSharedPointer<QueueManager> queue = states.project->queueManager();
    QStringList events;
    // Both connections write to one list, which makes the order between adding and starting
    // visible. Separate counters could not show it.
    QObject::connect(queue.data(), &QueueManager::itemAdded, [&](int index) { events << QString("added %1").arg(index); });
    QObject::connect(queue.data(), &QueueManager::executionStarted, [&](Id, Id id) {
        events << "started " + QString::number(id);
    });
    const Id optimised = idOf(S::Optimized), ready = idOf(S::Ready);

    // Answered No: nothing is queued.
    select({optimised, ready});
    {
        ModalScript script({press(QMessageBox::No)});
        MenuPick pick("Run all");
        menuOn(optimised);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Run Selected Scenarios");
    }
    // The question has to be settled before the first scenario is queued or any tab is closed;
    // answering No leaves both untouched.
    EXPECT_EQ(queue->count(), 0);
    EXPECT_TRUE(handed.log.isEmpty());

    select({optimised, ready});
    {
        ModalScript script({press(QMessageBox::Yes)});
        MenuPick pick("Run all");
        menuOn(optimised);
        EXPECT_EQ(script.seen.size(), 1u) << "asked once";
    }
    ASSERT_EQ(queue->count(), 2);
    EXPECT_EQ(queue->entryAt(0).scenarioId, optimised) << "selection order";
    EXPECT_EQ(queue->entryAt(1).scenarioId, ready);
    // Were the scenarios queued one by one, the start could fall between the two additions. Just
    // the first three events are compared, since the run may go on to report more.
    EXPECT_EQ(events.mid(0, 3), (QStringList{"added 0", "added 1", "started " + QString::number(optimised)}))
        << "the queue starts once both are in";
    // The tabs of both scenarios are closed, in the same order as they were queued.
    EXPECT_EQ(handed.log, (QStringList{"close " + QString::number(optimised), "close " + QString::number(ready)}));
    EXPECT_FALSE(states.project->getScenario(fx.tree1, optimised)->hasResult()) << "old results went first";
}

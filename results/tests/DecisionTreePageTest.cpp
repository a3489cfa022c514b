// The decision-tree page's trees and tabs over real projects: the "+" tab, adding,
// renaming, dragging and deleting trees, the stored sort, the periodic repaint, and the
// export and import requests with their completion.

#include "results/FormDecisionTree.h"

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "results/ScenarioTable.h"
#include "results/tests/FailingProject.h"
#include "results/tests/PageDriver.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using dttest::cancel;
using dttest::MenuPick;
using dttest::ModalScript;
using dttest::press;
using dttest::settle;
using dttest::typeText;
using fixtures::ProjectFixture;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using fixtures::waitFor;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

// Found by object name; renaming the tab widget in the page makes this null and breaks nearly
// every test here.
QTabWidget* tabsOf(FormDecisionTree& page)
{
    return page.findChild<QTabWidget*>(QStringLiteral("tabScenario"));
}

// Includes the "+" tab, so one comparison checks the names, their order and the place of "+".
QStringList tabTexts(FormDecisionTree& page)
{
    QStringList texts;
    QTabWidget* tabs = tabsOf(page);
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// The names in the order the project keeps, to set against tabTexts, which gives the order on
// screen.
QStringList treeNames(const SharedProject& project)
{
    return project->getTreeNames();
}

/// A left press and release on the tab, as a planner clicks it.
void clickTab(FormDecisionTree& page, int index, Qt::MouseButton button = Qt::LeftButton)
{
    QTabBar* bar = tabsOf(page)->tabBar();
    QTest::mouseClick(bar, button, {}, bar->tabRect(index).center());
}

/// Picks the entry of the tab's menu, as a right click on the tab opens it.
void pickFromTabMenu(FormDecisionTree& page, int index, const QString& entry)
{
    // Set up before the request, because the menu opens during the emit below.
    MenuPick pick(entry);
    QTabBar* bar = tabsOf(page)->tabBar();
    // Sends the request alone, without a right press on the tab, so nothing that listens for
    // clicks on the bar takes part.
    emit bar->customContextMenuRequested(bar->tabRect(index).center());
}

/// Drags the tab by the mouse to the x position of another tab's centre.
void dragTab(FormDecisionTree& page, int from, int to)
{
    QTabBar* bar = tabsOf(page)->tabBar();
    const QPoint start = bar->tabRect(from).center();
    // Ends 4 pixels beyond the target's centre, seen in the direction of the drag, so that the tab
    // passes the centre and does not stop on it. The height stays that of the start.
    const QPoint end(bar->tabRect(to).center().x() + (to > from ? 4 : -4), start.y());
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Many small moves, so that the tab passes its neighbours one after another and each swap is
    // reported singly.
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // Multiplied before it is divided, so the last step, 12 of 12, lands exactly on the end
        // point.
        const QPoint at = start + (end - start) * i / steps;
        // A move has no button of its own, hence NoButton, but it has to report the left one as
        // held: QTabBar takes a move without a held button as the end of the drag.
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    settle();
}

/// The page shown at a planner's size, built once its project is ready.
std::unique_ptr<FormDecisionTree> showPage(const SharedProject& project)
{
    // The caller owns the page, so a test can destroy it and build another over the same project.
    auto page = std::make_unique<FormDecisionTree>(nullptr, project);
    page->resize(1000, 700);
    page->show();
    // EXPECT and not ASSERT, because the function returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    settle();
    return page;
}

/// The small project, opened as the page finds it.
struct PlainProject {
    // fx has to be declared before project: members are initialised in the order of declaration,
    // and the project takes its path from fx.
    PlainProject() : project(new ProjectData(nullptr, fx.qpath())) { EXPECT_TRUE(project->openProject()); }
    // Closes the project while the fixture's file still exists, since members are destroyed after
    // this body has run.
    ~PlainProject() { project->closeProject(); }
    ProjectFixture fx;
    SharedProject project;
};

// The page is built at the first call of page(), so a test can first add trees or hold the queue
// and have the page start from that state. page_ is declared last and is therefore destroyed
// first, before the project it shows.
class DecisionTreeTabsTest : public ::testing::Test {
protected:
    DecisionTreeTabsTest() : states(fx) {}
    FormDecisionTree& page()
    {
        if (!page_)
            page_ = showPage(states.project);
        return *page_;
    }

    ScenarioFixture fx;
    ScenarioStates states;
    std::unique_ptr<FormDecisionTree> page_;
};

}  // namespace

// ---------------------------------------------------------------- adding trees

TEST(DecisionTreeEmptyProject, ShowsOnlyThePlusTabAndAddsATreeBeforeIt)
{
    PlainProject plain;
    // The small project comes with one tree; erasing it before the page is built leaves the page
    // nothing to show but "+".
    plain.project->eraseTree(plain.fx.tree);
    ASSERT_TRUE(plain.project->getTreeIds().isEmpty());
    auto page = showPage(plain.project);
    EXPECT_EQ(tabTexts(*page), QStringList{"+"});
    // A tree id of 0 means that the tab belongs to no tree.
    EXPECT_EQ(page->treeIdOfTab(0), 0u);
    EXPECT_FALSE(page->findChild<QPushButton*>("pb_openScenario")->isEnabled());
    EXPECT_FALSE(page->isChartShown()) << "nothing to chart";
    EXPECT_EQ(page->findChild<QLabel*>("scenarioPath")->text(), "");

    // The script has to be ready before the click, because the dialog is modal and holds up the
    // test until it is answered.
    ModalScript script({typeText("North pit")});
    clickTab(*page, 0);
    settle();
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].title, "Add decision tree");
    EXPECT_EQ(script.seen[0].text, "Decision tree name:          ");
    EXPECT_EQ(treeNames(plain.project), QStringList{"North pit"});
    EXPECT_EQ(tabTexts(*page), (QStringList{"North pit", "+"}));
    EXPECT_EQ(tabsOf(*page)->currentIndex(), 0) << "the new tree's tab is current";
    // The tab must carry the id of the tree just made, and not merely show its name.
    EXPECT_EQ(page->treeIdOfTab(0), plain.project->findTreeByName("North pit"));
    EXPECT_EQ(page->lastClickedTab(), 0);
    // Each table's object name is "table_" followed by the tree's name.
    EXPECT_TRUE(page->findChild<QTableView*>("table_North pit"));
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
}

TEST(DecisionTreeEmptyProject, AnAbandonedAddComesBackToTheLastTab)
{
    // Clicking "+" makes it the current tab, so giving up the dialog must bring the earlier tab
    // back.
    PlainProject plain;
    plain.project->createTree("South");
    auto page = showPage(plain.project);
    ASSERT_EQ(tabTexts(*page), (QStringList{"Base", "South", "+"}));
    // Chooses the second tab as the one to return to. The first would prove less, as the page
    // starts there.
    clickTab(*page, 1);
    ASSERT_EQ(page->lastClickedTab(), 1);

    // Three answers that must create no tree. A name of blanks counts as empty.
    const struct {
        const char* name;
        ModalScript::Handler answer;
    } cases[] = {{"cancelled", cancel()}, {"empty name", typeText("")}, {"blank name", typeText("   ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script({c.answer});
        // With two trees the "+" tab has index 2, and it keeps that index in each round, as
        // nothing is added.
        clickTab(*page, 2);
        EXPECT_EQ(script.seen.size(), 1u);
        // The page goes back after a delay, so the test waits for it, for at most two seconds.
        EXPECT_TRUE(waitFor([&] { return tabsOf(*page)->currentIndex() == 1; }, 2000))
            << "current " << tabsOf(*page)->currentIndex();
        EXPECT_EQ(treeNames(plain.project), (QStringList{"Base", "South"}));
        EXPECT_EQ(tabTexts(*page), (QStringList{"Base", "South", "+"}));
    }

    // The bar reports right presses as clicks too: they add nothing.
    ModalScript none({});
    // The script above has no answers, so a dialog opened by this click would be listed as
    // unexpected.
    clickTab(*page, 2, Qt::RightButton);
    settle();
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join("; ").toStdString();

    // The page goes while the delay runs: its timer goes with it.
    {
        ModalScript script({cancel()});
        clickTab(*page, 2);
        // Follows the click without a settle in between, so that the delayed return is still
        // pending when the page goes.
        page.reset();
    }
    // Lets the event loop run, which gives a timer left behind the chance to fire and fail the
    // test.
    QTest::qWait(50);
}

// ---------------------------------------------------------------- tabs and trees

TEST_F(DecisionTreeTabsTest, OneTabPerTreeInTheProjectsOrderWithItsTable)
{
    // Checks the tabs as built, then the ways a tree can arrive later: by a direct call, by an
    // update signal, and by creation through the project.
    FormDecisionTree& p = page();
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "+"}));
    QTabWidget* tabs = tabsOf(p);
    EXPECT_EQ(tabs->tabBar()->objectName(), "TreeBar");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->widget(0)->objectName(), "widget_Tree 1");
    // The tab's widget carries its tree's id as a property, so a tab stays tied to its tree
    // whatever its text or place.
    EXPECT_EQ(tabs->widget(1)->property("treeId").toUInt(), fx.tree2);
    EXPECT_EQ(p.treeIdOfTab(2), 0u) << "the + tab";
    // Indexes outside the tabs, too high or negative, give 0 like the "+" tab, so a caller has one
    // value to test for.
    EXPECT_EQ(p.treeIdOfTab(7), 0u);
    EXPECT_EQ(p.treeIdOfTab(-1), 0u);

    QTableView* view = p.viewOfTree(fx.tree1);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), "table_Tree 1");
    EXPECT_EQ(view->model()->rowCount(), 12);
    EXPECT_TRUE(view->isSortingEnabled());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(view->verticalHeader()->isVisible());
    // Column 1 takes the width left over, while column 4 follows its content. No column may become
    // narrower than 100 pixels.
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(4), QHeaderView::ResizeToContents);
    EXPECT_EQ(view->horizontalHeader()->minimumSectionSize(), 100);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);

    // Nothing for an unset id, a tree the project lacks or one that has a tab.
    for (Id id : {Id(0), Id(0xffffffffu), Id(987654), fx.tree1})
        p.ensureTreeTabExists(id);
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "+"}));

    // A tree the page was not told about gets its tab before "+".
    const Id quiet = states.project->getDatabase()->createTree("Quiet");
    p.ensureTreeTabExists(quiet);
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "Quiet", "+"}));
    // Made in the database directly, so the project sends no signal. The page learns of the tree
    // from the update that follows.
    const Id later = states.project->getDatabase()->createTree("Later");
    emit states.project->projectUpdated();
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "Quiet", "Later", "+"}));
    // Created through the project: its signal adds the tab.
    states.project->createTree("Loud");
    // Compares the last two texts alone: the new tab has to stand directly before "+".
    EXPECT_EQ(tabTexts(p).mid(tabTexts(p).size() - 2), (QStringList{"Loud", "+"}));
    EXPECT_GE(p.tabIndexOfTree(later), 0);

    // The button does no work here that the test could see; the page passes the click on as a
    // signal.
    QSignalSpy validation(&p, &FormDecisionTree::startWizardValidation);
    p.findChild<QPushButton*>("pb_validation")->click();
    EXPECT_EQ(validation.count(), 1);
    oltest::saveScreenshot(&p, oltest::currentTestName(), "tabs");
}

TEST_F(DecisionTreeTabsTest, TheTabMenuOffersItsEntriesAndNothingOnPlus)
{
    FormDecisionTree& p = page();
    QTabBar* bar = tabsOf(p)->tabBar();
    {
        // Names no entry, so nothing is picked and the test reads what the menu offered.
        MenuPick pick;
        emit bar->customContextMenuRequested(bar->tabRect(1).center());
        EXPECT_EQ(pick.entries, (QStringList{"Add Scenario", "Rename", "Delete", "Export Tree"}));
        // Opening the menu also makes the tab the remembered one. The next block relies on that.
        EXPECT_EQ(p.lastClickedTab(), 1);
    }
    {
        MenuPick pick;
        // Index 2 is "+": no menu opens, and the current tab has to be 1 again, as remembered
        // above.
        emit bar->customContextMenuRequested(bar->tabRect(2).center());
        settle();
        EXPECT_FALSE(pick.shown) << "no menu on +";
        EXPECT_EQ(tabsOf(p)->currentIndex(), 1) << "the remembered tab comes back";
    }
}

TEST_F(DecisionTreeTabsTest, DragsMoveTheTreeOrderAndKeepPlusLast)
{
    // Added before the page is built, so the page starts with three trees.
    states.project->createTree("Tree 3");
    FormDecisionTree& p = page();
    ASSERT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "Tree 3", "+"}));
    // Counts each swap of neighbouring tabs, so the test can tell single steps from one jump.
    QSignalSpy moves(tabsOf(p)->tabBar(), &QTabBar::tabMoved);

    // "Tree 1" past two neighbours: two single moves.
    dragTab(p, 0, 2);
    EXPECT_EQ(moves.count(), 2);
    // The order on screen and the order in the project are checked apart: the first is changed by
    // the bar, the second by the page that follows its moves.
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 2", "Tree 3", "Tree 1", "+"}));
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 2", "Tree 3", "Tree 1"}));

    // Past "+" and back: the release puts "+" last, the trees keep their order.
    dragTab(p, 2, 3);
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 2", "Tree 3", "Tree 1", "+"}));
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 2", "Tree 3", "Tree 1"}));

    // "+" pushed to the front (the bar moves it as a drag of the last tree would):
    // passing trees it changes nothing in the project.
    QTabBar* bar = tabsOf(p)->tabBar();
    // Moves "+" one place at a time: Tree 2, Tree 3, +, Tree 1, then Tree 2, +, Tree 3, Tree 1,
    // then + in front. No mouse is used, so nothing puts "+" back yet.
    for (int i = 3; i > 0; --i)
        bar->moveTab(i, i - 1);
    EXPECT_EQ(tabTexts(p), (QStringList{"+", "Tree 2", "Tree 3", "Tree 1"}));
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 2", "Tree 3", "Tree 1"}));
    // The release is what sends "+" to the end, even though no press came before it. The trees
    // keep their order meanwhile.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    settle();
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 2", "Tree 3", "Tree 1", "+"}));

    // The order is the project's: a page built again shows it.
    page_.reset();
    // The old page is already gone, so the order shown can come from the project alone.
    page_ = showPage(states.project);
    EXPECT_EQ(tabTexts(*page_), (QStringList{"Tree 2", "Tree 3", "Tree 1", "+"}));
}

TEST_F(DecisionTreeTabsTest, EachTreeKeepsItsSortAndGetsItBackWhenThePageIsBuiltAgain)
{
    // The sort belongs to the tree and is stored in the project. The test sets two different ones
    // and reads both back through a second page.
    FormDecisionTree& p = page();
    // Building the table also sets up its sorting. That must not be stored as if the user had
    // chosen it.
    EXPECT_EQ(states.project->getTreeSortColumn(fx.tree1), 0) << "building a tab stores nothing";
    EXPECT_EQ(states.project->getTreeSortOrder(fx.tree1), 0);

    // Changing the indicator has the same effect as a click on the header. The order is stored as
    // a number: 1 for descending, 0 for ascending.
    p.viewOfTree(fx.tree2)->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    EXPECT_EQ(states.project->getTreeSortColumn(fx.tree2), 2);
    EXPECT_EQ(states.project->getTreeSortOrder(fx.tree2), 1);
    p.viewOfTree(fx.tree1)->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
    EXPECT_EQ(states.project->getTreeSortColumn(fx.tree1), 4);
    EXPECT_EQ(states.project->getTreeSortOrder(fx.tree1), 0);
    EXPECT_EQ(states.project->getTreeSortColumn(fx.tree2), 2) << "each tree its own";

    // Drops the page so that the next call of page() builds a new one, which has to read the
    // stored sorts.
    page_.reset();
    FormDecisionTree& again = page();
    QHeaderView* header = again.viewOfTree(fx.tree2)->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(again.viewOfTree(fx.tree1)->horizontalHeader()->sortIndicatorSection(), 4);
}

TEST_F(DecisionTreeTabsTest, RenamingATabRenamesItsOwnTreeById)
{
    // Two trees of one name: the tab's own is renamed.
    const Id first = states.project->createTree("Twin");
    // Names may repeat in a project, so the page must work with ids.
    const Id second = states.project->createTree("Twin");
    FormDecisionTree& p = page();
    const int secondTab = p.tabIndexOfTree(second);
    // Tree 1, Tree 2 and the first Twin take 0 to 2, which leaves 3 for the second.
    ASSERT_EQ(secondTab, 3);

    {
        ModalScript script({typeText("Expansion")});
        // A double click on the tab is one way to rename; the tab's menu, used further down, is
        // the other.
        QTest::mouseDClick(tabsOf(p)->tabBar(), Qt::LeftButton, {}, tabsOf(p)->tabBar()->tabRect(secondTab).center());
        settle();
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Rename decision tree");
        EXPECT_EQ(script.seen[0].text, "Decision tree name:");
    }
    EXPECT_EQ(states.project->getTreeName(second), "Expansion");
    // A lookup by name could have found this tree instead, as both were called "Twin".
    EXPECT_EQ(states.project->getTreeName(first), "Twin");
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "Twin", "Expansion", "+"}));
    EXPECT_EQ(tabsOf(p)->currentIndex(), secondTab);

    // A tree gone behind the page's back: the project refuses, the tab keeps its text.
    states.project->getDatabase()->eraseTree(second);
    // Set up after the erase and before the rename, so it counts the refusal alone.
    QSignalSpy warnings(states.project.data(), &ProjectData::showWarning);
    {
        ModalScript refused({typeText("Ghost")});
        pickFromTabMenu(p, secondTab, "Rename");
        settle();
    }
    EXPECT_EQ(warnings.count(), 1);
    // The text changes after the project has accepted the name, so "Ghost" must not appear.
    EXPECT_EQ(tabsOf(p)->tabText(secondTab), "Expansion");
}

// ---------------------------------------------------------------- deleting trees

TEST_F(DecisionTreeTabsTest, DeletingATreeAsksWithItsNameAndLeavesTheTabToItsLeft)
{
    // A third tree to the right, so that the choice of the left neighbour after the deletion is a
    // real one.
    const Id third = states.project->createTree("Tree 3");
    FormDecisionTree& p = page();

    // Cancelled: nothing goes.
    {
        ModalScript script({cancel()});
        pickFromTabMenu(p, 1, "Delete");
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Delete decision tree");
        EXPECT_EQ(script.seen[0].text, "Confirm delete: ");
    }
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 1", "Tree 2", "Tree 3"}));

    // Confirmed: each scenario's tabs are closed while it still exists, then it goes.
    QStringList closedWhileThere;
    // Notes an id if the scenario still exists when the signal arrives. A page that removed the
    // scenario first and sent the signal afterwards would leave the list empty.
    QObject::connect(&p, &FormDecisionTree::removeScnTabBar, [&](Id id) {
        if (states.project->getDatabase()->hasScenario(fx.tree2, id))
            closedWhileThere << QString::number(id);
    });
    QStringList items;
    ModalScript script({[&](QWidget* modal) {
        // The question is an input dialog with a list of choices. The list is read while the
        // dialog is open, then accepted as it stands.
        auto* input = qobject_cast<QInputDialog*>(modal);
        items = input->comboBoxItems();
        input->accept();
    }});
    pickFromTabMenu(p, 1, "Delete");
    settle();
    EXPECT_EQ(items, QStringList{"Tree 2"}) << "the name is the only choice";
    // Tree 2 holds two scenarios, and both must still have been there when their tabs were closed.
    EXPECT_EQ(closedWhileThere.size(), 2);
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 1", "Tree 3"}));
    EXPECT_FALSE(states.project->getDatabase()->hasScenario(fx.tree2, fx.plantB));
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 3", "+"}));
    // The deleted tab was at index 1, so the one at 0 becomes current and not "Tree 3", which has
    // moved up to 1.
    EXPECT_EQ(tabsOf(p)->currentIndex(), 0) << "the tab to its left";
    EXPECT_FALSE(p.viewOfTree(fx.tree2));
    EXPECT_GE(p.tabIndexOfTree(third), 0);
}

TEST_F(DecisionTreeTabsTest, ATreeWithAQueuedScenarioIsNotDeleted)
{
    // Keeps a scenario queued, so that the refusal does not depend on how fast a run ends.
    states.holdQueue();
    ASSERT_TRUE(states.inState(S::Queued));
    FormDecisionTree& p = page();
    QSignalSpy closed(&p, &FormDecisionTree::removeScnTabBar);
    ModalScript script({press(QMessageBox::Ok)});
    pickFromTabMenu(p, 0, "Delete");
    settle();
    ASSERT_EQ(script.seen.size(), 1u) << "no question, only the refusal";
    EXPECT_EQ(script.seen[0].title, "Action Unavailable");
    EXPECT_EQ(script.seen[0].text,
              "An operation is currently active. Please wait or cancel the execution queue to continue.");
    // The refusal has to come before anything is closed or removed; otherwise the tree would lose
    // part of its contents.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(states.project->getScenarioIds(fx.tree1).size(), 12);
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "+"}));
}

namespace {

/// The tabs' fixture again, for mends of faults once seen.
class DecisionTreeTabsRegression : public DecisionTreeTabsTest {};

}  // namespace

TEST_F(DecisionTreeTabsRegression, ATreeWithAScenarioThatCannotBeReadIsDeleted)
{
    // "Plant B" is listed by its tree, but reading it fails: it has no state.
    auto failures = std::make_shared<charttest::Failures>();
    // Makes the query fail for this one scenario; the rest of the project can still be read.
    failures->add(fx.plantB, "hasScenario");
    QSharedPointer<oldbWrapper> database = states.project->getDatabase();
    // Kept to be put back at the end of the test.
    const std::shared_ptr<oldb::IProject> real = database->project;
    database->project = std::make_shared<charttest::FailingProject>(real, failures);
    // Checks the setup: the scenario cannot be had, yet its tree still lists it. Without both the
    // test would prove nothing.
    ASSERT_FALSE(states.project->getScenario(fx.tree2, fx.plantB));
    ASSERT_TRUE(states.project->getScenarioIds(fx.tree2).contains(fx.plantB));

    FormDecisionTree& p = page();
    ModalScript script({typeText("Tree 2")});
    pickFromTabMenu(p, 1, "Delete");
    settle();
    // A scenario without a readable state must not be taken for a queued one, which would end in
    // the refusal shown for a busy tree.
    ASSERT_EQ(script.seen.size(), 1u) << "the question, not a refusal";
    EXPECT_EQ(script.seen[0].title, "Delete decision tree");
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
    EXPECT_EQ(treeNames(states.project), QStringList{"Tree 1"});
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "+"}));
    // Restores the real project, so that the fixture is taken down without the injected failure.
    database->project = real;
}

TEST_F(DecisionTreeTabsTest, ATreeWhoseScenarioSurvivesIsNotErased)
{
    // A run the database tracks outside the queue: the project cannot remove it.
    states.project->getDatabase()->project->getQueue()->start(fx.tree2, fx.plantB);
    FormDecisionTree& p = page();
    QSignalSpy warnings(states.project.data(), &ProjectData::showWarning);
    ModalScript script({typeText("Tree 2")});
    pickFromTabMenu(p, 1, "Delete");
    settle();
    // At least one, as the test does not fix how many warnings a failed removal gives.
    EXPECT_GE(warnings.count(), 1);
    EXPECT_EQ(treeNames(states.project), (QStringList{"Tree 1", "Tree 2"}));
    // The other scenario of the tree is removed and stays so: a deletion that stops half way is
    // not undone. The tree must remain, because it still holds this one.
    EXPECT_EQ(states.project->getScenarioIds(fx.tree2), QList<Id>{fx.plantB});
    EXPECT_EQ(tabTexts(p), (QStringList{"Tree 1", "Tree 2", "+"}));
    // The table has to show what is left, and not the two rows from before.
    EXPECT_EQ(p.tableOfTree(fx.tree2)->rowCount(), 1);
    // Ends the run, so that none is open when the fixture goes.
    states.project->getDatabase()->project->getQueue()->stop(fx.tree2, fx.plantB);
}

// ---------------------------------------------------------------- repaint

TEST_F(DecisionTreeTabsTest, TablesRepaintEachSecondOnlyWhileTheQueueHoldsEntries)
{
    FormDecisionTree& p = page();
    // The timer is found by its interval of 1000 ms. Only direct children of the page are
    // searched, so timers inside its widgets cannot be mistaken for it. Another timer of that
    // interval on the page would make the search ambiguous.
    auto* timer = [&]() -> QTimer* {
        for (QTimer* t : p.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->interval() == 1000)
                return t;
        return nullptr;
    }();
    ASSERT_TRUE(timer);
    // The timer runs with an empty queue too; whether anything is repainted is decided in
    // updateProgress.
    EXPECT_TRUE(timer->isActive());

    // Counts paint events and returns false, so that each event still reaches the widget.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    // A table draws on its viewport, so the filter has to sit there and not on the view.
    QWidget* viewport = p.viewOfTree(fx.tree1)->viewport();
    viewport->installEventFilter(&counter);
    settle();
    // Reset after settling, so that paints caused by showing the page are not counted.
    counter.paints = 0;
    // Called directly, which spares the test from waiting for the timer.
    p.updateProgress();
    settle();
    EXPECT_EQ(counter.paints, 0) << "the queue is empty";

    states.holdQueue();
    ASSERT_TRUE(states.inState(S::Queued));
    settle();
    counter.paints = 0;
    p.updateProgress();
    settle();
    // At least one: Qt may join several requests into one paint, so an exact number would be
    // fragile.
    EXPECT_GE(counter.paints, 1);

    // Hidden tabs are not repainted.
    p.hide();
    // Hiding may cause events of its own, so the count starts again after it.
    counter.paints = 0;
    p.updateProgress();
    settle();
    EXPECT_EQ(counter.paints, 0);
}

// ---------------------------------------------------------------- export and import

TEST_F(DecisionTreeTabsTest, ExportRequestsTheFirstTreeUnlessAnotherTabWasChosen)
{
    FormDecisionTree& p = page();
    QSignalSpy requests(&p, &FormDecisionTree::exportRequested);
    // No tab has been clicked yet, so the button has to fall back on the first tree.
    p.findChild<QPushButton*>("exportTo")->click();
    ASSERT_EQ(requests.count(), 1);
    // The signal carries the tree's id and then the ids of all its scenarios; the page asks for
    // the export and leaves the rest to the receiver.
    EXPECT_EQ(requests[0][0].value<Id>(), fx.tree1);
    EXPECT_EQ(requests[0][1].value<QList<Id>>(), states.project->getScenarioIds(fx.tree1));

    // The menu belongs to the tab under it, so the request names the second tree.
    pickFromTabMenu(p, 1, "Export Tree");
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests[1][0].value<Id>(), fx.tree2);
    EXPECT_EQ(requests[1][1].value<QList<Id>>(), (QList<Id>{fx.twin, fx.plantB}));

    QSignalSpy imports(&p, &FormDecisionTree::importRequested);
    p.findChild<QPushButton*>("importFrom")->click();
    EXPECT_EQ(imports.count(), 1);
}

TEST(DecisionTreeExport, ARelativeFileNameLiesBesideTheProject)
{
    PlainProject plain;
    const QString folder = QFileInfo(plain.fx.qpath()).absolutePath();
    // A project that has no path, and so no folder to put the file in.
    const SharedProject without(new ProjectData(nullptr, QString()));
    // A relative name is joined to the project's folder and tidied: "out/../part.h5" becomes
    // part.h5 in that folder. Without a project or a path it is taken from the current directory.
    // An absolute name stays as it is, and an empty one stays empty and does not turn into the
    // folder.
    const struct {
        const char* name;
        QString chosen;
        SharedProject project;
        QString expected;
    } cases[] = {
        {"relative", "part.h5", plain.project, folder + "/part.h5"},
        {"relative in a subfolder", "out/../part.h5", plain.project, folder + "/part.h5"},
        {"absolute", "/tmp/elsewhere/part.h5", plain.project, "/tmp/elsewhere/part.h5"},
        {"project without a path", "part.h5", without, QFileInfo("part.h5").absoluteFilePath()},
        {"no project", "part.h5", SharedProject(), QFileInfo("part.h5").absoluteFilePath()},
        {"nothing chosen", "", plain.project, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormDecisionTree::resolveExportPath(c.chosen, c.project), c.expected);
    }
}

TEST_F(DecisionTreeTabsTest, AnExportedTreeIsWrittenBesideTheProjectAndImportedBackWithItsTab)
{
    FormDecisionTree& p = page();
    QString written;
    // The selection maps a tree's id to the scenarios wanted from it. The last argument receives
    // the full path, since the name given was relative.
    ASSERT_TRUE(p.exportSelection("part.h5", {{fx.tree2, {fx.twin, fx.plantB}}}, &written));
    EXPECT_EQ(written, fx.folder() + "/part.h5");
    EXPECT_TRUE(QFileInfo::exists(written));

    // The tree goes, and comes back from the file with a tab of its own.
    states.project->removeScenario(fx.twin, fx.tree2);
    states.project->removeScenario(fx.plantB, fx.tree2);
    // With the tree erased, one found under this name later can only have come from the file.
    states.project->eraseTree(fx.tree2);
    std::shared_ptr<oldb::IProject> source = oldb::readProject(written.toStdString());
    ASSERT_TRUE(source);
    oldb::Selection selection;
    // Selects everything in the file, by the ids the file itself uses.
    for (Id tree : source->getTreeIds())
        for (Id scenario : source->getTree(tree)->getScenarioIds())
            selection[tree].insert(scenario);
    ASSERT_TRUE(p.importSelection(source, selection));
    // Looked up by name, because the test does not assume that the tree gets its old id back.
    const Id imported = states.project->findTreeByName("Tree 2");
    ASSERT_NE(imported, 0u);
    const int tab = p.tabIndexOfTree(imported);
    // The last index, count() - 1, is "+", so the newest tree has to be at count() - 2.
    EXPECT_EQ(tab, tabsOf(p)->count() - 2) << "before +";
    ASSERT_TRUE(p.tableOfTree(imported));
    EXPECT_EQ(p.tableOfTree(imported)->rowCount(), 2);

    // A missing source and an empty file name are both answered with false.
    EXPECT_FALSE(p.importSelection(nullptr, selection));
    EXPECT_FALSE(p.exportSelection("", selection));
}

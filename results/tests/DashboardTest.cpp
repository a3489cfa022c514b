// The dashboard over decision trees whose results carry chosen NPVs: the tree model
// (names, tool tips, check states, header, flags), the chart's datasets, index lists,
// bounds and colours, reloads, selecting the current scenario, the Refresh menu, the
// ribbon tab, and the chart page drawn without QML warnings.

#include "results/AbstractDashboardTree.h"
#include "results/DashboardChart.h"
#include "results/DashboardItem.h"
#include "results/DashboardTab.h"
#include "results/FormDashboard.h"

#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"
#include "results/tests/ChartPageHarness.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ChartFixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using fixtures::ChartFixture;
using fixtures::ChartProject;
using oldb::Id;

namespace {

// Converts a chosen NPV into the money the fixture stores. The chart states its values in
// millions, so a scenario made with 2 * M is expected as 2 in the datasets and index lists.
constexpr double M = 1000000.0;

// Turns a list of variants into one string, so that one comparison covers values, order and
// length. Whole doubles print without decimals, e.g. 0.0, 6.0 gives "0, 6".
QString listText(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    return texts.join(", ");
}

// Parses the chart's JSON anew on each call. A parse error is recorded without ending the test and
// leaves an empty array, which is why callers check the size before they index into it.
QJsonArray dataSets(const DashboardChart& chart)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(chart.rangesDataSet(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return doc.array();
}

// Writes each point as name=value in dataset order. x is read as a string and y as a number, so a
// y stated as text would show as 0 and fail the comparison.
QString pointsText(const QJsonObject& set)
{
    QStringList texts;
    for (const QJsonValue& p : set.value("data").toArray())
        texts << QString("%1=%2").arg(p.toObject().value("x").toString()).arg(p.toObject().value("y").toDouble());
    return texts.join(", ");
}

/// The display texts of the model, depth first, children indented by two blanks.
QStringList outline(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    // A row's own text goes in before the lines of its children, and the depth sets the indent:
    // tree "Comparison" stands at depth 0, its scenario "Fast" follows as "  Fast" at depth 1.
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines << QString(depth * 2, ' ') + index.data().toString();
        lines << outline(model, index, depth + 1);
    }
    return lines;
}

// Fixture for tests that each build their own project. Trees go into fx first, project() then
// opens it, and the test hands the result to a model, chart, form or tab.
class DashboardTest : public ::testing::Test {
protected:
    // GoogleTest runs this once ahead of the suite's first test, so the backend is chosen before a
    // form or tab creates its Quick view.
    static void SetUpTestSuite() { charttest::useSoftwareQuick(); }

    /// "Comparison" (Base 6, Fast 3, Long 8, Wide 6, Draft without result), then the
    /// trees added before the first use.
    SharedProject project()
    {
        // Opened on demand so that a test can still add trees to fx, as lossesTree() does. Later
        // calls return the same project, so erasing a tree or setting the current scenario acts on
        // the one a form already holds.
        if (!open_)
            open_ = std::make_unique<ChartProject>(fx);
        return open_->project;
    }
    /// A tree with a scenario that lost money, one that made none, and one with a dot.
    Id lossesTree()
    {
        // Its NPVs of -1, 0 and -2 million cover both sides of the chart's "positive only" rule,
        // with zero as the boundary case. Call this before project().
        const Id tree = fx.addTree("Losses");
        fx.addScenario(tree, fx.plain("Loss", {-M}));
        fx.addScenario(tree, fx.plain("Even", {0.0}));
        plan25 = fx.addScenario(tree, fx.plain("Plan 2.5", {-2 * M}));
        return tree;
    }
    QModelIndex find(const QAbstractItemModel& model, const QString& fullName)
    {
        // Searches by tool tip because the display text is cut at a dot. The search goes depth
        // first and stops at one hit, so "Base" yields the tree in row 0 and not the scenario of
        // that name under "Comparison". Without a hit, value(0) gives an invalid index.
        const QModelIndexList hits = model.match(model.index(0, 0), Qt::ToolTipRole, fullName, 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
        return hits.value(0);
    }

    ChartFixture fx;
    // Id of "Plan 2.5", needed to make it the current scenario; 0 until lossesTree() has run.
    Id plan25 = 0;
    charttest::MessageLog log;

private:
    // Declared last and so destroyed first: the project closes while fx and the message log still
    // exist.
    std::unique_ptr<ChartProject> open_;
};

}  // namespace

// ---------------------------------------------------------------- the tree

TEST_F(DashboardTest, TheTreeListsTreesAndScenariosUnderTheProjectName)
{
    lossesTree();
    AbstractDashboardTree model(nullptr, project());
    // Checks the model's consistency now and again on its change signals for as long as it lives;
    // violations come out as Qt warnings.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), project()->getName());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(outline(model), (QStringList{"Base", "  S1", "Comparison", "  Base", "  Fast", "  Long", "  Wide", "  Draft", "Losses",
                                           "  Loss", "  Even", "  Plan 2"}));
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 5);

    // Goes through the full name. Row 2 of "Losses" would show the same item as "Plan 2".
    const QModelIndex plan = find(model, "Plan 2.5");
    ASSERT_TRUE(plan.isValid());
    EXPECT_EQ(plan.data().toString(), "Plan 2") << "the display stops at the first dot";
    EXPECT_EQ(plan.data(Qt::ToolTipRole).toString(), "Plan 2.5");
    // Role 257 is Qt::UserRole + 1. The model treats the item's name as a relative file name
    // there, so the expected path depends on the working directory and is computed the same way
    // here.
    EXPECT_EQ(plan.data(257).toString(), QFileInfo("Plan 2.5").absoluteFilePath());
    EXPECT_FALSE(plan.data(Qt::EditRole).isValid());
    // 49 = 32 + 16 + 1: enabled, user checkable and selectable. The editable bit, 2, is absent,
    // which agrees with the refused edit further down.
    EXPECT_EQ(int(model.flags(plan)), 49);
    EXPECT_EQ(int(model.flags(QModelIndex())), 0);
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    EXPECT_EQ(model.itemAt(plan)->type(), int(DashboardItem::ScenarioItem));
    EXPECT_EQ(model.itemAt(plan.parent())->type(), int(DashboardItem::TreeItem));
    // A tree is a top-level row, so its parent must be the invalid index.
    EXPECT_EQ(model.parent(plan.parent()), QModelIndex());

    // Set up before the first change, so that the count of 1 below belongs to the single accepted
    // setData call.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(plan.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model.setData(plan, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(plan.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(changed.count(), 1);
    // A refused role must return false and leave the name as it was, since the name is also the
    // key by which items are found.
    EXPECT_FALSE(model.setData(plan, "renamed", Qt::EditRole));
    EXPECT_EQ(plan.data(Qt::ToolTipRole).toString(), "Plan 2.5");
    EXPECT_TRUE(model.setData(plan, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(plan.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST_F(DashboardTest, EveryScenarioOfTheTreeIsLoaded)
{
    // Nothing is asked of the model after its construction, so the loading has to happen in the
    // constructor.
    AbstractDashboardTree model(nullptr, project());
    for (Id id : project()->getScenarioIds(fx.comparison))
        EXPECT_TRUE(project()->getScenario(fx.comparison, id)->isLoaded()) << id;
}

// ---------------------------------------------------------------- the chart

TEST_F(DashboardTest, OneDatasetPerTreeWithThePositiveNpvsInOrder)
{
    // "Base" of the project fixture holds a scenario without a result.
    fx.addScenario(fx.addTree("Later"), fx.plain("Late", {2 * M}));
    DashboardChart chart(nullptr, project());

    EXPECT_EQ(chart.minX(), 0.0);
    EXPECT_EQ(chart.minY(), 0.0);
    EXPECT_EQ(chart.chartType().toString(), "line");
    EXPECT_EQ(chart.xLabel().toString(), "Scenario");
    EXPECT_EQ(chart.yLabel().toString(), "NPV");
    EXPECT_EQ(chart.title().toString(), "NPV per Scenario");
    EXPECT_EQ(chart.positionLegend().toString(), "top");

    const QJsonArray sets = dataSets(chart);
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets.at(0).toObject().value("label").toString(), "Base");
    EXPECT_EQ(sets.at(0).toObject().value("data").toArray().size(), 0) << "no result, still a dataset";
    const QJsonObject comparison = sets.at(1).toObject();
    EXPECT_EQ(comparison.value("label").toString(), "Comparison");
    EXPECT_EQ(pointsText(comparison), "Base=6, Fast=3, Long=8, Wide=6");
    EXPECT_EQ(pointsText(sets.at(2).toObject()), "Late=2");

    // Both lists open with a 0 that belongs to no scenario. After it, x counts the plotted points
    // across all trees: Base 0, Fast 1, Long 2, Wide 3, Late 4. "Draft" has no result and uses up
    // no index, otherwise "Late" would be 5.
    EXPECT_EQ(listText(chart.xValueIndices()), "0, 0, 1, 2, 3, 4");
    EXPECT_EQ(listText(chart.yValueIndices()), "0, 6, 3, 8, 6, 2");
    // The bounds follow from the lists: 4 is the last index, 8 is the NPV of "Long" in millions.
    EXPECT_EQ(chart.maxX(), 4.0);
    EXPECT_EQ(chart.maxY(), 8.0);
    EXPECT_TRUE(chart.rangesDataSet().contains("\n    ")) << "indented";

    // Three trees: the ramp's ends and its middle.
    const char* colours[] = {"#0000ff", "#00ff00", "#ff0000"};
    // The colour depends on the tree's position, so the first, empty dataset takes its share of
    // the ramp too. Comparing with QJsonValue also checks the type: fill must be a JSON boolean,
    // while radius and tension must be strings, not numbers.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject set = sets.at(i).toObject();
        EXPECT_EQ(set.value("borderColor").toString(), colours[i]) << i;
        EXPECT_EQ(set.value("backgroundColor").toString(), colours[i]) << i;
        EXPECT_EQ(set.value("fill"), QJsonValue(false));
        EXPECT_EQ(set.value("pointRadius"), QJsonValue("0"));
        EXPECT_EQ(set.value("lineTension"), QJsonValue("0"));
    }
}

TEST_F(DashboardTest, NpvsOfZeroOrBelowAreLeftOut)
{
    const Id losses = lossesTree();
    DashboardChart chart(nullptr, project());
    const QJsonArray sets = dataSets(chart);
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets.at(2).toObject().value("label").toString(), project()->getTreeName(losses));
    EXPECT_EQ(sets.at(2).toObject().value("data").toArray().size(), 0);
    // The indices end at 3, the last scenario of "Comparison": "Loss", "Even" and "Plan 2.5" add
    // neither a point nor an index, although their tree keeps its dataset.
    EXPECT_EQ(listText(chart.xValueIndices()), "0, 0, 1, 2, 3");
    EXPECT_EQ(listText(chart.yValueIndices()), "0, 6, 3, 8, 6");
}

TEST_F(DashboardTest, ASingleTreeSitsNearTheBlueEndAndNoProjectGivesEmptyLists)
{
    // Erased before the chart is built, because the chart is expected to see one tree. In the
    // colour below, 4 % of 255 is 10.2, cut to 10, which is 0a in hex; 254 is fe.
    project()->eraseTree(fx.tree);  // "Base": only "Comparison" is left
    DashboardChart one(nullptr, project());
    ASSERT_EQ(dataSets(one).size(), 1);
    // Blue with 4 % of cyan; the ramp truncates 254.99... to 254.
    EXPECT_EQ(dataSets(one).at(0).toObject().value("borderColor").toString(), "#000afe");

    // A null project must be accepted: no datasets, just the leading 0 in both lists, and bounds
    // of 0.
    DashboardChart none(nullptr, SharedProject());
    EXPECT_EQ(dataSets(none).size(), 0);
    EXPECT_EQ(listText(none.xValueIndices()), "0");
    EXPECT_EQ(listText(none.yValueIndices()), "0");
    EXPECT_EQ(none.maxX(), 0.0);
    EXPECT_EQ(none.maxY(), 0.0);
}

// ---------------------------------------------------------------- the form

TEST_F(DashboardTest, AReloadReplacesTheModelAndTheChartAndThePageDrawsIt)
{
    FormDashboard form(nullptr, project());
    form.resize(1000, 520);
    form.show();
    EXPECT_EQ(form.treeView()->objectName(), "treeView");
    ASSERT_TRUE(charttest::waitForDrawnChart(form.chartView()));
    // The axis names the plotted points alone: "Draft" is missing, and the empty tree "Base"
    // contributes no category.
    EXPECT_EQ(charttest::drawnLabels(form.chartView()).join(" "), "Base Fast Long Wide");

    // A QPointer turns null when its object is destroyed. Checked right after reloadModel(), it
    // shows that the old model and chart are gone by the time the call returns, so raw pointers to
    // them must not be kept across a reload.
    QPointer<AbstractDashboardTree> model = form.model();
    QPointer<DashboardChart> chart = form.chart();
    form.reloadModel(project());
    EXPECT_TRUE(model.isNull());
    EXPECT_TRUE(chart.isNull());
    ASSERT_TRUE(form.model());
    ASSERT_TRUE(form.chart());
    EXPECT_EQ(form.treeView()->model(), form.model());
    ASSERT_TRUE(charttest::waitForDrawnChart(form.chartView()));
    EXPECT_EQ(log.messages(), QStringList());
    const QJSValue sets = charttest::drawnChart(form.chartView()).property("data").property("datasets");
    EXPECT_EQ(sets.property(0).property("pointRadius").toInt(), 0) << "an empty line keeps its radius";
    form.expandChildren(form.model()->index(0, 0));
    EXPECT_FALSE(oltest::saveScreenshot(&form, oltest::currentTestName(), "dashboard").isEmpty());
}

TEST_F(DashboardTest, TheRefreshMenuReloads)
{
    FormDashboard form(nullptr, project());
    form.show();
    QPointer<AbstractDashboardTree> model = form.model();
    QStringList texts;
    // Queued before the menu is opened, because the request further down does not return until the
    // menu closes. The timer fires in the menu's own event loop, where the popup can be found and
    // operated.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion here leaves just the lambda; texts then stays empty and the
        // comparison after the call fails as well.
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            texts << action->text();
        menu->actions().at(0)->trigger();
        // Triggering an action from code does not close its menu. Without this line the request
        // below would keep waiting.
        menu->close();
    });
    form.on_treeView_customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(texts, QStringList{"Refresh"});
    EXPECT_TRUE(model.isNull()) << "a new model";
    EXPECT_TRUE(form.model());
}

TEST_F(DashboardTest, SelectItemExpandsTheCurrentTreeAndScenarioAndChecksTheNamedItem)
{
    const Id losses = lossesTree();
    FormDashboard form(nullptr, project());
    form.show();
    QTreeView* view = form.treeView();

    // Set first, since selectItem() takes the tree to expand from the current scenario. The
    // current one, "Fast", and the named one, "Long", differ on purpose: the name decides the
    // check mark, not the current scenario.
    project()->setCurrentScenario(fx.comparison, fx.fast);
    form.selectItem("Long");
    AbstractDashboardTree* model = form.model();
    EXPECT_TRUE(view->isExpanded(model->index(0, 0))) << "the first tree, always";
    EXPECT_TRUE(view->isExpanded(model->index(1, 0))) << "the current tree";
    EXPECT_FALSE(view->isExpanded(model->index(2, 0)));
    EXPECT_EQ(find(*model, "Long").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(find(*model, "Fast").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(find(*model, "Base").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // An empty or unknown name checks nothing; a name with a dot is found by its full name.
    form.reloadModel(project());
    // The reload gave a fresh model with no check marks. Making "Plan 2.5" current moves the
    // expansion to row 2, "Losses", even when the name passed is empty.
    project()->setCurrentScenario(losses, plan25);
    form.selectItem(QString());
    // Fetched again because the reload destroyed the model the pointer referred to.
    model = form.model();
    EXPECT_TRUE(view->isExpanded(model->index(2, 0)));
    form.selectItem("Nowhere");
    form.selectItem("Plan 2.5");
    EXPECT_EQ(find(*model, "Plan 2.5").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(find(*model, "Loss").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // No current scenario: nothing is searched beyond the first tree.
    form.reloadModel(project());
    project()->setCurrentScenario(0, 0);
    // "Base" is the name of the very first row, yet it stays unchecked: without a current scenario
    // the name is not looked up.
    form.selectItem("Base");
    EXPECT_EQ(find(*form.model(), "Base").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST_F(DashboardTest, SelectionFollowsCheckedItemsAndExpandingReachesEveryLevel)
{
    lossesTree();
    FormDashboard form(nullptr, project());
    form.show();
    QTreeView* view = form.treeView();
    AbstractDashboardTree* model = form.model();
    const QModelIndex base = find(*model, "Base");

    // The selection follows the item's check state, not the call itself: the same index is ignored
    // while unchecked and selected once checked. A null item clears the selection.
    form.itemSelectionChanged(base, model->itemAt(base));
    EXPECT_FALSE(view->selectionModel()->isSelected(base)) << "unchecked";
    model->setData(base, int(Qt::Checked), Qt::CheckStateRole);
    form.itemSelectionChanged(base, model->itemAt(base));
    EXPECT_TRUE(view->selectionModel()->isSelected(base));
    form.itemSelectionChanged(base, nullptr);
    EXPECT_FALSE(view->selectionModel()->hasSelection());

    // Each call must open just the branch it is given. Row 1 stays closed here until
    // expandChildren() is called on it.
    form.expandChildrenDeprecated(model->index(2, 0), view);
    EXPECT_TRUE(view->isExpanded(model->index(2, 0)));
    EXPECT_FALSE(view->isExpanded(model->index(1, 0)));
    form.expandChildren(model->index(1, 0));
    EXPECT_TRUE(view->isExpanded(model->index(1, 0)));
    form.on_treeView_clicked(base);  // a repaint only
}

// ---------------------------------------------------------------- the ribbon tab

TEST_F(DashboardTest, TheTabSitsOnItsRibbonPageReloadsAndSwitchesToIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new Qtitan::RibbonBar(&window);
    layout->addWidget(bar);
    bar->addPage("HOME");
    // Created on the heap with the window as parent, because the test deletes it by hand at the
    // end to see its page leave the bar. "HOME" was added before it, so the dashboard page has
    // index 1.
    auto* tab = new DashboardTab(&window, bar, project());
    layout->addWidget(tab);
    window.resize(1000, 640);
    window.show();

    ASSERT_TRUE(tab->ribbonPage());
    EXPECT_EQ(bar->pageCount(), 2);
    EXPECT_EQ(tab->ribbonPage()->title(), "DASHBOARD");
    // Back to "HOME", so that the later index of 1 can come from viewerItem() alone. The same is
    // done again before viewerActiveScenario().
    bar->setCurrentPageIndex(0);

    // The groups are handed out through signals, so both spies must be connected before
    // offerGroups() emits.
    QSignalSpy filter(tab, &DashboardTab::sendFilterGroup);
    QSignalSpy surface(tab, &DashboardTab::sendSurfaceGroup);
    tab->offerGroups();
    ASSERT_EQ(filter.count(), 1);
    ASSERT_EQ(surface.count(), 1);
    EXPECT_EQ(filter.at(0).at(0).value<Qtitan::RibbonGroup*>()->title(), "Filter");
    EXPECT_EQ(surface.at(0).at(0).value<Qtitan::RibbonGroup*>()->title(), "Surfaces");
    EXPECT_EQ(tab->ribbonPage()->groupCount(), 3);

    QPointer<AbstractDashboardTree> model = tab->formDashboard()->model();
    // Needed before viewerItem(): the named item is looked up only when there is a current
    // scenario.
    project()->setCurrentScenario(fx.comparison, fx.base);
    tab->viewerItem("Wide");
    EXPECT_TRUE(model.isNull()) << "reloaded";
    EXPECT_EQ(bar->currentPageIndex(), 1);
    EXPECT_EQ(find(*tab->formDashboard()->model(), "Wide").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    bar->setCurrentPageIndex(0);
    tab->viewerActiveScenario(true);
    EXPECT_EQ(bar->currentPageIndex(), 1);
    EXPECT_TRUE(tab->formDashboard()->treeView()->isExpanded(tab->formDashboard()->model()->index(0, 0)));

    // The pointer became null with the reload above; it must point to the present model again for
    // the next null check to prove anything.
    model = tab->formDashboard()->model();
    tab->refreshAction()->trigger();
    EXPECT_TRUE(model.isNull()) << "Refresh reloads";
    ASSERT_TRUE(charttest::waitForDrawnChart(tab->formDashboard()->chartView()));
    EXPECT_EQ(log.messages(), QStringList());
    EXPECT_FALSE(oltest::saveScreenshot(&window, oltest::currentTestName(), "tab").isEmpty());

    // Deleting a child also takes it off its parent's list, so the window does not delete it a
    // second time.
    delete tab;
    EXPECT_EQ(bar->pageCount(), 1) << "the page goes with the tab";
}

TEST_F(DashboardTest, ALonePointIsMarkedAndStandsInTheMiddle)
{
    // Its name beyond ASCII: the page reads the datasets as UTF-8.
    fx.addScenario(fx.addTree("Solo"), fx.plain("\xc3\x89tape \xc3\xbc", {5 * M}));
    // Both fixture trees go, which leaves "Solo" with one point as the whole chart.
    project()->eraseTree(fx.tree);
    project()->eraseTree(fx.comparison);
    FormDashboard form(nullptr, project());
    form.resize(800, 480);
    form.show();
    ASSERT_TRUE(charttest::waitForDrawnChart(form.chartView()));
    const QJSValue drawn = charttest::drawnChart(form.chartView());
    EXPECT_EQ(charttest::drawnLabels(form.chartView()), QStringList{QString::fromUtf8("\xc3\x89tape \xc3\xbc")});
    // A line needs two points to be visible, so with a radius of 0 this chart would show no mark
    // at all. The drawn dataset therefore has radius 3.
    EXPECT_EQ(drawn.property("data").property("datasets").property(0).property("pointRadius").toInt(), 3);
    // With offset set, the axis leaves room on both sides of its categories, which puts a single
    // one in the middle instead of at the edge.
    EXPECT_TRUE(drawn.property("options").property("scales").property("xAxes").property(0).property("offset").toBool());
    EXPECT_EQ(log.messages(), QStringList());
    EXPECT_FALSE(oltest::saveScreenshot(&form, oltest::currentTestName(), "alone").isEmpty());
}

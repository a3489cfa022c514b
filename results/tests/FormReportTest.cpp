// The results viewer offscreen, over the results fixture: its tree of series, the one
// checked series and the clicks that toggle it, the table model, the chart filled
// without a render window, the warnings and the report button.

#include "results/FormReport.h"

#include "data/ProjectData.h"
#include "results/ChartTableModel.h"
#include "results/ResultSeries.h"
#include "results/tests/OpenedFiles.h"
#include "results/tests/PageDriver.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ResultsFixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include <vtkAxis.h>
#include <vtkChartLegend.h>
#include <vtkChartXY.h>
#include <vtkDoubleArray.h>
#include <vtkPlot.h>
#include <vtkPlotBar.h>
#include <vtkPlotLine.h>
#include <vtkPlotPoints.h>
#include <vtkStringArray.h>
#include <vtkTable.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using dttest::settle;
using fixtures::ResultsFixture;
using oldb::Id;

namespace {

QString num(Id id) { return QString::number(id); }

// Fixture that opens a project over the results fixture's files and shows one report page at a
// time. A test calls page() with a scenario id and then inspects the widget, its series tree,
// table model and chart through the helpers below. The page is built on a scenario taken from the
// project, so whatever closes or swaps the project destroys the page first.
class FormReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerDataMetaTypes();
        open();
    }
    void TearDown() override
    {
        // The page goes while the project is still open, because it was built on one of that
        // project's scenarios.
        page_.reset();
        project->closeProject();
    }
    // An empty path stands for the fixture's main project. Callers close the previous project
    // themselves, since this only replaces the pointer.
    void open(const QString& path = QString())
    {
        project.reset(new ProjectData(nullptr, path.isEmpty() ? fx.qpath() : path));
        // A fatal assertion leaves only open(), not the test that called it, so a failure here is
        // followed by further ones in the caller.
        ASSERT_TRUE(project->openProject());
    }
    /// Swaps the project for the one of the simulations.
    void openSimulations()
    {
        page_.reset();
        project->closeProject();
        open(fx.simulationsQPath());
    }
    /// The page of a scenario, shown at a size a planner would give it.
    FormReport* page(Id scenarioId, Id treeId = 0)
    {
        // Destroys the previous page before its scenario is replaced. Pointers from an earlier
        // call, to the page or to its chart, items or model, dangle from here on, so a test has to
        // fetch them again.
        page_.reset();
        // A treeId of 0 selects the fixture's main tree. Scenarios of the simulations project need
        // their own tree id.
        scenario = project->getScenario(treeId ? treeId : fx.tree, scenarioId);
        page_ = std::make_unique<FormReport>(nullptr, scenario);
        page_->resize(1100, 700);
        page_->show();
        // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        settle();
        return page_.get();
    }
    // Looked up by object name on each call, so it follows the current page and gives null if the
    // name changes in the form.
    QTreeWidget* tree() const { return page_->findChild<QTreeWidget*>("treeWidget"); }
    QTextEdit* warnings() const { return page_->findChild<QTextEdit*>("resultWarningsText"); }
    // Reads the check boxes themselves and not the page's currentKey(), so a test can compare the
    // two and notice when they drift apart. The keys come in the order of seriesMap().
    QStringList checkedKeys() const
    {
        QStringList keys;
        for (const QString& key : page_->seriesMap().keys())
            if (page_->seriesItem(key)->checkState(0) == Qt::Checked)
                keys << key;
        return keys;
    }
    /// A press and release on the item's text, or on its check box.
    void click(QTreeWidgetItem* item, bool onCheckBox)
    {
        QTreeWidget* view = tree();
        // Must come before the rectangle is taken: visualItemRect() is in viewport coordinates,
        // and the click on an item scrolled out of sight would miss the viewport.
        view->scrollToItem(item);
        const QRect rect = view->visualItemRect(item);
        QPoint point = rect.center();
        if (onCheckBox) {
            // The place of the check box depends on the style, so the style is asked for it. It
            // needs the item's rectangle, the check indicator feature and the text to lay the item
            // out as the view would.
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.rect = rect;
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = item->text(0);
            point = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
        }
        // Sent to the viewport, as that is the widget which receives the mouse events of an item
        // view and whose coordinates the point is in.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        settle(2);
    }

    // Members are destroyed in reverse order, so the fixture's files outlive the project, and the
    // project outlives the scenario and the page.
    ResultsFixture fx;
    SharedProject project;
    SharedScenario scenario;
    std::unique_ptr<FormReport> page_;
};

// ---------------------------------------------------------------- tree and checks

TEST_F(FormReportTest, TheTreeListsTheSeriesUnderTheirGroupsAndOpensOnTheCumulativeNpv)
{
    FormReport* report = page(fx.engine);
    EXPECT_EQ(report->windowTitle(), "Results Viewer");
    QTreeWidget* view = tree();
    EXPECT_TRUE(view->isHeaderHidden());
    EXPECT_EQ(view->indentation(), 12);
    ASSERT_EQ(view->topLevelItemCount(), 7);
    // The position in this list is also the group number: further down, item.group is used
    // directly as the top-level index.
    const QStringList groups{"Production", "Stock", "Grade", "Metal", "Average", "Sum", "NPV"};
    for (int g = 0; g < 7; ++g) {
        QTreeWidgetItem* group = view->topLevelItem(g);
        EXPECT_EQ(group->text(0), groups[g]);
        // Compared as a whole and not bit by bit, so any additional flag, such as the
        // user-checkable one, fails the test.
        EXPECT_EQ(group->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled) << "no check box on a group";
        EXPECT_TRUE(group->isExpanded());
    }

    // A second set of series built from the same scenario and result serves as the expected value,
    // so the tree is checked against the data and not against a fixed list.
    const ResultSeries built(scenario, scenario->getResult());
    ASSERT_EQ(report->seriesMap().size(), built.series().size());
    // Next expected child position per group. A missing entry starts at 0, so the first item of a
    // group is expected at child 0, the second at 1, even if items of different groups alternate.
    QMap<int, int> childIndex;
    for (const ResultSeries::Item& item : built.items()) {
        SCOPED_TRACE(item.key.toStdString());
        QTreeWidgetItem* node = report->seriesItem(item.key);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->parent(), view->topLevelItem(item.group));
        EXPECT_EQ(node->parent()->indexOfChild(node), childIndex[item.group]++) << "in the order of building";
        EXPECT_EQ(node->text(0), item.label);
        EXPECT_EQ(node->data(0, Qt::UserRole).toString(), item.key);
        EXPECT_TRUE(node->flags() & Qt::ItemIsUserCheckable);
    }
    EXPECT_EQ(report->currentKey(), "cumulative_npv");
    EXPECT_EQ(checkedKeys(), QStringList{"cumulative_npv"});
    const int periods = built.series()["cumulative_npv"].labels.size();
    // One row for the period labels plus one for the single series; the columns are the row label
    // plus one per period.
    EXPECT_EQ(report->tableModel()->rowCount(), 2);
    EXPECT_EQ(report->tableModel()->columnCount(), periods + 1);
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 1);
    EXPECT_EQ(QString::fromStdString(report->chart()->GetTitle()), "Cumulative NPV");

    auto* table = report->findChild<QTableView*>("tableView");
    EXPECT_EQ(table->model(), report->tableModel());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The model carries its labels in row 0 and column 0, so the view's own horizontal header
    // would add nothing.
    EXPECT_FALSE(table->horizontalHeader()->isVisible());
    // Offscreen there is no OpenGL display: a note stands in the chart's place.
    EXPECT_FALSE(FormReport::canRenderCharts());
    EXPECT_FALSE(report->renderWindow());
    ASSERT_TRUE(qobject_cast<QLabel*>(report->chartWidget()));
    EXPECT_FALSE(report->findChild<QWidget*>("vtkWidget"));
    report->setVtkWidgetVisible(false);
    // isHidden() tells whether the widget itself was hidden explicitly, whatever the state of its
    // parents, which is what the setter controls.
    EXPECT_TRUE(report->chartWidget()->isHidden());
    report->setVtkWidgetVisible(true);
    EXPECT_FALSE(report->chartWidget()->isHidden());
    oltest::saveScreenshot(report, oltest::currentTestName(), "engine");
}

TEST_F(FormReportTest, OneSeriesIsCheckedAndEveryClickTogglesItOnce)
{
    FormReport* report = page(fx.engine);
    // Series keys are put together from ids: plant 3 and variable 5 would give
    // "grade_dest_3_var_5".
    const QString grade = "grade_dest_" + num(fx.plant) + "_var_" + num(fx.cu);
    const QString stock = "stock_dest_" + num(fx.plant);

    // Checking another series unchecks the first and draws the new one.
    report->seriesItem("npv")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(report->currentKey(), "npv");
    EXPECT_EQ(checkedKeys(), QStringList{"npv"});
    EXPECT_EQ(report->tableModel()->chartData().title, "NPV");

    // A click on the checked series' text clears chart and table; the next draws again.
    click(report->seriesItem("npv"), false);
    EXPECT_TRUE(report->currentKey().isEmpty());
    EXPECT_TRUE(checkedKeys().isEmpty());
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 0);
    EXPECT_EQ(report->tableModel()->rowCount(), 0);
    EXPECT_EQ(report->tableModel()->columnCount(), 0);
    click(report->seriesItem("npv"), false);
    EXPECT_EQ(report->currentKey(), "npv");
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 1);

    // On the check box the view toggles the item itself: still once only.
    click(report->seriesItem(grade), true);
    EXPECT_EQ(checkedKeys(), QStringList{grade});
    EXPECT_EQ(report->currentKey(), grade);
    click(report->seriesItem(grade), true);
    EXPECT_TRUE(checkedKeys().isEmpty());
    // Nothing is checked at this point, so this covers checking a series from the empty state by
    // its text.
    click(report->seriesItem(stock), false);
    EXPECT_EQ(checkedKeys(), QStringList{stock});
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 3);

    // Groups carry no key: a click on one changes nothing.
    click(tree()->topLevelItem(ResultSeries::GradeGroup), false);
    EXPECT_EQ(checkedKeys(), QStringList{stock});
    // The slot called without a press toggles as a click on the text.
    tree()->setCurrentItem(report->seriesItem(stock));
    report->on_treeWidget_clicked(tree()->currentIndex());
    EXPECT_TRUE(checkedKeys().isEmpty());
}

TEST_F(FormReportTest, TheTableModelShowsPeriodsAcrossAndRowsDown)
{
    ChartTableModel model;
    // Builds a record with one label per row, "Row 1", "Row 2" and so on. The rows are moved only
    // after the loop, which still needs their number.
    auto record = [](QVector<QString> labels, QVector<QVector<double>> rows) {
        DecisionTreeChartData data;
        data.labels = std::move(labels);
        for (int r = 0; r < rows.size(); ++r)
            data.pointLabels << QVector<QString>{QStringLiteral("Row %1").arg(r + 1)};
        data.series = std::move(rows);
        return data;
    };
    struct Case {
        DecisionTreeChartData data;
        int rows, columns;
    };
    // Expected sizes are one more than the data in each direction, for the label row and the label
    // column: two labels without rows give 1 x 3, and one empty row without labels gives 2 x 1.
    // Only a record empty in both gives 0 x 0.
    const std::vector<Case> cases = {
        {DecisionTreeChartData(), 0, 0},
        {record({"1", "2"}, {}), 1, 3},
        {record({}, {{}}), 2, 1},
        {record({"1", "2"}, {{1.5, 2.5}, {3.0}}), 3, 3},
    };
    // The same model is reused, so each record must fully replace the one before. The last one
    // stays loaded for the cell checks after the loop.
    for (const Case& c : cases) {
        model.setChartData(c.data);
        EXPECT_EQ(model.rowCount(), c.rows);
        EXPECT_EQ(model.columnCount(), c.columns);
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << "a table has no children";
        EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
    }
    // The last record: labels along row 0 and column 0, values as doubles.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Period");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "2");
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "Row 2");
    // Row 1 is the first series and column 2 its second value, hence 2.5 from {1.5, 2.5}.
    EXPECT_EQ(model.data(model.index(1, 2)), QVariant(2.5));
    // Checked separately because comparing QVariants may convert between types, so equality alone
    // would not prove that a double is stored.
    EXPECT_EQ(model.data(model.index(1, 2)).userType(), QMetaType::Double);
    EXPECT_FALSE(model.data(model.index(2, 2)).isValid()) << "the short row has no second value";
    // Cell (1, 1) holds 1.5 for display; asking with another role must give nothing.
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::EditRole).isValid());
    // Row 5 is beyond the three rows, so the index is invalid and data() has to cope with it.
    EXPECT_FALSE(model.data(model.index(5, 1)).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).isValid());
}

// ---------------------------------------------------------------- chart

TEST_F(FormReportTest, TheChartIsFilledWithoutARenderWindow)
{
    FormReport* report = page(fx.engine);
    // The chart is kept when another series is checked: this pointer and the bottom axis taken
    // below are used again for the stock series.
    vtkChartXY* chart = report->chart();
    const int periods = report->seriesMap()["cumulative_npv"].labels.size();

    // Cumulative NPV: one black line of diamonds, ticks at the periods, legend centred.
    ASSERT_EQ(chart->GetNumberOfPlots(), 1);
    vtkPlot* line = chart->GetPlot(0);
    // vtkPlotLine derives from vtkPlotPoints, so a line passes both casts. The one-period case
    // below relies on this to tell bare points from a line.
    ASSERT_TRUE(vtkPlotLine::SafeDownCast(line));
    EXPECT_EQ(line->GetLabel(), "Cumulative NPV (M$)");
    EXPECT_FLOAT_EQ(line->GetWidth(), 4.0f);
    EXPECT_EQ(vtkPlotPoints::SafeDownCast(line)->GetMarkerStyle(), vtkPlotPoints::DIAMOND);
    unsigned char rgb[3];
    line->GetColor(rgb);
    EXPECT_EQ(QColor(rgb[0], rgb[1], rgb[2]), QColor(Qt::black));
    vtkTable* table = line->GetInput();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetNumberOfRows(), periods);
    EXPECT_STREQ(table->GetColumnName(0), "Periods");
    EXPECT_STREQ(table->GetColumnName(1), "Cumulative NPV (M$)");
    // The x values count from 0 while the tick labels count from 1: with three periods the points
    // lie at 0, 1 and 2 under "1", "2" and "3".
    EXPECT_FLOAT_EQ(table->GetValue(periods - 1, 0).ToFloat(), float(periods - 1));
    EXPECT_FLOAT_EQ(table->GetValue(periods - 1, 1).ToFloat(),
                    float(report->seriesMap()["cumulative_npv"].series[0].last()));
    vtkAxis* bottom = chart->GetAxis(vtkAxis::BOTTOM);
    EXPECT_EQ(bottom->GetTitle(), "Period");
    EXPECT_EQ(bottom->GetTitleProperties()->GetFontSize(), 12);
    // A fixed axis keeps the range it was given and is not rescaled to the data.
    EXPECT_EQ(bottom->GetBehavior(), vtkAxis::FIXED);
    EXPECT_DOUBLE_EQ(bottom->GetMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(bottom->GetMaximum(), double(periods - 1));
    ASSERT_EQ(bottom->GetTickPositions()->GetNumberOfTuples(), periods);
    EXPECT_EQ(bottom->GetTickLabels()->GetValue(periods - 1), std::to_string(periods));
    EXPECT_EQ(chart->GetAxis(vtkAxis::LEFT)->GetTitle(), "NPV (M$)");
    EXPECT_EQ(chart->GetAxis(vtkAxis::LEFT)->GetTitleProperties()->GetFontSize(), 12);
    EXPECT_TRUE(chart->GetShowLegend());
    EXPECT_EQ(chart->GetLegend()->GetHorizontalAlignment(), vtkChartLegend::RIGHT);
    EXPECT_EQ(chart->GetLegend()->GetVerticalAlignment(), vtkChartLegend::CENTER);
    EXPECT_EQ(chart->GetLegend()->GetLabelProperties()->GetFontSize(), 12);

    // Stock: two bars and a line; the legend at the top.
    report->seriesItem("stock_dest_" + num(fx.plant))->setCheckState(0, Qt::Checked);
    // Three and not four: the earlier line is removed before the new plots are added.
    ASSERT_EQ(chart->GetNumberOfPlots(), 3);
    EXPECT_TRUE(vtkPlotBar::SafeDownCast(chart->GetPlot(0)));
    EXPECT_TRUE(vtkPlotBar::SafeDownCast(chart->GetPlot(1)));
    EXPECT_TRUE(vtkPlotLine::SafeDownCast(chart->GetPlot(2)));
    chart->GetPlot(0)->GetColor(rgb);
    EXPECT_EQ(QColor(rgb[0], rgb[1], rgb[2]), QColor(146, 208, 80));
    EXPECT_EQ(chart->GetPlot(1)->GetLabel(), "STOCK OUT");
    EXPECT_EQ(chart->GetAxis(vtkAxis::LEFT)->GetTitle(), "Tonnage (MT)");
    // Bars are centred on their x value, so half a period is added at both ends. With three
    // periods the axis runs from -0.5 to 2.5.
    EXPECT_DOUBLE_EQ(bottom->GetMinimum(), -0.5) << "the first period's bars stay in sight";
    EXPECT_DOUBLE_EQ(bottom->GetMaximum(), periods - 0.5);
    EXPECT_EQ(chart->GetLegend()->GetVerticalAlignment(), vtkChartLegend::TOP);

    // One period: diamonds alone, in the middle, under the label "1" and not 0.
    FormReport* one = page(fx.onePeriod);
    vtkChartXY* single = one->chart();
    ASSERT_EQ(single->GetNumberOfPlots(), 1);
    EXPECT_FALSE(vtkPlotLine::SafeDownCast(single->GetPlot(0)));
    ASSERT_TRUE(vtkPlotPoints::SafeDownCast(single->GetPlot(0)));
    EXPECT_FLOAT_EQ(vtkPlotPoints::SafeDownCast(single->GetPlot(0))->GetMarkerSize(), 8.0f);
    vtkAxis* periodAxis = single->GetAxis(vtkAxis::BOTTOM);
    ASSERT_EQ(periodAxis->GetTickPositions()->GetNumberOfTuples(), 1);
    EXPECT_EQ(periodAxis->GetTickLabels()->GetValue(0), "1");
    // The only point lies at x = 0. The usual range of 0 to periods - 1 would have no width, so
    // the axis reaches one unit to each side.
    EXPECT_DOUBLE_EQ(periodAxis->GetMinimum(), -1.0);
    EXPECT_DOUBLE_EQ(periodAxis->GetMaximum(), 1.0);

    // No period: the title, no plot, and a table of one label column.
    FormReport* none = page(fx.zeroPeriods);
    EXPECT_EQ(QString::fromStdString(none->chart()->GetTitle()), "Cumulative NPV");
    EXPECT_EQ(none->chart()->GetNumberOfPlots(), 0);
    EXPECT_EQ(none->tableModel()->rowCount(), 2);
    // The label column stays although there are no periods: 0 + 1.
    EXPECT_EQ(none->tableModel()->columnCount(), 1);

    // Simulations: five lines coloured by their statistic.
    openSimulations();
    FormReport* sims = page(fx.simulations, fx.simTree);
    sims->seriesItem("npv")->setCheckState(0, Qt::Checked);
    ASSERT_EQ(sims->chart()->GetNumberOfPlots(), 5);
    // In plot order, symmetric about the black line in the middle.
    const QColor colours[5] = {Qt::red, Qt::darkGray, Qt::black, Qt::darkGray, Qt::red};
    for (int p = 0; p < 5; ++p) {
        sims->chart()->GetPlot(p)->GetColor(rgb);
        EXPECT_EQ(QColor(rgb[0], rgb[1], rgb[2]), colours[p]) << p;
    }
    // Five statistics plus the row of periods.
    EXPECT_EQ(sims->tableModel()->rowCount(), 6);
}

// ---------------------------------------------------------------- state and warnings

TEST_F(FormReportTest, AStatusOtherThanOptimisedHidesTheWarningsAndKeepsTheChart)
{
    openSimulations();
    FormReport* report = page(fx.simulations, fx.simTree);
    QTextEdit* edit = warnings();
    ASSERT_TRUE(edit->isVisible());
    // Only the signal is emitted, with no status set here, so the page's reaction to the signal's
    // argument is what gets tested.
    emit scenario->updatedStatus(ScenarioData::Optimized);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(report->hasResult());
    emit scenario->updatedStatus(ScenarioData::Ready);
    EXPECT_FALSE(edit->isVisible());
    // hasResult() turns false although the chart and table keep what they show, so it says nothing
    // about whether series are still displayed.
    EXPECT_FALSE(report->hasResult());
    EXPECT_EQ(report->currentKey(), "cumulative_npv");
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 1);
    EXPECT_EQ(report->tableModel()->rowCount(), 2);
    EXPECT_EQ(report->groupItems().at(ResultSeries::NpvGroup)->childCount(), 2) << "the series stay";
}

TEST_F(FormReportTest, WarningsGetAHeadingABoldPrefixAndScrollBeyondTwoHundredPixels)
{
    // (text, bold) of every fragment, blocks joined by line feeds.
    auto fragments = [this] {
        QList<QPair<QString, bool>> out;
        for (QTextBlock block = warnings()->document()->begin(); block.isValid(); block = block.next()) {
            if (block != warnings()->document()->begin())
                out << qMakePair(QStringLiteral("\n"), false);
            for (auto it = block.begin(); !it.atEnd(); ++it)
                out << qMakePair(it.fragment().text(), it.fragment().charFormat().fontWeight() == 75);
        }
        return out;
    };
    using F = QList<QPair<QString, bool>>;
    const QString nl = QStringLiteral("\n");
    struct Case {
        std::vector<std::string> warnings;
        F expected;
    };
    // The cases fix the heading's singular and plural and what counts as a prefix. Spaces before
    // "Warning  22:" are dropped while those inside it stay. Text without the prefix, or with it
    // in lower case, is not bold and keeps its leading space, but still counts in the heading.
    const std::vector<Case> cases = {
        {{"Warning 1: capacity not reached"}, F{{"1 warning", true}, {nl, false}, {"Warning 1:", true}, {" capacity not reached", false}}},
        {{"Warning 1: a", "  Warning  22: b"},
         F{{"2 warnings", true}, {nl, false}, {"Warning 1:", true}, {" a", false}, {nl, false}, {nl, false},
           {"Warning  22:", true}, {" b", false}}},
        {{"Correction applied: no widths", " warning 3: lower case"},
         F{{"2 warnings", true}, {nl, false}, {"Correction applied: no widths", false}, {nl, false}, {nl, false},
           {" warning 3: lower case", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warnings.front());
        // Page first, then project, and only then are the warnings changed in the fixture, so that
        // the reopened project reads the new ones.
        page_.reset();
        project->closeProject();
        fx.setWarnings(fx.onePeriod, c.warnings);
        open();
        page(fx.onePeriod);
        ASSERT_TRUE(warnings()->isVisible());
        EXPECT_EQ(fragments(), c.expected);
        // Short texts must stay below the limit, so the height follows the content and is not
        // fixed at 200.
        EXPECT_LT(warnings()->height(), 200);
    }
    oltest::saveScreenshot(page_.get(), oltest::currentTestName(), "two-warnings");

    // Many: the edit stops at 200 pixels and scrolls, from the top.
    page_.reset();
    project->closeProject();
    std::vector<std::string> many;
    // Thirty lines are far more than 200 pixels can hold, which forces the scroll bar.
    for (int i = 1; i <= 30; ++i)
        many.push_back("Warning " + std::to_string(i) + ": the plant is not filled in period " + std::to_string(i));
    fx.setWarnings(fx.onePeriod, many);
    open();
    page(fx.onePeriod);
    // Gives the height further turns of the event loop to settle before it is measured.
    settle();
    EXPECT_EQ(warnings()->height(), 200);
    EXPECT_GT(warnings()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(warnings()->verticalScrollBar()->value(), 0);
    oltest::saveScreenshot(page_.get(), oltest::currentTestName(), "many-warnings");

    // None: hidden.
    page(fx.zeroPeriods);
    EXPECT_FALSE(warnings()->isVisible());
}

TEST_F(FormReportTest, WithoutAResultThePageHasEmptyGroupsOnly)
{
    // Set up before the slot is called, so that a request to open a file would be recorded and not
    // reach the desktop.
    resultstest::OpenedFiles opened;
    FormReport* report = page(fx.draft);
    EXPECT_FALSE(report->hasResult());
    EXPECT_EQ(tree()->topLevelItemCount(), 7);
    for (QTreeWidgetItem* group : report->groupItems())
        EXPECT_EQ(group->childCount(), 0);
    EXPECT_TRUE(report->currentKey().isEmpty());
    EXPECT_EQ(report->tableModel()->rowCount(), 0);
    EXPECT_EQ(report->chart()->GetNumberOfPlots(), 0);
    EXPECT_FALSE(warnings()->isVisible());
    // Calls the slot directly, so the guard for a scenario without a result is tested in the slot
    // itself, whatever the state of the button.
    report->on_exportXlsx_clicked();
    EXPECT_TRUE(opened.paths.isEmpty());
}

// ---------------------------------------------------------------- report

TEST_F(FormReportTest, TheReportIsWrittenWhenMissingThenOpenedAndStaysInItsFolder)
{
    resultstest::OpenedFiles opened;
    FormReport* report = page(fx.onePeriod);
    auto* button = report->findChild<QPushButton*>("exportXlsx");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "View Full Report (.xlsx)");
    const QString path = QFileInfo(scenario->reportXlsxPath()).absoluteFilePath();
    // The first click only proves that the report gets written if no file is there beforehand.
    ASSERT_FALSE(QFileInfo::exists(path));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(path).isFile()) << "written by the data layer";
    EXPECT_EQ(opened.paths, QStringList{path});

    // Present now: opened as it is, not written again.
    {
        QFile mark(path);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("mark");
    }
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened.paths, (QStringList{path, path}));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // A rewritten report would have replaced the mark.
    EXPECT_EQ(again.readAll(), QByteArray("mark"));

    // A name that walks out of folders: the report stays inside the result folder.
    const QString outside = QFileInfo(scenario->getResultPath() + "/../x.xlsx").absoluteFilePath();
    scenario->rename("../x");
    const QString folder = QFileInfo(scenario->getResultPath()).absoluteFilePath();
    QTest::mouseClick(button, Qt::LeftButton);
    // Fatal, because last() below needs a non-empty list and must refer to this third click.
    ASSERT_EQ(opened.paths.size(), 3);
    // The slash keeps a sibling folder whose name merely begins the same from matching. A path
    // such as folder/../x.xlsx would still pass here, which is why the parent folder is compared
    // next.
    EXPECT_TRUE(opened.paths.last().startsWith(folder + "/")) << opened.paths.last().toStdString();
    EXPECT_EQ(QFileInfo(opened.paths.last()).absolutePath(), folder);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

}  // namespace

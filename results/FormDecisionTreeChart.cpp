// The chart pane of the decision-tree page: the VTK objects, the parameter and
// cumulative charts drawn from a chart record, the mark of the active scenario, the
// chart menu and the splitter.

#include "results/FormDecisionTree.h"

#include "ui_FormDecisionTree.h"

#include "common/WindowHelpers.h"
#include "results/DecisionTreeChartGenerator.h"
#include "results/GuardedSlot.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVTKOpenGLStereoWidget.h>
#include <QVTKOpenGLWindow.h>

#include <vtkAxis.h>
#include <vtkChart.h>
#include <vtkChartXY.h>
#include <vtkContextScene.h>
#include <vtkContextView.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIntArray.h>
#include <vtkPlot.h>
#include <vtkPlotPoints.h>
#include <vtkSmartPointer.h>
#include <vtkStringArray.h>
#include <vtkTable.h>
#include <vtkTextProperty.h>
#include <vtkTooltipItem.h>

#include <algorithm>
#include <cmath>
#include <limits>

using oldb::Id;
using results::guarded;

// Draws a chart record as VTK plots in the last pane of the splitter and marks the active scenario
// in it. showChart() keeps the record in currentChart, then buildChartTable() shows or hides the
// pane and picks the builder by the record's title. Both builders read currentChart, fill a
// vtkTable, fix the axis ranges and finish with updateChartHighlight(), which also renders.
// createChartView() has to run first, as without its chart object the pane stays hidden. The
// selected tree and scenario ids are shared with the scenario operations through
// setChartSelection(), and multiSeriesChart decides whether a point or a whole series is marked.
const QString FormDecisionTree::kCumulativeTitle = QStringLiteral("Cumulative NPV by Scenario");

// The chart exists on each platform, so records can be drawn into it without a window. The other
// three members stay null where canHostChartWidget() says no, and the QPointer also turns null
// when the widget's Qt parent deletes it first.
struct FormDecisionTree::ChartObjects {
    vtkSmartPointer<vtkChartXY> chart;
    // Only where the platform can show OpenGL windows.
    QPointer<QVTKOpenGLStereoWidget> widget;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
    vtkSmartPointer<vtkContextView> view;
};

// Defined here because ChartObjects is complete only in this source. Code that sees just the
// forward declaration can still hold the pointer.
void FormDecisionTree::ChartObjectsDeleter::operator()(ChartObjects* objects) const
{
    delete objects;
}

namespace {

// The least height on_splitter_splitterMoved() leaves a pane after a drag.
constexpr int kMinimumPaneHeight = 100;
// More than twice the size 8 of a parameter chart's own markers, so the mark stands out around the
// point it covers.
constexpr int kHighlightMarkerSize = 18;
// Out of 255, so an unmarked series keeps about a third of full opacity and stays readable behind
// the marked one.
constexpr unsigned char kFadedAlpha = 90;
// Gives the event loop time to show the page, because renderChart() does nothing for a widget that
// is not yet visible.
constexpr int kStartRenderDelayMs = 100;
/// The share of an axis's range one wheel step adds on either side.
constexpr double kWheelStep = 0.1;
const QString kRefresh = QStringLiteral("Refresh");

// A missing value becomes NaN, so a series shorter than the x values still fills its table column
// and the isfinite() counts pass over the gap.
double valueAt(const QVector<double>& values, int index)
{
    return index >= 0 && index < values.size() ? values[index] : std::numeric_limits<double>::quiet_NaN();
}

// A series without a colour of its own is drawn in opaque black.
QColor colorAt(const DecisionTreeChartData& record, int series)
{
    return series >= 0 && series < record.colors.size() ? record.colors[series] : QColor(0, 0, 0, 255);
}

// The record's label lists may be shorter than its data. Either index out of range gives the
// caller's own text for a missing label.
QString pointLabelAt(const DecisionTreeChartData& record, int series, int point, const QString& missing)
{
    if (series < 0 || series >= record.pointLabels.size())
        return missing;
    const QVector<QString>& labels = record.pointLabels[series];
    return point >= 0 && point < labels.size() ? labels[point] : missing;
}

// A series beyond the end of the flag list counts as no bar, so an empty list means lines or
// points throughout.
bool isBarSeries(const DecisionTreeChartData& record, int series)
{
    return series >= 0 && series < record.barSeries.size() && record.barSeries[series] != 0;
}

// The alpha is passed apart from the colour so that highlightSeries() can fade a plot and later
// restore the record's alpha. It must lie in 0 to 255, as the cast would wrap anything else.
void setPlotColor(vtkPlot* plot, const QColor& color, int alpha)
{
    plot->SetColor(static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
                   static_cast<unsigned char>(color.blue()), static_cast<unsigned char>(alpha));
}

// Gives one label per table row, in row order, since VTK looks the text up by point index when a
// tooltip asks for %i.
vtkSmartPointer<vtkStringArray> toolTipLabels(const DecisionTreeChartData& record, int series, int n,
                                              const QString& missing)
{
    auto labels = vtkSmartPointer<vtkStringArray>::New();
    labels->SetNumberOfValues(n);
    for (int i = 0; i < n; ++i)
        labels->SetValue(i, pointLabelAt(record, series, i, missing).toStdString());
    return labels;
}

/// A line, points or bar plot of one series; the marker kind decided by the caller.
vtkPlot* addSeriesPlot(vtkChartXY* chart, bool bar, bool line)
{
    // Bar wins over line: with both flags set the series is still a bar plot.
    return chart->AddPlot(bar ? vtkChart::BAR : (line ? vtkChart::LINE : vtkChart::POINTS));
}

// Line and point plots derive from vtkPlotPoints. For a bar plot the cast gives null and the call
// does nothing.
void styleMarkers(vtkPlot* plot, int style, float size)
{
    if (auto* points = vtkPlotPoints::SafeDownCast(plot)) {
        points->SetMarkerStyle(style);
        points->SetMarkerSize(size);
    }
}

// Sets titles and font size only. Tick positions and label orientation differ between the two
// charts and are set by the builders.
void styleAxes(vtkChartXY* chart, const DecisionTreeChartData& record)
{
    vtkAxis* bottom = chart->GetAxis(vtkAxis::BOTTOM);
    bottom->SetTitle(record.xTitle.toStdString());
    bottom->GetLabelProperties()->SetFontSize(12);
    vtkAxis* left = chart->GetAxis(vtkAxis::LEFT);
    left->SetTitle(record.yTitle.toStdString());
    left->GetLabelProperties()->SetFontSize(12);
}

}  // namespace

// ---------------------------------------------------------------- VTK objects

bool FormDecisionTree::canHostChartWidget()
{
    // VTK needs a windowing system with OpenGL; these platforms crash it.
    static const QStringList withoutOpenGlWindows{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                                  QStringLiteral("minimalegl"), QStringLiteral("eglfs"),
                                                  QStringLiteral("linuxfb"), QStringLiteral("vnc")};
    // The comparison is by the exact plugin name Qt reports, so a further platform without OpenGL
    // windows has to be added to the list.
    return !withoutOpenGlWindows.contains(QGuiApplication::platformName());
}

// Makes the chart before asking about the platform, so that chart() is usable even when no widget
// can be created.
void FormDecisionTree::createChartView()
{
    chartObjects_.reset(new ChartObjects);
    chartObjects_->chart = vtkSmartPointer<vtkChartXY>::New();
    if (!canHostChartWidget())
        return;
    // The page is the Qt parent and owns the widget. ChartObjects merely watches it.
    auto* widget = new QVTKOpenGLStereoWidget(this);
    widget->setObjectName(QStringLiteral("chartWidget"));
    ui_->vtkLayout->addWidget(widget);
    // Both this filter and the one on the embedded window are taken off again in
    // releaseChartView(); isChartWidgetObject() recognises the same two objects.
    widget->installEventFilter(this);
    // The mouse reaches the embedded OpenGL window, not its container.
    if (QVTKOpenGLWindow* window = widget->embeddedOpenGLWindow())
        window->installEventFilter(this);
    chartObjects_->widget = widget;
    // The order matters: the widget's interactor belongs to its render window, so the window is
    // set on the widget before the view asks for the interactor.
    chartObjects_->window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    widget->setRenderWindow(chartObjects_->window);
    chartObjects_->view = vtkSmartPointer<vtkContextView>::New();
    chartObjects_->view->SetRenderWindow(chartObjects_->window);
    chartObjects_->view->SetInteractor(widget->interactor());
    chartObjects_->view->GetScene()->AddItem(chartObjects_->chart);
    // With the page as context object, Qt drops the timer if the page is destroyed within the
    // delay.
    QTimer::singleShot(kStartRenderDelayMs, this, [this] { renderChart(); });
}

void FormDecisionTree::releaseChartView()
{
    // Makes a second release harmless.
    if (!chartObjects_)
        return;
    // The widget sends events while it is destroyed (its layout leaving it, say): the
    // page's filter must not see them, it would look at a half-destroyed widget.
    if (QVTKOpenGLStereoWidget* widget = chartObjects_->widget.data()) {
        widget->removeEventFilter(this);
        if (QVTKOpenGLWindow* window = widget->embeddedOpenGLWindow())
            window->removeEventFilter(this);
    }
    // The widget goes while the window, view and chart it shows still exist, and the reset then
    // lets those go. Deleting a null widget is allowed, so the case without OpenGL needs no test.
    // Afterwards chart() and chartWidget() return null.
    delete chartObjects_->widget;
    chartObjects_.reset();
}

// Null before createChartView(), after releaseChartView() and on platforms that cannot host the
// widget.
QVTKOpenGLStereoWidget* FormDecisionTree::chartWidget() const
{
    return chartObjects_ ? chartObjects_->widget.data() : nullptr;
}

// Tied to the widget being alive: without it there is nothing for the window to draw into.
vtkRenderWindow* FormDecisionTree::renderWindow() const
{
    return chartObjects_ && chartObjects_->widget ? chartObjects_->window.Get() : nullptr;
}

// Unlike chartWidget(), this is not null on a platform without OpenGL windows once
// createChartView() has run.
vtkChartXY* FormDecisionTree::chart() const
{
    return chartObjects_ ? chartObjects_->chart.Get() : nullptr;
}

// Without a widget the answer is false, even for a null watched object.
bool FormDecisionTree::isChartWidgetObject(QObject* watched) const
{
    QVTKOpenGLStereoWidget* widget = chartWidget();
    return widget && (watched == widget || watched == widget->embeddedOpenGLWindow());
}

// isVisible() is also false while a parent is hidden, so nothing is rendered for a page the user
// cannot see. The chart's plots and axes are kept up to date regardless. Render() redraws the VTK
// scene and update() asks Qt to paint it.
void FormDecisionTree::renderChart()
{
    QVTKOpenGLStereoWidget* widget = chartWidget();
    if (!widget || !widget->isVisible())
        return;
    chartObjects_->window->Render();
    widget->update();
}

void FormDecisionTree::setVtkWidgetVisible(bool visible)
{
    if (QWidget* widget = chartWidget())
        widget->setVisible(visible);
}

// ---------------------------------------------------------------- choosing the chart

void FormDecisionTree::showChart(const DecisionTreeChartData& record)
{
    // Stored before building, because the builders and the highlight methods read currentChart and
    // not the argument.
    currentChart = record;
    // buildChartTable() judges by the title alone, so a record that has a title but no series is
    // exchanged for a default one instead of opening an empty pane.
    buildChartTable(record.series.isEmpty() ? DecisionTreeChartData() : record);
}

void FormDecisionTree::showTreeChart(Id treeId)
{
    // The old selection belongs to another tree. It is dropped before drawing, and
    // activeScenario() sets the new one after this call.
    if (treeId != selectedTreeId) {
        selectedTreeId = 0;
        selectedScenarioId = 0;
    }
    showAndKeepChart(generator_->autoChart(treeId));
    simulateScrollDown();
}

void FormDecisionTree::showAndKeepChart(const DecisionTreeChartData& record)
{
    // Remembers the attribute for refreshChart() and for the menu. A record without a key leaves
    // the last attribute in place.
    if (!record.key.isEmpty())
        currentAttribute = record.key;
    showChart(record);
}

void FormDecisionTree::onAttributeSelected(const QString& attributeId)
{
    guarded("Error drawing the decision tree chart", [&] {
        const Id tree = currentTabTreeId();
        if (isInvalidId(tree))
            return;
        showAndKeepChart(generator_->chartForAttribute(attributeId, tree));
        simulateScrollDown();
    });
}

void FormDecisionTree::refreshChart()
{
    guarded("Error refreshing the decision tree chart", [&] {
        const Id tree = currentTabTreeId();
        if (isInvalidId(tree))
            return;
        // Asks the generator for the same attribute again, so values that changed since the last
        // drawing are picked up.
        showAndKeepChart(generator_->chartForAttribute(currentAttribute, tree));
    });
}

// ---------------------------------------------------------------- drawing

void FormDecisionTree::buildChartTable(const DecisionTreeChartData& record)
{
    // Opens the pane for a titled record and closes it otherwise, keeping the user's splitter
    // sizes across the two states.
    QSplitter* splitter = ui_->splitter;
    if (chart() && !record.title.isEmpty()) {
        ui_->vtkFrame->show();
        ui_->pbOptChart->show();
        // Stored sizes whose last entry is 0 would open the chart pane collapsed. Sizes {300, 0}
        // are therefore passed over in favour of {200, 200}, while {300, 150} are restored.
        const bool stored = !storedSplitterSizes.isEmpty() && storedSplitterSizes.last() > 0;
        splitter->setSizes(stored ? storedSplitterSizes : QList<int>{200, 200});
        chartShown = true;
        // The title doubles as the chart kind. A cumulative record must carry exactly this text,
        // or it is drawn as a parameter chart.
        if (record.title == kCumulativeTitle)
            buildCumulativeChart();
        else
            buildParameterChart();
        return;
    }
    // Sizes of a shown pane only: hiding twice must not lose what the user gave it.
    if (chartShown)
        storedSplitterSizes = splitter->sizes();
    ui_->vtkFrame->hide();
    ui_->pbOptChart->hide();
    // Gives the table pane the full height and the chart pane none.
    splitter->setSizes({ui_->frame->height(), 0});
    // Until the pane is shown again, neither a splitter move nor another hide overwrites the
    // stored sizes.
    chartShown = false;
}

// Draws the series over the point index, evenly spaced, with the record's labels as ticks. The x
// values only supply the number of points.
void FormDecisionTree::buildParameterChart()
{
    vtkChartXY* xy = chart();
    const DecisionTreeChartData& record = currentChart;
    multiSeriesChart = false;
    xy->ClearPlots();
    // ClearPlots() has removed the mark along with the series, so its old index would now point at
    // some other plot.
    highlightPlotIndex = -1;
    xy->SetTitle(record.title.toStdString());
    if (record.labels.isEmpty() || record.series.isEmpty()) {
        renderChart();
        return;
    }

    // Sets the number of rows for each column; a shorter series is filled up with NaN by
    // valueAt().
    const int n = record.xValues.size();
    auto table = vtkSmartPointer<vtkTable>::New();
    auto index = vtkSmartPointer<vtkIntArray>::New();
    index->SetName("Index");
    index->SetNumberOfValues(n);
    for (int i = 0; i < n; ++i)
        index->SetValue(i, i);
    // The index is column 0, which puts series k in column k + 1. The plots below rely on this.
    table->AddColumn(index);
    for (int k = 0; k < record.series.size(); ++k) {
        auto values = vtkSmartPointer<vtkFloatArray>::New();
        values->SetName(QStringLiteral("Serie_%1").arg(k).toStdString().c_str());
        values->SetNumberOfValues(n);
        for (int i = 0; i < n; ++i)
            values->SetValue(i, float(valueAt(record.series[k], i)));
        table->AddColumn(values);
    }

    for (int k = 0; k < record.series.size(); ++k) {
        // A line needs two finite values. The series {NaN, 4, NaN} counts 1 and becomes a single
        // diamond, while {1, 2, NaN} counts 2 and becomes a line with circles.
        int finite = 0;
        for (int i = 0; i < n; ++i)
            if (std::isfinite(valueAt(record.series[k], i)))
                ++finite;
        const bool bar = isBarSeries(record, k);
        vtkPlot* plot = addSeriesPlot(xy, bar, finite >= 2);
        plot->SetInputData(table, 0, k + 1);
        if (!bar) {
            if (finite >= 2)
                plot->SetWidth(2.0f);
            styleMarkers(plot, finite >= 2 ? vtkPlotPoints::CIRCLE : vtkPlotPoints::DIAMOND, 8.0f);
        }
        const QColor color = colorAt(record, k);
        setPlotColor(plot, color, color.alpha());
        // Supplies the %i of the tooltip format below; %y is the point's value.
        plot->SetIndexedLabels(toolTipLabels(record, k, n, QStringLiteral("Unknown")));
        plot->SetTooltipLabelFormat("%i: %y");
    }

    vtkAxis* bottom = xy->GetAxis(vtkAxis::BOTTOM);
    auto positions = vtkSmartPointer<vtkDoubleArray>::New();
    auto ticks = vtkSmartPointer<vtkStringArray>::New();
    for (int i = 0; i < n; ++i) {
        positions->InsertNextValue(i);
        // A missing label still adds an empty text, which keeps the ticks as many as the
        // positions.
        ticks->InsertNextValue(i < record.labels.size() ? record.labels[i].toStdString() : std::string());
    }
    bottom->SetCustomTickPositions(positions, ticks);
    // From nine labels on they are slanted to take less width; eight are still written level.
    bottom->GetLabelProperties()->SetOrientation(n >= 9 ? 45.0 : 0.0);
    styleAxes(xy, record);

    xy->SetShowLegend(false);
    xy->SetTooltip(vtkSmartPointer<vtkTooltipItem>::New());
    xy->Modified();
    // The axes are fitted before the mark is added, so that the range comes from the series alone.
    fitAxesWithMargin();
    updateChartHighlight();
}

// Draws each series over the record's real x values, so points may be unevenly spaced and VTK
// chooses the ticks.
void FormDecisionTree::buildCumulativeChart()
{
    vtkChartXY* xy = chart();
    const DecisionTreeChartData& record = currentChart;
    if (!xy || record.labels.isEmpty() || record.series.isEmpty())
        return;
    multiSeriesChart = true;
    xy->ClearPlots();
    highlightPlotIndex = -1;
    xy->SetTitle(record.title.toStdString());

    const int n = record.xValues.size();
    auto table = vtkSmartPointer<vtkTable>::New();
    auto years = vtkSmartPointer<vtkDoubleArray>::New();
    years->SetName("Values");
    years->SetNumberOfValues(n);
    for (int i = 0; i < n; ++i)
        years->SetValue(i, record.xValues[i]);
    // Column 0 again holds x, so series j is read from column j + 1.
    table->AddColumn(years);
    for (int j = 0; j < record.series.size(); ++j) {
        auto values = vtkSmartPointer<vtkDoubleArray>::New();
        values->SetName(QStringLiteral("Serie %1").arg(j + 1).toStdString().c_str());
        values->SetNumberOfValues(n);
        for (int i = 0; i < n; ++i)
            values->SetValue(i, valueAt(record.series[j], i));
        table->AddColumn(values);
    }

    for (int j = 0; j < record.series.size(); ++j) {
        const bool bar = isBarSeries(record, j);
        // Here x is data too, so a point counts only when both its coordinates are finite.
        const int finite = countFinitePairs(record.xValues, record.series[j], n);
        vtkPlot* plot = addSeriesPlot(xy, bar, finite > 1);
        plot->SetInputData(table, 0, j + 1);
        if (!bar) {
            if (finite > 1) {
                // These widths and sizes are the unmarked look that highlightSeries() restores;
                // change them in both places.
                plot->SetWidth(3.0f);
                styleMarkers(plot, vtkPlotPoints::CIRCLE, 6.0f);
            } else {
                styleMarkers(plot, vtkPlotPoints::DIAMOND, 8.0f);
            }
        }
        plot->SetIndexedLabels(toolTipLabels(record, j, n, QStringLiteral("<Unknown>")));
        plot->SetTooltipLabelFormat("%i: %y");
        const QColor color = colorAt(record, j);
        setPlotColor(plot, color, color.alpha());
    }

    vtkAxis* bottom = xy->GetAxis(vtkAxis::BOTTOM);
    // The same chart object may still carry a parameter chart's ticks and slanted labels. Null
    // arrays return the axis to automatic ticks, and the next line levels the labels.
    bottom->SetCustomTickPositions(nullptr, nullptr);
    bottom->GetLabelProperties()->SetOrientation(0.0);
    styleAxes(xy, record);

    xy->SetShowLegend(false);
    xy->Modified();
    fitAxesWithMargin();
    updateChartHighlight();
}

// With xs {1, 2, 3}, ys {5, NaN} and count 3 the result is 1: the second pair holds a NaN and the
// third has no y value.
int FormDecisionTree::countFinitePairs(const QVector<double>& xs, const QVector<double>& ys, int count)
{
    int finite = 0;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(valueAt(xs, i)) && std::isfinite(valueAt(ys, i)))
            ++finite;
    return finite;
}

// ---------------------------------------------------------------- the active scenario's mark

void FormDecisionTree::setChartSelection(Id treeId, Id scnId)
{
    // The two ids are meaningful only as a pair, so one invalid id clears both.
    if (isInvalidId(treeId) || isInvalidId(scnId)) {
        treeId = 0;
        scnId = 0;
    }
    selectedTreeId = treeId;
    selectedScenarioId = scnId;
    updateChartHighlight();
}

// Works out which scenario may be marked now and passes 0 when there is none, which makes the
// highlight methods remove an old mark.
void FormDecisionTree::updateChartHighlight()
{
    Id scenario = 0;
    QString label;
    const Id tree = currentTabTreeId();
    // The selection counts only while its own tree is in the current tab and the scenario still
    // exists in the project.
    if (project_ && !isInvalidId(tree) && tree == selectedTreeId && !isInvalidId(selectedScenarioId)) {
        if (SharedScenario shown = project_->getScenario(tree, selectedScenarioId)) {
            scenario = selectedScenarioId;
            // Scenario 7 named "pit_a" is labelled "7 pit a".
            label = QStringLiteral("%1 %2").arg(scenario).arg(shown->getName().replace(QLatin1Char('_'), QLatin1Char(' ')));
        }
    }
    if (multiSeriesChart)
        highlightSeries(scenario);
    else
        highlightPoint(scenario, label);
}

// The mark is an extra plot of one point on top of the series. It is removed and built anew on
// each call, never moved.
void FormDecisionTree::highlightPoint(Id scnId, const QString& label)
{
    vtkChartXY* xy = chart();
    if (!xy)
        return;
    if (highlightPlotIndex >= 0 && highlightPlotIndex < xy->GetNumberOfPlots())
        xy->RemovePlot(highlightPlotIndex);
    highlightPlotIndex = -1;
    // The old mark is already gone here, so a render is still needed to make that visible.
    if (isInvalidId(scnId)) {
        renderChart();
        return;
    }
    const DecisionTreeChartData& record = currentChart;
    // Counted after the old mark was removed, so 1 means a single series. With several series the
    // point would be ambiguous and none is marked.
    if (xy->GetNumberOfPlots() == 1 && !record.pointScenarioIds.isEmpty()) {
        // The position in the id list is the row in the table. For ids {4, 9, 12} and scenario 9
        // the point is 1, which gives x = 1 and y = the second value of the series.
        const int point = record.pointScenarioIds.first().indexOf(int(scnId));
        vtkTable* input = xy->GetPlot(0)->GetInput();
        if (point >= 0 && input && point < input->GetNumberOfRows()) {
            vtkPlot* mark = xy->AddPlot(vtkChart::POINTS);
            // AddPlot() appends, so the mark is the last plot; its index is kept for the next
            // removal.
            highlightPlotIndex = int(xy->GetNumberOfPlots()) - 1;
            styleMarkers(mark, vtkPlotPoints::CIRCLE, float(kHighlightMarkerSize));
            mark->SetColor(255, 0, 0, 255);
            auto table = vtkSmartPointer<vtkTable>::New();
            auto x = vtkSmartPointer<vtkDoubleArray>::New();
            x->SetName("Xh");
            // The x column of a parameter chart is the point's index position.
            x->InsertNextValue(point);
            auto y = vtkSmartPointer<vtkDoubleArray>::New();
            // A plot without labels of its own is named by its y column, so the scenario's text
            // goes there.
            y->SetName(label.toStdString().c_str());
            y->InsertNextValue(valueAt(record.series.first(), point));
            table->AddColumn(x);
            table->AddColumn(y);
            mark->SetInputData(table, 0, 1);
        }
    }
    renderChart();
}

// Marks by restyling and adds no plot. Each call sets the look of each series again, so passing an
// invalid id undoes an earlier mark.
void FormDecisionTree::highlightSeries(Id scnId)
{
    vtkChartXY* xy = chart();
    if (!xy)
        return;
    const DecisionTreeChartData& record = currentChart;
    // The first series that holds the scenario is marked; -1 means none.
    int marked = -1;
    if (!isInvalidId(scnId))
        for (int s = 0; s < record.pointScenarioIds.size() && marked < 0; ++s)
            if (record.pointScenarioIds[s].contains(int(scnId)))
                marked = s;
    const int n = record.xValues.size();
    // Record and chart can differ in length: a record without series replaces currentChart while
    // the hidden chart keeps its old plots.
    const int plots = qMin(record.series.size(), int(xy->GetNumberOfPlots()));
    for (int i = 0; i < plots; ++i) {
        vtkPlot* plot = xy->GetPlot(i);
        const QColor color = colorAt(record, i);
        // With series 2 of four marked, series 0, 1 and 3 fade to alpha 90. With none marked they
        // all get the record's alpha back.
        setPlotColor(plot, color, marked >= 0 && i != marked ? kFadedAlpha : color.alpha());
        const int finite = countFinitePairs(record.xValues, record.series[i], n);
        if (finite > 1)
            plot->SetWidth(i == marked ? 5.0f : 3.0f);
        auto* points = vtkPlotPoints::SafeDownCast(plot);
        // Bar plots give null here, and a plot set to show no markers is left alone.
        if (points && points->GetMarkerStyle() != vtkPlotPoints::NONE)
            points->SetMarkerSize(i == marked ? 10.0f : (finite >= 2 ? 6.0f : 8.0f));
    }
    renderChart();
}

// ---------------------------------------------------------------- menu, wheel, splitter

QMenu* FormDecisionTree::buildChartMenu()
{
    // Built afresh for each opening so that it reflects currentAttribute. The caller deletes it.
    QMenu* menu = generator_->buildAttributeMenu(currentAttribute);
    menu->addSeparator();
    connect(menu->addAction(kRefresh), &QAction::triggered, this, &FormDecisionTree::refreshChart);
    return menu;
}

void FormDecisionTree::onSelectParamClicked()
{
    QMenu* menu = buildChartMenu();
    // exec() returns once the menu is closed, so deleting it on the next line is in order.
    menu->exec(ui_->pbOptChart->mapToGlobal(ui_->pbOptChart->rect().bottomLeft()));
    delete menu;
}

// Returns true when the event has been dealt with here. Other buttons and event types give false
// and are left to the chart.
bool FormDecisionTree::handleChartMouse(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // Compared with the release in global coordinates. A shift of (1, 1) adds up to 2 and is a
        // click; (2, 1) adds up to 3 and is a drag.
        rightPressPosition_ = mouse->globalPos();
        return true;
    }
    // A right drag pans nothing and opens nothing; a right click opens the chart menu.
    if ((mouse->globalPos() - rightPressPosition_).manhattanLength() < 3) {
        QMenu* menu = buildChartMenu();
        menu->exec(mouse->globalPos());
        delete menu;
    }
    return true;
}

void FormDecisionTree::fitAxesWithMargin()
{
    vtkChartXY* xy = chart();
    if (!xy)
        return;
    // The data's own bounds: the axes' automatic ranges depend on a layout that an
    // undrawn chart does not have.
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (vtkIdType i = 0; i < xy->GetNumberOfPlots(); ++i) {
        vtkPlot* plot = xy->GetPlot(i);
        // The bounds come from the plot's prepared points, so it must be updated before it is
        // asked.
        plot->Update();
        double b[4] = {0, 0, 0, 0};
        plot->GetBounds(b);
        // Each direction is tested on its own: a plot without usable y bounds can still widen the
        // x range.
        if (std::isfinite(b[0]) && std::isfinite(b[1]) && b[0] <= b[1]) {
            x0 = std::min(x0, b[0]);
            x1 = std::max(x1, b[1]);
        }
        if (std::isfinite(b[2]) && std::isfinite(b[3]) && b[2] <= b[3]) {
            y0 = std::min(y0, b[2]);
            y1 = std::max(y1, b[3]);
        }
    }
    const struct {
        int axis;
        double low, high;
    } ranges[] = {{vtkAxis::BOTTOM, x0, x1}, {vtkAxis::LEFT, y0, y1}};
    for (const auto& r : ranges) {
        vtkAxis* axis = xy->GetAxis(r.axis);
        // With no usable plot the limits are still +infinity and -infinity. The test fails and the
        // axis stays automatic.
        if (!(r.low <= r.high)) {
            axis->SetBehavior(vtkAxis::AUTO);
            continue;
        }
        // A range of 0 to 50 gives a step of 5 and an axis from -5 to 55. A single value has no
        // range: 200 gives 20 and an axis from 180 to 220, and 0 falls back to 1 and gives -1 to
        // 1.
        double step = (r.high - r.low) * kWheelStep;
        if (!(step > 0.0))
            step = std::max(1.0, std::abs(r.low) * kWheelStep);
        // Fixed: adding or removing the mark must not fit the axes to the data again.
        axis->SetBehavior(vtkAxis::FIXED);
        axis->SetRange(r.low - step, r.high + step);
    }
    xy->RecalculateBounds();
}

void FormDecisionTree::simulateScrollDown()
{
    // One wheel step out, as the chart takes a wheel: a tenth of each axis's range more
    // on either side, so that points on the edges show whole. Applied to the axes
    // themselves and from the data's bounds: a wheel event sent before the chart's first
    // paint is lost, and so is one before the mark is added.
    fitAxesWithMargin();
    renderChart();
}

void FormDecisionTree::on_splitter_splitterMoved(int, int)
{
    // Sizes of a closed chart pane are not worth keeping.
    if (!chartShown)
        return;
    QList<int> sizes = ui_->splitter->sizes();
    bool raised = false;
    // Sizes {350, 50} become {350, 100}; QSplitter then scales them to the space it has.
    // setSizes() emits no splitterMoved, so this slot is not entered again.
    for (int& size : sizes) {
        if (size < kMinimumPaneHeight) {
            size = kMinimumPaneHeight;
            raised = true;
        }
    }
    if (raised)
        ui_->splitter->setSizes(sizes);
    else
        storedSplitterSizes = sizes;
}

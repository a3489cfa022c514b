/*
 * Turns the NPVs of a project's scenarios into the values a QML chart reads as constant
 * properties. The constructor fills them through updateRangesDataSet(), which runs build() and
 * keeps its exceptions from getting out. build() resets the ranges and then adds one line per
 * decision tree, with a point for each scenario whose NPV is above zero.
 */
#include "results/DashboardChart.h"

#include "data/ScenarioData.h"
#include "results/ChartDataSets.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <exception>

DashboardChart::DashboardChart(QObject* parent, SharedProject project)
    : QObject(parent)
    , project_(std::move(project))
    , gradient_(chartdata::lineGradient())
    , chartType_(QStringLiteral("line"))
    , xLabel_(QStringLiteral("Scenario"))
    , yLabel_(QStringLiteral("NPV"))
    , title_(QStringLiteral("NPV per Scenario"))
    , positionLegend_(QStringLiteral("top"))
{
    updateRangesDataSet();
}

double DashboardChart::npvOf(ScenarioData* scenario)
{
    // A result's NPV is known only once the result was loaded.
    if (!std::isfinite(scenario->reportNpv()) && scenario->hasResult())
        scenario->reportFile();
    return scenario->reportNpv();
}

void DashboardChart::updateRangesDataSet()
{
    // A failed read leaves the datasets made so far rather than reaching the event loop.
    try {
        build();
    } catch (const std::exception& e) {
        qWarning() << "Error read dashboard chart:" << e.what();
    } catch (...) {
        qWarning() << "Error read dashboard chart: unknown error.";
    }
}

void DashboardChart::build()
{
    maxY_ = 0.0;
    maxX_ = 0.0;
    // Each list begins with a 0 that belongs to no scenario, so n plotted points give n + 1
    // entries.
    xValueIndices_ = {0};
    yValueIndices_ = {0};
    rangesDataSet_ = chartdata::toText(QJsonArray());
    if (!project_)
        return;
    QJsonArray dataSets;
    const QList<oldb::Id> trees = project_->getTreeIds();
    int k = 0;
    for (int i = 0; i < trees.size(); ++i) {
        const oldb::Id treeId = trees.at(i);
        QJsonArray points;
        for (oldb::Id scenarioId : project_->getScenarioIds(treeId)) {
            SharedScenario scenario = project_->getScenario(treeId, scenarioId);
            if (!scenario)
                continue;
            const double npv = npvOf(scenario.data());
            // Also skips scenarios without a result (minus infinity) and NaN.
            if (!(npv > 0.0))
                continue;
            points.append(chartdata::point(scenario->getName(), npv));
            yValueIndices_.append(npv);
            maxY_ = std::max(maxY_, npv);
            // k runs on across the trees: if the first tree plots 2 points, the second one's begin
            // at 2. Skipped scenarios use up no index, and maxX_ ends as the number of points less
            // one.
            xValueIndices_.append(k);
            maxX_ = std::max(maxX_, double(k));
            ++k;
        }
        const QColor color = gradient_.colorAt(chartdata::rampPosition(i, trees.size()));
        dataSets.append(chartdata::lineDataSet(points, project_->getTreeName(treeId), color));
        // Stored after every tree, so an exception in a later tree still leaves the lines finished
        // before it.
        rangesDataSet_ = chartdata::toText(dataSets);
    }
}

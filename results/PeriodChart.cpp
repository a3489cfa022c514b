/*
 * Turns a scenario's period ranges into the lines, axis values and maxima of a chart of elapsed
 * years. The object reads the ranges as texts, on construction and again on each change signal,
 * and hands them to compute, which walks them in order. The elapsed years and the period count
 * carry over from range to range, so each line begins at the height where the one before ended.
 * The data sets are then stored as text for the page to read.
 */
#include "results/PeriodChart.h"

#include "data/ConstraintsRanges.h"
#include "oldb/Types.h"
#include "results/ChartDataSets.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace periodchart {

namespace {

// Compared with the untrimmed To text, so it has to match exactly what the ranges return for an
// open end.
const QString kEnd = QStringLiteral("<end>");

/// Appends to both value lists and raises the maxima as one period is drawn.
struct Builder {
    // A reference to the caller's values, which must outlive the builder.
    Values& values;
    double elapsed = 0.0;
    qlonglong periods = 0;

    /// The engine plans no further: a range's end may lie far beyond.
    bool full() const { return periods >= qlonglong(oldb::MAX_PERIODS); }

    // The years are added before the point is made, so a period's point shows the time at its end.
    void period(qlonglong p, double timeframe, QJsonArray& points)
    {
        ++periods;
        values.xValueIndices.append(p);
        values.maxX = std::max(values.maxX, double(p));
        elapsed += timeframe;
        points.append(chartdata::point(double(p), elapsed));
        values.yValueIndices.append(elapsed);
        values.maxY = std::max(values.maxY, elapsed);
    }
};

}  // namespace

Values compute(const QVector<RangeTexts>& ranges, const ColorGradient& gradient)
{
    Values values;
    // Both axes begin at 0, the origin from which a first range starting at period 1 is drawn.
    values.xValueIndices.append(0);
    values.yValueIndices.append(0);
    Builder build{values};
    const int n = ranges.size();
    for (int i = 0; i < n && !build.full(); ++i) {
        const RangeTexts& range = ranges.at(i);
        bool ok = false;
        const qlonglong from = range.from.trimmed().toLongLong(&ok);
        // Each break in this loop also drops the ranges that follow, as their starting height
        // would be unknown.
        if (range.from.isEmpty() || !ok)
            break;
        if (range.to.isEmpty())
            break;
        const double timeframe = range.timeframe.trimmed().toDouble(&ok);
        if (!ok)
            break;

        QJsonArray points;
        const qlonglong to = range.to.trimmed().toLongLong(&ok);
        if (ok) {
            if (to <= 0)
                break;
            // From 1 to 3 at 0.5 gives (0, 0), (1, 0.5), (2, 1), (3, 1.5); a next range from 4 at
            // 1 starts at (3, 1.5) and goes on to (4, 2.5). A To below From leaves just the
            // starting point.
            points.append(chartdata::point(double(from - 1), build.elapsed));
            for (qlonglong p = from; p <= to && !build.full(); ++p)
                build.period(p, timeframe, points);
        } else if (range.to == kEnd) {
            // From 4 at 1 year with 1.5 elapsed: periods 4 and 5 reach 2.5 and 3.5, the gap counts
            // as 4.5 and the end mark stands at 5.5.
            points.append(chartdata::point(double(from - 1), build.elapsed));
            build.period(from, timeframe, points);
            build.period(from + 1, timeframe, points);
            // The open end: a gap of one period, then the end mark.
            values.xValueIndices.append(QStringLiteral("..."));
            build.elapsed += timeframe;
            values.yValueIndices.append(QStringLiteral("..."));
            values.xValueIndices.append(QStringLiteral("end"));
            // The two drawn periods, the gap and the end mark take the places from to from + 3.
            values.maxX = std::max(values.maxX, double(from + 3));
            build.elapsed += timeframe;
            points.append(chartdata::point(QStringLiteral("end"), build.elapsed));
            values.yValueIndices.append(QStringLiteral("end"));
            values.maxY = std::max(values.maxY, build.elapsed);
        } else {
            break;
        }
        // The colour depends on the range's place among all ranges given, including those that get
        // no line.
        const QColor color = gradient.colorAt(chartdata::rampPosition(i, n));
        values.dataSets.append(chartdata::lineDataSet(points, QStringLiteral("Range %1").arg(i + 1), color));
    }
    // Built upwards from 0, published from the top down: 0, 0.5, 1 becomes 1, 0.5, 0.
    std::reverse(values.yValueIndices.begin(), values.yValueIndices.end());
    return values;
}

}  // namespace periodchart

PeriodChart::PeriodChart(QObject* parent, SharedScenario scenario)
    : QObject(parent)
    , scenario_(std::move(scenario))
    , gradient_(chartdata::lineGradient())
    , chartType_(QStringLiteral("line"))
    , xLabel_(QStringLiteral("Period"))
    , yLabel_(QStringLiteral("Elapsed time (years)"))
    , title_(QStringLiteral("Elapsed Time per Period"))
    , positionLegend_(QStringLiteral("top"))
{
    if (scenario_) {
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, this, &PeriodChart::updateRangesDataSet);
    }
    // The first build is made here, since the signal comes only with later changes. Without a
    // scenario or ranges it gives an empty chart.
    updateRangesDataSet();
}

QVector<periodchart::RangeTexts> PeriodChart::readRanges() const
{
    QVector<periodchart::RangeTexts> texts;
    QSharedPointer<ConstraintsRanges> ranges = scenario_ ? scenario_->getRanges() : nullptr;
    if (!ranges)
        return texts;
    const int rows = ranges->rowCount();
    // The column comes first in getText: 0, 1 and 2 fill From, To and Timeframe in the struct's
    // order.
    for (int row = 0; row < rows; ++row)
        texts.append({ranges->getText(0, row), ranges->getText(1, row), ranges->getText(2, row)});
    return texts;
}

void PeriodChart::updateRangesDataSet()
{
    // Called from the ranges' signal: a failed read leaves an empty chart rather than
    // reaching the event loop.
    QVector<periodchart::RangeTexts> texts;
    try {
        texts = readRanges();
    } catch (const std::exception& e) {
        qWarning() << "Error read period ranges:" << e.what();
        texts.clear();
    } catch (...) {
        qWarning() << "Error read period ranges: unknown error.";
        texts.clear();
    }
    // With no texts this leaves only the 0 on each axis, maxima of 0 and no lines, so nothing of
    // the former chart remains.
    values_ = periodchart::compute(texts, gradient_);
    rangesDataSet_ = chartdata::toText(values_.dataSets);
}

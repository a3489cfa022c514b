/*
 * Tells whether a chart record is wholly unset, and gives the number by which each kind of result
 * series is scaled for display.
 */
#include "results/DecisionTreeChartData.h"

bool DecisionTreeChartData::isEmpty() const
{
    return key.isEmpty() && title.isEmpty() && labels.isEmpty() && xValues.isEmpty() && series.isEmpty()
           && pointLabels.isEmpty() && pointScenarioIds.isEmpty() && barSeries.isEmpty() && colors.isEmpty()
           && xTitle.isEmpty() && yTitle.isEmpty();
}

namespace ResultSeriesKind {

QVector<QString> all()
{
    return {Npv, CumulativeNpv, Production, Stock, Metal, Grade, Average, Sum};
}

// A stored stock of 2500000 becomes 2.5, and so does a metal value of 2500.
double divisor(const QString& kind)
{
    if (kind == Npv || kind == CumulativeNpv || kind == Production || kind == Stock)
        return 1000000.0;
    if (kind == Metal)
        return 1000.0;
    return 1.0;
}

}  // namespace ResultSeriesKind

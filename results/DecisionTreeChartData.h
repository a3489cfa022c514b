#pragma once
// The one chart record of the program: the decision-tree page draws the charts across
// scenarios from it, and the report page fills one per result series.

#include <QColor>
#include <QString>
#include <QVector>

/// A plain value record, copied freely. The default record is the empty record: every
/// field empty, nothing to draw. In the records the chart generator builds, the
/// per-series vectors (`series`, `pointLabels`, `pointScenarioIds`, `barSeries`,
/// `colors`) have one entry per series and every series one value per x position.
struct DecisionTreeChartData {
    /// Attribute id of the chart ("npv" for the cumulative NPV chart).
    QString key;
    /// "Cumulative NPV by Scenario" is drawn as lines over `xValues`, any other title at
    /// evenly spaced positions labelled with `labels`; an empty title is not drawn.
    QString title;
    /// Tick label of each x position.
    QVector<QString> labels;
    /// One value per x position, as many as `labels`.
    QVector<double> xValues;
    /// Per series the y value at each x position; NaN where the series has none.
    QVector<QVector<double>> series;
    /// Per series a label per point (the scenario's name); the report page stores one
    /// entry per series, the series' name.
    QVector<QVector<QString>> pointLabels;
    /// Per series the scenario id of each point.
    QVector<QVector<int>> pointScenarioIds;
    /// Per series: nonzero draws bars, zero a line (points below two finite values).
    QVector<int> barSeries;
    QVector<QColor> colors;
    QString xTitle;
    QString yTitle;

    /// True for the empty record (nothing set at all).
    bool isEmpty() const;
};

/// The words the report page tags its result series with; each decides the divisor of
/// the stored per-period values.
namespace ResultSeriesKind {
inline const QString Npv = QStringLiteral("npv");
inline const QString CumulativeNpv = QStringLiteral("cumulative_npv");
inline const QString Production = QStringLiteral("production");
inline const QString Stock = QStringLiteral("stock");
inline const QString Metal = QStringLiteral("metal");
inline const QString Grade = QStringLiteral("grade");
inline const QString Average = QStringLiteral("average");
inline const QString Sum = QStringLiteral("sum");

/// The eight words in the order above.
QVector<QString> all();
/// What the stored values are divided by before they are shown: one million for money
/// and tonnes, one thousand for metal, 1 for grades, averages, sums and unknown words.
double divisor(const QString& kind);
}  // namespace ResultSeriesKind

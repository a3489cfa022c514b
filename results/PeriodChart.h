#pragma once
// The chart object of a scenario's period ranges on the QML chart page: elapsed years
// against periods, one line per range.

#include "common/ColorGradient.h"
#include "data/ScenarioData.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace periodchart {

/// The three texts of one range that the chart reads (From, To, Timeframe), as the
/// period-range back-end shows them.
struct RangeTexts {
    QString from;
    QString to;
    QString timeframe;
};

/// What the chart publishes besides its fixed texts.
struct Values {
    double maxX = 0.0;
    double maxY = 0.0;
    QVariantList xValueIndices;
    QVariantList yValueIndices;
    QJsonArray dataSets;
};

/// Each range's line starts at the period before its From at the years elapsed so far
/// and rises by its timeframe per period; an open last range ("<end>") is drawn for two
/// periods, a gap "..." and an "end" mark. A range with an unreadable From, To or
/// timeframe, or a To of 0 or below, ends the chart: it and the ranges after it get no line.
/// The chart ends after the engine's limit of periods (oldb::MAX_PERIODS), however far
/// the ranges reach.
Values compute(const QVector<RangeTexts>& ranges, const ColorGradient& gradient);

}  // namespace periodchart

/// Rebuilt on construction and whenever the scenario's ranges change; the page reads
/// the properties when it is loaded, so a host reloads the page to show a change.
/// GUI thread only.
class PeriodChart : public QObject {
    Q_OBJECT
    Q_PROPERTY(double minY READ minY CONSTANT)
    Q_PROPERTY(double maxY READ maxY CONSTANT)
    Q_PROPERTY(double minX READ minX CONSTANT)
    Q_PROPERTY(double maxX READ maxX CONSTANT)
    Q_PROPERTY(QVariant chartType READ chartType CONSTANT)
    Q_PROPERTY(QVariant xLabel READ xLabel CONSTANT)
    Q_PROPERTY(QVariant yLabel READ yLabel CONSTANT)
    Q_PROPERTY(QVariant title READ title CONSTANT)
    Q_PROPERTY(QVariant positionLegend READ positionLegend CONSTANT)
    Q_PROPERTY(QVariantList xValueIndices READ xValueIndices CONSTANT)
    Q_PROPERTY(QVariantList yValueIndices READ yValueIndices CONSTANT)
    Q_PROPERTY(QByteArray rangesDataSet READ rangesDataSet CONSTANT)
public:
    PeriodChart(QObject* parent, SharedScenario scenario);

    double minY() const { return minY_; }
    double maxY() const { return values_.maxY; }
    double minX() const { return minX_; }
    double maxX() const { return values_.maxX; }
    QVariant chartType() const { return chartType_; }
    QVariant xLabel() const { return xLabel_; }
    QVariant yLabel() const { return yLabel_; }
    QVariant title() const { return title_; }
    QVariant positionLegend() const { return positionLegend_; }
    QVariantList xValueIndices() const { return values_.xValueIndices; }
    QVariantList yValueIndices() const { return values_.yValueIndices; }
    QByteArray rangesDataSet() const { return rangesDataSet_; }

public slots:
    void updateRangesDataSet();

private:
    QVector<periodchart::RangeTexts> readRanges() const;

    SharedScenario scenario_;
    ColorGradient gradient_;
    double minY_ = 0.0;
    double minX_ = 0.0;
    QVariant chartType_;
    QVariant xLabel_;
    QVariant yLabel_;
    QVariant title_;
    QVariant positionLegend_;
    periodchart::Values values_;
    QByteArray rangesDataSet_;
};

#pragma once
// The chart object of the dashboard on the QML chart page: the NPV of every scenario
// with a positive NPV, one line per decision tree.

#include "common/ColorGradient.h"
#include "data/ProjectData.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>
#include <QVariantList>

/// Computed once, on construction; the dashboard makes a new object to show changes.
/// GUI thread only.
class DashboardChart : public QObject {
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
    DashboardChart(QObject* parent, SharedProject project);

    double minY() const { return minY_; }
    double maxY() const { return maxY_; }
    double minX() const { return minX_; }
    double maxX() const { return maxX_; }
    QVariant chartType() const { return chartType_; }
    QVariant xLabel() const { return xLabel_; }
    QVariant yLabel() const { return yLabel_; }
    QVariant title() const { return title_; }
    QVariant positionLegend() const { return positionLegend_; }
    QVariantList xValueIndices() const { return xValueIndices_; }
    QVariantList yValueIndices() const { return yValueIndices_; }
    QByteArray rangesDataSet() const { return rangesDataSet_; }

public slots:
    void updateRangesDataSet();

private:
    void build();
    /// The scenario's NPV in millions; its result is loaded when not yet read.
    static double npvOf(ScenarioData* scenario);

    SharedProject project_;
    ColorGradient gradient_;
    double minY_ = 0.0;
    double maxY_ = 0.0;
    double minX_ = 0.0;
    double maxX_ = 0.0;
    QVariant chartType_;
    QVariant xLabel_;
    QVariant yLabel_;
    QVariant title_;
    QVariant positionLegend_;
    QVariantList xValueIndices_;
    QVariantList yValueIndices_;
    QByteArray rangesDataSet_;
};

#pragma once
// What the chart objects published to the QML chart page share: the colour ramp of
// their lines and the dataset objects the page's line chart reads.

#include "common/ColorGradient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace chartdata {

/// Blue, cyan, green, yellow, red: the ramp the lines of one chart are coloured from.
ColorGradient lineGradient();

/// Where line `index` of `count` sits on the ramp: evenly from 0 to 1, and 0.01 for a
/// single line.
double rampPosition(int index, int count);

/// One line of the chart: its points ({"x", "y"} objects), label and colour, unfilled
/// and drawn without point marks or smoothing.
QJsonObject lineDataSet(const QJsonArray& points, const QString& label, const QColor& color);

/// A point of a line.
QJsonObject point(const QJsonValue& x, double y);

/// The datasets as the page reads them: indented JSON text.
QByteArray toText(const QJsonArray& dataSets);

}  // namespace chartdata

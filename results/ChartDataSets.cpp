/*
 * Builds chart lines as JSON and picks places on a colour ramp for them. Objects from point() are
 * gathered in the array that lineDataSet() wraps with a label and colour, and toText() writes an
 * array of such datasets as text. No state is kept between calls.
 */
#include "results/ChartDataSets.h"

#include <QColor>
#include <QJsonDocument>

namespace chartdata {

ColorGradient lineGradient()
{
    ColorGradient gradient;
    gradient.addColor(QColor(0, 0, 255));
    gradient.addColor(QColor(0, 255, 255));
    gradient.addColor(QColor(0, 255, 0));
    gradient.addColor(QColor(255, 255, 0));
    gradient.addColor(QColor(255, 0, 0));
    return gradient;
}

double rampPosition(int index, int count)
{
    // One line would divide by zero; it takes the ramp's blue end instead.
    if (count <= 1)
        return 0.01;
    // Five lines sit at 0, 0.25, 0.5, 0.75 and 1. The casts keep the division from being done in
    // whole numbers.
    return double(index) / double(count - 1);
}

QJsonObject lineDataSet(const QJsonArray& points, const QString& label, const QColor& color)
{
    // name() gives the colour as #rrggbb, so an alpha value is not passed on.
    const QString colorName = color.name();
    QJsonObject dataSet;
    dataSet.insert(QStringLiteral("data"), points);
    dataSet.insert(QStringLiteral("fill"), false);
    dataSet.insert(QStringLiteral("label"), label);
    dataSet.insert(QStringLiteral("borderColor"), colorName);
    dataSet.insert(QStringLiteral("backgroundColor"), colorName);
    dataSet.insert(QStringLiteral("pointRadius"), QStringLiteral("0"));
    dataSet.insert(QStringLiteral("lineTension"), QStringLiteral("0"));
    return dataSet;
}

QJsonObject point(const QJsonValue& x, double y)
{
    QJsonObject p;
    p.insert(QStringLiteral("x"), x);
    p.insert(QStringLiteral("y"), y);
    return p;
}

QByteArray toText(const QJsonArray& dataSets)
{
    return QJsonDocument(dataSets).toJson(QJsonDocument::Indented);
}

}  // namespace chartdata

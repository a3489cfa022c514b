#pragma once
// The QML chart page in a widget: a view that reads the chart object published to it
// under the name "myObject".

#include <QUrl>

class QObject;
class QQuickWidget;
class QWidget;

namespace chartpage {

/// "qrc:/qml/charts/charts.qml".
QUrl pageUrl();

/// A view of the chart page, resizing the page with itself, that loads the page only
/// once a chart is published (the page would otherwise read a missing object).
QQuickWidget* createView(QWidget* parent);

/// Publishes `chart` (not owned) as "myObject" and loads the page anew to draw it.
void publish(QQuickWidget* view, QObject* chart);

/// Loads the page anew from its current source, so that it reads the published chart
/// again; nothing before the first publish.
void reload(QQuickWidget* view);

}  // namespace chartpage

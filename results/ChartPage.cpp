#include "results/ChartPage.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>

// Outside any namespace, as the resource's initialiser is declared there.
static void initChartResources()
{
    // The page lives in a static library: naming its resources keeps them linked.
    Q_INIT_RESOURCE(charts);
}

namespace {

const char* const kContextName = "myObject";

}  // namespace

namespace chartpage {

QUrl pageUrl()
{
    return QUrl(QStringLiteral("qrc:/qml/charts/charts.qml"));
}

QQuickWidget* createView(QWidget* parent)
{
    initChartResources();
    auto* view = new QQuickWidget(parent);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setClearColor(Qt::white);
    // A Quick view has no size hint of its own: without a minimum a layout may leave it none.
    view->setMinimumSize(240, 160);
    return view;
}

void publish(QQuickWidget* view, QObject* chart)
{
    if (!view)
        return;
    view->rootContext()->setContextProperty(QString::fromLatin1(kContextName), chart);
    if (view->source().isEmpty())
        view->setSource(pageUrl());
    else
        reload(view);
}

void reload(QQuickWidget* view)
{
    if (!view || view->source().isEmpty())
        return;
    view->setSource(view->source());
}

}  // namespace chartpage

#pragma once
// What the tests of the QML chart page share: Qt Quick drawn in software (offscreen
// there is no OpenGL), every warning and error of the run collected, the page's drawn
// chart as the page holds it, and the ink of a grabbed view.

#include "results/ChartPage.h"

#include "testsupport/fixtures/Waiting.h"

#include <QImage>
#include <QJSValue>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

namespace charttest {

/// Warnings, criticals and QML errors while it lives (also those of QML's console).
class MessageLog {
public:
    MessageLog()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return messages_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QMutexLocker lock(&mutex());
        if (current() && type != QtDebugMsg && type != QtInfoMsg && !isPlatformNotice(text))
            current()->messages_ << text;
        if (current() && current()->previous_)
            current()->previous_(type, context, text);
    }
    /// What the offscreen platform says of window features it lacks.
    static bool isPlatformNotice(const QString& text)
    {
        return text.startsWith(QLatin1String("This plugin does not support"));
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static MessageLog*& current()
    {
        static MessageLog* log = nullptr;
        return log;
    }
    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

/// Before the first Quick view of the process.
inline void useSoftwareQuick()
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

/// The chart the page drew last (a JS object), undefined before.
inline QJSValue drawnChart(QQuickWidget* view)
{
    QQuickItem* root = view ? view->rootObject() : nullptr;
    return root ? root->property("chart").value<QJSValue>() : QJSValue();
}

/// The categories of the drawn chart's x axis, as texts.
inline QStringList drawnLabels(QQuickWidget* view)
{
    QStringList labels;
    const QJSValue list = drawnChart(view).property("data").property("labels");
    const int n = list.property("length").toInt();
    for (int i = 0; i < n; ++i)
        labels << list.property(quint32(i)).toString();
    return labels;
}

/// Pixels that are not near white.
inline int inkOf(const QImage& image)
{
    int ink = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 200)
                ++ink;
    return ink;
}

/// Waits until the view has drawn a chart with some ink; false after 20 s.
inline bool waitForDrawnChart(QQuickWidget* view)
{
    return fixtures::waitFor(
        [view] { return !drawnChart(view).isUndefined() && !drawnChart(view).isNull() && inkOf(view->grab().toImage()) > 500; },
        20000);
}

}  // namespace charttest

#include "common/BlockedWindowClose.h"

#include "common/X11Events.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>

BlockedWindowClose::BlockedWindowClose(QWidget* window) : window_(window ? window->window() : nullptr)
{
    if (!window_ || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
}

BlockedWindowClose::~BlockedWindowClose()
{
    if (installed_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (eventType != "xcb_generic_event_t" || !message || !window_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (!x11events::isCloseRequest(event, x11events::displayNames(), xcb_window_t(window_->internalWinId())))
        return false;
    // Unblocked, the window has the request from Qt itself.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window_)
        return false;
    QPointer<QWidget> window = window_;
    QMetaObject::invokeMethod(
        window_,
        [window] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
    return false;  // Qt drops it itself
}

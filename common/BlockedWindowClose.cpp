#include "common/BlockedWindowClose.h"

#include "common/X11Events.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>

namespace {

/// The parent, or for a top-level window the one it stays above.
const QWindow* above(const QWindow* window)
{
    return window->parent() ? window->parent() : window->transientParent();
}

bool isWithin(const QWindow* window, const QWindow* outer)
{
    for (const QWindow* w = window; w; w = above(w))
        if (w == outer)
            return true;
    return false;
}

}  // namespace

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

bool BlockedWindowClose::isBlockedByModal(const QWindow* window)
{
    if (!window)
        return false;
    for (const QWindow* modal : QGuiApplication::topLevelWindows()) {
        if (modal == window || !modal->isVisible() || modal->modality() == Qt::NonModal)
            continue;
        // A window inside the modal one (a box of the box) is the modal one's own.
        if (isWithin(window, modal))
            continue;
        if (modal->modality() == Qt::ApplicationModal || isWithin(modal, window))
            return true;
    }
    return false;
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (eventType != "xcb_generic_event_t" || !message || !window_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (!x11events::isCloseRequest(event, x11events::displayNames(), xcb_window_t(window_->internalWinId())))
        return false;
    // Unblocked, the window has the request from Qt itself: handing it over as well would
    // close it twice.
    if (!isBlockedByModal(window_->windowHandle()))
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

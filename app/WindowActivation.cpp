/*
 * Brings a window forward in a fixed order: out of the minimised state, shown, raised, then
 * activated.
 */
#include "app/WindowActivation.h"

#include <QWidget>
#include <QWindow>

void bringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // The handle is null for a widget without a native window of its own.
    if (QWindow* handle = window->windowHandle())
        handle->requestActivate();
}

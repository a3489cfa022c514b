#pragma once
// The title bar's close button of a window that a window-modal box blocks: Qt drops the
// window system's close request for a blocked window without a word.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>
#include <QWidget>

/// While it lives, the window system's close request for `window` is handed to the
/// window as its own close() once the current event is done, so that the window's
/// closeEvent decides as it does when nothing blocks it. Only for a box whose work the
/// program's end may cut short. X11 only; elsewhere it hands nothing over.
class BlockedWindowClose : public QAbstractNativeEventFilter {
public:
    explicit BlockedWindowClose(QWidget* window);
    ~BlockedWindowClose() override;
    BlockedWindowClose(const BlockedWindowClose&) = delete;
    BlockedWindowClose& operator=(const BlockedWindowClose&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    QPointer<QWidget> window_;
    bool installed_ = false;
};

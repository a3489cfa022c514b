#pragma once
// Decides for a test whether the desktop offers a tray.

#include "app/SystemTrayManager.h"

#include <QStringList>

/// While it lives, SystemTrayManager::isSystemTrayAvailable answers `available`.
class TrayProbe {
public:
    explicit TrayProbe(bool answer) : available(answer)
    {
        SystemTrayManager::setSystemTrayProbe([this] { return available; });
    }
    ~TrayProbe() { SystemTrayManager::setSystemTrayProbe({}); }
    TrayProbe(const TrayProbe&) = delete;
    TrayProbe& operator=(const TrayProbe&) = delete;

    bool available;
};

/// Records the balloon instead of asking the desktop for one.
class RecordingTray : public SystemTrayManager {
public:
    using SystemTrayManager::SystemTrayManager;
    QStringList balloons;

protected:
    void showBalloon(const QString& title, const QString& text, int milliseconds) override
    {
        balloons << QStringLiteral("%1|%2|%3").arg(title, text).arg(milliseconds);
    }
};

#pragma once
// A window manager (openbox) run for the test, as a desktop has one.

#include "app/tests/XWindows.h"

#include <QProcess>
#include <QStandardPaths>

namespace apptest {

/// Openbox on the test's display for as long as it lives (scripts/install-deps.sh
/// installs it). isRunning() once it manages the display.
class WindowManager {
public:
    WindowManager()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return;
        process_.setProgram(program);
        // No session manager, and the configuration it ships with.
        process_.setArguments({QStringLiteral("--sm-disable")});
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        process_.waitForStarted(10000);
        XWindows x;
        for (int i = 0; i < 200 && process_.state() == QProcess::Running && !x.hasWindowManager(); ++i)
            process_.waitForFinished(50);
        running_ = process_.state() == QProcess::Running && x.hasWindowManager();
    }
    ~WindowManager()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

}  // namespace apptest

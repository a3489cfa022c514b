#pragma once
// Event-loop helpers for the shell's tests: closing the main window ends the program's
// loop, so those steps run inside a real QCoreApplication::exec.

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace apptest {

/// Exit code of runLoop when the safety limit ended a hung loop.
constexpr int kHungLoop = 99;
/// Exit code of closeInLoop when the window refused to close.
constexpr int kCloseRefused = 7;

/// Runs `step` inside the application's event loop and returns the loop's exit code.
inline int runLoop(std::function<void()> step)
{
    QTimer::singleShot(0, qApp, std::move(step));
    QTimer limit;  // only against a hang; no test waits for it
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(kHungLoop); });
    limit.start(120000);
    return QCoreApplication::exec();
}

/// Closes the window inside the event loop: 0 when the close ended the loop,
/// kCloseRefused when the window stayed.
inline int closeInLoop(QWidget& window)
{
    return runLoop([&window] {
        if (!window.close())
            QCoreApplication::exit(kCloseRefused);
    });
}

}  // namespace apptest

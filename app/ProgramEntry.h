#pragma once
// The desktop program's start: the process, the toolkit, the main window, the tray,
// the single-instance check and the Python side's server.

#include <QString>

#include <functional>

class OlWindow;
class QApplication;
class SingleInstanceGuard;
class SystemTrayManager;

namespace olgui {

/// The key both instances build their lock and socket names from.
extern const QString instanceKey;

/// What a test changes of a run.
struct EntryHooks {
    /// The kernel that the system check sees; empty means QSysInfo::kernelType().
    QString kernelType;
    /// Runs in the first instance with the window shown, right before the event loop.
    std::function<void(OlWindow&, SystemTrayManager&, SingleInstanceGuard&)> beforeLoop;
};

/// Before the application object exists: the 3-D views' surface format becomes the
/// default, and high-DPI scale factors are not rounded.
void prepareProcess();

/// True for the systems the program runs on (Linux).
bool isSupportedSystem(const QString& kernelType);

/// The interpreter home for a program in programFolder: its "Python3" folder when
/// that exists, else empty (Debian's interpreter). The current folder never counts.
QString pythonHomeFor(const QString& programFolder);
/// Sets PYTHONHOME by that rule, or removes it.
void applyPythonHome(const QString& programFolder);

/// Everything after the application object exists; returns the exit code: 1 on a
/// refused system, 0 when another instance runs, else the event loop's result. While the
/// loop runs, SIGTERM, SIGHUP and SIGINT end the program as the tray's "&Close" does.
int runApplication(QApplication& app, const EntryHooks& hooks = {});

/// main: prepareProcess, the application object, runApplication.
int programMain(int argc, char** argv);

}  // namespace olgui

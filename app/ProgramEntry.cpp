#include "app/ProgramEntry.h"

#include "app/AppResources.h"
#include "app/EndingSignals.h"
#include "app/OlWindow.h"
#include "app/SingleInstanceGuard.h"
#include "app/SystemTrayManager.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"
#include "common/TutorialInstaller.h"
#include "common/WindowHelpers.h"

#include <QVTKOpenGLWindow.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QSurfaceFormat>
#include <QSysInfo>

#include <exception>

namespace olgui {

const QString instanceKey = QStringLiteral("Orelane_UniqueKey_LocalServer");

void prepareProcess()
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLWindow::defaultFormat(false));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

bool isSupportedSystem(const QString& kernelType)
{
    return kernelType == QLatin1String("linux");
}

QString pythonHomeFor(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return QString();
    const QFileInfo home(QDir(programFolder).filePath(QStringLiteral("Python3")));
    return home.isDir() ? QDir::cleanPath(home.absoluteFilePath()) : QString();
}

void applyPythonHome(const QString& programFolder)
{
    const QString home = pythonHomeFor(programFolder);
    if (home.isEmpty())
        qunsetenv("PYTHONHOME");
    else
        qputenv("PYTHONHOME", QFile::encodeName(QDir::toNativeSeparators(home)));
}

namespace {

// The Python side's server starts in the background; the program runs on without it
// when the dispatcher cannot take the call.
void startPythonServer()
{
    try {
        std::unique_ptr<oldb::PythonJob> job = run_async("ol_interface", "start_server", nullptr, nullptr);
        job.reset();
    } catch (const std::exception& error) {
        qWarning().noquote() << "The Python side's server did not start:" << error.what();
    } catch (...) {
        qWarning() << "The Python side's server did not start.";
    }
}

}  // namespace

int runApplication(QApplication& app, const EntryHooks& hooks)
{
    initAppResources();
    const QIcon icon(QStringLiteral(":/res/orelane_logo.ico"));
    app.setWindowIcon(icon);

    const QString kernel = hooks.kernelType.isEmpty() ? QSysInfo::kernelType() : hooks.kernelType;
    if (!isSupportedSystem(kernel)) {
        QMessageBox::critical(nullptr, QObject::tr("Incompatible operating system"),
                              StaticValues::APPLICATION_NAME +
                                  QObject::tr(" is only compatible with Linux."),
                              QMessageBox::Ok);
        return 1;
    }

    // The program ends only through its own ways out: a dialog closed while the window
    // sits in the tray must not end it, nor the runs it holds.
    QApplication::setQuitOnLastWindowClosed(false);

    applyPythonHome(QCoreApplication::applicationDirPath());

    QCoreApplication::setOrganizationName(StaticValues::ORGANIZATION_NAME);
    QCoreApplication::setOrganizationDomain(StaticValues::ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationName(StaticValues::APPLICATION_NAME);

    QDir(dataLocationPath()).mkpath(QStringLiteral("."));
    installTutorial();
    StaticValues::settings->sync();

    OlWindow window;
    window.setWindowIcon(icon);
    SystemTrayManager tray(&window);
    window.setTrayManager(&tray);
    SingleInstanceGuard guard(instanceKey, &window, &tray);
    if (!guard.tryToRun()) {
        // Said once: the guard has said it when it reached the running instance.
        if (!SystemTrayManager::isSystemTrayAvailable() && !guard.hasToldUser())
            tray.showAnotherInstanceMessage();
        return 0;
    }

    // A logout, a shutdown or Ctrl+C ends the program as the tray's "&Close" does: what
    // is typed is kept and saved, and the projects are folded and unlocked.
    EndingSignals endingSignals;
    QObject::connect(&endingSignals, &EndingSignals::received, &tray, &SystemTrayManager::quitApplication);

    tray.showTrayIcon();
    // The names themselves were set before the guard, which builds on them.
    QGuiApplication::setApplicationDisplayName(StaticValues::APPLICATION_NAME);
    if (StaticValues::settings->value(StaticValues::WINDOW_STATE).toByteArray().isEmpty())
        window.showMaximized();
    else
        window.show();
    window.raise();
    window.activateWindow();
    startPythonServer();
    // Every way out passes here once the loop is over, while the window still stands:
    // also one that never reached the window's close or the tray's entry.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
        window.endSession();
        window.closeAllProjects();
    });
    if (hooks.beforeLoop)
        hooks.beforeLoop(window, tray, guard);
    const int status = app.exec();
    return status != 0 ? status : window.exitStatus();
}

int programMain(int argc, char** argv)
{
    prepareProcess();
    QApplication app(argc, argv);
    try {
        return runApplication(app);
    } catch (const std::exception& error) {
        qCritical().noquote() << "Orelane stopped on an error:" << error.what();
    } catch (...) {
        qCritical() << "Orelane stopped on an unknown error.";
    }
    return 1;
}

}  // namespace olgui

// The program's start as main runs it, offscreen: the system check, the interpreter
// home, the first and the second instance.
#include "app/ProgramEntry.h"

#include "app/OlWindow.h"
#include "app/SingleInstanceGuard.h"
#include "app/SystemTrayManager.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/TrayProbe.h"
#include "common/StaticValues.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;

namespace {

// Runs the program's start, olgui::runApplication, inside the test process and checks its return
// value, its windows and what it leaves in the settings and data folders. The EntryHooks handed in
// replace the kernel name and give a look at the window, the tray and the instance guard before
// the event loop. The EntryRules tests call the system check and the interpreter home rule
// directly. Settings, environment, current folder and the Python interpreter are shared by the
// whole process, so the tests reset or restore what they rely on.
class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The welcome wizard is the window's business, tested there.
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"),
                                         true);
        // With no stored layout the first run of a test has only its defaults to go by; a layout
        // left by an earlier test would decide whether the window opens maximized.
        StaticValues::settings->remove(StaticValues::WINDOW_GEOMETRY);
        StaticValues::settings->remove(StaticValues::WINDOW_STATE);
    }

    // A run of the first instance that closes its window from inside the loop once
    // `check` has looked at it.
    static int runAndClose(std::function<void(OlWindow&, SystemTrayManager&, SingleInstanceGuard&)> check)
    {
        // The cast result is dereferenced at once, so a full QApplication must already exist when
        // this is called.
        QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
        olgui::EntryHooks hooks;
        hooks.beforeLoop = [check](OlWindow& window, SystemTrayManager& tray, SingleInstanceGuard& guard) {
            check(window, tray, guard);
            // Zero delay still means the close waits for the event loop, which has not started
            // while this hook runs. Using the window as context drops the timer if the window goes
            // first.
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        };
        return olgui::runApplication(app, hooks);
    }

    static QStringList entriesOf(const QString& folder)
    {
        // Hidden entries count too, so a dot file left behind would show. Only names at the top
        // level are compared, not contents or subfolders.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

}  // namespace

TEST(EntryRules, OnlyLinuxIsASupportedSystem)
{
    // The match is exact: "Linux" with a capital and an empty name are both refused.
    const std::pair<const char*, bool> cases[] = {
        {"linux", true}, {"winnt", false}, {"darwin", false}, {"freebsd", false}, {"", false}, {"Linux", false},
    };
    for (const auto& [kernel, supported] : cases)
        EXPECT_EQ(olgui::isSupportedSystem(QString::fromLatin1(kernel)), supported) << kernel;
}

TEST(EntryRules, PythonHomeIsOnlyAPython3FolderBesideTheProgram)
{
    QTemporaryDir program;
    QTemporaryDir current;
    ASSERT_TRUE(program.isValid() && current.isValid());
    // A Python3 folder in the current folder never chooses the interpreter.
    ASSERT_TRUE(QDir(current.path()).mkdir(QStringLiteral("Python3")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));

    // An inherited value is set first, so the check below proves that it is removed when there is
    // no Python3 folder, not merely left unset.
    qputenv("PYTHONHOME", "/somewhere/else");
    olgui::applyPythonHome(program.path());
    EXPECT_TRUE(olgui::pythonHomeFor(program.path()).isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet("PYTHONHOME"));

    // A file of that name is no interpreter home either.
    QFile file(QDir(program.path()).filePath(QStringLiteral("Python3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(olgui::pythonHomeFor(program.path()).isEmpty());
    // The file has to go before the mkdir below, which would fail on a name already taken.
    ASSERT_TRUE(file.remove());

    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("Python3")));
    const QString home = QDir(program.path()).filePath(QStringLiteral("Python3"));
    // The result is a cleaned path: for a program folder /tmp/x, the input "/tmp/x/./" must give
    // "/tmp/x/Python3".
    EXPECT_EQ(olgui::pythonHomeFor(program.path() + QStringLiteral("/./")), QDir::cleanPath(home));
    olgui::applyPythonHome(program.path());
    EXPECT_EQ(qEnvironmentVariable("PYTHONHOME"), QDir::cleanPath(home));

    // QDir takes an empty path as the current folder, which still holds a Python3 folder here.
    // This check therefore has to come before the current folder is restored.
    EXPECT_TRUE(olgui::pythonHomeFor(QString()).isEmpty());
    QDir::setCurrent(previous);
    qunsetenv("PYTHONHOME");
}

TEST_F(Entry, RefusedSystemShowsOnlyItsNoticeAndEndsWithOne)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Both folders must be named by the environment; an empty path would make entriesOf list the
    // current folder and the comparison would prove nothing.
    ASSERT_FALSE(data.isEmpty());
    ASSERT_FALSE(runtime.isEmpty());
    const QStringList dataBefore = entriesOf(data);
    const QStringList runtimeBefore = entriesOf(runtime);

    QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    olgui::EntryHooks hooks;
    // Takes the place of the real kernel name, so the refusal can be reached on Linux.
    hooks.kernelType = QStringLiteral("winnt");
    bool ran = false;
    hooks.beforeLoop = [&ran](OlWindow&, SystemTrayManager&, SingleInstanceGuard&) { ran = true; };
    EXPECT_EQ(olgui::runApplication(app, hooks), 1);

    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, QStringLiteral("Incompatible operating system"));
    EXPECT_EQ(answers.answered[0].text, QStringLiteral("Orelane is only compatible with Linux."));
    EXPECT_TRUE(answers.unexpected.isEmpty());
    EXPECT_FALSE(ran);
    // No data folder, no lock, no socket, no tutorial.
    EXPECT_EQ(entriesOf(data), dataBefore);
    EXPECT_EQ(entriesOf(runtime), runtimeBefore);
    EXPECT_TRUE(StaticValues::settings->value(StaticValues::RECENT_FILE_LIST_H5).toStringList().isEmpty());
}

TEST_F(Entry, FirstInstanceRunsOnWhenThePythonSideCannotTakeItsStart)
{
    TrayProbe noTray(false);
    // Without the dispatcher the start of the server fails at once.
    apptest::pythonExec("import sys, ol_interface\nsaved_infra = sys._oldb_infra\ndel sys._oldb_infra");
    fixtures::MessageLog log;
    QString title;
    bool maximized = false;
    bool listening = false;
    bool retrying = false;
    // The window, tray and guard are looked at during the run, so their state is copied into
    // locals for the expectations after it.
    const int result = runAndClose([&](OlWindow& window, SystemTrayManager& tray, SingleInstanceGuard& guard) {
        title = window.windowTitle();
        maximized = window.isVisible() && window.isMaximized();
        listening = guard.isListening();
        retrying = tray.trayIcon() == nullptr && tray.retryTimer()->isActive();
        // The maximized flag is read before this. Leaving that state first lets the close store a
        // plain 1000 by 640 window, which the second run must show.
        window.showNormal();
        window.setGeometry(90, 80, 1000, 640);
    });
    // The saved dispatcher goes back before any expectation can end the test, since later tests
    // share this interpreter.
    apptest::pythonExec("sys._oldb_infra = saved_infra");

    // The failed server start is logged but does not change the exit code.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(title, QStringLiteral("Orelane v3.1.3-insider"));
    EXPECT_TRUE(maximized);  // nothing stored yet
    EXPECT_TRUE(listening);
    EXPECT_TRUE(retrying);
    EXPECT_TRUE(log.contains(QStringLiteral("The Python side's server did not start: Python Error in run_async dispatch")))
        << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Orelane"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Orelane"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), StaticValues::ORGANIZATION_DOMAIN);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Orelane"));

    // The close stored the layout; the next start shows the window as stored.
    const QByteArray geometry = StaticValues::settings->value(StaticValues::WINDOW_GEOMETRY).toByteArray();
    ASSERT_FALSE(geometry.isEmpty());
    ASSERT_FALSE(StaticValues::settings->value(StaticValues::WINDOW_STATE).toByteArray().isEmpty());
    QSize shownSize;
    // Starts as true, so the expectation below fails if the second run never reaches its check.
    maximized = true;
    EXPECT_EQ(runAndClose([&](OlWindow& window, SystemTrayManager&, SingleInstanceGuard&) {
                  shownSize = window.size();
                  maximized = window.isMaximized();
              }),
              0);
    EXPECT_EQ(shownSize, QSize(1000, 640));
    EXPECT_FALSE(maximized);
}

TEST_F(Entry, SecondStartEndsWithZeroAndBringsTheFirstToTheFront)
{
    struct Case {
        const char* name;
        bool tray;
        int notices;  // the guard's; the entry says it only when the guard could not
    };
    const Case cases[] = {{"with a tray", true, 1}, {"without a tray", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayProbe probe(c.tray);
        QCoreApplication::setApplicationName(StaticValues::APPLICATION_NAME);
        // Declared before the guard that holds its pointer, so it is destroyed after it at the end
        // of each case.
        QWidget firstWindow;
        // Built with the entry's own key, so the guard inside runApplication meets this one as the
        // running instance.
        SingleInstanceGuard first(olgui::instanceKey, &firstWindow, nullptr);
        ASSERT_TRUE(first.tryToRun());
        // Minimized on purpose: the last check of the case can then only pass if the second start
        // brings the window back.
        firstWindow.showMinimized();

        QStringList oks;
        for (int i = 0; i < c.notices; ++i)
            oks << ModalAnswers::kMessageBoxOk;
        ModalAnswers answers(oks);
        QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
        bool ran = false;
        olgui::EntryHooks hooks;
        hooks.beforeLoop = [&ran](OlWindow&, SystemTrayManager&, SingleInstanceGuard&) { ran = true; };
        EXPECT_EQ(olgui::runApplication(app, hooks), 0);
        EXPECT_FALSE(ran);
        ASSERT_EQ(answers.answered.size(), size_t(c.notices));
        for (const fixtures::Answered& notice : answers.answered) {
            EXPECT_EQ(notice.title, QStringLiteral("Instance Running"));
            EXPECT_EQ(notice.text, QStringLiteral("Another instance of this application is already running."));
        }
        EXPECT_TRUE(answers.unexpected.isEmpty());
        // The window is restored through events, so this keeps processing them for up to ten
        // seconds and stops as soon as the condition holds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstWindow.isVisible() && !firstWindow.isMinimized(); }, 10000));
    }
}

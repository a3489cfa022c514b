// The program as a person meets it, on a virtual display with a home of its own: the
// entry's code runs in this process, which sits beside olgui so that both find the
// tutorial; a real olgui started beside it hands over to it; the window is closed as a
// window manager would close it.
#include "app/OlWindow.h"
#include "app/ProgramEntry.h"
#include "app/SingleInstanceGuard.h"
#include "app/SystemTrayManager.h"
#include "app/tests/XWindows.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/TutorialInstaller.h"
#include "platform/RibbonBackstageView.h"
#include "project/FormProjects.h"
#include "testsupport/Screenshot.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

QApplication& application()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

QStringList listedPaths(FormProjects* page)
{
    QStringList paths;
    auto* list = page->findChild<QTableView*>(QStringLiteral("recentsViewers"));
    if (!list || !list->model())
        return paths;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        paths << list->model()->index(row, 0).data(kPathRole).toString();
    return paths;
}

// Runs olgui beside this program and closes the notices it shows, as a person would,
// until it ends; its exit code, or -1 when it crashed or hung.
int runSecondProgram(QStringList* noticesClosed)
{
    QProcess program;
    program.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("olgui")));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    if (!program.waitForStarted(10000))
        return -1;
    apptest::XWindows closer;
    // A notice asked to close counts once, however long it takes to go.
    std::set<xcb_window_t> asked;
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        // This process must keep serving: the second start talks to it.
        QTest::qWait(100);
        for (const xcb_window_t notice : closer.windowsTitled(QStringLiteral("Instance Running")))
            if (asked.insert(notice).second) {
                closer.close(notice);
                *noticesClosed << QStringLiteral("Instance Running");
            }
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

}  // namespace

TEST(Desktop, StartsOnTheProjectPageHandsASecondStartOverAndKeepsItsLayoutWhenClosed)
{
    // Someone who switched the welcome off; that wizard is tested offscreen.
    StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
    StaticValues::settings->sync();
    apptest::XWindows closer;
    ASSERT_TRUE(closer.isConnected());

    // ---- first run: the tutorial, the backstage, a second start, a close
    struct FirstRun {
        bool maximized = false;
        bool backstageOpen = false;
        QStringList listed;
        QString screenshot;
        QString layoutShot;
        bool retrying = false;
        bool minimizedBefore = false;
        int secondExit = -2;
        QStringList notices;
        bool frontAfter = false;
        int asked = 0;
    } first;
    const QString tutorial = QDir(tutorialTargetDir()).filePath(TUTORIAL_PROJECT_FILE);

    olgui::EntryHooks hooks;
    hooks.beforeLoop = [&](OlWindow& window, SystemTrayManager& tray, SingleInstanceGuard&) {
        QTimer::singleShot(0, &window, [&] {
            if (!QTest::qWaitForWindowExposed(&window))
                return;
            first.maximized = window.isMaximized();
            first.backstageOpen = window.backstageView()->isVisible();
            first.listed = listedPaths(window.projectPage());
            // No tray on the virtual display: the icon is tried again later.
            first.retrying = tray.trayIcon() == nullptr && tray.retryTimer()->isActive();
            QTest::qWait(200);
            first.screenshot = oltest::saveScreenshot(&window, oltest::currentTestName(), QStringLiteral("1-start"));

            window.showMinimized();
            first.minimizedBefore = QTest::qWaitFor([&] { return window.isMinimized(); }, 3000);
            first.secondExit = runSecondProgram(&first.notices);
            // Without a window manager a minimised window keeps the focus, and the
            // second start's notices take it afterwards; what the guard did shows in
            // the window's state.
            first.frontAfter = QTest::qWaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 10000);

            // A layout of the user's own, then the title bar's close button.
            window.showNormal();
            window.setGeometry(70, 60, 1000, 700);
            QTest::qWait(200);
            first.layoutShot =
                oltest::saveScreenshot(&window, oltest::currentTestName(), QStringLiteral("2-own-layout"));
            first.asked = closer.closeTitled(window.baseTitle());
            if (first.asked == 0)
                QCoreApplication::exit(3);
        });
    };
    EXPECT_EQ(olgui::runApplication(application(), hooks), 0);

    EXPECT_TRUE(QFileInfo::exists(tutorial)) << tutorial.toStdString();
    EXPECT_TRUE(first.listed.contains(tutorial)) << first.listed.join(';').toStdString();
    EXPECT_TRUE(first.maximized);  // nothing stored before the first close
    EXPECT_TRUE(first.backstageOpen);
    EXPECT_TRUE(first.retrying);
    EXPECT_FALSE(first.screenshot.isEmpty());
    EXPECT_FALSE(first.layoutShot.isEmpty());
    EXPECT_TRUE(first.minimizedBefore);
    EXPECT_EQ(first.secondExit, 0);
    EXPECT_FALSE(first.notices.isEmpty()) << "the second start said why it ended";
    EXPECT_TRUE(first.frontAfter);
    EXPECT_EQ(first.asked, 1);
    StaticValues::settings->sync();
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::WINDOW_GEOMETRY).toByteArray().isEmpty());
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::WINDOW_STATE).toByteArray().isEmpty());

    // ---- next start: shown as it was left, on the project page again
    struct NextRun {
        bool maximized = true;
        QSize size;
        bool backstageOpen = false;
    } next;
    hooks.beforeLoop = [&](OlWindow& window, SystemTrayManager&, SingleInstanceGuard&) {
        QTimer::singleShot(0, &window, [&] {
            QTest::qWaitForWindowExposed(&window);
            next.maximized = window.isMaximized();
            next.size = window.size();
            next.backstageOpen = window.backstageView()->isVisible();
            if (closer.closeTitled(window.baseTitle()) == 0)
                QCoreApplication::exit(3);
        });
    };
    EXPECT_EQ(olgui::runApplication(application(), hooks), 0);
    EXPECT_FALSE(next.maximized);
    EXPECT_EQ(next.size, QSize(1000, 700));
    EXPECT_TRUE(next.backstageOpen);
}

TEST(DesktopRegression, ASecondStartSaysOnceThatTheProgramRuns)
{
    StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
    apptest::XWindows closer;
    ASSERT_TRUE(closer.isConnected());
    int secondExit = -2;
    QStringList notices;
    olgui::EntryHooks hooks;
    hooks.beforeLoop = [&](OlWindow& window, SystemTrayManager&, SingleInstanceGuard&) {
        QTimer::singleShot(0, &window, [&] {
            (void)QTest::qWaitForWindowExposed(&window);
            secondExit = runSecondProgram(&notices);
            if (closer.closeTitled(window.baseTitle()) == 0)
                QCoreApplication::exit(3);
        });
    };
    EXPECT_EQ(olgui::runApplication(application(), hooks), 0);
    EXPECT_EQ(secondExit, 0);
    // No tray on this display: the guard tells it, and the entry must not tell it again.
    EXPECT_EQ(notices.size(), 1) << notices.join(';').toStdString();
}

TEST(Desktop, FirstStartWelcomesThePlannerOverTheProjectPage)
{
    apptest::XWindows closer;
    ASSERT_TRUE(closer.isConnected());
    const QString welcome = QStringLiteral("Welcome to Orelane");
    struct Seen {
        bool wizard = false;
        bool blocked = false;
        QString screenshot;
        bool unblocked = false;
        bool remembered = false;
    } seen;

    olgui::EntryHooks hooks;
    hooks.beforeLoop = [&](OlWindow& window, SystemTrayManager&, SingleInstanceGuard&) {
        QTimer::singleShot(0, &window, [&] {
            QTest::qWaitForWindowExposed(&window);
            // The Python side's server starts in the background; the wizard follows it.
            seen.wizard = QTest::qWaitFor([&] { return closer.countTitled(welcome) == 1; }, 30000);
            seen.blocked = MessageBar::instance()->isInputBlocked();
            QTest::qWait(500);
            const QString file = oltest::screenshotPath(oltest::currentTestName(), QStringLiteral("1-welcome"));
            if (QGuiApplication::primaryScreen()->grabWindow(0).save(file))
                seen.screenshot = file;
            closer.closeTitled(welcome);
            seen.unblocked = QTest::qWaitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000);
            // Closed without "Do not show this again": it comes again next time.
            seen.remembered = StaticValues::settings->contains(StaticValues::HIDE_WIZARDS +
                                                               QStringLiteral("/onboarding_welcome"));
            if (closer.closeTitled(window.baseTitle()) == 0)
                QCoreApplication::exit(3);
        });
    };
    EXPECT_EQ(olgui::runApplication(application(), hooks), 0);
    EXPECT_TRUE(seen.wizard);
    EXPECT_TRUE(seen.blocked);
    EXPECT_FALSE(seen.screenshot.isEmpty());
    EXPECT_TRUE(seen.unblocked);
    EXPECT_TRUE(seen.remembered);
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"))
                     .toBool());
    EXPECT_EQ(closer.countTitled(welcome), 0);
}

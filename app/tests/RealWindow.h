#pragma once
// The real program on a virtual display, for the tests of every page: the entry's own
// start-up (tutorial installed into the test's home, the Python side started), the test's
// steps inside the program's event loop, the tutorial opened as a planner opens it, short
// runs, screenshots of the screen, and the close as a window manager sends it, or as the
// title bar's close button asks for it through the X server; clicks through the X server
// on the title bar's close button, on widgets and on the tray icon's menu.
// A test binary using it sits beside olgui (its folder holds the tutorial) and runs
// under xvfb (RENDER).

#include "app/OlWindow.h"
#include "app/ProgramEntry.h"
#include "app/ScenarioTabMain.h"
#include "app/SystemTrayManager.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/XPointer.h"
#include "app/tests/XWindows.h"
#include "common/StaticValues.h"
#include "common/TutorialInstaller.h"
#include "data/QueueManager.h"
#include "platform/RibbonBackstageView.h"
#include "project/FormProjects.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <unistd.h>

namespace apptest {

class RealWindow {
public:
    /// Starts the program as its entry does and runs `steps` inside its event loop; the
    /// steps end by closing the window (closeWindow) or the loop ends on its own. The
    /// welcome wizard is switched off unless `welcome`; the window is set to 1280 by 1024
    /// unless `keepGeometry`. Returns the program's exit code.
    static int run(const std::function<void(RealWindow&)>& steps, bool welcome = false, bool keepGeometry = false)
    {
        if (!welcome)
            StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
        olgui::EntryHooks hooks;
        hooks.beforeLoop = [&steps, keepGeometry](OlWindow& window, SystemTrayManager& tray, SingleInstanceGuard&) {
            QTimer::singleShot(0, &window, [&window, &tray, &steps, keepGeometry] {
                RealWindow real(window, tray);
                (void)QTest::qWaitForWindowExposed(&window);  // a manager-less display may never say so
                // One size for every screenshot, whatever the window manager does.
                if (!keepGeometry)
                    window.setGeometry(0, 0, 1280, 1024);
                QApplication::processEvents();
                steps(real);
                if (!real.ended_)
                    real.closeWindow();
            });
        };
        return olgui::runApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()), hooks);
    }

    OlWindow& window;
    SystemTrayManager& tray;

    /// The tutorial project's path in the test's home.
    static QString tutorialPath() { return QDir(tutorialTargetDir()).filePath(TUTORIAL_PROJECT_FILE); }

    /// Double-clicks the tutorial's row on the project page and waits for the binding.
    bool openTutorial() { return openListed(tutorialPath()); }

    /// Double-clicks the project's row on the project page and waits for its binding.
    bool openListed(const QString& path)
    {
        auto* list = window.projectPage()->findChild<QTableView*>(QStringLiteral("recentsViewers"));
        if (!list || !list->model())
            return false;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(Qt::UserRole + 1).toString() != path)
                continue;
            list->scrollTo(index);
            const QPoint point = list->visualRect(index).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
            return fixtures::waitFor(
                [this, path] { return window.project() && window.project()->getPath() == path && window.scenarioTabs(); },
                120000);
        }
        return false;
    }

    SharedProject project() const { return window.project(); }

    /// Opens the scenario in a tab, as the decision-tree page hands it over for editing.
    SharedScenario openScenario(const QString& name)
    {
        SharedScenario scenario = project() ? project()->findScenarioByName(name) : SharedScenario();
        ScenarioTabMain* tabs = window.scenarioTabs();
        if (!scenario || !tabs || !tabs->decisionTreePage())
            return SharedScenario();
        project()->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
        emit tabs->decisionTreePage()->sendScenario(scenario);
        emit tabs->decisionTreePage()->editScenarioSended(scenario);
        return scenario;
    }

    /// Gives the scenario a time limit of seconds, queues it as its "Run Scenario" does
    /// and waits for its result; false when none came.
    bool runToResult(const SharedScenario& scenario, int seconds, int timeoutMs = 180000)
    {
        if (!scenario)
            return false;
        scenario->setTimeLimit(QString::number(seconds));
        project()->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
        scenario->on_run_clicked();
        return fixtures::waitFor([&] { return scenario->getStatus() == ScenarioData::Optimized; }, timeoutMs);
    }

    /// The screen as it is now, as <test>-<step>.png.
    void screenshot(const QString& step)
    {
        QApplication::processEvents();
        EXPECT_FALSE(oltest::saveScreenScreenshot(oltest::currentTestName(), step).isEmpty()) << step.toStdString();
    }

    /// Closes the window as the window manager's close button does.
    void closeWindow()
    {
        ended_ = true;
        QCloseEvent close;
        QApplication::sendEvent(&window, &close);
    }

    /// Asks the window to close through the X server, as the title bar's close button
    /// does; the window system's request, which Qt refuses while a modal box blocks the
    /// window. A refused request leaves the program running: the steps' end closes it.
    void closeFromTitleBar()
    {
        XWindows display;
        ASSERT_TRUE(display.isConnected());
        display.close(xcb_window_t(window.winId()));
    }

    /// Clicks the close button (×) of the window's title bar through the X server, as a
    /// planner's mouse does: the window manager (openbox) sends the window its close
    /// request. A refused request leaves the program running: the steps' end closes it.
    void clickTitleBarClose()
    {
        XWindows display;
        ASSERT_TRUE(display.hasWindowManager()) << "the title bar is the window manager's (openbox)";
        const QPoint button = display.titleBarCloseButton(xcb_window_t(window.winId()));
        ASSERT_FALSE(button.isNull()) << "no close button on the window's title bar";
        XPointer pointer;
        pointer.click(button.x(), button.y());
    }

    /// Clicks the middle of the widget through the X server.
    static void clickThroughX(QWidget* widget)
    {
        ASSERT_TRUE(widget && widget->isVisible());
        const QPoint center = widget->mapToGlobal(widget->rect().center());
        XPointer pointer;
        pointer.click(center.x(), center.y());
    }

    /// Opens the tray icon's menu as a planner does, with a right click on the icon in
    /// the tray host, and waits until it shows; null when it never did.
    QMenu* openTrayMenu(const TrayHost& host)
    {
        const QPoint icon = host.iconCenter(0);
        QMenu* menu = tray.trayMenu();
        if (icon.isNull() || !menu)
            return nullptr;
        XPointer pointer;
        pointer.click(icon.x(), icon.y(), 3);
        if (!fixtures::waitFor([menu] { return menu->isVisible(); }, 10000))
            return nullptr;
        (void)QTest::qWaitForWindowExposed(menu);
        return menu;
    }

    /// Chooses the open menu's entry with a click on it through the X server.
    static void chooseFromMenu(QMenu* menu, const QString& text)
    {
        ASSERT_TRUE(menu && menu->isVisible());
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text)
                entry = action;
        ASSERT_TRUE(entry) << text.toStdString();
        const QPoint center = menu->mapToGlobal(menu->actionGeometry(entry).center());
        XPointer pointer;
        pointer.click(center.x(), center.y());
    }

    /// Ends the program from the tray's "&Close", which passes by the window.
    void quitFromTray()
    {
        ended_ = true;
        tray.quitApplication();
    }

    /// Ends the program with a signal to its own process, as a logout or Ctrl+C sends it.
    void endBySignal(int signal)
    {
        ended_ = true;
        EXPECT_EQ(::kill(::getpid(), signal), 0);
    }

    /// Ends the program from the backstage's "&Close" entry.
    void closeFromBackstage()
    {
        ended_ = true;
        window.backstageView()->open();
        for (QAction* entry : window.backstageView()->actions())
            if (entry->text() == QStringLiteral("&Close"))
                entry->trigger();
    }

private:
    bool ended_ = false;

    RealWindow(OlWindow& shown, SystemTrayManager& trayManager) : window(shown), tray(trayManager) {}
};

}  // namespace apptest

/*
 * Drives a Python-side wizard through MessageBar and watches input blocking from start to finish.
 * The run blocks the bar, a poll through the bridge waits until one window is open, and closing
 * from the Python side must unblock the bar and leave the wizard marked as not to be shown again.
 */
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"

#include <pybind11/embed.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace py = pybind11;

// The real onboarding wizard in a real window of the Python side, on a virtual display.
TEST(WizardWindow, OpensOverTheProgramAndReportsTheUsersChoiceWhenClosed)
{
    QMainWindow window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString key = StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_sum");
    // Written before the wizard starts, so the last expectation on shouldShowWizard() runs against
    // a known stored choice.
    StaticValues::settings->setValue(key, true);

    MessageBar bar;
    bar.runPythonWizard(QStringLiteral("onboarding_sum"));
    ASSERT_TRUE(bar.isInputBlocked());
    // The callback writes into a local, so this counts on run_sync calling back before it returns;
    // without a callback the answer is 0.
    auto openWindows = [] {
        int count = 0;
        run_sync("ol_interface", "wizard_host",
                 [&](py::object host) { count = host.attr("open_count")().cast<int>(); }, nullptr);
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return openWindows() == 1; }, 10000));
    EXPECT_TRUE(bar.isInputBlocked()) << "blocked while the wizard is open";
    QTest::qWait(300);  // let the window system draw the wizard before the picture
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_FALSE(screen.isNull());
    screen.save(QDir::tempPath() + QStringLiteral("/wizard-window.png"));

    run_sync("ol_interface", "close_wizards", nullptr, nullptr);  // as the user's close
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.isInputBlocked(); }, 10000));
    EXPECT_FALSE(bar.shouldShowWizard(QStringLiteral("onboarding_sum")));
    run_sync("ol_interface", "stop_server", nullptr, nullptr);
}

// The program's ways out in the real program window on a virtual display: the window's
// close, the tray's "&Close" and the backstage's "&Close", each with unsaved edits, the
// completion dialog or a Python wizard's window open; every way out, the window's close
// with a tray and the ending signals among them, with a value still being typed in a
// cell; and the completion dialog closed while the program waits in the tray of a
// desktop with a window manager.

#include "app/CompletionDialog.h"
#include "app/ScenarioTab.h"
#include "app/SystemTrayManager.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/PickWindowDriver.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/XWindows.h"
#include "common/ComboBoxRecovery.h"
#include "common/PythonBridge.h"
#include "common/MessageBar.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "oldb/oldb.h"
#include "scenario/DestinationModel.h"
#include "scenario/FormDestinations.h"
#include "testsupport/fixtures/FullDisk.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

using apptest::RealWindow;
using apptest::pythonEval;
using apptest::pythonExec;
using apptest::editRecovery;
using apptest::RecoveryCell;
using apptest::settle;
using fixtures::waitFor;

namespace {

// The window's close asks first where the desktop has a tray (a TrayHost of the test's).
enum class WayOut { WindowClose, WindowCloseAskingFirst, TrayClose, BackstageClose, Terminate, HangUp, Interrupt };

std::string nameOf(WayOut way)
{
    switch (way) {
    case WayOut::WindowClose: return "TheWindowsClose";
    case WayOut::WindowCloseAskingFirst: return "TheWindowsCloseWithATray";
    case WayOut::TrayClose: return "TheTraysClose";
    case WayOut::BackstageClose: return "TheBackstagesClose";
    case WayOut::Terminate: return "SIGTERM";
    case WayOut::HangUp: return "SIGHUP";
    case WayOut::Interrupt: return "SIGINT";
    }
    return "Unknown";
}

/// Hands the next modal widget to `handle`, however late it comes.
void whenModal(std::function<void(QWidget*)> handle)
{
    apptest::whenModalTaken([handle](QWidget* modal) {
        handle(modal);
        return true;
    });
}

/// Sends the signal, and the same one again from inside the ending, as a second Ctrl+C or
/// a session that insists does: the ending must run to its end all the same.
void endBySignalTwice(RealWindow& real, int signal)
{
    pythonExec("import ol_interface, os\n"
               "_stop_server = ol_interface.stop_server\n"
               "def _signalled_again():\n"
               "    os.kill(os.getpid(), " + std::to_string(signal) + ")\n"
               "    return _stop_server()\n"
               "ol_interface.stop_server = _signalled_again\n");
    real.endBySignal(signal);
}

void leave(RealWindow& real, WayOut way)
{
    switch (way) {
    case WayOut::WindowClose: real.closeWindow(); break;
    case WayOut::WindowCloseAskingFirst:
        // The close's question "Confirm Exit".
        whenModal([&real](QWidget* modal) {
            auto* question = qobject_cast<CloseConfirmationDialog*>(modal);
            ASSERT_TRUE(question) << modal->metaObject()->className();
            EXPECT_EQ(question->windowTitle(), QStringLiteral("Confirm Exit"));
            (void)QTest::qWaitForWindowExposed(question);
            settle();
            real.screenshot(QStringLiteral("2-confirm-exit"));
            question->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
        });
        real.closeWindow();
        break;
    case WayOut::TrayClose: real.quitFromTray(); break;
    case WayOut::BackstageClose: real.closeFromBackstage(); break;
    case WayOut::Terminate: endBySignalTwice(real, SIGTERM); break;
    case WayOut::HangUp: endBySignalTwice(real, SIGHUP); break;
    case WayOut::Interrupt: endBySignalTwice(real, SIGINT); break;
    }
}

bool projectLeftOpen()
{
    const QString file = RealWindow::tutorialPath();
    return QFileInfo::exists(file + QStringLiteral(".lock")) || QFileInfo::exists(file + QStringLiteral(".journal"));
}

class EndingRegression : public ::testing::TestWithParam<WayOut> {};

TEST_P(EndingRegression, KeepsTheEditsFoldsTheJournalAndUnlocksTheProject)
{
    RecoveryCell cell;
    bool openWhileRunning = false;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        editRecovery(real, QStringLiteral("0.75"), cell);
        openWhileRunning = QFileInfo::exists(RealWindow::tutorialPath() + QStringLiteral(".lock"));
        real.screenshot(QStringLiteral("1-unsaved-recovery"));
        leave(real, GetParam());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(openWhileRunning);
    // The file alone, as a copy or another reader sees it once the program has ended.
    EXPECT_FALSE(QFileInfo::exists(RealWindow::tutorialPath() + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(RealWindow::tutorialPath() + QStringLiteral(".journal")));
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.75) << "the edit closing its tab would have saved";
}

TEST_P(EndingRegression, EndsCleanlyWithTheCompletionDialogAndAPythonWizardOpen)
{
    apptest::XWindows closer;
    ASSERT_TRUE(closer.isConnected());
    // Held as anyone may hold a guarded pointer to the window's child: it must stay sound
    // when the dialog goes with the window.
    QPointer<CompletionDialog> dialog;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        SharedProject project = real.project();
        // A run of "Plant 15 Mtpa" has finished, as far as the window knows.
        SharedScenario finished = project->findScenarioByName(QStringLiteral("Plant 15 Mtpa"));
        ASSERT_TRUE(finished);
        emit project->scenarioCompleted(finished->getTreeId(), finished->getScenarioId());
        dialog = real.window.completionDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());

        // The batch wizard of "Plant 10 Mtpa" in the Python side's own window, which the
        // project is handed to.
        ASSERT_TRUE(waitFor(
            [] { return pythonEval<bool>("__import__('ol_interface').wizard_host().is_ready()"); }, 30000));
        ASSERT_TRUE(real.openScenario(QStringLiteral("Plant 10 Mtpa")));
        // Its answer comes on a Python thread a while after the way out has closed the
        // window: the program must wait for it before it ends.
        pythonExec(R"(
import ol_interface, time
_prompt_answer = ol_interface.run_wizard
def _late_answer(options):
    answer = _prompt_answer(options)
    time.sleep(1.0)
    return answer
ol_interface.run_wizard = _late_answer
)");
        ScenarioTab* tab = real.window.scenarioTabs()->currentScenarioTab();
        ASSERT_TRUE(tab && tab->action(BatchAction));
        tab->action(BatchAction)->trigger();
        pythonExec(apptest::kPickWindowDriver);
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("pick_window_shown()"); }, 30000));
        real.screenshot(QStringLiteral("1-completion-dialog-and-batch-wizard"));
        leave(real, GetParam());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(waitForPythonCallbacks(0)) << "an answer of the Python side came after the program's end";
    EXPECT_TRUE(dialog.isNull()) << "the completion dialog went with the window";
    EXPECT_EQ(closer.countTitled(QStringLiteral("Run batch")), 0) << "the wizard's window went with the program";
    EXPECT_FALSE(projectLeftOpen()) << "the Python side let go of the project";
    // The process itself must now end cleanly too: ctest sees a crash at its teardown.
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, EndingRegression,
                         ::testing::Values(WayOut::WindowClose, WayOut::TrayClose, WayOut::BackstageClose),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return nameOf(info.param); });

// No Enter, Tab or click elsewhere before the program ends: the value typed is kept all
// the same, as leaving the cell would have kept it.
class EndingWhileTypingRegression : public ::testing::TestWithParam<WayOut> {};

TEST_P(EndingWhileTypingRegression, KeepsTheValueStillBeingTypedInACell)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    std::optional<apptest::TrayHost> tray;
    if (GetParam() == WayOut::WindowCloseAskingFirst) {
        tray.emplace();
        ASSERT_TRUE(tray->isReady());
    }
    RecoveryCell cell;
    const int code = RealWindow::run([&](RealWindow& real) {
        [&] {
            ASSERT_TRUE(real.openTutorial());
            editRecovery(real, QStringLiteral("0.77"), cell, true);
            real.screenshot(QStringLiteral("1-recovery-being-typed"));
        }();
        leave(real, GetParam());
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(projectLeftOpen()) << "the journal folded and the lock removed";
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, EndingWhileTypingRegression,
                         ::testing::Values(WayOut::WindowClose, WayOut::WindowCloseAskingFirst, WayOut::TrayClose,
                                           WayOut::BackstageClose, WayOut::Terminate, WayOut::HangUp,
                                           WayOut::Interrupt),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return nameOf(info.param); });

TEST(EndingInTheTrayRegression, ClosingTheCompletionDialogKeepsTheProgramAndItsRun)
{
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    apptest::TrayHost host;
    ASSERT_TRUE(host.isReady());
    apptest::XWindows closer;
    oldb::Id tree = 0, running = 0;
    const int code = RealWindow::run([&](RealWindow& real) {
        // Whatever happens, the program ends from the tray: the window's close would ask.
        const auto steps = [&] {
            ASSERT_TRUE(SystemTrayManager::isSystemTrayAvailable());
            ASSERT_TRUE(waitFor([&] { return host.iconCount() == 1; }, 30000))
                << "the icon docked in the tray; " << host.iconCount() << " docked";
            ASSERT_TRUE(real.openTutorial());
            SharedProject project = real.project();
            SharedScenario finished = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
            SharedScenario next = project->findScenarioByName(QStringLiteral("Plant 15 Mtpa"));
            ASSERT_TRUE(finished && next);
            tree = next->getTreeId();
            running = next->getScenarioId();

            // Into the tray as a planner puts it there: the title bar's close button, then
            // "Minimize to Tray".
            bool asked = false;
            whenModal([&](QWidget* modal) {
                asked = modal->windowTitle() == QStringLiteral("Confirm Exit");
                (void)QTest::qWaitForWindowExposed(modal);
                settle();
                real.screenshot(QStringLiteral("1-confirm-exit"));
                if (auto* minimize = modal->findChild<QPushButton*>(QStringLiteral("minimizeButton")))
                    minimize->click();
            });
            ASSERT_EQ(closer.closeTitled(real.window.baseTitle()), 1);
            ASSERT_TRUE(waitFor([&] { return asked && !real.window.isVisible(); }, 30000));

            // A run goes on while another one's end brings the completion dialog.
            next->setTimeLimit(QStringLiteral("2"));
            project->setCurrentScenario(next->getTreeId(), next->getScenarioId());
            next->on_run_clicked();
            ASSERT_TRUE(waitFor([&] { return next->getStatus() == ScenarioData::Running; }, 60000));
            emit project->scenarioCompleted(finished->getTreeId(), finished->getScenarioId());
            CompletionDialog* dialog = real.window.completionDialog();
            ASSERT_TRUE(dialog && dialog->isVisible());
            (void)QTest::qWaitForWindowExposed(dialog);
            settle();
            real.screenshot(QStringLiteral("2-completion-dialog-over-the-tray"));

            // Its own close button: the only window of the program on the screen.
            ASSERT_EQ(closer.closeTitled(real.window.baseTitle()), 1);
            ASSERT_TRUE(waitFor([&] { return !real.window.completionDialog(); }, 10000));

            // The program's loop goes on (a loop asked to quit returns at once) until the
            // run has its result.
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (next->getStatus() == ScenarioData::Optimized)
                    loop.exit(1);
            });
            poll.start(50);
            QTimer::singleShot(fixtures::kRunWaitMs, &loop, [&] { loop.exit(2); });
            EXPECT_EQ(loop.exec(), 1) << "the program went on until the run's end";
            EXPECT_EQ(next->getStatus(), ScenarioData::Optimized);
            EXPECT_FALSE(real.window.isVisible()) << "still in the tray";
            // The run's own end brings the dialog back.
            if (CompletionDialog* again = real.window.completionDialog()) {
                (void)QTest::qWaitForWindowExposed(again);
                settle();
            }
            real.screenshot(QStringLiteral("3-the-run-finished-in-the-tray"));
        };
        steps();
        real.quitFromTray();
    });
    EXPECT_EQ(code, 0);
    auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
    EXPECT_TRUE(oldb::hasResult(project, oldb::ScenarioKey{tree, running})) << "the run's result is in the file";
}

}  // namespace

// ---------------------------------------------------------------- a disk that fills

namespace {

/// The question a way out asks about edits that could not be stored: its text, after
/// `answer` was done to it; any other modal widget is recorded and rejected.
struct EditsQuestion {
    QString text;
    QStringList others;
    bool asked = false;

    void expect(RealWindow& real, std::function<void(QMessageBox*)> answer)
    {
        apptest::whenModalTaken([this, &real, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->objectName() != QStringLiteral("unsavedEditsQuestion")) {
                others << modal->windowTitle() + QStringLiteral(": ") +
                              (box ? box->text() : QString::fromLatin1(modal->metaObject()->className()));
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                return false;
            }
            asked = true;
            text = box->text();
            (void)QTest::qWaitForWindowExposed(box);
            settle();
            real.screenshot(QStringLiteral("2-edits-not-saved"));
            answer(box);
            return true;
        });
    }
};

}  // namespace

// The title bar's close on a full disk asks; its default (Enter) stays: the window, the
// project and the edit stay, and once there is space again Save stores the edit.
TEST(StoreFailureRegression, TheWindowsCloseAsksAndStayingKeepsTheEditForASave)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    RecoveryCell cell;
    EditsQuestion question;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        editRecovery(real, QStringLiteral("0.77"), cell);
        SharedProject project = real.project();
        SharedScenario plant = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
        ASSERT_TRUE(plant && plant->isModified());
        const double before = cell.onDisk();
        {
            fixtures::FullDisk full;
            question.expect(real, [](QMessageBox* box) {
                // The default button, as Enter takes it.
                QPushButton* answer = box->defaultButton();
                EXPECT_EQ(answer ? answer->objectName() : QString(), QStringLiteral("stayButton"));
                if (answer)
                    answer->click();
                else
                    box->reject();
            });
            real.clickTitleBarClose();
            ASSERT_TRUE(waitFor([&] { return question.asked && !QApplication::activeModalWidget(); }, 30000))
                << question.others.join('\n').toStdString();
            settle();
            EXPECT_TRUE(real.window.isVisible());
            EXPECT_EQ(real.project(), project);
            EXPECT_TRUE(real.window.scenarioTabs()->hasScenarioTab(plant));
            EXPECT_TRUE(plant->isModified());
            EXPECT_DOUBLE_EQ(cell.onDisk(), before);
        }
        real.window.scenarioTabs()->currentScenarioTab()->action(SaveAction)->trigger();
        settle();
        EXPECT_FALSE(plant->isModified());
        EXPECT_DOUBLE_EQ(cell.onDisk(), 0.77) << "stored by Save";
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(question.others.isEmpty()) << question.others.join('\n').toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("Plant 10 Mtpa"))) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("not enough free space on the disk"))) << question.text.toStdString();
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

// A value still being typed in a cell, a full disk, and the tray's "&Close" chosen from the
// menu a right click on the icon opens: the value is taken over first, the question names
// its scenario, and Stay, pressed through the X server, keeps it for a Save once there is
// space again.
TEST(StoreFailureRegression, TheTraysCloseTakesTheValueBeingTypedAndAsksBeforeItIsLost)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    apptest::TrayHost host;
    ASSERT_TRUE(host.isReady());
    RecoveryCell cell;
    EditsQuestion question;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(waitFor([&] { return !host.iconCenter(0).isNull(); }, 30000)) << "the icon never docked";
        ASSERT_TRUE(real.openTutorial());
        editRecovery(real, QStringLiteral("0.77"), cell, true);
        SharedProject project = real.project();
        SharedScenario plant = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
        ASSERT_TRUE(plant);
        const double before = cell.onDisk();
        {
            fixtures::FullDisk full;
            question.expect(real, [](QMessageBox* box) {
                QPushButton* stay = box->findChild<QPushButton*>(QStringLiteral("stayButton"));
                if (stay)
                    RealWindow::clickThroughX(stay);
                else
                    box->reject();
            });
            QMenu* menu = real.openTrayMenu(host);
            ASSERT_TRUE(menu) << "a right click on the tray icon opened no menu";
            RealWindow::chooseFromMenu(menu, QStringLiteral("&Close"));
            ASSERT_TRUE(waitFor([&] { return question.asked && !QApplication::activeModalWidget(); }, 30000))
                << question.others.join('\n').toStdString();
            settle();
            EXPECT_TRUE(real.window.isVisible());
            EXPECT_EQ(real.project(), project);
            EXPECT_TRUE(plant->isModified()) << "the typed value was taken over";
            EXPECT_DOUBLE_EQ(cell.onDisk(), before);
        }
        real.window.scenarioTabs()->currentScenarioTab()->action(SaveAction)->trigger();
        settle();
        EXPECT_FALSE(plant->isModified());
        EXPECT_DOUBLE_EQ(cell.onDisk(), 0.77) << "stored by Save";
        real.quitFromTray();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(question.others.isEmpty()) << question.others.join('\n').toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("Plant 10 Mtpa"))) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("not enough free space on the disk"))) << question.text.toStdString();
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

// File → Open Project on a full disk asks before the bound project goes; Stay keeps it.
TEST(StoreFailureRegression, OpeningAnotherProjectAsksAndStayingKeepsTheProject)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    RecoveryCell cell;
    EditsQuestion question;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        editRecovery(real, QStringLiteral("0.77"), cell);
        SharedProject project = real.project();
        SharedScenario plant = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
        ASSERT_TRUE(plant);
        {
            fixtures::FullDisk full;
            question.expect(real, [](QMessageBox* box) {
                box->findChild<QPushButton*>(QStringLiteral("stayButton"))->click();
            });
            real.window.openProjectAction()->trigger();
            settle();
        }
        EXPECT_TRUE(question.asked);
        EXPECT_EQ(real.project(), project);
        EXPECT_TRUE(project->isOpen());
        EXPECT_TRUE(plant->isModified());
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(question.others.isEmpty()) << "no file dialog after Stay: " << question.others.join('\n').toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("Plant 10 Mtpa"))) << question.text.toStdString();
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77) << "stored at the end, with space again";
}

// An ending signal on a full disk, where nobody can answer: standard error names the
// scenario and the reason, and the program ends with status 1.
class StoreFailureSignalRegression : public ::testing::TestWithParam<WayOut> {};

TEST_P(StoreFailureSignalRegression, SaysWhatTheEndingCostAndEndsWithStatusOne)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    RecoveryCell cell;
    std::optional<fixtures::FullDisk> full;
    ::testing::internal::CaptureStderr();
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        editRecovery(real, QStringLiteral("0.77"), cell);
        full.emplace();
        real.endBySignal(GetParam() == WayOut::HangUp ? SIGHUP : SIGTERM);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    full.reset();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("could not be saved and are lost: Plant 10 Mtpa."), std::string::npos) << err;
    EXPECT_NE(err.find("not enough free space on the disk"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, StoreFailureSignalRegression, ::testing::Values(WayOut::Terminate, WayOut::HangUp),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return nameOf(info.param); });

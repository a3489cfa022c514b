// Files and windows the program opens for the planner, in the real program window on a
// virtual display: a run whose report follows the run options, its spreadsheet asked for
// on a desktop without a program for it, and the help window over the decision-tree page
// under a window manager.

#include "app/CompletionDialog.h"
#include "app/DialogRunOptions.h"
#include "app/ScenarioTab.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/XWindows.h"
#include "common/DesktopFiles.h"
#include "common/MessageBar.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"
#include "results/FormReport.h"
#include "testsupport/fixtures/NoDesktopLauncher.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::whenModal;
using fixtures::waitFor;

namespace {

// Gives null while no such box is visible, so it can be polled with waitFor. The object name tells
// it from other message boxes, and a hidden box that still exists is passed over.
QMessageBox* openFailedBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == kOpenFailedBoxName && box->isVisible())
            return box;
    return nullptr;
}

/// The blocks of the scenario's model: its cells marked valid.
size_t blockCount(const SharedScenario& scenario)
{
    auto model = scenario->getDatabase()->project->getModel(scenario->getModelId());
    // The flags are read as raw 32-bit integers, so the cast must match how the column is stored,
    // and the column object has to stay alive while the pointer is used. Flags of 1, 0, 1 count as
    // two blocks.
    auto valid = model->getVariable(oldb::IModel::IS_VALID_ID)->readColumn(0);
    size_t blocks = 0;
    const auto* flags = static_cast<const int32_t*>(valid->getRawData());
    for (size_t i = 0; i < valid->getInfo().size; ++i)
        blocks += flags[i] != 0 ? 1 : 0;
    return blocks;
}

// Lines come without their endings, and a newline at the end of the file adds no empty line: a
// header and three rows give four entries. A file that cannot be opened gives an empty list, which
// the caller must check before taking the first line.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

// The run is started through the program's own actions, so the options chosen in the dialog are
// the ones that decide the files. The report from that run is then the one asked for in the second
// half.
TEST(DesktopFilesWindowRegression, TheRunOptionsDecideTheReportFilesAndAReportNoProgramOpensNamesItsPath)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        SharedScenario plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        ScenarioTabMain* tabs = window.scenarioTabs();

        // Every block, with its indices, and no surfaces; a short run.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<DialogRunOptions*>(modal);
            ASSERT_TRUE(dialog);
            dialog->findChild<QGroupBox*>(QStringLiteral("exportCsvSurfaces"))->setChecked(false);
            dialog->findChild<QRadioButton*>(QStringLiteral("rb_allBlocks"))->click();
            auto* indices = dialog->findChild<QAbstractButton*>(QStringLiteral("cb_indexes"));
            // The click below toggles the box, so it has to be off at this point; if it were on,
            // the click would remove the index columns.
            ASSERT_FALSE(indices->isChecked()) << "the report's default: no index columns";
            indices->click();
            dialog->findChild<QLineEdit*>(QStringLiteral("timeLimit"))->setText(QStringLiteral("5"));
            real.screenshot("1-run-options");
            dialog->findChild<QAbstractButton*>(QStringLiteral("pb_ok"))->click();
        });
        // The group is addressed by its position on the page, so a group inserted before it would
        // break this step. The handler above must already be set when the dialog opens.
        tabs->ribbonPage()->group(3)->optionButtonAction()->trigger();
        QAction* run = tabs->currentScenarioTab()->action(RunScenarioAction);
        // Triggering a disabled action does nothing, and the wait below would then run for its
        // full three minutes.
        ASSERT_TRUE(run && run->isEnabled());
        run->trigger();
        ASSERT_TRUE(waitFor([&] { return plant->getStatus() == ScenarioData::Optimized; }, 180000))
            << "status " << plant->getStatus();
        // The dialog may appear a little after the status changes, so it is waited for before it
        // is closed.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() != nullptr; }, 10000));
        window.completionDialog()->close();

        const QDir folder(plant->getResultPath());
        const QString stem = QFileInfo(plant->reportXlsxPath()).completeBaseName();
        QStringList files = folder.entryList(QDir::Files);
        files.sort();
        // The whole list is compared, so a surface file written despite the options would fail
        // here. In the sorted order "." comes before "_", which puts the spreadsheet ahead of the
        // list of report files.
        EXPECT_EQ(files, (QStringList{"AllBlocks.csv", stem + ".xlsx", stem + "_ReportFiles.csv"}));
        const QStringList blocks = linesOf(folder.filePath("AllBlocks.csv"));
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_TRUE(blocks[0].startsWith("Model,Index,I,J,K,X,Y,Z,")) << blocks[0].toStdString();
        // One line is taken off for the header.
        EXPECT_EQ(size_t(blocks.size() - 1), blockCount(plant)) << "one row per block of the model";

        // "View Full Report (.xlsx)" on a desktop that has no program for it.
        plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        tabs->setFocusFormReport();
        FormReport* report = tabs->currentReportForm();
        ASSERT_TRUE(report);
        {
            // Exists only for the click, so the rest of the test does not run under it.
            fixtures::NoDesktopLauncher none;
            report->findChild<QPushButton*>(QStringLiteral("exportXlsx"))->click();
        }
        ASSERT_TRUE(waitFor([] { return openFailedBox() != nullptr; }, 10000)) << "nothing told the planner";
        QMessageBox* box = openFailedBox();
        const QString path = QDir::toNativeSeparators(QFileInfo(plant->reportXlsxPath()).absoluteFilePath());
        // Only the end of the text is compared: the path must stand complete on a last line of its
        // own, whatever the message before it says.
        EXPECT_TRUE(box->text().endsWith("\n" + path)) << box->text().toStdString();
        EXPECT_TRUE(box->isModal());
        real.screenshot("2-report-path");
        box->close();
    });
    EXPECT_EQ(code, 0);
}

// The second round shows that the window comes up in front again after it has been closed once,
// not only when it is first opened.
TEST(DesktopFilesWindowRegression, F1OnTheDecisionTreePageShowsTheWelcomeWindowAboveAndActive)
{
    // Stacking and activation on X11 are the work of a window manager, so one has to be running
    // before the program's window is made. Declared outside the run, it also outlives that window.
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is installed by scripts/install-deps.sh";
    apptest::XWindows x;
    const QString welcome = QStringLiteral("Welcome to Orelane");
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        ScenarioTabMain* tabs = window.scenarioTabs();
        tabs->setFocusFormDecisionTree();
        const xcb_window_t main = xcb_window_t(window.winId());
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // Closing the welcome window leaves the choice of the next active window to the window
            // manager, so each round makes the program active itself.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // The planner works in the program when pressing F1, as a real key press says.
            x.markUsed(main);
            QTest::keyClick(&window, Qt::Key_F1);
            xcb_window_t help = 0;
            ASSERT_TRUE(waitFor([&] { return (help = x.titled(welcome)) != 0; }, 30000)) << "no welcome window";
            // Above the program's window, and the one the planner types into.
            const bool onTop = waitFor(
                [&] {
                    return x.stackingIndex(help) > x.stackingIndex(main) && x.activeWindow() == help &&
                           x.contains(x.topLevelOf(help), x.focusWindow());
                },
                10000);
            real.screenshot(QStringLiteral("%1-welcome").arg(round));
            EXPECT_TRUE(onTop) << "welcome at " << x.stackingIndex(help) << ", program at " << x.stackingIndex(main)
                               << ", active " << x.activeWindow() << " in " << x.topLevelOf(x.activeWindow())
                               << ", focus " << x.focusWindow() << " in " << x.topLevelOf(x.focusWindow())
                               << "; welcome " << help << " in " << x.topLevelOf(help) << ", program in "
                               << x.topLevelOf(main);
            x.close(help);
            // The next round finds the window by its title, so the old one must be gone or it
            // would be taken for the new one. Input must be free again too, before F1 is pressed
            // once more.
            EXPECT_TRUE(waitFor([&] { return x.titled(welcome) == 0; }, 10000));
            EXPECT_TRUE(waitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

// The scenario side of the real program window on a virtual display: the tutorial
// opened through the project page, its "Plant 10 Mtpa" opened in a tab, a time limit set
// in the run options, the run started from "Run Scenario" and its finish listed in the
// completion dialog. Screenshots of the screen at each step.

#include "app/CompletionDialog.h"
#include "app/DialogRunOptions.h"
#include "app/OlWindow.h"
#include "app/ScenarioTabMain.h"
#include "common/StaticValues.h"
#include "common/TutorialInstaller.h"
#include "data/QueueManager.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "project/FormProjects.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using fixtures::waitFor;

namespace {

// The picture is filed under the running test's name and the step. A failed save marks the test as
// failed but lets the remaining steps go on.
void shoot(const char* step)
{
    // Paint and layout events still queued are delivered first, or the picture could show the
    // state before the step.
    QApplication::processEvents();
    EXPECT_FALSE(oltest::saveScreenScreenshot(oltest::currentTestName(), QString::fromLatin1(step)).isEmpty());
}

TEST(ScenarioWindow, APlannerRunsPlant10MtpaFromItsTabAndIsToldItFinished)
{
    // Set before the window exists, so the value is already there whenever the window reads it.
    StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
    installTutorial();
    const QString tutorial = QDir(tutorialTargetDir()).filePath(TUTORIAL_PROJECT_FILE);
    ASSERT_TRUE(QFileInfo::exists(tutorial)) << tutorial.toStdString();

    OlWindow window;
    window.setGeometry(0, 0, 1280, 1024);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    shoot("1-project-page");

    // The binding to come: a scenario tabs container on the window's ribbon and stack.
    std::unique_ptr<ScenarioTabMain> tabs;
    // Declared after the window, like the tabs, so an ASSERT that returns early destroys both
    // while the window is still alive.
    SharedProject project;
    // Connected before the file is opened, because this handler is what fills in the project and
    // the tabs. The project is assigned first, so once the tabs are non-null the project is set
    // too.
    QObject::connect(window.projectPage(), &FormProjects::sendProject, [&](SharedProject opened) {
        project = opened;
        tabs = std::make_unique<ScenarioTabMain>(&window, window.ribbonBar(), window.centralStack());
        tabs->setProject(project);
    });
    ASSERT_TRUE(window.projectPage()->openProjectFile(tutorial, true));
    ASSERT_TRUE(waitFor([&] { return tabs != nullptr; }, 60000));
    window.backstageView()->close();
    tabs->setFocusFormDecisionTree();
    shoot("2-decision-trees");

    SharedScenario plant = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
    ASSERT_TRUE(plant);
    // Both signals are emitted by hand in place of the user's clicks on the page. The checks below
    // need the scenario to be current and Ready before its run options are touched.
    emit tabs->decisionTreePage()->sendScenario(plant);
    emit tabs->decisionTreePage()->editScenarioSended(plant);
    ASSERT_EQ(tabs->currentScenario(), plant);
    ASSERT_EQ(plant->getStatus(), ScenarioData::Ready);
    EXPECT_EQ(window.ribbonBar()->currentPageIndex(), tabs->pageIndex());
    EXPECT_EQ(tabs->ribbonPage()->groupCount(), 6);
    shoot("3-scenario-tab");

    // Run options: a time limit of seconds keeps the run short.
    QTimer::singleShot(300, [] {
        // The timer is armed before the trigger below because the modal dialog holds up the test
        // there, and only its own event loop can run this. An ASSERT in here leaves just the
        // lambda, so the check of the time limit after the trigger still runs.
        auto* dialog = qobject_cast<DialogRunOptions*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("timeLimit"))->setText(QStringLiteral("5"));
        shoot("4-run-options");
        dialog->findChild<QAbstractButton*>(QStringLiteral("pb_ok"))->click();
    });
    tabs->ribbonPage()->group(3)->optionButtonAction()->trigger();
    EXPECT_EQ(plant->getTimeLimit(), "5");

    QAction* run = tabs->currentScenarioTab()->action(RunScenarioAction);
    ASSERT_TRUE(run && run->isEnabled());
    run->trigger();
    EXPECT_TRUE(waitFor([&] { return !tabs->hasScenarioTab(plant); }, 5000)) << "the tab goes once the run is asked";
    EXPECT_EQ(tabs->centralMode(), ScenarioTabMain::DecisionTreeMode);
    ASSERT_TRUE(waitFor([&] { return plant->getStatus() == ScenarioData::Running; }, 60000));
    shoot("5-running");
    // The 180 seconds are only an upper bound for the wait, which ends as soon as the status
    // changes.
    ASSERT_TRUE(waitFor([&] { return plant->getStatus() == ScenarioData::Optimized; }, 180000))
        << "status " << plant->getStatus();
    EXPECT_TRUE(plant->hasResult());
    EXPECT_GT(plant->reportNpv(), 0.0);

    // The finished run in the completion dialog, as the main window lists it.
    QStringList warnings;
    // The named pointer keeps the result alive for the whole loop. Without a result the list stays
    // empty.
    if (std::shared_ptr<oldb::IResult> result = plant->getResult())
        for (const std::string& warning : result->getInfo().warnings)
            warnings << QString::fromStdString(warning);
    auto* completion = new CompletionDialog(window.windowTitle(),
                                            QStringLiteral("The following scenarios have finished running. Select the "
                                                           "results you want to view."),
                                            &window);
    // Closing deletes the dialog, so the pointer must not be used after the close below. If an
    // ASSERT returns earlier, the parent window deletes it instead.
    completion->setAttribute(Qt::WA_DeleteOnClose);
    completion->addScenarioRow(plant->getTreeId(), plant->getScenarioId(), project->getTreeName(plant->getTreeId()),
                               plant->getName(), plant->reportNpv(), warnings);
    completion->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(completion));
    QTreeWidgetItem* row = completion->scenarioList()->topLevelItem(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(0), "Plant 10 Mtpa");
    // The cell shows three decimals, so an NPV of 1234.5 must read "1234.500".
    EXPECT_EQ(row->text(2), QString::number(plant->reportNpv(), 'f', 3));
    // Nothing was clicked, so the added row must count as selected from the start. With an empty
    // list, value(0) gives a default pair and the comparison fails without an out-of-range access.
    EXPECT_EQ(completion->selectedScenarios().value(0), qMakePair(plant->getTreeId(), plant->getScenarioId()));
    shoot("6-completion");
    completion->close();

    // The tabs go first, while the window whose ribbon and stack they were given still exists and
    // their project is still open.
    tabs.reset();
    project->closeProject();
}

}  // namespace

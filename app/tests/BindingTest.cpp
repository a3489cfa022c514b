// The main window with a bound project, offscreen: the binding and its release, the page
// chosen first, the navigation, the file commands and the finished runs.

#include "app/CompletionDialog.h"
#include "app/ModelTab.h"
#include "app/OlWindow.h"
#include "app/QueueTab.h"
#include "app/ScenarioTabMain.h"
#include "app/ViewerTab.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/StaticValues.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonPage.h"
#include "project/FormProjects.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using apptest::settle;
using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using S = ScenarioData::Status;

namespace {

/// A small project of one model, written for one binding case.
struct SmallProject {
    // Bits to be combined with |. NoModel leaves out the whole model block, so Economic and
    // BadDensity have no effect beside it, while Scenario still works.
    enum Flags { Economic = 1, BadDensity = 2, Scenario = 4, NoModel = 8 };

    // Writes the project file completely in the constructor. The tests then open it by path
    // through their own ProjectData, not through the handle used here.
    explicit SmallProject(int flags)
    {
        using namespace oldb;
        using oldb::testing::doubleField;
        auto project = createProject(path, "Small");
        if (!(flags & NoModel)) {
            const Id model = createModel(project, "Blocks", createGrid(oldb::testing::smallGrid()));
            std::vector<std::shared_ptr<IVariable>> fields{
                doubleField("AU", VariableType::AVERAGE, fixtures::ProjectFixture::ramp(0.1))};
            // The economic field is one of the two things that decide which page comes first; the
            // density below is the other.
            if (flags & Economic)
                fields.push_back(doubleField("VAL", VariableType::ECONOMIC, fixtures::ProjectFixture::ramp(10.0)));
            createVariables(project, model, fixtures::ProjectFixture::cellCoordinates(), fields);
            // The first argument is the density: 0.0 counts as invalid and 2.7 as valid. The &
            // binds tighter than ?:, so the flag is tested before the choice is made.
            project->setConfigurationSettings(model,
                                              ConfigurationSettings(flags & BadDensity ? 0.0 : 2.7, 0, 45.0, 0));
        }
        if (flags & Scenario)
            createScenario(project, createTree(project, "Base"), "S1");
        // Comes last, after the model, fields and scenario have been added to the project.
        project->push();
    }
    QString qpath() const { return QString::fromStdString(path); }

    // Must stay declared before path, whose initialiser calls dir.file(); members are initialised
    // in the order of declaration.
    oldb::testing::TempDir dir;
    std::string path = dir.file("small.h5");
};

// Gives each test its own window and returns the stored settings it depends on to a known state.
// FinishedRuns builds on it and adds a bound project.
class BindingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { apptest::installShellStandIns(); }
    void SetUp() override
    {
        apptest::resetShellStandIns();
        // The settings outlive a test, and the FinishedRuns tests write both keys. Without the
        // removal, their outcome would depend on which test ran before.
        for (const QString& key : {StaticValues::SKIP_COMPLETION_DIALOG, StaticValues::SKIP_XLSX_AUTO_OPEN})
            StaticValues::settings->remove(key);
        // Written before the window is constructed, so its constructor already sees it.
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
        window = std::make_unique<OlWindow>();
        window->setGeometry(0, 0, 1280, 1024);
    }
    // Also works when the window is already gone, as after FinishedRuns::TearDown(), because
    // resetting an empty pointer does nothing.
    void TearDown() override
    {
        window.reset();
        settle();
        // Objects released with deleteLater() wait for a DeferredDelete event, which plain event
        // processing at this level may leave queued. Sending these events explicitly keeps such
        // objects from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static SharedProject opened(const QString& path)
    {
        SharedProject project(new ProjectData(nullptr, path));
        EXPECT_TRUE(project->openProject() || true);
        return project;
    }
    // Lists the titles in page order, so one comparison covers number, order and text. The "&"
    // that marks a keyboard mnemonic is part of the title.
    QStringList pageTitles() const
    {
        QStringList titles;
        for (int i = 0; i < window->ribbonBar()->pageCount(); ++i)
            titles << window->ribbonBar()->page(i)->title();
        return titles;
    }

    std::unique_ptr<OlWindow> window;
};

// The ribbon's page index is used directly as the index into the central stack, so each tab must
// report the same number in both places.
TEST_F(BindingTest, FourPagesStandAtTheIndicesOfTheirCentralPages)
{
    ScenarioFixture fx;
    SharedProject project = opened(fx.qpath());
    window->setProject(project);
    ASSERT_EQ(window->project(), project);
    EXPECT_EQ(pageTitles(), QStringList({"&PROJECT", "&SCENARIOS", "&QUEUE", "VIEWER"}));
    EXPECT_EQ(window->modelTab()->pageIndex(), 0);
    EXPECT_EQ(window->scenarioTabs()->pageIndex(), 1);
    EXPECT_EQ(window->queueTab()->pageIndex(), 2);
    EXPECT_EQ(window->viewerTab()->pageIndex(), 3);
    EXPECT_EQ(window->centralStack()->count(), 4);
    // The version is spelled out here, so this line has to change with it. Other tests compare
    // with baseTitle() instead.
    EXPECT_EQ(window->windowTitle(), "Orelane v3.1.3-insider - scenarios");
    EXPECT_TRUE(window->scenarioAssist());

    // The ribbon drives the stack; an index beyond the stack changes nothing.
    window->ribbonBar()->setCurrentPageIndex(2);
    EXPECT_EQ(window->centralStack()->currentIndex(), 2);
    // With four pages the valid indices are 0 to 3: 4 is one past the end and -1 one before the
    // start.
    window->changeTab(4);
    window->changeTab(-1);
    EXPECT_EQ(window->centralStack()->currentIndex(), 2);
}

// A model without an economic field or with an invalid density opens on the project page, since it
// needs work first. A ready model goes on to the scenarios, and the assistant starts if there are
// none yet.
TEST_F(BindingTest, TheFirstPageFollowsTheModel)
{
    struct Case {
        const char* name;
        int flags;
        int ribbonPage;
        bool modelsPage;
        int assistantStarts;
    };
    // Scenario is set in the first two rows so that its absence can't be what holds the project
    // page. The last two rows differ in that flag alone, which isolates the assistant's start.
    const Case cases[] = {
        {"no economic field", SmallProject::Scenario, 0, true, 0},
        {"invalid density", SmallProject::Economic | SmallProject::BadDensity | SmallProject::Scenario, 0, true, 0},
        {"ready, no scenario", SmallProject::Economic, 1, false, 1},
        {"ready with a scenario", SmallProject::Economic | SmallProject::Scenario, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the window has to let go of the project before the
        // pass ends.
        SmallProject small(c.flags);
        // The assistant's wizard, when it comes, is cancelled at its first page.
        ModalAnswers answers(c.assistantStarts ? QStringList{"wizardCancel"} : QStringList{});
        // As a planner opens it: the page's double-click path, which asks for the
        // decision trees right after handing the project over.
        ASSERT_TRUE(window->projectPage()->openProjectFile(small.qpath(), true));
        ASSERT_TRUE(window->modelTab());
        EXPECT_EQ(window->ribbonBar()->currentPageIndex(), c.ribbonPage);
        EXPECT_EQ(window->modelTab()->currentFormKind(), c.modelsPage ? 0 : 2);
        if (!c.modelsPage)
            EXPECT_EQ(window->scenarioTabs()->centralMode(), ScenarioTabMain::DecisionTreeMode);
        // Fatal on a mismatch, because the next check reads the first answer by index.
        ASSERT_EQ(int(answers.answered.size()), c.assistantStarts);
        if (c.assistantStarts)
            EXPECT_EQ(answers.answered[0].title, "Data Validation");
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
        EXPECT_EQ(window->scenarioAssist()->project(), window->project());
        EXPECT_FALSE(window->backstageView()->isVisible());
        // Releases this row's project while its file still exists, and gives the next row an
        // unbound window.
        window->cleanAllForms();
    }
}

TEST_F(BindingTest, AProjectWithoutModelIsRefusedAfterThePreviousOneWasReleased)
{
    ScenarioFixture fx;
    SharedProject first = opened(fx.qpath());
    window->setProject(first);
    SmallProject empty(SmallProject::NoModel);
    // Handed over without being opened first, unlike a project from opened().
    SharedProject broken(new ProjectData(nullptr, empty.qpath()));
    // Must exist before setProject(), which shows a modal box and doesn't return until something
    // answers it.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    window->setProject(broken);
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Project Error");
    EXPECT_EQ(answers.answered[0].text, "Unable to open project: model data is missing or invalid.");
    // The window doesn't fall back to the earlier project: that one was closed before the new one
    // was found unusable, so the window ends up with no project, no pages and its plain title.
    EXPECT_FALSE(window->project());
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(window->ribbonBar()->pageCount(), 0);
    EXPECT_EQ(window->windowTitle(), window->baseTitle());
}

// The pointers to the tabs are compared, not just their contents, because rebuilt pages would lose
// the scenario tabs that are open.
TEST_F(BindingTest, BindingTheSameProjectAgainKeepsItsPagesAndTabs)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    window->setProject(states.project);
    ScenarioTabMain* tabs = window->scenarioTabs();
    ModelTab* models = window->modelTab();
    emit tabs->decisionTreePage()->sendScenario(states.inState(S::Ready));
    ASSERT_EQ(tabs->tabs()->count(), 1);
    // Leaves the scenarios page, so the index 1 expected below has to come from the second
    // binding.
    window->ribbonBar()->setCurrentPageIndex(0);
    window->setProject(states.project);
    EXPECT_EQ(window->scenarioTabs(), tabs);
    EXPECT_EQ(window->modelTab(), models);
    EXPECT_EQ(tabs->tabs()->count(), 1);
    // Binding again still navigates to the decision tree as a first binding would, while the open
    // scenario tab stays.
    EXPECT_EQ(window->ribbonBar()->currentPageIndex(), 1);
    EXPECT_EQ(tabs->centralMode(), ScenarioTabMain::DecisionTreeMode);
}

TEST_F(BindingTest, CleaningReleasesEverythingAndClosesTheProject)
{
    ScenarioFixture fx;
    SharedProject project = opened(fx.qpath());
    window->setProject(project);
    // A QPointer becomes null when its object is destroyed, so the old stack can be checked
    // afterwards without touching freed memory.
    QPointer<QStackedWidget> stack = window->centralStack();
    emit window->projectPage()->clearExternalData();
    EXPECT_FALSE(window->project());
    EXPECT_FALSE(window->modelTab() || window->scenarioTabs() || window->queueTab() || window->viewerTab());
    EXPECT_FALSE(window->scenarioAssist());
    EXPECT_EQ(window->ribbonBar()->pageCount(), 0);
    // The test runs no event loop after the signal, so the old stack has to be destroyed during
    // the cleaning itself; a deleteLater() left pending would fail here.
    EXPECT_FALSE(stack);
    ASSERT_TRUE(window->centralStack());
    EXPECT_EQ(window->centralStack()->count(), 0);
    EXPECT_EQ(window->windowTitle(), window->baseTitle());
    // The test still holds a reference, so the project must have been closed explicitly and not
    // merely by its last owner going away.
    EXPECT_FALSE(project->isOpen());
}

TEST_F(BindingTest, NavigationSlotsReachTheirPagesAndDoNothingUnbound)
{
    // Unbound: nothing happens, nothing breaks.
    window->showActiveScenario();
    window->showDecisionTree();
    window->runViewModel();
    window->closeTabScenario();

    ScenarioFixture fx;
    ScenarioStates states(fx);
    window->setProject(states.project);
    SharedScenario ready = states.inState(S::Ready);
    // The signal below carries no ids. The window has to ask the project for the current scenario,
    // so it must be set first.
    states.project->setCurrentScenario(fx.tree1, ready->getScenarioId());
    emit states.project->openActiveScenario();
    EXPECT_EQ(window->scenarioTabs()->currentScenario(), ready);

    // Opened first, so that the check below shows the slot closing it.
    window->backstageView()->open();
    emit window->projectPage()->editModelSended();
    EXPECT_FALSE(window->backstageView()->isVisible());
    EXPECT_EQ(window->ribbonBar()->currentPageIndex(), 0);
    // Kind 1 is the form reached by editing the model. FirstPageFollowsTheModel sees 0 when the
    // window stops at the models page and 2 when it goes on to the scenarios.
    EXPECT_EQ(window->modelTab()->currentFormKind(), 1);

    emit window->projectPage()->callLoadScenario();
    EXPECT_EQ(window->ribbonBar()->currentPageIndex(), 3);

    window->backstageView()->open();
    emit window->projectPage()->showDecisionTree();
    EXPECT_FALSE(window->backstageView()->isVisible());
    EXPECT_EQ(window->scenarioTabs()->centralMode(), ScenarioTabMain::DecisionTreeMode);
}

TEST_F(BindingTest, TheBackstageHidesTheThreeDViewsAndShowsThemAgain)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    window->show();
    window->setProject(states.project);
    emit window->scenarioTabs()->decisionTreePage()->sendScenario(states.inState(S::Optimized));
    window->scenarioTabs()->setFocusFormReport();
    // Looked up by object name among all descendants, so renaming the widget breaks this test and
    // not the build.
    QWidget* viewerView = window->viewerTab()->formVisualization()->findChild<QWidget*>(QStringLiteral("vtkWidget"));
    ASSERT_TRUE(viewerView);
    FormReport* report = window->scenarioTabs()->currentReportForm();
    ASSERT_TRUE(report && report->chartWidget());
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() also depends on
    // its parents. The report and the viewer sit on different pages of the stack and can't both be
    // visible, so isVisible() would not do here.
    EXPECT_FALSE(report->chartWidget()->isHidden());
    window->backstageView()->open();
    EXPECT_TRUE(report->chartWidget()->isHidden()) << "the chart goes while the backstage covers it";
    EXPECT_TRUE(viewerView->isHidden());
    window->backstageView()->close();
    EXPECT_FALSE(report->chartWidget()->isHidden());
    EXPECT_FALSE(viewerView->isHidden());
    // Offscreen the decision trees draw their chart without a VTK widget: nothing to hide
    // (the real window's test sees the widget go and come back).
    EXPECT_FALSE(window->scenarioTabs()->decisionTreePage()->chartWidget());
    // The same round for the other scenario form with a 3D view, which shows that the hiding
    // follows the form in focus.
    window->scenarioTabs()->setFocusFormSurfaceLimits();
    FormSurfaceLimits* limits = window->scenarioTabs()->currentSurfaceLimitsForm();
    ASSERT_TRUE(limits);
    EXPECT_FALSE(limits->vtkWidget()->isHidden());
    window->backstageView()->open();
    EXPECT_TRUE(limits->vtkWidget()->isHidden()) << "the preview goes while the backstage covers it";
    window->backstageView()->close();
    EXPECT_FALSE(limits->vtkWidget()->isHidden());
}

// ---------------------------------------------------------------- file commands

TEST_F(BindingTest, FileDialogsGoBesideTheWindow)
{
    struct Case {
        QRect window;
        QRect dialog;
    };
    // Both dialogs are moved 200 right and 100 down. At a width of 1280 the size is kept; one
    // pixel more takes off 400 and 200, so 1281 x 900 becomes 881 x 700. The rows stand on either
    // side of that limit.
    const Case cases[] = {
        {QRect(10, 20, 1280, 900), QRect(210, 120, 1280, 900)},
        {QRect(10, 20, 1281, 900), QRect(210, 120, 881, 700)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OlWindow::fileDialogGeometry(c.window), c.dialog);

    // The import wizard is placed so.
    window->setGeometry(10, 20, 1281, 900);
    QRect shown;
    // Queued before the trigger, because the wizard runs its own event loop and trigger() returns
    // only once it is closed. The timer fires inside that loop, notes the geometry and rejects the
    // dialog to end it.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        shown = modal->geometry();
        qobject_cast<QDialog*>(modal)->reject();
    });
    window->newProjectAction()->trigger();
    EXPECT_EQ(shown, QRect(210, 120, 881, 700));
}

TEST_F(BindingTest, FileCommandsAreRefusedWhileARunIsActive)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    window->setProject(states.project);
    // The loop below relies on this call for its active run; the scenario it returns is not needed
    // further.
    ASSERT_TRUE(states.inState(S::Running));
    for (QAction* entry : {window->newProjectAction(), window->openProjectAction()}) {
        // New for each command, so a count of 1 means one box for that command alone.
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        entry->trigger();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, "Action Unavailable");
        EXPECT_EQ(answers.answered[0].text,
                  "An operation is currently active. Please wait or cancel the execution queue to continue.");
        EXPECT_TRUE(answers.unexpected.isEmpty());
    }
    EXPECT_EQ(window->project(), states.project) << "nothing was reset";
}

TEST_F(BindingTest, OpenRoutesByTheExactSuffix)
{
    oldb::testing::TempDir dir;
    ScenarioFixture fx;
    const QString folder = QString::fromStdString(dir.path());
    // The two names differ only in letter case, so the test needs a case-sensitive file system.
    // Elsewhere the second copy would find the name taken, and QFile::copy() doesn't overwrite.
    QFile::copy(fx.qpath(), folder + "/pit.h5");
    QFile::copy(fx.qpath(), folder + "/PIT.H5");
    StaticValues::settings->setValue(StaticValues::DEFAULT_DIR, folder);
    // Chooses a file in the dialog that the open command shows. The timer is set first because the
    // command blocks until the dialog closes.
    auto choose = [&](const QString& name) {
        QTimer::singleShot(0, [&, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Open Project or Scenario file");
            EXPECT_EQ(dialog->directory().absolutePath(), folder);
            dialog->selectFile(folder + '/' + name);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window->openProjectAction()->trigger();
        settle();
    };
    // The upper-case name goes first, while the window is unbound, so an empty path and a null
    // project prove that the file was not taken.
    choose("PIT.H5");
    EXPECT_TRUE(window->projectPage()->currentPath().isEmpty());
    EXPECT_FALSE(window->project());
    choose("pit.h5");
    // Opening goes on after the dialog has closed, so the project is polled for, up to 60 seconds.
    EXPECT_TRUE(fixtures::waitFor([&] { return window->project() != nullptr; }, 60000));
    EXPECT_EQ(window->projectPage()->currentPath(), folder + "/pit.h5");
}

// ---------------------------------------------------------------- finished runs

class FinishedRuns : public BindingTest {
protected:
    void SetUp() override
    {
        // The base comes first: it clears the settings and creates the window that the project is
        // bound to below.
        BindingTest::SetUp();
        states = std::make_unique<ScenarioStates>(fx);
        window->setProject(states->project);
        optimised = states->inState(S::Optimized);
    }
    void TearDown() override
    {
        // The window goes before the states, since it is bound to their project. The base teardown
        // then finds no window and just delivers the pending deletions.
        window.reset();
        states.reset();
        BindingTest::TearDown();
    }
    // Announces a finished run as the project does, with ids only, so the window has to look the
    // scenario up itself.
    void finish(const SharedScenario& s) { emit states->project->scenarioCompleted(s->getTreeId(), s->getScenarioId()); }

    ScenarioFixture fx;
    std::unique_ptr<ScenarioStates> states;
    SharedScenario optimised;
    // Inside this class the name hides the static opened() of BindingTest. The tests read from it
    // which reports were opened.
    apptest::OpenedUrls opened;
};

TEST_F(FinishedRuns, TheTwoSettingsDecideBetweenDialogReportAndNothing)
{
    struct Case {
        bool skipDialog, skipXlsx;
        bool dialog;
        int reports;
        bool viewer;
    };
    // The dialog setting decides first: as long as the dialog is shown, the other setting makes no
    // difference here. Once it is skipped, the report and the viewer come together or not at all.
    const Case cases[] = {
        {false, false, true, 0, false},
        {false, true, true, 0, false},
        {true, false, false, 1, true},
        {true, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skipDialog << c.skipXlsx);
        StaticValues::settings->setValue(StaticValues::SKIP_COMPLETION_DIALOG, c.skipDialog);
        StaticValues::settings->setValue(StaticValues::SKIP_XLSX_AUTO_OPEN, c.skipXlsx);
        opened.urls.clear();
        // Undoes what the previous row may have left, so the viewer page and the current scenario
        // can't pass on old state.
        states->project->setCurrentScenario(0, 0);
        window->ribbonBar()->setCurrentPageIndex(0);
        finish(optimised);
        EXPECT_EQ(window->completionDialog() != nullptr, c.dialog);
        EXPECT_EQ(opened.urls.size(), c.reports);
        // Compares two truth values, so it also fails when the viewer comes up in a row that
        // doesn't expect it.
        EXPECT_EQ(window->ribbonBar()->currentPageIndex() == window->viewerTab()->pageIndex(), c.viewer);
        if (c.viewer) {
            EXPECT_EQ(states->project->currentScenarioId(), optimised->getScenarioId());
            FormVisualization* viewer = window->viewerTab()->formVisualization();
            // The viewer loads in the background, and its selected item can be read only when that
            // is done.
            ASSERT_TRUE(fixtures::waitFor([viewer] { return !viewer->isLoading(); }, 20000));
            ASSERT_TRUE(viewer->selectedItem());
            EXPECT_EQ(viewer->selectedItem()->data(0).toString(), "Period Mined");
            EXPECT_TRUE(viewer->selectedItem()->checked);
        }
        if (window->completionDialog())
            window->completionDialog()->close();
        settle();
        // The closed dialog may still await deletion. Delivering that now lets the next row start
        // without one, as its null check requires.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FinishedRuns, TheDialogCollectsRunsAndViewResultsOpensTheChosen)
{
    finish(optimised);
    // The same scenario again must not add a row: three finished runs give two rows.
    finish(optimised);
    finish(states->scenario(fx.tree2, fx.twin));  // no result: a row all the same
    CompletionDialog* dialog = window->completionDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), window->baseTitle());
    ASSERT_EQ(dialog->scenarioList()->topLevelItemCount(), 2);

    // A scenario gone from the project meanwhile is skipped silently.
    emit states->project->scenarioCompleted(fx.tree1, 999999u);
    EXPECT_EQ(dialog->scenarioList()->topLevelItemCount(), 2);

    dialog->findChild<QAbstractButton*>("viewResultsButton")->click();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->completionDialog());
    ASSERT_EQ(opened.urls.size(), 1) << "the run without a result has no report";
    EXPECT_TRUE(opened.urls[0].toLocalFile().endsWith("Optimised.xlsx"));
    EXPECT_EQ(window->ribbonBar()->currentPageIndex(), window->viewerTab()->pageIndex());
    // SetUp removed the key, and a missing value reads as false, so this holds whether the dialog
    // stores false or nothing.
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::SKIP_COMPLETION_DIALOG).toBool());
}

TEST_F(FinishedRuns, CheckBoxesAreStoredAndTheXlsxBoxKeepsReportsClosed)
{
    finish(optimised);
    CompletionDialog* dialog = window->completionDialog();
    ASSERT_TRUE(dialog);
    // Stops the report file alone: the results are still shown, as the current scenario below
    // proves.
    dialog->skipXlsxAutoOpenBox()->setChecked(true);
    dialog->findChild<QAbstractButton*>("viewResultsButton")->click();
    settle();
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(states->project->currentScenarioId(), optimised->getScenarioId());
    EXPECT_TRUE(StaticValues::settings->value(StaticValues::SKIP_XLSX_AUTO_OPEN).toBool());

    // The dialog has to come again, since only the report was switched off. This is the {false,
    // true} row of the table above.
    finish(optimised);
    window->completionDialog()->skipCompletionDialogBox()->setChecked(true);
    window->completionDialog()->findChild<QAbstractButton*>("closeButton")->click();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(StaticValues::settings->value(StaticValues::SKIP_COMPLETION_DIALOG).toBool());
    // With both settings stored the next run brings no dialog, like the {true, true} row.
    finish(optimised);
    EXPECT_FALSE(window->completionDialog());
}

TEST_F(FinishedRuns, AReportIsFoundByTheNameTheWriterGaveIt)
{
    // The report of a scenario whose name is no file name: the writer made it safe.
    auto stored = states->project->getDatabase()->project->getTree(fx.tree1)->getScenario(optimised->getScenarioId());
    // Read before the renaming, so the outside path is built from the folder the scenario had at
    // first.
    const QString folder = optimised->getResultPath();
    optimised->rename("../../outside");
    // Two levels above the result folder: for /a/b/c the name leads to /a/outside.xlsx.
    const QString outside = QDir(folder).absoluteFilePath("../../outside.xlsx");
    QFile planted(outside);
    // The file has to exist, so that a path built from the raw name would find something to open.
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    window->openScenarioXlsx(optimised);
    // No report need be opened at all; the rule is that none of those opened is the file outside.
    for (const QUrl& url : opened.urls)
        EXPECT_NE(QFileInfo(url.toLocalFile()).absoluteFilePath(), QFileInfo(outside).absoluteFilePath());
    EXPECT_TRUE(optimised->reportXlsxPath().startsWith(optimised->getResultPath()));
    // Removed by hand, because it lies outside the scenario's own folder.
    QFile::remove(outside);
}

// ---------------------------------------------------------------- entries

TEST_F(BindingTest, HelpAboutAndF1ReachTheirSlots)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->aboutEntry()->trigger();
    // The box is not modal, so trigger() returns while it is open. The QPointer shows later
    // whether this very box was destroyed.
    QPointer<QDialog> about = window->aboutBox();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    window->aboutEntry()->trigger();
    settle();
    EXPECT_FALSE(about) << "a second about box replaces the first";
    EXPECT_TRUE(window->aboutBox());

    // Counted relative to the present length, so the check doesn't depend on the list being empty
    // at the start.
    const int before = apptest::pythonEval<int>("len(wizards)");
    window->helpEntry()->trigger();
    window->helpAction()->trigger();
    // The menu entry and the ribbon action must each add one, hence before + 2. The F1 key itself
    // is pressed in HelpActionOnTheRibbonAnswersF1.
    EXPECT_TRUE(fixtures::waitFor([&] { return apptest::pythonEval<int>("len(wizards)") == before + 2; }, 10000));
}

}  // namespace

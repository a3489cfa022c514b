// The project, queue and viewer ribbon pages over the real scenario project, made in the
// main window's order: their ribbon content, the forms they show and when, the context
// titles that follow the model's defaults and the run queue, the CSV export wizard, the
// viewer's navigation, and their going.

#include "app/ModelTab.h"
#include "app/QueueTab.h"
#include "app/ViewerTab.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/StaticValues.h"
#include "data/ConstraintsModel.h"
#include "data/ModelFileWrapper.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"
#include "results/AbstractQueueTable.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/RunFixture.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using apptest::settle;
using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using fixtures::waitFor;
using S = ScenarioData::Status;

namespace {

// Builds the three controllers over one project, one ribbon bar and one stack. A controller adds
// its page to both when it is made, so the order of creation fixes the indexes: project 0, queue
// 1, viewer 2. The stack does not follow the ribbon by itself here, so tests move each of them as
// they need.
class PageTabsTest : public ::testing::Test {
protected:
    PageTabsTest() : states(fx)
    {
        // The controller gets its project in a second step; the tests with a bare controller leave
        // that step out and expect no form to appear.
        model = std::make_unique<ModelTab>(&w.window, w.bar, w.stack);
        model->setProject(states.project);
        queue = std::make_unique<QueueTab>(&w.window, w.bar, w.stack);
        queue->setProject(states.project);
        viewer = std::make_unique<ViewerTab>(&w.window, w.bar, w.stack);
        viewer->setProject(states.project);
    }
    ~PageTabsTest() override
    {
        // A reset of an empty pointer does nothing, so tests may release the controllers
        // themselves beforehand.
        model.reset();
        queue.reset();
        viewer.reset();
        settle();
        // Objects given to deleteLater wait for an event loop, and none is running at this point.
        // Sending the events by hand deletes them while the window and the project still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// The central page a controller filled: the stack's page at its index.
    QWidget* container(int pageIndex) const { return w.stack->widget(pageIndex); }
    // A form counts as shown when it sits in this layout, so tests read the number of items to see
    // that forms replace each other and do not pile up.
    QLayout* containerLayout(int pageIndex) const { return container(pageIndex)->layout(); }
    // The project page's context title follows the defaults held by this object, so tests edit
    // them here to make the title come and go.
    QSharedPointer<ConstraintsModel> constraints() const
    {
        return states.project->getModel(0)->getConstraintsModel();
    }
    /// Runs a ready scenario to its end with the queue free.
    SharedScenario runToEnd(oldb::Id treeId, oldb::Id scenarioId)
    {
        SharedScenario s = states.scenario(treeId, scenarioId);
        // An empty result stands for each way to fail: no such scenario, one that is not ready, or
        // a run that did not become Optimized in time. Callers can therefore test the returned
        // pointer alone.
        if (!s || s->getStatus() != S::Ready)
            return {};
        states.project->setCurrentScenario(treeId, scenarioId);
        s->on_run_clicked();
        return waitFor([&] { return s->getStatus() == S::Optimized; }) ? s : SharedScenario();
    }
    QString queueTitle() const { return queue->ribbonPage()->contextTitle(); }

    // The order of these members matters. They are built from top to bottom, so the window and the
    // fixture exist before the states that use the fixture, and they are destroyed in reverse,
    // with the controllers gone first.
    apptest::RibbonWindow w;
    ScenarioFixture fx;
    ScenarioStates states;
    std::unique_ptr<ModelTab> model;
    std::unique_ptr<QueueTab> queue;
    std::unique_ptr<ViewerTab> viewer;
};

// ---------------------------------------------------------------- ribbon content

TEST_F(PageTabsTest, EachPageCarriesItsGroupsAndButtons)
{
    struct Button {
        QString text, name;
        bool checkable;
    };
    // One row describes one controller. The actions and the buttons are parallel lists: the action
    // at an index is checked against the texts at the same index.
    struct Page {
        QWidget* controller;
        Qtitan::RibbonPage* page;
        int index;
        QString title, name;
        QStringList groups;
        QList<QAction*> actions;
        QList<Button> buttons;
    };
    const Page pages[] = {
        {model.get(), model->ribbonPage(), model->pageIndex(), "&PROJECT", "modelTab", {"Block Model", "&Insert"},
         {model->exportAction(), model->parametersAction(), model->functionAction()},
         {{"&Export", "callExportBlock", false},
          {"&Parameters", "callFormModels", true},
          {"&Function", "callFormEditModel", true}}},
        {queue.get(), queue->ribbonPage(), queue->pageIndex(), "&QUEUE", "queuetab", {"Queue"},
         {queue->clearCompletedAction()},
         {{"&Clear Completed", "callFormQueueMain", false}}},
        {viewer.get(), viewer->ribbonPage(), viewer->pageIndex(), "VIEWER", "viewer",
         {"Controls", "Filter", "Surfaces"},
         {viewer->refreshAction()},
         {{"&Refresh", "callFormViewer", true}}},
    };
    // The loop's counter is also the expected index. The ribbon bar and the stack must agree on
    // it, because the bar's index is used to pick the page in the stack.
    for (int p = 0; p < 3; ++p) {
        const Page& c = pages[p];
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_TRUE(c.page);
        EXPECT_EQ(c.index, p) << "made in the window's order";
        EXPECT_EQ(w.bar->pageIndex(c.page), c.index);
        EXPECT_EQ(container(c.index)->objectName(), "WidgetTabMain");
        EXPECT_TRUE(qobject_cast<QHBoxLayout*>(containerLayout(c.index)));
        EXPECT_EQ(c.page->title(), c.title);
        EXPECT_EQ(c.page->objectName(), c.name);
        EXPECT_EQ(c.controller->objectName(), c.name);
        // The controller is a widget itself but is not meant to be seen; what a user sees is its
        // ribbon page and its container in the stack.
        EXPECT_FALSE(c.controller->isVisible());
        QStringList groups;
        for (int g = 0; g < c.page->groupCount(); ++g)
            groups << c.page->group(g)->title();
        EXPECT_EQ(groups, c.groups);
        // Must stop here on a mismatch, as the loop below reads both lists by one index.
        ASSERT_EQ(c.actions.size(), c.buttons.size());
        for (int b = 0; b < c.buttons.size(); ++b) {
            ASSERT_TRUE(c.actions[b]);
            EXPECT_EQ(c.actions[b]->text(), c.buttons[b].text);
            EXPECT_EQ(c.actions[b]->objectName(), c.buttons[b].name);
            EXPECT_EQ(c.actions[b]->isCheckable(), c.buttons[b].checkable) << c.buttons[b].text.toStdString();
        }
    }
    // Only the project page's tab action has a name, and with it its help text.
    EXPECT_EQ(model->ribbonPage()->defaultAction()->objectName(), "actionInputData");
    EXPECT_TRUE(model->ribbonPage()->defaultAction()->toolTip().contains("block models"));
    EXPECT_TRUE(queue->ribbonPage()->defaultAction()->objectName().isEmpty());
    EXPECT_TRUE(viewer->ribbonPage()->defaultAction()->objectName().isEmpty());

    // Both project groups centre their buttons; the queue's and the controls' align them centred.
    EXPECT_TRUE(model->ribbonPage()->group(0)->isControlsCentering());
    EXPECT_TRUE(model->ribbonPage()->group(1)->isControlsCentering());
    EXPECT_EQ(queue->ribbonPage()->group(0)->contentAlignment(), Qt::AlignCenter);
    EXPECT_EQ(viewer->ribbonPage()->group(0)->contentAlignment(), Qt::AlignCenter);
}

// ---------------------------------------------------------------- project page

TEST_F(PageTabsTest, EnteringTheProjectPageFirstOpensTheEditor)
{
    // The forms already exist, since the fixture has set the project, but making a form and
    // showing it are separate steps: no kind is current and the layout is empty.
    EXPECT_EQ(model->currentFormKind(), ModelTab::NoKind);
    ASSERT_TRUE(model->formModels() && model->formEditModel());
    EXPECT_EQ(model->formEditModel()->mode(), 0);
    EXPECT_EQ(model->formModels()->project(), states.project);
    EXPECT_EQ(containerLayout(model->pageIndex())->count(), 0) << "no form is placed before it is shown";

    // Leaving for the queue page first is needed. QStackedWidget reports a page only when the
    // index changes, and the first page added became the current one, so setting the project's
    // index at once would report nothing.
    w.stack->setCurrentIndex(queue->pageIndex());
    EXPECT_EQ(model->currentFormKind(), ModelTab::NoKind) << "another page is no business of the project page";
    w.stack->setCurrentIndex(model->pageIndex());
    EXPECT_EQ(model->currentFormKind(), ModelTab::EditModelKind);
    EXPECT_TRUE(model->functionAction()->isChecked());
    EXPECT_FALSE(model->parametersAction()->isChecked());
    QLayout* layout = containerLayout(model->pageIndex());
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), model->formEditModel());

    // Once the models page was shown, entering the page again shows it.
    model->setFocusFormModels();
    // The page is left and entered again for the same reason: without a change of index the
    // controller would not be asked to choose a form.
    w.stack->setCurrentIndex(queue->pageIndex());
    w.stack->setCurrentIndex(model->pageIndex());
    EXPECT_EQ(model->currentFormKind(), ModelTab::ModelsKind);
    EXPECT_EQ(layout->itemAt(0)->widget(), model->formModels());

    // Without a project nothing is shown.
    ModelTab bare(&w.window, w.bar, w.stack);
    // This controller adds a fourth page, at index 3, to the shared bar and stack. Entering it
    // without a project must leave even the button of the default form unchecked.
    w.stack->setCurrentIndex(bare.pageIndex());
    EXPECT_EQ(bare.currentFormKind(), ModelTab::NoKind);
    EXPECT_FALSE(bare.formModels());
    EXPECT_FALSE(bare.functionAction()->isChecked());
}

// The container holds one form at a time, and showing the other one swaps it. Showing the models
// page also brings its ribbon page forward, while showing the editor does not.
TEST_F(PageTabsTest, TheTwoFormsTakeTurnsAndOnlyTheModelsPageSelectsTheRibbonPage)
{
    // The window has to be shown for the last two checks, as a widget inside a hidden window is
    // not visible whatever its own state.
    w.window.show();
    QLayout* layout = containerLayout(model->pageIndex());
    // The ribbon is put on the queue page before each call, so that a move to the project page can
    // only come from the call itself.
    w.bar->setCurrentPageIndex(queue->pageIndex());
    model->setFocusFormModels();
    EXPECT_EQ(w.bar->currentPageIndex(), model->pageIndex());
    EXPECT_TRUE(model->parametersAction()->isChecked());
    EXPECT_FALSE(model->functionAction()->isChecked());
    EXPECT_EQ(model->currentFormKind(), ModelTab::ModelsKind);
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), model->formModels());

    w.bar->setCurrentPageIndex(queue->pageIndex());
    model->setFocusFormEditModel();
    EXPECT_EQ(w.bar->currentPageIndex(), queue->pageIndex()) << "the editor leaves the ribbon alone";
    EXPECT_TRUE(model->functionAction()->isChecked());
    EXPECT_FALSE(model->parametersAction()->isChecked());
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), model->formEditModel());
    // The editor did not touch the ribbon, and in this fixture nothing ties the stack to it, so
    // the page is brought up by hand before visibility is checked.
    w.stack->setCurrentIndex(model->pageIndex());
    settle();
    EXPECT_TRUE(model->formEditModel()->isVisible());
    EXPECT_FALSE(model->formModels()->isVisible());
}

TEST_F(PageTabsTest, ShowingTheSameFormAgainOnlyReappliesTheExportRule)
{
    model->setFocusFormModels();
    pages::Models* form = model->formModels();
    pages::EditModel* editor = model->formEditModel();
    QSignalSpy updates(model.get(), &ModelTab::sendUpdateQueue);
    // All three are switched off by hand to serve as markers. The second call shows a form that is
    // already in place, so finding them enabled again proves that the update signal did it and not
    // a fresh placement.
    model->exportAction()->setEnabled(false);
    form->setEnabled(false);
    editor->setEnabled(false);

    model->setFocusFormModels();
    EXPECT_EQ(containerLayout(model->pageIndex())->count(), 1);
    // Exactly one signal: showing the same form still announces an update, but only once.
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(form->isEnabled()) << "re-enabled by the signal, not re-added";
    EXPECT_TRUE(model->exportAction()->isEnabled()) << "no run is active";
    EXPECT_TRUE(editor->isEnabled()) << "both forms hear the signal";
}

// The rule is followed in both directions: a running scenario takes the export away, its end gives
// it back, and the buttons for the two forms stay usable meanwhile.
TEST_F(PageTabsTest, ExportIsRefusedWhileARunIsActive)
{
    model->setFocusFormModels();
    ASSERT_TRUE(model->exportAction()->isEnabled());
    SharedScenario running = states.inState(S::Running);
    ASSERT_TRUE(running);
    ASSERT_TRUE(states.project->isRunning());
    // The queue's signals bring the rule; the switch re-applies it as well.
    EXPECT_TRUE(waitFor([&] { return !model->exportAction()->isEnabled(); }, 5000));
    model->setFocusFormEditModel();
    EXPECT_FALSE(model->exportAction()->isEnabled());
    EXPECT_TRUE(model->parametersAction()->isEnabled());
    EXPECT_TRUE(model->functionAction()->isEnabled());

    // Cancelling takes time. The project first has to stop running, and only then can the queue's
    // signals enable the export, hence two waits in this order.
    running->on_cancelRun_clicked();
    EXPECT_TRUE(waitFor([&] { return !states.project->isRunning(); }));
    EXPECT_TRUE(waitFor([&] { return model->exportAction()->isEnabled(); }, 5000));
}

TEST_F(PageTabsTest, TheProjectPageAsksToCheckInvalidDefaults)
{
    Qtitan::RibbonPage* page = model->ribbonPage();
    EXPECT_EQ(page->contextTitle(), QString()) << "no title before the first status change";
    EXPECT_EQ(page->contextColor(), Qtitan::ContextColorNone);
    ASSERT_TRUE(constraints());
    // The defaults are valid at the start, so the missing title agrees with the model and the
    // first step is a real change.
    ASSERT_TRUE(constraints()->validate());

    struct Step {
        const char* density;
        const char* slope;
        const char* title;
        Qtitan::ContextColor color;
    };
    // Steps alternate between bad and good values, so that the title has to appear and vanish
    // twice. In the first step only the density of 0 is wrong, in the third only the slope of 90,
    // which shows that either one is enough.
    const Step steps[] = {
        {"0", "45", "Check values", Qtitan::ContextColorRed},
        {"2.5", "45", "", Qtitan::ContextColorNone},
        {"2.5", "90", "Check values", Qtitan::ContextColorRed},
        {"2.7", "40", "", Qtitan::ContextColorNone},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.density) + " / " + s.slope);
        // Title and colour are read straight after the two setters, without waiting, so the page
        // must follow the model's signals directly.
        constraints()->densityDefault_textChanged(s.density);
        constraints()->slopeDefault_textChanged(s.slope);
        EXPECT_EQ(page->contextTitle(), s.title);
        EXPECT_EQ(page->contextColor(), s.color);
        // Pins the numbers behind the colours too, 3 for red and 0 for none, since a reordered
        // enum would pass the comparison above.
        EXPECT_EQ(int(page->contextColor()), s.color == Qtitan::ContextColorRed ? 3 : 0);
    }
}

TEST_F(PageTabsTest, ExportWithoutAnOpenProjectOrCurrentModelWarns)
{
    struct Case {
        const char* name;
        void (*prepare)(ProjectData&);
    };
    // Both cases use the same project, one after the other. Closing it comes last because nothing
    // opens it again.
    const Case cases[] = {
        {"no current model", [](ProjectData& p) { p.setCurrentModelId(0); }},
        {"closed project", [](ProjectData& p) { p.closeProject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*states.project);
        // Set up before the export, since the warning is modal and would hold the test until it is
        // answered.
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        model->exportCsv();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, "Export model");
        EXPECT_EQ(answers.answered[0].text, "No active model is available for export.");
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    }
}

TEST_F(PageTabsTest, ExportOpensTheWizardCentredWithTheModelAndFolderFilledIn)
{
    // Holds copies of what the wizard showed. The wizard is deleted before exportCsv returns, so
    // its values have to be taken while it is open and are checked afterwards.
    struct Seen {
        bool modal = false;
        QString title;
        QSize size;
        QPoint position;
        int style = -1;
        QStringList buttons;
        QString modelName, folder, fileName;
        unsigned modelId = 0;
        std::shared_ptr<oldb::IProject> project;
        QString forwarded;
        QString screenshot;
    } seen;
    QPointer<QWidget> shown;
    // exportCsv does not return while the wizard is open. The timer fires inside the wizard's own
    // event loop, reads everything there and rejects the wizard, which lets the export call come
    // back.
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<pages::WaitingWizard*>(QApplication::activeModalWidget());
        ASSERT_TRUE(wizard);
        shown = wizard;
        seen.modal = wizard->isModal();
        seen.title = wizard->windowTitle();
        seen.size = wizard->size();
        seen.position = wizard->pos();
        seen.style = wizard->wizardStyle();
        // Names are gathered in the order of this list, not of the screen, so a missing button
        // shows as a shorter list.
        for (const char* name : {"wizardNext", "wizardCancel", "wizardBack", "wizardFinish"})
            if (wizard->findChild<QAbstractButton*>(name))
                seen.buttons << name;
        const QList<int> ids = wizard->pageIds();
        ASSERT_EQ(ids.size(), 2);
        auto* csv = qobject_cast<pages::ExportCsv*>(wizard->page(ids[0]));
        auto* run = qobject_cast<pages::ExportRun*>(wizard->page(ids[1]));
        ASSERT_TRUE(csv && run);
        seen.modelName = csv->modelName();
        seen.folder = csv->folder();
        seen.fileName = csv->fileName();
        seen.modelId = run->modelId();
        seen.project = run->project();
        // Sends the first page's signal by hand to test the link between the pages: the second one
        // must then hold the same path, without a file being chosen.
        emit csv->sendCsvFullFileName("/data/Blocks.csv");
        seen.forwarded = run->csvFullFileName();
        seen.screenshot = oltest::saveScreenshot(wizard, oltest::currentTestName(), "wizard");
        wizard->reject();
    });
    model->exportCsv();

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, "Export data to CSV");
    EXPECT_EQ(seen.size, QSize(800, 600));
    // Half the wizard's 800 by 600 is taken from the middle of the available screen area. An area
    // of 1920 by 1080 gives 960 - 400 = 560 and 540 - 300 = 240.
    EXPECT_EQ(seen.position, QPoint(available.width() / 2 - 400, available.height() / 2 - 300));
    EXPECT_EQ(seen.style, QWizard::ClassicStyle);
    EXPECT_EQ(seen.buttons, QStringList({"wizardNext", "wizardCancel", "wizardBack", "wizardFinish"}));
    EXPECT_EQ(seen.modelName, "Blocks");
    EXPECT_EQ(seen.fileName, "Blocks");
    // The folder offered is that of the project file, written with the platform's separators.
    EXPECT_EQ(seen.folder, QDir::toNativeSeparators(QFileInfo(fx.qpath()).absolutePath()));
    EXPECT_EQ(seen.modelId, unsigned(states.project->currentModelId()));
    EXPECT_EQ(seen.project, states.project->getDatabase()->project);
    EXPECT_EQ(seen.forwarded, "/data/Blocks.csv");
    EXPECT_FALSE(seen.screenshot.isEmpty());
    // QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching the wizard.
    EXPECT_TRUE(shown.isNull()) << "deleted after its run";
}

// ---------------------------------------------------------------- queue page

TEST_F(PageTabsTest, TheQueueTitleCountsRunningAndCompletedEntries)
{
    Qtitan::RibbonPage* page = queue->ribbonPage();
    EXPECT_EQ(states.project->queueManager()->count(), 0);
    EXPECT_EQ(queueTitle(), QString());
    EXPECT_FALSE(queue->clearCompletedAction()->isEnabled());
    QSignalSpy titles(queue.get(), &QueueTab::updateContextTitle);

    // Every step reaches the page through the queue's own signals.
    ASSERT_TRUE(runToEnd(fx.tree1, fx.byState[S::Ready]));
    EXPECT_TRUE(waitFor([&] { return queueTitle() == "All Completed (1)"; }, 5000)) << queueTitle().toStdString();
    EXPECT_EQ(page->contextColor(), Qtitan::ContextColorRed);
    EXPECT_TRUE(queue->clearCompletedAction()->isEnabled());

    ASSERT_TRUE(states.inState(S::Running));
    EXPECT_TRUE(waitFor([&] { return queueTitle() == "Running (2/2)"; }, 5000)) << queueTitle().toStdString();
    // Holding the queue keeps the next entry waiting; it could otherwise start and change the
    // first number.
    states.holdQueue();
    ASSERT_TRUE(states.inState(S::Queued));
    EXPECT_TRUE(waitFor([&] { return queueTitle() == "Running (2/3)"; }, 5000)) << queueTitle().toStdString();
    EXPECT_EQ(page->contextColor(), Qtitan::ContextColorRed);
    // A lower bound, because one step may send the title signal more than once.
    EXPECT_GE(titles.count(), 3);

    // Clearing keeps the waiting and the running entry.
    queue->removeCompleted();
    EXPECT_EQ(queueTitle(), "Running (1/2)");
    // The button stays on with one running and one waiting entry, although no finished one is
    // left; the tests see it switched off when the queue is empty.
    EXPECT_TRUE(queue->clearCompletedAction()->isEnabled());
}

TEST_F(PageTabsTest, AQueueOfFinishedRunsIsAllCompletedUntilCleared)
{
    // Each call waits for its run to end, so the three runs, from two trees, follow one another
    // and none is still active when the title is read.
    ASSERT_TRUE(runToEnd(fx.tree1, fx.byState[S::Ready]));
    ASSERT_TRUE(runToEnd(fx.tree2, fx.twin));
    ASSERT_TRUE(runToEnd(fx.tree2, fx.plantB));
    EXPECT_TRUE(waitFor([&] { return queueTitle() == "All Completed (3)"; }, 5000)) << queueTitle().toStdString();
    EXPECT_EQ(queue->ribbonPage()->contextColor(), Qtitan::ContextColorRed);

    // The button clears them; the empty queue leaves no title and nothing to clear.
    QSignalSpy titles(queue.get(), &QueueTab::updateContextTitle);
    queue->clearCompletedAction()->trigger();
    EXPECT_EQ(states.project->queueManager()->count(), 0);
    EXPECT_EQ(queueTitle(), QString());
    EXPECT_EQ(queue->ribbonPage()->contextColor(), Qtitan::ContextColorNone);
    EXPECT_FALSE(queue->clearCompletedAction()->isEnabled());
    EXPECT_GE(titles.count(), 1);
}

// A run that fails has ended as well, so it must count as completed in the title and not as
// running. The test uses a project of its own with a scenario that the engine refuses.
TEST(QueueTitleRegression, ARunTheEngineRefusedLeavesNoRunningQueue)
{
    apptest::RibbonWindow w;
    fixtures::RunFixture fx;
    SharedProject project(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(project->openProject());
    auto queue = std::make_unique<QueueTab>(&w.window, w.bar, w.stack);
    queue->setProject(project);
    const auto title = [&] { return queue->ribbonPage()->contextTitle(); };
    // Waits for the worker's finishing signal instead of the Optimized status that the fixture's
    // helper waits for, because a refused run does not get there.
    const auto runToEnd = [&](oldb::Id scenarioId) {
        project->setCurrentScenario(fx.tree, scenarioId);
        SharedScenario s = project->getScenario(fx.tree, scenarioId);
        // The spy is in place before the run starts, so that a run which ends at once is not
        // missed.
        QSignalSpy finished(s.data(), &ScenarioData::finishWorker);
        s->updatedGeneral(true);
        s->on_run_clicked();
        // EXPECT and not ASSERT, as a fatal assertion returns without a value and so cannot stand
        // in a function that gives a result.
        EXPECT_TRUE(waitFor([&] { return finished.count() > 0; })) << "run did not end";
        return s;
    };

    ASSERT_EQ(runToEnd(fx.plain)->getStatus(), S::Optimized);
    SharedScenario refused = runToEnd(fx.refused);
    ASSERT_EQ(refused->getRunResult(), ScenarioData::RunFailed);
    ASSERT_EQ(project->queueManager()->count(), 2) << "the failed entry stays for a retry";
    // One optimised and one failed run make two ended entries, so the title counts 2 although only
    // one succeeded.
    EXPECT_TRUE(waitFor([&] { return title() == "All Completed (2)"; }, 5000))
        << "nothing runs or waits: " << title().toStdString();

    // Retried, it runs again, and the title says so.
    project->queueManager()->beginBatch();
    ASSERT_TRUE(project->queueManager()->retryAt(project->queueManager()->indexOf(fx.tree, fx.refused)));
    // The batch is still open and the retried entry waits: one finished, none running, two in all,
    // hence 1 of 2.
    EXPECT_EQ(title(), "Running (1/2)");
    project->queueManager()->endBatch();
    QSignalSpy finished(refused.data(), &ScenarioData::finishWorker);
    EXPECT_TRUE(waitFor([&] { return finished.count() > 0; }));
    // The tab goes first, while the project it is bound to is still open.
    queue.reset();
    project->closeProject();
}

// Unlike the project page's forms, this one does not exist until the queue page is entered. Later
// calls must find and show the same form again.
TEST_F(PageTabsTest, TheQueuePageIsMadeOnItsFirstShowOnly)
{
    EXPECT_FALSE(queue->formQueueMain());
    w.stack->setCurrentIndex(viewer->pageIndex());
    EXPECT_FALSE(queue->formQueueMain()) << "another page is no business of the queue page";

    w.stack->setCurrentIndex(queue->pageIndex());
    pages::QueueMain* form = queue->formQueueMain();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->project(), states.project);
    EXPECT_EQ(form->mainWindow(), &w.window) << "the page keeps the window it is shown in";
    EXPECT_EQ(form->model()->project(), states.project);
    // Entering the page through the stack also moves the ribbon, so the two stay on the same page.
    EXPECT_EQ(w.bar->currentPageIndex(), queue->pageIndex());
    QLayout* layout = containerLayout(queue->pageIndex());
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), form);

    // The scenario page's call shows the same page again and selects the ribbon page.
    w.bar->setCurrentPageIndex(model->pageIndex());
    queue->setFocusFormQueueMain();
    EXPECT_EQ(queue->formQueueMain(), form);
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(w.bar->currentPageIndex(), queue->pageIndex());

    // Binding the project again on the first show added no second connection.
    QSignalSpy titles(queue.get(), &QueueTab::updateContextTitle);
    // One signal from the queue must give one title update; a connection made twice would give
    // two.
    emit states.project->queueManager()->queueChanged();
    EXPECT_EQ(titles.count(), 1);

    // Without a project entering the page makes nothing.
    QueueTab bare(&w.window, w.bar, w.stack);
    w.stack->setCurrentIndex(bare.pageIndex());
    EXPECT_FALSE(bare.formQueueMain());
}

// ---------------------------------------------------------------- viewer page

TEST_F(PageTabsTest, TheViewerFillsItsTwoGroupsAndRefreshesFromItsToggle)
{
    // The form is there although the page was not entered, because setting the project makes it
    // and puts it in place.
    pages::Visualization* form = viewer->formVisualization();
    ASSERT_TRUE(form);
    Qtitan::RibbonPage* page = viewer->ribbonPage();
    // The groups hold the viewer's controls and wait hidden for a selection.
    EXPECT_TRUE(page->group(1)->findChild<QDoubleSpinBox*>(QStringLiteral("minFilterSpin")));
    EXPECT_TRUE(page->group(1)->findChild<QPushButton*>(QStringLiteral("applyFilterButton")));
    EXPECT_TRUE(page->group(2)->findChild<QDoubleSpinBox*>(QStringLiteral("opacitySpin")));
    EXPECT_TRUE(page->group(2)->findChild<QSlider*>(QStringLiteral("surfaceCutSlider")));
    // isHidden reports that the group itself was hidden. A check for not being visible would prove
    // nothing, as the window is not shown in this test.
    EXPECT_TRUE(page->group(1)->isHidden());
    EXPECT_TRUE(page->group(2)->isHidden());
    EXPECT_EQ(form->getProject(), states.project);
    // The flag says that the tree still has to be built; the navigation test finds it cleared once
    // a tree is there.
    EXPECT_TRUE(form->rebuildOnShow());
    QLayout* layout = containerLayout(viewer->pageIndex());
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), form) << "in place from the start";

    // Each trigger builds the tree anew.
    QAction* refresh = viewer->refreshAction();
    // The action is a toggle, so its check mark flips with each trigger, on and then off, but both
    // flips must rebuild the tree.
    refresh->trigger();
    EXPECT_TRUE(refresh->isChecked());
    // Watches the first tree: the pointer turns null when the second trigger has replaced and
    // deleted it.
    QPointer<AbstractViewerTree> first = form->treeModel();
    ASSERT_TRUE(first);
    refresh->trigger();
    EXPECT_FALSE(refresh->isChecked());
    EXPECT_FALSE(first);
    ASSERT_TRUE(form->treeModel());
    EXPECT_EQ(form->treeModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), states.project->getName());
}

// The three entry points all leave the viewer with the current project and a built tree. They
// differ in the item selected and in whether it is selected before or after the ribbon comes to
// the viewer's page.
TEST_F(PageTabsTest, ViewerNavigationRebindsRebuildsAndSelectsThePageInItsOrder)
{
    pages::Visualization* form = viewer->formVisualization();
    const SharedScenario optimised = states.inState(S::Optimized);
    ASSERT_TRUE(optimised);
    // Needed for the first case, which shows the scenario that is current in the project.
    states.project->setCurrentScenario(optimised->getTreeId(), optimised->getScenarioId());
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* selected;           // the item the viewer shows afterwards, "" none
        int requestedBeforePageShown;   // the item was asked for before the page came: 1, after: 0, never shown: -1
    };
    const Case cases[] = {
        {"viewerActiveScenario", [&] { viewer->viewerActiveScenario(true); }, "Period Mined", 0},
        {"viewerItem", [&] { viewer->viewerItem("Destination"); }, "Destination", 1},
        {"setFocusFormViewer", [&] { viewer->setFocusFormViewer(); }, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from another page, since the ribbon reports a page only when the index changes
        // and the watcher would otherwise stay silent.
        w.bar->setCurrentPageIndex(model->pageIndex());
        // Stays at -1 if the ribbon does not come to the viewer's page during the call. Otherwise
        // the watcher stores 1 when an item is already selected at that moment and 0 when none is.
        int requestedAtSelection = -1;
        QMetaObject::Connection watch = QObject::connect(w.bar, &Qtitan::RibbonBar::currentPageIndexChanged,
                                                         [&](int index) {
                                                             if (index == viewer->pageIndex())
                                                                 requestedAtSelection = form->selectedItem() != nullptr;
                                                         });
        c.call();
        // The watcher refers to a variable of this round, so it must be gone before the round
        // ends.
        QObject::disconnect(watch);
        // Loading goes on after the call returns, so tree and selection are read only when it is
        // over.
        ASSERT_TRUE(fixtures::waitFor([&] { return !form->isLoading(); }, 20000));
        EXPECT_EQ(form->getProject(), states.project);
        ASSERT_TRUE(form->treeModel());
        EXPECT_FALSE(form->rebuildOnShow());
        // No selected item is turned into an empty text, which matches the empty name in the
        // table.
        EXPECT_EQ(form->selectedItem() ? form->selectedItem()->data(0).toString() : QString(),
                  QString::fromLatin1(c.selected));
        if (form->selectedItem())
            EXPECT_TRUE(form->selectedItem()->checked);
        EXPECT_EQ(requestedAtSelection, c.requestedBeforePageShown);
    }
}

// ---------------------------------------------------------------- going

TEST_F(PageTabsTest, ControllersTakeTheirPagesAlongWhenTheyGo)
{
    QPointer<pages::Models> models = model->formModels();
    QPointer<pages::Visualization> visualization = viewer->formVisualization();
    // The queue's form is made on the first visit, so the page has to be entered or there would be
    // nothing to watch.
    w.stack->setCurrentIndex(queue->pageIndex());
    QPointer<pages::QueueMain> queuePage = queue->formQueueMain();
    ASSERT_TRUE(queuePage);

    // In the window's release order: project, viewer, queue.
    model.reset();
    // The watched pointers must be null right after the reset: the forms go with their controller
    // and are not left to a later event loop.
    EXPECT_FALSE(models);
    EXPECT_EQ(w.bar->pageCount(), 2);
    EXPECT_EQ(w.stack->count(), 2);
    // With the project page gone the others move down by one. Ribbon bar and stack must move
    // alike, or an index from one would pick the wrong page in the other.
    EXPECT_EQ(w.bar->pageIndex(queue->ribbonPage()), w.stack->indexOf(queue->formQueueMain()->parentWidget()));
    viewer.reset();
    EXPECT_FALSE(visualization);
    queue.reset();
    EXPECT_FALSE(queuePage);
    EXPECT_EQ(w.bar->pageCount(), 0);
    EXPECT_EQ(w.stack->count(), 0);
}

TEST_F(PageTabsTest, ControllersOutliveTheStackSafely)
{
    // Takes the containers and the forms in them away first. The controllers must notice this and
    // not delete them a second time; what is left for them is to remove their ribbon pages.
    delete w.stack;
    model.reset();
    queue.reset();
    viewer.reset();
    EXPECT_EQ(w.bar->pageCount(), 0);
}

// ---------------------------------------------------------------- what a person sees

TEST_F(PageTabsTest, Screenshots)
{
    // The main window keeps the stack on the ribbon's page.
    QObject::connect(w.bar, &Qtitan::RibbonBar::currentPageIndexChanged, w.stack, &QStackedWidget::setCurrentIndex);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // An invalid density makes the project page show its "Check values" title in the pictures.
    constraints()->densityDefault_textChanged("0");
    // Keeps the scenario waiting, so the queue's title is the same in each picture and at the
    // check below.
    states.holdQueue();
    ASSERT_TRUE(states.inState(S::Queued));

    struct Shot {
        const char* step;
        std::function<void()> show;
    };
    const Shot shots[] = {
        {"project", [&] { model->setFocusFormModels(); }},
        {"queue", [&] { queue->setFocusFormQueueMain(); }},
        {"viewer", [&] { viewer->viewerActiveScenario(); }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.step);
        // Uses the calls by which other pages bring a form up, so the pictures also show that the
        // ribbon follows them.
        s.show();
        settle(10);
        EXPECT_FALSE(oltest::saveScreenshot(&w.window, oltest::currentTestName(), s.step).isEmpty());
    }
    EXPECT_EQ(model->ribbonPage()->contextTitle(), "Check values");
    // The one entry is waiting: none finished or running out of one, hence 0 of 1.
    EXPECT_EQ(queueTitle(), "Running (0/1)");
}

// ---------------------------------------------------------------- stand-in dialogs

TEST(MainWindowDialogsTest, TheImportWizardEndsCancelledWithoutAProjectAndTheAboutBoxShows)
{
    QWidget window;
    // Declared after its parent window and so destroyed first, which keeps the window from
    // deleting it as a child.
    pages::ImportCsv import(&window);
    QString shot;
    // exec blocks until the wizard closes, so the picture and the click on Cancel are queued
    // beforehand and run in its event loop.
    QTimer::singleShot(0, [&] {
        shot = oltest::saveScreenshot(&import, oltest::currentTestName(), "import");
        import.button(QWizard::CancelButton)->click();
    });
    // A cancelled dialog gives QDialog::Rejected, which is 0.
    EXPECT_EQ(import.exec(), 0) << "cancelled on the first page";
    EXPECT_EQ(import.windowTitle(), "New Project from CSV File");
    EXPECT_TRUE(import.getProjectPath().isEmpty());
    EXPECT_FALSE(import.getProject());
    EXPECT_FALSE(shot.isEmpty());

    // The about box is the real one now: its product, version and non-modal show.
    pages::Help about(&window);
    // show returns at once, unlike exec, so the box can be checked and closed here without a
    // timer.
    about.show();
    EXPECT_FALSE(about.isModal());
    EXPECT_EQ(about.windowTitle(), "Help");
    QStringList texts;
    // The texts of all labels are joined, so the test does not depend on which label carries the
    // version.
    for (QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.join('\n').contains("Orelane " + StaticValues::VERSION)) << texts.join('\n').toStdString();
    about.close();
    EXPECT_FALSE(about.isVisible());
}

}  // namespace

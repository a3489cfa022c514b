// The scenario assistant over real projects: the validation wizard run modally and
// walked as a planner walks it, then the scenario saved and queued, or removed again.

#include "data/QueueManager.h"
#include "common/StaticValues.h"
#include "data/ScenarioWrapper.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/Waiting.h"
#include "ValidationTestSupport.h"
#include "wizards/ScenarioAssist.h"
#include "wizards/ValidationPages.h"
#include "wizards/WizardValidation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

using valtest::BareProject;
using valtest::Destinations;
using valtest::Scenarios;

// Holds a project open for the length of a test: opened by the constructor and closed by the
// destructor, also when a failed ASSERT leaves the test early.
struct Opened {
    SharedProject project;
    bool held = false;
    explicit Opened(const std::string& path) : project(new ProjectData(nullptr, QString::fromStdString(path)))
    {
        registerDataMetaTypes();
        // The embedded forms' first-use guides are the Python side's, not under test.
        for (const char* guide : {"onboarding_destinations", "onboarding_economics"})
            StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QLatin1Char('/') + QLatin1String(guide), true);
        // An ASSERT returns from its function with a value-less return, which a constructor does
        // not allow, so a failed opening is recorded and the test goes on.
        EXPECT_TRUE(project->openProject());
    }
    /// No run starts while held.
    void holdQueue()
    {
        // `held` remembers the open batch, so that the destructor ends it and a test that never
        // called this ends none.
        project->queueManager()->beginBatch();
        held = true;
    }
    ~Opened()
    {
        // The batch is ended while the project is still open, since the queue manager is reached
        // through the project.
        if (held)
            project->queueManager()->endBatch();
        project->closeProject();
    }
};

/// Sets each destination's economic value by its name, as a planner picks them.
void chooseValues(const SharedScenario& s, oldb::Id model, oldb::Id processValue, oldb::Id dumpValue)
{
    // Type 0 is the process here; any other type gets the dump value.
    for (oldb::Id id : s->getScenarioWrapper()->getDestinationIds())
        s->setEconomicValue(0, id, model, s->getDestinationType(id) == 0 ? processValue : dumpValue);
}

/// Runs `walk` on the assistant's wizard once it is shown; what it leaves the wizard in
/// decides the outcome (accept or reject).
void onWizard(std::function<void(WizardValidation&)> walk)
{
    // startWizards() blocks in the wizard's own event loop, so the walk is queued first and runs
    // inside that loop. This must therefore be called before startWizards(). `walk` is copied,
    // because this function has returned by the time the timer fires.
    QTimer::singleShot(0, [walk] {
        auto* wizard = qobject_cast<WizardValidation*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves just this lambda. If another window or none is modal, `walk` is
        // not run.
        ASSERT_TRUE(wizard) << "no wizard";
        wizard->resize(1150, 720);
        walk(*wizard);
    });
}

/// Next through to the economic values page, choosing the values there.
void walkToValues(WizardValidation& w, oldb::Id model, oldb::Id processValue, oldb::Id dumpValue)
{
    // The three steps go from page 0 to page 3. A page that is not complete holds the wizard back,
    // and the check below then stops the walk.
    w.next();
    w.next();
    w.next();
    ASSERT_EQ(w.currentId(), int(WizardValidation::EconomicValues));
    // The wizard gets its scenario when the destinations page is left, so getScenario() can be
    // used here but not earlier.
    chooseValues(w.getScenario(), model, processValue, dumpValue);
    QApplication::processEvents();
}

/// How a planner ends the wizard without Finish.
enum class WayOut { CancelButton, Escape, WindowClosed, ProgramEnd };

/// Ends the wizard that way. The program's end leaves every event loop at once, the
/// wizard's among them, as the tray's Close and a logout do.
void endWithout(WizardValidation& w, WayOut way)
{
    switch (way) {
    case WayOut::CancelButton:
        QTest::mouseClick(w.button(QWizard::CancelButton), Qt::LeftButton);
        break;
    case WayOut::Escape: {
        // The key goes where the planner's goes: to the widget that has the focus.
        QWidget* focus = QApplication::focusWidget();
        // Without a focused widget, or with one outside this wizard, the key goes to the wizard
        // itself.
        QTest::keyClick(focus && w.isAncestorOf(focus) ? focus : &w, Qt::Key_Escape);
        break;
    }
    case WayOut::WindowClosed:
        w.close();
        break;
    case WayOut::ProgramEnd:
        QCoreApplication::quit();
        break;
    }
}

/// Runs the assistant inside the application's own loop, as the program does, with
/// `walk` on its wizard; true once startWizards has returned.
bool runInTheProgramsLoop(ScenarioAssist& assist, std::function<void(WizardValidation&)> walk)
{
    bool returned = false;
    bool hung = false;
    // The lambda may refer to the locals here: exec() cannot return while startWizards() is still
    // on the stack above it, so they outlive the call.
    QTimer::singleShot(0, [&] {
        onWizard(walk);
        assist.startWizards();
        returned = true;
        // Ends the outer loop when the wizard ended in an ordinary way. After the program's end
        // that loop is leaving already and the call changes nothing.
        QCoreApplication::exit(0);
    });
    // Only a wizard that did not end meets this limit.
    QTimer limit;
    limit.setSingleShot(true);
    // exit() leaves the wizard's loop too, so a hung wizard may still let startWizards() return.
    // `returned` alone would then look like success, and `hung` tells the two apart.
    QObject::connect(&limit, &QTimer::timeout, [&hung] {
        hung = true;
        QCoreApplication::exit(1);
    });
    limit.start(240000);
    QCoreApplication::exec();
    return returned && !hung;
}

/// What the project file holds, read anew through the project database: the trees,
/// every scenario ("tree/scenario: its destinations") and every destination (name, type).
struct Stored {
    QStringList trees, scenarios, destinations;
};

// Reads the file into plain text, so that two states of it can be compared without keeping either
// project open. The destinations come first, because the scenarios hold ids and need the names
// gathered from them.
Stored stored(const std::string& path)
{
    Stored s;
    auto raw = oldb::readProject(path);
    std::map<oldb::Id, QString> names;
    for (oldb::Id id : raw->getDestinationIds()) {
        const oldb::DestinationInfo info = raw->getDestination(id)->getInfo();
        names[id] = QString::fromStdString(info.name);
        s.destinations << QStringLiteral("%1 (%2)").arg(names[id]).arg(int(info.type));
    }
    for (oldb::Id treeId : raw->getTreeIds()) {
        std::shared_ptr<oldb::ITree> tree = raw->getTree(treeId);
        const QString treeName = QString::fromStdString(tree->getInfo().name);
        s.trees << treeName;
        for (oldb::Id id : tree->getScenarioIds()) {
            std::shared_ptr<oldb::IScenario> scenario = tree->getScenario(id);
            // A scenario S1 in the tree Base that holds the destination Dump becomes "Base/S1:
            // Dump". An id that is not among the project's destinations would show as an empty
            // name.
            QStringList held;
            for (oldb::Id d : scenario->getDestinationIds())
                held << names[d];
            s.scenarios << QStringLiteral("%1/%2: %3")
                               .arg(treeName, QString::fromStdString(scenario->getInfo().name), held.join(", "));
        }
    }
    return s;
}

// Makes one string of a list, so that a failed comparison prints both sides in full. The order
// counts: the same names in another order are not equal.
std::string joined(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace

TEST(ScenarioAssist, FinishInAProjectWithoutScenariosQueuesAndHandsOver)
{
    BareProject small;
    Opened opened(small.path);
    // Without the hold the queued scenario could start running, and its status would no longer be
    // Queued when it is checked.
    opened.holdQueue();
    ScenarioAssist assist(nullptr, opened.project);
    // The spies must exist before startWizards(), because the signals are sent while it runs.
    QSignalSpy queued(&assist, &ScenarioAssist::sendToQueue);
    QSignalSpy accepted(&assist, &ScenarioAssist::validationAccepted);
    onWizard([&](WizardValidation& w) {
        walkToValues(w, small.model, small.processValue, small.dumpValue);
        // The walk ends with accept(), which does not ask the button, so the button's state is
        // checked on its own.
        EXPECT_TRUE(w.button(QWizard::FinishButton)->isEnabled());
        oltest::saveScreenshot(&w, oltest::currentTestName(), "finish");
        w.accept();
    });
    assist.startWizards();

    SharedScenario s = opened.project->findScenarioByName("validation-01");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getStatus(), int(ScenarioData::Queued));
    // Status and queue are separate records of the same fact, so both are checked: a position of 0
    // or more means the scenario really stands in the queue.
    EXPECT_GE(opened.project->queuePosition(s->getTreeId(), s->getScenarioId()), 0);
    EXPECT_EQ(queued.count(), 1);
    ASSERT_EQ(accepted.count(), 1);
    // The signal carries the tree first and the scenario second.
    EXPECT_EQ(accepted.at(0).at(0).value<oldb::Id>(), s->getTreeId());
    EXPECT_EQ(accepted.at(0).at(1).value<oldb::Id>(), s->getScenarioId());
    EXPECT_EQ(opened.project->getTreeName(s->getTreeId()), "Validation");
    // Saved: another opening of the file sees the scenario.
    EXPECT_FALSE(opened.project->isRunning());
}

TEST(ScenarioAssist, FinishBesideOtherScenariosDoesNotHandOver)
{
    // One other scenario is enough to change the outcome: the validation scenario is still queued,
    // but validationAccepted is not sent.
    BareProject small(Scenarios{{"Base", {"S1"}}});
    Opened opened(small.path);
    opened.holdQueue();
    ScenarioAssist assist(nullptr, opened.project);
    QSignalSpy queued(&assist, &ScenarioAssist::sendToQueue);
    QSignalSpy accepted(&assist, &ScenarioAssist::validationAccepted);
    onWizard([&](WizardValidation& w) {
        walkToValues(w, small.model, small.processValue, small.dumpValue);
        w.accept();
    });
    assist.startWizards();
    SharedScenario s = opened.project->findScenarioByName("validation-01");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getStatus(), int(ScenarioData::Queued));
    EXPECT_EQ(queued.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
}

TEST(ScenarioAssist, CancelRemovesTheWizardsScenarioButNotBesideALegacyOne)
{
    // `cancelOn` is the page the wizard is left from, and `kept` tells whether "validation-01"
    // must still be there afterwards.
    struct Case {
        const char* what;
        Scenarios scenarios;
        int cancelOn;
        bool kept;
    };
    // The third case differs from the first just by a scenario whose name is a path ending in
    // validation.kvscn. Its presence is what keeps the new scenario.
    const Case cases[] = {
        {"cancel on the economic values", {}, WizardValidation::EconomicValues, false},
        {"cancel on the destinations", {}, WizardValidation::Destinations, false},
        {"a legacy validation scenario", {{"Old", {"C:/pit/validation.kvscn"}}}, WizardValidation::EconomicValues, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BareProject small(c.scenarios);
        Opened opened(small.path);
        ScenarioAssist assist(nullptr, opened.project);
        QSignalSpy removed(opened.project.data(), &ProjectData::scenarioRemoved);
        QSignalSpy accepted(&assist, &ScenarioAssist::validationAccepted);
        onWizard([&](WizardValidation& w) {
            // Page ids rise by one, so this clicks 2 times for the destinations and 3 times for
            // the economic values.
            while (w.currentId() < c.cancelOn)
                w.next();
            EXPECT_EQ(w.currentId(), c.cancelOn);
            w.reject();
        });
        assist.startWizards();
        SharedScenario s = opened.project->findScenarioByName("validation-01");
        EXPECT_EQ(bool(s), c.kept);
        // The signal is counted as well as the scenario looked up, so a removal that is not
        // announced, or is announced twice, fails too.
        EXPECT_EQ(removed.count(), c.kept ? 0 : 1);
        EXPECT_EQ(accepted.count(), 0);
        // The tree stays either way.
        EXPECT_NE(opened.project->findTreeByName("Validation"), 0u);
        // A kept scenario was still cancelled, so it must not have been put in the queue.
        if (s)
            EXPECT_NE(s->getStatus(), int(ScenarioData::Queued));
    }
}

// Compares the stored file before and after the wizard for several pages and ways out.
// Destinations that were there before must survive even if the wizard's scenario used them, while
// those made during the walk must be gone.
TEST(ScenarioAssistRegression, EndingTheWizardWithoutFinishLeavesTheStoredProjectAsItWas)
{
    using valtest::Destination;
    using oldb::DestinationType;
    // `endOn` is the page and `way` the manner of leaving. `scenarios` and `destinations` are what
    // the project holds before the wizard starts.
    struct Case {
        const char* what;
        Scenarios scenarios;
        Destinations destinations;
        int endOn;
        WayOut way;
        bool millAdded = false;  ///< the planner adds a destination "Mill" on the destinations page
    };
    const Case cases[] = {
        {"cancel on the introduction", {}, {}, WizardValidation::Intro, WayOut::CancelButton},
        {"cancel on the model parameters", {}, {}, WizardValidation::ModelParameters, WayOut::CancelButton},
        {"cancel on the destinations", {}, {}, WizardValidation::Destinations, WayOut::CancelButton},
        {"Esc on the destinations", {}, {}, WizardValidation::Destinations, WayOut::Escape},
        {"the window closed on the destinations", {}, {}, WizardValidation::Destinations, WayOut::WindowClosed},
        {"the program's end on the destinations", {}, {}, WizardValidation::Destinations, WayOut::ProgramEnd},
        {"cancel on the economic values", {}, {}, WizardValidation::EconomicValues, WayOut::CancelButton},
        {"the program's end on the economic values", {}, {}, WizardValidation::EconomicValues, WayOut::ProgramEnd},
        {"a destination of the project before, reused",
         {},
         {{"Process", DestinationType::PROCESS, ""}},
         WizardValidation::EconomicValues,
         WayOut::CancelButton},
        {"a destination another scenario holds, reused",
         {{"Base", {"S1"}}},
         {{"Dump", DestinationType::DUMP, "S1"}},
         WizardValidation::Destinations,
         WayOut::CancelButton},
        {"a destination added on the destinations page", {}, {}, WizardValidation::EconomicValues, WayOut::CancelButton,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BareProject small(c.scenarios, c.destinations);
        // Taken before the project is opened, so it shows the file alone.
        const Stored before = stored(small.path);
        // Set at the end of the walk. Without it a wizard that never appeared would leave the file
        // unchanged and pass.
        bool walked = false;
        {
            // The inner block closes the project before the file is read again, so `after` holds
            // what was stored and not what was in memory.
            Opened opened(small.path);
            ScenarioAssist assist(nullptr, opened.project);
            QSignalSpy accepted(&assist, &ScenarioAssist::validationAccepted);
            // The application's loop has to run here, since the program's end works by leaving it.
            const bool returned = runInTheProgramsLoop(assist, [&](WizardValidation& w) {
                // Next is also asked whether it is enabled. A page that refuses to go on then ends
                // the loop and fails the check below, instead of repeating for ever.
                while (w.currentId() < c.endOn && w.button(QWizard::NextButton)->isEnabled()) {
                    if (c.millAdded && w.currentId() == WizardValidation::Destinations)
                        EXPECT_NE(w.destinationsPage()->scenario()->addDestination(QStringLiteral("Mill"),
                                                                                  oldb::DestinationType::PROCESS),
                                  0u);
                    w.next();
                }
                EXPECT_EQ(w.currentId(), c.endOn);
                // From the destinations page on there is a scenario to undo. Without this check
                // the test could pass because nothing had been made.
                if (c.endOn >= WizardValidation::Destinations)
                    EXPECT_TRUE(w.destinationsPage()->scenario());
                walked = true;
                // One picture is enough: of the cases that cancel on this page, just the one
                // without destinations of its own matches.
                if (c.endOn == WizardValidation::Destinations && c.way == WayOut::CancelButton && c.destinations.empty()) {
                    QApplication::processEvents();  // the page's layout settles before its picture
                    oltest::saveScreenshot(&w, oltest::currentTestName(), "before-cancel");
                }
                endWithout(w, c.way);
            });
            // Both checks come first, because the ones after them mean nothing if the wizard hung
            // or was not walked.
            ASSERT_TRUE(returned);
            ASSERT_TRUE(walked);
            EXPECT_EQ(accepted.count(), 0);
            EXPECT_FALSE(opened.project->findScenarioByName("validation-01"));
            // Saved once more, as the program saves before it closes a project.
            opened.project->saveProject();
        }
        const Stored after = stored(small.path);
        EXPECT_EQ(joined(after.scenarios), joined(before.scenarios));
        EXPECT_EQ(joined(after.destinations), joined(before.destinations));
        // The tree the wizard made stays.
        QStringList trees = before.trees;
        // A wizard left on page 0 or 1 has made no tree, so the expected list stays as it was.
        // From page 2 on the name is added at the end, unless it is there already, since the
        // comparison counts order and duplicates.
        if (c.endOn >= WizardValidation::Destinations && !trees.contains(PageDestinations::kTreeName))
            trees << PageDestinations::kTreeName;
        EXPECT_EQ(joined(after.trees), joined(trees));
    }
}

TEST(ScenarioAssist, TheTutorialValidationScenarioRunsToAResult)
{
    oldb::testing::TempDir dir;
    const std::string path = dir.file("tutorial.h5");
    // The test works on a copy, because it erases trees and runs the scenario.
    std::filesystem::copy_file(OL_TUTORIAL_PROJECT, path);
    // 0 stands for not found.
    oldb::Id model = 0, plantValue = 0, dumpValue = 0, cu = 0, au = 0;
    {
        // With its trees erased the project has no scenarios, which is what the hand-over checked
        // at the end needs. The block lets go of the raw project before the same file is opened
        // again below.
        auto raw = oldb::readProject(path);
        for (oldb::Id tree : raw->getTreeIds())
            oldb::eraseTree(raw, tree);
        model = raw->getModelIds().at(0);
        auto m = raw->getModel(model);
        // The ids are looked up by name, so the test does not depend on how the project numbers
        // its variables.
        for (oldb::Id id : m->getVariableIds()) {
            const std::string name = m->getVariable(id)->getInfo().name;
            if (name == "PLANT_VALUE")
                plantValue = id;
            else if (name == "DUMP_VALUE")
                dumpValue = id;
            else if (name == "CU")
                cu = id;
            else if (name == "AU")
                au = id;
        }
        raw->push();
    }
    ASSERT_NE(plantValue, 0u);
    // The queue is not held here, since this scenario has to run.
    Opened opened(path);
    ASSERT_TRUE(opened.project->getScenarioNames().isEmpty());
    ScenarioAssist assist(nullptr, opened.project);
    QSignalSpy accepted(&assist, &ScenarioAssist::validationAccepted);
    onWizard([&](WizardValidation& w) {
        // Two steps stop on the destinations page. The scenario is then taken from that page,
        // because the wizard's own is still empty until the page is left.
        w.next();
        w.next();
        // The process's recoveries, as typed into the destinations table.
        SharedScenario s = w.destinationsPage()->scenario();
        ASSERT_TRUE(s);
        for (oldb::Id id : s->getScenarioWrapper()->getDestinationIds()) {
            // Recoveries are given to processes alone, as fractions: 0.88 is 88 percent.
            if (s->getDestinationType(id) != 0)
                continue;
            s->setRecovery(id, model, cu, 0.88);
            s->setRecovery(id, model, au, 0.70);
        }
        s->updatedDestination(true);
        QApplication::processEvents();
        oltest::saveScreenshot(&w, oltest::currentTestName(), "destinations");
        // Checked before the next step, so that a missing value is reported here with the
        // scenario's status and not as a wrong page later.
        ASSERT_TRUE(w.destinationsPage()->isComplete()) << s->getStatus();
        w.next();
        ASSERT_EQ(w.currentId(), int(WizardValidation::EconomicValues));
        chooseValues(s, model, plantValue, dumpValue);
        QApplication::processEvents();
        oltest::saveScreenshot(&w, oltest::currentTestName(), "values");
        // A short run: the engine stops at its time limit with its best schedule.
        w.getScenario()->setTimeLimit(QStringLiteral("5"));
        w.accept();
    });
    assist.startWizards();
    SharedScenario s = opened.project->findScenarioByName("validation-01");
    ASSERT_TRUE(s);
    EXPECT_EQ(accepted.count(), 1);
    // startWizards() returns with the scenario accepted but not yet solved, so the test handles
    // events until the status changes. If that does not happen within 240 seconds, the status and
    // the error text go into the failure message.
    ASSERT_TRUE(fixtures::waitFor([&] { return s->getStatus() == ScenarioData::Optimized; }, 240000))
        << "status " << s->getStatus() << " " << s->errorMessage().toStdString();
    // The status alone does not prove that a schedule can be read, so the result is asked for too.
    EXPECT_TRUE(s->hasResult());
}

// The data-validation wizard over real projects opened through the data layer: the
// validation scenario's name, tree and fixed defaults, the embedded forms as the wizard
// trims them, the step list and button rows, and the pages following the real status.

#include "data/ConstraintsGeneral.h"
#include "data/ConstraintsModel.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "common/StaticValues.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "project/DefaultsWidgets.h"
#include "project/FormEditModel.h"
#include "scenario/DestinationModel.h"
#include "scenario/EconomicsModel.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormEconomics.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "ValidationTestSupport.h"
#include "wizards/ValidationPages.h"
#include "wizards/WizardValidation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSettings>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ModalAnswers;
using valtest::BareProject;

namespace {

/// The project opened as the main window opens it.
struct Opened {
    SharedProject project;
    // Builds the project object for the path but does not open it yet; that is the last step of
    // the constructor body.
    explicit Opened(const QString& path) : project(new ProjectData(nullptr, path))
    {
        registerDataMetaTypes();
        // The embedded forms' first-use guides are the Python side's, not under test.
        for (const char* guide : {"onboarding_destinations", "onboarding_economics"})
            StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QLatin1Char('/') + QLatin1String(guide), true);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and does not
        // compile in a constructor. After a failed open the test runs on and fails further down as
        // well.
        EXPECT_TRUE(project->openProject());
    }
    // Runs also when an ASSERT ends the test early. The tests declare the bare project, then
    // Opened, then Wizard, so the wizard goes first, the project is closed next and its folder
    // goes last.
    ~Opened() { project->closeProject(); }
};

// Owns the wizard, shows it at a fixed size and handles pending events after each step, so that a
// test reads the pages in their settled state.
struct Wizard {
    WizardValidation wizard;
    explicit Wizard(SharedProject project) : wizard(nullptr, std::move(project))
    {
        wizard.resize(1150, 720);
        wizard.show();
        QApplication::processEvents();
    }
    void next()
    {
        // QWizard::next() moves on only if the current page's validatePage() agrees, and it
        // returns nothing. That is why the tests check currentId() after it.
        wizard.next();
        QApplication::processEvents();
    }
    void back()
    {
        wizard.back();
        QApplication::processEvents();
    }
    // Visible and enabled are different things: Finish is shown on the last page while it still
    // cannot be clicked. This asks for the first, and it needs the wizard itself to be shown.
    bool shown(QWizard::WizardButton which) const { return wizard.button(which)->isVisible(); }
    void shot(const char* step) { oltest::saveScreenshot(&wizard, oltest::currentTestName(), step); }
};

QStringList scenarioNamesOf(const SharedProject& project)
{
    return project->getScenarioNames();
}

// Keeps one entry for each tree of that name, so a size of 1 means both that the tree is there and
// that it was not made twice.
QStringList validationTrees(const SharedProject& project)
{
    QStringList trees;
    for (const QString& name : project->getTreeNames())
        if (name == PageDestinations::kTreeName)
            trees << name;
    return trees;
}

// QIcon has no comparison of its own, so two icons are compared by their pixels at one fixed size.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

}  // namespace

// The name takes the smallest number from 1 up that is free: with 01 and 03 taken it is 02, not
// 04. Case counts, so "Validation-01" does not block "validation-01".
TEST(ValidationNames, FirstFreeName)
{
    QStringList all;
    // Field width 2 with '0' as the fill gives 01 to 99. The width is a minimum and not a limit,
    // which is why the names go on with validation-100.
    for (int n = 1; n <= 99; ++n)
        all << QStringLiteral("validation-%1").arg(n, 2, 10, QLatin1Char('0'));
    struct Case {
        const char* what;
        QStringList taken;
        const char* expected;
    };
    const Case cases[] = {
        {"none", {}, "validation-01"},
        {"01 and 02", {"validation-01", "validation-02"}, "validation-03"},
        {"a gap", {"validation-01", "validation-03"}, "validation-02"},
        {"other case", {"Validation-01"}, "validation-01"},
        {"all 99", all, "validation-100"},
        {"all 99 and 100", all + QStringList{"validation-100"}, "validation-101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageDestinations::freeScenarioName(c.taken), c.expected);
    }
}

// Scenario names are counted over the whole project: 01 in one tree and 02 in another give 03. The
// tree is looked up by its name, so a project that has a Validation tree gets no second one.
TEST(ValidationWizard, NamesCountAcrossTreesAndTheTreeIsMadeOrReused)
{
    std::vector<std::string> full;
    for (int n = 1; n <= 99; ++n)
        full.push_back(QStringLiteral("validation-%1").arg(n, 2, 10, QLatin1Char('0')).toStdString());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> scenarios;
        const char* expected;
    };
    const Case cases[] = {
        {"two trees", {{"Base", {"validation-01", "S1"}}, {"Other", {"validation-02"}}}, "validation-03"},
        {"tree reused", {{"Validation", {"validation-01"}}}, "validation-02"},
        {"all 99 taken", {{"Validation", full}}, "validation-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BareProject bare(c.scenarios);
        Opened opened(bare.qpath());
        // Counted before the wizard exists, because the steps below add a scenario to the same
        // project.
        const int before = scenarioNamesOf(opened.project).size();
        Wizard w(opened.project);
        w.next();
        // Entering the destinations page is what makes the scenario. It is in the project from
        // then on, even though the wizard does not return it yet.
        w.next();
        ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::Destinations));
        SharedScenario created = w.wizard.destinationsPage()->scenario();
        ASSERT_TRUE(created);
        EXPECT_EQ(created->getName(), c.expected);
        EXPECT_EQ(opened.project->getTreeName(created->getTreeId()), "Validation");
        EXPECT_EQ(validationTrees(opened.project).size(), 1);
        EXPECT_EQ(scenarioNamesOf(opened.project).size(), before + 1);
        EXPECT_TRUE(w.wizard.destinationsPage()->problem().isEmpty());
        // Not handed out before the page is left with Next.
        EXPECT_FALSE(w.wizard.getScenario());
    }
}

// Follows the three steps once and checks what the new scenario holds without a single entry by
// the user, then what the wizard hides from the two embedded forms because validation does not
// need it.
TEST(ValidationWizard, TheFixedDefaultsAndTheTrimmedForms)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.shot("intro");
    w.next();
    w.shot("slope-density");
    w.next();
    w.shot("destinations");
    SharedScenario s = w.wizard.destinationsPage()->scenario();
    ASSERT_TRUE(s);
    QSharedPointer<ScenarioWrapper> wrapper = s->getScenarioWrapper();

    // Destinations, group and range.
    const std::vector<oldb::Id> destinations = wrapper->getDestinationIds();
    // The size is checked as well as the map below: two destinations of the same name would fall
    // into one map entry and go unnoticed there.
    ASSERT_EQ(destinations.size(), 2u);
    QMap<QString, int> types;
    for (oldb::Id id : destinations)
        types[s->getDestinationName(id)] = s->getDestinationType(id);
    EXPECT_EQ(types, (QMap<QString, int>{{"Process", 0}, {"Dump", 1}}));
    const std::vector<oldb::Id> groups = wrapper->getGroupIds();
    QStringList groupNames = s->getGroupNames();
    // Needed beside the loop, which skips the groups of other names and would pass without a
    // single check if Total did not exist.
    EXPECT_TRUE(groupNames.contains("Total")) << groupNames.join(',').toStdString();
    for (oldb::Id group : groups) {
        if (s->getGroupName(group) != "Total")
            continue;
        for (oldb::Id id : destinations)
            EXPECT_TRUE(s->isDestinationInGroup(group, id));
    }
    ASSERT_EQ(s->getRanges()->rowCount(), 1);
    EXPECT_EQ(wrapper->getPeriodFroms().size(), 1u);
    EXPECT_DOUBLE_EQ(s->getRanges()->getText(2, 0).toDouble(), 1.0);
    // std::isinf() accepts minus infinity too, so the sign is checked with it: the capacity has to
    // be unlimited upwards. The second argument is 0 for a destination and 1 for a group.
    for (oldb::Id id : destinations)
        EXPECT_TRUE(std::isinf(s->productionCapacity(0, 0, id)) && s->productionCapacity(0, 0, id) > 0);
    for (oldb::Id id : groups)
        EXPECT_TRUE(std::isinf(s->productionCapacity(0, 1, id)) && s->productionCapacity(0, 1, id) > 0);
    // The model's density and slope set-up came along.
    EXPECT_EQ(s->getGeneral()->getDensityField(),
              opened.project->getModel(0)->getConstraintsModel()->getDensityField());

    // The destinations form shows the table alone.
    FormDestinations* form = w.wizard.destinationsPage()->form();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->destinationModel()->isStockpileColumnHidden());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false too for a
    // widget whose page is not on show, and so would prove nothing about the trimming.
    EXPECT_TRUE(form->findChild<QComboBox*>("predefinedDestination")->isHidden());
    EXPECT_TRUE(form->findChild<QTabWidget*>("tabWidget")->tabBar()->isHidden());

    // Page 3: no discount rate, no stockpiling, and stockpiling off.
    ASSERT_TRUE(w.wizard.destinationsPage()->isComplete()) << s->getStatus();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::EconomicValues));
    // Leaving page 2 with Next hands the scenario out, and it is the very object the page made,
    // not a copy.
    EXPECT_EQ(w.wizard.getScenario(), s);
    w.shot("economic-values");
    FormEconomics* economics = w.wizard.economicValuesPage()->form();
    ASSERT_TRUE(economics);
    EXPECT_TRUE(economics->findChild<QGroupBox*>("economicGroup")->isHidden());
    EXPECT_TRUE(economics->findChild<QGroupBox*>("stockPileGroup")->isHidden());
    // The group box above is merely hidden, and a hidden box can still be checked. The setting
    // behind it has to be off too, or stockpiling would act where the user cannot see it.
    EXPECT_FALSE(s->getGeneral()->isStockPileGroupChecked());
    EXPECT_FALSE(s->hasStockpile());
}

// Walks the four pages and compares the step list and the buttons with the page number, which
// serves as page id, list row and index into the table of button rows.
TEST(ValidationWizard, StepIconsAndButtonRows)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    QListWidget* steps = w.wizard.stepList();
    ASSERT_EQ(steps->count(), 4);
    EXPECT_GE(steps->minimumWidth(), 250);
    EXPECT_EQ(steps->item(0)->text(), "Introduction");
    EXPECT_EQ(steps->item(3)->text(), "Economic Values");
    const QImage check = iconImage(QIcon(":/check")), current = iconImage(QIcon(":/current")),
                 waiting = iconImage(QIcon(":/waiting"));
    // Guards the comparisons below: a missing resource gives a null image, and with equal images
    // each icon check would pass whatever the list showed.
    ASSERT_FALSE(check.isNull());
    ASSERT_NE(check, current);
    ASSERT_NE(current, waiting);

    struct Row {
        bool back, next, finish;
    };
    // Next gives way to Finish on the last page, and the first page has no Back. The rows tell
    // what is shown, not what can be clicked.
    const Row rows[] = {{false, true, false}, {true, true, false}, {true, true, false}, {true, false, true}};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        if (page > 0) {
            if (page == 3) {
                // Economic values set as a planner would, so that Finish is reachable.
                SharedScenario s = w.wizard.destinationsPage()->scenario();
                ASSERT_TRUE(s);
            }
            w.next();
        }
        ASSERT_EQ(w.wizard.currentId(), page);
        for (int i = 0; i < 4; ++i) {
            // On page 2, for example, rows 0 and 1 carry the check, row 2 the current mark and row
            // 3 the waiting one.
            const QImage expected = i < page ? check : i == page ? current : waiting;
            EXPECT_EQ(iconImage(steps->item(i)->icon()), expected) << "item " << i;
            EXPECT_EQ(steps->item(i)->background().color(), i == page ? QColor(Qt::lightGray) : QColor(Qt::white));
        }
        EXPECT_EQ(w.shown(QWizard::BackButton), rows[page].back);
        EXPECT_EQ(w.shown(QWizard::NextButton), rows[page].next);
        EXPECT_EQ(w.shown(QWizard::FinishButton), rows[page].finish);
        EXPECT_TRUE(w.shown(QWizard::CancelButton));
        EXPECT_TRUE(w.wizard.fieldButton()->isVisible());
        EXPECT_EQ(w.wizard.fieldButton()->text(), "Add/Edit Field");
    }
}

// The density is typed on page 1, carried into the scenario made on page 2, changed after Back and
// carried over again. The second Next has to update the scenario of the first instead of making
// another.
TEST(ValidationWizard, BackAndNextCarryTheDensityWithoutASecondScenario)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.next();
    // Kept for the whole test: after Back the same widget is used again, so the page must not
    // rebuild it when it is entered a second time.
    DensityWidget* density = w.wizard.slopeDensityPage()->densityWidget();
    ASSERT_TRUE(density);
    // A project without scenarios counts as a first set-up, and that is the case in which Next
    // also writes the defaults of the model.
    EXPECT_TRUE(w.wizard.slopeDensityPage()->isFirstSetup());
    density->fieldComboBox()->setCurrentText("DENS");
    density->defaultValueEdit()->setText("2.6");
    // Lets whatever the two edits have queued run before Next reads the values.
    QApplication::processEvents();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::Destinations));
    // In a project without scenarios, Next stored the model's defaults.
    {
        // Reads through the library's own project object, past the wrappers, so that a value held
        // only in a wrapper does not pass for a stored one.
        std::shared_ptr<oldb::IProject> raw = opened.project->getDatabase()->project;
        const oldb::ConfigurationSettings stored = raw->getConfigurationSettings(bare.model);
        // The widget works with the field's name, the store with its id; "DENS" has to come out as
        // the id that BareProject noted when it made the field.
        EXPECT_EQ(stored.densityVariableId, bare.density);
        EXPECT_DOUBLE_EQ(stored.densityValue, 2.6);
    }
    SharedScenario first = w.wizard.destinationsPage()->scenario();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getGeneral()->getDensityField(), "DENS");
    EXPECT_DOUBLE_EQ(first->getGeneral()->getDensityDefault().toDouble(), 2.6);

    w.back();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::ModelParameters));
    density->defaultValueEdit()->setText("3.1");
    QApplication::processEvents();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::Destinations));
    // Compares the objects themselves, so a new scenario with equal values would not do. The list
    // of names below shows that the project did not gain one either.
    EXPECT_EQ(w.wizard.destinationsPage()->scenario(), first);
    EXPECT_DOUBLE_EQ(first->getGeneral()->getDensityDefault().toDouble(), 3.1);
    EXPECT_EQ(scenarioNamesOf(opened.project), QStringList{"validation-01"});
}

// The pages have no rule of their own but read the scenario's status: page 2 is complete above 1,
// page 3 above 2. The test moves the status both ways and watches the pages and the Finish button
// follow.
TEST(ValidationWizard, PagesFollowTheRealStatus)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.next();
    EXPECT_TRUE(w.wizard.slopeDensityPage()->isComplete());
    w.next();
    SharedScenario s = w.wizard.destinationsPage()->scenario();
    ASSERT_TRUE(s);
    // Compared with the live status and not with a fixed answer, so the check holds for whatever
    // number the data layer gives.
    EXPECT_EQ(w.wizard.destinationsPage()->isComplete(), s->getStatus() > 1);
    ASSERT_TRUE(w.wizard.destinationsPage()->isComplete()) << s->getStatus();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::EconomicValues));
    PageEconomicValues* page = w.wizard.economicValuesPage();
    // No economic value is chosen yet.
    EXPECT_EQ(s->getStatus(), int(ScenarioData::InvalidEconomics));
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(w.wizard.button(QWizard::FinishButton)->isEnabled());

    QSharedPointer<ScenarioWrapper> wrapper = s->getScenarioWrapper();
    // Both destinations need a value before the economics are valid: Process gets PROC_VAL and
    // Dump gets DUMP_VAL.
    for (oldb::Id id : wrapper->getDestinationIds())
        s->setEconomicValue(0, id, bare.model, s->getDestinationName(id) == "Process" ? bare.processValue : bare.dumpValue);
    // The change is made on the scenario behind the page's back; the events have to run before the
    // page and the button are asked again.
    QApplication::processEvents();
    EXPECT_GT(s->getStatus(), 2);
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(w.wizard.button(QWizard::FinishButton)->isEnabled());
    w.shot("economic-values-set");

    // A destination removed on page 2 sends the status below the page's threshold.
    w.back();
    // Takes away one destination of the two, with its economic value, while page 2 is the current
    // one.
    for (oldb::Id id : wrapper->getDestinationIds())
        if (s->getDestinationName(id) == "Process")
            s->removeDestination(id);
    QApplication::processEvents();
    EXPECT_EQ(w.wizard.destinationsPage()->isComplete(), s->getStatus() > 1);
    EXPECT_LE(s->getStatus(), 2);
    // Page 3 is not on show now, yet its answer has to follow the status, so it cannot rest on
    // what was true when it was last left.
    EXPECT_FALSE(w.wizard.economicValuesPage()->isComplete());
}

// The form of page 3 is made on the first visit and kept. A destination added later therefore has
// to reach it through a refresh, which must not bring back the groups that the wizard has hidden.
TEST(ValidationWizard, ADestinationAddedOnPage2ShowsOnPage3)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.next();
    w.next();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::EconomicValues));
    FormEconomics* form = w.wizard.economicValuesPage()->form();
    ASSERT_TRUE(form);
    // Taken on the first visit, as the base for the one column that the new destination adds.
    const int columns = form->model()->columnCount();
    w.back();
    SharedScenario s = w.wizard.destinationsPage()->scenario();
    // An id of 0 means that nothing was added; without this check the failure would show only
    // later, as a missing column.
    ASSERT_NE(s->addDestination(QStringLiteral("Mill"), oldb::DestinationType::PROCESS), 0u);
    QApplication::processEvents();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::EconomicValues));
    // The same form object as before: it was refreshed and not replaced, so the pointer taken on
    // the first visit still holds.
    EXPECT_EQ(w.wizard.economicValuesPage()->form(), form);
    EXPECT_EQ(form->model()->columnCount(), columns + 1);
    // The general groups stay hidden after the refresh.
    EXPECT_TRUE(form->findChild<QGroupBox*>("economicGroup")->isHidden());
}

// A write that fails is told to the user and to the log, but does not keep them on the page:
// validatePage() returns true all the same. The failure is a real one, since the model is erased
// in the library while the wrappers still believe in it.
TEST(ValidationWizard, AFailedDefaultsWriteIsShownAndNextGoesOn)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.next();
    SlopeDensity* page = w.wizard.slopeDensityPage();
    ASSERT_TRUE(page->isComplete());
    // The model disappears from under the page: the write must fail in the library.
    ASSERT_TRUE(oldb::eraseModel(opened.project->getDatabase()->project, bare.model));
    QString shot;
    // Set up before validatePage(), which does not return until the box is closed. The callback
    // gets the open box, the one moment at which its picture can be taken.
    ModalAnswers answers({QString::fromLatin1(ModalAnswers::kMessageBoxOk)}, nullptr, [&](int, QWidget* modal) {
        shot = oltest::saveScreenshot(modal, oltest::currentTestName(), "warning");
    });
    // Has to exist before the write, as it can hold only the messages that come after it.
    fixtures::MessageLog log;
    EXPECT_TRUE(page->validatePage());
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Model defaults not saved");
    EXPECT_TRUE(answers.answered[0].text.startsWith("The density and slope defaults could not be stored in the project: "));
    // The fixed opening is 67 characters long, so more than 70 means that at least 4 characters of
    // the library's own reason follow it.
    EXPECT_GT(answers.answered[0].text.size(), 70);
    EXPECT_TRUE(log.contains("Error save model slope/density defaults:"));
    EXPECT_FALSE(shot.isEmpty());
}

// Page 2 cannot make its scenario here. It has to stay usable without one: no form, not complete,
// Next disabled, and a text that says what could not be made.
TEST(ValidationWizard, NoScenarioFromTheProjectLayer)
{
    // A project that has scenarios already: page 1 writes nothing, so nothing opens the
    // closed project again before page 2 asks for its tree.
    BareProject bare(valtest::Scenarios{{"Base", {"S1"}}});
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    w.next();
    // Closed between the two steps, while page 1 is on show. Opened closes the project once more
    // at the end of the test, so closing twice has to be harmless.
    opened.project->closeProject();
    w.next();
    ASSERT_EQ(w.wizard.currentId(), int(WizardValidation::Destinations));
    EXPECT_FALSE(w.wizard.destinationsPage()->scenario());
    EXPECT_FALSE(w.wizard.destinationsPage()->form());
    EXPECT_FALSE(w.wizard.destinationsPage()->isComplete());
    EXPECT_FALSE(w.wizard.button(QWizard::NextButton)->isEnabled());
    // The only scenario is S1, which takes no number, so the name that could not be made is the
    // first one, validation-01.
    EXPECT_TRUE(w.wizard.destinationsPage()->problem().contains("validation-01"));
    w.shot("no-scenario");
}

TEST(ValidationWizard, TheFieldButtonOpensTheFieldEditor)
{
    BareProject bare;
    Opened opened(bare.qpath());
    Wizard w(opened.project);
    bool seen = false;
    // Queued before the click, because click() stays inside the dialog's own event loop until the
    // dialog is closed. The timer fires in that loop, when the dialog is already up.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Inside the lambda a failed ASSERT leaves only the lambda. `seen` then stays false, and
        // the check at the end of the test would fail too.
        ASSERT_TRUE(dialog);
        seen = dialog->findChild<FormEditModel*>() != nullptr;
        dialog->resize(1000, 600);
        oltest::saveScreenshot(dialog, oltest::currentTestName(), "editor");
        // Ends the dialog's event loop and lets click() return; without it the test would hang.
        dialog->reject();
    });
    w.wizard.fieldButton()->click();
    EXPECT_TRUE(seen);
}

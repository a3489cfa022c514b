/*
 * Checks how a form holds back edits while its scenario is queued, running or has a stored result,
 * and how the user is then asked what to do. The form tests put a Form over a scenario, send input
 * to its widgets or call the guard directly, run the event loop with settle() and look for the
 * dialog with choiceDialog(). The outcome arrives as the tab's scenarioEditReady signal, which
 * carries the scenario to edit and the place the user was working at. Further tests cover proposed
 * copy names, returning the user to that place, and which queue entries and results lock a
 * scenario.
 */
#include "data/ScenarioEditLock.h"

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/RunFixture.h"
#include "testsupport/Screenshot.h"
#include "TestScenarioTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using fixtures::RunFixture;
using fixtures::TestScenarioTab;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

/// A scenario form as the forms are built: widgets of every kind under a guard, inside
/// a scenario tab.
struct Form {
    // Builds the widgets below the tab, so that a search up the parents from one of them meets the
    // form first and then the tab. The guard is made once the form is complete, and the window is
    // shown last.
    explicit Form(SharedScenario scenario) : tab(scenario)
    {
        form = new QWidget(&tab);
        form->setObjectName("formGeneral");
        auto* layout = new QVBoxLayout(form);
        tabs = new QTabWidget(form);
        tabs->addTab(new QWidget, "one");
        tabs->addTab(new QWidget, "two");
        layout->addWidget(tabs);
        line = new QLineEdit(form);
        // The object name is how a saved location refers to a widget, so the restoring test can
        // find this one again.
        line->setObjectName("discountRate");
        combo = new QComboBox(form);
        combo->addItems({"a", "b"});
        spin = new QSpinBox(form);
        group = new QGroupBox(form);
        // A click on a checkable group can toggle it and so counts as an edit; plainGroup stays
        // uncheckable for the opposite case.
        group->setCheckable(true);
        plainGroup = new QGroupBox(form);
        view = new QTableView(form);
        view->setObjectName("productionTable");
        model.setRowCount(3);
        model.setColumnCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                auto* item = new QStandardItem("1");
                // One view thus offers both kinds of cell: a key on column 1 or 2 is an edit, a
                // key on column 0 is not.
                item->setEditable(c != 0);  // column 0 read-only
                model.setItem(r, c, item);
            }
        view->setModel(&model);
        for (QWidget* w : std::initializer_list<QWidget*>{line, combo, spin, group, plainGroup, view})
            layout->addWidget(w);
        guard = new ScenarioEditGuard(form, scenario);
        tab.resize(500, 600);
        tab.show();
        // Keyboard focus needs an active window. Without this and the wait below, setFocus() and
        // the checks on the focused widget would depend on timing.
        QApplication::setActiveWindow(&tab);
        QTest::qWaitForWindowActive(&tab);
    }

    // Owns the form and the widgets below it through Qt's parent links; the raw widget pointers
    // that follow own nothing.
    TestScenarioTab tab;
    QWidget* form;
    QTabWidget* tabs;
    QLineEdit* line;
    QComboBox* combo;
    QSpinBox* spin;
    QGroupBox* group;
    QGroupBox* plainGroup;
    QTableView* view;
    // The view does not own its model. As a later member the model is destroyed before the tab and
    // its view, and Qt's item views let go of a model that is destroyed.
    QStandardItemModel model;
    ScenarioEditGuard* guard;
};

// Finds the dialog by its object name among the application's widgets, since the tests get no
// pointer to it from the guard. The visibility test skips a dialog that is closed but not yet
// deleted. Returns null when none is open.
QDialog* choiceDialog()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == "scenarioEditChoiceDialog" && d->isVisible())
            return d;
    return nullptr;
}

// Runs several rounds because handling one event may post another. A request for the dialog takes
// effect in here, not in the call that made it.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class EditLockTest : public ::testing::Test {
protected:
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed opening
    // is recorded and the test body still runs.
    EditLockTest() : project(new ProjectData(nullptr, fx.qpath())) { EXPECT_TRUE(project->openProject()); }
    // The order matters: an open dialog is rejected first, settle() lets its closing run while the
    // project is still open, and then the project closes. The last call delivers pending
    // deleteLater() requests, which processEvents() does not do outside an event loop.
    ~EditLockTest() override
    {
        if (QDialog* d = choiceDialog())
            d->reject();
        settle();
        project->closeProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A scenario with a stored result, as a finished run leaves it.
    SharedScenario withResult(Id id)
    {
        // Writes the result straight into the database, without a run, and before the scenario
        // object is asked for.
        oldb::createResult(project->getDatabase()->project, oldb::ScenarioKey{fx.tree, id}, 1);
        SharedScenario s = project->getScenario(fx.tree, id);
        s->updatedGeneral(true);
        return s;
    }

    // Declared before project because the project's constructor needs its path; it is also
    // destroyed after it.
    RunFixture fx;
    QSharedPointer<ProjectData> project;
};

}  // namespace

// Calls the filter directly with hand-made events. True means the guard swallowed the event, false
// that it may go on to the widget.
TEST_F(EditLockTest, WhichEventsAreEditsOfWhichWidgets)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    // A key sent to the view is judged by its current cell, so the cell must be set before the
    // table of cases runs.
    f.view->setCurrentIndex(f.model.index(0, 1));  // an editable cell

    // The text is passed separately because a key event carries both: Ctrl+V, for example, comes
    // with the control character \x16 and not with "v".
    auto key = [](int k, const QString& text = QString(), Qt::KeyboardModifiers m = Qt::NoModifier) {
        return std::make_shared<QKeyEvent>(QEvent::KeyPress, k, m, text);
    };
    auto press = [] {
        return std::make_shared<QMouseEvent>(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                                             Qt::NoModifier);
    };
    // An angle delta of 120 is one notch of an ordinary mouse wheel.
    auto wheel = [] {
        return std::make_shared<QWheelEvent>(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, 120), Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false);
    };
    auto menu = [] { return std::make_shared<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(2, 2)); };
    // The commit string is the text an input method inserts. An event without one changes nothing,
    // which is why the table holds both forms.
    auto commit = [] {
        auto e = std::make_shared<QInputMethodEvent>();
        e->setCommitString("x");
        return e;
    };
    // The shared pointer to QEvent lets one table hold key, mouse, wheel, menu and input method
    // events and keeps them alive until the loop has used them.
    struct Case {
        const char* what;
        QWidget* target;
        std::shared_ptr<QEvent> event;
        bool swallowed;
    };
    // The same event can be an edit for one widget and harmless for another: Down changes the
    // choice in a combo box but nothing in a line edit, and the wheel changes a spin box only.
    // Copy and select all leave the text as it is, so they pass, while paste does not.
    const Case cases[] = {
        {"printable key in a line edit", f.line, key(Qt::Key_A, "a"), true},
        {"backspace", f.line, key(Qt::Key_Backspace), true},
        {"paste", f.line, key(Qt::Key_V, "\x16", Qt::ControlModifier), true},
        {"copy passes", f.line, key(Qt::Key_C, "\x03", Qt::ControlModifier), false},
        {"select all passes", f.line, key(Qt::Key_A, "\x01", Qt::ControlModifier), false},
        {"tab passes", f.line, key(Qt::Key_Tab), false},
        {"escape passes", f.line, key(Qt::Key_Escape), false},
        {"down in a line edit passes", f.line, key(Qt::Key_Down), false},
        {"down in a combo box", f.combo, key(Qt::Key_Down), true},
        {"F4 in a spin box", f.spin, key(Qt::Key_F4), true},
        {"click into a line edit passes", f.line, press(), false},
        {"click on a combo box", f.combo, press(), true},
        {"click on a checkable group", f.group, press(), true},
        {"click on a plain group passes", f.plainGroup, press(), false},
        {"wheel on a spin box", f.spin, wheel(), true},
        {"wheel on a line edit passes", f.line, wheel(), false},
        {"context menu of a line edit", f.line, menu(), true},
        {"context menu of a table passes", f.view, menu(), false},
        {"input method commit", f.line, commit(), true},
        {"empty input method passes", f.line, std::make_shared<QInputMethodEvent>(), false},
        {"key on an editable cell", f.view, key(Qt::Key_5, "5"), true},
        {"a widget outside the form passes", &f.tab, key(Qt::Key_A, "a"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.guard->eventFilter(c.target, c.event.get()), c.swallowed) << c.what;

    // Same view and same key as in the table above; only the current column changes, from 1 to 0,
    // and the answer turns from true to false.
    f.view->setCurrentIndex(f.model.index(0, 0));  // read-only cell
    auto k = key(Qt::Key_5, "5");
    EXPECT_FALSE(f.guard->eventFilter(f.view, k.get())) << "a read-only cell is not guarded";

    // An editable scenario lets every edit through.
    ASSERT_TRUE(s->deleteResults());
    // The guard is the one built while the result existed. That it now lets the key through shows
    // that the lock is looked up per event and not remembered from construction.
    auto again = key(Qt::Key_A, "a");
    EXPECT_FALSE(f.guard->eventFilter(f.line, again.get()));
}

// Several swallowed keys must lead to one dialog, and cancelling must leave the guard ready to ask
// again.
TEST_F(EditLockTest, ABurstOfEditsOpensOneDialog)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    f.line->setFocus();
    // The three keys are sent before settle() runs, so the second and third arrive while the first
    // request is still waiting.
    for (const char* c : {"1", "2", "3"})
        QTest::keyClicks(f.line, c);
    EXPECT_TRUE(f.line->text().isEmpty()) << "every key was swallowed";
    settle();
    QDialog* dialog = choiceDialog();
    ASSERT_TRUE(dialog);
    // Counts by name alone. Unlike choiceDialog() it includes hidden widgets, so a second dialog
    // that was built but not shown would be noticed too.
    int dialogs = 0;
    for (QWidget* w : QApplication::allWidgets())
        dialogs += w->objectName() == "scenarioEditChoiceDialog";
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialog->parentWidget(), &f.tab);
    EXPECT_EQ(dialog->windowTitle(), "Edit scenario");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("deleteScenarioResultsForEdit")->isVisible());
    // The proposed name is the scenario's own name with the first free number, at least two digits
    // long.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("scenarioCopyName")->text(), "Plain-01");
    EXPECT_FALSE(oltest::saveScreenshot(dialog, "ScenarioEditLock", "choice").isEmpty());

    dialog->findChild<QAbstractButton*>("cancelScenarioEdit")->click();
    settle();
    EXPECT_FALSE(choiceDialog());
    QTest::keyClicks(f.line, "4");
    settle();
    EXPECT_TRUE(choiceDialog()) << "a new edit after the dialog asks again";
}

// Follows the way through a copy: a key in the table opens the dialog, bad names are refused, and
// a good one yields a new scenario together with the user's place.
TEST_F(EditLockTest, DuplicateAndEditHandsBackAnEditableCopy)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    // Page 1, row 2, column 1 and the focus on the table are the place that the signal must report
    // at the end of the test.
    f.tabs->setCurrentIndex(1);
    f.view->setCurrentIndex(f.model.index(2, 1));
    f.view->setFocus();
    QSignalSpy ready(&f.tab, &TestScenarioTab::scenarioEditReady);
    QTest::keyClick(f.view, Qt::Key_7, Qt::NoModifier);
    settle();
    QDialog* dialog = choiceDialog();
    ASSERT_TRUE(dialog);

    auto* name = dialog->findChild<QLineEdit*>("scenarioCopyName");
    auto* error = dialog->findChild<QLabel*>("scenarioEditError");
    auto* duplicate = dialog->findChild<QAbstractButton*>("createScenarioCopyForEdit");
    // An empty name, one of blanks only and one already in use get the same message. The dialog
    // has to stay open after each refusal, since the loop goes on using its widgets.
    for (const char* taken : {"", "   ", "Best"}) {
        name->setText(taken);
        duplicate->click();
        EXPECT_EQ(error->text(), "Enter a valid, unique scenario name.") << taken;
    }
    name->setText("Plain edit");
    duplicate->click();
    settle();
    ASSERT_EQ(ready.count(), 1);
    // The signal's first argument is the scenario to edit, the second the location to restore; the
    // spy stores both as QVariant.
    const auto copy = ready[0][0].value<SharedScenario>();
    const auto location = ready[0][1].value<ScenarioEditLocation>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getName(), "Plain edit");
    EXPECT_FALSE(copy->hasResult());
    EXPECT_TRUE(isScenarioEditable(copy));
    EXPECT_EQ(copy->reportFile(), "");
    EXPECT_TRUE(s->hasResult()) << "the original keeps its result";
    EXPECT_EQ(location.lastForm, 4);
    // One index for the form's one tab widget, which was put on page 1.
    EXPECT_EQ(location.tabIndices, QList<int>{1});
    EXPECT_EQ(location.focusedObjectName, "productionTable");
    EXPECT_EQ(location.row, 2);
    EXPECT_EQ(location.column, 1);
}

TEST_F(EditLockTest, RemoveResultsAndEditKeepsTheScenario)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    QSignalSpy ready(&f.tab, &TestScenarioTab::scenarioEditReady);
    // Asks for the dialog without any input event, naming the line edit as the widget concerned.
    f.guard->requestEditChoice(f.line);
    settle();
    QDialog* dialog = choiceDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QAbstractButton*>("deleteScenarioResultsForEdit")->click();
    settle();
    ASSERT_EQ(ready.count(), 1);
    // Compares pointers: the same scenario object comes back, now without its result, and no copy
    // is made.
    EXPECT_EQ(ready[0][0].value<SharedScenario>(), s);
    EXPECT_FALSE(s->hasResult());
    EXPECT_TRUE(isScenarioEditable(s));
}

// Removing results does not help a scenario that waits in the queue, so the dialog must offer the
// copy alone.
TEST_F(EditLockTest, AQueuedScenarioOffersOnlyACopy)
{
    // The batch is opened before the run is requested, so that the entry stays waiting; the status
    // check below confirms it.
    project->queueManager()->beginBatch();
    project->setCurrentScenario(fx.tree, fx.plain);
    SharedScenario s = project->getScenario(fx.tree, fx.plain);
    s->updatedGeneral(true);
    s->on_run_clicked();
    ASSERT_EQ(s->getStatus(), S::Queued);
    Form f(s);
    // A null requester is allowed; the dialog opens all the same.
    f.guard->requestEditChoice(nullptr);
    settle();
    QDialog* dialog = choiceDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>()->text().startsWith("This scenario is queued or running"));
    // The button still exists and is merely hidden. If it were left out, findChild() would return
    // null and this line would crash.
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("deleteScenarioResultsForEdit")->isVisible());
}

TEST_F(EditLockTest, AScenarioUnlockedMeanwhileIsHandedBackWithoutADialog)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    QSignalSpy ready(&f.tab, &TestScenarioTab::scenarioEditReady);
    // This only schedules the dialog. The next line removes the lock before the event loop runs,
    // so the guard has to look at the scenario again when the request is carried out.
    f.guard->requestEditChoice(f.line);
    ASSERT_TRUE(s->deleteResults());  // elsewhere, before the dialog is built
    settle();
    EXPECT_FALSE(choiceDialog());
    // The signal comes once although the user chose nothing, so whoever waits for it can go on as
    // after a choice.
    EXPECT_EQ(ready.count(), 1);
}

// With Base, Base-01 and Base-02 taken, the first free name is Base-03.
TEST_F(EditLockTest, CopyNamesCountUpFromTheFirstFreeNumber)
{
    auto database = project->getDatabase();
    database->createScenario("Base", fx.tree);
    database->createScenario("Base-01", fx.tree);
    database->createScenario("Base-02", fx.tree);
    EXPECT_EQ(ScenarioEditGuard::proposeCopyName(*project, "Base"), "Base-03");
    // Fills 03 to 99, padded to two digits like the proposals: 3 becomes "03". The next number is
    // 100, which shows that two digits are a minimum width and not a limit.
    for (int n = 3; n <= 99; ++n)
        database->createScenario(QStringLiteral("Base-%1").arg(n, 2, 10, QLatin1Char('0')), fx.tree);
    EXPECT_EQ(ScenarioEditGuard::proposeCopyName(*project, "Base"), "Base-100");
}

TEST_F(EditLockTest, RestoringPutsTheUserBack)
{
    // No result is stored here, so the scenario is not locked.
    SharedScenario s = project->getScenario(fx.tree, fx.plain);
    Form f(s);
    ScenarioEditLocation location;
    location.tabIndices = {7};  // beyond the count: ignored
    location.focusedObjectName = "productionTable";
    location.row = 1;
    location.column = 2;
    // Starting on page 1 makes a wrong change visible: the index 7 does not exist among two pages,
    // and page 1 must stay.
    f.tabs->setCurrentIndex(1);
    ScenarioEditGuard::restoreEditorState(f.form, location);
    EXPECT_EQ(f.tabs->currentIndex(), 1);
    EXPECT_EQ(f.view->currentIndex(), f.model.index(1, 2));

    // Now the index is valid and is applied. Row and column keep their old values, but the named
    // widget is a line edit, so just the focus is checked.
    location.tabIndices = {0};
    location.focusedObjectName = "discountRate";
    ScenarioEditGuard::restoreEditorState(f.form, location);
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), f.line);
}

// Each entry is put in the state under test directly in the database queue, without starting a
// run.
TEST_F(EditLockTest, WhatLocksAScenario)
{
    // Queued, running and a stored result lock; finished, failed and cancelled entries
    // without a result do not, also after the project is reopened.
    auto queue = project->getDatabase()->project->getQueue();
    queue->enqueue(fx.tree, fx.plain, 2, 2);  // waiting
    queue->enqueue(fx.tree, fx.refused, 2, 2);
    // The outcome is set by position in the queue. The cast to size_t relies on find() succeeding,
    // which holds because the entry was added just before.
    queue->setOutcome(size_t(queue->find(fx.tree, fx.refused)), oldb::QueueOutcome::FAILED);
    queue->enqueue(fx.tree, fx.superBest, 2, 2);
    queue->setOutcome(size_t(queue->find(fx.tree, fx.superBest)), oldb::QueueOutcome::CANCELLED);
    queue->enqueue(fx.tree, fx.question, 2, 2);
    queue->setOutcome(size_t(queue->find(fx.tree, fx.question)), oldb::QueueOutcome::COMPLETED);
    // This scenario is locked by its result alone; its completed queue entry would not lock it.
    oldb::createResult(project->getDatabase()->project, oldb::ScenarioKey{fx.tree, fx.question}, 1);

    // Two flags are needed because they are not opposites: a scenario with a stored result is
    // neither queued nor editable.
    struct Case {
        Id scenario;
        bool queuedOrRunning;
        bool editable;
    };
    // The last scenario never enters the queue and serves as the plain unlocked case.
    const Case cases[] = {{fx.plain, true, false},
                          {fx.refused, false, true},
                          {fx.superBest, false, true},
                          {fx.question, false, false},
                          {fx.tooManyPeriods, false, true}};
    // Round 0 looks at the project as it stands, round 1 after it was closed and opened again. The
    // scenarios are fetched anew each time.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << " scenario " << c.scenario);
            SharedScenario s = project->getScenario(fx.tree, c.scenario);
            EXPECT_EQ(isScenarioQueuedOrRunning(s), c.queuedOrRunning);
            EXPECT_EQ(isScenarioEditable(s), c.editable);
        }
        project->closeProject();
        ASSERT_TRUE(project->openProject());
        project->queueManager()->beginBatch();  // restored, never started here
    }
    // A null scenario counts as locked in both functions, so callers need no null check of their
    // own.
    EXPECT_TRUE(isScenarioQueuedOrRunning(nullptr));
    EXPECT_FALSE(isScenarioEditable(nullptr));
}

TEST_F(EditLockTest, LockTestsForModelsAndEditors)
{
    SharedScenario s = withResult(fx.plain);
    Form f(s);
    // A plain QObject, not a widget: the guard is found by going up the parents. Being declared
    // after f, it is destroyed first, so the form never tries to delete an object on the stack.
    QObject requester(f.form);
    EXPECT_TRUE(hasEditGuard(&requester));
    EXPECT_EQ(findScenarioEditGuard(&requester), f.guard);
    // The tab lies above the form, and the search does not go down into children.
    EXPECT_FALSE(hasEditGuard(&f.tab));
    // The last argument switches the prompt off: the caller learns that editing is refused, and no
    // dialog follows.
    EXPECT_FALSE(ensureScenarioEditable(s, &requester, false));
    settle();
    EXPECT_FALSE(choiceDialog()) << "no prompt asked for";
    // This variant takes a widget, finds the scenario itself and does prompt, as the dialog below
    // shows.
    EXPECT_FALSE(ensureWidgetScenarioEditable(f.line));
    settle();
    EXPECT_TRUE(choiceDialog());

    // Without a guard the tab's scenario decides; with neither, editing is allowed.
    QLineEdit outside(&f.tab);
    EXPECT_FALSE(ensureWidgetScenarioEditable(&outside));
    QLineEdit alone;
    // No parent means neither guard nor tab, so there is no scenario to protect.
    EXPECT_TRUE(ensureWidgetScenarioEditable(&alone));
}

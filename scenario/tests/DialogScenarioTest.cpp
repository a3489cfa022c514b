// The new-scenario dialog over the shared scenario project: what it accepts and refuses,
// its decision-tree chooser, what it hands back, and the overwrite of a scenario's
// results it may ask for.

#include "scenario/DialogScenario.h"
#include "scenario/TreeComboBox.h"

#include "common/StaticValues.h"
#include "data/DialogConfirmOverwrite.h"
#include "data/oldbWrapper.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using oltest::currentTestName;

namespace {

QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

// Runs several rounds because handling one event can post another, such as the layout and paint
// work after a show; a single round could leave that work queued. It does not wait for timers that
// are not due yet.
void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

/// The dialog's widgets, found by the object names its callers and help texts use.
struct Widgets {
    // The lookups run once, while the dialog is being examined, and findChild gives null for a
    // name or type that does not match. Nothing fails here, so a test that wants a clear failure
    // instead of a null dereference asserts complete() first.
    explicit Widgets(DialogScenario& d)
        : tree(d.findChild<TreeComboBox*>(QStringLiteral("decisionTree"))),
          name(d.findChild<QLineEdit*>(QStringLiteral("scenarioName"))),
          description(d.findChild<QLineEdit*>(QStringLiteral("description"))),
          suggestion(d.findChild<QLabel*>(QStringLiteral("sugestName"))),
          suggestionLabel(d.findChild<QLabel*>(QStringLiteral("labelSugestName"))),
          copyResults(d.findChild<QCheckBox*>(QStringLiteral("copyResults"))),
          copyResultsInfo(d.findChild<QLabel*>(QStringLiteral("copyResultsInfo"))),
          warning(d.findChild<QLabel*>(QStringLiteral("warning"))),
          ok(d.findChild<QPushButton*>(QStringLiteral("pb_ok"))),
          cancel(d.findChild<QPushButton*>(QStringLiteral("pb_cancel")))
    {
    }
    // Checks all ten pointers, so a renamed object in the form stops a test with one assertion. A
    // widget added to the struct has to be added here too.
    bool complete() const
    {
        return tree && name && description && suggestion && suggestionLabel && copyResults && copyResultsInfo &&
               warning && ok && cancel;
    }
    /// The text the warning label shows, empty while it is hidden.
    QString shownWarning() const { return warning->isHidden() ? QString() : warning->text(); }
    /// The suggested name, empty while it is hidden.
    QString shownSuggestion() const
    {
        // The suggestion and its caption must appear and vanish together. Because the check sits
        // in the getter, each test that reads the suggestion also verifies the pair.
        EXPECT_EQ(suggestion->isHidden(), suggestionLabel->isHidden());
        return suggestion->isHidden() ? QString() : suggestion->text();
    }
    // A field counts as red only when its style sheet is exactly the shared error style. Extra
    // styling on the same widget would therefore make this return false even if the field still
    // looked red.
    static bool isRed(QLineEdit* w) { return w->styleSheet() == StaticValues::LINE_EDIT_ERROR_STYLE; }
    static bool isRed(QComboBox* w) { return w->styleSheet() == StaticValues::COMBO_BOX_ERROR_STYLE; }

    // All of these are children of the dialog and are not owned here, so a Widgets object must not
    // be used after its dialog is gone.
    TreeComboBox* tree;
    QLineEdit* name;
    QLineEdit* description;
    QLabel* suggestion;
    QLabel* suggestionLabel;
    QCheckBox* copyResults;
    QLabel* copyResultsInfo;
    QLabel* warning;
    QPushButton* ok;
    QPushButton* cancel;
};

/// Chooses an item as a pick in the drop-down list does: the item becomes current,
/// then the combo reports it activated.
void choose(QComboBox* combo, int index)
{
    // Both steps are needed: setCurrentIndex changes the selection but does not emit activated,
    // which Qt reserves for a choice made by the user. Without the explicit emit, code connected
    // to activated would never run in the tests.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Reads the entries in list order, so comparing the result checks the order of the entries as well
// as their texts.
QStringList itemTexts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

/// Every file below the folder, by absolute path.
QSet<QString> filesBelow(const QString& folder)
{
    // A set makes two listings comparable whatever order the file system returns them in. A folder
    // that does not exist gives an empty set, so "no files left" and "folder removed" look the
    // same to callers.
    QSet<QString> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// Creates the parent folders first, since opening a file for writing does not create them. The
// return type has to stay void because ASSERT_TRUE returns from the function on failure; that ends
// only this helper, and the calling test goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("kept");
}

// What one modal run left behind, copied out of the driver so that it can be checked after the
// driver is destroyed.
struct ModalRun {
    // Neither Rejected (0) nor Accepted (1), so a run that never ended normally cannot pass for
    // either. The watchdog closes the dialog with the same value.
    int result = -1;
    std::vector<fixtures::Answered> answered;
    QStringList unexpected;
    bool allAnswered = false;
};

/// Runs the dialog modally, clicking the named buttons of it and of the dialogs it opens.
ModalRun run(QDialog& dialog, const QStringList& answers, ModalAnswers::BeforeClick beforeClick = {})
{
    // The driver has to exist before exec(), which blocks until the dialog closes; the clicks
    // happen inside that nested event loop. The answers are used in order, across the dialog and
    // the dialogs it opens.
    ModalAnswers driver(answers, &dialog, std::move(beforeClick));
    // A dialog that stays open after the last answer fails the test instead of hanging it.
    QTimer watchdog;
    // One shot is enough, because done(-1) makes exec() return. The timer is local, so a run that
    // ends in time takes its watchdog with it and nothing fires into a later test.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&dialog] {
        ADD_FAILURE() << "the dialog stayed open after the last answer";
        dialog.done(-1);
    });
    // Thirty seconds, far more than a run of a few clicks should take, so a slow machine does not
    // trip it.
    watchdog.start(30000);
    ModalRun r;
    r.result = dialog.exec();
    r.answered = driver.answered;
    r.unexpected = driver.unexpected;
    r.allAnswered = driver.done();
    return r;
}

/// The shared scenario project, opened as the decision-tree page finds it.
class DialogScenarioTest : public ::testing::Test {
protected:
    SharedProject project() const { return states->project; }
    SharedScenario scenario(oldb::Id tree, oldb::Id id) { return states->scenario(tree, id); }
    // Goes to the database object behind the project instead of the scenario wrapper, so a test
    // can compare what the dialog shows with what is stored.
    std::shared_ptr<oldb::IScenario> stored(oldb::Id tree, oldb::Id id) const
    {
        return project()->getDatabase()->project->getTree(tree)->getScenario(id);
    }

    // The order of these two members matters: states is built from fx, so fx must be declared
    // first. Destruction runs in reverse, which releases the opened project before the fixture it
    // came from.
    ScenarioFixture fx;
    std::optional<ScenarioStates> states{std::in_place, fx};
};

}  // namespace

// ---------------------------------------------------------------- validation

TEST_F(DialogScenarioTest, ValidationStates)
{
    enum Given { NoScenario, ReadyOfTree1 };
    // One row of the table: how the dialog is set up and everything it should then show. An empty
    // arrange leaves the dialog as it is after the tree preset, and an empty warning or suggestion
    // means that the label must be hidden.
    struct Case {
        const char* what;
        Given given;
        std::function<void(DialogScenario&, Widgets&)> arrange;
        bool okEnabled;
        QString warning;
        bool nameRed, treeRed;
        QString suggestion;
    };
    const QString none;
    // Clears the prefilled name and then sends real key presses, so the field's own input handling
    // takes part. The text is captured by value because the lambda is stored in the table and
    // outlives the argument it was made from.
    const auto type = [](const QString& text) {
        return [text](DialogScenario&, Widgets& w) {
            w.name->clear();
            QTest::keyClicks(w.name, text);
        };
    };
    // The new-tree entry is the last one here. With the fixture's two trees the list has three
    // entries, so count() - 1 picks index 2, which starts empty and makes the tree field invalid
    // until a name is typed.
    const auto typeNewTreeAndName = [](const QString& name) {
        return [name](DialogScenario&, Widgets& w) {
            choose(w.tree, w.tree->count() - 1);
            w.name->clear();
            QTest::keyClicks(w.name, name);
        };
    };
    // Sets the name through the dialog's setter and bypasses the keyboard. The rows with a dot, a
    // colon or a slash use it, so the check itself must refuse such names, whatever the field does
    // with those keys.
    const auto preset = [](const QString& name) {
        return [name](DialogScenario& d, Widgets&) { d.setScenarioName(name); };
    };
    // The rows pin three rules. With both fields wrong the name's warning is the one shown, while
    // both turn red. Names are compared across all trees, so "Plant B" of the other tree is taken
    // in "Tree 1". The comparison is case-sensitive, so "plant b" is free. A taken name gets a
    // number appended: "General" becomes "General01".
    const Case cases[] = {
        {"a free name", NoScenario, type("Fresh"), true, none, false, false, none},
        {"no tree chosen", NoScenario, typeNewTreeAndName("Fresh"), false, DialogScenario::NO_TREE, false, true, none},
        {"no tree and no name", NoScenario, typeNewTreeAndName(""), false, DialogScenario::EMPTY_NAME, true, true, none},
        {"an empty name", NoScenario, type(""), false, DialogScenario::EMPTY_NAME, true, false, none},
        {"a name with a dot", NoScenario, preset("Plan.v2"), false, DialogScenario::EMPTY_NAME, true, false, none},
        {"a name with a colon", NoScenario, preset("C:plan"), false, DialogScenario::EMPTY_NAME, true, false, none},
        {"a name with a slash", NoScenario, preset("a/b"), false, DialogScenario::EMPTY_NAME, true, false, none},
        {"a name of the same tree", NoScenario, type("General"), false, DialogScenario::NAME_TAKEN, true, false,
         "General01"},
        {"a name used only in the other tree", NoScenario, type("Plant B"), false, DialogScenario::NAME_TAKEN, true,
         false, "Plant B01"},
        {"a name differing in case only", NoScenario, type("plant b"), true, none, false, false, none},
        {"the own name, allowed", ReadyOfTree1, nullptr, true, none, false, false, none},
        {"the own name, not allowed", ReadyOfTree1, [](DialogScenario& d, Widgets&) { d.setAllowCurrentName(false); },
         false, DialogScenario::NAME_TAKEN, true, false, "Ready01"},
        {"another scenario's name while editing", ReadyOfTree1, type("Sum"), false, DialogScenario::NAME_TAKEN, true,
         false, "Sum01"},
        {"duplicate, results not copied",
         ReadyOfTree1,
         [](DialogScenario& d, Widgets&) {
             // Duplicate mode on its own does not forbid the scenario's own name; the second call
             // does. "Ready" then counts as taken and "Ready01" is offered.
             d.setDuplicateMode(true);
             d.setAllowCurrentName(false);
         },
         false, DialogScenario::NAME_TAKEN, true, false, "Ready01"},
        {"duplicate, results copied",
         ReadyOfTree1,
         [](DialogScenario& d, Widgets& w) {
             // The same start as the row before, but once the results are to be copied the taken
             // name no longer blocks OK, and both the warning and the suggestion disappear.
             d.setDuplicateMode(true);
             d.setAllowCurrentName(false);
             w.copyResults->click();
         },
         true, none, false, false, none},
        {"duplicate, results copied, no tree",
         ReadyOfTree1,
         [](DialogScenario& d, Widgets& w) {
             // Copying the results lifts only the name check. Index 2 is the empty new-tree entry,
             // and a missing tree still keeps OK disabled.
             d.setDuplicateMode(true);
             d.setAllowCurrentName(false);
             w.copyResults->click();
             choose(w.tree, 2);
         },
         false, DialogScenario::NO_TREE, false, true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the Ready rows hand a scenario over. With null the dialog fills itself from the
        // project's current scenario instead, which is why the other rows clear or replace the
        // name before anything is checked.
        SharedScenario given = c.given == ReadyOfTree1 ? scenario(fx.tree1, fx.byState[ScenarioData::Ready]) : nullptr;
        DialogScenario dialog(nullptr, project(), given);
        Widgets w(dialog);
        ASSERT_TRUE(w.complete());
        // Every row starts from an existing tree, so a tree fault seen below can come only from
        // that row's arrange step, which must therefore run after this call.
        dialog.setDecisionTree(QStringLiteral("Tree 1"), fx.tree1);
        if (c.arrange)
            c.arrange(dialog, w);
        EXPECT_EQ(w.ok->isEnabled(), c.okEnabled);
        EXPECT_EQ(w.shownWarning(), c.warning);
        EXPECT_EQ(Widgets::isRed(w.name), c.nameRed);
        EXPECT_EQ(Widgets::isRed(w.tree), c.treeRed);
        // The tool tip of a field tells its own fault.
        EXPECT_EQ(w.tree->toolTip(), c.treeRed ? DialogScenario::NO_TREE : QString());
        // Only the presence of a tool tip is compared here, not its wording: the name field must
        // have one exactly when it is red.
        EXPECT_EQ(w.name->toolTip().isEmpty(), !c.nameRed);
        EXPECT_EQ(w.shownSuggestion(), c.suggestion);
    }
}

// Follows the results check box through a full cycle: hidden, offered, checked, unchecked, and
// reset by leaving the mode. While it is checked the name and the description are locked; they
// have to unlock on both ways out.
TEST_F(DialogScenarioTest, DuplicateModeShowsTheResultsChoiceAndLocksTheNameWhileItIsChecked)
{
    SharedScenario ready = scenario(fx.tree1, fx.byState[ScenarioData::Ready]);
    DialogScenario dialog(nullptr, project(), ready);
    Widgets w(dialog);
    EXPECT_TRUE(w.copyResults->isHidden());
    EXPECT_TRUE(w.copyResultsInfo->isHidden());

    // The choice appears unchecked, so results are copied only when the user asks for it.
    dialog.setDuplicateMode(true);
    dialog.setAllowCurrentName(false);
    EXPECT_FALSE(w.copyResults->isHidden());
    EXPECT_FALSE(w.copyResultsInfo->isHidden());
    EXPECT_FALSE(w.copyResults->isChecked());
    EXPECT_FALSE(dialog.duplicateResults());

    // click() toggles the box as the user would and emits its signals, and the dialog reacts to
    // those.
    w.copyResults->click();
    EXPECT_TRUE(dialog.duplicateResults());
    EXPECT_FALSE(w.name->isEnabled());
    EXPECT_FALSE(w.description->isEnabled());
    EXPECT_TRUE(w.ok->isEnabled());

    // Unchecked, the name typed before comes back and is checked again.
    w.copyResults->click();
    EXPECT_EQ(w.name->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(w.name->isEnabled());
    EXPECT_TRUE(w.description->isEnabled());
    EXPECT_EQ(w.shownWarning(), DialogScenario::NAME_TAKEN);

    // Leaving duplicate mode hides and unchecks the choice.
    w.copyResults->click();
    // The box is checked again just before this call on purpose. Had it been unchecked already,
    // the reset of the box and the unlocking of the name would pass without being tested.
    dialog.setDuplicateMode(false);
    EXPECT_TRUE(w.copyResults->isHidden());
    EXPECT_FALSE(w.copyResults->isChecked());
    EXPECT_FALSE(dialog.duplicateResults());
    EXPECT_TRUE(w.name->isEnabled());
}

TEST_F(DialogScenarioTest, ASuggestionSkipsTakenNumbersAndAClickTakesIt)
{
    // The two names are put in different trees so that the number search must cover the whole
    // project. For "Plan", the candidate "Plan01" is taken in Tree 1, although the dialog is set
    // to Tree 2, so the first free one is "Plan02".
    ASSERT_TRUE(project()->createScenario(fx.tree2, QStringLiteral("Plan")));
    ASSERT_TRUE(project()->createScenario(fx.tree1, QStringLiteral("Plan01")));
    DialogScenario dialog(nullptr, project(), nullptr);
    Widgets w(dialog);
    dialog.setDecisionTree(QStringLiteral("Tree 2"), fx.tree2);
    // The scenario created last is the current one, whose name the field starts with.
    EXPECT_EQ(w.name->text(), QStringLiteral("Plan01"));

    w.name->clear();
    QTest::keyClicks(w.name, QStringLiteral("Plan"));
    EXPECT_EQ(w.shownSuggestion(), QStringLiteral("Plan02"));
    EXPECT_EQ(w.shownWarning(), DialogScenario::NAME_TAKEN);
    EXPECT_FALSE(w.ok->isEnabled());

    // The suggestion is a label, not a button, so the test sends it a real mouse click. Taking the
    // name has to run the validation again, which clears the warning, the red style and the
    // suggestion itself.
    QTest::mouseClick(w.suggestion, Qt::LeftButton);
    EXPECT_EQ(w.name->text(), QStringLiteral("Plan02"));
    EXPECT_TRUE(w.ok->isEnabled());
    EXPECT_EQ(w.shownSuggestion(), QString());
    EXPECT_EQ(w.shownWarning(), QString());
    EXPECT_FALSE(Widgets::isRed(w.name));

    // Past 99 the counter takes a third digit.
    const oldb::P db = project()->getDatabase()->project;
    // Fills the gap from "Plan02" to "Plan99"; the arg call pads to two digits, so 2 becomes "02".
    // The scenarios are created through oldb while the dialog is open, so the dialog has to see
    // names added after it was built.
    for (int n = 2; n <= 99; ++n)
        oldb::createScenario(db, fx.tree2, QStringLiteral("Plan%1").arg(n, 2, 10, QLatin1Char('0')).toStdString());
    // Setting the name triggers the new check. With 01 to 99 all taken, the next candidate is 100,
    // written without cutting it to two digits.
    dialog.setScenarioName(QStringLiteral("Plan"));
    EXPECT_EQ(w.shownSuggestion(), QStringLiteral("Plan100"));
}

// ---------------------------------------------------------------- decision-tree chooser

TEST_F(DialogScenarioTest, TreeChooserCyclesThroughTheNewTreeEntry)
{
    // Walks one chooser through its states in sequence, each step starting from what the previous
    // one left. A step moved or removed changes what the later expectations mean.
    DialogScenario dialog(nullptr, project(), nullptr);
    Widgets w(dialog);
    dialog.setDecisionTree(QStringLiteral("Tree 1"), fx.tree1);
    dialog.setScenarioName(QStringLiteral("Fresh"));
    TreeComboBox* tree = w.tree;
    QLineEdit* edit = tree->lineEdit();
    // The line edit is used directly from here on, so a combo that is not editable has to end the
    // test instead of crashing it.
    ASSERT_TRUE(edit);
    EXPECT_EQ(tree->objectName(), QStringLiteral("decisionTree"));  // the form's name wins over the class's
    EXPECT_EQ(itemTexts(tree), QStringList({"Tree 1", "Tree 2", DialogScenario::TYPE_NEW_TREE}));
    EXPECT_EQ(tree->currentIndex(), 0);
    // Together with the missing completer, these settings let typed text stay exactly as entered:
    // nothing is completed to "Tree 1" or "Tree 2" while a new name begins with the same letters.
    EXPECT_EQ(tree->insertPolicy(), QComboBox::InsertAtCurrent);
    EXPECT_FALSE(tree->duplicatesEnabled());
    EXPECT_EQ(tree->completer(), nullptr);

    // An existing tree's name cannot be typed over.
    EXPECT_TRUE(edit->isReadOnly());
    QTest::keyClicks(edit, QStringLiteral("zz"));
    EXPECT_EQ(tree->itemText(0), QStringLiteral("Tree 1"));

    // The new-tree entry empties and takes the name typed, without completing it.
    choose(tree, 2);
    // Choosing the entry has to unlock the field and clear its text in the same step, otherwise
    // the first key would be added to the placeholder.
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(tree->itemText(2), QString());
    EXPECT_EQ(dialog.treeName(), QString());
    EXPECT_EQ(w.shownWarning(), DialogScenario::NO_TREE);
    EXPECT_FALSE(w.ok->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Tr"));
    EXPECT_EQ(tree->itemText(2), QStringLiteral("Tr"));
    EXPECT_EQ(dialog.treeName(), QStringLiteral("Tr"));
    EXPECT_TRUE(w.ok->isEnabled());
    // Typing in the middle of the name keeps the cursor where it is.
    edit->setCursorPosition(0);
    // Two characters are needed to show the fault this guards against. If updating the entry moved
    // the cursor to the end after the first key, "P" would land in front and "i" behind, giving
    // "PTri" instead of "PiTr".
    QTest::keyClicks(edit, QStringLiteral("Pi"));
    EXPECT_EQ(edit->text(), QStringLiteral("PiTr"));
    EXPECT_EQ(dialog.treeName(), QStringLiteral("PiTr"));

    // Left empty while another tree is chosen, the entry reads "New decision tree".
    edit->clear();
    EXPECT_EQ(tree->itemText(2), QString());
    // Leaving the entry while it is empty must give it a readable text again, or the list would
    // show a blank line.
    choose(tree, 1);
    EXPECT_EQ(tree->itemText(2), TreeComboBox::NEW_TREE);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(dialog.treeName(), QStringLiteral("Tree 2"));
    EXPECT_TRUE(w.ok->isEnabled());

    // Chosen again it empties, and fails until a name is typed.
    choose(tree, 2);
    EXPECT_EQ(tree->itemText(2), QString());
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(w.shownWarning(), DialogScenario::NO_TREE);
    EXPECT_FALSE(w.ok->isEnabled());
    // The placeholder's words are a valid name once the user types them. The dialog must therefore
    // tell a typed name from the placeholder by more than comparing texts.
    QTest::keyClicks(edit, TreeComboBox::NEW_TREE);
    EXPECT_EQ(dialog.treeName(), TreeComboBox::NEW_TREE);
    EXPECT_TRUE(w.ok->isEnabled());
    EXPECT_EQ(w.shownWarning(), QString());

    // A name typed stays with its entry when another tree is chosen.
    edit->clear();
    // Unlike the empty case above, a typed name replaces the placeholder for good, so going to
    // Tree 1 and back still finds "Pit B".
    QTest::keyClicks(edit, QStringLiteral("Pit B"));
    choose(tree, 0);
    EXPECT_EQ(itemTexts(tree), QStringList({"Tree 1", "Tree 2", "Pit B"}));
    choose(tree, 2);
    EXPECT_EQ(dialog.treeName(), QStringLiteral("Pit B"));
    // Choosing trees never changes the id the caller preset.
    EXPECT_EQ(dialog.treeId(), fx.tree1);
}

TEST_F(DialogScenarioTest, TreeChooserOfAProjectWithoutTrees)
{
    // Erasing both trees leaves the project open but with nothing to choose, so the new-tree entry
    // is the only one and is selected from the start.
    project()->eraseTree(fx.tree1);
    project()->eraseTree(fx.tree2);
    ASSERT_TRUE(project()->getTreeNames().isEmpty());
    DialogScenario dialog(nullptr, project(), nullptr);
    Widgets w(dialog);
    QLineEdit* edit = w.tree->lineEdit();
    EXPECT_EQ(itemTexts(w.tree), QStringList({DialogScenario::TYPE_NEW_TREE}));
    EXPECT_FALSE(edit->isReadOnly());
    // Both fields are invalid here, and the name's warning takes precedence as in the validation
    // table. The tree's fault shows only in its red style.
    EXPECT_EQ(w.shownWarning(), DialogScenario::EMPTY_NAME);
    EXPECT_TRUE(Widgets::isRed(w.tree));

    // A preset tree the project lacks comes after the entry, chosen and writable.
    dialog.setDecisionTree(QStringLiteral("Decision tree"), 0);
    // The id 0 goes with a tree that does not exist yet. The name is added as an entry of its own
    // at index 1 and is enough to enable OK, together with a scenario name.
    dialog.setScenarioName(QStringLiteral("First"));
    EXPECT_EQ(itemTexts(w.tree), QStringList({DialogScenario::TYPE_NEW_TREE, "Decision tree"}));
    EXPECT_EQ(w.tree->currentIndex(), 1);
    EXPECT_EQ(dialog.treeName(), QStringLiteral("Decision tree"));
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(w.ok->isEnabled());

    // The entry, no longer last, still takes a typed name.
    choose(w.tree, 0);
    // The new-tree entry is at index 0 now, so the chooser must recognise it by something other
    // than being last in the list.
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_FALSE(w.ok->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Pit"));
    EXPECT_EQ(w.tree->itemText(0), QStringLiteral("Pit"));
    EXPECT_EQ(dialog.treeName(), QStringLiteral("Pit"));
    EXPECT_TRUE(w.ok->isEnabled());
}

// ---------------------------------------------------------------- pre-filling and getters

TEST_F(DialogScenarioTest, PrefillsFromTheGivenOrTheCurrentScenario)
{
    // Read from the database and checked against a literal, so the comparisons below cannot
    // succeed merely because both sides are empty.
    const QString description = qstr(stored(fx.tree2, fx.plantB)->getInfo().description);
    ASSERT_EQ(description, QStringLiteral("Fixture scenario Plant B"));
    SharedScenario plantB = scenario(fx.tree2, fx.plantB);
    {
        SCOPED_TRACE("given");
        DialogScenario dialog(nullptr, project(), plantB);
        Widgets w(dialog);
        EXPECT_EQ(w.name->text(), QStringLiteral("Plant B"));
        EXPECT_EQ(w.description->text(), description);
        EXPECT_EQ(w.tree->currentText(), QStringLiteral("Tree 2"));
        EXPECT_EQ(dialog.treeName(), QStringLiteral("Tree 2"));
        EXPECT_EQ(dialog.treeId(), fx.tree2);
        EXPECT_TRUE(w.ok->isEnabled());
    }
    // With no scenario given, the dialog takes its starting values from the current one, so this
    // has to be set before the second dialog is constructed.
    project()->setCurrentScenario(fx.tree2, fx.plantB);
    {
        SCOPED_TRACE("current");
        DialogScenario dialog(nullptr, project(), nullptr);
        Widgets w(dialog);
        EXPECT_EQ(w.name->text(), QStringLiteral("Plant B"));
        EXPECT_EQ(w.description->text(), description);
        EXPECT_EQ(dialog.treeId(), fx.tree2);
        // Only the given scenario may keep its name.
        EXPECT_EQ(w.shownWarning(), DialogScenario::NAME_TAKEN);

        // The page's presets replace name and tree; the description stays.
        dialog.setProjectPath(fx.qpath());
        dialog.setDecisionTree(QStringLiteral("Tree 1"), fx.tree1);
        dialog.setScenarioName(QStringLiteral("Plant C"));
        // Picks Tree 2 after Tree 1 was preset, so that the getters below have two different trees
        // to report: the name follows the pick, and the id stays with the preset.
        choose(w.tree, 1);
        const ModalRun r = run(dialog, {"pb_ok"});
        EXPECT_EQ(r.result, QDialog::Accepted);
        EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join('\n').toStdString();
        EXPECT_EQ(dialog.scenarioName(), QStringLiteral("Plant C"));
        EXPECT_EQ(dialog.description(), description);
        EXPECT_EQ(dialog.treeName(), QStringLiteral("Tree 2"));
        EXPECT_EQ(dialog.treeId(), fx.tree1);
        EXPECT_FALSE(dialog.duplicateResults());
    }
}

// The preset name "Fresh" is valid and OK would accept it, so an empty scenarioName() afterwards
// can come only from the cancel. The caller can tell from the empty name that nothing was chosen.
TEST_F(DialogScenarioTest, CancelRejectsAndHandsNoNameBack)
{
    DialogScenario dialog(nullptr, project(), nullptr);
    dialog.setProjectPath(fx.qpath());
    dialog.setDecisionTree(QStringLiteral("Tree 1"), fx.tree1);
    dialog.setScenarioName(QStringLiteral("Fresh"));
    const ModalRun r = run(dialog, {"pb_cancel"});
    EXPECT_EQ(r.result, QDialog::Rejected);
    EXPECT_EQ(dialog.scenarioName(), QString());
}

// A null project must be tolerated from construction to OK. There are no trees to list, which
// leaves the new-tree entry alone, and no existing names to collide with.
TEST(DialogScenarioWithoutProject, StillNamesAScenario)
{
    DialogScenario dialog(nullptr, nullptr, nullptr);
    EXPECT_EQ(Widgets(dialog).tree->count(), 1);
    dialog.setProjectPath(QStringLiteral("pit.h5"));
    // The tree is not in any list, so it is added and selected by name; with the scenario name set
    // next, both fields are valid.
    dialog.setDecisionTree(QStringLiteral("Pit"), 3);
    dialog.setScenarioName(QStringLiteral("Base"));
    const ModalRun r = run(dialog, {"pb_ok"});
    EXPECT_EQ(r.result, QDialog::Accepted);
    EXPECT_EQ(dialog.scenarioName(), QStringLiteral("Base"));
}

// ---------------------------------------------------------------- OK and the overwrite

TEST(DialogScenarioOk, OutcomesWithAndWithoutProjectPathAndOverwrite)
{
    // NamedOptimised: "Plant B" of "Tree 2" renamed "Optimised", a name the scenario
    // with results in "Tree 1" (found first) also bears.
    enum Given { Optimised, Ready, NamedOptimised };
    // Each row gives the situation, the clicks after OK and the expected outcome. resultKept
    // always refers to the optimised scenario of Tree 1, even in the rows that open the dialog for
    // another one.
    struct Case {
        const char* what;
        Given given;
        bool withPath;
        bool duplicateWithResults;
        QStringList answers;  ///< after the click on OK
        int result;
        // Empty after a rejection, and also when a scenario is duplicated with its results: that
        // run is accepted, but no name is handed back.
        QString acceptedName;
        bool confirmationShown;
        bool resultKept;
    };
    const QString yes = QStringLiteral("confirmOverwriteYes");
    const QString no = QStringLiteral("confirmOverwriteCancel");
    // The project path changes what declining does. With a path the dialog stays open, so that row
    // needs a further "pb_cancel"; without one, declining closes it as rejected. The last row
    // makes sure that the results are looked up by the scenario itself: another scenario of the
    // same name has some, yet no confirmation may appear and nothing may be removed.
    const Case cases[] = {
        {"own name with results, confirmed", Optimised, true, false, {yes}, QDialog::Accepted, "Optimised", true, false},
        {"own name with results, declined: stays open", Optimised, true, false, {no, "pb_cancel"}, QDialog::Rejected,
         "", true, true},
        {"own name with results, no path, declined", Optimised, false, false, {no}, QDialog::Rejected, "", true, true},
        {"own name with results, no path, confirmed", Optimised, false, false, {yes}, QDialog::Accepted, "Optimised",
         true, false},
        {"own name without results", Ready, true, false, {}, QDialog::Accepted, "Ready", false, true},
        {"own name without results, no path", Ready, false, false, {}, QDialog::Accepted, "Ready", false, true},
        {"duplicate with results, no path", Optimised, false, true, {}, QDialog::Accepted, "", false, true},
        {"own name shared with a scenario with results", NamedOptimised, true, false, {}, QDialog::Accepted,
         "Optimised", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row, because a confirmed overwrite removes the result and its
        // files, which the following rows need again.
        ScenarioFixture fx;
        const oldb::Id optimisedId = fx.byState[ScenarioData::Optimized];
        const oldb::Id tree = c.given == NamedOptimised ? fx.tree2 : fx.tree1;
        const oldb::Id id = c.given == NamedOptimised ? fx.plantB
                            : c.given == Optimised    ? optimisedId
                                                      : fx.byState[ScenarioData::Ready];
        QSet<QString> reportFiles;
        {
            // The inner scope closes the dialog and releases the project before the file is read
            // back further down, so that the final checks look at what was written and not at
            // objects still in memory.
            ScenarioStates states(fx);
            SharedScenario given = states.scenario(tree, id);
            ASSERT_TRUE(given);
            if (c.given == NamedOptimised) {
                // Renamed directly on the scenario, since the dialog would refuse a name that is
                // taken. The count of 2 confirms that both trees now hold an "Optimised", without
                // which the row would test nothing.
                given->rename(QStringLiteral("Optimised"));
                ASSERT_EQ(states.project->getScenarioNames().count("Optimised"), 2);
            }
            // The report files of the scenario with results in "Tree 1".
            const QString folder = states.scenario(fx.tree1, optimisedId)->getResultPath();
            // Taken before the dialog runs, as the reference for "nothing was touched". The
            // assertion after it rules out an empty listing, which would make the later comparison
            // meaningless.
            reportFiles = filesBelow(folder);
            ASSERT_TRUE(reportFiles.contains(folder + "/Optimised.xlsx")) << folder.toStdString();

            DialogScenario dialog(nullptr, states.project, given);
            Widgets w(dialog);
            // The spy has to be connected before the run, because the signal is emitted while
            // exec() is still blocking.
            QSignalSpy confirmed(&dialog, &DialogScenario::confirmedDialog);
            if (c.withPath)
                dialog.setProjectPath(fx.qpath());
            if (c.duplicateWithResults) {
                dialog.setDuplicateMode(true);
                dialog.setAllowCurrentName(false);
                w.copyResults->click();
            }
            QString confirmationName;
            QStringList listed;
            // Starts with a text that the dialog would not produce, so a run that never returns to
            // the dialog fails the check for an empty name instead of passing it by default.
            QString nameAfterDecline = QStringLiteral("(not looked at)");
            QString warningAfterDecline;
            // The hook runs before each click and gets the position in the answer list. Index 0 is
            // the first OK, index 1 the button in the confirmation, and index 2 the first click
            // back in the dialog, which only the declined row with a path reaches.
            const ModalRun r = run(dialog, QStringList{"pb_ok"} + c.answers, [&](int index, QWidget* modal) {
                if (index == 1) {
                    confirmationName = modal->objectName();
                    if (auto* confirm = qobject_cast<DialogConfirmOverwrite*>(modal))
                        listed = confirm->listedItems();
                }
                if (index == 2) {  // back in the dialog after declining
                    nameAfterDecline = w.name->text();
                    warningAfterDecline = w.shownWarning();
                }
            });
            EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join('\n').toStdString();
            EXPECT_TRUE(r.allAnswered);
            EXPECT_EQ(r.result, c.result);
            EXPECT_EQ(dialog.scenarioName(), c.acceptedName);
            EXPECT_EQ(dialog.duplicateResults(), c.duplicateWithResults);
            EXPECT_EQ(confirmed.count(), c.confirmationShown ? 1 : 0);
            if (c.confirmationShown) {
                EXPECT_EQ(confirmationName, QStringLiteral("confirmOverwrite"));
                EXPECT_TRUE(listed.contains(folder + "/Optimised.xlsx")) << listed.join('\n').toStdString();
            }
            if (c.answers.contains("pb_cancel")) {
                // Declining clears the name, so the user has to enter another one before OK works
                // again; pressing OK twice cannot bring the same question back.
                EXPECT_EQ(nameAfterDecline, QString());
                EXPECT_EQ(warningAfterDecline, DialogScenario::EMPTY_NAME);
            }
            // The report files went with the result, or stayed with it.
            EXPECT_EQ(filesBelow(folder).isEmpty(), !c.resultKept);
            // Comparing the whole set also catches a partial removal or an extra file, which the
            // emptiness check above would miss.
            if (c.resultKept)
                EXPECT_EQ(filesBelow(folder), reportFiles);
        }
        // Read back from the file: every scenario stays, only that result may have gone.
        const oldb::P file = oldb::readProject(fx.path);
        const oldb::ScenarioInfo optimised = file->getTree(fx.tree1)->getScenario(optimisedId)->getInfo();
        EXPECT_EQ(optimised.hasResult, c.resultKept);
        EXPECT_EQ(qstr(optimised.description), QStringLiteral("Fixture scenario Optimised"));
        // Overwriting may remove a result but never the scenario that was being edited.
        EXPECT_TRUE(file->getTree(tree)->hasScenario(id));
    }
}

// ---------------------------------------------------------------- hostile tree names

TEST(DialogScenarioHostileTree, NamesAreKeptAsTypedAndResultsStayInsideTheProjectFolder)
{
    // The project two folders down in a folder of the test's own, so that whatever a
    // tree name could reach above the project's folder is still ours to watch.
    ScenarioFixture fx;
    // "../.." applied inside the project's folder climbs out of it, but with two extra levels it
    // still ends below the fixture's folder, where stray files can be found.
    const QString root = fx.folder() + QStringLiteral("/outer");
    const QString projectFolder = root + QStringLiteral("/inner");
    const QString path = projectFolder + QStringLiteral("/scenarios.h5");
    QDir().mkpath(projectFolder);
    ASSERT_TRUE(QFile::copy(fx.qpath(), path));

    const QStringList hostile{QStringLiteral("../.."), QStringLiteral("a/b"), QStringLiteral("C:\\x")};
    QSet<QString> outside;
    QList<oldb::Id> treeIds;
    {
        SharedProject project(new ProjectData(nullptr, path));
        ASSERT_TRUE(project->openProject());
        const SharedScenario optimised = project->getScenario(fx.tree1, fx.byState[ScenarioData::Optimized]);
        // The test copies and then removes results, so it needs a scenario that has them from the
        // start.
        ASSERT_TRUE(optimised && optimised->hasResult());

        for (const QString& typed : hostile) {
            SCOPED_TRACE(typed.toStdString());
            DialogScenario dialog(nullptr, project, optimised);
            Widgets w(dialog);
            dialog.setProjectPath(path);
            dialog.setDuplicateMode(true);
            dialog.setAllowCurrentName(false);
            // Each name goes in through the new-tree entry by keyboard, the way a user would enter
            // it, so no step of the dialog's input path is skipped.
            choose(w.tree, w.tree->count() - 1);
            QTest::keyClicks(w.tree->lineEdit(), typed);
            // With the results copied, the scenario keeps its taken name without blocking OK; the
            // tree name is then the only thing the user has to supply.
            w.copyResults->click();
            const ModalRun r = run(dialog, {"pb_ok"});
            ASSERT_EQ(r.result, QDialog::Accepted);
            ASSERT_EQ(dialog.treeName(), typed);
            ASSERT_TRUE(dialog.duplicateResults());

            // What the decision-tree page does with the answers.
            const oldb::Id treeId = project->createTree(dialog.treeName());
            ASSERT_NE(treeId, 0u);
            treeIds << treeId;
            // scenarioName() is empty in this mode, so the copy's real name is taken from
            // copy->getName() in all the path checks below.
            const SharedScenario copy = project->copyScenario(optimised->getScenarioId(), fx.tree1,
                                                              dialog.scenarioName(), treeId, true, false);
            ASSERT_TRUE(copy && copy->hasResult());
            ASSERT_TRUE(copy->exportResult());
            const QString folder = copy->getResultPath();
            EXPECT_TRUE(folder.startsWith(projectFolder + "/")) << folder.toStdString();
            // A path equal to its cleaned form contains no ".." and no doubled separators, so the
            // prefix check before it cannot be fooled by a path that starts in the project's
            // folder and then climbs out.
            EXPECT_EQ(QDir::cleanPath(folder), folder);
            // Two slashes mean exactly three levels below the project's folder. If "a/b" were used
            // unchanged as a folder name it would add a level and give three slashes.
            EXPECT_EQ(folder.mid(projectFolder.size() + 1).count('/'), 2) << folder.toStdString();
            // Canonical paths also resolve symbolic links, so this compares the real locations on
            // disk and not just the texts.
            EXPECT_TRUE(QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(projectFolder).canonicalFilePath() + "/"));
            const QSet<QString> written = filesBelow(folder);
            ASSERT_TRUE(written.contains(folder + "/" + copy->getName() + ".xlsx")) << folder.toStdString();

            // Report files where a plain join of the names would have led.
            const QString naive = QDir::cleanPath(projectFolder + "/Scenarios/" + typed + "/" + copy->getName());
            for (const QString& name : {copy->getName() + ".xlsx", QStringLiteral("MinedBlocks.csv")})
                touch(naive + "/" + name);
            // Everything not in the copy's own folder is recorded, including the project file and
            // the planted files. The set is kept across the rounds, so a later name must not
            // remove what an earlier one left either.
            for (const QString& file : filesBelow(fx.folder()))
                if (!file.startsWith(folder + "/"))
                    outside << file;

            // Keeping its name, the copy asks before its results go.
            DialogScenario again(nullptr, project, copy);
            again.setProjectPath(path);
            const ModalRun overwrite = run(again, {"pb_ok", "confirmOverwriteYes"});
            EXPECT_EQ(overwrite.result, QDialog::Accepted);
            EXPECT_TRUE(overwrite.unexpected.isEmpty()) << overwrite.unexpected.join('\n').toStdString();
            EXPECT_FALSE(copy->hasResult());
            EXPECT_TRUE(filesBelow(folder).isEmpty());
            for (const QString& file : outside)
                EXPECT_TRUE(QFileInfo::exists(file)) << "removed: " << file.toStdString();
        }
        // Closed before the file is opened again for reading, so the names below come from the
        // file.
        project->closeProject();
    }
    // Read back from the file: the trees carry the names as typed.
    const oldb::P file = oldb::readProject(path.toStdString());
    // treeIds and hostile run in parallel, because each round adds exactly one id or ends the
    // test. The folder names are made harmless, but the stored tree names must stay exactly as
    // typed.
    for (int i = 0; i < treeIds.size(); ++i)
        EXPECT_EQ(qstr(file->getTree(treeIds[i])->getInfo().name), hostile[i]);
    // The copies lost their results, but the scenario they were made from keeps its own.
    EXPECT_TRUE(file->getTree(fx.tree1)->getScenario(fx.byState[ScenarioData::Optimized])->getInfo().hasResult);
}

// ---------------------------------------------------------------- appearance

TEST_F(DialogScenarioTest, Screenshots)
{
    // The same two names as in the suggestion test, so the second picture has a taken name and
    // offers "Plan02".
    ASSERT_TRUE(project()->createScenario(fx.tree2, QStringLiteral("Plan")));
    ASSERT_TRUE(project()->createScenario(fx.tree1, QStringLiteral("Plan01")));
    const QString test = currentTestName();
    {
        DialogScenario dialog(nullptr, project(), nullptr);
        Widgets w(dialog);
        dialog.setDecisionTree(QStringLiteral("Tree 1"), fx.tree1);
        dialog.setScenarioName(QStringLiteral("Pushback study"));
        dialog.setDescription(QStringLiteral("Narrower mining width"));
        // The new-tree entry is chosen last and left empty, so the missing tree is the only fault
        // and its warning is the one in the picture.
        choose(w.tree, w.tree->count() - 1);
        dialog.show();
        // show() only starts the work; the events have to be processed before the picture is
        // taken, or the layout might not be finished.
        settle();
        EXPECT_EQ(w.shownWarning(), DialogScenario::NO_TREE);
        EXPECT_FALSE(oltest::saveScreenshot(&dialog, test, "warning").isEmpty());
    }
    {
        DialogScenario dialog(nullptr, project(), nullptr);
        Widgets w(dialog);
        dialog.setDecisionTree(QStringLiteral("Tree 2"), fx.tree2);
        dialog.setScenarioName(QStringLiteral("Plan"));
        dialog.setDescription(QStringLiteral("Second pass"));
        dialog.show();
        settle();
        EXPECT_EQ(w.shownSuggestion(), QStringLiteral("Plan02"));
        EXPECT_FALSE(oltest::saveScreenshot(&dialog, test, "suggestion").isEmpty());
    }
    {
        SharedScenario optimised = scenario(fx.tree1, fx.byState[ScenarioData::Optimized]);
        DialogScenario dialog(nullptr, project(), optimised);
        Widgets w(dialog);
        dialog.setDuplicateMode(true);
        dialog.setAllowCurrentName(false);
        // The own name is not allowed in this setup, so a free one is set to show the dialog in
        // its valid state, with OK enabled.
        dialog.setScenarioName(QStringLiteral("Optimised01"));
        dialog.show();
        settle();
        EXPECT_TRUE(w.ok->isEnabled());
        EXPECT_FALSE(oltest::saveScreenshot(&dialog, test, "duplicate").isEmpty());
        // The same dialog is reused for the second picture, now with the name and the description
        // locked by the checked box.
        w.copyResults->click();
        settle();
        EXPECT_FALSE(oltest::saveScreenshot(&dialog, test, "duplicate-with-results").isEmpty());
    }
}

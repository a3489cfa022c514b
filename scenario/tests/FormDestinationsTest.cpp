// The destinations page over the scenario fixture: adding through the dialog up to the
// add limit, removing, the groups tab, the predefined-destinations choice with its value
// listing, Delete, help and onboarding, the validation wizard's hidden parts, and the run
// state that follows the page's edits.

#include "scenario/DestinationListCombobox.h"
#include "scenario/DestinationModel.h"
#include "scenario/DialogAddDestination.h"
#include "scenario/FormDestinations.h"
#include "scenario/GroupModel.h"
#include "scenario/tests/DestinationsHarness.h"

#include "common/StaticValues.h"
#include "platform/ToolTip.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <limits>

using desttest::DestinationsTest;
using desttest::S;
using desttest::settle;
using fixtures::ModalAnswers;
using fixtures::waitFor;
using oldb::Id;

namespace {

// The exact window title expected on the page's warning and question boxes about destinations. The
// box that answers group removal carries the title "Form" instead, so the two must not be compared
// with the same constant.
const QString kBoxTitle = QStringLiteral("Orelane v3.1.3-insider");

/// Answers the next message box with one of its standard buttons and keeps its words.
class BoxAnswer : public QObject {
public:
    // Construct this before the click that raises the box. The click does not return while a modal
    // box is open, so an answer prepared after it would never get its turn. The constructor just
    // queues the first poll, which then runs from the box's own event loop.
    explicit BoxAnswer(QMessageBox::StandardButton button) : button_(button)
    {
        // Passing this as the context ties the timer to the object: when a BoxAnswer goes out of
        // scope without having met a box, its pending poll is dropped and cannot answer a later
        // one.
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    // Both stay empty when no box appears, which lets a test expect "" for an action that should
    // pass in silence.
    QString title, text;
    bool seen = false;

private:
    void poll()
    {
        // Any other modal widget, such as the add dialog, fails the cast and is left open while
        // polling goes on. Use ModalAnswers for those.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            // The words are copied before the click, because clicking closes the box and its owner
            // may destroy it straight away.
            title = box->windowTitle();
            text = box->text();
            // QMessageBox::button() gives null for a button the box does not have, so the button
            // passed to the constructor must be among those the box offers.
            box->button(button_)->click();
            return;
        }
        // Tries again in 10 ms through the event loop, so the wait neither blocks the page nor
        // depends on how long the box takes to open.
        QTimer::singleShot(10, this, [this] { poll(); });
    }
    QMessageBox::StandardButton button_;
};

QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

/// The page of a scenario, shown at a planner's size.
class FormDestinationsTest : public DestinationsTest {
protected:
    // The page has no parent, so the returned pointer owns it. Pass show = false to look at the
    // page before its first show, as the onboarding test does.
    std::unique_ptr<FormDestinations> open(const SharedScenario& scenario, bool show = true)
    {
        auto form = std::make_unique<FormDestinations>(nullptr, scenario);
        form->resize(1100, 480);
        if (show) {
            form->show();
            // A non-fatal expectation, because GoogleTest's ASSERT macros cannot be used in a
            // function that returns a value.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
        return form;
    }
    template <class T>
    static T* child(const FormDestinations& form, const char* name)
    {
        // Children are found by object name and type, so renaming a widget or changing its class
        // makes this fail. The expectation logs the name, and null still goes back to the caller.
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QTableView* destinations(const FormDestinations& form) { return child<QTableView>(form, "destinations"); }
    static QTableView* groups(const FormDestinations& form) { return child<QTableView>(form, "groups"); }
    static QPushButton* button(const FormDestinations& form, const char* name)
    {
        return child<QPushButton>(form, name);
    }
    static QString label(const FormDestinations& form, const char* name) { return child<QLabel>(form, name)->text(); }

    /// Chooses "<add new name>" in the dialog and types the name.
    static void typeNewName(QWidget* modal, const QString& name)
    {
        // The modal arrives as a plain QWidget. The assertion leaves this helper alone and not the
        // calling test, which carries on with whatever the dialog then returns.
        auto* dialog = qobject_cast<DialogAddDestination*>(modal);
        ASSERT_TRUE(dialog);
        DestinationListCombobox* list = dialog->destinationList();
        // The entry for a new name is the last one in the list. QComboBox emits activated for a
        // user's choice but not for setCurrentIndex, so the signal is emitted by hand to make the
        // list react as it would to a person.
        list->setCurrentIndex(list->count() - 1);
        emit list->activated(list->count() - 1);
        QTest::keyClicks(list->lineEdit(), name);
    }

    // Folds "nothing chosen" into the id 0, so tests can compare one number instead of asking
    // first whether a choice is stored.
    Id storedPredefined(const SharedScenario& s) const
    {
        return stored(s)->hasPredefinedDestinations(fx.model) ? stored(s)->getPredefinedDestinationsId(fx.model) : 0;
    }
};

}  // namespace

TEST_F(FormDestinationsTest, ThePageShowsBothTablesAndTheScenariosChoice)
{
    // The choice is written to the stored scenario before the page exists, so the combo box can
    // show ROUTE_ALT only by reading it during construction. Reading it back afterwards shows that
    // filling the combo box did not overwrite it.
    SharedScenario ready = states.inState(S::Ready);
    stored(ready)->setPredefinedDestinationsId(fx.model, fx.routeAlt);
    auto form = open(ready);
    EXPECT_EQ(form->objectName(), "FormDestinations");
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_EQ(destinations(*form)->model()->objectName(), "DestinationModel");
    EXPECT_EQ(destinations(*form)->itemDelegate()->objectName(), "DestinationDelegate");
    EXPECT_EQ(destinations(*form)->model()->columnCount(), 5);
    EXPECT_FALSE(destinations(*form)->verticalHeader()->isVisible());
    EXPECT_EQ(groups(*form)->model()->rowCount(), 2);
    EXPECT_EQ(child<QTabWidget>(*form, "tabWidget")->currentIndex(), 0);
    EXPECT_EQ(label(*form, "warningDestination"), "");
    EXPECT_TRUE(button(*form, "removeDestination")->isEnabled());
    EXPECT_TRUE(form->isFormValid());

    // The choice lists the model's PREDEFINED_DESTINATIONS fields and shows the stored one.
    auto* predefined = child<QComboBox>(*form, "predefinedDestination");
    EXPECT_EQ(comboTexts(predefined), (QStringList{"<none>", "ROUTE_PLAN", "ROUTE_ALT"}));
    EXPECT_EQ(predefined->currentText(), "ROUTE_ALT");
    EXPECT_EQ(storedPredefined(ready), fx.routeAlt) << "showing it wrote nothing";
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "1-destinations");

    form->showGroupsTab();
    EXPECT_EQ(child<QTabWidget>(*form, "tabWidget")->currentIndex(), 1);
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "2-groups");
}

TEST_F(FormDestinationsTest, TheDialogAddsANewOrAnExistingDestinationUpToTheAddLimit)
{
    SharedScenario ready = states.inState(S::Ready);
    // Stock is created in the project alone and is not attached to the scenario. That leaves the
    // scenario with three destinations and gives the dialog an existing process to offer later in
    // the test.
    const Id stock = states.project->getDatabase()->createDestination("Stock", oldb::DestinationType::PROCESS);
    auto form = open(ready);
    // Counts over the whole test. Both add buttons are later pressed at the limit, and the total
    // of 1 shows that just one of them asked for the calculator.
    QSignalSpy calculator(form.get(), &FormDestinations::openCalculator);

    // A new dump: the dialog opens on dumps; the project gains it, the scenario and its
    // total group hold it.
    {
        // The callback works on the open dialog, so the name has to be typed here, before okButton
        // accepts it. It runs inside the click on addDump, which is why the references it captures
        // are still valid.
        ModalAnswers answers({"okButton"}, nullptr, [&](int, QWidget* modal) {
            EXPECT_EQ(qobject_cast<DialogAddDestination*>(modal)->destinationType(), 1);
            // No dump to list: the new-name entry, emptied for typing.
            EXPECT_EQ(comboTexts(qobject_cast<DialogAddDestination*>(modal)->destinationList()), QStringList{""});
            typeNewName(modal, "South dump");
            oltest::saveScreenshot(modal, oltest::currentTestName(), "1-dialog");
        });
        button(*form, "addDump")->click();
        EXPECT_TRUE(answers.done());
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join("; ").toStdString();
    }
    const Id south = destinationNamed("South dump");
    ASSERT_NE(south, 0u);
    EXPECT_EQ(int(states.project->getDatabase()->getDestination(south)->getInfo().type), 1);
    EXPECT_TRUE(stored(ready)->hasDestination(south));
    // The first group id is the total group, so a new destination must become a member of it
    // without any click in the groups table.
    EXPECT_TRUE(stored(ready)->hasGroupDestination({stored(ready)->getGroupIds().front(), south}));
    EXPECT_TRUE(ready->isModified());
    EXPECT_EQ(destinations(*form)->model()->rowCount(), 4);
    // One column for the group name and one for each destination: 1 + 4 = 5 once South dump joins
    // Plant, Mill and Dump.
    EXPECT_EQ(groups(*form)->model()->columnCount(), 5) << "a column for it in the groups table";

    // At the add limit (four economic-value fields): a box, no dialog; only the process
    // button asks for the calculator.
    for (const char* name : {"addProcess", "addDump"}) {
        // The scenario now has four destinations against four economic-value fields, so no field
        // is left for a fifth. A fresh BoxAnswer is needed in every round because each one answers
        // a single box.
        SCOPED_TRACE(name);
        BoxAnswer box(QMessageBox::Ok);
        button(*form, name)->click();
        EXPECT_TRUE(box.seen);
        EXPECT_EQ(box.title, kBoxTitle);
        EXPECT_EQ(box.text, "Insert model columns of type economic value for unlock this button.");
    }
    EXPECT_EQ(calculator.count(), 1);
    EXPECT_EQ(destinations(*form)->model()->rowCount(), 4);
    EXPECT_TRUE(MessageBar::instance()->tooltipText("addProcess").contains("only 4 fields"));

    // An existing project destination is attached by its id.
    ready->removeDestination(south);
    {
        // Removing South dump brought the count from four back to three, so the button opens the
        // dialog again instead of the limit box.
        ModalAnswers answers({"okButton"}, nullptr, [&](int, QWidget* modal) {
            auto* dialog = qobject_cast<DialogAddDestination*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->destinationType(), 0);
            // Picks the listed entry and types nothing. The id check below then tells attaching
            // the existing Stock apart from creating a second destination with the same name.
            dialog->destinationList()->setCurrentIndex(dialog->destinationList()->findText("Stock"));
        });
        button(*form, "addProcess")->click();
        EXPECT_TRUE(answers.done());
    }
    EXPECT_TRUE(stored(ready)->hasDestination(stock));
    EXPECT_EQ(destinationNamed("Stock"), stock) << "no second destination of that name";
    // The order matters: an attached destination goes to the end, whatever its type, so the
    // process Stock follows Dump.
    EXPECT_EQ(ready->getDestinationNames(), (QStringList{"Plant", "Mill", "Dump", "Stock"}));
}

TEST_F(FormDestinationsTest, ACancelledDialogStillRefreshesAndRevalidates)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    // The spies are created after the page has opened, so signals from its construction are not
    // counted. The checks use "at least one", leaving the page free to refresh more than once.
    QSignalSpy revalidated(ready.data(), &ScenarioData::updatedStatus);
    QSignalSpy destinationsRebuilt(form->destinationModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy groupsRebuilt(form->groupModel(), &QAbstractItemModel::layoutChanged);
    ModalAnswers answers({"cancelButton"});
    button(*form, "addProcess")->click();
    EXPECT_TRUE(answers.done());
    EXPECT_GE(revalidated.count(), 1);
    EXPECT_GE(destinationsRebuilt.count(), 1);
    EXPECT_GE(groupsRebuilt.count(), 1);
    EXPECT_EQ(ready->destinationCount(), 3u);
}

TEST_F(FormDestinationsTest, RemovingAsksFirstAndSelectsTheRowAbove)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    QTableView* table = destinations(*form);
    QSignalSpy status(form.get(), &FormDestinations::formStatusChanged);

    // Without a current row: say so.
    {
        // The table starts without a current row. The click returns after the box has been
        // answered, so its words can be compared at once.
        BoxAnswer box(QMessageBox::Ok);
        button(*form, "removeDestination")->click();
        EXPECT_EQ(box.text, "Please select the row to be removed.");
        EXPECT_EQ(box.title, kBoxTitle);
    }
    // The cases run in order on the same scenario, and each starts from what the last one left. A
    // selected value of -1 means that the current row is not checked.
    struct Case {
        const char* name;
        int row;
        QMessageBox::StandardButton answer;
        QStringList left;
        int selected;
    };
    const Case cases[] = {
        {"cancelled", 1, QMessageBox::Cancel, {"Plant", "Mill", "Dump"}, -1},
        {"the last row", 2, QMessageBox::Yes, {"Plant", "Mill"}, 1},
        {"the first row", 0, QMessageBox::Yes, {"Mill"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->setCurrentIndex(table->model()->index(c.row, 0));
        // Cleared in each round so that the count belongs to this click. The cancelled case
        // expects a signal too, since the page reports its status even when nothing was removed.
        status.clear();
        BoxAnswer box(c.answer);
        button(*form, "removeDestination")->click();
        EXPECT_EQ(box.text, "Are you sure to remove the selected row?");
        EXPECT_EQ(ready->getDestinationNames(), c.left);
        EXPECT_GE(status.count(), 1);
        // The row above the removed one becomes current: removing row 2 selects row 1. Removing
        // row 0 has no row above it, so the selection stays at 0, where Mill has moved up.
        if (c.selected >= 0) {
            EXPECT_EQ(table->currentIndex().row(), c.selected);
            EXPECT_TRUE(table->selectionModel()->isSelected(table->currentIndex()));
        }
        // The groups table must drop the column of a removed destination: with Plant and Mill left
        // it has 1 + 2 = 3 columns.
        EXPECT_EQ(groups(*form)->model()->columnCount(), 1 + c.left.size());
    }
    // Just Mill, a process, is left here, so the scenario has no dump and the warning must already
    // show before the table is empty.
    EXPECT_TRUE(label(*form, "warningDestination").startsWith("Missing a process or dump."));

    // The last one: the page says the table is empty and offers nothing to remove.
    table->setCurrentIndex(table->model()->index(0, 0));
    // With the last row gone the page has three ways to say so: the remove button is disabled, the
    // table gets a red border, and its tool tip switches to the text for an empty table.
    BoxAnswer box(QMessageBox::Yes);
    button(*form, "removeDestination")->click();
    EXPECT_EQ(ready->destinationCount(), 0u);
    EXPECT_FALSE(button(*form, "removeDestination")->isEnabled());
    EXPECT_EQ(table->styleSheet(), "QTableView{border : 1px solid red}");
    EXPECT_EQ(MessageBar::instance()->tooltipText("destinations"),
              MessageBar::instance()->textFor("destinations", "emptyTable"));
}

TEST_F(FormDestinationsTest, GroupsAreAddedRemovedAndFilledByClicks)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    form->showGroupsTab();
    settle();
    QTableView* table = groups(*form);
    GroupModel* model = form->groupModel();
    QSignalSpy revalidated(ready.data(), &ScenarioData::updatedStatus);

    button(*form, "addGroup")->click();
    // Fatal, because the clicks below address rows by number and would hit other cells if the
    // group had not been added. The new group takes row 1, between the total group and Mills.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "Group 2");
    // The table's validity, read as it is painted, carries the groups warning.
    EXPECT_TRUE(waitFor(
        [&] { return label(*form, "warningGroup") == "A group needs to have, at least, two predefined destinations."; },
        5000));
    EXPECT_EQ(table->styleSheet(), "QTableView{border : 1px solid red}");

    // Clicks on membership cells toggle them; the total group's do nothing but revalidate.
    auto click = [&](int row, int column) {
        // Item views receive mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so both must be used together. The tab has to be visible and laid out
        // first, or the rectangle would not match a cell.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(row, column)).center());
    };
    // The id is kept before the clicks so that membership is checked for this group and not for
    // whichever group stands in row 1 later.
    const Id added = model->groupAt(1);
    click(1, 1);
    // Column 0 is the group name, so columns 1 and 3 are Plant and Dump. With these two members
    // the new group reaches the minimum of two, and the warning disappears.
    click(1, 3);
    EXPECT_TRUE(stored(ready)->hasGroupDestination({added, fx.plant}));
    EXPECT_TRUE(stored(ready)->hasGroupDestination({added, fx.dump}));
    EXPECT_TRUE(waitFor([&] { return label(*form, "warningGroup").isEmpty(); }, 5000));
    EXPECT_EQ(table->styleSheet(), "");
    click(1, 3);
    EXPECT_FALSE(stored(ready)->hasGroupDestination({added, fx.dump}));
    // Puts Dump back after the click above took it out, so the group is valid again when the page
    // is captured and the removal cases begin.
    click(1, 3);
    // Drops the signals of the earlier clicks. What is counted next comes from the click on the
    // total group, whose membership must stay as it was.
    revalidated.clear();
    click(0, 3);
    EXPECT_TRUE(stored(ready)->hasGroupDestination({model->groupAt(0), fx.dump}));
    EXPECT_GE(revalidated.count(), 1);
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "1-groups");

    // Removing: the total group is refused, a chosen group goes, no choice is told.
    struct Case {
        int row;
        QString text;
        int rowsAfter;
    };
    // Run in order on three rows: the total group is refused and 3 remain, row 1 goes without a
    // box and 2 remain, then a missing choice is reported and the 2 stay.
    const Case cases[] = {{0, "Can't remove Total group", 3}, {1, "", 2}, {-1, "Select name group to remove this", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // An invalid index clears the current row, which stands for a user who has selected
        // nothing.
        table->setCurrentIndex(c.row < 0 ? QModelIndex() : model->index(c.row, 0));
        BoxAnswer box(QMessageBox::Ok);
        button(*form, "removeGroup")->click();
        // Gives a box that opens after the click has returned time to be seen, so an empty text
        // really means that no box came.
        settle();
        EXPECT_EQ(box.text, c.text);
        if (box.seen)
            EXPECT_EQ(box.title, "Form");
        EXPECT_EQ(model->rowCount(), c.rowsAfter);
    }
    EXPECT_EQ(ready->getGroupNames(), (QStringList{"TOTAL", "Mills"}));
}

TEST_F(FormDestinationsTest, AGroupNeedsTwoDestinations)
{
    SharedScenario ready = states.inState(S::Ready);
    // Both are removed before the page opens, so Plant is the one destination left and no group
    // could reach two members. The click must add nothing: the scenario keeps its two groups and
    // the button ends up disabled.
    ready->removeDestination(fx.mill);
    ready->removeDestination(fx.dump);
    auto form = open(ready);
    form->showGroupsTab();
    button(*form, "addGroup")->click();
    EXPECT_FALSE(button(*form, "addGroup")->isEnabled());
    EXPECT_EQ(ready->groupCount(), 2u);
}

TEST_F(FormDestinationsTest, ThePredefinedChoiceIsStoredAndItsValuesListedOnThePool)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    auto* predefined = child<QComboBox>(*form, "predefinedDestination");
    // QFutureWatcher<QString> has no meta-object of its own, so findChild would accept a watcher
    // of another result type. The object name "valueListing" is what identifies the right one.
    auto* watcher = form->findChild<QFutureWatcher<QString>*>("valueListing");
    ASSERT_TRUE(watcher);
    struct Case {
        const char* field;
        Id stored;
        QString values;
    };
    const Case cases[] = {
        {"ROUTE_PLAN", fx.routePlan, "Values in column: { 0, 1, 2 }"},
        {"ROUTE_ALT", fx.routeAlt, "Values in column: { 1, 10, 2 }"},  // texts, in UTF-16 order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Created before the choice changes, so that the end of the listing cannot be missed. The
        // watcher reports through the event loop, which runs while listed.wait() waits.
        QSignalSpy listed(watcher, &QFutureWatcher<QString>::finished);
        predefined->setCurrentText(c.field);
        EXPECT_EQ(storedPredefined(ready), c.stored);
        ASSERT_TRUE(listed.wait(10000));
        EXPECT_EQ(child<QLabel>(*form, "infoPredefined")->toolTip(), c.values);
        // Holds at the 1100 pixels set by open(). The tool tip is compared separately, so the full
        // list is checked without relying on the label's width.
        EXPECT_EQ(label(*form, "infoPredefined"), c.values) << "room enough at this width";
        EXPECT_EQ(predefined->currentText(), c.field);
    }
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "1-values");

    // "<none>" clears the field and the listing.
    predefined->setCurrentText("<none>");
    EXPECT_EQ(storedPredefined(ready), 0u);
    EXPECT_EQ(label(*form, "infoPredefined"), "");

    // A name the model no longer has: nothing stored, and the choice says so.
    predefined->setCurrentText("ROUTE_PLAN");
    predefined->addItem("GONE");
    // GONE exists in the combo box but not in the model. ROUTE_PLAN was chosen just before, so
    // there is a stored field that must be given up, and its listing may still be running.
    predefined->setCurrentText("GONE");
    EXPECT_EQ(storedPredefined(ready), 0u);
    EXPECT_EQ(predefined->currentText(), "<none>");
    EXPECT_EQ(label(*form, "infoPredefined"), "");
    // A listing that ends after its field was given up shows nothing.
    settle(20);
    EXPECT_EQ(label(*form, "infoPredefined"), "");
}

TEST_F(FormDestinationsTest, TheValueListingOfEmptyTextsIsEmpty)
{
    // The grid has 2 x 2 x 1 = 4 cells, which matches the four texts in the first two columns. The
    // column of two numbers leaves two cells without a value, and these are listed once as
    // "invalid cell".
    auto grid = oldb::createGrid(oldb::GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 2, 1}));
    EXPECT_EQ(FormDestinations::describeColumnValues(oldb::createColumn(std::vector<std::string>(4, "")), grid),
              "Values in column: {  }");
    // The empty text is left out and the others are sorted by character code, so the capital B
    // comes before a and b.
    EXPECT_EQ(FormDestinations::describeColumnValues(oldb::createColumn(std::vector<std::string>{"b", "", "B", "a"}), grid),
              "Values in column: { B, a, b }");
    // A column shorter than the grid: the cells it lacks are invalid.
    EXPECT_EQ(FormDestinations::describeColumnValues(oldb::createColumn(std::vector<int32_t>{3, 3}), grid),
              "Values in column: { 3, invalid cell }");
    // The job itself, as the pool runs it, on the fixture's model.
    auto model = states.project->getDatabase()->project->getModel(fx.model);
    EXPECT_EQ(FormDestinations::listFieldValues(model, fx.routePlan), "Values in column: { 0, 1, 2 }");
    // No field has the id 9999, so the listing holds no values, just a single "invalid cell"
    // instead of one for each cell.
    EXPECT_EQ(FormDestinations::listFieldValues(model, 9999), "Values in column: { invalid cell }");
}

TEST_F(FormDestinationsTest, ALockedScenarioUndoesTheChoiceAndRefusesEveryAction)
{
    SharedScenario optimised = states.inState(S::Optimized);
    auto form = open(optimised);
    auto* predefined = child<QComboBox>(*form, "predefinedDestination");
    predefined->setCurrentText("ROUTE_PLAN");
    EXPECT_EQ(predefined->currentText(), "<none>");
    EXPECT_EQ(storedPredefined(optimised), 0u);
    for (const char* name : {"addProcess", "addDump", "removeDestination", "addGroup", "removeGroup"}) {
        SCOPED_TRACE(name);
        // With no answers prepared, a dialog or box that opens is recorded as unexpected. A locked
        // scenario must refuse without asking anything.
        ModalAnswers none({});
        // A current row is set so that removeDestination has a target. Otherwise a missing
        // selection, and not the lock, could be the reason that nothing is removed.
        destinations(*form)->setCurrentIndex(form->destinationModel()->index(0, 0));
        button(*form, name)->click();
        settle();
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join("; ").toStdString();
    }
    EXPECT_EQ(optimised->destinationCount(), 3u);
    EXPECT_EQ(optimised->groupCount(), 2u);
}

TEST_F(FormDestinationsTest, DeleteClearsTheSelectedCells)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    QTableView* table = destinations(*form);
    // The stockpile limit is in the last column. Counting from the end keeps this right if the
    // number of recovery columns changes.
    const int stockpile = table->model()->columnCount() - 1;
    table->setFocus();
    table->setCurrentIndex(table->model()->index(1, stockpile));  // Mill's limit
    QTest::keyClick(table, Qt::Key_Delete);
    // Deleting a number stores 0, while deleting a name stores an empty text. The names are
    // checked both in the scenario and, for Plant, in what the table shows.
    EXPECT_EQ(stored(ready)->getStockPileSettings(fx.mill).stockLimit, 0.0);
    table->setCurrentIndex(table->model()->index(0, 0));  // Plant's name
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(ready->getDestinationName(fx.plant), "");
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "");
    // A group name: emptied as well.
    form->showGroupsTab();
    QTableView* groupTable = groups(*form);
    groupTable->setFocus();
    groupTable->setCurrentIndex(form->groupModel()->index(1, 0));
    QTest::keyClick(groupTable, Qt::Key_Delete);
    EXPECT_EQ(ready->getGroupNames(), (QStringList{"TOTAL", ""}));
}

TEST_F(FormDestinationsTest, HelpFollowsTheRibbonToolTipAndOnboardingTheFirstShow)
{
    SharedScenario ready = states.inState(S::Ready);
    MessageBar* bar = MessageBar::instance();
    auto form = open(ready, false);
    // "elsewhere" is a marker: as long as it remains the current query, the page has not asked for
    // its onboarding link. It is set again before the second show for the same purpose.
    bar->showHelperLinkOnly("elsewhere");
    QTest::qWait(400);
    EXPECT_EQ(bar->currentQuery(), "elsewhere") << "not before the page is shown";

    form->show();
    // Delivers what is already posted without waiting any longer, so a link that is requested with
    // a delay must not have arrived yet.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar->currentQuery(), "elsewhere") << "not at once";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(waitFor([&] { return bar->currentQuery() == "onboarding_destinations"; }, 30000));
    EXPECT_FALSE(bar->isInputBlocked()) << "the wizard was not wanted";
    bar->showHelperLinkOnly("elsewhere");
    form->hide();
    form->show();
    QTest::qWait(500);
    EXPECT_EQ(bar->currentQuery(), "elsewhere") << "once per page";

    // A ribbon tool tip shown over a button puts the button's help into the status bar;
    // another child does not.
    auto helpShown = [&] {
        // isVisibleTo(bar) asks whether the label would be visible if the bar were, so the result
        // does not depend on the status bar itself being on screen.
        for (QLabel* l : bar->findChildren<QLabel*>())
            if (l->isVisibleTo(bar) && l->text().contains("Remove the selected destination"))
                return true;
        return false;
    };
    QPushButton* remove = button(*form, "removeDestination");
    // An ordinary child of the same button. It shows that the help is tied to the ribbon's tool
    // tip class and not to just any widget appearing over the button. The button owns the label
    // and deletes it.
    auto* plain = new QLabel("not a tip", remove);
    plain->show();
    settle();
    EXPECT_FALSE(helpShown());
    Qtitan::ToolTip::showToolTip(remove->mapToGlobal(QPoint(4, 4)), "Remove", remove);
    settle();
    EXPECT_TRUE(helpShown());
    // Closes the tip so that it does not stay on screen for the tests that follow.
    Qtitan::ToolTip::hideToolTip();
}

TEST_F(FormDestinationsTest, TheValidationWizardHidesTheTabsTheChoiceAndTheStockpile)
{
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    form->hideTabBar();
    form->hidePredefinedDestinations();
    form->hideStockpileColumn();
    // isVisible() is false for every child of a hidden window, so these checks mean something
    // because open() has already shown the page.
    EXPECT_FALSE(child<QTabWidget>(*form, "tabWidget")->tabBar()->isVisible());
    EXPECT_FALSE(child<QComboBox>(*form, "predefinedDestination")->isVisible());
    EXPECT_FALSE(child<QLabel>(*form, "predefinedDestinationLabel")->isVisible());
    // Hiding the stockpile takes its column out of the model, from 5 columns to 4, and does not
    // merely hide it in the view. The last column left is then a recovery.
    EXPECT_EQ(destinations(*form)->model()->columnCount(), 4);
    EXPECT_EQ(form->destinationModel()->columnKind(3), DestinationModel::RecoveryColumn);
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "1-wizard");
}

TEST_F(FormDestinationsTest, TheRunStateFollowsTheDestinations)
{
    // Invalid while a recovery is out of range, past the destinations once mended.
    SharedScenario ready = states.inState(S::Ready);
    auto form = open(ready);
    QSignalSpy status(form.get(), &FormDestinations::formStatusChanged);
    DestinationModel* model = form->destinationModel();
    const QModelIndex millCu = model->index(1, 2);
    // Makes sure that row 1, column 2 really is Mill's recovery for cu before the value is
    // changed, since the later expectations depend on it.
    ASSERT_EQ(model->recoveryFieldAt(2), fx.cu);
    // 1.5 lies above the range for a recovery, yet setData() returns true: the value is accepted
    // and then reported through the run state, the warning and formStatusChanged. One edit gives
    // exactly one signal, and mending it gives the second.
    EXPECT_TRUE(model->setData(millCu, "1.5"));
    EXPECT_EQ(ready->getStatus(), S::InvalidDestinations);
    EXPECT_TRUE(label(*form, "warningDestination").startsWith("Invalid recovery for average"));
    EXPECT_FALSE(form->isFormValid());
    EXPECT_EQ(status.count(), 1);
    settle();
    oltest::saveScreenshot(form.get(), oltest::currentTestName(), "1-invalid-recovery");
    EXPECT_TRUE(model->setData(millCu, "0.8"));
    EXPECT_EQ(ready->getStatus(), S::Ready);
    EXPECT_EQ(label(*form, "warningDestination"), "");
    EXPECT_TRUE(form->isFormValid());
    EXPECT_EQ(status.count(), 2);

    // The scenario without a dump: a new dump from the dialog takes it past state 1.
    SharedScenario noDump = states.inState(S::InvalidDestinations);
    auto second = open(noDump);
    EXPECT_EQ(label(*second, "warningDestination"), "Missing a process or dump.");
    ModalAnswers answers({"okButton"}, nullptr, [&](int, QWidget* modal) {
        auto* dialog = qobject_cast<DialogAddDestination*>(modal);
        ASSERT_TRUE(dialog);
        // Dump already exists in the project but is not in this scenario, so it is chosen from the
        // list and not typed as a new name.
        dialog->destinationList()->setCurrentIndex(dialog->destinationList()->findText("Dump"));
    });
    button(*second, "addDump")->click();
    EXPECT_TRUE(answers.done());
    // Compared with "greater than" because the status values follow the order of the checks. Once
    // the destinations are valid, a later step may still be incomplete.
    EXPECT_GT(noDump->getStatus(), S::InvalidDestinations);
    EXPECT_EQ(label(*second, "warningDestination"), "");
    EXPECT_TRUE(second->isFormValid());
}

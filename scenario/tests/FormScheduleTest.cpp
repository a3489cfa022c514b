// The overview page over the parameter-tables project, offscreen: the general fields,
// the destination buttons, ranges and destinations added and removed with the run
// state after each, the double clicks that open other pages, and a locked scenario.

#include "scenario/FormSchedule.h"

#include "data/ConstraintsGeneral.h"
#include "scenario/DestinationModel.h"
#include "scenario/PeriodModel.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

#include <algorithm>
#include <functional>

using fixtures::ModalAnswers;
using oldb::Id;
using periodtest::answerBox;
using periodtest::headerLeaves;
using periodtest::settle;
using S = ScenarioData::Status;

namespace {

// The whole style sheet an edit carries while its value is invalid. It is compared as one string,
// so the spacing and the order of the properties count; a valid edit has an empty sheet.
const QString kRedLine = QStringLiteral("QLineEdit{border: 1px solid red;padding: 1px;}");

// Tests act on the page through its widgets or its slots and then check the scenario's own data,
// so a field that merely looks right but stores nothing still fails.
class FormScheduleTest : public periodtest::PeriodTablesTest {
protected:
    FormScheduleTest() : s(loaded(fx.open)) {}

    // The form has no parent, so the returned pointer is its only owner. It comes back already
    // shown and settled; a test that must prepare the scenario has to do so before calling this.
    std::unique_ptr<FormSchedule> open(const SharedScenario& scenario)
    {
        auto form = std::make_unique<FormSchedule>(nullptr, scenario);
        form->resize(1200, 640);
        form->show();
        settle();
        return form;
    }
    template <class T>
    static T* child(FormSchedule& form, const char* name)
    {
        // findChild matches both the object name and the type T and gives null when either
        // differs, so the names passed in the tests must stay equal to the object names set in the
        // page.
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    static void focus(QWidget* widget, QEvent::Type type)
    {
        // The event is sent straight to the widget and handled before sendEvent returns, so no
        // window has to be active. Only the handling of the event is exercised: the widget does
        // not really gain or lose the keyboard focus.
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    SharedScenario s;
};

}  // namespace

TEST_F(FormScheduleTest, GeneralFieldsShowTheScenarioAndMarkInvalidValues)
{
    auto form = open(s);
    EXPECT_EQ(form->objectName(), "FormSchedule");
    EXPECT_EQ(child<QLineEdit>(*form, "discountRate")->text(), "8");
    EXPECT_EQ(child<QLineEdit>(*form, "densityDefault")->text(), "2.5");
    EXPECT_EQ(child<QLineEdit>(*form, "slopeDefault")->text(), "45");
    auto* densityField = child<QComboBox>(*form, "densityField");
    // The entry for no field comes last, after the project's own fields, so it has to be looked up
    // by count or text and not taken as index 0.
    EXPECT_EQ(densityField->itemText(densityField->count() - 1), "<none>");
    EXPECT_TRUE(densityField->findText("DENS") >= 0);

    // Each case types a refused value and then an accepted one. The stored value is a function,
    // not a number, so that it is read after the edit; a plain value would be taken while this
    // table is being built.
    const struct {
        const char* edit;
        QString invalid, valid;
        std::function<double()> stored;
        double expected;
    } cases[] = {
        {"densityDefault", "12", "2.7", [&] { return stored(fx.open)->getConfigurationSettings(fx.model).densityValue; }, 2.7},
        {"slopeDefault", "0", "50", [&] { return stored(fx.open)->getConfigurationSettings(fx.model).slopeValue; }, 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        auto* edit = child<QLineEdit>(*form, c.edit);
        // setText emits textChanged but not editingFinished, so the red line has to appear while
        // typing, without Return or a change of focus.
        edit->setText(c.invalid);
        EXPECT_EQ(edit->styleSheet(), kRedLine);
        edit->setText(c.valid);
        EXPECT_EQ(edit->styleSheet(), "");
        EXPECT_EQ(c.stored(), c.expected);
    }
    // The comma is a thousands separator here: "1,500" is stored as 1500, not as 1.5 or 1.
    child<QLineEdit>(*form, "miningCost")->setText("1,500");
    EXPECT_EQ(stored(fx.open)->getEconomicSettings().miningCost, 1500.0);
    // The spy starts after the edits above, so the single signal counted below belongs to the
    // change of the density field alone.
    QSignalSpy status(form.get(), &FormSchedule::formStatusChanged);
    densityField->setCurrentIndex(densityField->findText("DENS"));
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(stored(fx.open)->getConfigurationSettings(fx.model).densityVariableId, fx.density);
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "overview").isEmpty());
}

TEST_F(FormScheduleTest, AnEmptyDiscountRateAsksToBeFilled)
{
    auto form = open(s);
    auto* rate = child<QLineEdit>(*form, "discountRate");
    rate->clear();
    // Leaving the field empty puts the "<fill>" prompt in as real text. Coming back has to take it
    // out again, or the user would type next to it.
    focus(rate, QEvent::FocusOut);
    EXPECT_EQ(rate->text(), "<fill>");
    focus(rate, QEvent::FocusIn);
    EXPECT_EQ(rate->text(), "");
    rate->setText("<none>");
    focus(rate, QEvent::FocusIn);
    EXPECT_EQ(rate->text(), "");
}

TEST_F(FormScheduleTest, DestinationButtonsFollowTheAddLimitAndAnEmptyTable)
{
    auto form = open(s);
    // Adding is limited by the number of economic fields. With three destinations and three fields
    // both add buttons are off; removing one destination leaves two, and both come back.
    auto* addProcess = child<QPushButton>(*form, "addProcess");
    auto* addDump = child<QPushButton>(*form, "addDump");
    auto* remove = child<QPushButton>(*form, "removeDestination");
    EXPECT_FALSE(addProcess->isEnabled()) << "three destinations, three economic fields";
    EXPECT_FALSE(addDump->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    // The removal works on the table's current row, so the third destination is made current
    // first.
    form->destinationTable()->setCurrentIndex(form->destinationModel()->index(2, 0));
    // The answer has to be arranged before the slot is called, because the slot asks its question
    // in a modal box and does not return until that is answered.
    answerBox(QMessageBox::Yes);
    form->on_removeDestination_clicked();
    EXPECT_EQ(s->destinationCount(), 2u);
    EXPECT_TRUE(addProcess->isEnabled());
    EXPECT_TRUE(addDump->isEnabled());

    // This scenario starts without destinations, which the page marks with a red border and a
    // disabled remove button. The first destination added clears both.
    SharedScenario fresh = loaded(fx.fresh);
    auto empty = open(fresh);
    EXPECT_EQ(empty->destinationTable()->styleSheet(), "QTableView{border : 1px solid red}");
    EXPECT_FALSE(child<QPushButton>(*empty, "removeDestination")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*empty, "addProcess")->isEnabled());
    empty->on_addProcess_clicked();
    EXPECT_EQ(fresh->destinationCount(), 1u);
    EXPECT_EQ(empty->destinationTable()->styleSheet(), "");
    EXPECT_TRUE(child<QPushButton>(*empty, "removeDestination")->isEnabled());
}

TEST_F(FormScheduleTest, RangesAddedAndRemovedRevalidateTheScenario)
{
    s->updatedGeneral(true);  // as the scenario tab finds it
    auto form = open(s);
    ASSERT_EQ(s->getStatus(), S::Ready);
    PeriodModel* model = form->periodModel();
    // This spy counts over the whole test, so the expected numbers below are running totals, not
    // the signals of one step.
    QSignalSpy status(form.get(), &FormSchedule::formStatusChanged);

    // From row 0: a new range copying its To (2) comes after the last, without economic values.
    form->periodTable()->selectionModel()->setCurrentIndex(model->index(0, 1), QItemSelectionModel::ClearAndSelect);
    form->on_addPeriods_clicked();
    EXPECT_EQ(periodCount(fx.open), 4u);
    EXPECT_EQ(model->rowCount(), 4);
    // The new range is row 3, yet the current cell only moves one row down from where the add
    // started, from 0 to 1.
    EXPECT_EQ(form->periodTable()->currentIndex().row(), 1);
    EXPECT_EQ(status.count(), 1);
    EXPECT_NE(s->getStatus(), S::Ready) << "a new range lacks its economic values";
    // Status values are ordered. Together with the check above, this accepts any state below Ready
    // up to InvalidEconomics instead of one exact value.
    EXPECT_LE(s->getStatus(), S::InvalidEconomics);

    // Rows count from 0, so 3 is the fourth range, the one just added; its To is the 2 copied from
    // row 0.
    EXPECT_EQ(period(fx.open, 3).to, 2u);
    // Removing it makes the scenario ready again.
    answerBox(QMessageBox::Yes);
    form->periodTable()->selectionModel()->setCurrentIndex(model->index(3, 1), QItemSelectionModel::ClearAndSelect);
    form->on_removePeriods_clicked();
    EXPECT_EQ(periodCount(fx.open), 3u);
    EXPECT_EQ(s->getStatus(), S::Ready);
    EXPECT_EQ(status.count(), 2);

    // Without a current row: the page says so; a cancelled question removes nothing.
    form->periodTable()->selectionModel()->clearCurrentIndex();
    {
        // The answers live in their own block so that they are gone before answerBox prepares the
        // next one. The size is asserted first because the following lines index into the list.
        ModalAnswers ok({ModalAnswers::kMessageBoxOk});
        form->on_removePeriods_clicked();
        ASSERT_EQ(ok.answered.size(), 1u);
        EXPECT_EQ(ok.answered[0].title, "Orelane v3.1.3-insider");
        EXPECT_EQ(ok.answered[0].text, "Please select the row to be removed.");
    }
    form->periodTable()->selectionModel()->setCurrentIndex(model->index(1, 1), QItemSelectionModel::ClearAndSelect);
    answerBox(QMessageBox::Cancel);
    form->on_removePeriods_clicked();
    EXPECT_EQ(periodCount(fx.open), 3u);
    // The total grew by one over the two refused removals although three ranges remain. The signal
    // therefore does not prove that the ranges changed.
    EXPECT_EQ(status.count(), 3);

    // Without a current cell a range goes to the end.
    form->periodTable()->selectionModel()->clearCurrentIndex();
    form->on_addPeriods_clicked();
    EXPECT_EQ(periodCount(fx.open), 4u);
    EXPECT_EQ(model->rowCount(), 4);
}

TEST_F(FormScheduleTest, ANewDestinationRebuildsThePeriodTable)
{
    auto form = open(s);
    const int before = form->periodModel()->columnCount();
    // The destination is added to the scenario and not through the page, and there is no settle()
    // before the checks, so the period table has to follow the scenario's change at once.
    ASSERT_TRUE(s->addDestination("Spare", oldb::DestinationType::PROCESS));
    EXPECT_GT(form->periodModel()->columnCount(), before);
    const QStringList leaves = headerLeaves(form->periodModel());
    EXPECT_TRUE(leaves.contains("Production capacities/Spare"));
    EXPECT_TRUE(leaves.contains("Economic Value/Spare"));
    EXPECT_EQ(form->destinationModel()->rowCount(), 4);
}

TEST_F(FormScheduleTest, DoubleClicksOpenTheDestinationAndSurfacePagesATurnLater)
{
    auto form = open(s);
    QSignalSpy destination(form.get(), &FormSchedule::showDestination);
    QSignalSpy surfaces(form.get(), &FormSchedule::showSurfaceLimits);
    // Column 2 of the destination table opens the destination page; column 1, clicked further
    // down, does not. Of the five double clicks, one leads to a destination and two to the surface
    // limits.
    form->on_destinations_doubleClicked(form->destinationModel()->index(0, 2));
    // The column is looked up by its header path because its number depends on how many
    // destinations come before it. The restrict column is taken as its right neighbour.
    const int force = headerLeaves(form->periodModel()).indexOf("Surface mining limits/Force mining");
    const int restrict = force + 1;
    form->on_tableConstraint_doubleClicked(form->periodModel()->index(0, force));
    form->on_tableConstraint_doubleClicked(form->periodModel()->index(1, restrict));
    form->on_tableConstraint_doubleClicked(form->periodModel()->index(1, 3));
    form->on_destinations_doubleClicked(form->destinationModel()->index(0, 1));
    // Both spies are still empty after the slots have returned: the signals are emitted later,
    // from the event loop, which settle() lets run.
    EXPECT_TRUE(destination.isEmpty());
    EXPECT_TRUE(surfaces.isEmpty());
    settle();
    ASSERT_EQ(destination.count(), 1);
    EXPECT_FALSE(destination.at(0).at(0).toBool());
    EXPECT_EQ(surfaces.count(), 2);
}

TEST_F(FormScheduleTest, ALockedScenarioIgnoresEdits)
{
    SharedScenario locked = loaded(fx.locked);
    // The rate is read before the page exists, so the later comparison also catches a write made
    // while the page is being built.
    const double rate = stored(fx.locked)->getEconomicSettings().discountRate;
    auto form = open(locked);
    auto* edit = child<QLineEdit>(*form, "discountRate");
    // setText changes the text of an edit even when the user could not, so this checks that the
    // page does not store the change, not that typing is blocked.
    edit->setText("12");
    child<QLineEdit>(*form, "densityDefault")->setText("3");
    EXPECT_EQ(stored(fx.locked)->getEconomicSettings().discountRate, rate);
    EXPECT_EQ(stored(fx.locked)->getConfigurationSettings(fx.model).densityValue, 2.5);
    edit->clear();
    focus(edit, QEvent::FocusOut);
    EXPECT_EQ(edit->text(), "") << "no focus handling while locked";
}

// ---------------------------------------------------------------- mended faults

namespace {

class FormScheduleRegression : public FormScheduleTest {
protected:
    /// The width the header gives the sections under a group.
    static int groupWidth(const QTableView& table, const PeriodModel& model, const QString& group)
    {
        int width = 0;
        const QStringList leaves = headerLeaves(&model);
        // Leaves have the form "Group/Column". Matching with the slash keeps out a group whose
        // name merely begins with the same words, and the position in the list serves as the
        // header section.
        for (int column = 0; column < leaves.size(); ++column)
            if (leaves[column].startsWith(group + "/"))
                width += table.horizontalHeader()->sectionSize(column);
        return width;
    }
};

}  // namespace

TEST_F(FormScheduleRegression, DestinationsAndRangesAddedKeepTheCurrentCellTheSelectionAndTheEditor)
{
    auto form = open(s);
    PeriodModel* model = form->periodModel();
    // The tester checks the model's signals and indexes through every change below. It is declared
    // after the form and so goes away before the model it watches.
    QAbstractItemModelTester tester(model);
    QTableView* table = form->periodTable();
    const int plant = headerLeaves(model).indexOf("Production capacities/Plant");
    const int mill = headerLeaves(model).indexOf("Production capacities/Mill");
    table->setFocus();
    // The current cell and the additionally selected one differ in both row and column, so a wrong
    // shift of rows or columns on insertion shows in at least one of them.
    table->setCurrentIndex(model->index(1, plant));
    table->selectionModel()->select(model->index(0, mill), QItemSelectionModel::Select);
    table->edit(model->index(1, plant));
    settle();
    // A QPointer turns null when the view deletes the editor, so a closed editor can be detected
    // without touching freed memory.
    QPointer<QWidget> editor = table->indexWidget(model->index(1, plant));
    ASSERT_TRUE(editor);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy columns(model, &QAbstractItemModel::columnsInserted);
    QSignalSpy rows(model, &QAbstractItemModel::rowsInserted);

    // Cells are identified by kind and destination instead of column number, since inserted
    // columns move the numbers. The assertion on the editor leaves only this lambda; the test goes
    // on with its next step.
    const auto expectKept = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(resets.count(), 0);
        const QModelIndex current = table->currentIndex();
        EXPECT_EQ(current.row(), 1);
        EXPECT_EQ(model->column(current.column()).kind, PeriodModel::DestinationCapacity);
        EXPECT_EQ(model->routeAt(current.column()), fx.plant);
        ASSERT_TRUE(editor) << "the editor stays open";
        EXPECT_EQ(table->indexWidget(current), editor.data());
        QList<QPair<int, Id>> selected;
        for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
            selected << qMakePair(index.row(), model->routeAt(index.column()));
        // selectedIndexes() promises no order and the ids have none known here, so both lists are
        // sorted before they are compared.
        std::sort(selected.begin(), selected.end());
        QList<QPair<int, Id>> expected{{0, fx.mill}, {1, fx.plant}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(selected, expected);
    };
    ASSERT_TRUE(s->addDestination("Spare", oldb::DestinationType::PROCESS));
    settle();
    // The capacity and economic columns sit in different groups, so they cannot arrive as one
    // contiguous block: at least two insertions are needed, and no reset, which would close the
    // editor.
    EXPECT_GE(columns.count(), 2) << "capacity and economic value, each where it belongs";
    EXPECT_EQ(headerLeaves(model).size(), model->columnCount());
    expectKept("a destination added");

    s->getRanges()->appendRow();
    settle();
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(model->rowCount(), 4);
    expectKept("a range added");
}

TEST_F(FormScheduleRegression, ANewDumpOfANewScenarioGetsItsFirstEconomicValueAndTheGroupTextsFit)
{
    SharedScenario fresh = loaded(fx.fresh);
    auto form = open(fresh);
    child<QPushButton>(*form, "addDump")->click();
    settle();
    PeriodModel* model = form->periodModel();
    QTableView* table = form->periodTable();
    // Only the group is matched because the name of the new destination is chosen by the page.
    // With a single destination, the first match is its column.
    const int economic = headerLeaves(model).indexOf(QRegularExpression("^Economic Value/.*"));
    ASSERT_GE(economic, 0);
    const QModelIndex cell = model->index(0, economic);
    EXPECT_EQ(cell.data().toString(), "");
    EXPECT_FALSE(cell.data(TableRoles::Valid).toBool());

    // The editor opens on the first field; Return takes it.
    table->setFocus();
    table->setCurrentIndex(cell);
    table->edit(cell);
    settle();
    auto* box = qobject_cast<QComboBox*>(table->indexWidget(cell));
    ASSERT_TRUE(box);
    ASSERT_EQ(box->currentIndex(), 0);
    const QString first = box->itemText(0);
    // The first field is already selected in the box, so no change of index takes place. Return
    // has to store it all the same.
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(cell.data().toString(), first);
    EXPECT_TRUE(cell.data(TableRoles::Valid).toBool());

    // One destination: each group spans one narrow column, yet shows its whole text.
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (const QString group : {"Production capacities", "Economic Value", "Surface mining limits"}) {
        SCOPED_TRACE(group.toStdString());
        EXPECT_GT(groupWidth(*table, *model, group), metrics.horizontalAdvance(group));
    }
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "overview").isEmpty());
}

// The material-flow page over the parameter-tables project: how it is built, Delete on
// capacities and range cells, the onboarding link, the first range of a scenario that
// has none, and the run state as the economics and material-flow pages fill a scenario.

#include "scenario/FormProduction.h"

#include "common/CopyPasteTableView.h"
#include "scenario/FormEconomics.h"
#include "scenario/EconomicsModel.h"
#include "scenario/ProductionDelegate.h"
#include "scenario/ProductionModel.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using fixtures::kInf;
using oldb::Id;
using oldb::RouteType;
using periodtest::settle;
using S = ScenarioData::Status;

namespace {

// Exercises the material-flow page by editing cells and sending keys to its table, then reads the
// stored capacities, ranges and run state back. These constants name the model's columns and must
// keep its order: the first three describe the range and the later ones hold amounts per
// destination or group. The fixture loads one scenario per test, and forms opened on it share its
// status. That is how an edit on one page can decide whether the scenario is ready to run.
enum Column { From = 0, To = 1, Timeframe = 2, Plant = 3, Mill = 4, Dump = 5, Total = 6, Mills = 7 };

class FormProductionTest : public periodtest::PeriodTablesTest {
protected:
    FormProductionTest() : s(loaded(fx.open)) {}

    // The caller owns the parentless form, so leaving a scope closes it. Several tests rely on
    // that to finish with one page before opening the next.
    std::unique_ptr<FormProduction> open(const SharedScenario& scenario)
    {
        auto form = std::make_unique<FormProduction>(nullptr, scenario);
        form->resize(1001, 548);
        return form;
    }
    // Makes the cell current first, because the key acts on the current cell, and then sends
    // Delete straight to the table. The cell stays current afterwards.
    void pressDelete(FormProduction& form, int row, int column)
    {
        form.table()->setCurrentIndex(form.model()->index(row, column));
        QTest::keyClick(form.table(), Qt::Key_Delete);
    }

    SharedScenario s;
};

}  // namespace

TEST_F(FormProductionTest, TheFormIsBuiltAsThePagesAre)
{
    auto form = open(s);
    EXPECT_EQ(form->objectName(), "Production Parameters");
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_EQ(form->model()->objectName(), "ProductionModel");
    EXPECT_EQ(form->delegate()->objectName(), "PeriodDelegate");
    EXPECT_EQ(form->delegate()->endText(), "<end>");
    EXPECT_EQ(form->table()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form->table()->horizontalHeader()->minimumSectionSize(), 80);
    EXPECT_EQ(form->model()->columnCount(), 8);
    EXPECT_TRUE(hasEditGuard(form->table()));
    // Opening the page must not disturb a scenario that is ready to run.
    EXPECT_EQ(s->getStatus(), S::Ready);

    form->show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "material-flow").isEmpty());
}

TEST_F(FormProductionTest, DeleteMakesCapacitiesUnlimitedAndRangeCellsOpen)
{
    auto form = open(s);
    form->show();
    ProductionModel* model = form->model();
    // Sets a finite amount first, so that the unlimited value found after Delete must come from
    // the key.
    ASSERT_TRUE(model->setData(model->index(0, Mills), 90000.0));

    pressDelete(*form, 0, Mills);
    // A group column is stored under the group route type with the group's id, unlike the plant
    // column below, which is stored as a destination.
    EXPECT_EQ(capacity(fx.open, 0, RouteType::GROUP, fx.mills), kInf) << "a group as a destination";
    pressDelete(*form, 1, Plant);
    EXPECT_EQ(capacity(fx.open, 1, RouteType::DESTINATION, fx.plant), kInf);
    EXPECT_EQ(model->index(1, Plant).data().toString(), "<unlimited>");
    pressDelete(*form, 2, To);
    EXPECT_EQ(period(fx.open, 2).to, oldb::UNDEFINED_PERIOD);
    pressDelete(*form, 0, To);
    EXPECT_EQ(period(fx.open, 0).to, 1u) << "a middle range keeps its first period";
    pressDelete(*form, 1, Timeframe);
    EXPECT_EQ(period(fx.open, 1).timeframe, -1.0);
    EXPECT_EQ(model->index(1, Timeframe).data().toString(), "Custom");
    EXPECT_EQ(model->index(1, Timeframe).data(TableRoles::Valid), QVariant(false));
    // From can't be cleared. It reads 2 because the first range was cut to end at 1 a few steps
    // above, and the second starts right after it.
    pressDelete(*form, 1, From);
    EXPECT_EQ(model->index(1, From).data().toString(), "2");

    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "custom-timeframe").isEmpty());
}

TEST_F(FormProductionTest, ALockedScenarioKeepsItsCapacitiesOnDelete)
{
    SharedScenario locked = loaded(fx.locked);
    // Read before the form exists, so a write while opening it would show up as well as one caused
    // by the keys.
    const double before = capacity(fx.locked, 0, RouteType::DESTINATION, fx.plant);
    auto form = open(locked);
    form->show();
    pressDelete(*form, 0, Plant);
    pressDelete(*form, 0, Timeframe);
    EXPECT_EQ(capacity(fx.locked, 0, RouteType::DESTINATION, fx.plant), before);
    EXPECT_EQ(period(fx.locked, 0).timeframe, 1.0);
}

TEST_F(FormProductionTest, FocusingTheTableOnFromMovesToTo)
{
    auto form = open(s);
    form->show();
    form->table()->setCurrentIndex(form->model()->index(2, From));
    // Sent directly instead of through window activation, so the result doesn't depend on which
    // window has the focus. Since From is read-only, the current cell moves one column on within
    // the same row, from (2, 0) to (2, 1).
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(form->table(), &in);
    EXPECT_EQ(form->table()->currentIndex(), form->model()->index(2, To));
}

TEST_F(FormProductionTest, TheOnboardingLinkComesOnTheFirstShowOnly)
{
    // Hands over a way to make forms instead of a finished one, so the helper decides when a form
    // is created.
    periodtest::expectOnboardingOnFirstShowOnly([this] { return open(s); }, "onboarding_material_flow",
                                                [] { EXPECT_FALSE(MessageBar::instance()->isInputBlocked()); });
}

TEST_F(FormProductionTest, TheFirstRangeIsStoredOnlyWhereTheScenarioMayBeEdited)
{
    const Id bare = scenarioWithoutRanges("Without ranges", false);
    const Id locked = scenarioWithoutRanges("Locked without ranges", true);
    {
        auto form = open(loaded(bare));
        EXPECT_EQ(periodCount(bare), 1u);
        EXPECT_EQ(form->model()->rowCount(), 1);
    }
    auto form = open(loaded(locked));
    // The locked scenario still gets a row to display, but nothing is stored for it.
    EXPECT_EQ(periodCount(locked), 0u);
    EXPECT_EQ(form->model()->rowCount(), 1);
}

TEST_F(FormProductionTest, TheRunStateFollowsWhatBothPagesStore)
{
    // The economics page: a destination of a range without its field.
    {
        // Works on the same scenario as the page opened later and is destroyed at the end of this
        // block, so the two are never open together.
        FormEconomics economics(nullptr, s);
        ASSERT_EQ(s->getStatus(), S::Ready);
        EconomicsModel* model = economics.model();
        // An empty text removes the destination of one range, and that alone makes the economics
        // invalid. The status is up to date when setData() returns; storing the id again restores
        // it.
        ASSERT_TRUE(model->setData(model->index(1, 4), QString()));
        EXPECT_EQ(s->getStatus(), S::InvalidEconomics);
        ASSERT_TRUE(model->setData(model->index(1, 4), QVariant::fromValue<uint>(fx.ev1)));
        EXPECT_EQ(s->getStatus(), S::Ready);
    }
    // The material-flow page: no process with a capacity, then one.
    auto form = open(s);
    ProductionModel* model = form->model();
    // The plant is taken out of all three ranges before the status is expected to turn invalid.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(model->setData(model->index(row, Plant), QStringLiteral("<none>")));
    EXPECT_EQ(model->index(0, Plant).data().toString(), "<none>");
    EXPECT_EQ(s->getStatus(), S::InvalidProduction);

    form->show();
    // A single capacity in a single range, here the mill in the last one, is enough to make the
    // scenario ready again.
    form->table()->setCurrentIndex(model->index(2, Mill));
    form->table()->setFocus();
    QTest::keyClick(form->table(), Qt::Key_F2);
    auto* editor = form->table()->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Typing then replaces the text the editor opened with instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "1,500,000");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();  // the view commits a closed editor from the event loop
    // The thousands separators are accepted as typed: "1,500,000" is stored as 1500000.
    EXPECT_EQ(capacity(fx.open, 2, RouteType::DESTINATION, fx.mill), 1500000.0);
    EXPECT_EQ(s->getStatus(), S::Ready);
}

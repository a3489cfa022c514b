// The economics page over the parameter-tables project: the discount rate and the
// stockpiling costs, the table alone for the validation wizard, adding and removing
// period ranges with the buttons and the context menu, Delete, the onboarding link, and
// the first range of a scenario that has none.

#include "scenario/FormEconomics.h"

#include "scenario/EconomicsDelegate.h"
#include "scenario/EconomicsModel.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/DefaultLocale.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using fixtures::ModalAnswers;
using oldb::Id;
using periodtest::answerBox;
using periodtest::headerLeaves;
using periodtest::settle;
using S = ScenarioData::Status;

namespace {

/// Sends the focus change a person causes by entering or leaving the field.
void focus(QLineEdit* edit, QEvent::Type type)
{
    // The event is sent directly and handled before sendEvent() returns, so it works on a page
    // that was never shown. The field does not become the application's focus widget; it just runs
    // its focus handling.
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &event);
}

class FormEconomicsTest : public periodtest::PeriodTablesTest {
protected:
    // The scenario is loaded while the fixture is being constructed, so fx must already be filled
    // by the base class constructor. SetUp() would be too late.
    FormEconomicsTest() : s(loaded(fx.open)) {}

    std::unique_ptr<FormEconomics> open(const SharedScenario& scenario)
    {
        // The page is returned without being shown, and most checks on it need no window. Tests
        // that depend on visibility, popups or key presses call show() themselves.
        auto form = std::make_unique<FormEconomics>(nullptr, scenario);
        form->resize(925, 442);
        return form;
    }
    QLineEdit* field(FormEconomics& form, const char* name) { return form.findChild<QLineEdit*>(name); }
    QPushButton* button(FormEconomics& form, const char* name) { return form.findChild<QPushButton*>(name); }
    // Reads the settings held by the open project. Tests that also need to know what reached the
    // file compare with savedScenario().
    oldb::EconomicSettings economics(Id id) { return stored(id)->getEconomicSettings(); }

    SharedScenario s;
};

using FormEconomicsRegression = FormEconomicsTest;

}  // namespace

TEST_F(FormEconomicsTest, TheFormIsBuiltAsThePagesAre)
{
    auto form = open(s);
    EXPECT_EQ(form->objectName(), "Production Parameters");
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_EQ(form->model()->objectName(), "ProductionModel");
    EXPECT_EQ(form->delegate()->objectName(), "PeriodDelegate");
    EXPECT_EQ(form->delegate()->endText(), "<end>");
    // The two special period texts differ on purpose: an open end reads "<end>", while an
    // unlimited value is shown as an empty cell.
    EXPECT_EQ(form->delegate()->unlimitedText(), "");
    EXPECT_EQ(form->table()->model(), form->model());
    // Uses isVisibleTo() because the page has not been shown yet; isVisible() would be false here
    // in any case.
    EXPECT_FALSE(form->table()->verticalHeader()->isVisibleTo(form.get()));
    EXPECT_EQ(form->table()->horizontalHeader()->minimumSectionSize(), 80);
    EXPECT_EQ(button(*form, "addPeriods")->text(), "&Add Range");
    EXPECT_EQ(button(*form, "removePeriods")->text(), "&Remove");
    EXPECT_EQ(form->findChild<QGroupBox*>("economicGroup")->title(), "Discount Rate (%/year)");
    EXPECT_EQ(form->findChild<QGroupBox*>("stockPileGroup")->title(), "Stockpiling (cost/t)");
    EXPECT_TRUE(hasEditGuard(form->table()));
    EXPECT_FALSE(field(*form, "discountRate")->toolTip().isEmpty()) << "the fields carry their help";
    EXPECT_EQ(s->getStatus(), S::Ready) << "the run state is current with the page";

    form->show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "economics").isEmpty());
}

TEST_F(FormEconomicsTest, DiscountRateInPercentWithoutTinyChanges)
{
    auto form = open(s);
    QLineEdit* rate = field(*form, "discountRate");
    // The field shows percent while the scenario stores a fraction, so a stored 0.08 reads "8" and
    // typing "8.5" stores 0.085.
    EXPECT_EQ(rate->text(), "8");
    rate->setText("8.5");
    EXPECT_DOUBLE_EQ(economics(fx.open).discountRate, 0.085);
    rate->setText("8");
    EXPECT_DOUBLE_EQ(economics(fx.open).discountRate, 0.08);

    QSignalSpy edited(s.data(), &ScenarioData::scenarioUpdated);
    // The slot is called directly to control the exact text. 8.000005 % is 0.08000005, which
    // differs from the stored 0.08 by 5e-8 and is ignored. 8.00002 % differs by 2e-7 and is
    // written, so the limit lies between the two.
    form->on_discountRate_textChanged("8.000005");
    EXPECT_DOUBLE_EQ(economics(fx.open).discountRate, 0.08) << "a change of 5e-8 is not written";
    form->on_discountRate_textChanged("8.00002");
    EXPECT_NEAR(economics(fx.open).discountRate, 0.0800002, 1e-12);
    EXPECT_EQ(rate->styleSheet(), "");

    // Emptied and left: 0, as text and as value.
    focus(rate, QEvent::FocusIn);
    rate->setText("");
    // Leaving the field is what turns an empty text into "0", so the user is never left with a
    // blank rate once editing has ended.
    focus(rate, QEvent::FocusOut);
    EXPECT_EQ(rate->text(), "0");
    EXPECT_EQ(economics(fx.open).discountRate, 0.0);
    EXPECT_EQ(savedScenario(s)->getEconomicSettings().discountRate, 0.0) << "in the file";
}

TEST_F(FormEconomicsTest, CostsShowGroupedAndStoreThePlainNumber)
{
    auto form = open(s);
    QLineEdit* mining = field(*form, "miningCost");
    QLineEdit* rehandling = field(*form, "rehandlingStock");
    EXPECT_EQ(mining->text(), "1");

    focus(mining, QEvent::FocusIn);
    mining->setText("1234.5");
    // The field has two forms: plain while it is being edited and grouped after it is left.
    // Switching between them must not change the stored number, hence the value check after each
    // change.
    focus(mining, QEvent::FocusOut);
    EXPECT_EQ(mining->text(), "1,234.5");
    EXPECT_EQ(economics(fx.open).miningCost, 1234.5);
    focus(mining, QEvent::FocusIn);
    EXPECT_EQ(mining->text(), "1234.5");
    EXPECT_EQ(economics(fx.open).miningCost, 1234.5);
    focus(mining, QEvent::FocusOut);

    // Typed with the grouping, as the validator lets a person type it.
    focus(rehandling, QEvent::FocusIn);
    rehandling->clear();
    // Typed key by key because setText() bypasses the validator. This shows that the grouping
    // comma is accepted while typing and that "2,500.75" is stored as 2500.75.
    QTest::keyClicks(rehandling, "2,500.75");
    EXPECT_EQ(rehandling->text(), "2,500.75");
    focus(rehandling, QEvent::FocusOut);
    EXPECT_EQ(economics(fx.open).rehandlingStock, 2500.75);
    EXPECT_EQ(rehandling->styleSheet(), "");

    focus(rehandling, QEvent::FocusIn);
    rehandling->setText("");
    focus(rehandling, QEvent::FocusOut);
    EXPECT_EQ(rehandling->text(), "0");
    EXPECT_EQ(economics(fx.open).rehandlingStock, 0.0);

    const oldb::EconomicSettings file = savedScenario(s)->getEconomicSettings();
    EXPECT_EQ(file.miningCost, 1234.5);
    EXPECT_EQ(file.rehandlingStock, 0.0);
}

TEST_F(FormEconomicsRegression, WhereAPointGroupsThousandsACostEditedInThePlainFormKeepsItsValue)
{
    // The field shows "0,125"; while edited it shows "0.125", which the German form reads
    // as 125: entering the field stored 125, and "0.375" typed there 375.
    const oltest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // The settings are read, changed in one value and written back, so the discount rate and the
    // rehandling cost keep their values.
    oldb::EconomicSettings settings = economics(fx.open);
    settings.miningCost = 0.125;
    stored(fx.open)->setEconomicSettings(settings);
    {
        // The page is opened after the locale has been switched, so its first text is already in
        // the German form.
        auto form = open(s);
        QLineEdit* mining = field(*form, "miningCost");
        EXPECT_EQ(mining->text(), "0,125");
        focus(mining, QEvent::FocusIn);
        EXPECT_EQ(mining->text(), "0.125");
        EXPECT_EQ(economics(fx.open).miningCost, 0.125) << "entering the field";
        // In German a point groups thousands, so "0.375" could be read as 375. The field must
        // recognise the plain form it shows during editing, and still take "2,5" as 2.5 and
        // "1.250,5" as 1250.5.
        mining->setText("0.375");
        EXPECT_EQ(economics(fx.open).miningCost, 0.375) << "typed in the plain form";
        mining->setText("2,5");
        EXPECT_EQ(economics(fx.open).miningCost, 2.5) << "typed in the German form";
        mining->setText("1.250,5");
        EXPECT_EQ(economics(fx.open).miningCost, 1250.5) << "typed grouped";
        // Returns to the plain form just before the field is left, which is the moment when the
        // text is read and reformatted again.
        mining->setText("0.375");
        focus(mining, QEvent::FocusOut);
        EXPECT_EQ(mining->text(), "0,375");
        EXPECT_EQ(economics(fx.open).miningCost, 0.375) << "leaving the field";
    }
}

TEST_F(FormEconomicsTest, AStoredNegativeCostIsRedAndALockedScenarioIgnoresTyping)
{
    oldb::EconomicSettings settings = economics(fx.open);
    // Written straight to the store, past the input field, to get a negative cost that the page
    // finds when it opens. The error style must then be there without any edit.
    settings.miningCost = -5.0;
    stored(fx.open)->setEconomicSettings(settings);
    {
        auto form = open(s);
        EXPECT_EQ(field(*form, "miningCost")->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
        EXPECT_EQ(field(*form, "rehandlingStock")->styleSheet(), "");
    }

    SharedScenario locked = loaded(fx.locked);
    const oldb::EconomicSettings before = economics(fx.locked);
    auto form = open(locked);
    // Covers the ways a field could write: being emptied, being left while empty, and receiving a
    // text afterwards. None of them may reach a locked scenario.
    for (const char* name : {"discountRate", "miningCost", "rehandlingStock"}) {
        QLineEdit* edit = field(*form, name);
        focus(edit, QEvent::FocusIn);
        edit->setText("");
        focus(edit, QEvent::FocusOut);
        edit->setText("12");
    }
    EXPECT_EQ(economics(fx.locked).discountRate, before.discountRate);
    EXPECT_EQ(economics(fx.locked).miningCost, before.miningCost);
    EXPECT_EQ(economics(fx.locked).rehandlingStock, before.rehandlingStock);
}

TEST_F(FormEconomicsTest, TheWizardShowsTheTableAloneUntilARebuild)
{
    auto form = open(s);
    form->show();
    form->hideGeneralGroups();
    EXPECT_FALSE(form->findChild<QGroupBox*>("economicGroup")->isVisible());
    EXPECT_FALSE(form->findChild<QGroupBox*>("stockPileGroup")->isVisible());
    // The timeframe and description columns are left out too, so 5 of the usual 7 columns remain:
    // From, To and one economic value for each of the three destinations.
    EXPECT_EQ(headerLeaves(form->model()),
              (QStringList{"Periods ranges/From", "Periods ranges/To", "Economic Values/Plant", "Economic Values/Mill",
                           "Economic Values/Dump"}));
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "table-alone").isEmpty());

    // A range added is a structural change: the full layout comes back.
    button(*form, "addPeriods")->click();
    EXPECT_EQ(form->model()->columnCount(), 7);
}

TEST_F(FormEconomicsTest, AddRangeAppendsOrCopiesTheCurrentRowAndMovesDown)
{
    auto form = open(s);
    QSignalSpy status(form.get(), &FormEconomics::formStatusChanged);
    QTableView* table = form->table();
    // No current row is the starting condition for the first click: the range is then appended and
    // the table still has no current cell afterwards.
    ASSERT_FALSE(table->currentIndex().isValid());

    button(*form, "addPeriods")->click();
    ASSERT_EQ(periodCount(fx.open), 4u);
    EXPECT_EQ(form->model()->rowCount(), 4);
    EXPECT_EQ(status.count(), 1);
    EXPECT_FALSE(table->currentIndex().isValid());

    // With a current cell in row 0, the new range copies that row but is stored at the end, as
    // index 4. The cursor moves one row down in the same column, from (0, 2) to (1, 2), and not to
    // the new row.
    table->setCurrentIndex(form->model()->index(0, 2));
    button(*form, "addPeriods")->click();
    ASSERT_EQ(periodCount(fx.open), 5u);
    EXPECT_EQ(period(fx.open, 4).to, period(fx.open, 0).to) << "a copy of the current row's range";
    EXPECT_EQ(period(fx.open, 4).timeframe, 1.0);
    EXPECT_EQ(table->currentIndex(), form->model()->index(1, 2));
    EXPECT_EQ(table->selectionModel()->selectedIndexes(), QModelIndexList{form->model()->index(1, 2)});
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(savedScenario(s)->getPeriodFroms().size(), 5u) << "in the file";
}

TEST_F(FormEconomicsTest, RemoveAsksFirstAndNeedsARow)
{
    auto form = open(s);
    form->show();
    QSignalSpy status(form.get(), &FormEconomics::formStatusChanged);

    QString text;
    // The answer must be prepared before the click, because the click does not return until the
    // box is closed.
    answerBox(QMessageBox::Ok, &text);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(text, "Please select the row to be removed.");
    EXPECT_EQ(periodCount(fx.open), 3u);
    // Without a selected row nothing is reported. Once a row is selected, declining the question
    // still emits formStatusChanged, as the count of 1 further down shows.
    EXPECT_EQ(status.count(), 0);

    form->table()->setCurrentIndex(form->model()->index(1, 1));
    answerBox(QMessageBox::Cancel, &text);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(text, "Are you sure to remove the selected row?");
    EXPECT_EQ(periodCount(fx.open), 3u) << "declined";
    EXPECT_EQ(status.count(), 1);

    answerBox(QMessageBox::Yes);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(periodCount(fx.open), 2u);
    EXPECT_EQ(form->model()->rowCount(), 2);
    EXPECT_EQ(status.count(), 2);

    // The last range stays, and the user is told why.
    fixtures::Warnings warnings(s.data());
    // Two ranges are left here. The first round removes one of them, and the second is refused
    // because a scenario must keep one range, so exactly one warning is expected.
    for (int i = 0; i < 2; ++i) {
        form->table()->setCurrentIndex(form->model()->index(0, 1));
        answerBox(QMessageBox::Yes);
        button(*form, "removePeriods")->click();
    }
    EXPECT_EQ(periodCount(fx.open), 1u);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Period ranges");
    EXPECT_EQ(warnings.text(), "The last period range cannot be removed.");
}

TEST_F(FormEconomicsTest, TheContextMenuAddsAndDeletesRanges)
{
    auto form = open(s);
    form->show();
    QStringList texts;
    // Opening the menu blocks until it is closed, so the code that looks at it has to be queued
    // first. An ASSERT in the lambda ends the lambda and not the test.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            texts << action->text();
            EXPECT_TRUE(action->isEnabled());
        }
        menu->actions().at(0)->trigger();
        // Ends the menu's event loop. Triggering an action from code does not close the menu, so
        // without this the request below would not return.
        menu->close();
    });
    form->on_tableEconomics_customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(texts, (QStringList{"Add Range", "Delete"}));
    EXPECT_EQ(periodCount(fx.open), 4u);

    // Row 3 is the range that the first half of the test has just added, so deleting it brings the
    // scenario back to its three ranges.
    form->table()->setCurrentIndex(form->model()->index(3, 1));
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Prepared before the trigger, because Delete asks for confirmation inside trigger() and
        // would wait there for an answer.
        answerBox(QMessageBox::Yes);
        menu->actions().at(1)->trigger();
        menu->close();
    });
    form->on_tableEconomics_customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(periodCount(fx.open), 3u);
}

TEST_F(FormEconomicsTest, DeleteClearsTheSelectedCells)
{
    auto form = open(s);
    form->show();
    QTableView* table = form->table();
    EconomicsModel* model = form->model();
    // Gives the last range a description, so that the description case has something to clear and
    // cannot pass on a cell that was already empty.
    ASSERT_TRUE(model->setData(model->index(2, 3), QStringLiteral("late years")));
    struct Case {
        const char* name;
        int row, column;
        std::function<bool()> cleared;
    };
    // What "cleared" means depends on the column: an economic value becomes id 0, a timeframe
    // becomes -1, and a To becomes 1 in the first range but an open end in the last. The lambdas
    // read the store when called, after the key press.
    const Case cases[] = {
        {"an economic value", 1, 5, [&] { return economicId(fx.open, 1, fx.mill) == 0; }},
        {"a middle To", 0, 1, [&] { return period(fx.open, 0).to == 1u; }},
        {"the last To", 2, 1, [&] { return period(fx.open, 2).to == oldb::UNDEFINED_PERIOD; }},
        {"a timeframe", 1, 2, [&] { return period(fx.open, 1).timeframe == -1.0; }},
        {"a description", 2, 3, [&] { return period(fx.open, 2).description.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->setCurrentIndex(model->index(c.row, c.column));
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Delete);
        EXPECT_TRUE(c.cleared());
    }
    // A timeframe of -1 is displayed as "Custom" and is invalid here, which alone is enough to
    // take the whole scenario back to InvalidGeneral.
    EXPECT_EQ(model->index(1, 2).data().toString(), "Custom");
    EXPECT_EQ(model->index(1, 2).data(TableRoles::Valid), QVariant(false));
    EXPECT_EQ(s->getStatus(), S::InvalidGeneral) << "no range may be custom without its years";
}

TEST_F(FormEconomicsTest, AddNewInTheTableAsksForTheCalculator)
{
    auto form = open(s);
    QSignalSpy calculator(form.get(), &FormEconomics::openCalculator);
    // The delegate's signal is emitted by hand, so the test covers the page passing the request on
    // and not the delegate's editor.
    emit form->delegate()->addNewRequest();
    EXPECT_EQ(calculator.count(), 1);
}

TEST_F(FormEconomicsTest, FocusingTheTableOnFromMovesToTo)
{
    auto form = open(s);
    form->show();
    form->table()->setCurrentIndex(form->model()->index(1, 0));
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // Sent directly so that the result does not depend on the window being active. The row is kept
    // and the column moves from 0 to 1.
    QApplication::sendEvent(form->table(), &in);
    EXPECT_EQ(form->table()->currentIndex(), form->model()->index(1, 1));
}

TEST_F(FormEconomicsTest, TheOnboardingLinkComesOnTheFirstShowOnly)
{
    // The page is handed over as a function so that the helper decides when it is built and first
    // shown. The second function checks that the input was not blocked.
    periodtest::expectOnboardingOnFirstShowOnly([this] { return open(s); }, "onboarding_economics", [] {
        EXPECT_FALSE(MessageBar::instance()->isInputBlocked()) << "the wizard is switched off";
    });
}

TEST_F(FormEconomicsTest, TooltipsGoToTheCellOrToTheOverview)
{
    auto form = open(s);
    QSignalSpy overview(form.get(), &FormEconomics::showToolTipInOverview);
    // The page is still hidden, so the text goes out as a signal for the overview to show. After
    // show(), with a current cell, the same call shows it in place and the signal count stays at
    // 1.
    form->showTooltip("hidden table");
    ASSERT_EQ(overview.count(), 1);
    EXPECT_EQ(overview.at(0).at(0).toString(), "hidden table");
    form->show();
    form->table()->setCurrentIndex(form->model()->index(1, 4));
    form->showTooltip("at the cell");
    EXPECT_EQ(overview.count(), 1);

    QSignalSpy status(form.get(), &FormEconomics::formStatusChanged);
    form->statusChange();
    EXPECT_EQ(status.count(), 1);
    emit form->changeToolTipsTable("for the table");
    EXPECT_EQ(form->model()->toolTipTable(), "for the table");
}

// ---------------------------------------------------------------- the first range

TEST_F(FormEconomicsTest, AScenarioWithoutRangesGetsItsShownRangeWhenItMayBeEdited)
{
    const Id bare = scenarioWithoutRanges("Without ranges", false);
    SharedScenario scenario = loaded(bare);
    // Validates before a page exists, to show that the scenario really starts without a stored
    // range and is invalid for that reason. Opening the page is what then changes it.
    scenario->updatedGeneral(true);
    ASSERT_EQ(periodCount(bare), 0u);
    ASSERT_EQ(scenario->getStatus(), S::InvalidGeneral) << "a range is shown, none is stored";

    auto form = open(scenario);
    // Opening the page writes the range that the table shows: open-ended, with a timeframe of 1.
    // Display and store then agree, and validation moves on to the missing economic values.
    ASSERT_EQ(periodCount(bare), 1u);
    EXPECT_EQ(period(bare, 0).to, oldb::UNDEFINED_PERIOD);
    EXPECT_EQ(period(bare, 0).timeframe, 1.0);
    EXPECT_EQ(form->model()->rowCount(), 1);
    EXPECT_EQ(scenario->getStatus(), S::InvalidEconomics) << "it validates as shown: its values are missing";

    // Filling the shown row makes it runnable but for its capacities.
    for (int column = 4; column < 7; ++column)
        form->model()->setData(form->model()->index(0, column),
                               QVariant::fromValue<uint>(std::vector<Id>{fx.ev1, fx.ev2, fx.ev10}[size_t(column - 4)]));
    // Columns 4 to 6 took ev1, ev2 and ev10 for the three destinations. With the economics
    // complete, the next check to fail is production.
    EXPECT_EQ(scenario->getStatus(), S::InvalidProduction);
}

TEST_F(FormEconomicsTest, ALockedScenarioWithoutRangesIsNeverWritten)
{
    const Id bare = scenarioWithoutRanges("Locked without ranges", true);
    SharedScenario scenario = loaded(bare);
    auto form = open(scenario);
    EXPECT_EQ(periodCount(bare), 0u);
    // The table still shows one row, but unlike in the unlocked case it exists on screen alone.
    // Neither opening the page nor pressing Add Range may store it.
    EXPECT_EQ(form->model()->rowCount(), 1) << "the shown range";
    button(*form, "addPeriods")->click();
    EXPECT_EQ(periodCount(bare), 0u);
}

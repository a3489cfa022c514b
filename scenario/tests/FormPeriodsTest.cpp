// The period list form over the parameter-tables project: its table over the ranges'
// back-end (cells, roles, flags, editors, writes read back from the file), adding and
// removing ranges with the buttons and the context menu, the status, the tool tips and
// the chart drawn below the table.

#include "scenario/FormPeriods.h"

#include "common/AsynchronousToolTip.h"
#include "data/ComboBoxTimeframe.h"
#include "results/PeriodChart.h"
#include "results/tests/ChartPageHarness.h"
#include "scenario/PeriodsDelegate.h"
#include "scenario/PeriodsModel.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using periodtest::answerBox;
using periodtest::headerLeaves;
using periodtest::rowTexts;
using periodtest::settle;

namespace {

// Drives a real period list form over one loaded scenario and checks the outcome on two sides: in
// the table model for what is displayed, and in the stored ranges for what was written. The
// fixture loads the scenario afresh for each test, so a test may change it freely. It starts with
// the ranges 1-2, 3-5 and 6 to the open end, and the expected numbers below follow from these.
// Boxes and menus open inside the call that triggers them, so a test arms its answer before making
// that call.
class FormPeriodsTest : public periodtest::PeriodTablesTest {
protected:
    // Runs once, before the first test of the suite and so before these tests create a
    // QQuickWidget. Qt Quick settles on its rendering backend with the first one, so this can't
    // wait for a test body.
    static void SetUpTestSuite() { charttest::useSoftwareQuick(); }

    // The base class is complete before s is initialised, so loaded() can already be called here.
    FormPeriodsTest() : s(loaded(fx.open)) {}

    // The form has no parent, so the returned pointer is its sole owner and destroys it at the end
    // of the test, before the fixture lets go of s. The form is not shown yet: tests that depend
    // on visibility call show() themselves. The fixed size keeps the layout independent of size
    // hints.
    std::unique_ptr<FormPeriods> open(const SharedScenario& scenario)
    {
        auto form = std::make_unique<FormPeriods>(nullptr, scenario);
        form->resize(760, 620);
        return form;
    }
    // Searches by object name, so the names used in the tests must match those in the form;
    // findChild() gives null for an unknown one.
    QPushButton* button(FormPeriods& form, const char* name) { return form.findChild<QPushButton*>(name); }
    /// The ranges as the file holds them once the scenario was saved: "to/timeframe".
    QStringList savedRanges()
    {
        QStringList texts;
        auto stored = savedScenario(s);
        for (oldb::Period from : stored->getPeriodFroms()) {
            const oldb::PeriodSettings p = stored->getPeriodSettings(from);
            // An open end is stored as a marker value and is spelled "end" here. The range from 6
            // with timeframe 1 gives "6-end/1", and 4 to 5 in quarters gives "4-5/0.25".
            // Descriptions are left out, so tests compare them separately.
            texts << QString("%1-%2/%3")
                         .arg(from)
                         .arg(p.to == oldb::UNDEFINED_PERIOD ? QString("end") : QString::number(p.to))
                         .arg(p.timeframe);
        }
        return texts;
    }

    // Shared with the forms opened on it, so a change made through a form can be observed here and
    // the other way round.
    SharedScenario s;
    // Declared after s, so it is created once the scenario is loaded and goes away before it.
    // Tests that must run without messages compare its list with an empty one.
    charttest::MessageLog log;
};

}  // namespace

TEST_F(FormPeriodsTest, TheTableShowsTheRangesWithTheirRolesAndFlags)
{
    auto form = open(s);
    PeriodsModel* model = form->model();
    EXPECT_EQ(form->table()->objectName(), "tableRange");
    EXPECT_EQ(headerLeaves(model),
              (QStringList{"Periods ranges/From", "Periods ranges/To", "Periods ranges/Timeframe",
                           "Periods ranges/Description"}));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(rowTexts(*model, 0), (QStringList{"1", "2", "Years (1)", ""}));
    // The last range has no final period; the model shows the placeholder instead of the stored
    // marker value.
    EXPECT_EQ(rowTexts(*model, 2), (QStringList{"6", "<end>", "Years (1)", ""}));
    EXPECT_EQ(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model->index(1, 1).data(TableRoles::Valid), QVariant(true));
    EXPECT_TRUE(model->index(1, 1).data(Qt::ToolTipRole).toString().startsWith("<html><body><p>"));
    // 33 is selectable (1) plus enabled (32). The other columns add editable (2), which makes 35.
    // From stays read-only because it follows from the end of the range before.
    EXPECT_EQ(int(model->flags(model->index(0, 0))), 33) << "From is read-only";
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(int(model->flags(model->index(1, column))), 35) << column;
    EXPECT_TRUE(model->isTableValid());
    EXPECT_TRUE(form->isValid());

    // A scenario with results stays editable under the form's guard, which intercepts edits.
    auto locked = open(loaded(fx.locked));
    EXPECT_EQ(int(locked->model()->flags(locked->model()->index(1, 1))), 35);
    EXPECT_EQ(log.messages(), QStringList());
}

TEST_F(FormPeriodsTest, EditsAreWrittenToTheFileAndInvalidCellsShow)
{
    auto form = open(s);
    form->show();
    PeriodsModel* model = form->model();
    // Ranges stay contiguous: ending the first at 3 moves the start of the second from 3 to 4, so
    // 3-5 becomes 4-5 while its own end is untouched.
    EXPECT_TRUE(model->setData(model->index(0, 1), "3"));                // To carried on to the next range
    EXPECT_TRUE(model->setData(model->index(1, 2), "0.25"));             // a quarter
    EXPECT_TRUE(model->setData(model->index(2, 3), "late years"));
    // The same cell and a usable text, but under the display role: the call is refused and "late
    // years" remains, as the stored description confirms below.
    EXPECT_FALSE(model->setData(model->index(2, 3), "other", Qt::DisplayRole)) << "only edits write";
    EXPECT_EQ(rowTexts(*model, 1), (QStringList{"4", "5", "Quarters (1/4)", ""}));
    EXPECT_EQ(savedRanges(), (QStringList{"1-3/1", "4-5/0.25", "6-end/1"}));
    EXPECT_EQ(period(fx.open, 2).description, "late years");

    // Text that is no number is still accepted as an edit, so setData() returns true. The cell
    // then reads "Custom" and is invalid, which makes the table and the form invalid as well.
    EXPECT_TRUE(model->setData(model->index(1, 2), "no number"));
    EXPECT_EQ(model->index(1, 2).data().toString(), "Custom");
    EXPECT_EQ(model->index(1, 2).data(TableRoles::Valid), QVariant(false));
    EXPECT_FALSE(model->isTableValid());
    EXPECT_FALSE(form->isValid()) << "the form follows every change of the ranges";
}

TEST_F(FormPeriodsTest, TheEditorsCheckTheirNumbersAndATimeframeChoiceIsWrittenAtOnce)
{
    auto form = open(s);
    form->show();
    QTableView* table = form->table();
    PeriodsModel* model = form->model();

    table->setCurrentIndex(model->index(2, 1));
    table->edit(model->index(2, 1));
    // The view creates the editor as a descendant of the table, so it can be found there once
    // edit() has returned.
    auto* to = table->findChild<QLineEdit*>();
    ASSERT_TRUE(to);
    EXPECT_EQ(to->text(), "") << "the open end edits as an empty text";
    // Each setText() is checked at once, without committing: 0 puts up the tool tip and a style,
    // and 12 has to take both away again.
    to->setText("0");
    EXPECT_EQ(to->toolTip(), "Invalid value!");
    EXPECT_FALSE(to->styleSheet().isEmpty());
    to->setText("12");
    EXPECT_TRUE(to->toolTip().isEmpty());
    EXPECT_TRUE(to->styleSheet().isEmpty());
    // Closes the editor without asking for a commit, so the 12 is not meant for the model. The
    // view deletes a closed editor later, from the event loop, hence the settle() before the next
    // one is opened.
    form->delegate()->closeEditor(to, QAbstractItemDelegate::RevertModelCache);
    settle();

    table->setCurrentIndex(model->index(0, 2));
    table->edit(model->index(0, 2));
    auto* box = table->findChild<ComboBoxTimeframe*>();
    ASSERT_TRUE(box);
    box->setCurrentIndex(box->findText("Months (1/12)"));
    // Changing the index from code does not count as a user's choice in a combo box, so the test
    // emits the signal itself. The value must be in the model and the file while the editor is
    // still open.
    emit box->sendTextActived(box->currentText(), model->index(0, 2));
    EXPECT_EQ(model->index(0, 2).data().toString(), "Months (1/12)");
    // A twelfth has no exact binary form, so the stored value is compared with a tolerance.
    EXPECT_NEAR(period(fx.open, 0).timeframe, 1.0 / 12.0, 1e-6);
}

TEST_F(FormPeriodsTest, AddRangeAppendsOrCopiesTheCurrentRowAndMovesDown)
{
    auto form = open(s);
    QSignalSpy status(form.get(), &FormPeriods::formStatusChanged);
    QSignalSpy revalidated(s.data(), &ScenarioData::updatedStatus);
    QTableView* table = form->table();
    ASSERT_FALSE(table->currentIndex().isValid());

    // Without a current row the button still adds a range, taking the count from 3 to 4, and
    // leaves the table without a current cell.
    button(*form, "addPeriods")->click();
    EXPECT_EQ(form->model()->rowCount(), 4);
    EXPECT_FALSE(table->currentIndex().isValid());
    EXPECT_EQ(status.count(), 1);
    // A lower bound, since adding may revalidate the scenario more than once; the form's own
    // signal is counted exactly.
    EXPECT_GE(revalidated.count(), 1);

    table->setCurrentIndex(form->model()->index(0, 2));
    button(*form, "addPeriods")->click();
    EXPECT_EQ(form->model()->rowCount(), 5);
    // The current cell moves down one row and keeps its column, from (0, 2) to (1, 2), and it is
    // the sole selected cell afterwards.
    EXPECT_EQ(table->currentIndex(), form->model()->index(1, 2));
    EXPECT_EQ(table->selectionModel()->selectedIndexes(), QModelIndexList{form->model()->index(1, 2)});
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(savedRanges().size(), 5) << "in the file";
    EXPECT_EQ(period(fx.open, 4).to, period(fx.open, 0).to) << "a copy of the current row's range";
}

TEST_F(FormPeriodsTest, RemoveAsksFirstNeedsARowAndRevalidatesAlsoWhenCancelled)
{
    auto form = open(s);
    form->show();
    QSignalSpy status(form.get(), &FormPeriods::formStatusChanged);
    QSignalSpy revalidated(s.data(), &ScenarioData::updatedStatus);

    QString text;
    // Armed before the click because the box opens and closes within click(): its text is compared
    // as soon as the call returns.
    answerBox(QMessageBox::Ok, &text);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(text, "Please select the row to be removed.");
    EXPECT_EQ(periodCount(fx.open), 3u);
    // Without a row nothing was attempted, so neither the form nor the scenario reports a status.
    // This differs from declining the question below, which reports both.
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(revalidated.count(), 0);

    form->table()->setCurrentIndex(form->model()->index(1, 1));
    answerBox(QMessageBox::Cancel, &text);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(text, "Are you sure to remove the selected row?");
    EXPECT_EQ(periodCount(fx.open), 3u) << "declined";
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(revalidated.count(), 1) << "revalidated all the same";

    answerBox(QMessageBox::Yes);
    button(*form, "removePeriods")->click();
    EXPECT_EQ(form->model()->rowCount(), 2);
    EXPECT_EQ(status.count(), 2);
    // Removing 3-5 leaves no gap: the open range that began at 6 now begins at 3, right after the
    // 2 that ends the first.
    EXPECT_EQ(savedRanges(), (QStringList{"1-2/1", "3-end/1"})) << "the ranges after it move up";
}

TEST_F(FormPeriodsTest, TheContextMenuAddsAndDeletesLikeTheButtons)
{
    auto form = open(s);
    form->show();
    QStringList texts;
    QList<bool> enabled;
    // Queued before the menu is opened, because the request below returns only once the menu has
    // closed. The callback runs in the menu's own event loop, while the captured locals are still
    // alive.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            texts << action->text();
            enabled << action->isEnabled();
        }
        menu->actions().at(0)->trigger();
        // Triggering an action from code does not close the menu, so it is closed explicitly to
        // let the blocked request return.
        menu->close();
    });
    form->on_tableRange_customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(texts, (QStringList{"Add Range", "Delete"}));
    EXPECT_EQ(enabled, (QList<bool>{true, true}));
    EXPECT_EQ(periodCount(fx.open), 4u);

    // Row 3 is the fourth range, the last row after the one just added, so deleting it brings the
    // count back from 4 to 3.
    form->table()->setCurrentIndex(form->model()->index(3, 1));
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Delete asks for confirmation as the button does. The answer is armed here, right before
        // trigger() opens the box from inside this callback.
        answerBox(QMessageBox::Yes);
        menu->actions().at(1)->trigger();
        menu->close();
    });
    form->on_tableRange_customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(periodCount(fx.open), 3u);

    // A disabled button disables its action.
    button(*form, "removePeriods")->setEnabled(false);
    // The list still holds the two entries of the first menu, and the next callback appends to it.
    enabled.clear();
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            enabled << action->isEnabled();
        menu->close();
    });
    form->on_tableRange_customContextMenuRequested(QPoint(20, 20));
    EXPECT_EQ(enabled, (QList<bool>{true, false}));
}

TEST_F(FormPeriodsTest, StatusChangeTakesTheValidityAndDrawsTheChartAgain)
{
    auto form = open(s);
    form->show();
    // The page has to be loaded and drawn before its root item can be marked.
    ASSERT_TRUE(charttest::waitForDrawnChart(form->chartView()));
    QSignalSpy status(form.get(), &FormPeriods::formStatusChanged);
    // Marked rather than compared by address: a page loaded again may take the freed one's.
    QQuickItem* firstPage = form->chartView()->rootObject();
    ASSERT_TRUE(firstPage);
    // A dynamic property lives on this one item. If the page is loaded again its new root lacks
    // the property, and reading it gives an invalid QVariant.
    firstPage->setProperty("olFirstPage", true);

    form->statusChange();
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(form->isValid());
    ASSERT_TRUE(form->chartView()->rootObject());
    EXPECT_FALSE(form->chartView()->rootObject()->property("olFirstPage").isValid()) << "the page was loaded again";
    ASSERT_TRUE(charttest::waitForDrawnChart(form->chartView()));
    EXPECT_EQ(charttest::drawnLabels(form->chartView()).join(" "), "0 1 2 3 4 5 6 7 ... end");

    // A range changed elsewhere reaches the chart.
    s->getRanges()->setData(1, 0, 4);
    ASSERT_TRUE(charttest::waitForDrawnChart(form->chartView()));
    EXPECT_EQ(form->chart()->maxX(), 9.0);
    EXPECT_EQ(log.messages(), QStringList());
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "form").isEmpty());
}

TEST_F(FormPeriodsTest, ToolTipsGoToTheCellOrToTheOverviewWhileTheTableIsHidden)
{
    auto form = open(s);
    QSignalSpy overview(form.get(), &FormPeriods::showToolTipInOverview);
    auto* tip = form->findChild<AsynchronousToolTip*>();
    ASSERT_TRUE(tip);

    // Must come before show(): while the table is hidden the text leaves through the signal for
    // the overview, and the tip of the form stays inactive.
    form->showTooltip("hidden table");
    ASSERT_EQ(overview.count(), 1);
    EXPECT_EQ(overview.at(0).at(0).toString(), "hidden table");
    EXPECT_FALSE(tip->isActive());

    form->show();
    form->table()->setCurrentIndex(form->model()->index(1, 1));
    QPoint shownAt;
    QString shown;
    // Takes the place of the real display and records where and what would be shown.
    tip->setOutlet([&](const QPoint& at, const QString& text) {
        shownAt = at;
        shown = text;
    });
    form->showTooltip("at the cell");
    EXPECT_EQ(overview.count(), 1);
    EXPECT_TRUE(tip->isActive());
    // The tip is active at once but delivers its text later, so the test waits for up to two
    // seconds.
    ASSERT_TRUE(fixtures::waitFor([&] { return !shown.isEmpty(); }, 2000));
    EXPECT_EQ(shown, "at the cell");
    QTableView* table = form->table();
    // Row positions count from the viewport, which begins below the horizontal header, so the
    // header's height is added to reach the top of cell (1, 1).
    const QPoint expected = table->mapToGlobal(QPoint(0, 0)) +
                            QPoint(table->columnViewportPosition(1),
                                   table->rowViewportPosition(1) + table->horizontalHeader()->height());
    EXPECT_EQ(shownAt, expected);

    // The form passes the tip text to its table.
    emit form->changeToolTipsTable("table tip");
    EXPECT_EQ(form->model()->toolTipTable(), "table tip");
}

TEST_F(FormPeriodsTest, AScenarioWithoutRangesGetsItsFirstOnOpeningAndALockedOneNothing)
{
    const oldb::Id bare = scenarioWithoutRanges("Bare", false);
    auto form = open(loaded(bare));
    // Constructing the form is enough to store the first range; it is neither shown nor edited
    // here.
    EXPECT_EQ(periodCount(bare), 1u);
    EXPECT_EQ(form->model()->rowCount(), 1);

    const oldb::Id lockedBare = scenarioWithoutRanges("Locked bare", true);
    auto locked = open(loaded(lockedBare));
    EXPECT_EQ(periodCount(lockedBare), 0u) << "never written";
    // The model offers one row although the file holds none, so a row in the table does not prove
    // a stored range.
    EXPECT_EQ(locked->model()->rowCount(), 1) << "the open range it stands for";
}

TEST_F(FormPeriodsTest, DeleteClearsTheSelectedCells)
{
    auto form = open(s);
    form->show();
    QTableView* table = form->table();
    PeriodsModel* model = form->model();
    // Gives the last range a description first; clearing one that is already empty would prove
    // nothing.
    ASSERT_TRUE(model->setData(model->index(2, 3), QStringLiteral("late years")));
    struct Case {
        const char* name;
        int row, column;
        std::function<bool()> cleared;
    };
    // What cleared means depends on the cell. The first range shrinks to its own start, 1-2
    // becoming 1-1, while the last one stays open. A timeframe becomes -1, which displays as
    // "Custom" and is invalid. The checks are functions so that they read the stored values after
    // the key press, not when the table is built.
    const Case cases[] = {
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
    EXPECT_EQ(model->index(1, 2).data().toString(), "Custom");
    EXPECT_EQ(model->index(1, 2).data(TableRoles::Valid), QVariant(false));
    // The cleared timeframe of row 1 is still in place after the last case and is enough to make
    // the form invalid.
    EXPECT_FALSE(form->isValid());
}

// The average and sum pages over the parameter-tables project: their tabs, Delete and
// paste in the tables (read back from the file), the warning marks of the tabs with the
// run state behind them, the calculator request, the onboarding link, and creating and
// deleting the pages over and over.

#include "scenario/FormAverage.h"
#include "scenario/FormSum.h"

#include "common/ComboBoxEconomicValue.h"
#include "common/CopyPasteTableView.h"
#include "scenario/AverageDelegate.h"
#include "scenario/AverageModel.h"
#include "scenario/SumDelegate.h"
#include "scenario/SumModel.h"
#include "scenario/tests/ConstraintsTestSupport.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

using constrainttest::columnOf;
using fixtures::kInf;
using oldb::Id;
using oldb::RouteType;
using periodtest::settle;
using S = ScenarioData::Status;

namespace {

/// What the tests ask of each page.
template <class Form>
struct Page;

// Gives the typed tests one set of names for what differs between the pages: object names, status,
// field and the way to read a record. A form type without its own specialisation does not compile.
template <>
struct Page<FormAverage> {
    static constexpr const char* kTable = "tableAverage";
    static constexpr const char* kWizard = "onboarding_average";
    static constexpr const char* kName = "Average Parameters";
    static constexpr S kInvalid = S::InvalidAverage;
    static QString field() { return "AU"; }
    static oldb::AverageConstraintSettings read(oldb::IScenario& s, const oldb::PeriodVariableConstraintKey& key)
    {
        return s.getAverageConstraintSettings(key);
    }
};

// The sum record also keeps its limits in averageMin and averageMax, which is why the tests can
// check both pages with the same lines.
template <>
struct Page<FormSum> {
    static constexpr const char* kTable = "tableSum";
    static constexpr const char* kWizard = "onboarding_sum";
    static constexpr const char* kName = "Sum Parameters";
    static constexpr S kInvalid = S::InvalidSum;
    static QString field() { return "ZN_T"; }
    static oldb::SumConstraintSettings read(oldb::IScenario& s, const oldb::PeriodVariableConstraintKey& key)
    {
        return s.getSumConstraintSettings(key);
    }
};

// GoogleTest runs the typed tests once for each form. The test bodies derive from a base that
// depends on the type, so they have to reach the members through this-> and name Page<TypeParam>
// again.
template <class Form>
class FormBoundsTest : public periodtest::PeriodTablesTest {
protected:
    using P = Page<Form>;

    FormBoundsTest() : s(loaded(fx.open)) { constrainttest::hideConstraintWizards(); }

    // The form has no parent and belongs to the caller. It is returned hidden, as some tests check
    // it before the first show; the fixed size keeps the screenshots comparable.
    std::unique_ptr<Form> open(const SharedScenario& scenario)
    {
        auto form = std::make_unique<Form>(nullptr, scenario);
        form->resize(1100, 420);
        return form;
    }
    // Tells only AU from the rest, so another page with a third field needs a case here as well.
    Id fieldId() const { return P::field() == "AU" ? fx.au : fx.zinc; }
    // A route of 0 stands for the plant, which fits only the default type DESTINATION. For a group
    // pass both arguments, as in key(1, fx.mills, RouteType::GROUP). The row is turned into the
    // value that from() gives for the range.
    oldb::PeriodVariableConstraintKey key(int row, Id route = 0, RouteType type = RouteType::DESTINATION)
    {
        return {from(fx.open, row), type, route ? route : fx.plant, fx.model, fieldId()};
    }
    // Reads from the saved scenario and not from the model, so a value that reached only the table
    // does not pass. The record is returned by value and outlives the temporary scenario; its type
    // follows the page.
    auto inFile(int row, Id route = 0, RouteType type = RouteType::DESTINATION)
    {
        return P::read(*savedScenario(s), key(row, route, type));
    }
    static QStringList tabTitles(const Form& form)
    {
        QStringList titles;
        for (int i = 0; i < form.tabs()->count(); ++i)
            titles << form.tabs()->tabText(i);
        return titles;
    }
    // Looks the column up by its header, for example "AU/Minimum", since the average page has a
    // Weight column that shifts the bounds.
    static int bound(const QAbstractItemModel& model, const char* leaf)
    {
        return columnOf(model, P::field() + "/" + leaf);
    }
    // Sends the key to the table and not to the model, so the test covers the table's own handling
    // of Delete. That handling works on the current index, which therefore has to be set first.
    void pressDelete(CopyPasteTableView* table, const QModelIndex& index)
    {
        table->setCurrentIndex(index);
        QTest::keyClick(table, Qt::Key_Delete);
    }

    SharedScenario s;
};

using Forms = ::testing::Types<FormAverage, FormSum>;
TYPED_TEST_SUITE(FormBoundsTest, Forms);

}  // namespace

TYPED_TEST(FormBoundsTest, TabsAreTheDestinationsThenTheGroupsInTheScenarioOrder)
{
    using P = Page<TypeParam>;
    auto form = this->open(this->s);
    EXPECT_EQ(form->objectName(), P::kName);
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_EQ(form->tabs()->objectName(), "constraintDestinationTabs");
    EXPECT_EQ(this->tabTitles(*form), (QStringList{"Plant", "Mill", "Dump", "TOTAL", "Mills"}));
    EXPECT_EQ(form->tabs()->styleSheet(), routetabs::tabWidgetStyleSheet());
    const auto tabs = form->routeTabs();
    ASSERT_EQ(tabs.size(), 5);
    const Id routes[] = {this->fx.plant, this->fx.mill, this->fx.dump, this->fx.total, this->fx.mills};
    // The three destinations report route type 0 and the two groups 1, and every tab has its own
    // table under the same object name.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs[i]->model()->routeId(), routes[i]);
        EXPECT_EQ(tabs[i]->model()->routeType(), i < 3 ? 0 : 1);
        EXPECT_EQ(tabs[i]->table()->objectName(), P::kTable);
        // The minimum width has to reach 120 and also hold the longest marker in the font in use,
        // so a larger font widens the columns.
        EXPECT_GE(tabs[i]->table()->horizontalHeader()->minimumSectionSize(), 120);
        EXPECT_GE(tabs[i]->table()->horizontalHeader()->minimumSectionSize(),
                  tabs[i]->table()->fontMetrics().horizontalAdvance("<unconstrained>"));
        EXPECT_EQ(tabs[i]->table()->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(tabs[i]->table()->verticalHeader()->isVisible());
        EXPECT_TRUE(hasEditGuard(tabs[i]->table()));
        EXPECT_TRUE(form->tabs()->tabIcon(i).isNull());
    }
    EXPECT_TRUE(form->isValid());
    EXPECT_EQ(this->s->getStatus(), S::Ready);

    // Another scenario's page, without destinations and groups: no tab.
    auto fresh = this->open(this->loaded(this->fx.fresh));
    EXPECT_EQ(fresh->tabs()->count(), 0);

    form->show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "page").isEmpty());
}

TYPED_TEST(FormBoundsTest, DeleteUnconstrainsBoundsAndLeavesPeriodRanges)
{
    using P = Page<TypeParam>;
    auto form = this->open(this->s);
    form->show();
    TypeParam* page = form.get();
    auto* tab = page->routeTabs().at(4);  // the group "Mills"
    auto* model = tab->model();
    const QModelIndex lower = model->index(1, this->bound(*model, "Minimum"));
    const QModelIndex upper = model->index(1, this->bound(*model, "Maximum"));
    // Sets both bounds first, so that the infinities found later come from Delete and not from the
    // initial state.
    ASSERT_TRUE(model->setData(lower, 1.0));
    ASSERT_TRUE(model->setData(upper, 2.0));

    this->pressDelete(tab->table(), lower);
    this->pressDelete(tab->table(), upper);
    const auto stored = this->inFile(1, this->fx.mills, RouteType::GROUP);
    // An open bound is stored as infinity in its own direction, minus for the minimum and plus for
    // the maximum, and both are shown as "<unconstrained>".
    EXPECT_EQ(stored.averageMin, -kInf);
    EXPECT_EQ(stored.averageMax, kInf);
    EXPECT_EQ(lower.data().toString(), "<unconstrained>");
    this->pressDelete(tab->table(), model->index(1, 0));
    EXPECT_EQ(model->index(1, 0).data().toString(), "3") << "From stays";
    // The open end of the last range and the 5 of range 1 both survive: in this table Delete acts
    // on bounds and does not touch the periods.
    this->pressDelete(tab->table(), model->index(2, 1));
    EXPECT_EQ(model->index(2, 1).data().toString(), "<end>");
    EXPECT_EQ(this->period(this->fx.open, 1).to, 5u);

    // A locked scenario keeps its bounds.
    const oldb::PeriodVariableConstraintKey lockedKey{this->from(this->fx.locked, 0), RouteType::DESTINATION,
                                                      this->fx.plant, this->fx.model, this->fieldId()};
    // The bound goes directly into the stored scenario, because the page would refuse to write it.
    // This has to happen before the scenario is loaded below, or the form would have no bound to
    // protect.
    if constexpr (std::is_same_v<TypeParam, FormAverage>) {
        oldb::AverageConstraintSettings record;
        record.averageMin = 1.0;
        this->stored(this->fx.locked)->setAverageConstraintSettings(lockedKey, record);
    } else {
        oldb::SumConstraintSettings record;
        record.averageMin = 1.0;
        this->stored(this->fx.locked)->setSumConstraintSettings(lockedKey, record);
    }
    SharedScenario locked = this->loaded(this->fx.locked);
    auto lockedForm = this->open(locked);
    lockedForm->show();
    auto* lockedTab = lockedForm->routeTabs().at(0);
    const QModelIndex lockedLower = lockedTab->model()->index(0, this->bound(*lockedTab->model(), "Minimum"));
    ASSERT_EQ(lockedLower.data().toString(), "1");
    // The key press must change neither the cell nor the stored record, so both are checked.
    this->pressDelete(lockedTab->table(), lockedLower);
    EXPECT_EQ(lockedLower.data().toString(), "1");
    EXPECT_EQ(P::read(*this->stored(this->fx.locked), lockedKey).averageMin, 1.0);
}

TYPED_TEST(FormBoundsTest, PastingABlockWritesTheBoundsItCovers)
{
    auto form = this->open(this->s);
    form->show();
    auto* tab = form->routeTabs().at(0);
    auto* model = tab->model();
    const int lower = this->bound(*model, "Minimum");
    // From the To column on: To and Timeframe are passed over, then the first field.
    const QString weightCells = std::is_same_v<TypeParam, FormAverage> ? "%1\t" : "";
    // The cells of a line fall on To, Timeframe, then Weight on the average page only, Minimum and
    // Maximum. The first line gives 1.5 and 2,500, read as 2500 with the comma as group separator.
    // arg() replaces both occurrences of %1; the sum page's text has none and stays as it is.
    const QString block = QString("9\t9\t" + weightCells + "1.5\t2,500\n9\t9\t" + weightCells + "abc\t<unconstrained>\n")
                              .arg(this->fx.density);
    // Row 1 gets real bounds first. "abc" must clear the minimum, and skipping the cell would
    // leave the 1.0 behind.
    ASSERT_TRUE(model->setData(model->index(1, lower), 1.0));
    ASSERT_TRUE(model->setData(model->index(1, lower + 1), 2.0));
    QApplication::clipboard()->setText(block);
    // The paste starts at the current index, here the To column of row 0.
    tab->table()->setCurrentIndex(model->index(0, 1));
    tab->table()->pasteClipboard();

    const auto first = this->inFile(0);
    EXPECT_EQ(first.averageMin, 1.5);
    EXPECT_EQ(first.averageMax, 2500.0);
    const auto second = this->inFile(1);
    EXPECT_EQ(second.averageMin, -kInf) << "no number: unconstrained";
    EXPECT_EQ(second.averageMax, kInf);
    // The 9 in the block was aimed at this cell and is dropped, while the cells to its right are
    // still written to their own columns.
    EXPECT_EQ(model->index(0, 1).data().toString(), "2") << "To is not written here";
    EXPECT_EQ(model->index(0, lower).data().toString(), "1.5");
}

TYPED_TEST(FormBoundsTest, TabsWithAnInvalidPairCarryTheWarningMarkAndTheRunStateFollows)
{
    using P = Page<TypeParam>;
    auto form = this->open(this->s);
    auto* mills = form->routeTabs().at(4)->model();
    const QModelIndex lower = mills->index(2, this->bound(*mills, "Minimum"));
    const QModelIndex upper = mills->index(2, this->bound(*mills, "Maximum"));
    ASSERT_EQ(this->s->getStatus(), S::Ready);

    // With the maximum at 1 and the minimum at 3 the pair contradicts itself. Both writes still
    // succeed: the pair is stored, and the error shows in the status, in isValid() and as the mark
    // on tab 4 alone.
    ASSERT_TRUE(mills->setData(upper, 1.0));
    ASSERT_TRUE(mills->setData(lower, 3.0));
    EXPECT_EQ(this->s->getStatus(), P::kInvalid);
    EXPECT_FALSE(form->isValid());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->tabs()->tabIcon(i).isNull(), i != 4) << i;
    form->tabs()->setCurrentIndex(4);
    form->show();
    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "invalid-pair").isEmpty());

    // A new page of the invalid scenario is marked at once.
    auto again = this->open(this->s);
    // The mark is worked out when the page is built, without waiting for an edit.
    EXPECT_FALSE(again->tabs()->tabIcon(4).isNull());

    // Empty text lifts the minimum. The maximum of 1 stays, but a pair with one open side is
    // valid, so the status and the mark on the existing page recover without a rebuild.
    ASSERT_TRUE(mills->setData(lower, QString()));
    EXPECT_EQ(this->s->getStatus(), S::Ready);
    EXPECT_TRUE(form->isValid());
    EXPECT_TRUE(form->tabs()->tabIcon(4).isNull());
}

TYPED_TEST(FormBoundsTest, TheOnboardingLinkComesOnTheFirstShowOnly)
{
    using P = Page<TypeParam>;
    // Passes a way to build the page instead of a finished one, so that the helper controls when a
    // page is created and first shown.
    periodtest::expectOnboardingOnFirstShowOnly([this] { return this->open(this->s); }, P::kWizard);
}

TYPED_TEST(FormBoundsTest, PagesComeAndGoCleanly)
{
    // Built, shown, edited and deleted over and over, as the scenario tab does; run under
    // AddressSanitizer this also shows that no table or delegate is freed twice.
    for (int round = 0; round < 12; ++round) {
        // round % 5 goes through the tabs in turn: twelve rounds visit tabs 0 and 1 three times
        // and the other three twice.
        auto form = this->open(this->s);
        form->show();
        auto* tab = form->routeTabs().at(round % 5);
        // A QPointer turns null when its object is destroyed, so the two checks after reset()
        // prove that the delegate and the model went with the form. The raw tab pointer dangles
        // from then on and must not be used.
        QPointer<QAbstractItemDelegate> delegate = tab->table()->itemDelegate();
        QPointer<QAbstractItemModel> model = tab->table()->model();
        // Opens an editor on a bound, so that the form is deleted in the middle of an edit, when
        // table, delegate and editor still depend on each other.
        tab->table()->setCurrentIndex(model->index(0, this->bound(*model, "Maximum")));
        tab->table()->edit(tab->table()->currentIndex());
        settle(2);
        form.reset();
        EXPECT_TRUE(delegate.isNull());
        EXPECT_TRUE(model.isNull());
    }
}

// ---------------------------------------------------------------- the average page only

class FormAverageTest : public FormBoundsTest<FormAverage> {};

TEST_F(FormAverageTest, DeleteAndPasteClearWeights)
{
    auto form = open(s);
    form->show();
    auto* tab = form->routeTabs().at(0);
    AverageModel* model = tab->model();
    const QModelIndex weight = model->index(0, columnOf(*model, "AU/Weight"));
    ASSERT_TRUE(model->setData(weight, QVariant::fromValue<uint>(fx.density)));
    pressDelete(tab->table(), weight);
    // A cleared weight is stored as id 0, not as an infinity like the bounds, but the cell shows
    // the same marker text.
    EXPECT_EQ(inFile(0).weightId, 0u);
    EXPECT_EQ(weight.data().toString(), "<unconstrained>");

    // Pasted weights: an id of the block model, an id it lacks, a text.
    QApplication::clipboard()->setText(QString("%1\n9999\nheavy\n").arg(fx.slope));
    // Fills all three rows with the density first. The zeros expected in rows 1 and 2 can then
    // come only from the paste, which replaces a weight it cannot resolve instead of leaving the
    // old one.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(model->setData(model->index(row, weight.column()), QVariant::fromValue<uint>(fx.density)));
    tab->table()->setCurrentIndex(weight);
    tab->table()->pasteClipboard();
    EXPECT_EQ(inFile(0).weightId, fx.slope);
    EXPECT_EQ(inFile(1).weightId, 0u) << "an unknown id";
    EXPECT_EQ(inFile(2).weightId, 0u) << "a text that names no field";
}

TEST_F(FormAverageTest, AddNewInAnyTabAsksForTheCalculatorOnce)
{
    auto form = open(s);
    form->show();
    // The spy listens to the form and not to a tab, so a request has to travel from the delegate
    // up to the page to be counted.
    QSignalSpy calculator(form.get(), &FormAverage::openCalculator);
    // One destination (Mill) and one group (TOTAL), so both kinds of tab are covered.
    for (int i : {1, 3}) {
        auto* tab = form->routeTabs().at(i);
        const QModelIndex weight = tab->model()->index(0, columnOf(*tab->model(), "CU/Weight"));
        tab->table()->setCurrentIndex(weight);
        tab->table()->edit(weight);
        settle();
        auto* box = tab->table()->findChild<ComboBoxEconomicValue*>();
        ASSERT_TRUE(box);
        // The last entry of the list is "Add New", and selecting it is enough to send the request,
        // without a commit.
        box->setCurrentIndex(box->count() - 1);
        // The count runs on over both passes. Exactly 2 in the second one also shows that closing
        // the first editor with Escape did not send another request.
        EXPECT_EQ(calculator.count(), i == 1 ? 1 : 2);
        QTest::keyClick(box, Qt::Key_Escape);
        settle();
    }
}

// The combined period table of the overview page and its delegate over the
// parameter-tables project: the columns, what each column kind shows, writes and
// edits, and how the layout follows the destinations.

#include "scenario/PeriodDelegate.h"
#include "scenario/PeriodModel.h"

#include "common/ComboBoxEconomicValue.h"
#include "common/NumberTexts.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ConstraintsOperational.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/DefaultLocale.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>

#include <functional>
#include <limits>

using fixtures::kInf;
using oldb::Id;
using oldb::RouteType;
using periodtest::GuardedView;
using periodtest::headerLeaves;

namespace {

// Written as group and leaf joined by a slash, the form headerLeaves() gives. The order counts:
// the first three are the period columns, and mid(3) is later compared with a stretch of the full
// table.
const QStringList kBareColumns{"Periods ranges/From",
                               "Periods ranges/To",
                               "Periods ranges/Timeframe",
                               "Geometric constraint (m)/MW",
                               "Geometric constraint (m)/ML",
                               "Geometric constraint (m)/BW",
                               "Geometric constraint (m)/VR",
                               "Surface mining limits/Force mining",
                               "Surface mining limits/Restrict mining"};

class PeriodTableTest : public periodtest::PeriodTablesTest {
protected:
    PeriodTableTest() : s(loaded(fx.open)) {}

    /// A table as the overview holds it: model and delegate under the page's guard.
    struct Table {
        // The view comes first, since the model is built on it and the delegate on both. The
        // fields below are declared in that order because it decides the initialisation.
        explicit Table(SharedScenario scenario)
            : guarded(scenario), model(new PeriodModel(guarded.view, scenario)),
              delegate(new PeriodDelegate(guarded.view, model, scenario))
        {
            guarded.view->setModel(model);
            guarded.view->setItemDelegate(delegate);
        }
        /// The column whose header leaf is "group/leaf".
        int column(const QString& leaf) const { return headerLeaves(model).indexOf(leaf); }
        // An unknown leaf gives column -1 and so an invalid index, whose data is empty. A misspelt
        // leaf therefore shows up as a failed value, not as a missing column.
        QModelIndex cell(int row, const QString& leaf) const { return model->index(row, column(leaf)); }
        GuardedView guarded;
        PeriodModel* model;
        PeriodDelegate* delegate;
    };

    // Reads past the model. The settings are keyed by the period a range starts at, not by the
    // row, so the row is first turned into its start.
    oldb::OperationalConstraintSettings operational(int row)
    {
        return stored(fx.open)->getOperationalConstraintSettings({from(fx.open, row), fx.model});
    }
    oldb::AverageConstraintSettings average(int row, RouteType type, Id route, Id field)
    {
        return stored(fx.open)->getAverageConstraintSettings({from(fx.open, row), type, route, fx.model, field});
    }
    oldb::SumConstraintSettings sum(int row, RouteType type, Id route, Id field)
    {
        return stored(fx.open)->getSumConstraintSettings({from(fx.open, row), type, route, fx.model, field});
    }

    // The scenario most tables here are built on, so a value set on it directly is what their
    // cells show next.
    SharedScenario s;
};

}  // namespace

TEST_F(PeriodTableTest, AScenarioWithoutRoutesHasTheNineBareColumns)
{
    SharedScenario fresh = loaded(fx.fresh);
    PeriodModel model(nullptr, fresh);
    // Checks the basic rules of the model, such as consistent indexes and counts, now and after
    // changes the model announces.
    QAbstractItemModelTester tester(&model);
    EXPECT_EQ(headerLeaves(&model), kBareColumns);
    // The kinds 3 to 6 are absent: no column of a scenario without routes has them.
    const int kinds[] = {0, 1, 2, 7, 8, 9, 10, 11, 12};
    for (int column = 0; column < 9; ++column)
        EXPECT_EQ(model.kindAt(column), kinds[column]) << column;
    EXPECT_EQ(model.kindAt(9), PeriodModel::None);
}

TEST_F(PeriodTableTest, RoutesGiveCapacityEconomicAverageAndSumGroups)
{
    Table t(s);
    QAbstractItemModelTester tester(t.model);
    const QStringList leaves = headerLeaves(t.model);
    const QStringList routes{"Production capacities/Plant", "Production capacities/Mill", "Production capacities/Dump",
                             "Production capacities/TOTAL", "Production capacities/Mills", "Economic Value/Plant",
                             "Economic Value/Mill",         "Economic Value/Dump"};
    // Three period columns come first, hence 3; five capacities and three economic values then
    // make 8. The groups TOTAL and Mills have a capacity but no economic value.
    EXPECT_EQ(leaves.mid(3, 8), routes);
    // The geometry and surface columns move behind these routes to 3 + 8 = 11, with the averages
    // and sums still to come.
    EXPECT_EQ(leaves.mid(11, 6), kBareColumns.mid(3));
    // One column: Weight, Minimum, Maximum; simulated: the four bounds.
    for (const QString& leaf :
         {"Average Plant - AU/Weight", "Average Plant - AU/Minimum", "Average Plant - AU/Maximum",
          "Average Plant - CU/Weight", "Average Plant - CU/Average Min", "Average Plant - CU/Average Max",
          "Average Plant - CU/Simulation min", "Average Plant - CU/Simulation max", "Average Mills - CU/Average min",
          "Average Mills - CU/Average max", "Sum Dump - ZN_T/Minimum", "Sum TOTAL - AG_T/Maximum"})
        EXPECT_TRUE(leaves.contains(leaf)) << leaf.toStdString();
    EXPECT_FALSE(leaves.contains("Sum Plant - ZN_T/Weight")) << "sums have no weight";
    const int weight = t.column("Average Mills - CU/Weight");
    // Without this a missing weight, at -1, would make the next comparison look for the bound in
    // column 0.
    ASSERT_GE(weight, 0);
    EXPECT_EQ(t.column("Average Mills - CU/Average min"), weight + 1) << "the weight comes first";
    // The header text does not tell which setting a cell reaches, so the column's own description
    // is checked. A simulated maximum is the upper bound with the simulations flag set.
    const PeriodModel::Column simulation = t.model->column(t.column("Average Mills - CU/Simulation max"));
    EXPECT_EQ(simulation.kind, PeriodModel::GroupAverage);
    EXPECT_EQ(simulation.subColumn, PeriodModel::UpperBound);
    EXPECT_EQ(simulation.routeId, fx.mills);
    EXPECT_EQ(simulation.fieldId, fx.cu);
    EXPECT_TRUE(simulation.simulations);
}

TEST_F(PeriodTableTest, ADestinationWithoutNameShowsEmpty)
{
    const Id unnamed = oldb::createDestination(project_database(), "", oldb::DestinationType::DUMP);
    // Attached before the table is built, so that its layout includes the destination. Unlike the
    // groups table, which falls back to the Id, this one shows a fixed word.
    stored(fx.open)->attachDestination(unnamed);
    Table t(s);
    EXPECT_GE(t.column("Production capacities/<empty>"), 0);
    EXPECT_GE(t.column("Economic Value/<empty>"), 0);
}

TEST_F(PeriodTableTest, CellsShowTheirValuesAndUnsetWords)
{
    s->getOperational(fx.model)->setValue(ConstraintsOperational::MiningWidth, 0, -kInf);
    Table t(s);
    const struct {
        QString leaf;
        int row;
        QString shown;
    } cases[] = {{"Periods ranges/To", 2, "<end>"},
                 {"Periods ranges/Timeframe", 0, "Years (1)"},
                 {"Production capacities/Plant", 0, "50,000"},
                 {"Production capacities/Mill", 0, "<none>"},
                 {"Production capacities/Dump", 0, "<unlimited>"},
                 {"Production capacities/Mills", 0, "<unlimited>"},
                 {"Economic Value/Mill", 1, "ev2"},
                 {"Geometric constraint (m)/MW", 0, "<none>"},
                 {"Geometric constraint (m)/VR", 0, "<unlimited>"},
                 {"Surface mining limits/Force mining", 0, "<none>"},
                 {"Average Plant - AU/Minimum", 0, "<unconstrained>"},
                 {"Average Plant - AU/Maximum", 0, "<unconstrained>"},
                 {"Sum Dump - ZN_T/Maximum", 2, "<unconstrained>"}};
    for (const auto& c : cases)
        EXPECT_EQ(t.cell(c.row, c.leaf).data().toString(), c.shown) << c.leaf.toStdString();
    // In Qt's flags 32 is enabled, 33 adds selectable, and 35 adds editable as well. A read-only
    // table drops even enabled and returns 0.
    EXPECT_EQ(int(t.model->flags(t.cell(0, "Surface mining limits/Force mining"))), 32);
    EXPECT_EQ(int(t.model->flags(t.cell(0, "Periods ranges/From"))), 33);
    EXPECT_EQ(int(t.model->flags(t.cell(0, "Production capacities/Plant"))), 35);
    t.model->setReadOnly(true);
    EXPECT_EQ(int(t.model->flags(t.cell(0, "Production capacities/Plant"))), 0);
}

TEST_F(PeriodTableTest, ToolTipsNameTheRangeTheyHoldFor)
{
    Table t(s);
    // Row 1, column To: ending the second range at 3 gives the ranges 1-2, 3-3 and 4 to the end,
    // one for each phrase.
    s->getRanges()->setData(1, 1, 3);  // 3-3
    const auto tip = [&](int row) {
        QString text = t.cell(row, "Production capacities/Plant").data(Qt::ToolTipRole).toString();
        return text.remove("<html><body><p>").remove("</p></body><html>");
    };
    // Asked for row 0 only, because the same help text is expected in all three rows, which differ
    // just in the range phrase.
    const QString help = s->productionToolTip(0, false, fx.plant);
    MessageBar* bar = MessageBar::instance();
    EXPECT_EQ(tip(0), bar->textFor("tableProduction", "allowedFrom2To").arg(help, "1", "2"));
    EXPECT_EQ(tip(1), bar->textFor("tableProduction", "allowedFrom2From").arg(help, "3"));
    EXPECT_EQ(tip(2), bar->textFor("tableProduction", "allowedFrom2End").arg(help, "4"));
}

TEST_F(PeriodTableTest, WritesReachEachBackEndAndTheFile)
{
    Table t(s);
    struct Case {
        QString leaf;
        int row;
        QVariant value;
        // Handed what savedScenario() returns, not the live scenario, so a value that never
        // reaches the save fails.
        std::function<void(const std::shared_ptr<oldb::IScenario>&)> check;
    };
    // Settings are found by the start of their range, and the first write moves the end of row 0
    // from 2 to 1. The starts are therefore read from the saved scenario at the time of the check,
    // not remembered from before.
    const auto at = [](const std::shared_ptr<oldb::IScenario>& f, int row) { return f->getPeriodFroms().at(size_t(row)); };
    const Case cases[] = {
        {"Periods ranges/To", 0, 1, [&](auto f) { EXPECT_EQ(f->getPeriodSettings(at(f, 0)).to, 1u); }},
        {"Periods ranges/Timeframe", 1, 0.25, [&](auto f) { EXPECT_EQ(f->getPeriodSettings(at(f, 1)).timeframe, 0.25); }},
        {"Production capacities/Mill", 1, 7000.0,
         [&](auto f) { EXPECT_EQ(f->getProduction({at(f, 1), RouteType::DESTINATION, fx.mill}), 7000.0); }},
        {"Production capacities/Mills", 2, 9000.0,
         [&](auto f) { EXPECT_EQ(f->getProduction({at(f, 2), RouteType::GROUP, fx.mills}), 9000.0); }},
        {"Economic Value/Dump", 0, fx.ev1, [&](auto f) { EXPECT_EQ(f->getEconomicId({at(f, 0), fx.dump, fx.model}), fx.ev1); }},
        {"Geometric constraint (m)/MW", 0, 30.0,
         [&](auto f) { EXPECT_EQ(f->getOperationalConstraintSettings({at(f, 0), fx.model}).miningWidth, 30.0); }},
        {"Geometric constraint (m)/VR", 2, 60.0,
         [&](auto f) { EXPECT_EQ(f->getOperationalConstraintSettings({at(f, 2), fx.model}).verticalAdvance, 60.0); }},
        {"Surface mining limits/Restrict mining", 1, fx.topo,
         [&](auto f) { EXPECT_EQ(f->getOperationalConstraintSettings({at(f, 1), fx.model}).restrictMiningId, fx.topo); }},
        {"Average Plant - AU/Minimum", 0, 0.2,
         [&](auto f) {
             EXPECT_EQ(f->getAverageConstraintSettings({at(f, 0), RouteType::DESTINATION, fx.plant, fx.model, fx.au}).averageMin, 0.2);
         }},
        {"Average Mills - CU/Simulation max", 1, 0.9,
         [&](auto f) {
             EXPECT_EQ(f->getAverageConstraintSettings({at(f, 1), RouteType::GROUP, fx.mills, fx.model, fx.cu}).simulationsMax, 0.9);
         }},
        {"Average Plant - AU/Weight", 2, fx.zinc,
         [&](auto f) {
             EXPECT_EQ(f->getAverageConstraintSettings({at(f, 2), RouteType::DESTINATION, fx.plant, fx.model, fx.au}).weightId, fx.zinc);
         }},
        {"Sum Dump - ZN_T/Maximum", 0, 12.5,
         [&](auto f) {
             EXPECT_EQ(f->getSumConstraintSettings({at(f, 0), RouteType::DESTINATION, fx.dump, fx.model, fx.zinc}).averageMax, 12.5);
         }},
    };
    // All the writes come before the one save and the checks after it, so a write that disturbs an
    // earlier one is noticed.
    for (const Case& c : cases) {
        ASSERT_GE(t.column(c.leaf), 0) << c.leaf.toStdString();
        EXPECT_TRUE(t.model->setData(t.cell(c.row, c.leaf), c.value)) << c.leaf.toStdString();
    }
    auto file = savedScenario(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf.toStdString());
        c.check(file);
    }
    // A write under the display role and one of an empty QVariant are both refused, and the
    // capacity read afterwards is still the 50,000 it was loaded with.
    EXPECT_FALSE(t.model->setData(t.cell(0, "Production capacities/Plant"), 1.0, Qt::DisplayRole));
    EXPECT_FALSE(t.model->setData(t.cell(0, "Production capacities/Plant"), QVariant()));
    EXPECT_EQ(capacity(fx.open, 0, RouteType::DESTINATION, fx.plant), 50000.0);
}

TEST_F(PeriodTableTest, ATimeframeOfZeroIsTheCustomMarkerAndFramed)
{
    Table t(s);
    for (const QVariant& value : {QVariant(0.0), QVariant(QStringLiteral("weeks"))}) {
        // Back to a valid 1 before each value, so that the -1 must come from the write under test
        // and not from the pass before.
        ASSERT_TRUE(t.model->setData(t.cell(1, "Periods ranges/Timeframe"), 1.0));
        ASSERT_TRUE(t.model->setData(t.cell(1, "Periods ranges/Timeframe"), value));
        EXPECT_EQ(period(fx.open, 1).timeframe, -1.0);
        // The stored marker shows as an empty cell, and the Valid role answering false is what the
        // red frame is painted from.
        EXPECT_EQ(t.cell(1, "Periods ranges/Timeframe").data().toString(), "");
        EXPECT_FALSE(t.cell(1, "Periods ranges/Timeframe").data(TableRoles::Valid).toBool());
    }
}

TEST_F(PeriodTableTest, EditorsOnUnsetValuesOpenEmptyAndCloseUnchangedWithoutWriting)
{
    Table t(s);
    t.guarded.page.show();
    QWidget* parent = t.guarded.view->viewport();
    s->getOperational(fx.model)->setValue(ConstraintsOperational::MiningWidth, 0, -kInf);
    const struct {
        QString leaf;
        std::function<double()> stored;
        // The infinity the column falls back to: minus for the lower bounds and the mill's
        // capacity, plus for the upper ones. Emptying an editor therefore cannot write one fixed
        // value for all columns.
        double unset;
    } cases[] = {
        {"Production capacities/Mill", [&] { return capacity(fx.open, 0, RouteType::DESTINATION, fx.mill); }, -kInf},
        {"Production capacities/Dump", [&] { return capacity(fx.open, 0, RouteType::DESTINATION, fx.dump); }, kInf},
        {"Production capacities/Mills", [&] { return capacity(fx.open, 0, RouteType::GROUP, fx.mills); }, kInf},
        {"Geometric constraint (m)/MW", [&] { return operational(0).miningWidth; }, -kInf},
        {"Geometric constraint (m)/VR", [&] { return operational(0).verticalAdvance; }, kInf},
        {"Average Plant - AU/Minimum", [&] { return s->averageMinimum(0, 0, fx.plant, fx.model, fx.au, false); }, -kInf},
        {"Sum Dump - ZN_T/Maximum", [&] { return s->sumMaximum(0, 0, fx.dump, fx.model, fx.zinc, false); }, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf.toStdString());
        const QModelIndex cell = t.cell(0, c.leaf);
        std::unique_ptr<QWidget> editor(t.delegate->createEditor(parent, QStyleOptionViewItem(), cell));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(edit);
        t.delegate->setEditorData(edit, cell);
        EXPECT_EQ(edit->text(), "");
        // The editor opened on an empty text instead of the unset word. Committing it unchanged
        // has to leave the infinity in place and write neither 0 nor a word.
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(c.stored(), c.unset);
        // The separator is accepted on input, but the reopened editor shows the plain 1250.
        edit->setText("1,250");
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(c.stored(), 1250.0);
        // Opened again on the value, emptied and closed: unset again.
        t.delegate->setEditorData(edit, cell);
        EXPECT_EQ(edit->text(), "1250");
        edit->setText("");
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(c.stored(), c.unset) << "an emptied editor unsets";
    }
    // An economic cell closed where its list opened keeps its field.
    const QModelIndex economic = t.cell(0, "Economic Value/Mill");
    std::unique_ptr<QWidget> list(t.delegate->createEditor(parent, QStyleOptionViewItem(), economic));
    auto* box = qobject_cast<ComboBoxEconomicValue*>(list.get());
    ASSERT_TRUE(box);
    t.delegate->setEditorData(box, economic);
    EXPECT_EQ(box->currentText(), "ev2");
    // The box still stands on ev2, where setEditorData() put it, so this commit has nothing to
    // change; the EV10 chosen next does.
    t.delegate->setModelData(box, t.model, economic);
    EXPECT_EQ(economicId(fx.open, 0, fx.mill), fx.ev2);
    box->setCurrentIndex(box->findText("EV10"));
    t.delegate->setModelData(box, t.model, economic);
    EXPECT_EQ(economicId(fx.open, 0, fx.mill), fx.ev10);
    // From and the surfaces open nothing here.
    EXPECT_EQ(t.delegate->createEditor(parent, QStyleOptionViewItem(), t.cell(0, "Periods ranges/From")), nullptr);
    EXPECT_EQ(t.delegate->createEditor(parent, QStyleOptionViewItem(), t.cell(0, "Surface mining limits/Force mining")),
              nullptr);
}

TEST_F(PeriodTableTest, ATimeframeChoiceIsWrittenAtOnce)
{
    Table t(s);
    t.guarded.page.show();
    const QModelIndex cell = t.cell(2, "Periods ranges/Timeframe");
    std::unique_ptr<QWidget> editor(t.delegate->createEditor(t.guarded.view->viewport(), QStyleOptionViewItem(), cell));
    auto* box = qobject_cast<ComboBoxTimeframe*>(editor.get());
    ASSERT_TRUE(box);
    t.delegate->setEditorData(box, cell);
    EXPECT_EQ(box->currentText(), "Years (1)");
    EXPECT_EQ(period(fx.open, 2).timeframe, 1.0) << "filling writes nothing";
    box->setCurrentIndex(box->findText("Quarters (1/4)"));
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it. No setModelData() follows: the delegate writes on the signal.
    emit box->activated(box->currentIndex());
    EXPECT_EQ(period(fx.open, 2).timeframe, 0.25);
}

TEST_F(PeriodTableTest, ALockedScenarioKeepsItsValuesAndOpensNoEditor)
{
    SharedScenario locked = loaded(fx.locked);
    Table t(locked);
    const QModelIndex cell = t.cell(0, "Production capacities/Plant");
    // The flags are those of an unlocked cell, so they do not show the lock; setData() and
    // createEditor() have to refuse on their own.
    EXPECT_EQ(int(t.model->flags(cell)), 35) << "the guard takes over the edit";
    EXPECT_FALSE(t.model->setData(cell, 1.0));
    EXPECT_EQ(capacity(fx.locked, 0, RouteType::DESTINATION, fx.plant), 50000.0);
    EXPECT_EQ(t.delegate->createEditor(t.guarded.view->viewport(), QStyleOptionViewItem(), cell), nullptr);
}

// ---------------------------------------------------------------- mended faults

namespace {

// Adds nothing to the fixture; it gathers the tests below under a suite name of their own.
class PeriodTableRegression : public PeriodTableTest {};

}  // namespace

TEST_F(PeriodTableRegression, AListEditorOnAnUnsetCellWritesTheFirstEntryLeftAsItOpened)
{
    // A new dump has no economic value, and its weight of an average none either.
    const Id waste = oldb::createDestination(project_database(), "Waste", oldb::DestinationType::DUMP);
    stored(fx.open)->attachDestination(waste);
    Table t(s);
    t.guarded.page.show();
    QWidget* parent = t.guarded.view->viewport();
    const struct {
        QString leaf;
        std::function<Id()> stored;
    } cases[] = {
        {"Economic Value/Waste", [&] { return economicId(fx.open, 0, waste); }},
        {"Average Plant - AU/Weight", [&] { return s->averageWeightVariable(0, 0, fx.plant, fx.model, fx.au); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf.toStdString());
        const QModelIndex cell = t.cell(0, c.leaf);
        ASSERT_TRUE(cell.isValid());
        ASSERT_EQ(c.stored(), Id(0));
        std::unique_ptr<QWidget> editor(t.delegate->createEditor(parent, QStyleOptionViewItem(), cell));
        auto* box = qobject_cast<ComboBoxEconomicValue*>(editor.get());
        ASSERT_TRUE(box);
        t.delegate->setEditorData(box, cell);
        // The box has no entry for "nothing chosen", so it stands on entry 0. Looking for a
        // changed index alone would drop the commit below, as the index is 0 before and after.
        ASSERT_EQ(box->currentIndex(), 0) << "an unset cell opens on the first entry";
        // Chosen as it stands (Return, or a click on the entry already shown): committed.
        t.delegate->setModelData(box, t.model, cell);
        // The data of an entry holds the id that is stored, its text is what the cell shows.
        EXPECT_EQ(c.stored(), box->itemData(0).toUInt());
        EXPECT_EQ(cell.data().toString(), box->itemText(0));
        // Opened again on that value and left: nothing changes.
        t.delegate->setEditorData(box, cell);
        t.delegate->setModelData(box, t.model, cell);
        EXPECT_EQ(c.stored(), box->itemData(0).toUInt());
    }
}

TEST_F(PeriodTableRegression, ACustomTimeframeTypedAndLeftWithoutReturnIsWritten)
{
    Table t(s);
    t.guarded.page.show();
    const QModelIndex cell = t.cell(1, "Periods ranges/Timeframe");
    // Gives null when the delegate returns no timeframe box, which the callers assert on before
    // use. The box is filled before it is handed out, as a view does when it opens an editor.
    const auto openEditor = [&] {
        auto* box = qobject_cast<ComboBoxTimeframe*>(
            t.delegate->createEditor(t.guarded.view->viewport(), QStyleOptionViewItem(), cell));
        if (box)
            t.delegate->setEditorData(box, cell);
        return std::unique_ptr<ComboBoxTimeframe>(box);
    };
    const struct {
        const char* name;
        QVariant before;  ///< the cell's value when the editor opens
    } cases[] = {{"an unset timeframe", 0.0}, {"a custom timeframe", 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.model->setData(cell, c.before));
        std::unique_ptr<ComboBoxTimeframe> box = openEditor();
        ASSERT_TRUE(box);
        // The custom entry is the last one, whatever number of presets stands before it.
        ASSERT_EQ(box->currentIndex(), box->count() - 1) << "the editor opens on its custom entry";
        // The years typed, the editor left by Tab or a click elsewhere (no Return).
        box->setEditText("3.5");
        // Without Return there is no activated() signal to write on, so setModelData() has to take
        // the typed text itself: 3.5 replaces the marker -1 in the first case and 2 in the second.
        t.delegate->setModelData(box.get(), t.model, cell);
        EXPECT_EQ(period(fx.open, 1).timeframe, 3.5);
    }
    // Reopened on a custom value and left alone: the value stays as stored, not as the
    // six decimals the cell shows.
    ASSERT_TRUE(t.model->setData(cell, QStringLiteral("0.0833333333")));
    std::unique_ptr<ComboBoxTimeframe> box = openEditor();
    ASSERT_TRUE(box);
    // The cell shows 0.083333 for 0.0833333333, so writing that text back would cut the stored
    // value. The exact comparison below notices it.
    t.delegate->setModelData(box.get(), t.model, cell);
    EXPECT_EQ(period(fx.open, 1).timeframe, 0.0833333333);
}

TEST_F(PeriodTableRegression, NumbersInExponentFormReopenAndAreStoredAsThemselves)
{
    Table t(s);
    t.guarded.page.show();
    QWidget* parent = t.guarded.view->viewport();
    const QString leaf = "Average Plant - AU/Maximum";
    const QModelIndex cell = t.cell(0, leaf);
    const auto storedMaximum = [&] { return s->averageMaximum(0, 0, fx.plant, fx.model, fx.au, false); };

    // Shown, reopened in the editor and closed: the same number, nothing written.
    for (double value : {1e-7, 5e-05, 2.5e-05, 0.0001, 1234567.891, 1e15}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(t.model->setData(cell, value));
        std::unique_ptr<QWidget> editor(t.delegate->createEditor(parent, QStyleOptionViewItem(), cell));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(edit);
        t.delegate->setEditorData(edit, cell);
        // To be read back without loss, the text needs as many digits as the value has: with six
        // decimals 1e-7 would become 0, and with six significant digits 1234567.891 would become
        // 1234570.
        EXPECT_EQ(edit->text().toDouble(), value) << edit->text().toStdString() << " for " << cell.data().toString().toStdString();
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(storedMaximum(), value);
    }

    // Typed or pasted: the number the text says, in the C form or the locale's.
    const struct {
        const char* text;
        double stored;
    } typed[] = {{"5e-3", 0.005}, {"2.5E-05", 2.5e-05}, {"1,234.5", 1234.5}, {"-1.5e3", -1500.0}};
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text);
        // 7 is none of the expected values, so a refused or lost write cannot pass for a success.
        // It is set again before the typed round for the same reason.
        ASSERT_TRUE(t.model->setData(cell, 7.0));
        // Stands for pasting: the text is normalised first and then written to the model without
        // an editor.
        EXPECT_TRUE(t.model->setData(cell, normalizeNumberText(c.text)));
        EXPECT_EQ(storedMaximum(), c.stored) << "pasted";
        ASSERT_TRUE(t.model->setData(cell, 7.0));
        std::unique_ptr<QWidget> editor(t.delegate->createEditor(parent, QStyleOptionViewItem(), cell));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        t.delegate->setEditorData(edit, cell);
        edit->setText(c.text);
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(storedMaximum(), c.stored) << "typed";
    }

    // Where "." groups thousands, the editor opens on the plain form and reads it so:
    // "0.375" typed beside a shown "0,125" is 0.375, not 375.
    const oltest::DefaultLocale scope(QLocale(QLocale::German, QLocale::Germany));
    // Point and comma both have to work: a lone point is a decimal one here, and with both
    // present, as in 2.500,375, the point groups and the comma is decimal. The values are exact
    // binary fractions, so they can be compared directly.
    const struct {
        const char* text;
        double stored;
    } german[] = {{"0.375", 0.375}, {"0,375", 0.375}, {"2500.375", 2500.375}, {"2.500,375", 2500.375}};
    for (const auto& c : german) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(t.model->setData(cell, 0.125));
        std::unique_ptr<QWidget> editor(t.delegate->createEditor(parent, QStyleOptionViewItem(), cell));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(edit);
        t.delegate->setEditorData(edit, cell);
        EXPECT_EQ(edit->text(), "0.125");
        edit->setText(c.text);
        t.delegate->setModelData(edit, t.model, cell);
        EXPECT_EQ(storedMaximum(), c.stored);
    }
}

TEST_F(PeriodTableRegression, WrittenRangeEndsAreReadAsTheirEditorReadsThem)
{
    Table t(s);
    QAbstractItemModelTester tester(t.model);
    const QModelIndex to = t.cell(0, "Periods ranges/To");
    // The first range starts at 1, so its unset end is 1 too, a range of a single period.
    // 4294967294 would still fit an unsigned 32-bit number, so the limit tested there is the last
    // period allowed and not the size of the type.
    const struct {
        const char* name;
        QVariant value;
        // What setData() returns. A word that is no number still counts as written, while a number
        // that cannot be a period is refused.
        bool written;
        oldb::Period stored;  ///< the first range's end afterwards; it ends at 2 before each
    } cases[] = {
        {"a period", QStringLiteral("4"), true, 4},
        {"a period in exponent form", QStringLiteral("4e0"), true, 4},
        {"a word is no number: the unset end", QStringLiteral("<none>"), true, 1},
        {"the unlimited word too", QStringLiteral("<unlimited>"), true, 1},
        {"above the int range", QStringLiteral("99999999999"), false, 2},
        {"above the last period a range may end at", QVariant(4294967294.0), false, 2},
        {"below 0", QStringLiteral("-3"), false, 2},
        {"a fraction", QStringLiteral("2.5"), false, 2},
        {"an infinity", QVariant(kInf), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to 2 each time: a refused write must leave the 2, and the words must move it to 1,
        // so neither result can be left over from the case before.
        ASSERT_TRUE(t.model->setData(to, QStringLiteral("2")));
        ASSERT_EQ(period(fx.open, 0).to, 2u);
        EXPECT_EQ(t.model->setData(to, c.value), c.written);
        EXPECT_EQ(period(fx.open, 0).to, c.stored);
    }
}

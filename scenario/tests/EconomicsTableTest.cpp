// The economic values table and its delegate over the parameter-tables project: the
// columns with and without Timeframe and Description, the economic cells, the period
// range cells, the editors, and what a locked scenario allows.

#include "scenario/EconomicsDelegate.h"
#include "scenario/EconomicsModel.h"

#include "common/ComboBoxEconomicValue.h"
#include "data/ComboBoxTimeframe.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using fixtures::kInf;
using oldb::Id;
using periodtest::headerLeaves;
using periodtest::rowTexts;

namespace {

// The position in this list is the column number in the full layout: four range columns at 0 to 3,
// then the destinations at 4 to 6. Tests cut it with mid(), so the order has to match the model.
const QStringList kAllColumns{"Periods ranges/From",    "Periods ranges/To",      "Periods ranges/Timeframe",
                              "Periods ranges/Description", "Economic Values/Plant", "Economic Values/Mill",
                              "Economic Values/Dump"};

// Fetches the expected help from the message bar itself, so a reworded help text does not break
// the comparisons.
QString economicHelp(const char* field)
{
    return MessageBar::instance()->textFor("economic", field);
}

// Holds one open scenario, a model over it and Qt's model tester. The tester listens to the model
// for the whole test, so an inconsistent row, column or layout signal is reported even where a
// test does not look for it.
class EconomicsTableTest : public periodtest::PeriodTablesTest {
protected:
    // The model gets no parent here and so stands outside a guarded view. Its economic cells are
    // editable all the same, because the scenario is open; the locked case further down behaves
    // differently.
    EconomicsTableTest() : s(loaded(fx.open)), model(nullptr, s), tester(&model) {}

    QModelIndex cell(int row, int column) const { return model.index(row, column); }
    /// Column of a destination in the full layout.
    static int columnOf(int destination) { return 4 + destination; }

    // Declaration order matters: members are built from top to bottom, the model needs the
    // scenario and the tester needs the model. They are destroyed in reverse, so the tester goes
    // before the model it watches.
    SharedScenario s;
    EconomicsModel model;
    QAbstractItemModelTester tester;
};

}  // namespace

TEST_F(EconomicsTableTest, ColumnsWithAndWithoutTimeframeAndDescription)
{
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(headerLeaves(&model), kAllColumns);
    EXPECT_EQ(model.data(cell(1, 5), TableRoles::HorizontalHeaderModel),
              model.data(QModelIndex(), TableRoles::HorizontalHeaderModel))
        << "every index gives the header model";
    // The two lookups complement each other: a destination column gives -1 as range column, a
    // range column gives 0 as destination. Column 5, for example, yields -1 and fx.mill.
    const int ranges[] = {0, 1, 2, 3, -1, -1, -1};
    const Id destinations[] = {0, 0, 0, 0, fx.plant, fx.mill, fx.dump};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(model.rangeColumnAt(column), ranges[column]) << column;
        EXPECT_EQ(model.destinationAt(column), destinations[column]) << column;
    }
    // Past the last column both lookups return 0, which is also the answer for column 0. A caller
    // has to check the column count first, since the result alone does not tell From from an index
    // out of range.
    EXPECT_EQ(model.rangeColumnAt(7), 0);
    EXPECT_EQ(model.destinationAt(7), 0u);
    EXPECT_EQ(rowTexts(model, 0), (QStringList{"1", "2", "Years (1)", "", "EV1", "ev2", "EV10"}));
    EXPECT_EQ(rowTexts(model, 2), (QStringList{"6", "<end>", "Years (1)", "", "EV1", "ev2", "EV10"}));
    EXPECT_EQ(model.data(cell(0, 5), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // With both flags off the destinations move from columns 4 to 6 down to 2 to 4, so columnOf()
    // does not fit this layout.
    model.updateProductionTable(false, false);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(headerLeaves(&model), (QStringList{"Periods ranges/From", "Periods ranges/To", "Economic Values/Plant",
                                                 "Economic Values/Mill", "Economic Values/Dump"}));
    EXPECT_EQ(rowTexts(model, 1), (QStringList{"3", "5", "EV1", "ev2", "EV10"}));

    // A structural change rebuilds the full layout.
    s->getRanges()->setData(3, 0, QStringLiteral("first years"));
    EXPECT_EQ(headerLeaves(&model), kAllColumns);
    // The ranges were written at (3, 0) and are read here at row 0, column 3: in the ranges model
    // a field is a row and a period range a column, the other way round from this table.
    EXPECT_EQ(model.index(0, 3).data().toString(), "first years");

    // Hides the two columns again so that the removal has something to bring back. The six names
    // expected afterwards prove both effects at once: Timeframe and Description have returned, and
    // the last destination has gone.
    model.updateProductionTable(false, false);
    s->removeDestination(fx.dump);
    EXPECT_EQ(headerLeaves(&model), kAllColumns.mid(0, 6)) << "a destination gone is a column gone";

    // Without destinations only the range columns; without a stored range the one shown.
    EconomicsModel fresh(nullptr, loaded(fx.fresh));
    EXPECT_EQ(fresh.columnCount(), 4);
    EXPECT_EQ(fresh.rowCount(), 1);
}

TEST_F(EconomicsTableTest, EconomicCellsShowTheFieldAndStoreOnlyFieldsOfTheScenario)
{
    const QModelIndex plant = cell(1, columnOf(0));
    EXPECT_EQ(plant.data(TableRoles::Valid), QVariant(true));
    EXPECT_EQ(plant.data(Qt::ToolTipRole).toString(), economicHelp("economic"));
    // 35 is selectable (1) + editable (2) + enabled (32); the 33 used for read-only cells is the
    // same without editable.
    EXPECT_EQ(model.flags(plant), Qt::ItemFlags(35));

    // One field used twice in a range: both cells are framed and say why.
    ASSERT_TRUE(model.setData(plant, QVariant::fromValue<uint>(fx.ev10)));
    EXPECT_EQ(economicId(fx.open, 1, fx.plant), fx.ev10);
    // Row 1 already had EV10 under Dump, so writing it under Plant makes the pair. Only Plant was
    // edited, yet Dump turns invalid too: validity depends on the whole row and not on the cell
    // alone.
    for (int column : {columnOf(0), columnOf(2)}) {
        EXPECT_EQ(cell(1, column).data().toString(), "EV10");
        EXPECT_EQ(cell(1, column).data(TableRoles::Valid), QVariant(false)) << column;
        EXPECT_EQ(cell(1, column).data(Qt::ToolTipRole).toString(), economicHelp("invalidEconomic"));
    }
    EXPECT_EQ(cell(0, columnOf(0)).data(TableRoles::Valid), QVariant(true)) << "other ranges are not touched";

    struct Case {
        const char* name;
        QVariant value;
        Id stored;
    };
    // An id is accepted when the scenario has such a field, whatever its type, which is why fx.au
    // is stored. A value that gives no known id is not refused: it is stored as 0, meaning no
    // field, and setData still returns true.
    const Case cases[] = {
        {"a field of the scenario", QVariant::fromValue<uint>(fx.ev2), fx.ev2},
        {"an id as text", QString::number(fx.ev1), fx.ev1},
        {"an unknown id", QVariant::fromValue<uint>(987654), 0},
        {"the unset id", QVariant::fromValue<uint>(0xFFFFFFFFu), 0},
        {"a field of another type", QVariant::fromValue<uint>(fx.au), fx.au},
        {"an empty text", QString(), 0},
        {"a text that is no id", QStringLiteral("EV1"), 0},
    };
    for (const Case& c : cases) {
        // Starts from EV1 again, because several cases in a row expect 0 and would otherwise pass
        // on what the case before them left behind.
        ASSERT_TRUE(model.setData(plant, QVariant::fromValue<uint>(fx.ev1)));
        EXPECT_TRUE(model.setData(plant, c.value)) << c.name;
        EXPECT_EQ(economicId(fx.open, 1, fx.plant), c.stored) << c.name;
    }
    // The last case of the loop left 0 in the cell, and the checks from here to the next write
    // build on that.
    EXPECT_EQ(plant.data().toString(), "<none>");
    EXPECT_EQ(plant.data(TableRoles::Valid), QVariant(false)) << "a cell without a field is invalid";

    // Another role writes nothing and says so.
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    EXPECT_FALSE(model.setData(plant, QVariant::fromValue<uint>(fx.ev2), Qt::DisplayRole));
    // Still the 0 from the loop and not fx.ev2, so the refused write left the cell alone.
    EXPECT_EQ(economicId(fx.open, 1, fx.plant), 0u);
    // layoutChanged comes even though nothing was written, so a listener must not take the signal
    // as proof of a new value.
    EXPECT_EQ(layouts.count(), 1);

    // Writes a real field first, so that the read from the saved scenario cannot be satisfied by
    // an empty cell. The record is found by the value from() gives for the range, not by its row
    // number.
    ASSERT_TRUE(model.setData(plant, QVariant::fromValue<uint>(fx.ev1)));
    EXPECT_EQ(savedScenario(s)->getEconomicId({from(fx.open, 1), fx.plant, fx.model}), fx.ev1) << "in the file";
}

TEST_F(EconomicsTableTest, TimeframeCellsStoreYearsOrTheCustomMarker)
{
    const QModelIndex timeframe = cell(1, 2);
    struct Case {
        const char* name;
        QVariant value;
        double stored;
        const char* shown;
        bool valid;
    };
    // -1 is the stored marker for "Custom". Zero, NaN, infinity and text that is no number all end
    // there, and the cell becomes invalid although setData returns true. A usable number without a
    // preset, such as 2.5, is kept and shown with six decimals.
    const Case cases[] = {
        {"a preset's data", QStringLiteral("1"), 1.0, "Years (1)", true},
        {"a preset's number", 10.0, 10.0, "Decades (10)", true},
        {"a custom number", QStringLiteral("2.5"), 2.5, "2.500000", true},
        {"zero", 0.0, -1.0, "Custom", false},
        {"a text that is no number", QStringLiteral("Custom"), -1.0, "Custom", false},
        {"NaN", std::nan(""), -1.0, "Custom", false},
        {"infinity", kInf, -1.0, "Custom", false},
        {"infinity as text", QStringLiteral("inf"), -1.0, "Custom", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a valid 3.0 back before each case, so a -1 found afterwards was written by this
        // case and not by the one before.
        ASSERT_TRUE(model.setData(timeframe, 3.0));
        EXPECT_TRUE(model.setData(timeframe, c.value));
        EXPECT_EQ(period(fx.open, 1).timeframe, c.stored);
        EXPECT_EQ(timeframe.data().toString(), c.shown);
        EXPECT_EQ(timeframe.data(TableRoles::Valid), QVariant(c.valid));
    }

    // To and Description go to the ranges as they are; From is never written.
    EXPECT_TRUE(model.setData(cell(0, 1), QStringLiteral("1")));
    // Range 0 now covers period 1 only, down from 1 to 2, which also moves the start of the next
    // range.
    EXPECT_EQ(period(fx.open, 0).to, 1u);
    EXPECT_TRUE(model.setData(cell(1, 0), QStringLiteral("9")));
    // Neither the 9 just written nor the 3 of the original table: range 0 now ends at 1, so range
    // 1 starts at 1 + 1 = 2. From follows from the preceding To, and setData returns true although
    // it ignores the value.
    EXPECT_EQ(cell(1, 0).data().toString(), "2");
    EXPECT_TRUE(model.setData(cell(2, 3), QStringLiteral("open pit")));
    EXPECT_EQ(period(fx.open, 2).description, "open pit");
    EXPECT_EQ(model.flags(cell(0, 0)), Qt::ItemFlags(33));
    EXPECT_EQ(model.flags(cell(0, 1)), Qt::ItemFlags(35));
}

TEST_F(EconomicsTableTest, RangeToolTipsBecomeTheTablesHelp)
{
    // The tool tip has to be read before the last check, since it is this request that puts the
    // help text under the table's name in the message bar.
    const QString rich = cell(2, 2).data(Qt::ToolTipRole).toString();
    const QString help = MessageBar::instance()->textFor("periodRange", "timeframe");
    EXPECT_EQ(rich, "<html><body><p>" + help + "</p></body><html>");
    EXPECT_EQ(MessageBar::instance()->tooltipText("tableProduction"), help);
}

TEST_F(EconomicsTableTest, EditorsOpenOnTheCellAndWriteBack)
{
    // The delegate is not installed in the view. The test calls createEditor, setEditorData and
    // setModelData itself, in the order a view would, and uses the viewport only as parent of the
    // editors.
    periodtest::GuardedView holder(s);
    holder.view->setModel(&model);
    EconomicsDelegate delegate(&model, nullptr);
    // Row 2 shows <end> as its To value. The delegate is told this marker, and the editor on that
    // cell opens empty instead of offering the marker as text to edit.
    delegate.setMarkerTexts(QString(), "<end>");
    QSignalSpy addNew(&delegate, &EconomicsDelegate::addNewRequest);
    QWidget* viewport = holder.view->viewport();
    QStyleOptionViewItem option;

    // To: the open end opens empty; a number as it is; the red mark while invalid.
    {
        // The editor has the viewport as parent, but the unique_ptr deletes it at the end of the
        // block, while the viewport still exists. A deleted QWidget leaves its parent's child
        // list, so it is not freed twice.
        std::unique_ptr<QWidget> editor(delegate.createEditor(viewport, option, cell(2, 1)));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(edit);
        delegate.setEditorData(edit, cell(2, 1));
        EXPECT_EQ(edit->text(), "");
        // Neither text is committed: the mark follows the text while it is typed, on for 0 and off
        // again for 12.
        edit->setText("0");
        EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
        edit->setText("12");
        EXPECT_EQ(edit->styleSheet(), "");
        delegate.setEditorData(edit, cell(1, 1));
        EXPECT_EQ(edit->text(), "5");
    }
    // Timeframe: the preset shown is current; a choice is written at once.
    {
        std::unique_ptr<QWidget> editor(delegate.createEditor(viewport, option, cell(0, 2)));
        auto* box = qobject_cast<ComboBoxTimeframe*>(editor.get());
        ASSERT_TRUE(box);
        delegate.setEditorData(box, cell(0, 2));
        EXPECT_EQ(box->currentText(), "Years (1)");
        box->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, so setCurrentIndex alone does not
        // count as one. Emitting it by hand stores 0.25 without a call to setModelData.
        emit box->activated(2);
        EXPECT_EQ(period(fx.open, 0).timeframe, 0.25);
        ComboBoxTimeframe::setCustomText(box, "4.5");
        delegate.setModelData(box, &model, cell(0, 2));
        EXPECT_EQ(period(fx.open, 0).timeframe, 4.5);
        box->blockSignals(true);  // the editor's own commit on leaving is not part of this case
    }
    // Economic value: the stored field is current, also when it is the list's first.
    {
        std::unique_ptr<QWidget> editor(delegate.createEditor(viewport, option, cell(0, columnOf(0))));
        auto* box = qobject_cast<ComboBoxEconomicValue*>(editor.get());
        ASSERT_TRUE(box);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // The economic fields come first, then two fixed entries, with "Add New" last; this is why
        // count() - 1 selects it below. AU is not offered, although setData accepts its id.
        EXPECT_EQ(items, (QStringList{"EV1", "ev2", "EV10", "<none>", "Add New"}));
        delegate.setEditorData(box, cell(0, columnOf(0)));
        EXPECT_EQ(box->currentText(), "EV1");
        // EV1 sits at index 0 here, so the write must not mistake the first index for "nothing
        // chosen".
        delegate.setModelData(box, &model, cell(0, columnOf(0)));
        EXPECT_EQ(economicId(fx.open, 0, fx.plant), fx.ev1) << "closed without a change";

        // The change of index alone sends the request. The setModelData that follows must not send
        // it again, hence the count of 1 twice, and it stores 0 because "Add New" is no field.
        box->setCurrentIndex(box->count() - 1);
        EXPECT_EQ(addNew.count(), 1) << "Add New asks at once";
        delegate.setModelData(box, &model, cell(0, columnOf(0)));
        EXPECT_EQ(addNew.count(), 1);
        EXPECT_EQ(economicId(fx.open, 0, fx.plant), 0u);
        EXPECT_EQ(cell(0, columnOf(0)).data().toString(), "<none>");
        delegate.setEditorData(box, cell(0, columnOf(0)));
        EXPECT_EQ(box->currentText(), "<none>");
    }
    // Description: the text as it stands.
    {
        ASSERT_TRUE(model.setData(cell(1, 3), QStringLiteral("pushback 2")));
        std::unique_ptr<QWidget> editor(delegate.createEditor(viewport, option, cell(1, 3)));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(edit);
        delegate.setEditorData(edit, cell(1, 3));
        EXPECT_EQ(edit->text(), "pushback 2");
        edit->setText("pushback 3");
        delegate.setModelData(edit, &model, cell(1, 3));
        EXPECT_EQ(period(fx.open, 1).description, "pushback 3");
    }
    delegate.validateLongDouble("0");  // without a sending line edit: nothing
}

TEST_F(EconomicsTableTest, ALockedScenarioIsReadOnlyOrGuardedAndNeverWritten)
{
    SharedScenario locked = loaded(fx.locked);
    // Both values are noted before any attempt to write, to be compared exactly at the end.
    const double timeframe = period(fx.locked, 0).timeframe;
    const Id field = economicId(fx.locked, 0, fx.plant);

    // Without a guard the cells are read-only.
    EconomicsModel bare(nullptr, locked);
    for (int column : {0, 1, 2, 3, 4})
        EXPECT_EQ(bare.flags(bare.index(0, column)), Qt::ItemFlags(33)) << column;

    // Under a guard they stay editable, and the guard stops every edit.
    periodtest::GuardedView holder(locked);
    // The view is the parent, so it deletes the model; setModel alone would not take ownership.
    // The parent also makes the difference to the model above, which has the same locked scenario
    // but no parent and offers no editable cell.
    auto* guarded = new EconomicsModel(holder.view, locked);
    holder.view->setModel(guarded);
    EXPECT_EQ(guarded->flags(guarded->index(0, 0)), Qt::ItemFlags(33));
    for (int column : {1, 2, 3, 4})
        EXPECT_EQ(guarded->flags(guarded->index(0, column)), Qt::ItemFlags(35)) << column;
    EconomicsDelegate delegate(guarded, nullptr);
    QStyleOptionViewItem option;
    // The guard steps in before an editor exists, so nullptr is the expected result here and not a
    // failure to build one.
    for (int column : {1, 2, 4})
        EXPECT_EQ(delegate.createEditor(holder.view->viewport(), option, guarded->index(0, column)), nullptr);
    // A refused write returns false, unlike an unusable value on an open scenario, which returns
    // true and is stored as -1 or 0.
    EXPECT_FALSE(guarded->setData(guarded->index(0, 2), 5.0));
    EXPECT_FALSE(guarded->setData(guarded->index(0, 4), QVariant::fromValue<uint>(fx.ev2)));
    EXPECT_EQ(period(fx.locked, 0).timeframe, timeframe);
    EXPECT_EQ(economicId(fx.locked, 0, fx.plant), field);

    // The open scenario under the same kind of guard is written.
    EconomicsModel open(holder.view, s);
    // The view was set up for the locked scenario, yet this write succeeds: what counts is the
    // scenario of the model. The model lies on the stack with the view as parent, so it must be
    // declared after the holder to be destroyed first.
    EXPECT_TRUE(open.setData(open.index(0, 2), 5.0));
    EXPECT_EQ(period(fx.open, 0).timeframe, 5.0);
}

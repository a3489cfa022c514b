// The production table and its delegate over the parameter-tables project: the columns
// of destinations and groups, what capacity cells show, say and store, their editors,
// copy and paste of blocks of capacities, and what a locked scenario allows.

#include "scenario/ProductionDelegate.h"
#include "scenario/ProductionModel.h"

#include "common/CopyPasteTableView.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>

using fixtures::kInf;
using oldb::Id;
using oldb::RouteType;
using periodtest::headerLeaves;
using periodtest::rowTexts;

namespace {

// Columns of the "open" scenario.
enum Column { From = 0, To = 1, Timeframe = 2, Plant = 3, Mill = 4, Dump = 5, Total = 6, Mills = 7 };

// Looks texts up under the section the table itself uses. Placeholders come back unfilled, so the
// caller completes them with arg(), as maxAllowCol needs the destination name.
QString help(const char* field)
{
    return MessageBar::instance()->textFor("tableProduction", field);
}

// Each test gets its own loaded "open" scenario and a model over it, with Qt's model tester
// attached throughout. Every edit or rebuild a test makes on this model is therefore also watched
// for inconsistent signals and indexes.
class ProductionTableTest : public periodtest::PeriodTablesTest {
protected:
    ProductionTableTest() : s(loaded(fx.open)), model(nullptr, s), tester(&model) {}

    QModelIndex cell(int row, int column) const { return model.index(row, column); }
    // Reads the scenario's stored value instead of asking the model, so an edit that changed only
    // what the table shows would not pass.
    double plant(int row) { return capacity(fx.open, row, RouteType::DESTINATION, fx.plant); }

    // The declaration order matters: s is initialised before the model that takes it, and the
    // model before the tester that attaches to it. Destruction runs in reverse, so the tester goes
    // first.
    SharedScenario s;
    ProductionModel model;
    QAbstractItemModelTester tester;
};

}  // namespace

TEST_F(ProductionTableTest, ColumnsArePeriodRangesThenDestinationsThenGroups)
{
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(headerLeaves(&model),
              (QStringList{"Periods ranges/From", "Periods ranges/To", "Periods ranges/Timeframe",
                           "Production capacities (t)/Plant", "Production capacities (t)/Mill",
                           "Production capacities (t)/Dump", "Production capacities (t)/TOTAL",
                           "Production capacities (t)/Mills"}));
    // Both arrays are indexed by column, and 0 means no id. The range columns have neither a
    // destination nor a group, and no column has both.
    const Id destinations[] = {0, 0, 0, fx.plant, fx.mill, fx.dump, 0, 0};
    const Id groups[] = {0, 0, 0, 0, 0, 0, fx.total, fx.mills};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(model.destinationAt(column), destinations[column]) << column;
        EXPECT_EQ(model.groupAt(column), groups[column]) << column;
    }
    EXPECT_EQ(rowTexts(model, 0),
              (QStringList{"1", "2", "Years (1)", "50,000", "<none>", "<unlimited>", "<unlimited>", "<unlimited>"}));
    EXPECT_EQ(rowTexts(model, 2).mid(0, 2), (QStringList{"6", "<end>"}));

    // A scenario without destinations and groups has the range columns only.
    ProductionModel fresh(nullptr, loaded(fx.fresh));
    EXPECT_EQ(fresh.columnCount(), 3);

    // The count follows the scenario; columns the table has not built yet are inert.
    s->eraseGroup(fx.mills);
    s->addDestination("Spare", oldb::DestinationType::PROCESS);
    // One group went and one destination came, so the total is 8 as before and cannot reveal the
    // change. Only the headers read after updateProductionTable() show that Spare took its place
    // and Mills is gone.
    EXPECT_EQ(model.columnCount(), 8) << "3 + 4 destinations + 1 group";
    model.updateProductionTable();
    EXPECT_EQ(headerLeaves(&model).mid(3),
              (QStringList{"Production capacities (t)/Plant", "Production capacities (t)/Mill",
                           "Production capacities (t)/Dump", "Production capacities (t)/Spare",
                           "Production capacities (t)/TOTAL"}));
}

TEST_F(ProductionTableTest, ToolTipsSayTheRouteAndTheRange)
{
    // Minus infinity is also what the unset Mill holds in this row, yet the two cells expect
    // different help: lowerBlock for the dump, tinyValue for the process.
    stored(fx.open)->setProduction({from(fx.open, 0), RouteType::DESTINATION, fx.dump}, -kInf);
    // Ending the second range at 3 also moves the start of the third, from 6 to 4, which is why
    // the last case expects "4".
    s->getRanges()->setData(1, 1, 3u);  // the second range: period 3 only
    struct Case {
        const char* name;
        int row, column;
        QString help;
        const char* phrase;
        QStringList args;
    };
    const QString plantHelp = help("maxAllowCol").arg("Plant");
    const Case cases[] = {
        {"a process with a capacity", 0, Plant, plantHelp, "allowedFrom2To", {"1", "2"}},
        {"a process without one", 0, Mill, help("tinyValue"), "allowedFrom2To", {"1", "2"}},
        {"a dump below 0", 0, Dump, help("lowerBlock"), "allowedFrom2To", {"1", "2"}},
        {"a group", 0, Total, help("maxAllowTotal"), "allowedFrom2To", {"1", "2"}},
        {"a range of one period", 1, Mills, help("maxAllowTotal"), "allowedFrom2From", {"3"}},
        {"the open last range", 2, Plant, plantHelp, "allowedFrom2End", {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = help(c.phrase);
        // A phrase with one period takes two arguments, one with both ends takes three. Passing
        // them in a single arg() call keeps a percent sign inside the help text from being taken
        // for a placeholder.
        text = c.args.size() == 1 ? text.arg(c.help, c.args[0]) : text.arg(c.help, c.args[0], c.args[1]);
        EXPECT_EQ(cell(c.row, c.column).data(Qt::ToolTipRole).toString(), "<html><body><p>" + text + "</p></body><html>");
        // Has to follow the tooltip read above: that read is expected to leave the same text,
        // without the HTML wrapping, in the message bar.
        EXPECT_EQ(MessageBar::instance()->tooltipText("tableProduction"), text);
    }
    // Spelled out in full because the loop builds its expectations from the same text source as
    // the table and would not notice a wrong wording there.
    EXPECT_EQ(cell(2, Plant).data(Qt::ToolTipRole).toString(),
              "<html><body><p>The maximum production allowed for Plant  on each period between 4 and the end.</p>"
              "</body><html>");
}

TEST_F(ProductionTableTest, CapacitiesAreStoredFromNumbersAndPastedTexts)
{
    struct Case {
        const char* name;
        QVariant value;
        double stored;
    };
    const Case cases[] = {
        {"a number", 2500.5, 2500.5},
        {"a grouped text", QStringLiteral("1,500,000"), 1500000.0},
        {"a plain text", QStringLiteral("1500000.25"), 1500000.25},
        {"unlimited", QStringLiteral("<unlimited>"), kInf},
        {"unlimited as a number", kInf, kInf},
        {"an unset capacity stays unset", QStringLiteral("<none>"), -kInf},
        {"a text that is no number", QStringLiteral("lots"), 0.0},
        {"NaN", std::nan(""), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the cell to a value no case expects, so a case that silently wrote nothing would
        // leave 777 and fail.
        ASSERT_TRUE(model.setData(cell(1, Plant), 777.0));
        EXPECT_TRUE(model.setData(cell(1, Plant), c.value));
        EXPECT_EQ(plant(1), c.stored);
    }
    ASSERT_TRUE(model.setData(cell(1, Plant), 777.0));
    // An invalid QVariant still reports success, so the return value alone does not tell whether
    // anything was stored.
    EXPECT_TRUE(model.setData(cell(1, Plant), QVariant())) << "an empty value";
    EXPECT_EQ(plant(1), 777.0) << "writes nothing";

    // A group column stores under RouteType::GROUP with the group's id, not under a destination.
    EXPECT_TRUE(model.setData(cell(0, Mills), QStringLiteral("90,000")));
    EXPECT_EQ(capacity(fx.open, 0, RouteType::GROUP, fx.mills), 90000.0);
    EXPECT_EQ(cell(0, Mills).data().toString(), "90,000");
    EXPECT_EQ(savedScenario(s)->getProduction({from(fx.open, 0), RouteType::GROUP, fx.mills}), 90000.0)
        << "in the file";

    // Period ranges: To as given, a timeframe never non-finite.
    EXPECT_TRUE(model.setData(cell(0, Timeframe), std::nan("")));
    // NaN becomes -1, the value the table then shows as "Custom".
    EXPECT_EQ(period(fx.open, 0).timeframe, -1.0);
    EXPECT_EQ(cell(0, Timeframe).data().toString(), "Custom");
    EXPECT_TRUE(model.setData(cell(0, Timeframe), QStringLiteral("0.25")));
    EXPECT_EQ(cell(0, Timeframe).data().toString(), "Quarters (1/4)");
    EXPECT_TRUE(model.setData(cell(1, To), QStringLiteral("4")));
    EXPECT_EQ(period(fx.open, 1).to, 4u);
    // Only the role differs from the accepted calls above: setData() defaults to the edit role,
    // and a write under the display role is refused.
    EXPECT_FALSE(model.setData(cell(1, Plant), 5.0, Qt::DisplayRole));
}

TEST_F(ProductionTableTest, CapacityCellsAreNeverFramedAndFlagsFollowTheLock)
{
    // The columns include the unset Mill and the unlimited Dump, so neither infinity counts as
    // invalid. A timeframe of 0 does, as checked next.
    for (int column = Plant; column <= Mills; ++column)
        EXPECT_EQ(cell(0, column).data(TableRoles::Valid), QVariant(true)) << column;
    ASSERT_TRUE(model.setData(cell(1, Timeframe), 0.0));
    EXPECT_EQ(cell(1, Timeframe).data(TableRoles::Valid), QVariant(false));
    EXPECT_EQ(cell(2, To).data(TableRoles::Valid), QVariant(true));

    // Sums of Qt item flags: selectable 1, editable 2, enabled 32. So 33 is a cell that can be
    // selected but not edited, here From, and 35 adds editing.
    const Qt::ItemFlags open[] = {Qt::ItemFlags(33), Qt::ItemFlags(35), Qt::ItemFlags(35), Qt::ItemFlags(35)};
    const int columns[] = {From, To, Timeframe, Total};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.flags(cell(0, columns[i])), open[i]) << columns[i];

    SharedScenario locked = loaded(fx.locked);
    const double before = capacity(fx.locked, 0, RouteType::DESTINATION, fx.plant);
    // No view and no guard surround this model, so the lock shows directly in the flags: every
    // cell checked is 33, To and Timeframe included.
    ProductionModel bare(nullptr, locked);
    for (int column : {From, To, Timeframe, Plant, Mills})
        EXPECT_EQ(bare.flags(bare.index(0, column)), Qt::ItemFlags(33)) << column;

    periodtest::GuardedView holder(locked);
    // The view is the parent and deletes this model. It sits inside the guarded page, and there
    // the cells of the locked scenario keep the editable flag. The refusal comes later: the
    // delegate returns no editor and setData() returns false, leaving the stored capacity as it
    // was.
    auto* guarded = new ProductionModel(holder.view, locked);
    holder.view->setModel(guarded);
    for (int column : {To, Timeframe, Plant, Mills})
        EXPECT_EQ(guarded->flags(guarded->index(0, column)), Qt::ItemFlags(35)) << column;
    ProductionDelegate delegate(guarded, nullptr);
    EXPECT_EQ(delegate.createEditor(holder.view->viewport(), QStyleOptionViewItem(), guarded->index(0, Plant)),
              nullptr);
    EXPECT_FALSE(guarded->setData(guarded->index(0, Plant), 5.0));
    EXPECT_EQ(capacity(fx.locked, 0, RouteType::DESTINATION, fx.plant), before);

    // A column beyond the built ones takes edits but is never selected.
    s->addDestination("Spare", oldb::DestinationType::PROCESS);
    // The model has not been rebuilt since Spare was added, so 3 + 4 destinations + 2 groups gives
    // 9 while only columns 0 to 7 are built. Column 8 has flags 34, editable 2 plus enabled 32
    // without selectable, and shows nothing.
    ASSERT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.flags(cell(0, 8)), Qt::ItemFlags(34));
    EXPECT_EQ(cell(0, 8).data().toString(), "");
}

TEST_F(ProductionTableTest, CapacityEditorsOpenOnTheNumberAndLeaveUnchangedCapacitiesAlone)
{
    periodtest::GuardedView holder(s);
    holder.view->setModel(&model);
    ProductionDelegate delegate(&model, nullptr);
    delegate.setMarkerTexts(QString(), "<end>");
    QStyleOptionViewItem option;
    // Creates and fills an editor as a view would. The caller owns the result, although the
    // viewport is its Qt parent; it must go before the holder, or both would delete it. A wrong or
    // missing editor fails the expectation and yields a null pointer.
    auto editorFor = [&](const QModelIndex& index) {
        auto* edit = qobject_cast<QLineEdit*>(delegate.createEditor(holder.view->viewport(), option, index));
        EXPECT_TRUE(edit);
        if (edit)
            delegate.setEditorData(edit, index);
        return std::unique_ptr<QLineEdit>(edit);
    };

    struct Case {
        const char* name;
        QModelIndex index;
        const char* opens;
    };
    // Editors open on the plain number, "50000" where the cell shows "50,000". Unlimited and the
    // open end open empty, while an unset capacity keeps its marker, which tells it apart from
    // unlimited.
    const Case opening[] = {
        {"a capacity", cell(0, Plant), "50000"},
        {"an unlimited capacity", cell(0, Dump), ""},
        {"an unset capacity", cell(0, Mill), "<none>"},
        {"the open end", cell(2, To), ""},
        {"a To", cell(1, To), "5"},
    };
    for (const Case& c : opening) {
        auto edit = editorFor(c.index);
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(edit->text(), c.opens) << c.name;
    }

    // Unchanged: nothing written, "<none>" stays unset.
    for (int column : {Plant, Mill, Dump}) {
        auto edit = editorFor(cell(0, column));
        const double before = capacity(fx.open, 0, RouteType::DESTINATION, model.destinationAt(column));
        delegate.setModelData(edit.get(), &model, cell(0, column));
        EXPECT_EQ(capacity(fx.open, 0, RouteType::DESTINATION, model.destinationAt(column)), before) << column;
    }
    EXPECT_EQ(cell(0, Mill).data().toString(), "<none>");

    // Typed as a person types: grouping allowed, the red mark while it is no capacity.
    auto edit = editorFor(cell(1, Mill));
    // Selecting everything first makes the typed keys replace the text the editor opened with. Key
    // clicks pass through the line edit's own input handling, which setText() would bypass.
    edit->selectAll();
    QTest::keyClicks(edit.get(), "1,500,000");
    EXPECT_EQ(edit->text(), "1,500,000");
    EXPECT_EQ(edit->styleSheet(), "");
    delegate.setModelData(edit.get(), &model, cell(1, Mill));
    EXPECT_EQ(capacity(fx.open, 1, RouteType::DESTINATION, fx.mill), 1500000.0);
    // The error style only marks the text: committing the editor still stores 0.
    edit->setText("0");
    EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
    delegate.setModelData(edit.get(), &model, cell(1, Mill));
    EXPECT_EQ(capacity(fx.open, 1, RouteType::DESTINATION, fx.mill), 0.0);

    // Emptied: unlimited, which reopens empty.
    edit->setText("");
    delegate.setModelData(edit.get(), &model, cell(1, Mill));
    EXPECT_EQ(capacity(fx.open, 1, RouteType::DESTINATION, fx.mill), kInf);
    EXPECT_EQ(cell(1, Mill).data().toString(), "<unlimited>");
    EXPECT_EQ(editorFor(cell(1, Mill))->text(), "");
}

TEST_F(ProductionTableTest, ABlockOfCapacitiesCopiedAndPastedStoresTheSameValues)
{
    CopyPasteTableView view;
    view.setModel(&model);
    view.resize(900, 200);
    // Together with row 0's own 50,000, these edits put a number, an unlimited and an unset
    // capacity into the copied block.
    ASSERT_TRUE(model.setData(cell(0, Mill), 20000.0));
    ASSERT_TRUE(model.setData(cell(1, Mill), QStringLiteral("<unlimited>")));
    ASSERT_TRUE(model.setData(cell(1, Plant), -kInf));
    // Rows 0 and 1 of Plant, Mill and Dump.
    view.selectionModel()->select(QItemSelection(cell(0, Plant), cell(1, Dump)), QItemSelectionModel::ClearAndSelect);
    view.copySelection();
    // The clipboard carries the displayed texts, tabs between columns and a newline between rows,
    // so pasting has to read grouped numbers and both markers back into values.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "50,000\t20,000\t<unlimited>\n<none>\t<unlimited>\t<unlimited>");

    // Into rows 1 and 2.
    view.setCurrentIndex(cell(1, Plant));
    view.pasteClipboard();
    const double expected[2][3] = {{50000.0, 20000.0, kInf}, {-kInf, kInf, kInf}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(capacity(fx.open, row + 1, RouteType::DESTINATION, model.destinationAt(Plant + column)),
                      expected[row][column])
                << row << "," << column;
    EXPECT_EQ(rowTexts(model, 2).mid(Plant, 3), (QStringList{"<none>", "<unlimited>", "<unlimited>"}));
}

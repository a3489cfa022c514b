// The average and sum constraint tables and their delegates over the parameter-tables
// project: their columns, what each cell shows, says and stores (read back from the
// file), the invalid pairs, the editors, the weight of an average, and a locked scenario.

#include "scenario/AverageDelegate.h"
#include "scenario/AverageModel.h"
#include "scenario/SumDelegate.h"
#include "scenario/SumModel.h"

#include "common/ComboBoxEconomicValue.h"
#include "scenario/tests/ConstraintsTestSupport.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using constrainttest::columnOf;
using fixtures::kInf;
using oldb::Id;
using oldb::RouteType;
using periodtest::headerLeaves;

namespace {

// The models take the route type as an int, while the record keys take the enum.
constexpr int kDestination = int(RouteType::DESTINATION);
constexpr int kGroup = int(RouteType::GROUP);

/// A bound record's four bounds and the weight, as the file holds them.
struct Bounds {
    // A field of one column uses the average pair for its Minimum and Maximum; the simulations
    // pair belongs to fields of several columns.
    double averageMin, averageMax, simulationsMin, simulationsMax;
    // Stays 0 for the sum table, whose records are read without a weight.
    Id weight;
};

/// One of the two tables: how to make it and its delegate, and how to read its records.
struct Table {
    // Names the test instances, and the tests branch on it where the two tables differ.
    const char* name;
    // The message catalogue's key for this table's texts; the two fields after it are the phrases
    // for a minimum and a maximum.
    const char* helpKey;
    const char* minField;
    const char* maxField;
    // Called with a null parent, it leaves the model to the caller, who must delete it.
    std::function<RouteBoundsModel*(QObject*, SharedScenario, Id, int)> model;
    // The delegate becomes a child of its model. A test that also holds it in a unique_ptr must
    // let that go before the model, as the order of its locals does.
    std::function<RouteBoundsDelegate*(RouteBoundsModel*)> delegate;
    std::function<Bounds(oldb::IScenario&, const oldb::PeriodVariableConstraintKey&)> read;
};

// GoogleTest finds this by the argument's type and prints the name; otherwise a failure would show
// the struct as raw bytes.
void PrintTo(const Table& table, std::ostream* os)
{
    *os << table.name;
}

// The casts to the concrete model hold only because each delegate is made for a model from the
// same Table; mixing the two tables' functions would break them.
const Table kAverage{
    "average", "tableAverage", "minAverage", "maxAverage",
    [](QObject* parent, SharedScenario s, Id route, int type) { return new AverageModel(parent, s, route, type); },
    [](RouteBoundsModel* m) { return new AverageDelegate(static_cast<AverageModel*>(m), m); },
    [](oldb::IScenario& s, const oldb::PeriodVariableConstraintKey& key) {
        const oldb::AverageConstraintSettings r = s.getAverageConstraintSettings(key);
        return Bounds{r.averageMin, r.averageMax, r.simulationsMin, r.simulationsMax, r.weightId};
    }};
const Table kSum{
    "sum", "tableSum", "minSum", "maxSum",
    [](QObject* parent, SharedScenario s, Id route, int type) { return new SumModel(parent, s, route, type); },
    [](RouteBoundsModel* m) { return new SumDelegate(static_cast<SumModel*>(m), m); },
    [](oldb::IScenario& s, const oldb::PeriodVariableConstraintKey& key) {
        const oldb::SumConstraintSettings r = s.getSumConstraintSettings(key);
        return Bounds{r.averageMin, r.averageMax, r.simulationsMin, r.simulationsMax, 0};
    }};

/// A field of 50 columns (simulated values) of that type.
std::shared_ptr<oldb::IVariable> simulatedField(const std::string& name, oldb::VariableType type)
{
    oldb::VariableInfo info;
    info.name = name;
    info.type = type;
    info.dataType = oldb::DataType::DOUBLE;
    // The unit comes from the list of valid ones for the type, so the helper serves any type that
    // has an entry there; at throws for others.
    info.unit = oldb::VARIABLES_VALID_UNITS.at(type).front();
    std::vector<std::shared_ptr<oldb::IColumn>> columns;
    // The factor runs from 0.02 for the first column to 1.0 for the fiftieth, so each column is
    // built from a different one.
    for (int c = 0; c < 50; ++c)
        columns.push_back(oldb::createColumn(fixtures::ProjectFixture::ramp(0.02 * (c + 1))));
    return oldb::createDetachedVariable(info, std::move(columns));
}

// Each TEST_P of this fixture runs twice, once per table, on a project and a model of its own.
class BoundsTableTest : public periodtest::PeriodTablesTest, public ::testing::WithParamInterface<Table> {
protected:
    BoundsTableTest() : s(loaded(fx.open))
    {
        constrainttest::hideConstraintWizards();
        // The sum table's field of several columns: "CU_T" after the fixture's two.
        simSum = oldb::createVariable(project_database(), fx.model, simulatedField("CU_T", oldb::VariableType::SUM));
        // The simulated sum field has to exist before the model is made, because the model lays
        // its columns out then and would not show a field added later by itself.
        table = GetParam();
        model.reset(table.model(nullptr, s, fx.plant, kDestination));
        // The tester watches the model through the whole test and reports broken indexes or
        // signals, also after the writes the tests make.
        tester = std::make_unique<QAbstractItemModelTester>(model.get());
    }

    /// The simulated field of the table: CU for averages, CU_T for sums.
    QString simulated() const { return table.name == std::string("average") ? "CU" : "CU_T"; }
    // The table's field with a single column, which has a Minimum and a Maximum instead of four
    // bounds.
    QString plain() const { return table.name == std::string("average") ? "AU" : "ZN_T"; }
    Id fieldId(const QString& name) const
    {
        // Built at each call because the ids are known only once the fixture has made its project.
        // An unknown name makes at throw, which fails the test.
        const std::map<QString, Id> ids{{"AU", fx.au}, {"CU", fx.cu}, {"ZN_T", fx.zinc}, {"CU_T", simSum}};
        return ids.at(name);
    }
    // The header path, such as "AU/Minimum", finds the column, so the tests do not depend on
    // column numbers.
    int column(const QString& field, const QString& leaf) const { return columnOf(*model, field + "/" + leaf); }
    QModelIndex cell(int row, const QString& field, const QString& leaf) const
    {
        return model->index(row, column(field, leaf));
    }
    oldb::PeriodVariableConstraintKey key(int row, const QString& field, Id route = 0, RouteType type = RouteType::DESTINATION)
    {
        // Route 0 stands for the plant, the route the fixture's model was made for. A group's
        // record needs both its id and the GROUP type.
        return {from(fx.open, row), type, route ? route : fx.plant, fx.model, fieldId(field)};
    }
    /// The record as the project file holds it after the scenario was saved.
    Bounds inFile(int row, const QString& field)
    {
        return table.read(*savedScenario(s), key(row, field));
    }

    // Members are destroyed from the last to the first: the tester goes before the model it
    // watches, and the model before the scenario.
    SharedScenario s;
    Id simSum = 0;
    Table table;
    std::unique_ptr<RouteBoundsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The generator turns the table's name into the instance suffix, so a failure reads as average or
// sum instead of a number.
INSTANTIATE_TEST_SUITE_P(Tables, BoundsTableTest, ::testing::Values(kAverage, kSum),
                         [](const ::testing::TestParamInfo<Table>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(BoundsTableTest, ColumnsFollowTheFieldsAndTheirSimulations)
{
    const QStringList ranges{"Period ranges/From", "Period ranges/To", "Period ranges/Timeframe"};
    QStringList expected = ranges;
    const bool average = table.name == std::string("average");
    // IsValid counts as an average field here. CU_T stands last among the sums because the
    // fixture's constructor adds it after the project's own fields.
    const QStringList fields = average ? QStringList{"AU", "CU", "IsValid"} : QStringList{"ZN_T", "AG_T", "CU_T"};
    for (const QString& field : fields) {
        // An average field begins with its weight, ahead of its bounds. That makes 3 + 3 + 5 + 3 =
        // 14 columns for the averages and 3 + 2 + 2 + 4 = 11 for the sums.
        if (average)
            expected << field + "/Weight";
        if (field == simulated())
            expected << field + "/Average min" << field + "/Average max" << field + "/Simulation min"
                     << field + "/Simulation max";
        else
            expected << field + "/Minimum" << field + "/Maximum";
    }
    EXPECT_EQ(headerLeaves(model.get()), expected);
    EXPECT_EQ(model->columnCount(), expected.size());
    EXPECT_EQ(model->rowCount(), 3);

    struct Kind {
        QString leaf;
        int kind;
        bool simulations;
    };
    // Average and simulation columns share the kinds 0 for a minimum and 1 for a maximum; only
    // isSimulationColumn tells the pairs apart.
    for (const Kind& k : {Kind{"Average min", 0, false}, Kind{"Average max", 1, false}, Kind{"Simulation min", 0, true},
                          Kind{"Simulation max", 1, true}}) {
        const int c = column(simulated(), k.leaf);
        EXPECT_EQ(model->columnKind(c), k.kind) << k.leaf.toStdString();
        EXPECT_EQ(model->isSimulationColumn(c), k.simulations) << k.leaf.toStdString();
        EXPECT_EQ(model->fieldAt(c), fieldId(simulated()));
    }
    // A period-range column answers -1, apart from the 0 that a column number beyond the table
    // gets.
    EXPECT_EQ(model->columnKind(0), -1);
    EXPECT_EQ(model->columnKind(999), 0) << "a column without a descriptor";
    // The weight has a kind of its own, which only the average table knows.
    if (average)
        EXPECT_EQ(model->columnKind(column("AU", "Weight")), 2);

    // The period-range cells as the other tables show them, read-only here.
    EXPECT_EQ(periodtest::rowTexts(*model, 0).mid(0, 3), (QStringList{"1", "2", "Years (1)"}));
    EXPECT_EQ(model->index(2, 1).data().toString(), "<end>");
    // 33 is selectable and enabled; the 35 of a bound cell adds the editable flag, 2.
    EXPECT_EQ(model->flags(model->index(0, 0)), Qt::ItemFlags(33));
    EXPECT_EQ(model->flags(cell(0, plain(), "Minimum")), Qt::ItemFlags(35));
    EXPECT_EQ(model->index(0, 4).data(Qt::TextAlignmentRole), QVariant(int(Qt::AlignCenter)));
    EXPECT_EQ(model->index(7, 4).data(), QVariant()) << "a row beyond the ranges";

    // A scenario without fields of the type shows the period ranges only.
    std::unique_ptr<RouteBoundsModel> fresh(table.model(nullptr, loaded(fx.fresh), fx.plant, kDestination));
    if (average)
        EXPECT_EQ(headerLeaves(fresh.get()).mid(0, 3), ranges);
}

TEST_P(BoundsTableTest, EachBoundCellWritesItsOwnRecordField)
{
    struct Case {
        QString leaf;
        // A pointer to member lets one loop name the record field that each column has to reach.
        double Bounds::*field;
        double value;
    };
    const Case cases[] = {
        {"Average min", &Bounds::averageMin, 1.25},
        {"Average max", &Bounds::averageMax, 7.5},
        {"Simulation min", &Bounds::simulationsMin, 0.5},
        {"Simulation max", &Bounds::simulationsMax, 9.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf.toStdString());
        // Each round leaves its value in place for the next ones. As the four values differ, a
        // write that lands in a second field shows up as a match there.
        ASSERT_TRUE(model->setData(cell(1, simulated(), c.leaf), c.value));
        const Bounds stored = inFile(1, simulated());
        EXPECT_EQ(stored.*c.field, c.value);
        for (const Case& other : cases)
            if (other.field != c.field)
                EXPECT_NE(stored.*other.field, c.value) << other.leaf.toStdString() << " untouched";
    }
    // The model still shows the last value after the save.
    EXPECT_EQ(cell(1, simulated(), "Simulation max").data().toString(), "9.75");

    // One-column fields: "Minimum" and "Maximum" are the average pair.
    ASSERT_TRUE(model->setData(cell(0, plain(), "Minimum"), QStringLiteral("1,500.5")));
    ASSERT_TRUE(model->setData(cell(0, plain(), "Maximum"), 2000));
    const Bounds stored = inFile(0, plain());
    EXPECT_EQ(stored.averageMin, 1500.5) << "a grouped number text, as pasted";
    EXPECT_EQ(stored.averageMax, 2000.0);
    EXPECT_EQ(cell(0, plain(), "Minimum").data().toString(), "1,500.5");

    // A group's table writes under the group.
    std::unique_ptr<RouteBoundsModel> mills(table.model(nullptr, s, fx.mills, kGroup));
    ASSERT_TRUE(mills->setData(mills->index(2, columnOf(*mills, plain() + "/Maximum")), 3.0));
    // Read under the group's id and type, so a write that had gone to the plant's record would not
    // be found here.
    EXPECT_EQ(table.read(*savedScenario(s), key(2, plain(), fx.mills, RouteType::GROUP)).averageMax, 3.0);
}

TEST_P(BoundsTableTest, ClearedBoundsAreUnconstrainedAndPaintedGrey)
{
    const QModelIndex lower = cell(0, plain(), "Minimum");
    const QModelIndex upper = cell(0, plain(), "Maximum");
    ASSERT_TRUE(model->setData(lower, 1.0));
    ASSERT_TRUE(model->setData(upper, 2.0));
    std::unique_ptr<RouteBoundsDelegate> delegate(table.delegate(model.get()));
    // Measured while the cell still holds 1, as the loop below clears it and leaves the grey word
    // for the second measurement.
    const int numberInk = constrainttest::darkestInside(constrainttest::paintCell(*delegate, lower));

    struct Case {
        const char* name;
        QVariant value;
    };
    // NaN arrives as a double, the other three as texts, so both ways into the model are covered.
    for (const Case& c : {Case{"an empty text", QString()}, Case{"a word", QStringLiteral("<unconstrained>")},
                          Case{"no number", QStringLiteral("abc")}, Case{"NaN", std::nan("")}}) {
        SCOPED_TRACE(c.name);
        // Both bounds get numbers again in each round; otherwise every round after the first would
        // find them cleared already and prove nothing.
        ASSERT_TRUE(model->setData(lower, 1.0));
        ASSERT_TRUE(model->setData(upper, 2.0));
        ASSERT_TRUE(model->setData(lower, c.value));
        ASSERT_TRUE(model->setData(upper, c.value));
        const Bounds stored = inFile(0, plain());
        // The same input opens the two bounds in opposite directions: a minimum falls to minus
        // infinity, a maximum rises to plus infinity.
        EXPECT_EQ(stored.averageMin, -kInf);
        EXPECT_EQ(stored.averageMax, kInf);
        EXPECT_EQ(lower.data().toString(), "<unconstrained>");
        EXPECT_EQ(upper.data().toString(), "<unconstrained>");
    }
    // Grey words on the cell's background, against the dark digits of a number.
    const QImage cleared = constrainttest::paintCell(*delegate, lower);
    const int greyInk = constrainttest::darkestInside(cleared);
    // Lower means darker. Digits must stay below 100 and the grey word between 150 and 249, so
    // that a blank white cell, 255, fails as well.
    EXPECT_LT(numberInk, 100);
    EXPECT_GE(greyInk, 150);
    EXPECT_LT(greyInk, 250) << "the word is drawn";
    EXPECT_EQ(cleared.pixelColor(2, 2), QColor(Qt::white)) << "the Base brush";
    const QImage selected = constrainttest::paintCell(*delegate, lower, true);
    EXPECT_NE(selected.pixelColor(2, 2), QColor(Qt::white)) << "the Highlight brush";
}

TEST_P(BoundsTableTest, AMinimumAboveItsMaximumMarksThatPairOnly)
{
    std::unique_ptr<RouteBoundsDelegate> delegate(table.delegate(model.get()));
    const QModelIndex averageMin = cell(0, simulated(), "Average min");
    const QModelIndex averageMax = cell(0, simulated(), "Average max");
    const QModelIndex simulationMin = cell(0, simulated(), "Simulation min");
    const QModelIndex simulationMax = cell(0, simulated(), "Simulation max");
    // The average pair is turned round, 5 above 2, while the simulation pair of the same field and
    // row stays in order, 1 below 3.
    ASSERT_TRUE(model->setData(averageMin, 5.0));
    ASSERT_TRUE(model->setData(averageMax, 2.0));
    ASSERT_TRUE(model->setData(simulationMin, 1.0));
    ASSERT_TRUE(model->setData(simulationMax, 3.0));

    const QString invalid = MessageBar::instance()->textFor(table.helpKey, "invalid");
    // Both cells of the pair are marked, whichever was written last: by role, by frame and by tool
    // tip.
    for (const QModelIndex& index : {averageMin, averageMax}) {
        EXPECT_EQ(index.data(TableRoles::Valid), QVariant(false));
        EXPECT_TRUE(constrainttest::hasRedFrame(constrainttest::paintCell(*delegate, index)));
        EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().contains(invalid));
    }
    // The mark must not spread to the field's other pair, to another field in the row, or to the
    // same field in the next row.
    for (const QModelIndex& index : {simulationMin, simulationMax, cell(0, plain(), "Minimum"),
                                     cell(1, simulated(), "Average min")}) {
        EXPECT_EQ(index.data(TableRoles::Valid), QVariant(true));
        EXPECT_FALSE(constrainttest::hasRedFrame(constrainttest::paintCell(*delegate, index)));
        EXPECT_FALSE(index.data(Qt::ToolTipRole).toString().contains(invalid));
    }
    // A range cell answers for its range, not for the bounds beside it.
    EXPECT_EQ(model->index(0, 1).data(TableRoles::Valid), QVariant(true));
    // Raising the maximum from 2 to 5 also clears the mark on the minimum, which was not written:
    // validity is worked out from both bounds.
    ASSERT_TRUE(model->setData(averageMax, 5.0));
    EXPECT_EQ(averageMin.data(TableRoles::Valid), QVariant(true)) << "equal bounds are a valid pair";
}

TEST_P(BoundsTableTest, ToolTipsNameTheFieldAndTheRange)
{
    // The back-end takes the column first and the row second. The three ranges now read 1 to 2, 3
    // to 3 and 4 to the end, one for each phrase below.
    s->getRanges()->setData(1, 1, 3u);  // the second range: period 3 only
    MessageBar* bar = MessageBar::instance();
    // The phrases come from the production table's entries. A single period and an open end need
    // one number, a closed range two. Passing all texts in one arg call keeps a percent sign in
    // the help text from being taken for a place marker.
    const auto phrase = [&](const char* kind, const QString& help, const QStringList& args) {
        const QString text = bar->textFor("tableProduction", kind);
        return args.size() == 1 ? text.arg(help, args[0]) : text.arg(help, args[0], args[1]);
    };
    struct Case {
        int row;
        QString leaf;
        const char* field;
        const char* range;
        QStringList args;
    };
    // Row 1 begins and ends at 3 and names it once; row 2 begins at 4 and names only its start.
    const Case cases[] = {
        {0, "Minimum", table.minField, "allowedFrom2To", {"1", "2"}},
        {1, "Maximum", table.maxField, "allowedFrom2From", {"3"}},
        {2, "Maximum", table.maxField, "allowedFrom2End", {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const QString help = bar->textFor(table.helpKey, c.field).arg(plain());
        const QString text = phrase(c.range, help, c.args);
        EXPECT_EQ(cell(c.row, plain(), c.leaf).data(Qt::ToolTipRole).toString(),
                  "<html><body><p>" + text + "</p></body><html>");
        // Has to follow the tool-tip read above: asking the cell for its tip also leaves the plain
        // text in the message bar under the table's key.
        EXPECT_EQ(bar->tooltipText(table.helpKey), text);
    }
    const QString rangeTip = model->index(0, 1).data(Qt::ToolTipRole).toString();
    // As in the ranges' other calls, the column comes before the row: To, 1, in the first row.
    EXPECT_EQ(rangeTip, "<html><body><p>" + s->getRanges()->getToolTip(1, 0) + "</p></body><html>");
    if (table.name == std::string("average")) {
        // The weight's tip uses the same range phrases as the bounds, with its own help text in
        // front.
        const QString weight = bar->textFor("tableAverage", "weight").arg("AU");
        EXPECT_EQ(cell(0, "AU", "Weight").data(Qt::ToolTipRole).toString(),
                  "<html><body><p>" + phrase("allowedFrom2To", weight, {"1", "2"}) + "</p></body><html>");
    }
}

TEST_P(BoundsTableTest, AnEqualValueWritesNothingAndRevalidatesNothing)
{
    const QModelIndex lower = cell(0, plain(), "Minimum");
    ASSERT_TRUE(model->setData(lower, 1.5));
    // Set up after the first write, so that it counts only what follows.
    QSignalSpy revalidated(s.data(), &ScenarioData::updatedStatus);
    // All three calls answer true although nothing changes: the same number, the same number as
    // text, and a cleared maximum that was open already.
    EXPECT_TRUE(model->setData(lower, 1.5));
    EXPECT_TRUE(model->setData(lower, QStringLiteral("1.5")));
    EXPECT_TRUE(model->setData(cell(0, plain(), "Maximum"), QString())) << "already unconstrained";
    EXPECT_EQ(revalidated.count(), 0);
    EXPECT_TRUE(model->setData(lower, 1.75));
    // One real change revalidates once, which shows that the 0 above was not a deaf spy.
    EXPECT_EQ(revalidated.count(), 1);
    EXPECT_FALSE(model->setData(lower, 3.0, Qt::DisplayRole)) << "only the edit role writes";
    // The refused 3 left no trace in the file.
    EXPECT_EQ(inFile(0, plain()).averageMin, 1.75);
}

TEST_P(BoundsTableTest, BoundEditorsOpenOnTheNumberAndWriteOnlyAChange)
{
    // The view is the model's parent here, which is how the edit lock finds the guard above it.
    periodtest::GuardedView holder(s);
    RouteBoundsModel* guarded = table.model(holder.view, s, fx.plant, kDestination);
    holder.view->setModel(guarded);
    RouteBoundsDelegate* delegate = table.delegate(guarded);
    const QModelIndex lower = guarded->index(0, columnOf(*guarded, plain() + "/Minimum"));
    const QModelIndex upper = guarded->index(0, columnOf(*guarded, plain() + "/Maximum"));
    // The editor shows this without grouping and with all its decimals, although the cell's
    // display groups digits.
    ASSERT_TRUE(guarded->setData(lower, 1234567.125));

    auto* editor = qobject_cast<QLineEdit*>(delegate->createEditor(holder.view->viewport(), {}, lower));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->validator());
    delegate->setEditorData(editor, lower);
    EXPECT_EQ(editor->text(), "1234567.125");
    QSignalSpy revalidated(s.data(), &ScenarioData::updatedStatus);
    // Handing the untouched editor back must not revalidate the scenario.
    delegate->setModelData(editor, guarded, lower);
    EXPECT_EQ(revalidated.count(), 0) << "closed unchanged";

    // The editor's marks as the user types.
    struct Mark {
        const char* text;
        bool red;
    };
    // An empty field and a lone minus sign are marked as no number yet; the mark has to vanish
    // again with the 7 that follows.
    for (const Mark& m : {Mark{"-12.5", false}, Mark{"", true}, Mark{"-", true}, Mark{"7", false}}) {
        // setText emits textChanged just as typing does, so the marks follow without key events.
        editor->setText(m.text);
        EXPECT_EQ(editor->styleSheet() == StaticValues::LINE_EDIT_ERROR_STYLE, m.red) << m.text;
        EXPECT_EQ(editor->toolTip() == "Invalid value!", m.red) << m.text;
    }
    editor->setText("-12.5");
    delegate->setModelData(editor, guarded, lower);
    EXPECT_EQ(inFile(0, plain()).averageMin, -12.5);
    // The red mark does not hold the value back: an emptied editor is still written and opens the
    // bound.
    editor->clear();
    delegate->setModelData(editor, guarded, lower);
    EXPECT_EQ(inFile(0, plain()).averageMin, -kInf) << "emptied: unconstrained";
    // The test made the editor itself through the delegate, so no view will close and delete it.
    delete editor;

    auto* upperEditor = qobject_cast<QLineEdit*>(delegate->createEditor(holder.view->viewport(), {}, upper));
    ASSERT_TRUE(upperEditor);
    delegate->setEditorData(upperEditor, upper);
    EXPECT_EQ(upperEditor->text(), "") << "<unconstrained> opens empty";
    // For a maximum the same kind of input gives plus infinity, where the minimum above gave minus
    // infinity.
    upperEditor->setText("-");
    delegate->setModelData(upperEditor, guarded, upper);
    EXPECT_EQ(inFile(0, plain()).averageMax, kInf) << "no number: unconstrained";
    delete upperEditor;
}

TEST_P(BoundsTableTest, ALockedScenarioOpensNoEditorAndKeepsItsBounds)
{
    SharedScenario locked = loaded(fx.locked);
    // This model has no parent and so no guard, and it shows the lock itself by leaving out the
    // editable flag.
    std::unique_ptr<RouteBoundsModel> bare(table.model(nullptr, locked, fx.plant, kDestination));
    const int lowerColumn = columnOf(*bare, plain() + "/Minimum");
    EXPECT_EQ(bare->flags(bare->index(0, lowerColumn)), Qt::ItemFlags(33));

    periodtest::GuardedView holder(locked);
    RouteBoundsModel* guarded = table.model(holder.view, locked, fx.plant, kDestination);
    holder.view->setModel(guarded);
    const QModelIndex lower = guarded->index(0, lowerColumn);
    // Under a guard the cell stays editable in its flags, so that an attempt reaches the guard,
    // which then refuses the editor and the write.
    EXPECT_EQ(guarded->flags(lower), Qt::ItemFlags(35)) << "the guard intercepts instead";
    std::unique_ptr<RouteBoundsDelegate> delegate(table.delegate(guarded));
    EXPECT_EQ(delegate->createEditor(holder.view->viewport(), {}, lower), nullptr);
    EXPECT_FALSE(guarded->setData(lower, 4.0));
    EXPECT_EQ(lower.data().toString(), "<unconstrained>");
}

TEST_P(BoundsTableTest, RefreshingTheColumnsShowsNewSumFieldsOnly)
{
    // Taken before the two fields are added, as the model already has its columns.
    const int before = model->columnCount();
    oldb::createVariable(project_database(), fx.model,
                         oldb::testing::doubleField("PB_T", oldb::VariableType::SUM,
                                                    fixtures::ProjectFixture::constant(2.0)));
    oldb::createVariable(project_database(), fx.model,
                         oldb::testing::doubleField("MO", oldb::VariableType::AVERAGE,
                                                    fixtures::ProjectFixture::constant(2.0)));
    // The cast tells the tables apart, since each has its own refresh method. PB_T adds two
    // columns to the sums, Minimum and Maximum; MO is an average and adds none there.
    if (auto* sum = qobject_cast<SumModel*>(model.get())) {
        sum->updateSum();
        EXPECT_EQ(model->columnCount(), before + 2);
        EXPECT_EQ(headerLeaves(model.get()).mid(before), (QStringList{"PB_T/Minimum", "PB_T/Maximum"}));
    } else {
        static_cast<AverageModel*>(model.get())->updateAverage();
        // For averages even the refresh keeps the columns: MO appears only in a model made after
        // it.
        EXPECT_EQ(model->columnCount(), before) << "the fields were read when the table was made";
        EXPECT_EQ(columnOf(*model, "MO/Minimum"), -1);
    }
}

// ---------------------------------------------------------------- the weight of an average

class AverageWeightTest : public periodtest::PeriodTablesTest {
protected:
    // The initialisers follow the order of the members: the model needs the scenario, and the
    // tester the finished model. The model has no parent because it is itself a member.
    AverageWeightTest() : s(loaded(fx.open)), model(nullptr, s, fx.plant, kDestination), tester(&model)
    {
        constrainttest::hideConstraintWizards();
    }
    QModelIndex weight(int row, const char* field = "AU") { return model.index(row, columnOf(model, QString(field) + "/Weight")); }
    Id storedWeight(int row)
    {
        // Saves the scenario and reads the record anew, so the tests see the weight in the file
        // and not the one the cell shows.
        return savedScenario(s)->getAverageConstraintSettings({from(fx.open, row), RouteType::DESTINATION, fx.plant,
                                                               fx.model, fx.au}).weightId;
    }

    SharedScenario s;
    AverageModel model;
    QAbstractItemModelTester tester;
};

TEST_F(AverageWeightTest, TheWeightChoicesAreTheScenarioFieldsButIsValid)
{
    QStringList names;
    for (const auto& choice : model.weightChoices())
        names << choice.second;
    // DENS has no columns among the averages, yet it can weigh one: the choices reach beyond the
    // table's own fields.
    EXPECT_TRUE(names.contains("DENS"));
    EXPECT_TRUE(names.contains("AU"));
    // IsValid is an average field with columns, but may not serve as a weight.
    EXPECT_FALSE(names.contains("IsValid", Qt::CaseInsensitive));
    EXPECT_EQ(weight(0).data().toString(), "<unconstrained>");
    // No weight is a valid state, not a missing entry.
    EXPECT_EQ(weight(0).data(TableRoles::Valid), QVariant(true));
}

TEST_F(AverageWeightTest, AWeightIsAKnownFieldOrNone)
{
    struct Case {
        const char* name;
        QVariant value;
        // The id expected in the file, 0 for no weight; the text after it is what the cell then
        // shows.
        Id stored;
        const char* shown;
    };
    const Case cases[] = {
        {"a field's id", QVariant::fromValue<uint>(fx.density), fx.density, "DENS"},
        {"an id as pasted text", QString::number(fx.slope), fx.slope, "SLP"},
        {"an id the block model lacks", QVariant::fromValue<uint>(9999), 0, "<unconstrained>"},
        {"all ones", QVariant::fromValue<uint>(0xFFFFFFFFu), 0, "<unconstrained>"},
        {"a text that is no field", QStringLiteral("heavy"), 0, "<unconstrained>"},
        {"none", QStringLiteral("<none>"), 0, "<unconstrained>"},
        {"an empty text", QString(), 0, "<unconstrained>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a real weight, so a 0 afterwards comes from the case itself and
        // not from an empty record.
        ASSERT_TRUE(model.setData(weight(1), QVariant::fromValue<uint>(fx.recovery)));
        ASSERT_EQ(storedWeight(1), fx.recovery);
        // An unknown field is no refusal: the call answers true and the weight is cleared.
        EXPECT_TRUE(model.setData(weight(1), c.value));
        EXPECT_EQ(storedWeight(1), c.stored);
        EXPECT_EQ(weight(1).data().toString(), c.shown);
    }
    // A weight stored by another program that the block model lacks shows as none.
    oldb::AverageConstraintSettings record;
    record.weightId = 4242;
    // Written past the model, whose setData would have stored 0 for an unknown id. The cell must
    // cope with such a record when it reads it.
    stored(fx.open)->setAverageConstraintSettings(
        {from(fx.open, 2), RouteType::DESTINATION, fx.plant, fx.model, fx.au}, record);
    EXPECT_EQ(weight(2).data().toString(), "<unconstrained>");
}

// The same fixture under another suite name, so that this case can be run by itself.
class AverageWeightRegression : public AverageWeightTest {};

TEST_F(AverageWeightRegression, APastedWeightNameIsNoNumberAndClearsTheWeight)
{
    ASSERT_TRUE(model.setData(weight(1), QVariant::fromValue<uint>(fx.recovery)));
    // DENS is a field of the model and the very text a cell shows for it, but setData takes ids
    // only: digits set a weight, a name clears it.
    EXPECT_TRUE(model.setData(weight(1), QStringLiteral("DENS")));
    EXPECT_EQ(storedWeight(1), Id(0));
    EXPECT_EQ(weight(1).data().toString(), "<unconstrained>");
}

TEST_F(AverageWeightTest, TheWeightEditorListsTheChoicesAndAsksForANewField)
{
    periodtest::GuardedView holder(s);
    auto* guarded = new AverageModel(holder.view, s, fx.plant, kDestination);
    holder.view->setModel(guarded);
    // Declared after the view and the model, so it is destroyed before them; it has no parent that
    // could delete it as well.
    AverageDelegate delegate(guarded, nullptr);
    QSignalSpy addNew(&delegate, &AverageDelegate::addNewRequest);
    const QModelIndex cell = guarded->index(0, columnOf(*guarded, "AU/Weight"));
    ASSERT_TRUE(guarded->setData(cell, QVariant::fromValue<uint>(fx.density)));

    auto* box = qobject_cast<ComboBoxEconomicValue*>(delegate.createEditor(holder.view->viewport(), {}, cell));
    ASSERT_TRUE(box);
    const int choices = guarded->weightChoices().size();
    ASSERT_EQ(box->count(), choices + 2);
    EXPECT_EQ(box->itemText(choices), "<none>");
    EXPECT_EQ(box->itemText(choices + 1), "Add New");
    delegate.setEditorData(box, cell);
    EXPECT_EQ(box->currentText(), "DENS");
    // Loading the stored weight moves the box's selection, which must not pass for a request.
    EXPECT_EQ(addNew.count(), 0);

    box->setCurrentIndex(box->findText("SLP"));
    delegate.setModelData(box, guarded, cell);
    EXPECT_EQ(storedWeight(0), fx.slope);

    // Choosing the entry asks at once, before anything is stored. The count checked at the end
    // shows that neither the write nor the reload asks again.
    box->setCurrentIndex(choices + 1);
    EXPECT_EQ(addNew.count(), 1) << "\"Add New\" asks once";
    delegate.setModelData(box, guarded, cell);
    EXPECT_EQ(storedWeight(0), 0u) << "and leaves no weight";
    EXPECT_EQ(cell.data().toString(), "<unconstrained>");
    delegate.setEditorData(box, cell);
    EXPECT_EQ(box->currentText(), "<none>");
    EXPECT_EQ(addNew.count(), 1);
    delete box;
}

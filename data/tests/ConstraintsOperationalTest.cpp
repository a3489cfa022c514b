/*
 * Drives the operational-constraints back-end of one scenario and model, and after each step
 * compares what reached storage, what reads back and which signals came. The back-end under test
 * is handed out by a shared scenario, while the record helpers go around it straight to the stored
 * scenario, so a test can tell a stored value from a shown one. The signal recorder logs from its
 * construction on, so it has to be created after the preparatory writes. Three scenarios of the
 * fixture supply the main cases: an editable one, one with results and one without period ranges.
 */
#include "data/ConstraintsOperational.h"

#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"

#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/TablesTest.h"

#include <QHeaderView>
#include <QTableWidget>

#include <cmath>

using fixtures::kInf;
using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;
using Column = ConstraintsOperational::Column;

namespace {

// Compared word for word with the emitted text, so a change of the wording in the back-end has to
// be made here too.
const QString kRefusal = "Operational constraints cannot be changed while this scenario has results.";

/// Every signal of a back-end, in the order they came.
struct OperationalSignals {
    // The lambdas write into this object, so the connections are bound to its member context: Qt
    // drops them when context is destroyed, and the back-end may outlive a recorder made for one
    // loop pass.
    explicit OperationalSignals(ConstraintsOperational* o)
    {
        QObject::connect(o, &ConstraintsOperational::warningText, &context, [this](int col, int row, QString text) {
            // The signal carries the column before the row: "warning(5,2)" is column 5 of row 2.
            order << QString("warning(%1,%2)").arg(col).arg(row);
            warnings << text;
        });
        QObject::connect(o, &ConstraintsOperational::hasEdited, &context, [this] { order << "edited"; });
        QObject::connect(o, &ConstraintsOperational::dataChanged, &context,
                         [this](bool valid) { order << (valid ? "changed" : "changed(invalid)"); });
    }
    void clear()
    {
        order.clear();
        warnings.clear();
    }
    QObject context;
    QStringList order;
    QStringList warnings;
};

class ConstraintsOperationalTest : public TablesTest {
protected:
    ConstraintsOperationalTest() : s(scenario(fx.open)), op(s->getOperational(fx.model)) {}

    // Reads past the back-end. An id of 0 stands for fx.open, because a default argument cannot
    // name the member fx itself.
    oldb::OperationalConstraintSettings record(int row, Id id = 0)
    {
        return stored(id ? id : fx.open)->getOperationalConstraintSettings({from(id ? id : fx.open, row), fx.model});
    }
    // Writes past the back-end, so no signal comes and no rule is applied; a test can set up
    // states that the setters would have corrected.
    void storeRecord(int row, const oldb::OperationalConstraintSettings& r)
    {
        stored(fx.open)->setOperationalConstraintSettings({from(fx.open, row), fx.model}, r);
    }

    // Must stay declared before op: members are initialised in declaration order, and op is
    // fetched through s.
    SharedScenario s;
    QSharedPointer<ConstraintsOperational> op;
};

}  // namespace

TEST_F(ConstraintsOperationalTest, HeadersFlagsAndToolTips)
{
    ASSERT_TRUE(op);
    EXPECT_EQ(op->rowCount(), 3);
    QStringList texts, groups;
    // Runs one step past both ends of the six columns; -1 and 6 must give empty texts.
    for (int column = -1; column <= 6; ++column) {
        texts << op->headerText(column);
        groups << op->headerGroup(column);
    }
    EXPECT_EQ(texts, (QStringList{"", "MW", "ML", "BW", "VR", "Force mining", "Restrict mining", ""}));
    const QString geometric = "Geometric constraint (m)", surfaces = "Surface mining limits";
    EXPECT_EQ(groups, (QStringList{"", geometric, geometric, geometric, geometric, surfaces, surfaces, ""}));

    // In Qt's item flags 35 is selectable 1 + editable 2 + enabled 32, and 33 is the same without
    // editable. Results take the editable bit away, and true as the last argument gives it back.
    // The row is passed first here, whereas getValue takes the column first.
    EXPECT_EQ(op->flags(0, 0, false), Qt::ItemFlags(35));
    QSharedPointer<ConstraintsOperational> locked = scenario(fx.locked)->getOperational(fx.model);
    EXPECT_EQ(locked->flags(0, 0, false), Qt::ItemFlags(33));
    EXPECT_EQ(locked->flags(2, 5, true), Qt::ItemFlags(35));

    // The catalog's texts, chosen by column only.
    const std::pair<int, const char*> tips[] = {
        {0, "The Mining width (MW) represents the minimum flat horizontal distance amidst the walls of surfaces"},
        {1, "The Mining Length (ML) represents a minimum distance that must exist between at least two points"},
        {2, "Bottom widths (BW) are the minimum horizontal distance on the lowest floor of the pit."},
        {3, "The vertical rate of advance represents the maximum vertical distance to be excavated in each period"},
        {4, "The imported surface file (csv) will impose the extraction of all blocks located above it"},
        {5, "The imported surface file (csv) will prevent the extraction of all blocks located below it"},
    };
    for (const auto& [column, start] : tips) {
        EXPECT_TRUE(op->getToolTip(column, 0).startsWith(start)) << column;
        EXPECT_EQ(op->getToolTip(column, 99), op->getToolTip(column, 0)) << "whatever the row";
    }
    // A negative row gives no text, although row 99, just as far outside the table, does.
    EXPECT_EQ(op->getToolTip(-1, 0), "");
    EXPECT_EQ(op->getToolTip(0, -1), "");
    EXPECT_EQ(op->getToolTip(6, 0), "");
}

// The rule is that ML ends up at least as large as MW, whichever of the two is written. MW wins:
// with MW 20 and ML 30 stored, writing ML 5 stores 20 and leaves MW alone, while writing MW 20
// over ML 10 lifts ML to 20.
TEST_F(ConstraintsOperationalTest, LengthNeverBelowWidth)
{
    struct Case {
        const char* name;
        double width, length;  // stored before
        int column;
        double value;
        double storedWidth, storedLength;
    };
    // Every ordered comparison with NaN is false, so a plain "length < width" check would let it
    // through; its case expects ML to fall back to MW.
    const double nan = std::nan("");
    const Case cases[] = {
        {"a wider MW takes ML along", 0, 10, Column::MiningWidth, 20, 20, 20},
        {"a narrower MW leaves ML", 20, 30, Column::MiningWidth, 5, 5, 30},
        {"ML below MW becomes MW", 20, 30, Column::MiningLength, 5, 20, 20},
        {"ML above MW is kept", 20, 30, Column::MiningLength, 45, 20, 45},
        {"ML at minus infinity becomes MW", 20, 30, Column::MiningLength, -kInf, 20, 20},
        {"ML that is no number becomes MW", 20, 30, Column::MiningLength, nan, 20, 20},
    };
    // Each pass first overwrites both fields of row 1, so the cases do not depend on one another.
    // The recorder comes after that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oldb::OperationalConstraintSettings r;
        r.miningWidth = c.width;
        r.miningLength = c.length;
        storeRecord(1, r);
        OperationalSignals seen(op.data());
        op->setValue(c.column, 1, c.value);
        EXPECT_EQ(record(1).miningWidth, c.storedWidth);
        EXPECT_EQ(record(1).miningLength, c.storedLength);
        EXPECT_EQ(op->getValue(Column::MiningWidth, 1), c.storedWidth);
        EXPECT_EQ(op->getValue(Column::MiningLength, 1), c.storedLength);
        // One pair of signals, even when a single write moves both MW and ML.
        EXPECT_EQ(seen.order, (QStringList{"edited", "changed"}));
    }

    // The other two columns write their own field only.
    OperationalSignals seen(op.data());
    // Row 2 was not touched by the cases above, so a mining width of 0 further down is still its
    // initial value.
    op->setMinWidthBottom(8, 2);
    op->setVraMaximum(40, 2);
    EXPECT_EQ(record(2).bottomWidth, 8);
    EXPECT_EQ(record(2).verticalAdvance, 40);
    EXPECT_EQ(record(2).miningWidth, 0);
    EXPECT_EQ(seen.order.size(), 4);
}

TEST_F(ConstraintsOperationalTest, UnchangedWritesAndResults)
{
    OperationalSignals seen(op.data());
    // These are the values an untouched record holds: an infinite vertical advance, a width of 0
    // and surface id 0.
    op->setValue(Column::VerticalAdvance, 0, kInf);
    op->setValue(Column::MiningWidth, 0, 0);
    op->setSurface(Column::ForceMining, 0, 0);
    EXPECT_TRUE(seen.order.isEmpty()) << "the stored values: nothing written";

    // A NaN is written as a change, and written again.
    op->setValue(Column::BottomWidth, 0, std::nan(""));
    op->setValue(Column::BottomWidth, 0, std::nan(""));
    // NaN is unequal even to itself, so the comparison with the stored value cannot recognise the
    // second write as a repeat.
    EXPECT_EQ(seen.order.count("edited"), 2);

    QSharedPointer<ConstraintsOperational> locked = scenario(fx.locked)->getOperational(fx.model);
    OperationalSignals refused(locked.data());
    // The comparison with the stored value has to come before the check for results; otherwise
    // leaving a cell of a locked table unchanged would raise a warning.
    locked->setValue(Column::VerticalAdvance, 1, kInf);
    locked->setSurface(Column::RestrictMining, 1, 0);
    EXPECT_TRUE(refused.order.isEmpty()) << "the stored value is never refused";
    locked->setValue(Column::MiningLength, 1, 50);
    locked->setSurface(Column::RestrictMining, 2, fx.topo);
    EXPECT_EQ(refused.order, (QStringList{"warning(1,1)", "warning(5,2)"}));
    EXPECT_EQ(refused.warnings, (QStringList{kRefusal, kRefusal}));
    EXPECT_EQ(record(1, fx.locked).miningLength, 0);
    EXPECT_EQ(record(2, fx.locked).restrictMiningId, 0u);
}

TEST_F(ConstraintsOperationalTest, NeutralValuesOutsideTheTable)
{
    OperationalSignals seen(op.data());
    // The table has rows 0 to 2, so these are the nearest rows outside it on either side.
    for (int row : {-1, 3}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(op->getValue(Column::MiningWidth, row), -kInf);
        EXPECT_EQ(op->getSurfaceId(Column::ForceMining, row), 0u);
        EXPECT_EQ(op->getSurfaceName(Column::ForceMining, row), "");
        EXPECT_FALSE(op->isValid(Column::MiningWidth, row));
        op->setValue(Column::MiningWidth, row, 10);
        op->setSurface(Column::ForceMining, row, fx.topo);
    }
    EXPECT_EQ(op->getValue(Column::ForceMining, 0), -kInf) << "a surface column has no number";
    EXPECT_EQ(op->getSurfaceId(Column::MiningWidth, 0), 0u);
    EXPECT_EQ(op->getSurfaceName(Column::MiningWidth, 0), "<none>");
    EXPECT_FALSE(op->isValid(6, 0));
    EXPECT_FALSE(op->isValid(-1, 0));
    op->setValue(Column::ForceMining, 0, 10);
    op->setSurface(Column::MiningWidth, 0, fx.topo);
    // Writes to a cell outside the table or to a column of the other kind are dropped without even
    // a warning, which the recorder would have logged.
    EXPECT_TRUE(seen.order.isEmpty());
}

TEST_F(ConstraintsOperationalTest, SurfacesAreNormalised)
{
    struct Case {
        const char* name;
        Id given;
        Id stored;
        const char* shown;
    };
    const Case cases[] = {
        {"a surface of the model and the scenario", fx.topo, fx.topo, "Topo"},
        {"another scenario's result surface", fx.foreignSurface, 0, "<none>"},
        {"an id the model lacks", 9999, 0, "<none>"},
        {"all ones", std::numeric_limits<Id>::max(), 0, "<none>"},
    };
    // The order of the cases matters. The first leaves Topo in row 1, so the second shows that an
    // unusable id clears the cell to 0 instead of being ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op->setForceMining(c.given, 1);
        op->setRestrictMining(c.given, 1);
        EXPECT_EQ(record(1).forceMiningId, c.stored);
        EXPECT_EQ(record(1).restrictMiningId, c.stored);
        EXPECT_EQ(op->getSurfaceName(Column::ForceMining, 1), c.shown);
        EXPECT_EQ(op->getSurfaceName(Column::RestrictMining, 1), c.shown);
        EXPECT_TRUE(op->isValid(Column::ForceMining, 1));
        EXPECT_TRUE(op->isTableValid());
    }

    // Names over the rows: each once, in row order, "<none>" among them.
    EXPECT_EQ(op->getForceMiningNames(), QStringList{"<none>"});
    op->setForceMining(fx.topo, 2);
    EXPECT_EQ(op->getForceMiningNames(), (QStringList{"<none>", "Topo"}));
    op->setForceMining(fx.topo, 0);
    EXPECT_EQ(op->getForceMiningNames(), (QStringList{"Topo", "<none>"}));
    EXPECT_EQ(op->getRestrictMiningNames(), QStringList{"<none>"});
}

TEST_F(ConstraintsOperationalTest, ASurfaceThatLeftIsInvalidUntilItsRowIsAppliedAgain)
{
    // Stored behind the back-end's back: a surface the scenario does not have.
    oldb::OperationalConstraintSettings r;
    r.restrictMiningId = fx.foreignSurface;
    storeRecord(2, r);
    EXPECT_FALSE(op->isValid(Column::RestrictMining, 2));
    EXPECT_TRUE(op->isValid(Column::ForceMining, 2));
    EXPECT_FALSE(op->isTableValid());
    // The name alone does not reveal the problem: the stored id is not 0, yet the cell reads like
    // an empty one, and isValid is what tells them apart.
    EXPECT_EQ(op->getSurfaceName(Column::RestrictMining, 2), "<none>");

    OperationalSignals seen(op.data());
    // Writing back the cell's own answer is enough to mend it: 0 reaches storage, which differs
    // from the id there, so the write counts as a change.
    op->setRestrictMining(op->getSurfaceId(Column::RestrictMining, 2), 2);
    EXPECT_EQ(record(2).restrictMiningId, 0u);
    EXPECT_EQ(seen.order, (QStringList{"edited", "changed"}));

    // A surface removed from the model: the scenario state applies every row again.
    op->setForceMining(fx.topo, 0);
    op->setForceMining(fx.topo, 1);
    ASSERT_TRUE(op->isTableValid());
    QSharedPointer<ModelFileWrapper> model = s->getModel(fx.model);
    ASSERT_TRUE(model->eraseSurface(fx.topo));
    // No call on op lies between the erase and these reads, so both rows are already cleared in
    // storage when eraseSurface returns.
    EXPECT_EQ(record(0).forceMiningId, 0u);
    EXPECT_EQ(record(1).forceMiningId, 0u);
    EXPECT_TRUE(op->isTableValid());
}

TEST_F(ConstraintsOperationalTest, DuplicatingRows)
{
    op->setValue(Column::MiningWidth, 0, 30);
    op->setValue(Column::MiningLength, 0, 60);
    op->setValue(Column::BottomWidth, 0, 15);
    op->setValue(Column::VerticalAdvance, 0, 120);
    op->setForceMining(fx.topo, 0);
    // By the length rule row 1 now has ML 80 as well. A copy that applied ML 60 first would see 60
    // < 80 and keep 80, and MW 30 after it would not bring ML down. The 60 expected below rules
    // that out.
    op->setValue(Column::MiningWidth, 1, 80);  // a target wider than the source's length

    // The period-ranges back-end's signal reaches the operational back-end.
    emit s->getRanges()->duplicatedRow(0);
    // The copy goes into the existing row below the source and is in storage as soon as the emit
    // returns.
    const oldb::OperationalConstraintSettings copied = record(1);
    EXPECT_EQ(copied.miningWidth, 30);
    EXPECT_EQ(copied.miningLength, 60);
    EXPECT_EQ(copied.bottomWidth, 15);
    EXPECT_EQ(copied.verticalAdvance, 120);
    EXPECT_EQ(copied.forceMiningId, fx.topo);
    EXPECT_EQ(copied.restrictMiningId, 0u);

    // The last row, a row beyond and a negative row change nothing.
    op->setValue(Column::MiningWidth, 2, 7);
    OperationalSignals seen(op.data());
    // Row 2 has no row below it to receive the copy, so its 7 stays and no signal comes.
    op->duplicateRow(2);
    op->duplicateRow(5);
    op->duplicateRow(-1);
    EXPECT_TRUE(seen.order.isEmpty());
    EXPECT_EQ(record(0).miningWidth, 30);
    EXPECT_EQ(record(2).miningWidth, 7);
}

TEST_F(ConstraintsOperationalTest, AScenarioWithoutRangesShowsOneRowAndStoresItOnTheFirstWrite)
{
    SharedScenario f = scenario(fx.fresh);
    QSharedPointer<ConstraintsOperational> fresh = f->getOperational(fx.model);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->rowCount(), 1);
    EXPECT_EQ(fresh->getValue(Column::VerticalAdvance, 0), kInf);
    EXPECT_EQ(fresh->getSurfaceName(Column::ForceMining, 0), "<none>");
    EXPECT_TRUE(stored(fx.fresh)->getPeriodFroms().empty()) << "reading stores nothing";

    fresh->setValue(Column::MiningWidth, 0, 25);
    ASSERT_EQ(stored(fx.fresh)->getPeriodFroms(), std::vector<oldb::Period>{1});
    EXPECT_EQ(record(0, fx.fresh).miningWidth, 25);
    EXPECT_EQ(f->getRanges()->getText(1, 0), "<end>");

    // A back-end used on its own stores the range the same way.
    auto wrapper = QSharedPointer<ScenarioWrapper>::create(nullptr, project->getDatabase(), fx.tree, fx.fresh);
    // Takes the range away again, so that the back-end built next starts from a scenario without
    // ranges as well.
    stored(fx.fresh)->erasePeriod(1);
    // Built from a bare wrapper rather than handed out by a scenario state, so the back-end has to
    // store the first range by itself.
    ConstraintsOperational alone(nullptr, s->getModel(fx.model), wrapper);
    alone.setValue(Column::VerticalAdvance, 0, 60);
    ASSERT_EQ(stored(fx.fresh)->getPeriodFroms().size(), 1u);
    EXPECT_EQ(record(0, fx.fresh).verticalAdvance, 60);
}

TEST_F(ConstraintsOperationalTest, AScenarioThatCannotBeReadGivesNeutralValues)
{
    OperationalSignals seen(op.data());
    Warnings warnings(s.data());
    ASSERT_TRUE(oldb::eraseScenario(project->getDatabase()->project, {fx.tree, fx.open}));
    EXPECT_EQ(op->rowCount(), 0);
    EXPECT_EQ(op->getValue(Column::MiningWidth, 0), -kInf);
    EXPECT_EQ(op->getSurfaceName(Column::ForceMining, 0), "");
    EXPECT_FALSE(op->isValid(Column::ForceMining, 0));
    EXPECT_FALSE(op->isTableValid());
    EXPECT_TRUE(op->getForceMiningNames().isEmpty());
    op->setValue(Column::MiningWidth, 0, 10);
    op->duplicateRow(0);
    EXPECT_TRUE(seen.order.isEmpty());
    EXPECT_EQ(warnings.count(), 1) << "one report, not one per cell";
}

TEST_F(ConstraintsOperationalTest, ScreenshotOfTheTable)
{
    op->setValue(Column::MiningWidth, 0, 30);
    op->setValue(Column::MiningLength, 0, 60);
    op->setVraMaximum(120, 1);
    op->setForceMining(fx.topo, 2);
    QTableWidget table(op->rowCount(), 6);
    for (int column = 0; column < 6; ++column) {
        table.setHorizontalHeaderItem(column,
                                      new QTableWidgetItem(op->headerGroup(column) + "\n" + op->headerText(column)));
        for (int row = 0; row < op->rowCount(); ++row) {
            const double value = op->getValue(column, row);
            const QString text = column >= Column::ForceMining ? op->getSurfaceName(column, row)
                                 : std::isinf(value)           ? (value > 0 ? "<unlimited>" : "<none>")
                                                               : QString::number(value);
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(op->getToolTip(column, row));
            item->setFlags(op->flags(row, column, false));
            // The table takes ownership of the item, so nothing here deletes it.
            table.setItem(row, column, item);
        }
    }
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table.resize(1480, 170);
    EXPECT_FALSE(oltest::saveScreenshot(&table, "ConstraintsOperationalTest", "table").isEmpty());
    EXPECT_EQ(table.item(2, Column::ForceMining)->text(), "Topo");
}

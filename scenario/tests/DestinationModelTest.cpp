// The destinations table over the scenario fixture: its columns, cells, editors and
// writes, read back through oldb.

#include "scenario/DestinationDelegate.h"
#include "scenario/DestinationModel.h"
#include "scenario/tests/DestinationsHarness.h"

#include "common/ComboBoxRecovery.h"
#include "common/CustomStandardItem.h"
#include "common/TableRoles.h"
#include "data/ConstraintsGeneral.h"
#include "data/ProjectData.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using desttest::DestinationsTest;
using desttest::S;
using desttest::TablePage;
using oldb::Id;

namespace {

// Stands for two things in these tests: a stock limit of kInf means unlimited, and a recovery
// value of -kInf means that no recovery is stored.
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The groups and leaves of a two-level header model, "group/leaf" or "group".
QStringList headerCells(const DestinationModel& model)
{
    // The header model travels as a QObject pointer in the data of cell (0, 0). A missing or
    // different object casts to null, and the list then comes back empty.
    auto* header = qobject_cast<QStandardItemModel*>(
        model.data(model.index(0, 0), TableRoles::HorizontalHeaderModel).value<QObject*>());
    QStringList cells;
    if (!header)
        return cells;
    for (int c = 0; c < header->columnCount(); ++c) {
        QStandardItem* group = header->item(0, c);
        // A group without children is a column of its own and gives its bare text, as "Name" does.
        // One with children gives an entry per leaf, so "Recovery" over CU and AU_SIM adds two.
        if (group->columnCount() == 0)
            cells << group->text();
        for (int leaf = 0; leaf < group->columnCount(); ++leaf)
            cells << group->text() + "/" + group->child(0, leaf)->text();
    }
    return cells;
}

// Lists the column kinds from left to right. The tests below pin the codes: 0 is the name, 1 the
// type, 2 the groups, 3 a recovery and 4 the stockpile limit.
QList<int> kinds(const DestinationModel& model)
{
    QList<int> result;
    for (int c = 0; c < model.columnCount(); ++c)
        result << model.columnKind(c);
    return result;
}

/// Paints one cell through the delegate into an image of the cell's size.
QImage paintCell(const DestinationDelegate& delegate, const QModelIndex& index, QStyle::State state = {})
{
    QImage image(140, 28, QImage::Format_ARGB32);
    // Magenta shows up whatever the delegate leaves unpainted, so a check for the base or
    // highlight colour does not pass on a bare image.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    // The cell starts at (0, 0), so the pixel positions in the checks are positions within the
    // cell.
    option.rect = image.rect();
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.state = QStyle::State_Enabled | state;
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

// Counts exact matches only, alpha included, and qRgb() is fully opaque. Blended pixels at the
// edges of a glyph are not counted, which is why the callers compare with a low threshold instead
// of an exact number.
int countPixels(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

/// A table of the Ready scenario as the destinations page shows it.
class DestinationModelTest : public DestinationsTest {
protected:
    // The false leaves out the groups column, so the recoveries start at column 2 and the
    // stockpile limit is column 4.
    DestinationModelTest()
        : ready(states.inState(S::Ready)), page(ready), model(new DestinationModel(page.view, ready, false)),
          delegate(model, &page.page)
    {
        // The view takes ownership of neither the model nor the delegate through these setters, so
        // the delegate can be a plain member of the fixture.
        page.view->setModel(model);
        page.view->setItemDelegate(&delegate);
    }

    // Finds a recovery column by the field it stands for, so a test need not know whether the
    // groups column shifts it. Gives -1 when no column has that field.
    int columnOfField(Id field) const
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->recoveryFieldAt(c) == field)
                return c;
        return -1;
    }
    // Finds the row by destination id, or -1 when the table does not hold it.
    int rowOf(Id destination) const
    {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->destinationAt(r) == destination)
                return r;
        return -1;
    }
    // Looks the row up anew on every call. An index kept from an earlier call is good only until
    // rows or columns are inserted or removed.
    QModelIndex cell(Id destination, int column) const { return model->index(rowOf(destination), column); }
    // Relies on the stockpile column being shown. With it hidden, four columns remain and this
    // would give 3, the last recovery.
    int stockpileColumn() const { return model->columnCount() - 1; }
    // Reads the stored record instead of the table's cell. A variableId of 0 means that the
    // recovery is the constant in value; any other id names the field that supplies it.
    oldb::RecoverySettings recoveryOf(Id destination, Id field) const
    {
        return stored(ready)->getRecoverySettings({destination, fx.model, field});
    }

    /// Opens the cell's editor as the view does, lets `edit` work on it and commits it.
    template <class Editor, class Edit>
    void editCell(const QModelIndex& index, Edit edit)
    {
        // The viewport is the parent, as in a real view, but the unique_ptr deletes the editor
        // when editCell returns, before the viewport could.
        std::unique_ptr<QWidget> editor(delegate.createEditor(page.view->viewport(), QStyleOptionViewItem(), index));
        auto* typed = qobject_cast<Editor*>(editor.get());
        // A failed assert leaves editCell alone, not the test that called it, so the test goes on
        // without the edit.
        ASSERT_TRUE(typed);
        delegate.setEditorData(typed, index);
        edit(typed);
        // The commit follows whatever the callback did. A callback that only reads the editor
        // still writes the same text back, and a failed assert inside the callback does not stop
        // it.
        delegate.setModelData(typed, model, index);
    }

    // The declaration order matters: page is built from ready, model from both, and delegate from
    // model and page. Destruction runs the other way, so the delegate goes before the page.
    SharedScenario ready;
    TablePage page;
    DestinationModel* model;
    DestinationDelegate delegate;
};

}  // namespace

// Checks the column layout with and without the groups and stockpile columns, then the ids that
// the rows carry.
TEST_F(DestinationModelTest, ColumnsFollowTheFirstBlockModelsAverageFields)
{
    // Name, type, a recovery per AVERAGE field, then the stockpile limit last.
    EXPECT_EQ(kinds(*model), (QList<int>{0, 1, 3, 3, 4}));
    EXPECT_EQ(headerCells(*model),
              (QStringList{"Name", "Type", "Recovery/CU", "Recovery/AU_SIM", "Stockpile limit (t)"}));
    EXPECT_EQ(model->recoveryFieldAt(2), fx.cu);
    EXPECT_EQ(model->recoveryFieldAt(3), fx.auSim);

    // A second table over the same scenario, not set on the view. Its groups column takes place 2
    // and moves the recoveries to 3 and 4.
    DestinationModel withGroups(page.view, ready, true);
    EXPECT_EQ(kinds(withGroups), (QList<int>{0, 1, 2, 3, 3, 4}));
    // Row 0 is the plant, which belongs to two groups; their names are joined in one cell.
    EXPECT_EQ(withGroups.data(withGroups.index(0, 2)).toString(), "TOTAL, Mills");

    // Hiding the stockpile column takes the last column only.
    model->setStockpileColumnHidden(true);
    EXPECT_EQ(kinds(*model), (QList<int>{0, 1, 3, 3}));
    model->setStockpileColumnHidden(false);
    EXPECT_EQ(model->columnCount(), 5);

    // The rows are the scenario's destinations in its order, with their ids.
    ASSERT_EQ(model->rowCount(), 3);
    // The vertical header and the RowId role both give the destination's id, not a running row
    // number.
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toUInt(), fx.plant);
    EXPECT_EQ(model->data(model->index(2, 0), TableRoles::RowId).toUInt(), fx.dump);
    EXPECT_EQ(model->data(model->index(1, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

TEST_F(DestinationModelTest, AScenarioWithoutABlockModelHasNoRecoveryOrStockpileColumn)
{
    // A project without block models (the program's project state refuses to open one).
    oldb::testing::TempDir dir;
    const std::string path = dir.file("bare.h5");
    {
        // The inner scope releases this project handle before the wrapper below opens the same
        // path; push() has stored the contents by then.
        auto project = oldb::createProject(path, "Bare");
        const Id plant = oldb::createDestination(project, "Plant", oldb::DestinationType::PROCESS);
        const Id tree = oldb::createTree(project, "Tree");
        const Id scenario = oldb::createScenario(project, tree, "Bare");
        project->getTree(tree)->getScenario(scenario)->attachDestination(plant);
        project->push();
    }
    bool cancel = false;
    QSharedPointer<oldbWrapper> database(new oldbWrapper(nullptr, QString::fromStdString(path), &cancel, true));
    ASSERT_TRUE(database->project);
    const Id tree = database->getTrees().front();
    SharedScenario scenario(new ScenarioData(nullptr, database, tree, database->getTree(tree)->getScenarioIds().front()));
    // Confirms the precondition: without it, missing columns could not be put down to the missing
    // block model.
    ASSERT_TRUE(scenario->getScenarioWrapper()->getModelIds().empty());

    for (bool groups : {false, true}) {
        SCOPED_TRACE(groups);
        DestinationModel table(nullptr, scenario, groups);
        // The parentheses around the braces keep the commas of the list from splitting the macro's
        // arguments.
        EXPECT_EQ(kinds(table), groups ? QList<int>({0, 1, 2}) : QList<int>({0, 1}));
        EXPECT_EQ(headerCells(table), groups ? QStringList({"Name", "Type", "Groups"}) : QStringList({"Name", "Type"}));
        // Nothing to hide: the last column stays.
        table.setStockpileColumnHidden(true);
        // Hiding must not simply drop the last column, which would be Type or Groups here.
        EXPECT_EQ(table.columnCount(), groups ? 3 : 2);
        EXPECT_EQ(table.data(table.index(0, 1)).toString(), "process");
    }
}

TEST_F(DestinationModelTest, CellsShowTheScenariosDestinations)
{
    struct Case {
        const char* name;
        Id destination;
        int column;
        QString display;
        // The sum of Qt's item flags: 35 is selectable (1), editable (2) and enabled (32), while
        // 33 lacks the editable bit.
        int flags;
        bool valid;
    };
    const QString dash = DestinationModel::NOT_APPLICABLE;
    const Case cases[] = {
        {"name", fx.plant, 0, "Plant", 35, true},
        {"process type", fx.mill, 1, "process", 33, true},
        {"dump type", fx.dump, 1, "dump", 33, true},
        {"recovery constant", fx.plant, 2, "0.9", 35, true},
        {"recovery field", fx.plant, 3, "REC", 35, true},
        {"unlimited stockpile", fx.mill, 4, "<unlimited>", 35, true},
        {"dump recovery", fx.dump, 2, dash, 33, true},
        {"dump recovery of simulations", fx.dump, 3, dash, 33, true},
        {"dump stockpile", fx.dump, 4, dash, 33, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex index = cell(c.destination, c.column);
        EXPECT_EQ(index.data().toString(), c.display);
        EXPECT_EQ(int(model->flags(index)), c.flags);
        EXPECT_EQ(index.data(TableRoles::Valid).toBool(), c.valid);
    }
    // Tool tips are the help texts, as rich text; a dump's stockpile cell has none.
    EXPECT_EQ(cell(fx.plant, 1).data(Qt::ToolTipRole).toString(),
              "<html><body>" + MessageBar::instance()->textFor("destinations", "metalType") + "</body></html>");
    EXPECT_TRUE(cell(fx.plant, 2).data(Qt::ToolTipRole).toString().contains(
        MessageBar::instance()->textFor("destinations", "recovery")));
    // Column 4 is the stockpile limit, one of the cells where a dump shows only the dash.
    EXPECT_EQ(cell(fx.dump, 4).data(Qt::ToolTipRole).toString(), "");
    // Read-only: nothing can be selected or edited.
    model->setReadOnly(true);
    // Read-only clears the selectable and enabled bits too, so a name cell falls from 35 to 0 and
    // not just to 33.
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(int(model->flags(model->index(0, c))), 0) << c;
    // Row 7 lies past the three rows, and flags() has to answer for it as well.
    EXPECT_EQ(int(model->flags(model->index(7, 0))), 0);
}

TEST_F(DestinationModelTest, DumpPlaceholdersArePaintedGreyOnTheBase)
{
    const QImage dump = paintCell(delegate, cell(fx.dump, 2));
    // The threshold only asks that some of the dash is drawn in pure grey, since its size and
    // smoothing depend on the font.
    EXPECT_GT(countPixels(dump, qRgb(160, 160, 160)), 3) << "the dash, in grey";
    // Pixel (2, 2) is near the corner, away from the dash and from a thin frame, so it shows the
    // background.
    EXPECT_EQ(dump.pixel(2, 2), QApplication::palette().color(QPalette::Base).rgb()) << "the cell's own background";
    EXPECT_EQ(countPixels(dump, qRgb(255, 0, 0)), 0) << "valid: no red frame";
    // Selected, the cell keeps the selection colour around the grey dash.
    const QImage selected = paintCell(delegate, cell(fx.dump, 4), QStyle::State_Selected);
    EXPECT_EQ(selected.pixel(2, 2), QApplication::palette().color(QPalette::Highlight).rgb());
    EXPECT_GT(countPixels(selected, qRgb(160, 160, 160)), 3);
}

TEST_F(DestinationModelTest, ARecoveryIsAFieldOrAConstantWithinZeroAndOne)
{
    const int cuColumn = columnOfField(fx.cu);
    // This index serves the whole test because no row or column is added or removed in it.
    const QModelIndex millCu = cell(fx.mill, cuColumn);

    // The editor lists the RECOVERY fields, then the constant entry.
    editCell<ComboBoxRecovery>(millCu, [&](ComboBoxRecovery* combo) {
        // One RECOVERY field plus the constant entry makes two.
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), "REC");
        // The item's data holds the field id, which tells a chosen field from a typed number.
        EXPECT_EQ(combo->itemData(0).toUInt(), fx.recovery);
        combo->setCurrentIndex(0);
    });
    EXPECT_EQ(recoveryOf(fx.mill, fx.cu).variableId, fx.recovery);
    EXPECT_EQ(millCu.data().toString(), "REC");
    // Ids 0 and 1 would clash with the constants typed below, so the field used here must have a
    // higher one.
    EXPECT_TRUE(fx.recovery >= 2u);

    // Typed constants: 0 and 1 are values, never the ids of fields ("isValid" is field 1).
    for (const char* typed : {"1", "0", "0.35"}) {
        SCOPED_TRACE(typed);
        editCell<ComboBoxRecovery>(millCu, [&](ComboBoxRecovery* combo) {
            setConstantItemText(combo, StaticValues::ADD_CONSTANT);
            QTest::keyClicks(combo->lineEdit(), typed);
        });
        // Typing "1" must give variableId 0 and value 1.0, not variableId 1.
        EXPECT_EQ(recoveryOf(fx.mill, fx.cu).variableId, 0u);
        EXPECT_DOUBLE_EQ(recoveryOf(fx.mill, fx.cu).value, QString(typed).toDouble());
        EXPECT_EQ(millCu.data().toString(), typed);
        EXPECT_TRUE(millCu.data(TableRoles::Valid).toBool());
    }

    // Out of range, unreadable, or the id of a field that gives no recovery: no recovery,
    // an empty cell framed red.
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {{"above one", "1.5"},
                          {"below zero", "-0.2"},
                          {"a word", "half"},
                          {"a SUM field's id", QString::number(fx.zinc)}};
    // Each value is written through setData(), without the editor, so the model itself has to turn
    // it down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a valid constant, so that the empty state checked below comes from this case
        // and is not left over from the one before.
        EXPECT_TRUE(model->setData(millCu, "0.5"));
        // The result is true although the value is refused: the write takes place and replaces 0.5
        // with "no recovery".
        EXPECT_TRUE(model->setData(millCu, c.value));
        EXPECT_EQ(recoveryOf(fx.mill, fx.cu).variableId, 0u);
        EXPECT_EQ(recoveryOf(fx.mill, fx.cu).value, -kInf);
        EXPECT_EQ(millCu.data().toString(), "");
        EXPECT_FALSE(millCu.data(TableRoles::Valid).toBool());
        // A frame one pixel wide around the 140 x 28 cell has 2 * 140 + 2 * 26 = 332 pixels, well
        // above the threshold.
        EXPECT_GT(countPixels(paintCell(delegate, millCu), qRgb(255, 0, 0)), 100) << "the red frame";
    }
    // A dump's recovery is never written.
    EXPECT_TRUE(model->setData(cell(fx.dump, cuColumn), "0.5"));
    // setData() reported success for the dump, yet its record still holds no recovery.
    EXPECT_EQ(stored(ready)->getRecoverySettings({fx.dump, fx.model, fx.cu}).value, -kInf);
}

TEST_F(DestinationModelTest, StockpileLimitsAndTheStockpilingSwitch)
{
    const QModelIndex millStock = cell(fx.mill, stockpileColumn());
    // Reads the stored limit afresh at each call, so it can be used after every write.
    auto limit = [&] { return stored(ready)->getStockPileSettings(fx.mill).stockLimit; };
    ASSERT_TRUE(ready->getGeneral());
    // Stockpiling has to be off at the start, or the check after createEditor() would prove
    // nothing.
    ASSERT_FALSE(ready->getGeneral()->isStockPileGroupChecked());

    // Opening the editor of a process switches stockpiling on, even when it is cancelled.
    std::unique_ptr<QWidget> cancelled(
        delegate.createEditor(page.view->viewport(), QStyleOptionViewItem(), millStock));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(ready->getGeneral()->isStockPileGroupChecked());
    // Dropping the editor without setModelData() is the cancelled edit; the switch was made by
    // createEditor() alone.
    cancelled.reset();

    struct Case {
        const char* typed;
        double stored;
        QString shown;
        // The red style warns but does not block the commit: "0" turns red and is still stored as
        // 0, and an emptied editor turns red and is stored as unlimited.
        bool redWhileTyped;
    };
    const Case cases[] = {
        {"25000", 25000.0, "25,000", false},
        {"1,500.5", 1500.5, "1,500.5", false},
        {"0", 0.0, "0", true},
        {"", kInf, "<unlimited>", true},  // emptied: unlimited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        editCell<QLineEdit>(millStock, [&](QLineEdit* edit) {
            // The editor opens on the stored limit, so it is cleared first; otherwise the keys
            // would be added to the old number.
            edit->clear();
            QTest::keyClicks(edit, c.typed);
            EXPECT_EQ(edit->styleSheet() == StaticValues::LINE_EDIT_ERROR_STYLE, c.redWhileTyped);
        });
        EXPECT_EQ(limit(), c.stored);
        EXPECT_EQ(millStock.data().toString(), c.shown);
    }
    // The editor opens on the plain number.
    editCell<QLineEdit>(cell(fx.mill, stockpileColumn()), [&](QLineEdit* edit) {
        // The last case left the limit unlimited, which the editor shows as empty text and not as
        // "<unlimited>".
        EXPECT_EQ(edit->text(), "");
        edit->setText("12000");
    });
    // The editor shows 12000 without the thousands separator that the cell uses, as 25000 appears
    // there as "25,000".
    editCell<QLineEdit>(millStock, [&](QLineEdit* edit) { EXPECT_EQ(edit->text(), "12000"); });

    // Delete writes an empty text: 0; a negative number means no limit.
    EXPECT_TRUE(model->setData(millStock, QString()));
    // An empty text written straight to the model gives 0, whereas the editor committed empty
    // gives unlimited. The two paths have to stay distinct.
    EXPECT_EQ(limit(), 0.0);
    EXPECT_TRUE(model->setData(millStock, "-5"));
    EXPECT_EQ(limit(), kInf);
    // A dump stores 0 whatever is written.
    EXPECT_TRUE(model->setData(cell(fx.dump, stockpileColumn()), "900"));
    EXPECT_EQ(stored(ready)->getStockPileSettings(fx.dump).stockLimit, 0.0);
    // The dump's editor leaves stockpiling as it is.
    ready->getGeneral()->stockPileGroup_toggled(false);
    std::unique_ptr<QWidget> dumpEditor(
        delegate.createEditor(page.view->viewport(), QStyleOptionViewItem(), cell(fx.dump, stockpileColumn())));
    // The switch was turned off just above because the process edits had turned it on. Only the
    // switch is checked, not whether a dump gets an editor at all.
    EXPECT_FALSE(ready->getGeneral()->isStockPileGroupChecked());
}

TEST_F(DestinationModelTest, NamesAreShortAndUniqueWithinTheScenario)
{
    QSignalSpy renamed(model, &DestinationModel::updateDestinationName);
    // Carries the cell's index and whether the text being typed is valid.
    QSignalSpy validity(&delegate, &DestinationDelegate::isValidData);
    editCell<QLineEdit>(cell(fx.plant, 0), [&](QLineEdit* edit) {
        EXPECT_EQ(edit->text(), "Plant");
        edit->clear();
        EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE) << "empty";
        EXPECT_EQ(edit->toolTip(), "Invalid value!");
        QTest::keyClicks(edit, "Mill!");  // the validator takes no "!"
        EXPECT_EQ(edit->text(), "Mill");
        EXPECT_EQ(edit->styleSheet(), "");
    });
    // Clearing and typing "Mill" change the text five times but give two signals, so the delegate
    // reports changes of validity and not every key.
    ASSERT_EQ(validity.count(), 2);
    EXPECT_FALSE(validity[0][1].toBool());
    EXPECT_TRUE(validity[1][1].toBool());
    EXPECT_EQ(validity[1][0].value<QModelIndex>(), cell(fx.plant, 0));
    EXPECT_GE(renamed.count(), 1);
    // The new name reaches the project's database, not just the table. It is the name the mill
    // already has, so a duplicate is stored and then flagged.
    EXPECT_EQ(QString::fromStdString(states.project->getDatabase()->getDestination(fx.plant)->getInfo().name), "Mill");

    // Two destinations of one name: both invalid, with the help text that says so.
    for (Id d : {fx.plant, fx.mill}) {
        EXPECT_FALSE(cell(d, 0).data(TableRoles::Valid).toBool());
        EXPECT_TRUE(cell(d, 0).data(Qt::ToolTipRole).toString().contains(
            MessageBar::instance()->textFor("destinations", "invalidName")));
    }
    EXPECT_TRUE(model->setData(cell(fx.plant, 0), "Plant"));
    // Renaming the plant also makes the mill valid again, though its own cell was not touched:
    // validity depends on the other names in the scenario.
    EXPECT_TRUE(cell(fx.mill, 0).data(TableRoles::Valid).toBool());
}

TEST_F(DestinationModelTest, InsertionNamesTheNewDestinationAndStopsAtTheAddLimit)
{
    // Four economic-value fields, three destinations: room for one more.
    ASSERT_EQ(ready->economicVariableNames(0).size(), 4);
    // Takes the number that a third process would get, so the insertion has to move on to 4.
    model->setData(cell(fx.mill, 0), "Process 3");
    model->insertNewProcess();
    ASSERT_EQ(model->rowCount(), 4);
    // The new destination is appended, so with three rows before it, it sits in row 3.
    const Id added = model->destinationAt(3);
    EXPECT_EQ(ready->getDestinationName(added), "Process 4") << "Process 3 is taken";
    // No recovery yet (the model has a RECOVERY field), and no stockpile limit.
    for (Id field : {fx.cu, fx.auSim}) {
        EXPECT_EQ(recoveryOf(added, field).variableId, 0u);
        EXPECT_EQ(recoveryOf(added, field).value, -kInf);
    }
    EXPECT_EQ(stored(ready)->getStockPileSettings(added).stockLimit, kInf);
    // A new process joins the scenario's first group without being asked to.
    EXPECT_TRUE(stored(ready)->hasGroupDestination({stored(ready)->getGroupIds().front(), added})) << "in TOTAL";

    model->insertNewDump();
    // Four destinations for four fields: the insertion does nothing, and dumps count towards the
    // limit as well as processes.
    EXPECT_EQ(model->rowCount(), 4) << "at the add limit";

    // A dump gets the next free number and nothing else.
    model->removeRowAt(3);
    model->insertNewDump();
    ASSERT_EQ(model->rowCount(), 4);
    // Dumps are numbered apart from processes: the fixture has one dump, so this is 2 although a
    // fourth row is being filled.
    EXPECT_EQ(ready->getDestinationName(model->destinationAt(3)), "Dump 2");
    EXPECT_EQ(model->data(model->index(3, 2)).toString(), DestinationModel::NOT_APPLICABLE);
}

// Checks that an optimised scenario refuses edits both at the delegate and in the model.
TEST_F(DestinationModelTest, ALockedScenarioGetsNoEditorAndNoWrite)
{
    SharedScenario optimised = states.inState(S::Optimized);
    ASSERT_TRUE(optimised);
    // The fixture's own page shows the Ready scenario, so the locked one needs a page, table and
    // delegate of its own.
    TablePage locked(optimised);
    auto* table = new DestinationModel(locked.view, optimised, false);
    DestinationDelegate lockedDelegate(table, &locked.page);
    locked.view->setModel(table);
    for (int column = 0; column < table->columnCount(); ++column) {
        SCOPED_TRACE(column);
        const QModelIndex index = table->index(0, column);
        EXPECT_EQ(lockedDelegate.createEditor(locked.view->viewport(), QStyleOptionViewItem(), index), nullptr);
        // Here the refusal is reported as false, unlike a write to a dump's cell, which returns
        // true and stores nothing new.
        EXPECT_FALSE(table->setData(index, "0.5"));
    }
    // The loop tried to write "0.5" to the name and the recovery of row 0; both still hold their
    // earlier values.
    EXPECT_EQ(optimised->getDestinationName(table->destinationAt(0)), "Plant");
    EXPECT_EQ(stored(optimised)->getRecoverySettings({fx.plant, fx.model, fx.cu}).value, 0.9);
    table->insertNewProcess();
    table->removeRowAt(0);
    EXPECT_EQ(table->rowCount(), 3);
}

// The fields table of a block model over a real project file.

#include "OpenFile.h"
#include "ProjectFiles.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "project/EditModelDelegate.h"
#include "project/EditModelTable.h"
#include "testsupport/Screenshot.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace projecttest;

namespace {

using OpenModel = OpenFile<ProjectFile, ProjectSpec>;

// Finds the column by key and not by position, because hidden columns shift the positions; the
// texts come back in the rows' present order, so index i of the list is row i of the table.
QStringList column(const EditModelTable& table, int key, int role = Qt::DisplayRole)
{
    QStringList texts;
    const int c = table.columnOfKey(key);
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.data(table.index(row, c), role).toString();
    return texts;
}

// Compares whole names with case, so "Au" does not find "AU2", and gives -1 for a name that is not
// listed. The row holds until the next sort or rebuild, so it has to be looked up again after
// those.
int rowOf(const EditModelTable& table, const QString& name)
{
    return column(table, EditModelTable::Field).indexOf(name);
}

void setShowResults(bool show)
{
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, show);
}

class FieldsTableTest : public ::testing::Test {
protected:
    // The settings object is static and outlives a test, so results left shown or a block left
    // stored by an earlier test would change the rows or the starting position of the next.
    void SetUp() override
    {
        setShowResults(false);
        StaticValues::settings->remove(StaticValues::VIEWED_BLOCKS);
    }
};

}  // namespace

TEST_F(FieldsTableTest, RowsAreTheModelsFieldsByNameWithoutIsValid)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    // In Fatal mode a broken model rule, such as a row count that changes without its signals,
    // aborts the run; the tester must be attached before the calls it is to watch.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // "isValid" is the model's own; a field named ISVALID is the user's and is listed.
    EXPECT_EQ(column(table, EditModelTable::Field),
              (QStringList{"AU2", "Au", "CODE", "DENS", "ISVALID", "ROCK", "SIM", "X", "Y", "Z"}));
    EXPECT_EQ(table.shownKeys(), (QList<int>{0, 1, 2, 3, 4, 5}));
    const QStringList headers{"Field", "Type", "Unit", "Block Values", "Expression", "Simulations"};
    for (int c = 0; c < table.columnCount(); ++c)
        EXPECT_EQ(table.headerData(c, Qt::Horizontal).toString(), headers.at(c));
    EXPECT_FALSE(table.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(table.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(table.setHeaderData(0, Qt::Horizontal, "Other"));

    const int au = rowOf(table, "Au");
    // The vertical header carries the field's database id, not the row number, so it moves with
    // the row when the table is sorted.
    EXPECT_EQ(table.headerData(au, Qt::Vertical).toString(), QString::number(open.file.au));
    EXPECT_EQ(table.variableIdAt(au), open.file.au);
    // Id 0 stands for "no field": it answers a row before the first, a row past the last and a
    // name that differs in case alone.
    EXPECT_EQ(table.variableIdAt(-1), 0u);
    EXPECT_EQ(table.variableIdAt(table.rowCount()), 0u);
    EXPECT_EQ(table.variableIdByName("ROCK"), open.file.rock);
    EXPECT_EQ(table.variableIdByName("rock"), 0u);

    struct Row {
        QString name, type, unit, expression, simulations;
    };
    const Row rows[] = {
        {"Au", "Average", "%", "", "1"},
        {"AU2", "Average", "%", "[Au] * 2", "1"},
        {"DENS", "Density", "ton/m3", "", "1"},
        {"SIM", "Average", "%", "", "3"},
        {"X", "X", "meter", "", "1"},
        {"CODE", "Other", "undefined", "", "1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        const int row = rowOf(table, r.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(column(table, EditModelTable::Type).at(row), r.type);
        EXPECT_EQ(column(table, EditModelTable::Unit).at(row), r.unit);
        EXPECT_EQ(column(table, EditModelTable::Expression).at(row), r.expression);
        EXPECT_EQ(column(table, EditModelTable::Expression, Qt::ToolTipRole).at(row), r.expression);
        EXPECT_EQ(column(table, EditModelTable::Simulations).at(row), r.simulations);
        EXPECT_FALSE(table.data(table.index(row, 0), Qt::ToolTipRole).isValid());
        EXPECT_EQ(table.data(table.index(row, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
}

TEST_F(FieldsTableTest, ResultFieldsOnlyWhileResultsAreShown)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    ASSERT_FALSE(open.file.results.empty());
    EditModelTable table(nullptr, open.model);
    const int fields = table.rowCount();

    setShowResults(true);
    // The table takes up the new setting when this signal makes it gather its rows again.
    emit open.model->updatedColumn();
    EXPECT_EQ(table.rowCount(), fields + int(open.file.results.size()));
    for (oldb::Id id : open.file.results) {
        // A result is listed under its name plus its id, so a result "Run" with id 12 reads "Run
        // ID[12]"; equal result names thus stay apart, and variableIdByName takes the full listed
        // text.
        const QString name = open.model->getVariableName(id) + QStringLiteral(" ID[%1]").arg(id);
        const int row = rowOf(table, name);
        ASSERT_GE(row, 0) << name.toStdString();
        EXPECT_EQ(table.data(table.index(row, table.columnOfKey(EditModelTable::BlockValues))).toString(), "");
        EXPECT_EQ(table.variableIdByName(name), id);
    }

    setShowResults(false);
    open.model->updateOLDB();
    EXPECT_EQ(table.rowCount(), fields);
}

TEST_F(FieldsTableTest, SimulationsColumnAppearsWithAMultiColumnField)
{
    ProjectSpec spec;
    // Leaves out the three-column SIM field, so at the start no listed field has more than one
    // column and the Simulations column is absent: five columns, and -1 for its key.
    spec.simulations = false;
    OpenModel open(spec);
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    EXPECT_EQ(table.columnCount(), 5);
    EXPECT_EQ(table.columnOfKey(EditModelTable::Simulations), -1);

    const oldb::Id many = ProjectFile::addSimulations(open.database(), open.file.model, "SIMS", 50);
    emit open.model->updatedColumn();
    ASSERT_EQ(table.columnCount(), 6);
    EXPECT_EQ(table.headerData(5, Qt::Horizontal).toString(), "Simulations");
    EXPECT_EQ(table.data(table.index(rowOf(table, "SIMS"), 5)).toString(), "50");
    EXPECT_EQ(table.variableIdByName("SIMS"), many);

    // Hidden results do not count: only listed fields decide the column.
    setShowResults(false);
    emit open.model->updatedColumn();
    EXPECT_EQ(table.columnCount(), 6);
}

TEST_F(FieldsTableTest, NewFieldRowPreviewsTheFieldBeingDefined)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    // Counted before a new field is set, so it is the number of real fields and also the row index
    // that the preview row will get.
    const int fields = table.rowCount();
    const int blockValues = table.columnOfKey(EditModelTable::BlockValues);

    table.setNewField("", "", "");
    table.emitLayoutChanged();
    EXPECT_EQ(table.rowCount(), fields);

    struct Case {
        QString name, value, expression;
        QString fieldText, valueText;
    };
    // Here the expression refers to fields by database id, as "[5]" for id 5, unlike the
    // Expression column, which shows names.
    const QString au = QStringLiteral("[%1]").arg(open.file.au);
    // A name alone is enough to show the row, and a missing name or value is replaced by a prompt.
    // The last case has an unfinished expression, whose reference still counts for the outline.
    const Case cases[] = {
        {"Cu2", "", "", "New field: Cu2", "Insert expression to validate new field"},
        {"", "6", au + " * 2", "Insert new field name", "= 6"},
        {"Cu2", "Error at [3]", au + " *", "New field: Cu2", "= Error at [3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldText.toStdString() + " / " + c.valueText.toStdString());
        table.setNewField(c.name, c.value, c.expression);
        table.emitLayoutChanged();
        ASSERT_EQ(table.rowCount(), fields + 1);
        const int last = fields;
        EXPECT_EQ(table.data(table.index(last, 0)).toString(), c.fieldText);
        EXPECT_EQ(table.data(table.index(last, blockValues)).toString(), c.valueText);
        EXPECT_EQ(table.data(table.index(last, table.columnOfKey(EditModelTable::Type))).toString(), "");
        EXPECT_EQ(int(table.flags(table.index(last, 0))), 0);
        EXPECT_FALSE(table.data(table.index(last, blockValues), EditModelTable::OutlineRole).toBool());
        EXPECT_FALSE(table.headerData(last, Qt::Vertical).isValid());
        // The fields the expression refers to are outlined in their block value only.
        for (int row = 0; row < fields; ++row) {
            // One id is referenced in the cases with an expression. AU2 is computed from Au but is
            // not named in the text, so it must stay without an outline.
            const bool referenced = !c.expression.isEmpty() && table.variableIdAt(row) == open.file.au;
            EXPECT_EQ(table.data(table.index(row, blockValues), EditModelTable::OutlineRole).toBool(), referenced);
            EXPECT_FALSE(table.data(table.index(row, 0), EditModelTable::OutlineRole).toBool());
        }
    }
    EXPECT_FALSE(table.data(table.index(fields + 1, 0)).isValid());
    EXPECT_EQ(table.variableIdAt(fields), 0u);
}

TEST_F(FieldsTableTest, DescendingSortOutlivesARebuild)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    table.sort(0, Qt::DescendingOrder);
    // The order compares character codes, where "U" comes before "u": ascending gives AU2 before
    // Au, and descending turns that round.
    const QStringList descending{"Z", "Y", "X", "SIM", "ROCK", "ISVALID", "DENS", "CODE", "Au", "AU2"};
    EXPECT_EQ(column(table, EditModelTable::Field), descending);
    emit open.model->updatedColumn();
    EXPECT_EQ(column(table, EditModelTable::Field), descending);

    // Numbers sort as texts; a column past the last is ignored.
    table.sort(table.columnOfKey(EditModelTable::Simulations), Qt::DescendingOrder);
    EXPECT_EQ(column(table, EditModelTable::Field).first(), "SIM");
    const QStringList before = column(table, EditModelTable::Field);
    table.sort(table.columnCount(), Qt::AscendingOrder);
    table.sort(-1, Qt::AscendingOrder);
    EXPECT_EQ(column(table, EditModelTable::Field), before);
}

TEST_F(FieldsTableTest, BlockValuesAtThePositionAndInvalidCells)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    const int blockValues = table.columnOfKey(EditModelTable::BlockValues);
    auto value = [&](const QString& name) {
        return table.data(table.index(rowOf(table, name), blockValues));
    };
    // At construction the position (1, 1, 1) lies outside the grid: no value.
    EXPECT_EQ(value("Au").toString(), "");

    // Cell (2, 1, 0) of the 4 x 3 x 2 grid is number 6.
    table.setBlockX(125);
    // X runs fastest in the numbering: 2 + 1 * 4 + 0 * 12 = 6. The CODE field holds that number
    // and X the block's own coordinate, which ties the values below to this one cell.
    table.setBlockY(215);
    table.setBlockZ(305);
    table.emitLayoutChanged();
    EXPECT_EQ(value("Au").toDouble(), 3.0);
    EXPECT_EQ(value("X").toDouble(), 125.0);
    EXPECT_EQ(value("CODE").toInt(), 6);
    // toInt would also accept a double or a numeric text; the type check makes sure that a
    // whole-number field arrives as an int.
    EXPECT_EQ(value("CODE").userType(), QMetaType::Int);
    EXPECT_EQ(value("ROCK").toString(), "waste");

    // A field erased under the table: the others still show their values.
    ASSERT_TRUE(open.model->model()->eraseVariable(open.file.doubled));
    // Nothing is emitted after the erase, so the row is still listed; the cached columns are
    // dropped so that the next reads go to the model, where AU2 no longer exists.
    table.clearColumnCache();
    EXPECT_EQ(value("AU2").toString(), "invalid cell");
    EXPECT_EQ(value("Au").toDouble(), 3.0);
    const int gone = rowOf(table, "AU2");
    // For an id the model no longer knows, these columns have fallbacks: type Average, unit
    // undefined, no expression and 0 simulations.
    EXPECT_EQ(table.data(table.index(gone, table.columnOfKey(EditModelTable::Type))).toString(), "Average");
    EXPECT_EQ(table.data(table.index(gone, table.columnOfKey(EditModelTable::Unit))).toString(), "undefined");
    EXPECT_EQ(table.data(table.index(gone, table.columnOfKey(EditModelTable::Expression))).toString(), "");
    EXPECT_EQ(table.data(table.index(gone, table.columnOfKey(EditModelTable::Simulations))).toString(), "0");
}

TEST_F(FieldsTableTest, OnlyTheUnitOfAnAverageFieldIsEdited)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    const int unit = table.columnOfKey(EditModelTable::Unit);
    const int au = rowOf(table, "Au"), dens = rowOf(table, "DENS");
    // Qt's flags added up: selectable 1, editable 2 and enabled 32 make 35; without editable it is
    // 33.
    EXPECT_EQ(int(table.flags(table.index(au, unit))), 35);
    EXPECT_EQ(int(table.flags(table.index(au, 0))), 33);
    EXPECT_EQ(int(table.flags(table.index(dens, unit))), 33);
    EXPECT_EQ(int(table.flags(QModelIndex())), 0);

    struct Case {
        QString text;
        oldb::VariableUnit stored;
    };
    // "%" comes between the two so that the last case really changes something: a text that is not
    // "%", such as "grams", is stored as ppm. The loop therefore leaves Au in ppm, which the
    // editor check below starts from.
    for (const Case& c : {Case{"ppm", oldb::VariableUnit::PPM}, Case{"%", oldb::VariableUnit::PERCENT},
                          Case{"grams", oldb::VariableUnit::PPM}}) {
        EXPECT_TRUE(table.setData(table.index(au, unit), c.text));
        EXPECT_EQ(open.model->getVariableUnit(open.file.au), c.stored) << c.text.toStdString();
    }
    EXPECT_FALSE(table.setData(table.index(dens, unit), "%"));
    EXPECT_EQ(open.model->getVariableUnit(open.file.density), oldb::VariableUnit::TONNAGE_PER_CUBIC_METER);
    EXPECT_FALSE(table.setData(table.index(au, 0), "%"));
    EXPECT_FALSE(table.setData(table.index(au, unit), "ppm", Qt::DisplayRole));

    // The editor: a choice that starts on the shown unit and writes "%" or ppm back.
    EditModelDelegate delegate(nullptr, &table);
    QWidget parent;
    // The editor is owned here and is also a child of parent; declared later, it is destroyed
    // first and takes itself off the parent, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), table.index(au, unit)));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(box);
    delegate.setEditorData(box, table.index(au, unit));
    EXPECT_EQ(box->currentText(), "ppm");
    box->setCurrentText("%");
    delegate.setModelData(box, &table, table.index(au, unit));
    EXPECT_EQ(open.model->getVariableUnit(open.file.au), oldb::VariableUnit::PERCENT);
    delegate.setEditorData(box, table.index(au, unit));
    EXPECT_EQ(box->currentText(), "%");

    // Without the Type column the row's type is unknown: nothing is set.
    EditModelTable noType(nullptr, open.model);
    noType.setColumnVisible(false, EditModelTable::Type);
    const int noTypeUnit = noType.columnOfKey(EditModelTable::Unit);
    EXPECT_FALSE(noType.setData(noType.index(rowOf(noType, "Au"), noTypeUnit), "ppm"));
    EXPECT_EQ(open.model->getVariableUnit(open.file.au), oldb::VariableUnit::PERCENT);
}

TEST_F(FieldsTableTest, ColumnVisibilityByKey)
{
    OpenModel open;
    EditModelTable table(nullptr, open.model);
    table.setColumnVisible(false, EditModelTable::BlockValues);
    table.setColumnVisible(false, EditModelTable::BlockValues);
    table.setColumnVisible(false, EditModelTable::Expression);
    table.setColumnVisible(true, EditModelTable::Field);
    EXPECT_EQ(table.shownKeys(), (QList<int>{0, 1, 2, 5}));
    table.setColumnVisible(true, EditModelTable::Expression);
    // A column shown again is appended at the end and does not return to its old place, so the
    // position of a column says nothing about its key.
    EXPECT_EQ(table.shownKeys(), (QList<int>{0, 1, 2, 5, 4}));
    EXPECT_EQ(table.headerData(4, Qt::Horizontal).toString(), "Expression");
}

TEST_F(FieldsTableTest, ShownBlockIsRememberedWithFullPrecision)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    // An entry of another project, to see that saving replaces this project's entry and keeps the
    // rest of the map.
    StaticValues::settings->setValue(StaticValues::VIEWED_BLOCKS, QVariantMap{{"/elsewhere.h5", QStringList{"1", "2", "3"}}});
    {
        // The table writes its position when it is destroyed, so the inner scope has to end before
        // the settings are read.
        EditModelTable table(nullptr, open.model);
        // Qt's default six significant digits would turn this into 1.23457e+06 and lose the block.
        table.setBlockX(1234567.5);
        table.setBlockY(200);
        table.setBlockZ(35.25);
    }
    const QVariantMap viewed = StaticValues::settings->value(StaticValues::VIEWED_BLOCKS).toMap();
    EXPECT_EQ(viewed.value(open.model->getProjectPath()).toStringList(), (QStringList{"1234567.5", "200", "35.25"}));
    EXPECT_EQ(viewed.value("/elsewhere.h5").toStringList(), (QStringList{"1", "2", "3"}));
    // Every stored text reads back to the very same number.
    {
        EditModelTable table(nullptr, open.model);
        // The sum is 0.30000000000000004 as a double; written with fifteen digits it would read
        // back as 0.3, a different number.
        table.setBlockX(0.1 + 0.2);
        table.setBlockY(-7654321.125);
        table.setBlockZ(1e-7);
    }
    const QStringList texts =
        StaticValues::settings->value(StaticValues::VIEWED_BLOCKS).toMap().value(open.model->getProjectPath()).toStringList();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].toDouble(), 0.1 + 0.2);
    EXPECT_EQ(texts[1].toDouble(), -7654321.125);
    EXPECT_EQ(texts[2].toDouble(), 1e-7);

    // A table without block values stores nothing.
    StaticValues::settings->remove(StaticValues::VIEWED_BLOCKS);
    {
        EditModelTable table(nullptr, open.model);
        table.setColumnVisible(false, EditModelTable::BlockValues);
        table.setBlockX(5);
    }
    EXPECT_FALSE(StaticValues::settings->contains(StaticValues::VIEWED_BLOCKS));
}

TEST_F(FieldsTableTest, WithoutAModelEverythingIsEmpty)
{
    EditModelTable table(nullptr, nullptr);
    EXPECT_EQ(table.rowCount(), 0);
    table.setNewField("Cu", "", "");
    // The preview row does not depend on a model, so it is counted, yet it gives no text and takes
    // no edit.
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_FALSE(table.data(table.index(0, 0)).isValid());
    EXPECT_FALSE(table.setData(table.index(0, 2), "%"));
}

TEST_F(FieldsTableTest, DelegateOutlinesReferencedBlockValuesInGreen)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    EditModelTable table(nullptr, open.model);
    table.setNewField("Cu", "1", QStringLiteral("[%1] + 1").arg(open.file.au));
    table.emitLayoutChanged();
    EditModelDelegate delegate(nullptr, &table);
    const int blockValues = table.columnOfKey(EditModelTable::BlockValues);

    // Paints one cell on a white image with a margin of 5 pixels and counts the pixels that are
    // exactly pure green, so blended edges do not count.
    auto greenPixels = [&](const QModelIndex& index) {
        QImage image(120, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(5, 5, 100, 20);
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, index);
        painter.end();
        int green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                green += image.pixel(x, y) == QColor(Qt::green).rgb() ? 1 : 0;
        return green;
    };
    // A one-pixel frame around 100 x 20 has 2 * 100 + 2 * 18 = 236 pixels, so 200 asks for nearly
    // the whole frame.
    EXPECT_GT(greenPixels(table.index(rowOf(table, "Au"), blockValues)), 200);
    EXPECT_EQ(greenPixels(table.index(rowOf(table, "DENS"), blockValues)), 0);
    EXPECT_EQ(greenPixels(table.index(rowOf(table, "Au"), 0)), 0);
}

TEST_F(FieldsTableTest, Screenshot)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    setShowResults(true);
    QTableView view;
    // The view is the parent and deletes the table; being declared after the open file, the view
    // goes first, while the model is still there.
    auto* table = new EditModelTable(&view, open.model);
    table->setBlockX(125);
    table->setBlockY(215);
    table->setBlockZ(305);
    table->setNewField("Cu2", "6", QStringLiteral("[%1] * 2").arg(open.file.au));
    table->emitLayoutChanged();
    view.setModel(table);
    view.setItemDelegate(new EditModelDelegate(&view, table));
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set before sorting is enabled, because enabling sorts at once by whatever the indicator
    // shows.
    view.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    view.resize(820, 520);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(oltest::saveScreenshot(&view, oltest::currentTestName(), "fields").isEmpty());
    setShowResults(false);
}

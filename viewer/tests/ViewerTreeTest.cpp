// The viewer's tree over a known project: what is listed, in which order, and how the
// model answers the views.
#include "viewer/AbstractViewerTree.h"

#include "ViewerFixture.h"
#include "ViewerTreeItems.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using fixtures::childItem;
using fixtures::ViewerFixture;

namespace {

// Texts come in row order, so comparing the list checks the sorting as well as the content.
QStringList childTexts(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

// Takes the first match at each step, so {"Plans", ...} enters only the first of the two "Plans"
// rows; the second has to be reached by row number. A missing step ends the walk with an invalid
// index and, unlike itemAt, records no failure. An empty list gives the root.
QModelIndex path(const QAbstractItemModel& model, const QStringList& texts)
{
    QModelIndex index;
    for (const QString& text : texts) {
        index = childItem(model, index, text);
        if (!index.isValid())
            return index;
    }
    return index;
}

class ViewerTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.reset(new ProjectData(nullptr, fx.qpath()));
        ASSERT_TRUE(project->openProject());
        tree = std::make_unique<AbstractViewerTree>(nullptr, project);
        // Watches the tree for the whole test and checks the model's consistency whenever it
        // signals a change. In Fatal mode a broken rule aborts the run instead of failing one
        // expectation.
        tester = std::make_unique<QAbstractItemModelTester>(tree.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Destroyed in reverse order: the tester goes before the tree it watches, the tree before the
    // project, and the project before the fixture that supplied its path.
    ViewerFixture fx;
    SharedProject project;
    std::unique_ptr<AbstractViewerTree> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ViewerTree, ListsModelsThenTreesWithScenariosSortedAndEmptyOnesDropped)
{
    // Plans once per model that has something of it; Drafts has nothing to draw.
    EXPECT_EQ(childTexts(*tree, QModelIndex()), (QStringList{"Pit", "Second", "Plans", "Plans"}));
    // Column 1 tells the kind of a top-level row, which is how a model and a decision tree can be
    // told apart.
    EXPECT_EQ(tree->index(0, 1).data().toString(), "Model");
    EXPECT_EQ(tree->index(2, 1).data().toString(), "Decision Tree");
    EXPECT_EQ(childTexts(*tree, tree->index(2, 0)), (QStringList{"Alpha", "alpha2", "beta"}));
    // Both decision tree rows read "Plans", so they are addressed by row: row 2 lists the
    // scenarios of one model, row 3 those of the other.
    EXPECT_EQ(childTexts(*tree, tree->index(3, 0)), (QStringList{"gamma"}));
    EXPECT_EQ(tree->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Viewer Project");
    EXPECT_FALSE(tree->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
}

TEST_F(ViewerTree, FieldsLeaveOutIsValidAndResultFields)
{
    const QModelIndex properties = path(*tree, {"Pit", "Properties"});
    ASSERT_TRUE(properties.isValid());
    EXPECT_EQ(childTexts(*tree, properties),
              (QStringList{"INDEX", "ROCK", "GRADE", "EMPTY", "PLANT_VALUE", "DUMP_VALUE"}));
    // For a field, column 1 shows its kind. Rows 0, 2 and 4 are INDEX, GRADE and PLANT_VALUE in
    // the list above, one for each of three kinds.
    EXPECT_EQ(tree->index(0, 1, properties).data().toString(), "Other");
    EXPECT_EQ(tree->index(2, 1, properties).data().toString(), "Average");
    EXPECT_EQ(tree->index(4, 1, properties).data().toString(), "Economic value");
    // The model does hold both kinds the tree leaves out.
    QStringList names;
    // Without this second look the test would also pass on a project that never had such fields,
    // and the filtering would go untested.
    auto model = project->getModel(int(fx.pit));
    for (oldb::Id id : model->getVariableIds())
        names << model->getVariableName(id);
    EXPECT_TRUE(names.contains("isValid"));
    EXPECT_TRUE(names.contains("beta Period Mined"));

    // The item behind the row has to carry what is needed to load the field: its type, the
    // variable's id and the very model the project hands out.
    ViewerItem* grade = AbstractViewerTree::itemOf(tree->index(2, 0, properties));
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->type, ModelFieldItem);
    EXPECT_EQ(grade->variableId, fx.grade);
    EXPECT_EQ(grade->model, model);
}

// A group is listed only when it has something in it: Alpha has all four, alpha2 just one, and
// beta the two that come from results.
TEST_F(ViewerTree, ScenarioGroupsFollowResultsAndMiningSurfaces)
{
    const QModelIndex alpha = path(*tree, {"Plans", "Alpha"});
    ASSERT_TRUE(alpha.isValid());
    EXPECT_EQ(childTexts(*tree, alpha),
              (QStringList{"Blocks", "Surface Periods", "Force Mining", "Restrict Mining"}));
    EXPECT_EQ(childTexts(*tree, childItem(*tree, alpha, "Blocks")),
              (QStringList{"Period Mined", "Period Processed", "Destination"}));
    EXPECT_EQ(childTexts(*tree, childItem(*tree, alpha, "Surface Periods")),
              (QStringList{"Alpha.Period1", "Alpha.Period2"}));
    // One item per period range, even for the same surface.
    EXPECT_EQ(childTexts(*tree, childItem(*tree, alpha, "Force Mining")), (QStringList{"Tilted", "Tilted"}));
    EXPECT_EQ(childTexts(*tree, childItem(*tree, alpha, "Restrict Mining")), (QStringList{"Floor", "Floor"}));

    // No result; its restrict surface was erased: only the force-mining group is left.
    const QModelIndex alpha2 = path(*tree, {"Plans", "alpha2"});
    EXPECT_EQ(childTexts(*tree, alpha2), (QStringList{"Force Mining"}));

    const QModelIndex beta = path(*tree, {"Plans", "beta"});
    EXPECT_EQ(childTexts(*tree, beta), (QStringList{"Blocks", "Surface Periods"}));
    // Only the presence of a surface is required here, not how many there are or what they are
    // called.
    EXPECT_GE(tree->rowCount(childItem(*tree, beta, "Surface Periods")), 1);

    // One path for each kind of item. Surfaces by period and mining surfaces share SurfaceItem, so
    // the type alone does not tell which group an item came from; its parent does.
    struct Case {
        QStringList path;
        int type;
    } cases[] = {
        {{"Pit"}, ModelItem},
        {{"Pit", "Properties"}, PropertiesItem},
        {{"Plans"}, DecisionTreeItem},
        {{"Plans", "Alpha"}, ScenarioItem},
        {{"Plans", "Alpha", "Blocks"}, BlocksGroup},
        {{"Plans", "Alpha", "Blocks", "Destination"}, ResultBlocksItem},
        {{"Plans", "Alpha", "Surface Periods"}, SurfacePeriodsGroup},
        {{"Plans", "Alpha", "Surface Periods", "Alpha.Period2"}, SurfaceItem},
        {{"Plans", "Alpha", "Force Mining"}, ForceMiningGroup},
        {{"Plans", "Alpha", "Restrict Mining"}, RestrictMiningGroup},
        {{"Plans", "Alpha", "Restrict Mining", "Floor"}, SurfaceItem},
    };
    for (const Case& c : cases) {
        // Adds the path to any failure message; without it a mismatch in the loop would show two
        // numbers and no item.
        SCOPED_TRACE(c.path.join('/').toStdString());
        ViewerItem* item = AbstractViewerTree::itemOf(path(*tree, c.path));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, c.type);
    }
    // A surface item leads back to both its surface and its scenario, and a result item to its
    // scenario and the model it was computed on. The pointers are asserted before they are
    // followed.
    ViewerItem* floor = AbstractViewerTree::itemOf(path(*tree, {"Plans", "Alpha", "Restrict Mining", "Floor"}));
    EXPECT_EQ(floor->surfaceId, fx.floor);
    ASSERT_TRUE(floor->scenario);
    EXPECT_EQ(floor->scenario->getScenarioId(), fx.alpha);
    ViewerItem* mined = AbstractViewerTree::itemOf(path(*tree, {"Plans", "Alpha", "Blocks", "Period Mined"}));
    ASSERT_TRUE(mined->scenario && mined->model);
    EXPECT_EQ(mined->model->getModelId(), fx.pit);
}

// The flag numbers are sums of Qt::ItemFlag values: 49 is selectable 1 + user-checkable 16 +
// enabled 32, and 33 is the same without the check box. Fields and surfaces can be ticked, a
// scenario can only be selected.
TEST_F(ViewerTree, FlagsAndRolesByKindAndColumn)
{
    const QModelIndex field = path(*tree, {"Pit", "Properties", "GRADE"});
    const QModelIndex surface = path(*tree, {"Plans", "Alpha", "Force Mining", "Tilted"});
    const QModelIndex scenario = path(*tree, {"Plans", "Alpha"});
    EXPECT_EQ(int(tree->flags(field)), 49);
    EXPECT_EQ(int(tree->flags(surface)), 49);
    EXPECT_EQ(int(tree->flags(scenario)), 33);
    // Cells in column 1 have no flags at all, so they can be neither selected nor ticked.
    EXPECT_EQ(int(tree->flags(field.siblingAtColumn(1))), 0);
    EXPECT_EQ(int(tree->flags(QModelIndex())), 0);

    EXPECT_EQ(field.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // An invalid value, unlike Qt::Unchecked, makes a view draw no check box at all.
    EXPECT_FALSE(scenario.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(field.siblingAtColumn(1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(field.data(Qt::UserRole + 1).toString(), "GRADE");
    EXPECT_EQ(field.data(Qt::ToolTipRole).toString(), "GRADE");
    EXPECT_EQ(field.siblingAtColumn(1).data(Qt::DisplayRole).toString(), "Average");
    // Items with only a name: nothing in column 1, an empty tool tip there.
    EXPECT_FALSE(surface.siblingAtColumn(1).data(Qt::DisplayRole).isValid());
    // Compared as a QVariant on purpose: it has to hold an empty string, where an invalid variant
    // would not be equal.
    EXPECT_EQ(surface.siblingAtColumn(1).data(Qt::ToolTipRole), QVariant(QString()));
    EXPECT_FALSE(field.data(Qt::DecorationRole).isValid());
    // Children hang from column 0 alone, as Qt's tree views expect; the same row asked through
    // column 1 has none.
    EXPECT_EQ(tree->rowCount(scenario.siblingAtColumn(1)), 0);
}

// The two signals differ: updateItemStatus comes only when the flag really flips, dataChanged
// after every accepted check-state call. Setting false on an unchecked item thus gives 0 and 1,
// and checking it then gives 1 and 2.
TEST_F(ViewerTree, SetDataAnnouncesOnlyRealChanges)
{
    QSignalSpy status(tree.get(), &AbstractViewerTree::updateItemStatus);
    QSignalSpy changed(tree.get(), &QAbstractItemModel::dataChanged);
    const QModelIndex field = path(*tree, {"Pit", "Properties", "INDEX"});

    // Roles other than the check state are refused, with neither signal sent; the counts below
    // include this call.
    EXPECT_FALSE(tree->setData(field, true, Qt::EditRole));
    EXPECT_TRUE(tree->setData(field, false, Qt::CheckStateRole));  // already unchecked
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(changed.count(), 1);

    EXPECT_TRUE(tree->setData(field, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(status.count(), 1);
    // The signal carries the index of the item, so a listener can find out what was ticked.
    EXPECT_EQ(status.last().at(0).toModelIndex(), field);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(field.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A scenario takes the flag but shows none.
    const QModelIndex scenario = path(*tree, {"Plans", "beta"});
    // setData accepts the value for an item without a check box too, so code that reads the
    // checked flag must not take it for something the user can see.
    EXPECT_TRUE(tree->setData(scenario, true, Qt::CheckStateRole));
    EXPECT_TRUE(AbstractViewerTree::itemOf(scenario)->checked);
    EXPECT_FALSE(scenario.data(Qt::CheckStateRole).isValid());
}

TEST_F(ViewerTree, UncheckAllClearsSilently)
{
    const QModelIndex field = path(*tree, {"Pit", "Properties", "INDEX"});
    const QModelIndex surface = path(*tree, {"Plans", "Alpha", "Restrict Mining", "Floor"});
    ASSERT_TRUE(tree->setData(field, Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(tree->setData(surface, Qt::Checked, Qt::CheckStateRole));
    // The spies are set up after the two ticks, so they count only what uncheckAll sends.
    QSignalSpy status(tree.get(), &AbstractViewerTree::updateItemStatus);
    QSignalSpy changed(tree.get(), &QAbstractItemModel::dataChanged);

    tree->uncheckAll();

    // Views are told to repaint, but no status change is announced. A listener that unloads
    // objects on updateItemStatus hears nothing, so the caller has to see to them itself.
    EXPECT_EQ(status.count(), 0);
    ASSERT_EQ(changed.count(), 2);
    // One signal for each item that was ticked, from the top of the tree down: the field under
    // "Pit" comes before the surface under "Plans".
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), field);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), surface);
    EXPECT_EQ(field.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(surface.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST(ViewerTreeFailures, NoProjectGivesAnEmptyTree)
{
    AbstractViewerTree tree(nullptr, nullptr);
    EXPECT_EQ(tree.rowCount(), 0);
    // The columns stay even without a project, so a view keeps its layout while there are no rows.
    EXPECT_EQ(tree.columnCount(), 2);
    EXPECT_FALSE(tree.index(0, 0).isValid());
}

TEST(ViewerTreeModels, BuildingAttachesTheModelToAScenarioWithout)
{
    ViewerFixture fx;
    SharedProject project(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(project->openProject());
    // Building the tree is the step under test. The expectations then look at the project's
    // scenarios, not at the tree.
    AbstractViewerTree tree(nullptr, project);
    for (oldb::Id id : {fx.alpha, fx.alpha2, fx.beta}) {
        // Asked for after the tree was built, so the scenario shows the state the building left it
        // in: loaded, and with a model name.
        SharedScenario scenario = project->getScenario(fx.plans, id);
        ASSERT_TRUE(scenario);
        EXPECT_FALSE(scenario->getModelName().isEmpty());
        EXPECT_TRUE(scenario->isLoaded());
    }
}

}  // namespace

// The destination groups table over the scenario fixture: the protected total group,
// the order of the rows, membership and names written through ScenarioData.

#include "scenario/GroupDelegate.h"
#include "scenario/GroupModel.h"
#include "scenario/tests/DestinationsHarness.h"

#include "common/TableRoles.h"
#include "data/ProjectData.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QLineEdit>
#include <QStandardItemModel>

#include <functional>

using desttest::DestinationsTest;
using desttest::S;
using desttest::TablePage;
using oldb::Id;

namespace {

// List position equals table row, because the names are read from column 0 in row order; rowOf()
// and the sorting checks rely on this.
QStringList rowNames(const GroupModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0)).toString();
    return names;
}

// Flattens the two-level header so that list position equals table column. The header model comes
// from the table under a role asked at an invalid index; its row 0 holds the groups and their
// children the leaves. A group without children, such as "Name", takes a column itself. A missing
// header gives an empty list.
QStringList headerLeaves(const GroupModel& model)
{
    auto* header = qobject_cast<QStandardItemModel*>(
        model.data(QModelIndex(), TableRoles::HorizontalHeaderModel).value<QObject*>());
    QStringList cells;
    for (int c = 0; header && c < header->columnCount(); ++c) {
        QStandardItem* group = header->item(0, c);
        if (group->columnCount() == 0)
            cells << group->text();
        for (int leaf = 0; leaf < group->columnCount(); ++leaf)
            cells << group->text() + "/" + group->child(0, leaf)->text();
    }
    return cells;
}

class GroupModelTest : public DestinationsTest {
protected:
    // page needs ready, and model needs page.view, so these initialisers depend on the order in
    // which the three fields are declared.
    GroupModelTest() : ready(states.inState(S::Ready)), page(ready), model(new GroupModel(page.view, ready))
    {
        page.view->setModel(model);
    }

    // Gives -1 for a name that is not listed, and letter case counts. Rows are sorted by name, so
    // look the row up again after adding or renaming a group.
    int rowOf(const QString& name) const { return rowNames(*model).indexOf(name); }
    // The search starts at 1 because column 0 holds the names and destinationAt() answers 0 for
    // it. An absent destination gives -1.
    int columnOf(Id destination) const
    {
        for (int c = 1; c < model->columnCount(); ++c)
            if (model->destinationAt(c) == destination)
                return c;
        return -1;
    }
    /// A new scenario of "Tree 1" with these destinations and no group at all.
    SharedScenario withoutGroups(const QString& name, std::initializer_list<Id> destinations)
    {
        SharedScenario s = states.project->createScenario(fx.tree1, name);
        for (Id d : destinations)
            stored(s)->attachDestination(d);
        EXPECT_EQ(s->groupCount(), 0u);
        return s;
    }

    SharedScenario ready;
    TablePage page;
    GroupModel* model;
};

}  // namespace

// The groups are created out of order and in mixed case: a comparison by character code would put
// "Mills" before "beta", while the expected order is Alpha, beta, gamma, Mills. TOTAL stands first
// although it would sort last.
TEST_F(GroupModelTest, TotalComesFirstThenTheGroupsByNameIgnoringCase)
{
    for (const char* name : {"gamma", "beta", "Alpha"})
        ready->createGroup(name, {fx.plant, fx.dump});
    model->updateGroups();
    EXPECT_EQ(rowNames(*model), (QStringList{"TOTAL", "Alpha", "beta", "gamma", "Mills"}));
    EXPECT_EQ(headerLeaves(*model), (QStringList{"Name", "Destination/Plant", "Destination/Mill", "Destination/Dump"}));
    EXPECT_EQ(model->destinationAt(0), 0u);
    EXPECT_EQ(model->data(model->index(1, 0), TableRoles::RowId).toUInt(), model->groupAt(1));

    // The total group: nothing of its row can be selected or edited, it cannot be
    // renamed, emptied or removed.
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(int(model->flags(model->index(0, c))), 32) << c;
    // In Qt's item flags 35 is enabled (32) plus editable (2) plus selectable (1). The name cell
    // of an ordinary group can thus be edited, while 32 leaves a cell enabled and nothing more.
    EXPECT_EQ(int(model->flags(model->index(1, 0))), 35);
    EXPECT_EQ(int(model->flags(model->index(1, 1))), 32) << "membership through clicks only";
    EXPECT_FALSE(model->setData(model->index(0, 0), "Everything"));
    EXPECT_FALSE(model->setData(model->index(0, columnOf(fx.dump)), false));
    // The removal is judged by its effect on the scenario: TOTAL stays, still holds the dump, and
    // the count remains 5, which is TOTAL, Mills and the three groups added above.
    model->removeRowAt(0);
    EXPECT_EQ(ready->getGroupNames().first(), "TOTAL");
    EXPECT_TRUE(ready->isDestinationInGroup(model->groupAt(0), fx.dump));
    EXPECT_EQ(ready->groupCount(), 5u);
}

TEST_F(GroupModelTest, AScenarioWithoutGroupsGetsItsTotalGroupWhenTheTableIsBuilt)
{
    SharedScenario bare = withoutGroups("No Groups", {fx.plant, fx.dump});
    TablePage host(bare);
    auto* table = new GroupModel(host.view, bare);
    host.view->setModel(table);
    // No updateGroups() call came before, so building and showing the table must have created the
    // group. Stopping here on failure keeps front() below from reading an empty list.
    ASSERT_EQ(bare->groupCount(), 1u);
    const Id total = stored(bare)->getGroupIds().front();
    EXPECT_EQ(QString::fromStdString(stored(bare)->getGroupSettings(total).name), "Total");
    EXPECT_TRUE(stored(bare)->hasGroupDestination({total, fx.plant}));
    EXPECT_TRUE(stored(bare)->hasGroupDestination({total, fx.dump}));
    // First display: the view has the row.
    EXPECT_EQ(host.view->model()->rowCount(), 1);
    EXPECT_EQ(table->data(table->index(0, 1)).toString(), "in");

    // Reading never writes: with the group gone, asking the table creates nothing.
    bare->eraseGroup(total);
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            table->data(table->index(row, column), TableRoles::Valid);
    EXPECT_EQ(bare->groupCount(), 0u);
    // Updating the table does.
    table->updateGroups();
    EXPECT_EQ(bare->groupCount(), 1u);
    EXPECT_EQ(rowNames(*table), QStringList{"Total"});

    // A locked scenario is left without.
    SharedScenario optimised = states.inState(S::Optimized);
    for (Id group : stored(optimised)->getGroupIds())
        stored(optimised)->eraseGroup(group);
    GroupModel locked(nullptr, optimised);
    EXPECT_EQ(optimised->groupCount(), 0u);
    EXPECT_EQ(locked.rowCount(), 0);
}

// Three groups but two rows: "TOTAL" and "total" compete for the single total row, and the one
// created last takes it. rowCount() has to follow the list, or the view would ask for a third row
// that has no group behind it.
TEST_F(GroupModelTest, OfSeveralGroupsNamedTotalTheLastIsListedAndTheViewReadsNoFurther)
{
    ready->createGroup("total", {fx.plant, fx.mill, fx.dump});
    model->updateGroups();
    ASSERT_EQ(ready->groupCount(), 3u);
    EXPECT_EQ(rowNames(*model), (QStringList{"total", "Mills"}));
    ASSERT_EQ(model->rowCount(), 2) << "the rows listed, not the groups counted";
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_NE(model->groupAt(row), 0u) << row;
    EXPECT_FALSE(model->data(model->index(2, 0)).isValid());
    EXPECT_EQ(int(model->flags(model->index(0, 0))), 32) << "protected in any letter case";
}

TEST_F(GroupModelTest, ADestinationWithoutANameIsNamedByItsId)
{
    ready->renameDestination(fx.mill, "");
    model->updateGroups();
    // Leaf 2 is the mill's, as the order is Name, Plant, Mill, Dump. The part before the slash is
    // the header group, the rest the replacement name made from the Id.
    EXPECT_EQ(headerLeaves(*model).at(2), QString("Destination/Destination Id: %1").arg(fx.mill));
}

TEST_F(GroupModelTest, NewGroupsTakeTheFirstFreeNumber)
{
    // TOTAL and Mills: counting starts at 2.
    model->insertNewGroup();
    EXPECT_TRUE(ready->getGroupNames().contains("Group 2"));
    EXPECT_TRUE(model->setData(model->index(rowOf("Group 2"), 0), "Group 3"));  // typed by hand
    // Three groups exist now, so counting starts at 3; that name is taken by the renamed group,
    // and the new one becomes "Group 4". The freed "Group 2" is not used again.
    model->insertNewGroup();
    EXPECT_EQ(rowNames(*model), (QStringList{"TOTAL", "Group 3", "Group 4", "Mills"}));

    // With only the total group the first new group is number 1.
    SharedScenario bare = withoutGroups("Fresh", {fx.plant, fx.dump});
    TablePage host(bare);
    auto* table = new GroupModel(host.view, bare);
    table->insertNewGroup();
    EXPECT_EQ(rowNames(*table), (QStringList{"Total", "Group 1"}));
}

TEST_F(GroupModelTest, ANewGroupWithoutMembersMakesTheDestinationsInvalid)
{
    ASSERT_EQ(ready->getStatus(), S::Ready);
    model->insertNewGroup();
    EXPECT_EQ(ready->getStatus(), S::InvalidDestinations);
    const QModelIndex added = model->index(rowOf("Group 2"), 0);
    // Two members reach the minimum, and plant with dump repeats no other group: Mills bundles
    // plant and mill.
    for (Id d : {fx.plant, fx.dump})
        EXPECT_TRUE(model->setData(model->index(added.row(), columnOf(d)), true));
    ready->updatedDestination(true);
    EXPECT_EQ(ready->getStatus(), S::Ready);
}

TEST_F(GroupModelTest, MembershipAndNamesAreWrittenThroughTheScenario)
{
    const int mills = rowOf("Mills");
    // The id is kept because it survives the renaming below, after which the old name no longer
    // finds the group.
    const Id group = model->groupAt(mills);
    const QModelIndex dumpCell = model->index(mills, columnOf(fx.dump));
    EXPECT_EQ(dumpCell.data().toString(), "out");
    EXPECT_EQ(dumpCell.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 181, 181));
    EXPECT_TRUE(model->setData(dumpCell, true));
    EXPECT_TRUE(stored(ready)->hasGroupDestination({group, fx.dump}));
    EXPECT_EQ(dumpCell.data().toString(), "in");
    EXPECT_EQ(dumpCell.data(Qt::BackgroundRole).value<QColor>(), QColor(181, 255, 181));
    EXPECT_TRUE(model->setData(dumpCell, false));
    EXPECT_FALSE(stored(ready)->hasGroupDestination({group, fx.dump}));

    EXPECT_TRUE(model->setData(model->index(mills, 0), "Plants"));
    EXPECT_EQ(QString::fromStdString(stored(ready)->getGroupSettings(group).name), "Plants");
    EXPECT_TRUE(model->index(1, 0).data(Qt::ToolTipRole).toString().contains(
        MessageBar::instance()->textFor("groups", "noName")));
    EXPECT_TRUE(dumpCell.data(Qt::ToolTipRole).toString().contains(
        MessageBar::instance()->textFor("groups", "insideGroup")));
}

// Reading the Valid role has two results that are checked together: it answers whether the name is
// usable, and it makes the scenario emit warningGroups about the groups as a whole.
TEST_F(GroupModelTest, TheValidityOfANameCellCarriesTheScenariosGroupWarning)
{
    QSignalSpy warnings(ready.data(), &ScenarioData::warningGroups);
    auto validity = [&](const QString& name) {
        return model->index(rowOf(name), 0).data(TableRoles::Valid).toBool();
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* group;
        // Concerns the name alone: a group with one member, or with the members of another, keeps
        // a valid name cell, and only the warning reports it.
        bool valid;
        QString warning;
    };
    // The cases run in this order on one scenario, and nothing is undone between them. The last
    // one renames the "Lonely" group that earlier ones made, so it can run neither alone nor
    // first.
    const Case cases[] = {
        {"valid groups", [] {}, "Mills", true, ""},
        {"a third group of its own", [&] { ready->createGroup("Twins", {fx.plant, fx.dump}); }, "Twins", true, ""},
        {"fewer than two members", [&] { ready->createGroup("Lonely", {fx.plant}); }, "Lonely", true,
         "A group needs to have, at least, two predefined destinations."},
        {"the same members as another", [&] { ready->createGroup("Lonely", {fx.plant, fx.mill}); }, "Lonely", true,
         "There are two or more groups bundling the same destinations, change or delete the identical ones."},
        {"one name for two groups", [&] { ready->renameGroup(model->groupAt(rowOf("Lonely")), "Mills"); }, "Mills",
         false, "Invalid group name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        model->updateGroups();
        // Cleared after the update, so that the emissions counted come from reading the validity.
        // Valid groups also emit, with an empty text.
        warnings.clear();
        EXPECT_EQ(validity(c.group), c.valid);
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_EQ(warnings.last()[0].toString(), c.warning);
    }
    // Equal names sort next to each other, so the second "Mills" is the row after the first.
    const int first = rowNames(*model).indexOf("Mills");
    EXPECT_FALSE(model->index(first + 1, 0).data(TableRoles::Valid).toBool()) << "both groups of that name";
    EXPECT_TRUE(model->index(first, 0).data(Qt::ToolTipRole).toString().contains(
        MessageBar::instance()->textFor("groups", "invalidName")));
}

TEST_F(GroupModelTest, ALockedScenarioGetsNoEditorNoWriteAndNoNewGroup)
{
    SharedScenario optimised = states.inState(S::Optimized);
    TablePage locked(optimised);
    auto* table = new GroupModel(locked.view, optimised);
    GroupDelegate delegate(table, &locked.page);
    locked.view->setModel(table);
    const int mills = rowNames(*table).indexOf("Mills");
    EXPECT_EQ(delegate.createEditor(locked.view->viewport(), QStyleOptionViewItem(), table->index(mills, 0)), nullptr);
    EXPECT_FALSE(table->setData(table->index(mills, 0), "Renamed"));
    EXPECT_FALSE(table->setData(table->index(mills, 3), true));
    table->insertNewGroup();
    table->removeRowAt(mills);
    EXPECT_EQ(optimised->getGroupNames(), (QStringList{"TOTAL", "Mills"}));
}

TEST_F(GroupModelTest, TheDelegateEditsNamesAndTintsTheMembershipUnderThePointer)
{
    GroupDelegate delegate(model, &page.page);
    const QModelIndex name = model->index(rowOf("Mills"), 0);
    // The viewport is passed as parent, yet the test deletes the editor itself: destroying a child
    // widget takes it off its parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate.createEditor(page.view->viewport(), QStyleOptionViewItem(), name));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_TRUE(edit);
    delegate.setEditorData(edit, name);
    EXPECT_EQ(edit->text(), "Mills");
    edit->setText("");
    EXPECT_EQ(edit->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
    edit->setText("Big mills");
    EXPECT_EQ(edit->styleSheet(), "");
    delegate.setModelData(edit, model, name);
    EXPECT_TRUE(ready->getGroupNames().contains("Big mills"));

    QImage image(80, 24, QImage::Format_ARGB32);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.palette = QApplication::palette();
    option.showDecorationSelected = true;
    for (bool hovered : {false, true}) {
        // A fresh white ground keeps the first pass from showing through in the second, which
        // differs only in State_MouseOver.
        image.fill(Qt::white);
        option.state = QStyle::State_Enabled | (hovered ? QStyle::State_MouseOver : QStyle::State_None);
        QPainter painter(&image);
        delegate.paint(&painter, option, model->index(0, 1));  // TOTAL holds the plant
        painter.end();
        // Hovering lightens the green of a member: red and blue rise from 181 to 211 while green
        // stays at 255.
        EXPECT_EQ(image.pixel(2, 2), hovered ? qRgb(211, 255, 211) : qRgb(181, 255, 181)) << hovered;
    }
}

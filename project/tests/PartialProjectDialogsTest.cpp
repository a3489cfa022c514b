// The partial export and import dialogs over the shared scenario project: the tree of
// checks, filter, bulk buttons and counter, the export path rules and the question
// before an existing file is replaced, loading a source, the result boxes, and a
// selection exported and imported again, read back from both projects.

#include "common/DesktopFiles.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "platform/Office2016Style.h"
#include "project/DialogExportData.h"
#include "project/DialogImportData.h"
#include "project/ScenarioCheckTree.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/NoDesktopLauncher.h"
#include "testsupport/fixtures/OpenedUrls.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using Preselection = QMap<oldb::Id, QList<oldb::Id>>;

namespace {

// Searches the whole subtree for type and object name. A miss is recorded under the name and null
// is returned; EXPECT is used because ASSERT cannot stand in a function that returns a value.
template <class T>
T* child(const QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

ScenarioCheckTree* treeOf(const QWidget* dialog)
{
    return child<ScenarioCheckTree>(dialog, "scenarioTree");
}

// Finds a tree by the id stored on its row, so neither its name nor its position matters. An
// unknown id gives null.
QTreeWidgetItem* treeRow(const ScenarioCheckTree* tree, oldb::Id treeId)
{
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        if (tree->topLevelItem(t)->data(0, ScenarioCheckTree::IdRole).toUInt() == treeId)
            return tree->topLevelItem(t);
    return nullptr;
}

// Needs the tree as well as the scenario id, because it looks only among that tree's children.
// With an unknown tree the loop ends before its first step and the result is null.
QTreeWidgetItem* scenarioRow(const ScenarioCheckTree* tree, oldb::Id treeId, oldb::Id scenarioId)
{
    QTreeWidgetItem* parent = treeRow(tree, treeId);
    for (int s = 0; parent && s < parent->childCount(); ++s)
        if (parent->child(s)->data(0, ScenarioCheckTree::IdRole).toUInt() == scenarioId)
            return parent->child(s);
    return nullptr;
}

/// "Tree 1" for a tree row, "Tree 1/Ready" for a scenario row: every row a person sees.
QStringList visibleRows(const ScenarioCheckTree* tree)
{
    QStringList rows;
    for (int t = 0; t < tree->topLevelItemCount(); ++t) {
        const QTreeWidgetItem* parent = tree->topLevelItem(t);
        // A hidden tree takes its scenarios out of the list too, whatever their own hidden flag
        // says. Collapsed trees are not treated specially: their scenarios are still listed.
        if (parent->isHidden())
            continue;
        rows << parent->text(0);
        for (int s = 0; s < parent->childCount(); ++s)
            if (!parent->child(s)->isHidden())
                rows << parent->text(0) + '/' + parent->child(s)->text(0);
    }
    return rows;
}

/// What a click on a row's check box does: the view's model receives the new state.
void userCheck(ScenarioCheckTree* tree, QTreeWidgetItem* item, Qt::CheckState state)
{
    QAbstractItemModel* model = tree->model();
    // Indexes are built from positions. A tree row sits directly under the root; a scenario row
    // needs the index of its tree as the parent. Both use column 0, which holds the check box.
    const QModelIndex index = item->parent()
                                  ? model->index(item->parent()->indexOfChild(item), 0,
                                                 model->index(tree->indexOfTopLevelItem(item->parent()), 0))
                                  : model->index(tree->indexOfTopLevelItem(item), 0);
    // Setting the check role on the model sets off the tree's own reactions: the states of parent
    // and children, the counter and the buttons. ASSERT also catches a row that does not accept
    // the change.
    ASSERT_TRUE(model->setData(index, state, Qt::CheckStateRole));
}

QString counterText(const QWidget* dialog)
{
    return child<QLabel>(dialog, "counterLabel")->text();
}

/// Chooses `file` in the next file dialog (checking its title and start folder); answers
/// the file dialog's own question about an existing file with Yes.
void chooseInFileDialog(const QString& title, const QString& folder, const QString& file)
{
    // Call this before the click that opens the dialog: the zero timer fires in the dialog's own
    // event loop, while the click is still waiting. The strings are captured by value because this
    // function has returned by then.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), title);
        EXPECT_EQ(dialog->directory().absolutePath(), folder);
        dialog->selectFile(file);
        // The file dialog may be gone when the inner timer fires; the QPointer is then null and
        // the timer does nothing.
        QPointer<QFileDialog> asking(dialog);
        // Armed before the dialog is accepted, since accepting may open the question and wait in
        // it. The parent is compared so that a message box of some other window, such as a load
        // error, is left to whoever answers that one.
        QTimer::singleShot(0, [asking] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (asking && box && box->parentWidget() == asking)
                box->button(QMessageBox::Yes)->click();
        });
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

/// The look the main window gives the program, for screenshots as a planner sees them.
void useProgramLook()
{
    // QApplication takes ownership of the style. Style and font apply to the whole application and
    // stay in force after the calling test.
    auto* style = new Qtitan::Office2016Style;
    style->setTheme(Qtitan::Office2016Style::Colorful);
    style->setAccentColorIndex(2);
    QApplication::setStyle(style);
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
}

using fixtures::OpenedUrls;

/// The scenario project, with a result of two NPV values (1,500,000 and 2,250,000.5)
/// on "Ready" of "Tree 2", a result on the invalid "General" and an empty "Tree 3".
class PartialDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture member has already written its file when SetUp runs; the additions below go
        // on top of it.
        project = oldb::readProject(fx.path);
        addResult(fx.tree2, fx.twin, {1500000.0, 2250000.5});
        addResult(fx.tree1, fx.byState[ScenarioData::InvalidGeneral], {1.0e6, 1.0e6});
        emptyTree = project->createTree("Tree 3");
        // Tests that drop `project` and open the file again expect the results there, so they have
        // to be pushed before any test body runs.
        ASSERT_TRUE(project->push());
    }

    // The result is created for the number of values before the NPV column is pushed into it. The
    // size is read first, since the vector is then moved into the column.
    void addResult(oldb::Id treeId, oldb::Id scenarioId, std::vector<double> npv)
    {
        auto scenario = project->getTree(treeId)->getScenario(scenarioId);
        scenario->createResult(npv.size());
        scenario->getResult()->pushIndicator(oldb::ResultIndicatorKey{oldb::ResultIndicatorType::NPV},
                                             oldb::createColumn(std::move(npv)));
    }

    // A ScenarioData state serves as the index into the fixture's ids, one scenario for each state
    // used here.
    oldb::Id id(int state) const { return fx.byState[size_t(state)]; }
    QString file(const QString& name) const { return fx.folder() + '/' + name; }

    // Declared before `project`, therefore destroyed after it: the project lets go of its file
    // before the fixture goes.
    ScenarioFixture fx;
    std::shared_ptr<oldb::IProject> project;
    oldb::Id emptyTree = 0;
    // Twelve scenarios in "Tree 1" and two in "Tree 2". "Tree 3" adds a row but no scenario, so an
    // unfiltered tree has 3 + 14 = 17 rows.
    static constexpr int kScenarios = 14;
};

// ---------------------------------------------------------------- the tree

TEST(ScenarioCheckTree, StatusTextFollowsValidationAndResult)
{
    using S = oldb::ScenarioStatus;
    struct Case {
        S status;
        bool hasResult;
        const char* text;
    };
    // An invalid status wins over an existing result: both read "incomplete". A stored result
    // matters for CAN_RUN alone. Values outside the handled ones, here 3 and 7, give "unknown"
    // with or without a result.
    const Case cases[] = {{S::CAN_RUN, true, "with result"},         {S::CAN_RUN, false, "ready to run"},
                          {S::INVALID_INPUT_DATA, true, "incomplete"}, {S::INVALID_DESTINATIONS, false, "incomplete"},
                          {S::INVALID_ECONOMICS, true, "incomplete"},  {S(3), false, "unknown"},
                          {S(7), true, "unknown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScenarioCheckTree::statusText(c.status, c.hasResult), c.text);
    }
}

TEST_F(PartialDialogs, RowsShowEveryTreeAndScenarioWithStatusAndNpv)
{
    DialogExportData dialog(project, {}, true, true);
    ScenarioCheckTree* tree = treeOf(&dialog);
    EXPECT_EQ(dialog.windowTitle(), "Partial Project Export");
    EXPECT_EQ(dialog.size(), QSize(900, 650));
    const QStringList headers{"Name", "Type", "Status", "NPV"};
    const int widths[] = {350, 120, 120, 120};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(tree->headerItem()->text(c), headers[c]);
        EXPECT_EQ(tree->columnWidth(c), widths[c]);
    }

    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const QStringList trees{"Tree 1", "Tree 2", "Tree 3"};
    const oldb::Id treeIds[] = {fx.tree1, fx.tree2, emptyTree};
    for (int t = 0; t < 3; ++t) {
        const QTreeWidgetItem* row = tree->topLevelItem(t);
        EXPECT_EQ(row->text(0), trees[t]);
        EXPECT_EQ(row->text(1), "Decision Tree");
        EXPECT_TRUE(row->text(2).isEmpty() && row->text(3).isEmpty());
        // 75 is QFont::Bold on the weight scale of Qt 5.
        EXPECT_EQ(row->font(0).weight(), 75);
        EXPECT_EQ(row->data(0, ScenarioCheckTree::IdRole).toUInt(), treeIds[t]);
        EXPECT_EQ(row->data(0, ScenarioCheckTree::ScenarioMarkRole), QVariant(false));
        // With this flag Qt derives a tree's check state from its scenarios and passes a check of
        // the tree down to them. The tests on checks below depend on it.
        EXPECT_TRUE(row->flags() & Qt::ItemIsAutoTristate);
        EXPECT_TRUE(row->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    }
    // Trees start expanded, so the scenarios can be seen without a click.
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    QStringList names;
    for (int s = 0; s < tree->topLevelItem(0)->childCount(); ++s)
        names << tree->topLevelItem(0)->child(s)->text(0);
    EXPECT_EQ(names, QStringList({"General", "Destinations", "Economics", "Production", "Average", "Sum", "Geometric",
                                  "Surface Limits", "Ready", "Queued", "Running", "Optimised"}));

    struct Case {
        const char* name;
        oldb::Id tree, scenario;
        const char* status;
        const char* npv;  ///< null: any number with two decimals
    };
    // The NPV cell is filled only next to "with result": "General" has a stored result of two
    // values of 1,000,000 and still shows nothing, because its input is invalid. Several values
    // are added up and shown in millions with two decimals: 1,500,000 + 2,250,000.5 = 3,750,000.5,
    // which reads 3.75.
    const Case cases[] = {
        {"valid, no result", fx.tree1, id(ScenarioData::Ready), "ready to run", ""},
        {"no dump", fx.tree1, id(ScenarioData::InvalidDestinations), "incomplete", ""},
        {"no plant value", fx.tree1, id(ScenarioData::InvalidEconomics), "incomplete", ""},
        {"invalid with a result", fx.tree1, id(ScenarioData::InvalidGeneral), "incomplete", ""},
        {"optimised", fx.tree1, id(ScenarioData::Optimized), "with result", nullptr},
        {"two NPV values summed", fx.tree2, fx.twin, "with result", "3.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTreeWidgetItem* row = scenarioRow(tree, c.tree, c.scenario);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(1), "Scenario");
        EXPECT_EQ(row->text(2), c.status);
        if (c.npv)
            EXPECT_EQ(row->text(3), c.npv);
        else
            EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d\\d$").match(row->text(3)).hasMatch()) << row->text(3).toStdString();
        // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
        if (!row->text(3).isEmpty())
            EXPECT_EQ(row->textAlignment(3), 130);
        // A scenario row carries the id of its tree next to its own, and the mark role tells it
        // from a tree row, where the mark is false.
        EXPECT_EQ(row->data(0, ScenarioCheckTree::TreeIdRole).toUInt(), c.tree);
        EXPECT_EQ(row->data(0, ScenarioCheckTree::ScenarioMarkRole), QVariant(true));
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    }
}

TEST_F(PartialDialogs, PreselectionOpensOnTheChosenScenariosAlone)
{
    const oldb::Id ready = id(ScenarioData::Ready);
    {
        SCOPED_TRACE("one scenario of the first tree");
        DialogExportData dialog(project, Preselection{{fx.tree1, {ready}}}, true, true);
        ScenarioCheckTree* tree = treeOf(&dialog);
        EXPECT_EQ(scenarioRow(tree, fx.tree1, ready)->checkState(0), Qt::Checked);
        // One of twelve scenarios is checked, so the tree is neither on nor off.
        EXPECT_EQ(treeRow(tree, fx.tree1)->checkState(0), Qt::PartiallyChecked);
        // A preselection that is not empty also switches this box on, and the filter has already
        // run when the dialog is built: 2 of 17 rows are visible.
        EXPECT_TRUE(child<QCheckBox>(&dialog, "showOnlySelected")->isChecked());
        EXPECT_EQ(visibleRows(tree), QStringList({"Tree 1", "Tree 1/Ready"}));
        EXPECT_EQ(counterText(&dialog), "Selected: 1 / 14 scenarios");
        // No path yet: outlined in red, nothing to accept.
        EXPECT_EQ(child<QLineEdit>(&dialog, "pathEdit")->styleSheet(), "QLineEdit{border: 1px solid red; padding: 1px;}");
        EXPECT_FALSE(child<QPushButton>(&dialog, "exportButton")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(&dialog, "exportButton")->isDefault());
        // The selection maps a tree id to the ids of its checked scenarios; "Tree 2" and "Tree 3",
        // with none, have no entry.
        EXPECT_EQ(dialog.selection(), (oldb::Selection{{fx.tree1, {ready}}}));
    }
    {
        SCOPED_TRACE("a whole tree");
        // Both scenarios of the tree are given, so its row is fully checked although the
        // preselection never names the tree's own state.
        DialogExportData dialog(project, Preselection{{fx.tree2, {fx.twin, fx.plantB}}}, true, true);
        EXPECT_EQ(treeRow(treeOf(&dialog), fx.tree2)->checkState(0), Qt::Checked);
        EXPECT_EQ(visibleRows(treeOf(&dialog)), QStringList({"Tree 2", "Tree 2/Ready", "Tree 2/Plant B"}));
    }
    {
        SCOPED_TRACE("none");
        DialogExportData dialog(project, {}, false, false);
        EXPECT_FALSE(child<QCheckBox>(&dialog, "showOnlySelected")->isChecked());
        // Without a preselection nothing is filtered and even the tree without scenarios has its
        // row.
        EXPECT_EQ(visibleRows(treeOf(&dialog)).size(), 3 + kScenarios);
        EXPECT_EQ(counterText(&dialog), "Selected: 0 / 14 scenarios");
        EXPECT_TRUE(dialog.selection().empty());
        EXPECT_FALSE(child<QCheckBox>(&dialog, "exportModelData")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(&dialog, "exportScenariosWithResults")->isChecked());
    }
}

TEST_F(PartialDialogs, FilterShowsMatchingScenariosAndTreesByName)
{
    useProgramLook();
    DialogExportData dialog(project, {}, true, true);
    dialog.show();
    ScenarioCheckTree* tree = treeOf(&dialog);
    auto* filter = child<QLineEdit>(&dialog, "filterEdit");
    auto* onlySelected = child<QCheckBox>(&dialog, "showOnlySelected");
    // Two scenarios are checked through the tree, one in each of the first two trees, so that the
    // cases with "show only selected" have rows to find.
    userCheck(tree, scenarioRow(tree, fx.tree1, id(ScenarioData::Optimized)), Qt::Checked);
    userCheck(tree, scenarioRow(tree, fx.tree2, fx.plantB), Qt::Checked);

    struct Case {
        const char* text;
        bool onlySelected;
        QStringList visible;
    };
    // The text is trimmed and compared without regard to case. A tree is visible when its own name
    // matches or when one of its scenarios is. A match on the tree's name does not bring in its
    // scenarios. With "show only selected" a scenario must be checked as well: "ready" finds
    // nothing because neither scenario of that name is checked, while "plant" finds the checked
    // Plant B.
    const Case cases[] = {
        {"  READY ", false, {"Tree 1", "Tree 1/Ready", "Tree 2", "Tree 2/Ready"}},
        {"tree 1", false, {"Tree 1"}},  // the tree by its name, none of its scenarios
        {"tree", false, {"Tree 1", "Tree 2", "Tree 3"}},
        {"", true, {"Tree 1", "Tree 1/Optimised", "Tree 2", "Tree 2/Plant B"}},
        {"ready", true, {}},
        {"tree 2", true, {"Tree 2"}},
        {"plant", true, {"Tree 2", "Tree 2/Plant B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two neighbouring cases may share this value, and then the box emits no signal. The text
        // differs from one case to the next, so the filter runs for each of them.
        onlySelected->setChecked(c.onlySelected);
        filter->setText(c.text);
        EXPECT_EQ(visibleRows(tree), c.visible);
    }
    // Unchecking a shown scenario keeps it until the filter runs again.
    userCheck(tree, scenarioRow(tree, fx.tree2, fx.plantB), Qt::Unchecked);
    EXPECT_EQ(visibleRows(tree), QStringList({"Tree 2", "Tree 2/Plant B"}));
    // Switching the box off and on runs the filter again. The text is still "plant": Plant B is no
    // longer checked and "Tree 2" does not match by name, so no row remains.
    onlySelected->setChecked(false);
    onlySelected->setChecked(true);
    EXPECT_TRUE(visibleRows(tree).isEmpty());

    // An empty filter shows every scenario again, but no tree without one.
    onlySelected->setChecked(false);
    filter->clear();
    // 2 trees and 14 scenarios make 16 rows, one fewer than in a dialog whose filter has not run
    // yet.
    EXPECT_EQ(visibleRows(tree).size(), 2 + kScenarios);
    EXPECT_FALSE(visibleRows(tree).contains("Tree 3"));

    filter->setText("i");
    child<QLineEdit>(&dialog, "pathEdit")->setText("part.h5");
    QCoreApplication::processEvents();  // the layout follows the texts
    oltest::saveScreenshot(&dialog, oltest::currentTestName(), "filtered");
}

TEST_F(PartialDialogs, ChecksPropagateBetweenATreeAndItsScenarios)
{
    DialogExportData dialog(project, {}, true, true);
    ScenarioCheckTree* tree = treeOf(&dialog);
    QTreeWidgetItem* second = treeRow(tree, fx.tree2);
    QTreeWidgetItem* plantB = scenarioRow(tree, fx.tree2, fx.plantB);
    QTreeWidgetItem* twin = scenarioRow(tree, fx.tree2, fx.twin);

    // Checking the tree reaches both scenarios, and the counter counts scenarios, not rows: 2, not
    // 3.
    userCheck(tree, second, Qt::Checked);
    EXPECT_EQ(twin->checkState(0), Qt::Checked);
    EXPECT_EQ(plantB->checkState(0), Qt::Checked);
    EXPECT_EQ(counterText(&dialog), "Selected: 2 / 14 scenarios");

    // One of two unchecked leaves the tree partially checked. The selection is built from the
    // scenarios, so it keeps the tree with the remaining one.
    userCheck(tree, plantB, Qt::Unchecked);
    EXPECT_EQ(second->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(counterText(&dialog), "Selected: 1 / 14 scenarios");
    EXPECT_EQ(dialog.selection(), (oldb::Selection{{fx.tree2, {fx.twin}}}));

    // Checking the last missing scenario completes the tree without a click on the tree itself.
    userCheck(tree, plantB, Qt::Checked);
    EXPECT_EQ(second->checkState(0), Qt::Checked);

    userCheck(tree, second, Qt::Unchecked);
    EXPECT_EQ(twin->checkState(0), Qt::Unchecked);
    EXPECT_EQ(plantB->checkState(0), Qt::Unchecked);
    EXPECT_EQ(counterText(&dialog), "Selected: 0 / 14 scenarios");
    EXPECT_TRUE(dialog.selection().empty());

    // Checking the tree without scenarios selects nothing.
    userCheck(tree, treeRow(tree, emptyTree), Qt::Checked);
    EXPECT_TRUE(dialog.selection().empty());
}

TEST_F(PartialDialogs, BulkButtonsReachHiddenScenariosToo)
{
    // Plant B is the one scenario the filter below leaves visible; the other 13 are hidden when
    // the buttons are pressed.
    DialogExportData dialog(project, Preselection{{fx.tree2, {fx.plantB}}}, true, true);
    ScenarioCheckTree* tree = treeOf(&dialog);
    child<QLineEdit>(&dialog, "filterEdit")->setText("plant");
    ASSERT_EQ(visibleRows(tree), QStringList({"Tree 2", "Tree 2/Plant B"}));

    child<QPushButton>(&dialog, "selectAllButton")->click();
    EXPECT_EQ(counterText(&dialog), "Selected: 14 / 14 scenarios");
    EXPECT_EQ(treeRow(tree, fx.tree1)->checkState(0), Qt::Checked);
    // The tree without scenarios is left alone by the button; its row would add nothing to the
    // selection.
    EXPECT_EQ(treeRow(tree, emptyTree)->checkState(0), Qt::Unchecked);
    const oldb::Selection all = dialog.selection();
    // Two entries, not three: a tree without a checked scenario is left out of the map.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(fx.tree1).size(), 12u);
    EXPECT_EQ(all.at(fx.tree2), (std::set<oldb::Id>{fx.twin, fx.plantB}));
    // The filter does not run again on a check.
    EXPECT_EQ(visibleRows(tree), QStringList({"Tree 2", "Tree 2/Plant B"}));

    // Inverting 14 checked scenarios leaves 0. With Plant B alone checked, a second inversion
    // gives 14 - 1 = 13, and "Tree 2" keeps just its other scenario.
    child<QPushButton>(&dialog, "invertSelectionButton")->click();
    EXPECT_EQ(counterText(&dialog), "Selected: 0 / 14 scenarios");
    userCheck(tree, scenarioRow(tree, fx.tree2, fx.plantB), Qt::Checked);
    child<QPushButton>(&dialog, "invertSelectionButton")->click();
    EXPECT_EQ(counterText(&dialog), "Selected: 13 / 14 scenarios");
    EXPECT_EQ(treeRow(tree, fx.tree2)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.selection().at(fx.tree2), std::set<oldb::Id>{fx.twin});

    // Pressed with 13 scenarios checked, most of them hidden, so it too must look past the filter.
    child<QPushButton>(&dialog, "deselectAllButton")->click();
    EXPECT_EQ(counterText(&dialog), "Selected: 0 / 14 scenarios");
    EXPECT_EQ(treeRow(tree, fx.tree1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(dialog.selection().empty());

    child<QPushButton>(&dialog, "collapseAllButton")->click();
    EXPECT_FALSE(treeRow(tree, fx.tree2)->isExpanded());
    child<QPushButton>(&dialog, "expandAllButton")->click();
    EXPECT_TRUE(treeRow(tree, fx.tree2)->isExpanded());
}

// ---------------------------------------------------------------- export path

TEST_F(PartialDialogs, ExportPathGetsItsSuffixAndNeedsAScenarioOrTheModel)
{
    struct Case {
        const char* name;
        const char* typed;
        bool scenario, modelData;
        bool enabled;
        const char* path;  ///< after Export
    };
    // The suffix is added when the trimmed name does not already end in it, in upper or lower
    // case: "part" becomes "part.h5" and "PART.H5" stays. The button needs a path that is not
    // blank and, besides it, a scenario or the model data; either of the two is enough.
    const Case cases[] = {
        {"no suffix", "part", true, false, true, "part.h5"},
        {"upper-case suffix kept", "PART.H5", true, false, true, "PART.H5"},
        {"blanks trimmed first", " part.h5 ", true, false, true, "part.h5"},
        {"absolute", "/tmp/nowhere/part", true, true, true, "/tmp/nowhere/part.h5"},
        {"model data alone", "part", false, true, true, "part.h5"},
        {"neither", "part", false, false, false, nullptr},
        {"blank path", "   ", true, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Preselection chosen = c.scenario ? Preselection{{fx.tree2, {fx.twin}}} : Preselection{};
        // The last argument presets the model data box, which counts as something to export even
        // with no scenario checked.
        DialogExportData dialog(project, chosen, false, c.modelData);
        auto* path = child<QLineEdit>(&dialog, "pathEdit");
        auto* exportButton = child<QPushButton>(&dialog, "exportButton");
        path->setText(c.typed);
        EXPECT_EQ(exportButton->isEnabled(), c.enabled);
        // The red outline concerns the path alone: in the case "neither" the button is off while
        // the path field has no outline.
        EXPECT_EQ(path->styleSheet().isEmpty(), !QString(c.typed).trimmed().isEmpty());
        // A disabled button ignores clicks, so there is no result to look at.
        if (!c.enabled)
            continue;
        // Changed after the dialog was built, so the getter has to report the box as it stands at
        // export and not the value passed in.
        child<QCheckBox>(&dialog, "exportScenariosWithResults")->setChecked(true);
        exportButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.exportPath(), c.path);
        // The trimmed and completed name is returned by exportPath() and is not written back into
        // the field.
        EXPECT_EQ(path->text(), c.typed) << "the field keeps what was typed";
        EXPECT_TRUE(dialog.exportScenariosWithResults());
        EXPECT_EQ(dialog.exportModelData(), c.modelData);
        EXPECT_EQ(dialog.selection().empty(), !c.scenario);
    }
}

TEST_F(PartialDialogs, ExportRefusesWithAWarningWhatTheButtonWouldNotAllow)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* warning;
    };
    // In the first case the path and the choice are both missing and the path is reported, so it
    // is checked first. The second case has a path and gets as far as the choice.
    const Case cases[] = {{"no path", "", "Please select an export file path."},
                          {"nothing chosen", "part", "Please select at least one scenario to export or model."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogExportData dialog(project, {}, true, false);
        child<QLineEdit>(&dialog, "pathEdit")->setText(c.typed);
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        // Called directly because the button is disabled in both cases; onAccept checks the same
        // conditions by itself.
        dialog.onAccept();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, "Warning");
        EXPECT_EQ(answers.answered[0].text, c.warning);
        // Rejected is also the value a dialog starts with: the warning leaves the result untouched
        // and the dialog is not closed as accepted.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(PartialDialogs, ReplacingAnExistingFileIsConfirmedOnceWhetherTypedOrBrowsed)
{
    // An empty file is enough, since its existence is what raises the question. Its size of 0 also
    // serves the check at the end of the test.
    QFile taken(file("taken.h5"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // The question names the full path in native separators, even when a bare "taken" was typed.
    const QString question = QDir::toNativeSeparators(file("taken.h5")) + " already exists.\nDo you want to replace it?";

    struct Case {
        const char* name;
        QString typed;     ///< empty: browsed
        QString browsed;   ///< the file chosen in the file dialog
        const char* answer;  ///< null: no question
        bool accepted;
    };
    // What counts is the final path, with the suffix added and a relative name resolved against
    // the project's folder. A file confirmed in the file dialog is not asked about again. Browsing
    // to "taken" is different: the file dialog sees a name that does not exist, the suffix then
    // turns it into the existing "taken.h5", and so the question has to come at export.
    const Case cases[] = {
        {"typed absolute, kept", file("taken.h5"), {}, "exportKeep", false},
        {"typed absolute, replaced", file("taken.h5"), {}, "exportReplace", true},
        {"typed next to the project", "taken.h5", {}, "exportReplace", true},
        {"typed without suffix", "taken", {}, "exportKeep", false},
        {"typed, new", file("fresh.h5"), {}, nullptr, true},
        {"browsed, asked by the file dialog", {}, file("taken.h5"), nullptr, true},
        {"browsed without suffix", {}, file("taken"), "exportReplace", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogExportData dialog(project, Preselection{{fx.tree2, {fx.twin}}}, true, true);
        if (c.browsed.isEmpty()) {
            child<QLineEdit>(&dialog, "pathEdit")->setText(c.typed);
        } else {
            // Prepared before the click, which does not return until the file dialog is closed.
            chooseInFileDialog("Select Export File", fx.folder(), c.browsed);
            child<QPushButton>(&dialog, "browseButton")->click();
            // A browsed name gets its suffix in the field at once, whereas a typed one stays as it
            // was typed.
            EXPECT_EQ(child<QLineEdit>(&dialog, "pathEdit")->text(), file("taken.h5"));
        }
        // Created after browsing, so the file dialog's own question is not counted here. With an
        // empty list of answers, a box that still appears ends up in `unexpected` and fails the
        // case.
        ModalAnswers answers(c.answer ? QStringList{c.answer} : QStringList{});
        child<QPushButton>(&dialog, "exportButton")->click();
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
        ASSERT_EQ(answers.answered.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(answers.answered[0].title, "Partial Project Export");
            EXPECT_EQ(answers.answered[0].text, question);
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    }
    // Several cases ended with the replacement accepted, yet the file is still empty: the dialog
    // hands out a path and leaves the writing to its caller.
    EXPECT_EQ(QFileInfo(file("taken.h5")).size(), 0) << "the dialog itself writes nothing";
}

// ---------------------------------------------------------------- result boxes

TEST(PartialResultBoxes, TellTheOutcomeAndOpenTheFolderOnRequest)
{
    // Collects the addresses handed to the desktop, so the test can compare them.
    OpenedUrls opened;
    const QString folder = QDir::tempPath() + "/exports";
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* button;
        const char* title;
        QString text;
        int urls;
    };
    // Each box is wrapped in a function because it waits for an answer: the answers are set up
    // first, then the box is shown. The folder is opened in the first case alone, where that
    // button is pressed; closing the same box with OK opens nothing.
    const Case cases[] = {
        {"exported, folder opened", [&] { DialogExportData::showExportResult(nullptr, true, folder + "/part.h5"); },
         "openFolderButton", "Export Successful", "Project exported successfully to:\n" + folder + "/part.h5", 1},
        {"exported, closed", [&] { DialogExportData::showExportResult(nullptr, true, folder + "/part.h5"); },
         ModalAnswers::kMessageBoxOk, "Export Successful", "Project exported successfully to:\n" + folder + "/part.h5", 0},
        {"export failed", [&] { DialogExportData::showExportResult(nullptr, false, folder + "/part.h5"); },
         ModalAnswers::kMessageBoxOk, "Export Failed", "An error occurred during export.", 0},
        {"imported", [] { DialogImportData::showImportResult(nullptr, true); }, ModalAnswers::kMessageBoxOk,
         "Import Successful", "Scenarios imported successfully into the project.", 0},
        {"import failed", [] { DialogImportData::showImportResult(nullptr, false); }, ModalAnswers::kMessageBoxOk,
         "Import Failed", "An error occurred while importing scenarios.\nThe project may be in an inconsistent state.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record lives across the cases, so each one starts by emptying it.
        opened.urls.clear();
        ModalAnswers answers({c.button});
        c.show();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].buttonAfter, c.urls ? "Open Folder" : "OK");
        EXPECT_EQ(answers.answered[0].title, c.title);
        EXPECT_EQ(answers.answered[0].text, c.text);
        // The address is that of the folder, with "part.h5" taken off, not that of the exported
        // file.
        ASSERT_EQ(opened.urls.size(), c.urls);
        if (c.urls)
            EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(folder));
    }
}

TEST(PartialResultBoxesRegression, AFolderTheDesktopCannotOpenIsNamedInABox)
{
    fixtures::NoDesktopLauncher noDesktop;
    QTemporaryDir folder;
    {
        // Answers the success box by asking for the folder. The block ends before the second box
        // is looked for, so these answers cannot close it.
        ModalAnswers answers({"openFolderButton"});
        DialogExportData::showExportResult(nullptr, true, folder.filePath("part.h5"));
        ASSERT_EQ(answers.answered.size(), 1u);
    }
    // The second box is still open after showExportResult has returned, so it is searched for
    // among the top-level windows by its object name. Visibility is checked too, because a box
    // that was closed earlier may still exist.
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(kOpenFailedBoxName) && w->isVisible())
            box = qobject_cast<QMessageBox*>(w);
    ASSERT_TRUE(box) << "the planner was not told";
    EXPECT_EQ(box->windowTitle(), "Open folder");
    EXPECT_TRUE(box->text().endsWith("\n" + QDir::toNativeSeparators(folder.path()))) << box->text().toStdString();
    box->close();
    // Carries out a deletion that close() may have posted. No event loop runs here to do it, and
    // the box would otherwise stay around for later tests.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------- import

TEST_F(PartialDialogs, ImportLoadsASourceAndKeepsItWhenTheNextLoadFails)
{
    // The target: another copy of the scenario project, in a folder of its own.
    ScenarioFixture targetFx;
    auto target = oldb::readProject(targetFx.path);
    project.reset();  // the source is read by the dialog

    useProgramLook();
    DialogImportData dialog(target);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Partial Project Import");
    EXPECT_EQ(dialog.size(), QSize(900, 650));
    auto* status = child<QLabel>(&dialog, "statusLabel");
    auto* path = child<QLineEdit>(&dialog, "pathEdit");
    auto* importButton = child<QPushButton>(&dialog, "importButton");
    EXPECT_EQ(status->text(), "No file selected. Browse to load a project.");
    EXPECT_EQ(status->styleSheet(), "color: gray; font-style: italic;");
    EXPECT_TRUE(path->isReadOnly());
    // Until a source is loaded there are no rows to act on, so the tree, its filter, the bulk
    // buttons and the import button are all off.
    for (const char* name : {"scenarioTree", "filterEdit", "showOnlySelected", "selectAllButton", "deselectAllButton",
                             "invertSelectionButton", "expandAllButton", "collapseAllButton", "importButton"})
        EXPECT_FALSE(child<QWidget>(&dialog, name)->isEnabled()) << name;
    EXPECT_TRUE(counterText(&dialog).isEmpty());
    EXPECT_FALSE(dialog.sourceProject());

    // The name has the right suffix and the content is no project, so the failure comes from
    // reading the file and not from choosing it.
    const QString notAProject = file("notes.h5");
    QFile notes(notAProject);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a project");
    notes.close();
    auto browse = [&](const QString& chosen) {
        // The file dialog is answered first: the error box comes after it.
        chooseInFileDialog("Select Source File", targetFx.folder(), chosen);
        ModalAnswers answers({ModalAnswers::kMessageBoxOk}, &dialog);
        child<QPushButton>(&dialog, "browseButton")->click();
        // Returned as a copy, since `answers` ends with this call. An empty list means that the
        // load raised no box.
        return answers.answered;
    };

    {
        SCOPED_TRACE("not a project, nothing loaded before");
        const auto boxes = browse(notAProject);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        // Only the beginning is compared; after it comes the reader's own error text.
        EXPECT_TRUE(boxes[0].text.startsWith("Failed to load project from file:\n" + notAProject + "\n\nError: "))
            << boxes[0].text.toStdString();
        EXPECT_EQ(status->text(), "Failed to load project. Please select a valid .h5 file.");
        EXPECT_EQ(status->styleSheet(), "color: red; font-style: italic;");
        // A failed first load leaves the dialog as it was at the start, apart from the status
        // line.
        EXPECT_TRUE(path->text().isEmpty());
        EXPECT_FALSE(child<QWidget>(&dialog, "scenarioTree")->isEnabled());
    }
    ScenarioCheckTree* tree = treeOf(&dialog);
    {
        SCOPED_TRACE("the scenario project");
        child<QLineEdit>(&dialog, "filterEdit")->setText("nothing matches");
        EXPECT_TRUE(browse(fx.qpath()).empty());
        EXPECT_EQ(status->text(), "Project loaded successfully.");
        EXPECT_EQ(status->styleSheet(), "color: green; font-style: italic;");
        EXPECT_EQ(path->text(), fx.qpath());
        // The dialog opened the file itself and keeps the project, which the caller later takes
        // from here for the import.
        ASSERT_TRUE(dialog.sourceProject());
        EXPECT_EQ(dialog.sourceProject()->getInfo().filePath, fx.path);
        for (const char* name : {"scenarioTree", "filterEdit", "showOnlySelected", "selectAllButton",
                                 "deselectAllButton", "invertSelectionButton", "expandAllButton", "collapseAllButton"})
            EXPECT_TRUE(child<QWidget>(&dialog, name)->isEnabled()) << name;
        // The new rows all show, whatever the filter field holds.
        EXPECT_EQ(visibleRows(tree).size(), 3 + kScenarios);
        EXPECT_EQ(counterText(&dialog), "Selected: 0 / 14 scenarios");
        // The source is loaded, but with no scenario checked there is nothing to import, and
        // calling onAccept directly does not get past that either.
        EXPECT_FALSE(importButton->isEnabled());
        dialog.onAccept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Two scenarios through their tree and one by itself: the 3 of 14 that have to survive the
    // failed load below.
    userCheck(tree, treeRow(tree, fx.tree2), Qt::Checked);
    userCheck(tree, scenarioRow(tree, fx.tree1, id(ScenarioData::Optimized)), Qt::Checked);
    EXPECT_TRUE(importButton->isEnabled());
    child<QLineEdit>(&dialog, "filterEdit")->setText("e");
    QCoreApplication::processEvents();  // the layout follows the texts
    oltest::saveScreenshot(&dialog, oltest::currentTestName(), "loaded");
    {
        SCOPED_TRACE("not a project, one loaded before");
        // Kept so that the same object can be recognised afterwards: a failed load must neither
        // replace nor reload the source.
        const std::shared_ptr<oldb::IProject> before = dialog.sourceProject();
        const auto boxes = browse(notAProject);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(status->text(), "Failed to load project. Please select a valid .h5 file.");
        EXPECT_EQ(dialog.sourceProject(), before);
        EXPECT_EQ(path->text(), fx.qpath());
        // The rows were not rebuilt, so the checks are still there and the import can go on, even
        // though the status line reports the failure.
        EXPECT_EQ(counterText(&dialog), "Selected: 3 / 14 scenarios");
        EXPECT_TRUE(importButton->isEnabled());
    }
    importButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both ways of checking end in the same map: the tree checked as a whole lists its two
    // scenarios one by one.
    EXPECT_EQ(dialog.selection(),
              (oldb::Selection{{fx.tree1, {id(ScenarioData::Optimized)}}, {fx.tree2, {fx.twin, fx.plantB}}}));
}

// ---------------------------------------------------------------- both ways

/// The scenario names of each tree of a project file, read anew.
std::map<std::string, std::vector<std::string>> treesOf(const std::shared_ptr<oldb::IProject>& project)
{
    // Keyed by name, so two files can be compared whatever ids they give their trees. A tree
    // without scenarios still gets an entry with an empty list. The names keep the order of the
    // file's ids, and the comparisons below depend on that order.
    std::map<std::string, std::vector<std::string>> trees;
    for (oldb::Id treeId : project->getTreeIds()) {
        auto tree = project->getTree(treeId);
        auto& names = trees[tree->getInfo().name];
        for (oldb::Id scenarioId : tree->getScenarioIds())
            names.push_back(tree->getScenario(scenarioId)->getInfo().name);
    }
    return trees;
}

// Finds the scenario by tree name and scenario name, as "Ready" occurs in two trees, and formats
// its NPV just as the tree widget does. "missing" cannot be taken for a number or for the empty
// text of a scenario without a result.
QString npvOf(const std::shared_ptr<oldb::IProject>& project, const std::string& treeName, const std::string& name)
{
    for (oldb::Id treeId : project->getTreeIds()) {
        auto tree = project->getTree(treeId);
        if (tree->getInfo().name != treeName)
            continue;
        for (oldb::Id scenarioId : tree->getScenarioIds()) {
            auto scenario = tree->getScenario(scenarioId);
            if (scenario->getInfo().name == name)
                return ScenarioCheckTree::npvText(scenario);
        }
    }
    return "missing";
}

TEST_F(PartialDialogs, AnExportedSelectionImportsIntoAnotherProject)
{
    // Lets go of the fixture's own handle before the same file is opened through ProjectData.
    project.reset();
    ProjectData source(nullptr, fx.qpath());
    ASSERT_TRUE(source.openProject());
    std::shared_ptr<oldb::IProject> open = source.getDatabase()->project;
    // This value is the fixture's and not fixed in the test, so it is read from the source first
    // and compared after each step.
    const QString optimisedNpv = npvOf(open, "Tree 1", "Optimised");

    DialogExportData exportDialog(open, Preselection{{fx.tree2, {fx.twin, fx.plantB}}}, true, true);
    ScenarioCheckTree* exportTree = treeOf(&exportDialog);
    // The preselection had switched this on, which keeps the row of "Optimised" hidden.
    child<QCheckBox>(&exportDialog, "showOnlySelected")->setChecked(false);
    userCheck(exportTree, scenarioRow(exportTree, fx.tree1, id(ScenarioData::Optimized)), Qt::Checked);
    child<QLineEdit>(&exportDialog, "pathEdit")->setText("part");
    child<QPushButton>(&exportDialog, "exportButton")->click();
    ASSERT_EQ(exportDialog.result(), QDialog::Accepted);
    // As the decision-tree page resolves a relative name: next to the project.
    const QString exported = QDir(fx.folder()).absoluteFilePath(exportDialog.exportPath());
    // The dialog has only gathered the path and the selection; the file is written here.
    ASSERT_TRUE(source.getDatabase()->exportPartialProject(exported, exportDialog.selection()));

    // "Tree 3" is absent: it has no scenario, so the selection never mentions it and the exported
    // file does not contain it.
    const std::map<std::string, std::vector<std::string>> chosen{{"Tree 1", {"Optimised"}},
                                                                 {"Tree 2", {"Ready", "Plant B"}}};
    {
        SCOPED_TRACE("the exported file");
        auto written = oldb::readProject(exported.toStdString());
        EXPECT_EQ(treesOf(written), chosen);
        EXPECT_EQ(npvOf(written, "Tree 1", "Optimised"), optimisedNpv);
        EXPECT_EQ(npvOf(written, "Tree 2", "Ready"), "3.75");
    }
    // Twelve as before, so the export copied the scenario and did not move it.
    EXPECT_EQ(treesOf(open).at("Tree 1").size(), 12u) << "the source keeps every scenario";

    // Into another project of the same block model without any tree: the scenarios come
    // in only where their model is (an empty selection writes models and destinations).
    oldb::testing::TempDir elsewhere;
    const std::string targetPath = elsewhere.file("target.h5");
    open->exportTo(targetPath, oldb::Selection{});
    // Declared outside the block so that the source can still be examined after the target and the
    // dialog are gone.
    std::shared_ptr<oldb::IProject> importedFrom;
    {
        // The project is read beforehand and handed over, so openProject() is not called for it.
        // The block ends the target's life before its file is read again below.
        ProjectData target(nullptr, QString::fromStdString(targetPath), oldb::readProject(targetPath));
        ASSERT_TRUE(treesOf(target.getDatabase()->project).empty());
        DialogImportData importDialog(target.getDatabase()->project);
        // The file dialog starts in the folder of the target project, not in that of the exported
        // file.
        chooseInFileDialog("Select Source File", QString::fromStdString(elsewhere.path()), exported);
        child<QPushButton>(&importDialog, "browseButton")->click();
        child<QPushButton>(&importDialog, "selectAllButton")->click();
        // Three of three, not of fourteen: the dialog counts what the exported file contains.
        EXPECT_EQ(counterText(&importDialog), "Selected: 3 / 3 scenarios");
        child<QPushButton>(&importDialog, "importButton")->click();
        ASSERT_EQ(importDialog.result(), QDialog::Accepted);
        importedFrom = importDialog.sourceProject();
        // As with the export, the accepted dialog changes nothing yet: the source and the
        // selection are passed on, and the scenarios are written into the target here.
        ASSERT_TRUE(target.importPartialProject(importedFrom, importDialog.selection()));
    }
    EXPECT_EQ(treesOf(importedFrom), chosen) << "the source of the import is unchanged";
    importedFrom.reset();

    // Read anew from the file: nothing holds the target open any more.
    auto imported = oldb::readProject(targetPath);
    EXPECT_EQ(treesOf(imported), chosen);
    EXPECT_EQ(npvOf(imported, "Tree 1", "Optimised"), optimisedNpv);
    // The sum of the two NPV values has come through both copies, from the project to the exported
    // file and from there into the target.
    EXPECT_EQ(npvOf(imported, "Tree 2", "Ready"), "3.75");
}

}  // namespace

#include "PartialProjectDialogsTest.moc"

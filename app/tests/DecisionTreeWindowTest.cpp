// The decision-tree page in the real program window on a virtual display, with the
// tutorial open and "Plant 10 Mtpa" run: a scenario opened by a double click, a new one
// made with the new-scenario dialog and set up through its pages, both run together by
// "Run all", and the table and chart showing their results.

#include "app/ScenarioTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/ComboBoxEconomicValue.h"
#include "common/ComboBoxRecovery.h"
#include "common/CopyPasteTableView.h"
#include "data/ModelFileWrapper.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "results/FormDecisionTree.h"
#include "results/ScenarioTable.h"
#include "scenario/DestinationModel.h"
#include "scenario/DialogAddDestination.h"
#include "scenario/DialogScenario.h"
#include "scenario/EconomicsModel.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormEconomics.h"
#include "scenario/FormProduction.h"
#include "scenario/ProductionModel.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVTKOpenGLStereoWidget.h>

#include <gtest/gtest.h>


using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;
using oldb::Id;
using apptest::whenModal;
using apptest::openEditor;
using apptest::columnOfDestination;
using apptest::rowNamed;
using apptest::recoveryColumn;

namespace {

// Finds the row by the scenario id stored in column 0, not by name or position, so the look-up
// still holds when rows are added or moved. The index belongs to the view's own model and can go
// straight to that view's visualRect or selection model. An id that is not in the table gives an
// invalid index.
QModelIndex cellOf(QTableView* view, Id scenarioId, int column)
{
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(ScenarioTable::ScenarioIdRole).toUInt() == scenarioId)
            return model->index(row, column);
    return QModelIndex();
}

}  // namespace

// The new scenario's status is the thread through the middle part: InvalidGeneral,
// InvalidEconomics, InvalidProduction, then Ready. Each page has to be filled in that order, and
// each status shows that the input of the page before it reached the scenario and not just the
// table. An ASSERT inside a lambda leaves only that lambda, so the results of the modal handlers
// are checked again outside them.
TEST(DecisionTreeWindow, APlannerOpensMakesAndRunsScenariosFromTheDecisionTree)
{
    // The names match the destinations, economics and material-flow pages set up below, and are
    // given before the window starts.
    apptest::hideOnboarding({"onboarding_destinations", "onboarding_economics", "onboarding_material_flow"});
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        ScenarioTabMain* tabs = window.scenarioTabs();
        SharedScenario plant10 = real.openScenario("Plant 10 Mtpa");
        // This result is needed later: "Run all" asks its question because this scenario already
        // has one, while the new scenario has none.
        ASSERT_TRUE(real.runToResult(plant10, 5)) << "status " << plant10->getStatus();
        if (window.completionDialog())
            window.completionDialog()->close();
        SharedScenario plant15 = real.project()->findScenarioByName("Plant 15 Mtpa");
        ASSERT_TRUE(plant15);
        const Id tree = plant10->getTreeId();

        tabs->setFocusFormDecisionTree();
        FormDecisionTree* page = tabs->decisionTreePage();
        ASSERT_TRUE(page);
        // Checked for null here because the backstage steps below call the widget directly.
        ASSERT_TRUE(page->chartWidget()) << "the real window has OpenGL";
        QTableView* view = page->viewOfTree(tree);
        ASSERT_TRUE(view);
        settle();
        real.screenshot("1-page-with-plant-10");

        // The backstage hides the chart's widget and gives it back.
        window.backstageView()->open();
        EXPECT_FALSE(page->chartWidget()->isVisible());
        window.backstageView()->close();
        EXPECT_TRUE(page->chartWidget()->isVisible());

        // A double click on "Plant 15 Mtpa" opens it in its tab.
        const QPoint at = view->visualRect(cellOf(view, plant15->getScenarioId(), 0)).center();
        // An item view accepts a double click only on the index that was pressed before it, so a
        // whole click comes first, and the release ends the sequence as a mouse would. The events
        // go to the viewport because visualRect gives its coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        settle();
        EXPECT_TRUE(tabs->hasScenarioTab(plant15));
        EXPECT_EQ(tabs->currentScenario(), plant15);
        EXPECT_EQ(tabs->centralMode(), ScenarioTabMain::ScenarioMode);
        real.screenshot("2-plant-15-opened");

        // "Add New": the dialog proposes a name in the shown tree.
        tabs->setFocusFormDecisionTree();
        settle();
        QString proposed;
        // Set up before the button is clicked, because the code after the click expects the dialog
        // to be answered already. The name is read and left as proposed, so the scenario can be
        // found by it afterwards. If no dialog came, the name would stay empty and the comparison
        // below would fail.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<DialogScenario*>(modal);
            ASSERT_TRUE(dialog);
            proposed = dialog->findChild<QLineEdit*>("scenarioName")->text();
            dialog->findChild<QLineEdit*>("description")->setText("Plant of 12 Mt a year");
            QTest::qWait(200);
            real.screenshot("3-new-scenario-dialog");
            dialog->findChild<QPushButton*>("pb_ok")->click();
        });
        page->findChild<QPushButton*>("addNew")->click();
        settle();
        EXPECT_EQ(proposed, "scenario-01");
        SharedScenario fresh = real.project()->findScenarioByName("scenario-01");
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->getTreeId(), tree);
        EXPECT_EQ(tabs->currentScenario(), fresh) << "opened for editing";
        EXPECT_EQ(fresh->getStatus(), ScenarioData::InvalidGeneral) << "no destinations yet";

        // Its destinations through the destinations page.
        ScenarioTab* tab = tabs->currentScenarioTab();
        ASSERT_TRUE(tab);
        tab->setFocusForm(DestinationsForm);
        auto* destinations = qobject_cast<FormDestinations*>(tab->currentForm());
        ASSERT_TRUE(destinations);
        // Both dialogs are accepted just as they come up. The look-ups of "Plant" and "Dump"
        // further down therefore depend on the names the dialogs propose.
        for (const char* button : {"addProcess", "addDump"}) {
            whenModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<DialogAddDestination*>(modal);
                ASSERT_TRUE(dialog) << modal->windowTitle().toStdString();
                dialog->okButton()->click();
            });
            destinations->findChild<QPushButton*>(button)->click();
            settle();
        }
        DestinationModel* destinationRows = destinations->destinationModel();
        ASSERT_EQ(destinationRows->rowCount(), 2);
        auto* destinationTable = destinations->findChild<QTableView*>("destinations");
        const int plantRow = rowNamed(destinationRows, "Plant");
        ASSERT_GE(plantRow, 0);
        for (const auto& [field, value] : {std::pair<QString, QString>{"CU", "0.88"}, {"AU", "0.7"}}) {
            const int column = recoveryColumn(destinationRows, field);
            ASSERT_GE(column, 0) << field.toStdString();
            auto* editor = qobject_cast<ComboBoxRecovery*>(
                openEditor(destinationTable, destinationRows->index(plantRow, column)));
            ASSERT_TRUE(editor) << field.toStdString();
            // The old text is selected so that the typed recovery replaces it instead of being
            // added to it.
            editor->lineEdit()->selectAll();
            QTest::keyClicks(editor->lineEdit(), value);
            // No Return is pressed here: moving the current cell to column 0 makes the view commit
            // and close the open editor. Without this step the typed recovery would still sit in
            // the editor when the next one is opened.
            destinationTable->setCurrentIndex(destinationRows->index(plantRow, 0));
            settle();
        }
        EXPECT_EQ(fresh->getStatus(), ScenarioData::InvalidEconomics) << "destinations set";
        real.screenshot("4-new-destinations");

        // Its economic values through the economics page.
        tab->setFocusForm(EconomicsForm);
        auto* economics = qobject_cast<FormEconomics*>(tab->currentForm());
        ASSERT_TRUE(economics);
        EconomicsModel* values = economics->model();
        for (const auto& [destination, field] :
             {std::pair<QString, QString>{"Plant", "PLANT_VALUE"}, {"Dump", "DUMP_VALUE"}}) {
            const int column = columnOfDestination(*values, fresh, destination);
            ASSERT_GE(column, 0) << destination.toStdString();
            auto* box = qobject_cast<ComboBoxEconomicValue*>(openEditor(economics->table(), values->index(0, column)));
            ASSERT_TRUE(box) << destination.toStdString();
            // The field is picked by its text, so the order of the list does not matter. A field
            // missing from the list gives index -1, which selects nothing, and the check of the
            // cell's text is there to catch that.
            box->setCurrentIndex(box->findText(field));
            QTest::keyClick(box, Qt::Key_Return);
            settle();
            EXPECT_EQ(values->index(0, column).data().toString(), field);
        }
        EXPECT_EQ(fresh->getStatus(), ScenarioData::InvalidProduction) << "economic values set";
        real.screenshot("5-new-economics");

        // Its capacities through the material-flow page.
        tab->setFocusForm(ProductionForm);
        auto* production = qobject_cast<FormProduction*>(tab->currentForm());
        ASSERT_TRUE(production);
        ProductionModel* capacities = production->model();
        const int plantColumn = columnOfDestination(*capacities, fresh, "Plant");
        ASSERT_GE(plantColumn, 0);
        auto* edit = qobject_cast<QLineEdit*>(openEditor(production->table(), capacities->index(0, plantColumn)));
        ASSERT_TRUE(edit);
        edit->selectAll();
        // Typed with group separators and read back below from the scenario as the number 12e6, so
        // the check covers the parsing as well as the storing. The column is turned back into its
        // destination by the model, not by a fixed number.
        QTest::keyClicks(edit, "12,000,000");
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        EXPECT_EQ(fresh->productionCapacity(0, 0, capacities->destinationAt(plantColumn)), 12e6);
        real.screenshot("6-new-material-flow");
        EXPECT_EQ(fresh->getStatus(), ScenarioData::Ready);
        tab->setFocusSaveAs();

        // "Run all" over the new scenario and "Plant 10 Mtpa", in that order: one
        // question for the results of the one, one batch for both.
        fresh->setTimeLimit("5");
        plant10->setTimeLimit("5");
        tabs->setFocusFormDecisionTree();
        settle();
        // Fetched again because a scenario was added to the tree since the first look-up, so the
        // steps below do not rely on the older pointer.
        view = page->viewOfTree(tree);
        view->clearSelection();
        // Select adds to what is selected and Rows widens it to the whole row, so the second call
        // keeps the first row. The order of these two calls is the order in which the queue is
        // expected to receive the scenarios.
        view->selectionModel()->select(cellOf(view, fresh->getScenarioId(), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(cellOf(view, plant10->getScenarioId(), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QSharedPointer<QueueManager> queue = real.project()->queueManager();
        // Both signals write into one list so that their order relative to each other can be
        // compared. With ids 7 for the new scenario and 3 for the other, the list would begin
        // "added 7", "added 3", "started 7".
        QStringList events;
        QObject::connect(queue.data(), &QueueManager::itemAdded,
                         [&](int index) { events << "added " + QString::number(queue->entryAt(index).scenarioId); });
        QObject::connect(queue.data(), &QueueManager::executionStarted,
                         [&](Id, Id id) { events << "started " + QString::number(id); });
        int questions = 0;
        // Queued before the menu is asked for, since the emit below may not return while the menu
        // is open. The timer fires once events are processed and then waits up to ten seconds for
        // the popup. If it gives up, the count of questions stays 0 and fails the check after the
        // emit.
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000));
            QAction* runAll = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == "Run all")
                    runAll = action;
            ASSERT_TRUE(runAll);
            whenModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_TRUE(box);
                ++questions;
                EXPECT_EQ(box->windowTitle(), "Run Selected Scenarios");
                QTest::qWait(200);
                real.screenshot("7-run-all-question");
                box->button(QMessageBox::Yes)->click();
            });
            // An open popup holds the mouse and keyboard, so it is closed before the question
            // comes up. The action is used after the close and has to outlive it.
            menu->close();
            runAll->trigger();
        });
        // The signal is emitted directly, so no mouse press can disturb the two selected rows. The
        // position is in viewport coordinates, at the centre of the new scenario's first cell.
        emit view->customContextMenuRequested(view->visualRect(cellOf(view, fresh->getScenarioId(), 0)).center());
        settle();
        EXPECT_EQ(questions, 1);
        ASSERT_GE(events.size(), 3);
        const QString freshId = QString::number(fresh->getScenarioId());
        // Only the first three events are compared, because more may follow while the queue works
        // on. A queue that started after the first entry would show "started" in second place and
        // fail.
        EXPECT_EQ(events.mid(0, 3),
                  (QStringList{"added " + freshId, "added " + QString::number(plant10->getScenarioId()), "started " + freshId}))
            << "both queued, in selection order, before the queue started";
        real.screenshot("8-both-queued");

        // Four minutes cover both runs together; on a timeout the two statuses are printed.
        ASSERT_TRUE(waitFor([&] {
            return fresh->getStatus() == ScenarioData::Optimized && plant10->getStatus() == ScenarioData::Optimized;
        }, 240000)) << fresh->getStatus() << " " << plant10->getStatus();
        if (window.completionDialog())
            window.completionDialog()->close();
        tabs->setFocusFormDecisionTree();
        // The chart is refreshed explicitly once the page is shown, and half a second is left for
        // drawing before it is read and grabbed.
        page->refreshChart();
        QTest::qWait(500);

        // The table shows both NPVs and times, the chart both scenarios.
        for (const SharedScenario& s : {fresh, plant10}) {
            // Only the presence of a value is checked, as a run cut off by its time limit need not
            // give the same figures twice.
            EXPECT_FALSE(cellOf(view, s->getScenarioId(), ScenarioTable::NpvColumn).data().toString().isEmpty());
            EXPECT_FALSE(cellOf(view, s->getScenarioId(), ScenarioTable::TimeColumn).data().toString().isEmpty());
        }
        // The record keeps one list of scenario ids per group of points; they are joined here
        // because it does not matter which group a scenario is in. The ids are plain ints there,
        // hence the casts below.
        QVector<int> charted;
        for (const QVector<int>& ids : page->chartRecord().pointScenarioIds)
            charted += ids;
        EXPECT_TRUE(charted.contains(int(fresh->getScenarioId())));
        EXPECT_TRUE(charted.contains(int(plant10->getScenarioId())));
        EXPECT_TRUE(page->isChartShown());
        real.screenshot("9-results-and-chart");
    });
    EXPECT_EQ(code, 0);
}

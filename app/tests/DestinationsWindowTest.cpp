// The destinations page in the real program window on a virtual display: the tutorial's
// "Plant 10 Mtpa" opened in its tab on its destinations and its groups, the add limit,
// the add-destination dialog, and a recovery edited, saved and read back from the file.

#include "app/ScenarioTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "common/ComboBoxRecovery.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "scenario/DestinationListCombobox.h"
#include "scenario/DestinationModel.h"
#include "scenario/DialogAddDestination.h"
#include "scenario/FormDestinations.h"
#include "scenario/GroupModel.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using apptest::RealWindow;
using fixtures::waitFor;
using apptest::whenModal;
using apptest::rowNamed;
using apptest::recoveryColumn;


TEST(DestinationsWindow, APlannerEditsTheDestinationsOfPlant10Mtpa)
{
    // The page's onboarding wizard is the Python side's own window: out of the way here.
    StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_destinations"), true);
    oldb::Id treeId = 0, scenarioId = 0, plantId = 0, modelId = 0, cuId = 0;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        SharedScenario plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        treeId = plant->getTreeId();
        scenarioId = plant->getScenarioId();
        ScenarioTab* tab = real.window.scenarioTabs()->currentScenarioTab();
        ASSERT_TRUE(tab);

        // The ribbon's Destinations button.
        ASSERT_TRUE(tab->action(DestinationsForm));
        tab->action(DestinationsForm)->trigger();
        auto* form = qobject_cast<FormDestinations*>(tab->currentForm());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->objectName(), "Destinations Parameters");
        EXPECT_TRUE(waitFor([&] { return form->isVisible(); }, 5000));
        auto* table = form->findChild<QTableView*>("destinations");
        DestinationModel* model = form->destinationModel();
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->index(rowNamed(model, "Plant"), 1).data().toString(), "process");
        real.screenshot("1-destinations");

        // Its groups, as the overview asks for them.
        tab->setFocusFormDestinations(false);
        form = qobject_cast<FormDestinations*>(tab->currentForm());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->findChild<QTabWidget*>("tabWidget")->currentIndex(), 1);
        EXPECT_EQ(form->groupModel()->index(0, 0).data().toString(), "Total");
        QTest::qWait(200);  // the new page settles into the tab
        real.screenshot("2-groups");

        // Two economic-value fields, two destinations: at the add limit.
        tab->action(DestinationsForm)->trigger();
        form = qobject_cast<FormDestinations*>(tab->currentForm());
        ASSERT_TRUE(form);
        table = form->findChild<QTableView*>("destinations");
        model = form->destinationModel();
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "Insert model columns of type economic value for unlock this button.");
            QTest::qWait(200);
            real.screenshot("3-add-limit");
            box->button(QMessageBox::Ok)->click();
        });
        form->findChild<QPushButton*>("addDump")->click();

        // The dump taken out and put back through the dialog.
        table->setCurrentIndex(model->index(rowNamed(model, "Dump"), 0));
        whenModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        form->findChild<QPushButton*>("removeDestination")->click();
        ASSERT_EQ(model->rowCount(), 1);
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<DialogAddDestination*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->destinationType(), 1);
            EXPECT_EQ(dialog->destinationList()->currentText(), "Dump");
            real.screenshot("4-add-destination");
            dialog->okButton()->click();
        });
        form->findChild<QPushButton*>("addDump")->click();
        ASSERT_EQ(model->rowCount(), 2);

        // The plant's copper recovery typed as a constant in its cell editor.
        const int row = rowNamed(model, "Plant");
        const int column = recoveryColumn(model, "CU");
        ASSERT_GE(row, 0);
        ASSERT_GE(column, 0);
        plantId = model->destinationAt(row);
        modelId = plant->getModelId();
        cuId = model->recoveryFieldAt(column);
        const QModelIndex cell = model->index(row, column);
        EXPECT_EQ(cell.data().toString(), "0.88");
        table->setFocus();
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto* editor = table->viewport()->findChild<ComboBoxRecovery*>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->currentText(), "0.88");
        editor->lineEdit()->selectAll();
        QTest::keyClicks(editor->lineEdit(), "0.91");
        real.screenshot("5-recovery-editor");
        table->setCurrentIndex(model->index(row, 0));  // leaving the cell commits it
        EXPECT_EQ(cell.data().toString(), "0.91");
        tab->action(SaveAction)->trigger();
        real.screenshot("6-recovery-saved");

        // The window at its smallest: the page scrolls, nothing overlaps.
        real.window.setGeometry(0, 0, real.window.minimumWidth(), real.window.minimumHeight());
        QTest::qWait(200);
        real.screenshot("7-smallest-window");
    });
    EXPECT_EQ(code, 0);

    // The program has ended; the file holds the new recovery.
    auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
    auto scenario = project->getTree(treeId)->getScenario(scenarioId);
    EXPECT_DOUBLE_EQ(scenario->getRecoverySettings({plantId, modelId, cuId}).value, 0.91);
    EXPECT_TRUE(scenario->hasDestination(plantId));
    EXPECT_EQ(scenario->getDestinationIds().size(), 2u);
}

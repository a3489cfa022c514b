// The economics and material-flow pages in the real program on a virtual display, as a
// planner uses them on the tutorial: a second period range added as a copy of the
// first and completed, the plant's capacity changed, and the scenario run to a result.

#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/ComboBoxEconomicValue.h"
#include "common/CopyPasteTableView.h"
#include "data/ScenarioData.h"
#include "scenario/EconomicsModel.h"
#include "scenario/FormEconomics.h"
#include "scenario/FormProduction.h"
#include "scenario/ProductionModel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;
using apptest::openEditor;
using apptest::typeInto;
using apptest::columnOfDestination;

namespace {

TEST(EconomicsWindow, APlannerAddsARangeChangesThePlantAndRunsToAResult)
{
    apptest::hideOnboarding({"onboarding_economics", "onboarding_material_flow"});
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));

        // Economics: one yearly range to begin with.
        tab->setFocusForm(EconomicsForm);
        auto* economics = qobject_cast<FormEconomics*>(tab->currentForm());
        ASSERT_TRUE(economics);
        EconomicsModel* values = economics->model();
        QTableView* valueTable = economics->table();
        ASSERT_EQ(values->rowCount(), 1);
        settle();
        real.screenshot("1-economics-before");

        // A second range as a copy of the first; the first then ends at period 3.
        valueTable->setCurrentIndex(values->index(0, 1));
        economics->findChild<QPushButton*>("addPeriods")->click();
        ASSERT_EQ(values->rowCount(), 2);
        EXPECT_EQ(valueTable->currentIndex(), values->index(1, 1));
        typeInto(openEditor(valueTable, values->index(0, 1)), "3");
        EXPECT_EQ(values->index(0, 1).data().toString(), "3");
        EXPECT_EQ(values->index(1, 0).data().toString(), "4");
        EXPECT_EQ(values->index(1, 1).data().toString(), "<end>");
        EXPECT_EQ(plant->getStatus(), ScenarioData::InvalidEconomics) << "the new range has no values yet";

        // Its economic values chosen as a planner chooses them.
        for (const QString destination : {"Plant", "Dump"}) {
            const int column = columnOfDestination(*values, plant, destination);
            ASSERT_GE(column, 0);
            auto* box = qobject_cast<ComboBoxEconomicValue*>(openEditor(valueTable, values->index(1, column)));
            ASSERT_TRUE(box) << destination.toStdString();
            box->setCurrentIndex(box->findText(values->index(0, column).data().toString()));
            QTest::keyClick(box, Qt::Key_Return);
            settle();
            EXPECT_EQ(values->index(1, column).data(), values->index(0, column).data());
        }
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        real.screenshot("2-economics-after");

        // Material flow: the plant treats 12 Mt a year from period 4 on.
        tab->setFocusForm(ProductionForm);
        auto* production = qobject_cast<FormProduction*>(tab->currentForm());
        ASSERT_TRUE(production);
        ProductionModel* capacities = production->model();
        ASSERT_EQ(capacities->rowCount(), 2);
        const int plantColumn = columnOfDestination(*capacities, plant, "Plant");
        ASSERT_GE(plantColumn, 0);
        const oldb::Id plantId = capacities->destinationAt(plantColumn);
        EXPECT_EQ(capacities->index(1, plantColumn).data().toString(), "<none>") << "a new range has no capacity yet";
        settle();
        real.screenshot("3-material-flow-before");
        typeInto(openEditor(production->table(), capacities->index(1, plantColumn)), "12,000,000");
        EXPECT_EQ(plant->productionCapacity(1, 0, plantId), 12e6);
        EXPECT_EQ(plant->productionCapacity(0, 0, plantId), 10e6);
        EXPECT_EQ(capacities->index(1, plantColumn).data().toString(), "12,000,000");
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        real.screenshot("4-material-flow-after");

        // Run under a short limit; the pages then show the optimised scenario.
        ASSERT_TRUE(real.runToResult(plant, 5)) << "status " << plant->getStatus();
        EXPECT_FALSE(plant->reportFile().isEmpty());
        EXPECT_GT(plant->reportNpv(), 0.0);
        if (real.window.completionDialog())
            real.window.completionDialog()->close();
        tab->setFocusForm(EconomicsForm);
        settle();
        real.screenshot("5-economics-with-result");
        tab->setFocusForm(ProductionForm);
        settle();
        EXPECT_EQ(qobject_cast<FormProduction*>(tab->currentForm())->model()->index(1, plantColumn).data().toString(),
                  "12,000,000");
        real.screenshot("6-material-flow-with-result");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

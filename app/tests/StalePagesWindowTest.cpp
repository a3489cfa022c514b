// Pages that must follow what another page changed, in the real program window on a
// virtual display: a new scenario's material flow shows its "Total" group as soon as the
// scenario has destinations, and fields added with the field calculator are offered at
// once on the models page.

#include "app/ModelTab.h"
#include "app/ScenarioTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "project/DefaultsWidgets.h"
#include "project/FormEditModel.h"
#include "project/FormModels.h"
#include "results/FormDecisionTree.h"
#include "scenario/DialogScenario.h"
#include "scenario/FormProduction.h"
#include "scenario/FormSchedule.h"
#include "scenario/ProductionModel.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;
using apptest::whenModal;
using fixtures::waitFor;

namespace {

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

/// The group names the material-flow table has columns for.
QStringList groupColumns(const ProductionModel& model, const SharedScenario& scenario)
{
    QStringList names;
    for (int column = 0; column < model.columnCount(); ++column)
        if (model.groupAt(column) != 0)
            names << scenario->getGroupName(model.groupAt(column));
    return names;
}

}  // namespace

TEST(StalePagesWindowRegression, ANewScenariosMaterialFlowShowsTheTotalGroupWithoutTheGroupsTab)
{
    apptest::hideOnboarding({"onboarding_destinations", "onboarding_economics", "onboarding_material_flow"});
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        ScenarioTabMain* tabs = real.window.scenarioTabs();
        tabs->setFocusFormDecisionTree();
        FormDecisionTree* page = tabs->decisionTreePage();
        ASSERT_TRUE(page);
        settle();

        // "Add New": a scenario without destinations, opened in its tab.
        whenModal([](QWidget* modal) {
            auto* dialog = qobject_cast<DialogScenario*>(modal);
            ASSERT_TRUE(dialog);
            dialog->findChild<QPushButton*>("pb_ok")->click();
        });
        page->findChild<QPushButton*>("addNew")->click();
        settle();
        SharedScenario fresh = tabs->currentScenario();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->destinationCount(), 0u);
        ScenarioTab* tab = tabs->currentScenarioTab();
        ASSERT_TRUE(tab);

        // Its plant and dump from the overview page; the destinations page is never shown.
        auto* overview = apptest::showPage<FormSchedule>(tab, ScheduleForm);
        ASSERT_TRUE(overview);
        for (const char* button : {"addProcess", "addDump"}) {
            overview->findChild<QPushButton*>(button)->click();
            settle();
        }
        ASSERT_EQ(fresh->destinationCount(), 2u);
        EXPECT_FALSE(tab->findChild<QWidget*>("FormDestinations")) << "the destinations page was made";

        auto* flow = apptest::showPage<FormProduction>(tab, ProductionForm);
        ASSERT_TRUE(flow);
        const QStringList groups = groupColumns(*flow->model(), fresh);
        ASSERT_EQ(groups.size(), 1) << groups.join(", ").toStdString();
        EXPECT_EQ(groups.first().toUpper(), "TOTAL");
        real.screenshot("1-material-flow-of-a-new-scenario");
    });
    EXPECT_EQ(code, 0);
}

TEST(StalePagesWindowRegression, CalculatorFieldsAreOfferedOnTheModelsPageAtOnce)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        ModelTab* models = real.window.modelTab();
        ASSERT_TRUE(models && models->formModels());
        // The models page exists from the binding on: what it offers must follow.
        ASSERT_TRUE(real.openScenario("Plant 10 Mtpa"));
        settle();

        // The field calculator of the scenario tab: a density and a slope field.
        bool added = false;
        apptest::whenCalculatorShown([&](QDialog* dialog) {
            auto* form = dialog->findChild<FormEditModel*>();
            ASSERT_TRUE(form);
            const struct {
                const char* name;
                const char* type;
                const char* expression;
            } fields[] = {{"DENSITY_WET", "Density", "[DENSITY] * 1.05"}, {"SLOPE_WALL", "Slope", "[SLOPE] - 5"}};
            for (const auto& f : fields) {
                form->findChild<QLineEdit*>("newFieldName")->setText(f.name);
                form->findChild<QComboBox*>("fieldType")->setCurrentText(f.type);
                form->findChild<QLineEdit*>("expression")->setText(f.expression);
                settle();
                auto* insert = form->findChild<QPushButton*>("insert");
                EXPECT_TRUE(insert->isEnabled()) << f.name;
                insert->click();
                EXPECT_TRUE(waitFor([&] { return !form->isInserting(); }, 120000)) << f.name;
                settle();
            }
            added = true;
            real.screenshot("1-field-calculator");
            dialog->accept();
        });
        real.window.scenarioTabs()->calculator();
        ASSERT_TRUE(added);
        settle();

        // "&PROJECT", "&Parameters": the defaults offer the new fields.
        models->parametersAction()->trigger();
        settle();
        pages::Models* page = models->formModels();
        ASSERT_TRUE(page && page->isVisible());
        auto* density = qobject_cast<DensityWidget*>(page->densityWidget());
        auto* slope = qobject_cast<SlopeWidget*>(page->slopeWidget());
        ASSERT_TRUE(density && slope);
        EXPECT_TRUE(itemsOf(density->fieldComboBox()).contains("DENSITY_WET"))
            << itemsOf(density->fieldComboBox()).join(", ").toStdString();
        EXPECT_TRUE(itemsOf(slope->fieldComboBox()).contains("SLOPE_WALL"))
            << itemsOf(slope->fieldComboBox()).join(", ").toStdString();
        density->fieldComboBox()->showPopup();
        settle();
        real.screenshot("2-models-page-densities");
        density->fieldComboBox()->hidePopup();
    });
    EXPECT_EQ(code, 0);
}

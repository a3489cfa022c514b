// The models page and the block-model editor in the real program on a virtual display,
// as a planner uses them on the tutorial: the model's grid and defaults, a field CUEQ
// added from an expression over CU and AU and read back from the file, and the field
// calculator over a scenario tab.

#include "app/ModelTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/StaticValues.h"
#include "project/EditModelTable.h"
#include "project/FormEditModel.h"
#include "project/FormModels.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;

namespace {

QStringList fieldNames(const EditModelTable* table)
{
    QStringList names;
    if (table)
        for (int row = 0; row < table->rowCount(); ++row)
            names << table->index(row, 0).data().toString();
    return names;
}

}  // namespace

TEST(ModelPagesWindow, APlannerChecksTheModelAndAddsAFieldFromAnExpression)
{
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, false);
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        ModelTab* tab = real.window.modelTab();
        ASSERT_TRUE(tab);

        // "&PROJECT", "&Parameters": the grid, the defaults and the fields.
        tab->parametersAction()->trigger();
        settle();
        FormModels* models = tab->formModels();
        ASSERT_TRUE(models && models->isVisible());
        EXPECT_FALSE(models->findChild<QLineEdit*>("nx")->text().isEmpty());
        EXPECT_TRUE(models->densityWidget() && models->densityWidget()->isVisible());
        EXPECT_TRUE(fieldNames(models->fieldsModel()).contains("CU"));
        real.screenshot("1-models-page");

        // "&Function": a new field over CU and AU.
        tab->functionAction()->trigger();
        settle();
        FormEditModel* editor = tab->formEditModel();
        ASSERT_TRUE(editor && editor->isVisible());
        editor->findChild<QLineEdit*>("newFieldName")->setText("CUEQ");
        editor->findChild<QComboBox*>("fieldType")->setCurrentText("Average");
        editor->findChild<QLineEdit*>("expression")->setText("[CU] + [AU] * 0.6");
        settle();
        real.screenshot("2-editor-before-adding");
        auto* insert = editor->findChild<QPushButton*>("insert");
        ASSERT_TRUE(insert->isEnabled());
        insert->click();
        ASSERT_TRUE(fixtures::waitFor([&] { return !editor->isInserting(); }, 120000));
        settle();
        EXPECT_TRUE(fieldNames(editor->fieldsModel()).contains("CUEQ"));
        real.screenshot("3-editor-after-adding");

        // Read back from the file: the expression in its id form and the values it gives.
        auto file = oldb::readProject(RealWindow::tutorialPath().toStdString());
        ASSERT_TRUE(file);
        auto model = file->getModel(oldb::Id(real.project()->currentModelId()));
        oldb::Id cueq = 0, cu = 0, au = 0;
        for (oldb::Id id : model->getVariableIds()) {
            const std::string name = model->getVariable(id)->getInfo().name;
            cueq = name == "CUEQ" ? id : cueq;
            cu = name == "CU" ? id : cu;
            au = name == "AU" ? id : au;
        }
        ASSERT_NE(cueq, 0u);
        auto info = model->getVariable(cueq)->getInfo();
        EXPECT_EQ(info.expression, "[" + std::to_string(cu) + "] + [" + std::to_string(au) + "] * 0.6");
        EXPECT_EQ(info.type, oldb::VariableType::AVERAGE);
        auto values = model->getVariable(cueq)->readColumn(0);
        auto cuValues = model->getVariable(cu)->readColumn(0);
        auto auValues = model->getVariable(au)->readColumn(0);
        auto valid = model->getVariable(oldb::IModel::IS_VALID_ID)->readColumn(0);
        int checked = 0;
        for (size_t i = 0; i < valid->getInfo().size && checked < 50; ++i) {
            if (std::get<int32_t>(valid->getData(i)) != 1)
                continue;
            const double expected = std::get<double>(cuValues->getData(i)) + std::get<double>(auValues->getData(i)) * 0.6;
            EXPECT_NEAR(std::get<double>(values->getData(i)), expected, 1e-9) << "block " << i;
            ++checked;
        }
        EXPECT_EQ(checked, 50);

        // The field calculator of a scenario tab: the same editor in a dialog, with types.
        ASSERT_TRUE(real.openScenario("Plant 10 Mtpa"));
        settle();
        QStringList calculatorFields;
        int mode = -1;
        apptest::whenCalculatorShown([&](QDialog* dialog) {
            if (auto* form = dialog->findChild<FormEditModel*>()) {
                mode = form->mode();
                calculatorFields = fieldNames(form->fieldsModel());
            }
            real.screenshot("4-field-calculator");
            dialog->reject();
        });
        real.window.scenarioTabs()->calculator();
        EXPECT_EQ(mode, 1);
        EXPECT_TRUE(calculatorFields.contains("CUEQ"));
        settle();
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}

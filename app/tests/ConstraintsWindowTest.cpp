// The average, sum and geometric pages in the real program on a virtual display, as a
// planner uses them on the tutorial: a copper bound at the plant, a tonnage limit at
// the plant and a mining width of three blocks, each typed into its cell and read back
// from the saved project file.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/CopyPasteTableView.h"
#include "data/ScenarioData.h"
#include "scenario/AverageModel.h"
#include "scenario/FormAverage.h"
#include "scenario/FormGeometric.h"
#include "scenario/FormSum.h"
#include "scenario/OperationalModel.h"
#include "scenario/SumModel.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using apptest::RealWindow;
using apptest::settle;

namespace {

/// The column whose header reads "group/leaf"; -1 when none does.
int columnOf(const QAbstractItemModel& model, const QString& group, const QString& leaf)
{
    auto* header = qobject_cast<QStandardItemModel*>(
        model.data(QModelIndex(), Qt::UserRole).value<QObject*>());
    if (!header)
        return -1;
    int column = 0;
    for (int g = 0; g < header->columnCount(); ++g) {
        const QStandardItem* item = header->item(0, g);
        for (int l = 0; l < item->columnCount(); ++l, ++column)
            if (item->text() == group && item->child(0, l)->text() == leaf)
                return column;
    }
    return -1;
}

/// Opens the cell's editor as a double-click does, types and closes it with Return.
void typeInto(QTableView* table, const QModelIndex& index, const QString& text)
{
    apptest::typeInto(apptest::openEditor(table, index), text);
}

/// The scenario as another program finds it in the file once it was saved.
std::shared_ptr<oldb::IScenario> savedScenario(const SharedScenario& scenario, std::shared_ptr<oldb::IProject>& file)
{
    EXPECT_TRUE(scenario->save());
    file = oldb::readProject(scenario->getProjectPath().toStdString());
    return file->getTree(scenario->getTreeId())->getScenario(scenario->getScenarioId());
}

TEST(ConstraintsWindow, APlannerBoundsCopperAndTonnageAndSetsTheMiningWidth)
{
    apptest::hideOnboarding({"onboarding_average", "onboarding_sum", "onboarding_geometrics"});
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));
        std::shared_ptr<oldb::IProject> file;

        // Average: the plant takes at least 0.35 % copper in every period.
        tab->setFocusForm(AverageForm);
        auto* average = qobject_cast<FormAverage*>(tab->currentForm());
        ASSERT_TRUE(average);
        QStringList titles;
        for (int i = 0; i < average->tabs()->count(); ++i)
            titles << average->tabs()->tabText(i);
        EXPECT_EQ(titles, (QStringList{"Plant", "Dump", "Total"}));
        TabAverage* plantTab = average->routeTabs().value(0);
        ASSERT_TRUE(plantTab);
        AverageModel* averages = plantTab->model();
        const int copperMin = columnOf(*averages, "CU", "Minimum");
        ASSERT_GE(copperMin, 0);
        typeInto(plantTab->table(), averages->index(0, copperMin), "0.35");
        EXPECT_EQ(averages->index(0, copperMin).data().toString(), "0.35");
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        {
            const oldb::PeriodVariableConstraintKey key{1, oldb::RouteType::DESTINATION, averages->routeId(),
                                                        averages->modelId(), averages->fieldAt(copperMin)};
            const oldb::AverageConstraintSettings stored = savedScenario(plant, file)->getAverageConstraintSettings(key);
            EXPECT_EQ(stored.averageMin, 0.35);
            EXPECT_EQ(stored.averageMax, std::numeric_limits<double>::infinity());
        }
        settle();
        real.screenshot("1-average");

        // Sum: no more than 9.5 Mt of the TONNES field reach the plant per period.
        tab->setFocusForm(SumForm);
        auto* sum = qobject_cast<FormSum*>(tab->currentForm());
        ASSERT_TRUE(sum);
        TabSum* sumTab = sum->routeTabs().value(0);
        ASSERT_TRUE(sumTab);
        SumModel* sums = sumTab->model();
        const int tonnesMax = columnOf(*sums, "TONNES", "Maximum");
        ASSERT_GE(tonnesMax, 0);
        typeInto(sumTab->table(), sums->index(0, tonnesMax), "9,500,000");
        EXPECT_EQ(sums->index(0, tonnesMax).data().toString(), "9,500,000");
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        {
            const oldb::PeriodVariableConstraintKey key{1, oldb::RouteType::DESTINATION, sums->routeId(),
                                                        sums->modelId(), sums->fieldAt(tonnesMax)};
            EXPECT_EQ(savedScenario(plant, file)->getSumConstraintSettings(key).averageMax, 9.5e6);
        }
        settle();
        real.screenshot("2-sum");

        // Geometric: a mining width of three 20 m blocks; the length follows it.
        tab->setFocusForm(GeometricForm);
        auto* geometric = qobject_cast<FormGeometric*>(tab->currentForm());
        ASSERT_TRUE(geometric);
        OperationalModel* lengths = geometric->model();
        ASSERT_TRUE(lengths);
        typeInto(geometric->table(), lengths->index(0, OperationalModel::MiningWidth), "60");
        EXPECT_EQ(lengths->index(0, OperationalModel::MiningWidth).data(), QVariant(60.0));
        EXPECT_EQ(lengths->index(0, OperationalModel::MiningLength).data(), QVariant(60.0));
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        {
            const oldb::OperationalConstraintSettings stored =
                savedScenario(plant, file)->getOperationalConstraintSettings({1, plant->getModelId()});
            EXPECT_EQ(stored.miningWidth, 60.0);
            EXPECT_EQ(stored.miningLength, 60.0);
        }
        settle();
        real.screenshot("3-geometric");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

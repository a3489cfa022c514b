// The results viewer in the real program on a virtual display, as a planner studies a
// run of the tutorial: "Plant 10 Mtpa" run to a result and opened on its results, the
// NPV and a grade series drawn, the chart hidden under the backstage, the spreadsheet
// report, and the report dialog over the page.

#include "app/CompletionDialog.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonBackstageView.h"
#include "results/FormReport.h"
#include "results/ReportGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;

namespace {

/// Clicks the series' label in the page's tree, as a planner does.
void clickSeries(FormReport* report, const QString& key)
{
    auto* tree = report->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QTreeWidgetItem* item = report->seriesItem(key);
    ASSERT_TRUE(tree && item) << key.toStdString();
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QTest::qWait(300);
}

/// Runs the dialog over the window to its end; false when it neither finished nor failed.
bool runDialog(ReportGenerator& dialog)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    dialog.start();
    return waitFor([&] { return dialog.isFinished() || dialog.hasFailed(); }, 120000);
}

TEST(ResultsWindow, APlannerStudiesTheRunOfPlant10MtpaAndWritesItsReport)
{
    apptest::OpenedUrls opened;
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(apptest::runTutorialScenario(real, "Plant 10 Mtpa", plant));
        OlWindow& window = real.window;

        // Its tab went with the run: opened again, on its results.
        plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        ScenarioTabMain* tabs = window.scenarioTabs();
        tabs->setFocusFormReport();
        FormReport* report = tabs->currentReportForm();
        ASSERT_TRUE(report);
        ASSERT_TRUE(report->renderWindow()) << "a real display draws the chart";
        QTest::qWait(300);
        EXPECT_EQ(report->currentKey(), "cumulative_npv");
        real.screenshot("1-cumulative-npv");

        clickSeries(report, "npv");
        EXPECT_EQ(report->currentKey(), "npv");
        EXPECT_EQ(report->tableModel()->chartData().title, "NPV");
        real.screenshot("2-npv");

        QString grade;
        for (const QString& key : report->seriesMap().keys())
            if (key.startsWith("grade_dest_") && report->seriesMap()[key].title.endsWith(" Plant"))
                grade = key;
        ASSERT_FALSE(grade.isEmpty()) << "a grade series of the plant";
        clickSeries(report, grade);
        EXPECT_EQ(report->currentKey(), grade);
        EXPECT_TRUE(report->tableModel()->chartData().yTitle.contains("("));
        real.screenshot("3-grade");

        // The native chart would show through the backstage: it goes and comes back.
        window.backstageView()->open();
        settle();
        EXPECT_TRUE(report->chartWidget()->isHidden());
        real.screenshot("4-backstage");
        window.backstageView()->close();
        settle();
        EXPECT_FALSE(report->chartWidget()->isHidden());

        // The spreadsheet the run wrote, opened from the page.
        report->findChild<QPushButton*>(QStringLiteral("exportXlsx"))->click();
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(QFileInfo(opened.urls[0].toLocalFile()).absoluteFilePath(),
                  QFileInfo(plant->reportXlsxPath()).absoluteFilePath());

        // The report dialog over the page. The program holds the tutorial open, so a child
        // cannot read it and says why; a copy of the scenario with its result can be read.
        {
            ReportGenerator held(&window, {"Plant 10 Mtpa"}, RealWindow::tutorialPath(),
                                 ReportGenerator::defaultPythonFolder(), int(plant->getTreeId()),
                                 int(plant->getScenarioId()));
            ASSERT_TRUE(runDialog(held));
            EXPECT_TRUE(held.hasFailed());
            EXPECT_TRUE(held.findChild<QLabel*>(QStringLiteral("errorLabel"))->text().contains("open in another program"));
            real.screenshot("5-report-dialog-project-held");
        }
        QTemporaryDir copies;
        const QString copy = QDir(copies.path()).filePath(QStringLiteral("Plant copy.h5"));
        plant->getDatabase()->project->exportTo(copy.toStdString(),
                                                {{plant->getTreeId(), {plant->getScenarioId()}}});
        oldb::Id tree = 0, scenario = 0;
        {
            auto copied = oldb::readProject(copy.toStdString());
            for (oldb::Id t : copied->getTreeIds())
                for (oldb::Id s : copied->getTree(t)->getScenarioIds())
                    if (copied->getTree(t)->getScenario(s)->getInfo().name == "Plant 10 Mtpa")
                        tree = t, scenario = s;
        }
        ASSERT_TRUE(tree && scenario);
        ReportGenerator dialog(&window, {"Plant 10 Mtpa"}, copy, ReportGenerator::defaultPythonFolder(), int(tree),
                               int(scenario));
        ASSERT_TRUE(runDialog(dialog));
        ASSERT_TRUE(dialog.isFinished()) << dialog.findChild<QLabel*>(QStringLiteral("errorLabel"))->text().toStdString();
        EXPECT_TRUE(QFileInfo(dialog.outputPath()).isFile());
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("openButton"))->text(), "Abrir Relatório");
        real.screenshot("6-report-dialog-done");
        dialog.findChild<QPushButton*>(QStringLiteral("openButton"))->click();
        ASSERT_EQ(opened.urls.size(), 2);
        EXPECT_EQ(QFileInfo(opened.urls[1].toLocalFile()).absoluteFilePath(), QFileInfo(dialog.outputPath()).absoluteFilePath());
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

// The overview and surface-limits pages in the real program on a virtual display, as a
// planner meets them on the tutorial: a new dump's economic value chosen by mouse and by
// keys, a custom timeframe left by Tab, a ribbon click while a surface is being read,
// and the texts of the overview's headers, the preview's axes and the ribbon's
// "coming soon" box as a person sees them.

#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "common/vtk/Vtk.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "scenario/DestinationModel.h"
#include "scenario/FormSchedule.h"
#include "scenario/FormSurfaceLimits.h"
#include "scenario/PeriodModel.h"
#include "testsupport/RenderScreenshot.h"
#include "testsupport/fixtures/HeldPool.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <vtkGenericOpenGLRenderWindow.h>

#include <gtest/gtest.h>

#include <algorithm>

using apptest::RealWindow;
using apptest::settle;

namespace {

/// Clicks the ribbon button of a page's action as a planner does.
void clickRibbon(QAction* action)
{
    ASSERT_TRUE(action);
    for (QWidget* widget : action->associatedWidgets())
        if (widget->isVisible() && !qobject_cast<QMenu*>(widget)) {
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
            return;
        }
    action->trigger();
}

void hideOnboarding()
{
    apptest::hideOnboarding({"onboarding_surface_limit", "onboarding_economics"});
}

/// The column of the economic value of the named destination; -1 when absent.
int economicColumn(const PeriodModel& model, const SharedScenario& scenario, const QString& destination)
{
    for (int column = 0; column < model.columnCount(); ++column)
        if (model.kindAt(column) == PeriodModel::EconomicValue &&
            scenario->getDestinationName(model.routeAt(column)) == destination)
            return column;
    return -1;
}

QComboBox* editorOf(QTableView* table, const QModelIndex& index)
{
    return qobject_cast<QComboBox*>(table->indexWidget(index));
}

}  // namespace

TEST(OverviewWindowRegression, ANewDumpGetsItsEconomicValueByMouseAndKeysAndACustomTimeframeByTab)
{
    hideOnboarding();
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));
        auto* overview = apptest::showPage<FormSchedule>(tab, ScheduleForm);
        ASSERT_TRUE(overview);

        // The tutorial's dump leaves the scenario; a new dump comes in without a value.
        DestinationModel* destinations = overview->destinationModel();
        const int dumpRow = apptest::rowNamed(destinations, "Dump");
        ASSERT_GE(dumpRow, 0);
        overview->destinationTable()->setCurrentIndex(destinations->index(dumpRow, 0));
        apptest::whenModal([](QWidget* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(question);
            question->button(QMessageBox::Yes)->click();
        });
        overview->findChild<QPushButton*>("removeDestination")->click();
        settle();
        overview->findChild<QPushButton*>("addDump")->click();
        settle();
        ASSERT_EQ(plant->destinationCount(), 2u);
        QString dump;
        for (int row = 0; row < destinations->rowCount(); ++row)
            if (destinations->index(row, 0).data().toString() != "Plant")
                dump = destinations->index(row, 0).data().toString();
        ASSERT_FALSE(dump.isEmpty());

        // A second range, also without a value for the new dump.
        PeriodModel* model = overview->periodModel();
        QTableView* table = overview->periodTable();
        table->setCurrentIndex(model->index(0, PeriodModel::RangeTo));
        overview->findChild<QPushButton*>("addPeriods")->click();
        settle();
        ASSERT_EQ(model->rowCount(), 2);
        const int column = economicColumn(*model, plant, dump);
        ASSERT_GE(column, 0);
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(model->index(row, column).data().toString(), "") << row;
        real.screenshot("1-new-dump");

        // By mouse: the cell opened, its first entry clicked in the list, another cell clicked.
        const QModelIndex first = model->index(0, column);
        table->scrollTo(first);
        // A double click is a press and release, then the double click itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        settle();
        QComboBox* box = editorOf(table, first);
        ASSERT_TRUE(box);
        ASSERT_EQ(box->currentIndex(), 0) << "an unset cell opens on the first entry";
        const QString field = box->itemText(0);
        box->showPopup();
        settle();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        settle();
        const QModelIndex elsewhere = model->index(0, PeriodModel::RangeFrom);
        table->scrollTo(elsewhere);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(elsewhere).center());
        settle();
        EXPECT_FALSE(editorOf(table, first));
        EXPECT_EQ(first.data().toString(), field);

        // By keys: F2 on the cell, Return.
        const QModelIndex second = model->index(1, column);
        table->setFocus();
        table->setCurrentIndex(second);
        QTest::keyClick(table, Qt::Key_F2);
        settle();
        box = editorOf(table, second);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->currentIndex(), 0);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        EXPECT_EQ(second.data().toString(), field);

        // A custom timeframe: chosen and typed with Return, then changed and left by Tab.
        const QModelIndex timeframe = model->index(1, PeriodModel::RangeTimeframe);
        const auto openTimeframe = [&] {
            table->setFocus();
            table->setCurrentIndex(timeframe);
            QTest::keyClick(table, Qt::Key_F2);
            settle();
            return editorOf(table, timeframe);
        };
        box = openTimeframe();
        ASSERT_TRUE(box);
        QTest::keyClick(box, Qt::Key_End);
        ASSERT_TRUE(box->isEditable()) << "the custom entry takes typed years";
        QTest::keyClicks(box->lineEdit(), "2.5");
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        EXPECT_EQ(plant->getRanges()->getText(2, 1), "2.500000");
        box = openTimeframe();
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isEditable()) << "a custom value opens in the custom entry";
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "0.5");
        QTest::keyClick(box, Qt::Key_Tab);
        settle();
        EXPECT_FALSE(editorOf(table, timeframe));
        EXPECT_EQ(plant->getRanges()->getText(2, 1), "0.500000");
        EXPECT_EQ(timeframe.data().toString(), "0.500000");

        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.font = table->font();
        EXPECT_GE(table->columnWidth(column), table->itemDelegate()->sizeHint(option, first).width())
            << "the chosen name shows whole";
        table->scrollTo(model->index(0, 0));
        settle();
        real.screenshot("2-values-chosen");
    });
    EXPECT_EQ(code, 0);
}

TEST(OverviewWindowRegression, ARibbonClickWhileASurfaceIsReadLeavesTheProgramRunning)
{
    hideOnboarding();
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));
        clickRibbon(tab->action(SurfaceLimitsForm));
        settle();
        QPointer<FormSurfaceLimits> limits = qobject_cast<FormSurfaceLimits*>(tab->currentForm());
        ASSERT_TRUE(limits);
        const size_t surfaces = plant->getModel(0)->model()->getSurfaceIds().size();
        const QString csv = apptest::writeGridSurface(QDir(QDir::tempPath()).filePath("Flat top.csv"), *plant->getModel(0));

        // The reading cannot end before the ribbon was clicked, in the first 300 ms,
        // before the progress box shows.
        fixtures::HeldPool pool;
        QTimer::singleShot(0, &real.window, [tab] { clickRibbon(tab->action(ScheduleForm)); });
        EXPECT_TRUE(limits->importSurfaceFile(csv));
        settle();
        EXPECT_FALSE(limits) << "the ribbon's page replaced the surface-limits page";
        EXPECT_TRUE(qobject_cast<FormSchedule*>(tab->currentForm()));
        pool.release();
        settle();
        EXPECT_EQ(plant->getModel(0)->model()->getSurfaceIds().size(), surfaces) << "the import was dropped";
        real.screenshot("overview-after-the-click");
        QFile::remove(csv);
    });
    EXPECT_EQ(code, 0);
}

TEST(OverviewWindowRegression, HeadersAxesAndTheComingSoonBoxShowTheirWholeTexts)
{
    hideOnboarding();
    apptest::WindowManager manager;
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));

        // The overview: every group text over its columns.
        auto* overview = apptest::showPage<FormSchedule>(tab, ScheduleForm);
        ASSERT_TRUE(overview);
        QTableView* table = overview->periodTable();
        QFont bold = table->horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        auto* header = qobject_cast<QStandardItemModel*>(
            overview->periodModel()->data(QModelIndex(), TableRoles::HorizontalHeaderModel).value<QObject*>());
        ASSERT_TRUE(header);
        int section = 0;
        for (int g = 0; g < header->columnCount(); ++g) {
            const QStandardItem* group = header->item(0, g);
            const int leaves = std::max(1, group->columnCount());
            int width = 0;
            for (int l = 0; l < leaves; ++l)
                width += table->horizontalHeader()->sectionSize(section++);
            EXPECT_GT(width, metrics.horizontalAdvance(group->text())) << group->text().toStdString();
        }
        real.screenshot("1-overview");

        // The surface-limits preview: its axes' labels apart from each other.
        auto* limits = apptest::showPage<FormSurfaceLimits>(tab, SurfaceLimitsForm);
        ASSERT_TRUE(limits);
        ASSERT_TRUE(limits->scene());
        QTest::qWait(300);
        real.screenshot("2-surface-limits");
        vtkGenericOpenGLRenderWindow* window = limits->scene()->renderWindow();
        window->Render();
        EXPECT_FALSE(oltest::saveRenderWindow(window, "3-preview").isEmpty());

        // The dashboard's box, framed by the window manager when there is one.
        QAction* dashboard = tab->action(DashboardAction);
        ASSERT_TRUE(dashboard);
        apptest::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->windowTitle(), "Feature Coming Soon");
            QTest::qWait(300);
            // Wide enough for the title and the program's name after it, beside the title
            // bar's icon and buttons.
            QFont bold = QApplication::font("QMdiSubWindowTitleBar");
            bold.setBold(true);
            const int buttons = 4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
            EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance("Feature Coming Soon \u2014 " +
                                                                         QGuiApplication::applicationDisplayName()) +
                                        buttons);
            real.screenshot(manager.isRunning() ? "4-coming-soon-framed" : "4-coming-soon");
            box->button(QMessageBox::Ok)->click();
        });
        dashboard->trigger();
        settle();
    });
    EXPECT_EQ(code, 0);
}

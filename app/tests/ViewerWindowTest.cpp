// The 3-D viewer in the real program window on a virtual display, with the tutorial open
// and "Plant 10 Mtpa" run: the CU field checked and filtered, the run's mined periods
// asked for by name as the completion does, a cut through them, and the backstage opened
// over the view.

#include "app/ViewerTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/vtk/Vtk.h"
#include "common/vtk/VtkVolume.h"
#include "platform/RibbonBar.h"
#include "viewer/FormVisualization.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeView>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkThreshold.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTabWidget>

#include <atomic>
#include <memory>

using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;

namespace {

/// The item of that text below the parent, searched through every level.
QModelIndex findItem(QAbstractItemModel* model, const QString& text, const QModelIndex& from = QModelIndex())
{
    const QModelIndexList hits =
        model->match(model->index(0, 0, from), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.value(0);
}

template <class T>
T* control(Qtitan::RibbonBar* bar, const char* name)
{
    return bar->findChild<T*>(QString::fromLatin1(name));
}

/// Clicks the VIEWER page's tab; the page has its render window and its tree.
void openViewerPage(OlWindow& window, ViewerTab*& tab, FormVisualization*& viewer)
{
    tab = window.viewerTab();
    ASSERT_TRUE(tab);
    window.ribbonBar()->setCurrentPageIndex(tab->pageIndex());
    settle();
    viewer = tab->formVisualization();
    ASSERT_TRUE(viewer && viewer->vtkWidget()) << "a real display draws the scene";
    ASSERT_TRUE(viewer->treeModel());
}

TEST(ViewerWindow, APlannerLooksAtTheGradesAndTheMinedPeriodsOfPlant10Mtpa)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(apptest::runTutorialScenario(real, "Plant 10 Mtpa", plant));
        OlWindow& window = real.window;
        settle();

        ViewerTab* tab = nullptr;
        FormVisualization* viewer = nullptr;
        ASSERT_NO_FATAL_FAILURE(openViewerPage(window, tab, viewer));
        EXPECT_TRUE(viewer->isVisible());
        viewer->treeView()->expandToDepth(1);

        const QModelIndex cu = findItem(viewer->treeModel(), QStringLiteral("CU"));
        ASSERT_TRUE(cu.isValid());
        viewer->treeModel()->setData(cu, Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitFor([viewer] { return !viewer->isLoading(); }, 60000));
        auto grades = viewer->shownBlockObject();
        ASSERT_TRUE(grades);
        EXPECT_TRUE(viewer->scene()->renderer()->HasViewProp(grades->actor()));
        // The richer blocks only: from the middle of the range up.
        auto* minSpin = control<QDoubleSpinBox>(window.ribbonBar(), "minFilterSpin");
        ASSERT_TRUE(minSpin);
        const double middle = (grades->minimum() + grades->maximum()) / 2;
        minSpin->setValue(middle);
        control<QPushButton>(window.ribbonBar(), "applyFilterButton")->click();
        EXPECT_NEAR(grades->filterLow(), middle, 1e-4);
        grades->threshold()->Update();
        const vtkIdType rich = grades->threshold()->GetOutput()->GetNumberOfCells();
        EXPECT_GT(rich, 0);
        settle();
        real.screenshot("1-cu-filtered");

        // The run's mined blocks, asked for by name as the completion of a run does.
        window.project()->setCurrentScenario(plant->getTreeId(), plant->getScenarioId());
        tab->viewerItem(QStringLiteral("Period Mined"));
        ASSERT_TRUE(waitFor([viewer] { return !viewer->isLoading() && viewer->shownBlockObject(); }, 60000));
        settle();
        ASSERT_TRUE(viewer->selectedItem());
        EXPECT_EQ(viewer->selectedItem()->data(0).toString(), "Period Mined");
        EXPECT_TRUE(viewer->selectedItem()->checked);
        EXPECT_EQ(viewer->selectedItem()->scenario, plant);
        auto periods = viewer->shownBlockObject();
        EXPECT_NE(periods, grades);
        EXPECT_TRUE(viewer->scene()->renderer()->HasViewProp(periods->actor()));
        EXPECT_TRUE(periods->isInteger());
        EXPECT_GE(periods->minimum(), 1.0);
        real.screenshot("2-period-mined");

        // A cut across the mined periods, halfway along X.
        control<QCheckBox>(window.ribbonBar(), "blockCutCheck")->setChecked(true);
        control<QSlider>(window.ribbonBar(), "blockCutSlider")->setValue(50);
        EXPECT_TRUE(periods->isCutEnabled());
        settle();
        real.screenshot("3-cut");

        // The backstage covers the view: the native view goes, and comes back after.
        window.backstageView()->open();
        settle();
        EXPECT_TRUE(viewer->vtkWidget()->isHidden());
        real.screenshot("4-backstage");
        window.backstageView()->close();
        settle();
        EXPECT_FALSE(viewer->vtkWidget()->isHidden());
        EXPECT_TRUE(viewer->scene()->renderer()->HasViewProp(periods->actor()));
        real.screenshot("5-back-from-backstage");
    });
    EXPECT_EQ(code, 0);
}

// A block read held where a large model's read would still run: the ribbon's "&Refresh",
// the backstage and another ribbon page meet it as they would a planner on a large model.
TEST(ViewerWindow, APlannerMovesOnWhileAFieldIsStillRead)
{
    struct Gate {
        std::atomic<bool> hold{false};
        QSemaphore arrived, proceed;
        std::atomic<int> waiting{0};
    };
    auto gate = std::make_shared<Gate>();
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        settle();
        ViewerTab* tab = nullptr;
        FormVisualization* viewer = nullptr;
        ASSERT_NO_FATAL_FAILURE(openViewerPage(window, tab, viewer));
        // The backstage's model panel names the model; no read may leave its own text there.
        auto* modelPanel = window.findChild<QTabWidget*>(QStringLiteral("tabModel"));
        ASSERT_TRUE(modelPanel);
        const QString caption = modelPanel->tabText(0);
        viewer->setReadPausePoint([gate](double share) {
            if (share != 0.0 || !gate->hold.exchange(false))
                return;
            ++gate->waiting;
            gate->arrived.release();
            gate->proceed.tryAcquire(1, 60000);
            --gate->waiting;
        });
        const auto tick = [viewer](const char* field) {
            viewer->treeView()->expandToDepth(1);
            const QModelIndex index = findItem(viewer->treeModel(), QString::fromLatin1(field));
            ASSERT_TRUE(index.isValid());
            viewer->treeModel()->setData(index, Qt::Checked, Qt::CheckStateRole);
        };

        // "&Refresh" while CU is read: the read is dropped with the tree it was for.
        gate->hold = true;
        ASSERT_NO_FATAL_FAILURE(tick("CU"));
        ASSERT_TRUE(gate->arrived.tryAcquire(1, 60000));
        real.screenshot("1-reading-cu");
        tab->refreshAction()->trigger();
        gate->proceed.release();
        settle();
        EXPECT_FALSE(viewer->isLoading());
        EXPECT_EQ(viewer->loadedBlockItem(), nullptr);
        EXPECT_FALSE(viewer->shownBlockObject());

        // The backstage opens while AU is read: the read ends under it, the view stays
        // hidden until the backstage closes.
        gate->hold = true;
        ASSERT_NO_FATAL_FAILURE(tick("AU"));
        ASSERT_TRUE(gate->arrived.tryAcquire(1, 60000));
        window.backstageView()->open();
        settle();
        gate->proceed.release();
        ASSERT_TRUE(waitFor([viewer] { return !viewer->isLoading(); }, 60000));
        settle();
        EXPECT_TRUE(viewer->vtkWidget()->isHidden());
        EXPECT_EQ(modelPanel->tabText(0), caption);
        real.screenshot("2-read-ended-under-backstage");
        window.backstageView()->close();
        settle();
        EXPECT_FALSE(viewer->vtkWidget()->isHidden());
        ASSERT_TRUE(viewer->shownBlockObject());
        EXPECT_TRUE(viewer->scene()->renderer()->HasViewProp(viewer->shownBlockObject()->actor()));
        real.screenshot("3-au-after-backstage");

        // Another ribbon page while DENSITY is read: the switch does not wait for it.
        gate->hold = true;
        ASSERT_NO_FATAL_FAILURE(tick("DENSITY"));
        ASSERT_TRUE(gate->arrived.tryAcquire(1, 60000));
        ASSERT_TRUE(window.scenarioTabs());
        window.ribbonBar()->setCurrentPageIndex(window.scenarioTabs()->pageIndex());
        settle();
        EXPECT_EQ(gate->waiting.load(), 1) << "the page switch waited for the read";
        real.screenshot("4-scenarios-while-reading");
        gate->proceed.release();
        window.ribbonBar()->setCurrentPageIndex(tab->pageIndex());
        settle();
        EXPECT_FALSE(viewer->isLoading());
        EXPECT_FALSE(viewer->shownBlockObject());
        // Nothing is drawn: no value filter of an earlier field is left up.
        auto* minSpin = control<QDoubleSpinBox>(window.ribbonBar(), "minFilterSpin");
        ASSERT_TRUE(minSpin);
        EXPECT_FALSE(minSpin->isVisible());
        real.screenshot("5-viewer-again");
    });
    gate->proceed.release(10);
    EXPECT_EQ(code, 0);
}

}  // namespace

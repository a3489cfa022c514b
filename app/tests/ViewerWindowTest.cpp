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

TEST(ViewerWindow, APlannerLooksAtTheGradesAndTheMinedPeriodsOfPlant10Mtpa)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(apptest::runTutorialScenario(real, "Plant 10 Mtpa", plant));
        OlWindow& window = real.window;
        settle();

        // The VIEWER page, as its tab is clicked.
        ViewerTab* tab = window.viewerTab();
        ASSERT_TRUE(tab);
        window.ribbonBar()->setCurrentPageIndex(tab->pageIndex());
        settle();
        FormVisualization* viewer = tab->formVisualization();
        ASSERT_TRUE(viewer && viewer->vtkWidget()) << "a real display draws the scene";
        ASSERT_TRUE(viewer->treeModel());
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

}  // namespace

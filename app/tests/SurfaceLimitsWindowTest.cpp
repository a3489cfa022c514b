// The overview and surface-limits pages in the real program on a virtual display, as a
// planner uses them on the tutorial: "Plant 10 Mtpa" reviewed on its overview, a CSV pit
// shell imported, previewed in 3-D and assigned to a range, and the backstage opened
// over the preview and closed again.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/CopyPasteTableView.h"
#include "common/vtk/Vtk.h"
#include "data/ConstraintsOperational.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "scenario/AbstractSurfaceTree.h"
#include "scenario/FormSchedule.h"
#include "scenario/FormSurfaceLimits.h"
#include "scenario/PeriodModel.h"
#include "scenario/SurfaceLimitsModel.h"
#include "testsupport/RenderScreenshot.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkActorCollection.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;

namespace {

/// The preview as its render window draws it (a grab of the widget is blank).
void savePreview(FormSurfaceLimits& form, const QString& step)
{
    vtkGenericOpenGLRenderWindow* window = form.scene()->renderWindow();
    window->Render();
    const QString path = oltest::saveRenderWindow(window, step);
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST(SurfaceLimitsWindow, APlannerImportsAPitShellPreviewsItAndLimitsARange)
{
    apptest::hideOnboarding({"onboarding_surface_limit", "onboarding_economics"});
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));

        // The overview: every parameter of the scenario on one page.
        auto* overview = apptest::showPage<FormSchedule>(tab, ScheduleForm);
        ASSERT_TRUE(overview);
        EXPECT_GE(overview->periodModel()->rowCount(), 1);
        EXPECT_GT(overview->periodModel()->columnCount(), 9);
        QTest::qWait(300);
        real.screenshot("1-overview");

        // The surface-limits page with its 3-D preview.
        auto* limits = apptest::showPage<FormSurfaceLimits>(tab, SurfaceLimitsForm);
        ASSERT_TRUE(limits);
        ASSERT_TRUE(limits->stereoWidget()) << "the virtual display hosts the VTK widget";
        const int axesOnly = limits->scene()->renderer()->GetActors()->GetNumberOfItems();

        // Import through the page's own file dialog.
        // A bowl-shaped pit shell, 0.6 of the model's height deep.
        EXPECT_EQ(plant->getModel(0)->getAzimuth(), 0.0) << "the shell's rows assume an unturned grid";
        const QString csv =
            apptest::writeGridSurface(QDir(QDir::tempPath()).filePath("Pit shell.csv"), *plant->getModel(0), 0.6);
        QTimer chooser;
        bool chosen = false;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog && !chosen) {
                chosen = true;
                // Typed into the file name box and confirmed, as a planner does.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_TRUE(name);
                name->setText(csv);
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        chooser.start(50);
        qRegisterMetaType<oldb::Id>("oldb::Id");
        QSignalSpy imported(limits, &FormSurfaceLimits::surfaceImported);
        limits->on_importSurface_clicked();
        chooser.stop();
        // The file is read while the page goes on.
        ASSERT_TRUE(!imported.isEmpty() || imported.wait(20000));
        AbstractSurfaceTree* tree = limits->surfaceTree();
        SurfaceViewerItem* folder = tree->surfacesFolder();
        ASSERT_GT(folder->childCount(), 0);
        SurfaceViewerItem* shell = folder->child(folder->childCount() - 1);
        ASSERT_EQ(shell->text(), "Pit shell");
        EXPECT_FALSE(shell->isChecked());

        // Checked in the tree: the preview shows it.
        const QModelIndex node = tree->indexOf(shell);
        tree->setData(node, Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(limits->scene()->renderer()->GetActors()->GetNumberOfItems(), axesOnly + 1);

        // Assigned to the first range as its force-mining surface.
        SurfaceLimitsModel* model = limits->model();
        limits->table()->selectionModel()->select(model->index(0, SurfaceLimitsModel::ForceMining),
                                                  QItemSelectionModel::ClearAndSelect);
        limits->on_treeView_doubleClicked(node);
        settle();
        EXPECT_EQ(model->index(0, SurfaceLimitsModel::ForceMining).data().toString(), "Pit shell");
        EXPECT_EQ(plant->getOperational(plant->getModelId())->getSurfaceId(ConstraintsOperational::ForceMining, 0),
                  shell->id());
        EXPECT_TRUE(shell->isChecked()) << "the selected cell's surface stays shown";
        EXPECT_EQ(plant->getStatus(), ScenarioData::Ready);
        limits->updateVtk();
        QTest::qWait(500);
        real.screenshot("2-surface-limits");
        savePreview(*limits, "3-preview");

        // The backstage covers the page: the preview goes and comes back.
        real.window.backstageView()->open();
        settle();
        EXPECT_TRUE(limits->vtkWidget()->isHidden());
        real.screenshot("4-backstage");
        real.window.backstageView()->close();
        settle();
        EXPECT_FALSE(limits->vtkWidget()->isHidden());
        QTest::qWait(300);
        real.screenshot("5-after-backstage");
        QFile::remove(csv);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

// A model's volume, a cut, a result column and a surface in one real scene, as the 3-D
// viewer shows them; the picture is kept for a person to look at.
#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "data/SurfaceView.h"

#include "testsupport/RenderScreenshot.h"
#include "testsupport/fixtures/ViewFixture.h"

#include <QImage>
#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCubeAxesActor.h>
#include <vtkCutter.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

using fixtures::ViewFixture;

namespace {

/// Share of pixels that are not the white background.
double drawnShare(const QImage& image)
{
    qint64 drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++drawn;
    return double(drawn) / double(qint64(image.width()) * image.height());
}

}  // namespace

TEST(SceneRender, ModelCutResultAndSurfaceInOneScene)
{
    ViewFixture fx;
    QSharedPointer<ProjectData> project(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(project->openProject());
    QSharedPointer<ModelFileWrapper> model = project->getModel(int(fx.model));
    SharedScenario scenario = project->getScenario(fx.tree, fx.pit);
    ASSERT_TRUE(model && scenario);

    QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
    QVTKOpenGLStereoWidget widget;
    widget.resize(1000, 750);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto vtk = std::make_shared<Vtk>(&widget);
    vtk->addActor(vtkSmartPointer<vtkActor>::New());  // dropped by the geometry below
    const std::array<uint32_t, 3> counts{ViewFixture::NX, ViewFixture::NY, ViewFixture::NZ};
    vtk->setGridGeometry(counts, {model->getSpacingX(), model->getSpacingY(), model->getSpacingZ()},
                         {model->getOriginX(), model->getOriginY(), model->getOriginZ()}, model->getAzimuth());

    // The bottom layer's blocks by grade.
    const auto blocks = model->getColumnActor(fx.grade);
    ASSERT_TRUE(blocks);
    blocks->setRange(0.0, 3.95);
    vtk->addActor(blocks->actor());

    // A slice of the grades across the model at three quarters of its length.
    const auto cut = model->createColumnActor(fx.grade);
    ASSERT_TRUE(cut);
    cut->setRange(cut->minimum(), cut->maximum());
    cut->setCut(0, 75);
    cut->setCutEnabled(true);
    vtk->addActor(cut->actor());

    // The blocks mined in the first period.
    const auto mined = scenario->getResultView("Period Mined").dynamicCast<VtkVolume>();
    ASSERT_TRUE(mined);
    mined->setRange(1, 1);
    vtk->addActor(mined->actor());

    // The topography above, half transparent.
    const auto topography = scenario->getSurfaceView(fx.topography);
    ASSERT_TRUE(topography);
    const auto surface = topography->buildSurfaceActor();
    ASSERT_TRUE(surface);
    surface->setEdgeVisibility(true);
    vtk->addActor(surface->actor());

    vtkCamera* camera = vtk->renderer()->GetActiveCamera();
    camera->SetFocalPoint(1050, 2020, 315);
    camera->SetPosition(1000, 1870, 400);
    camera->SetViewUp(0, 0, 1);
    vtk->renderer()->ResetCamera();
    vtk->render();

    for (vtkActor* shown : {blocks->actor().Get(), cut->actor().Get(), mined->actor().Get(), surface->actor().Get()})
        EXPECT_TRUE(vtk->renderer()->HasViewProp(shown));
    double axes[6];
    vtk->cubeAxes()->GetBounds(axes);
    EXPECT_EQ(std::vector<double>(axes, axes + 6), (std::vector<double>{1000, 1100, 2000, 2040, 300, 330}));
    EXPECT_GT(cut->cutter()->GetOutput()->GetNumberOfCells(), 0);

    const QString file = oltest::saveRenderWindow(vtk->renderWindow(), "scene");
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull()) << file.toStdString();
    EXPECT_EQ(picture.size(), widget.size() * widget.devicePixelRatioF());
    EXPECT_GT(drawnShare(picture), 0.05) << "the scene is nearly all background";
}

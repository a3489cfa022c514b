// The scene in a real render window: grid framing, dropped actors and fitting.
#include "common/vtk/Vtk.h"

#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkActor.h>
#include <vtkCubeAxesActor.h>
#include <vtkCubeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

vtkSmartPointer<vtkActor> boxActor(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
{
    auto box = vtkSmartPointer<vtkCubeSource>::New();
    box->SetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(box->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

Vtk::Bounds axesBounds(const Vtk& vtk)
{
    Vtk::Bounds b{};
    vtk.cubeAxes()->GetBounds(b.data());
    return b;
}

class VtkSceneTest : public ::testing::Test {
protected:
    VtkSceneTest()
    {
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
        widget = std::make_unique<QVTKOpenGLStereoWidget>();
        widget->resize(640, 480);
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        vtk = std::make_unique<Vtk>(widget.get());
    }

    bool shows(vtkProp* prop) const { return vtk->renderer()->HasViewProp(prop); }

    std::unique_ptr<QVTKOpenGLStereoWidget> widget;
    std::unique_ptr<Vtk> vtk;
};

}  // namespace

TEST_F(VtkSceneTest, NewSceneIsWhiteWithOneRendererAndAxesAtTheOrigin)
{
    EXPECT_EQ(vtk->renderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_EQ(widget->renderWindow(), vtk->renderWindow().Get());
    double rgb[3];
    vtk->renderer()->GetBackground(rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0);
    EXPECT_EQ(axesBounds(*vtk), Vtk::Bounds{});
    EXPECT_EQ(vtk->cubeAxes()->GetCamera(), vtk->renderer()->GetActiveCamera());
}

TEST_F(VtkSceneTest, GridGeometryStartsAnEmptySceneFramingTheGrid)
{
    auto earlier = boxActor(0, 1, 0, 1, 0, 1);
    vtk->addActor(earlier);
    vtk->render();
    ASSERT_TRUE(shows(earlier));
    auto oldRenderer = vtk->renderer();

    vtk->setGridGeometry({10, 20, 5}, {10, 10, 15}, {1000, 2000, 300}, 90.0);
    EXPECT_NE(vtk->renderer(), oldRenderer);
    EXPECT_EQ(vtk->renderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_FALSE(shows(earlier)) << "actors added before the geometry are gone";
    EXPECT_TRUE(shows(vtk->cubeAxes()));
    const Vtk::Bounds expected = Vtk::gridBounds({10, 20, 5}, {10, 10, 15}, {1000, 2000, 300}, 90.0);
    EXPECT_EQ(vtk->bounds(), expected);
    const Vtk::Bounds axes = axesBounds(*vtk);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(axes[k], expected[k], 1e-9) << "bound " << k;

    auto actor = boxActor(1000, 1010, 1990, 2000, 300, 315);
    vtk->addActor(actor);
    EXPECT_TRUE(shows(actor));
    vtk->removeActor(actor);
    EXPECT_FALSE(shows(actor));
}

TEST_F(VtkSceneTest, FitToActorFramesThePropAndKeepsTheGrid)
{
    vtk->setGridGeometry({10, 10, 10}, {1, 1, 1}, {0, 0, 0}, 0.0);
    const Vtk::Bounds grid = vtk->bounds();

    vtk->fitToActor(nullptr);
    EXPECT_EQ(axesBounds(*vtk), grid) << "a null prop changes nothing";

    auto actor = boxActor(2, 4, 3, 5, 6, 9);
    vtk->addActor(actor);
    vtk->fitToActor(actor);
    EXPECT_EQ(axesBounds(*vtk), (Vtk::Bounds{2, 4, 3, 5, 6, 9}));
    EXPECT_EQ(vtk->bounds(), grid);

    vtk->resetRenderer();
    EXPECT_EQ(axesBounds(*vtk), grid) << "the next reset frames the grid again";
}

TEST(VtkSceneBeforeShow, SceneMadeBeforeItsWidgetIsShownRendersLater)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
    QVTKOpenGLStereoWidget widget;
    Vtk vtk(&widget);
    vtk.setGridGeometry({2, 2, 2}, {1, 1, 1}, {0, 0, 0}, 0.0);
    vtk.addActor(boxActor(0, 1, 0, 1, 0, 1));
    vtk.render();
    widget.resize(320, 240);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    vtk.render();
    EXPECT_TRUE(vtk.renderWindow()->GetReadyForRendering());
}

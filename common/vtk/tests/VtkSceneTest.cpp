// The scene in a real render window: grid framing, dropped actors and fitting.
#include "common/vtk/Vtk.h"

#include "common/vtk/FramingCubeAxes.h"
#include "testsupport/RenderScreenshot.h"

#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkActor.h>
#include <vtkAxisActor.h>
#include <vtkCamera.h>
#include <vtkCubeAxesActor.h>
#include <vtkCubeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The returned actor keeps its mapper alive, and the mapper's input connection keeps the box
// source, so the local pointers may go out of scope.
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

// Returned as a Vtk::Bounds so that tests can compare all six values with one EXPECT_EQ.
Vtk::Bounds axesBounds(const Vtk& vtk)
{
    Vtk::Bounds b{};
    vtk.cubeAxes()->GetBounds(b.data());
    return b;
}

// Gives each test its own exposed widget with a scene made on it afterwards. VtkSceneBeforeShow
// covers the opposite order and so does without this fixture.
class VtkSceneTest : public ::testing::Test {
protected:
    VtkSceneTest()
    {
        // Has to come before the widget is constructed, because the widget's OpenGL context is
        // created from the format in force.
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
        widget = std::make_unique<QVTKOpenGLStereoWidget>();
        widget->resize(640, 480);
        widget->show();
        // Rendering needs a window that is really on screen. EXPECT is used because the ASSERT
        // macros return from the function, which a constructor doesn't allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        vtk = std::make_unique<Vtk>(widget.get());
    }

    // Asks the scene for its renderer on each call, since setGridGeometry replaces it.
    bool shows(vtkProp* prop) const { return vtk->renderer()->HasViewProp(prop); }

    // Declared before the scene, so it is destroyed after it: the scene never outlives the widget
    // it draws in.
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
    // White has 1 in each component, hence the sum of 3.
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0);
    // Until a grid is set the axes have no extent: all six bounds are 0.
    EXPECT_EQ(axesBounds(*vtk), Vtk::Bounds{});
    // The axes choose and place their edges by a camera, so they must share the one the renderer
    // views with.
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
    // A new renderer takes the old one's place, which is how earlier actors disappear. Code that
    // kept the old renderer has to fetch it again.
    EXPECT_NE(vtk->renderer(), oldRenderer);
    EXPECT_EQ(vtk->renderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_FALSE(shows(earlier)) << "actors added before the geometry are gone";
    EXPECT_TRUE(shows(vtk->cubeAxes()));
    // x 1000 to 1200, y 1900 to 2000 and z 300 to 375, the 100 x 200 x 75 grid after its quarter
    // turn.
    const Vtk::Bounds expected = Vtk::gridBounds({10, 20, 5}, {10, 10, 15}, {1000, 2000, 300}, 90.0);
    EXPECT_EQ(vtk->bounds(), expected);
    const Vtk::Bounds axes = axesBounds(*vtk);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(axes[k], expected[k], 1e-9) << "bound " << k;

    // The size and place of the grid's first block once turned: it reaches from the origin to +x
    // and -y.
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

    // Done before any actor is fitted, so the axes still have to show the grid's bounds
    // afterwards.
    vtk->fitToActor(nullptr);
    EXPECT_EQ(axesBounds(*vtk), grid) << "a null prop changes nothing";

    auto actor = boxActor(2, 4, 3, 5, 6, 9);
    vtk->addActor(actor);
    vtk->fitToActor(actor);
    // The axes close in on the prop alone, while bounds() goes on reporting the grid. That is what
    // lets resetRenderer return to the grid below.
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
    // Geometry, actor and a first render all come before the widget is shown, and none of them may
    // rely on a working OpenGL context.
    vtk.setGridGeometry({2, 2, 2}, {1, 1, 1}, {0, 0, 0}, 0.0);
    vtk.addActor(boxActor(0, 1, 0, 1, 0, 1));
    vtk.render();
    widget.resize(320, 240);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Now that the window is exposed, the same scene must render without being set up again.
    vtk.render();
    EXPECT_TRUE(vtk.renderWindow()->GetReadyForRendering());
}

// After a rotation the numbers of a foreshortened axis ran into each other, and the
// heights never showed when the scene was first seen from above.
TEST(AxesLabelsRegression, NumbersNeverRunIntoEachOtherAndComeBackWithRoom)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
    QVTKOpenGLStereoWidget widget;
    widget.resize(900, 650);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    Vtk vtk(&widget);
    // Mine coordinates: a 2 x 2 km grid of 20 m blocks, 600 m deep, seen first from above.
    vtk.setGridGeometry({100, 100, 40}, {20, 20, 15}, {4500, 7200, 2565}, 0.0);
    auto blocks = boxActor(4600, 6200, 7400, 9000, 2700, 3100);
    vtk.addActor(blocks);
    vtk.fitToActor(blocks);
    // A static_cast makes no check at run time; it relies on the scene creating its axes as
    // FramingCubeAxes.
    auto* axes = static_cast<FramingCubeAxes*>(vtk.cubeAxes().Get());
    // Taken only after setGridGeometry, which swaps the renderer; a pointer fetched earlier would
    // be to the wrong one.
    vtkRenderer* renderer = vtk.renderer();

    // Whether an axis of a direction shows its numbers; the titles stay whatever they do.
    const auto labelsShown = [&](int direction) {
        // Four parallel edges of the box belong to each direction, and numbers on one of them
        // suffice. The loop doesn't stop at the first hit, so the titles of all four are checked.
        bool any = false;
        for (int index = 0; index < 4; ++index) {
            EXPECT_TRUE(axes->axisActor(direction, index)->GetTitleVisibility()) << "direction " << direction;
            any = any || axes->axisActor(direction, index)->GetLabelVisibility();
        }
        return any;
    };
    // Every axis whose numbers are shown: no two neighbours touch on screen, and none is
    // squeezed to a third of its shape.
    const auto expectReadable = [&](const char* view) {
        for (int direction = 0; direction < 3; ++direction) {
            // Called for its title checks; the result isn't needed here.
            labelsShown(direction);
            for (int index = 0; index < 4; ++index) {
                // Hidden numbers may overlap freely, as nobody sees them.
                if (!axes->axisActor(direction, index)->GetLabelVisibility())
                    continue;
                const auto labels = FramingCubeAxes::labelsOnScreen(axes->axisActor(direction, index), renderer);
                for (size_t i = 0; i < labels.size(); ++i) {
                    const auto where = ::testing::Message() << view << ": direction " << direction << ", axis "
                                                            << index << ", label " << i;
                    EXPECT_FALSE(FramingCubeAxes::squeezed(labels[i], 1.0 / 3.0)) << where;
                    // With margin 0 only labels that really touch fail, a weaker demand than
                    // keeping a gap between them. Each label is compared with the one before it,
                    // so the first has no partner.
                    if (i > 0)
                        EXPECT_FALSE(FramingCubeAxes::overlap(labels[i - 1].outline, labels[i].outline, 0.0))
                            << where << " runs into the one before";
                }
            }
        }
    };
    // Numbers that are drawn where the camera puts them (a label never laid out has none).
    const auto drawable = [&](int direction) {
        // One NaN or infinite corner on any of the four axes fails the direction. An axis that
        // returns no labels passes, so labelsShown is asked as well.
        for (int index = 0; index < 4; ++index)
            for (const auto& label : FramingCubeAxes::labelsOnScreen(axes->axisActor(direction, index), renderer))
                for (const auto& corner : label.outline)
                    if (!std::isfinite(corner[0]) || !std::isfinite(corner[1]))
                        return false;
        return true;
    };

    expectReadable("from above");
    // Heights are left out: seen from straight above, that axis has next to no length on screen.
    EXPECT_TRUE(labelsShown(0) && labelsShown(1)) << "from above the plan's numbers have room";
    oltest::saveRenderWindow(vtk.renderWindow(), QStringLiteral("above"));

    // The interactor's turns, one after the other, as a planner drags the view.
    const struct Turn {
        const char* name;
        double azimuth, elevation;
        bool refit;
        int roomy;  // a direction whose numbers then have room, -1 for none in particular
    } turns[] = {
        {"tilted-towards-south", 0, -60, false, 2},
        {"turned-west", -20, 0, true, 2},
        {"low-over-x", 0, -25, false, 0},
        {"along-y", -60, 0, false, 1},
        {"from-above-again", 0, 80, false, -1},
        {"turned-back", 30, 0, false, -1},
    };
    // The turns add up on this one camera, so each view depends on those before it; reordering the
    // table would change which directions have room.
    vtkCamera* camera = renderer->GetActiveCamera();
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        camera->Azimuth(turn.azimuth);
        camera->Elevation(turn.elevation);
        // Elevation moves the camera but leaves its view-up vector, which is then no longer at
        // right angles to the view. Without this the next turns would work from a skewed vector.
        camera->OrthogonalizeViewUp();
        // Moving the camera doesn't move its clipping planes, and the old ones could cut the scene
        // away.
        renderer->ResetCameraClippingRange();
        // Has to precede the checks, which read the axes as the last drawing left them.
        vtk.render();
        if (turn.refit) {
            // Ticking another item frames it under the turned camera.
            blocks = boxActor(4600, 6200, 7400, 9000, 2700, 3110);
            // The earlier box stays in the scene. No render call follows the fit, so the checks
            // below also cover the state fitToActor leaves behind.
            vtk.addActor(blocks);
            vtk.fitToActor(blocks);
        }
        expectReadable(turn.name);
        // Views marked -1 must still be readable, but no direction is required to show numbers
        // there.
        if (turn.roomy >= 0) {
            EXPECT_TRUE(labelsShown(turn.roomy));
            EXPECT_TRUE(drawable(turn.roomy));
        }
        oltest::saveRenderWindow(vtk.renderWindow(), QString::fromLatin1(turn.name));
    }
}

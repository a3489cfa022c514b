// The viewer page drawing into a real render window (xvfb): items loaded and unloaded,
// cuts, requests by name, hiding and showing, and picking a point on a surface. Every
// scene is written as a picture for a person to look at.
#include "viewer/FormVisualization.h"

#include "ViewerFixture.h"
#include "ViewerTreeItems.h"
#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"
#include "data/ProjectData.h"
#include "platform/RibbonGroup.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QSurfaceFormat>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVTKOpenGLStereoWidget.h>
#include <QVTKOpenGLWindow.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCornerAnnotation.h>
#include <vtkCubeAxesActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPNGWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ViewerFixture;

namespace {

/// Writes what the render window shows; a grab of the widget comes out blank.
void saveScene(FormVisualization& page, const QString& step, bool oblique = true)
{
    // The turns are relative to where the camera stands, so oblique saves in one test add up
    // unless something resets the camera in between: two in a row tilt it by 120 degrees. Pass
    // false when the current view has to be kept.
    if (oblique) {
        // From the south-west and above, so that surfaces and blocks show their depth.
        vtkCamera* camera = page.scene()->renderer()->GetActiveCamera();
        // Azimuth turns about the view-up vector, which Elevation leaves as it was.
        // Orthogonalizing between the two would change that axis and so the viewpoint; done last,
        // it only straightens view-up for the final direction. ResetCamera then keeps the
        // direction and moves the camera until everything visible fits.
        camera->Elevation(-60);
        camera->Azimuth(-20);
        camera->OrthogonalizeViewUp();
        page.scene()->renderer()->ResetCamera();
    }
    page.scene()->render();
    auto image = vtkSmartPointer<vtkWindowToImageFilter>::New();
    image->SetInput(page.scene()->renderWindow());
    image->SetInputBufferTypeToRGB();
    // Reads the back buffer, where the scene has just been drawn, rather than whatever the front
    // buffer holds.
    image->ReadFrontBufferOff();
    image->Update();
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    const QString file = oltest::screenshotPath(oltest::currentTestName(), step);
    writer->SetFileName(file.toLocal8Bit().constData());
    writer->SetInputConnection(image->GetOutputPort());
    writer->Write();
    // The whole window too, with the tree and the ribbon groups beside the view.
    QTest::qWait(300);
    // The suffix keeps this picture from overwriting the one of the scene alone. The wait before
    // it gives Qt time to paint the widgets.
    oltest::saveScreenScreenshot(oltest::currentTestName(), step + QStringLiteral("-screen"));
}

/// The page in a window with the two ribbon groups above it, as the VIEWER page has.
class ViewerScene : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so the tests can use the page, its
    // render widget and its tree without checking them again.
    void SetUp() override
    {
        // The default format applies only to OpenGL surfaces created afterwards, so it has to be
        // set before the page and its render widget exist.
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
        project.reset(new ProjectData(nullptr, fx.qpath()));
        ASSERT_TRUE(project->openProject());
        window.resize(1280, 900);
        auto* layout = new QVBoxLayout(&window);
        auto* ribbon = new QHBoxLayout();
        // Both groups become children of the window before the page does. Qt deletes children in
        // the order they were added, so on closing the groups go first, which is the order the
        // last test plays through by hand.
        filter = new Qtitan::RibbonGroup(QStringLiteral("Filter"), &window);
        surfaces = new Qtitan::RibbonGroup(QStringLiteral("Surfaces"), &window);
        ribbon->addWidget(filter);
        ribbon->addWidget(surfaces);
        ribbon->addStretch(1);
        layout->addLayout(ribbon);
        page = new FormVisualization(&window);
        layout->addWidget(page, 1);
        // The page puts its cut and filter controls into the groups it is given here. The tests
        // reach them with findChild on the group, by object name.
        page->createGroupFilter(filter);
        page->createGroupSurface(surfaces);
        page->setProject(project);
        window.show();
        // A window can be rendered into only once it is exposed; a scene drawn earlier might leave
        // nothing to capture.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(page->vtkWidget());
        ASSERT_TRUE(page->treeModel());
        page->expandAll();
    }

    // Use nth where siblings share a text, such as the two "Tilted" items under "Force Mining". A
    // missing path records a failure and still returns an invalid index, so the test runs on.
    QModelIndex find(const QStringList& texts, int nth = 0) const
    {
        return fixtures::itemAt(*page->treeModel(), texts, nth);
    }

    ViewerItem* item(const QStringList& texts) const { return AbstractViewerTree::itemOf(find(texts)); }

    // Sets the check state through the model, as a view does when its box is clicked, then lets
    // the event loop run until the page has finished loading, for at most 20 seconds. The ASSERT
    // leaves only this helper; after a timeout the calling test continues.
    void setChecked(const QStringList& texts, bool on, int nth = 0)
    {
        page->treeModel()->setData(find(texts, nth), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading(); }, 20000));
        QTest::qWait(50);
    }

    // Tells whether the actor belongs to the renderer, not whether it can be seen: one with its
    // visibility off still counts.
    bool inScene(vtkActor* actor) const { return page->scene()->renderer()->HasViewProp(actor); }

    /// Actors in the scene besides the cube axes and a pick marker.
    int drawnActors() const
    {
        // Each actor adds 1 only if it differs from both helpers. With no pick marker, Get() gives
        // null, which equals no actor, so nothing is left out by mistake. A block object with two
        // surfaces and the axes gives 3.
        int count = 0;
        vtkActorCollection* actors = page->scene()->renderer()->GetActors();
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor())
            count += actor != static_cast<vtkActor*>(page->scene()->cubeAxes().Get())
                     && actor != page->pickMarker().Get();
        return count;
    }

    // The event goes straight to the OpenGL window embedded in the widget, since that native
    // window is what receives the mouse over the view. sendEvent delivers it before returning, so
    // callers can check the pick at once.
    void doubleClickAtCentre()
    {
        QWidget* view = page->vtkWidget();
        const QPoint centre(view->width() / 2, view->height() / 2);
        QWindow* target = page->vtkWidget()->embeddedOpenGLWindow();
        ASSERT_TRUE(target);
        QMouseEvent click(QEvent::MouseButtonDblClick, centre, target->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &click);
    }

    // The order of these members matters. They are destroyed in reverse, so the window takes the
    // page down first, then the project handle goes, and last the fixture whose path the project
    // was opened from.
    ViewerFixture fx;
    SharedProject project;
    QWidget window;
    // These three belong to the window as its children; the pointers only give access. A test that
    // deletes one itself must not use its pointer afterwards.
    Qtitan::RibbonGroup* filter = nullptr;
    Qtitan::RibbonGroup* surfaces = nullptr;
    FormVisualization* page = nullptr;
};

TEST_F(ViewerScene, CheckedFieldIsDrawnAndFramed)
{
    setChecked({"Pit", "Properties", "INDEX"}, true);
    // Kept past the unchecking below, where its bounds are still needed for comparison with those
    // of the axes.
    auto volume = page->shownBlockObject();
    ASSERT_TRUE(volume);
    EXPECT_TRUE(inScene(volume->actor()));
    EXPECT_EQ(page->selectedItem(), item({"Pit", "Properties", "INDEX"}));
    EXPECT_FALSE(filter->isHidden());
    saveScene(*page, "index");

    setChecked({"Pit", "Properties", "INDEX"}, false);
    EXPECT_FALSE(inScene(volume->actor()));
    // The axes still frame the object just taken away.
    double axes[6], blocks[6];
    // Both calls fill xmin, xmax, ymin, ymax, zmin, zmax, so the six values compare index by
    // index.
    page->scene()->cubeAxes()->GetBounds(axes);
    volume->actor()->GetBounds(blocks);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(axes[k], blocks[k], 1e-6);
}

// Checking a second block item replaces the first, while surfaces are added beside it: the count
// of drawn actors stays at 1 for the blocks and rises to 3 with two surfaces.
TEST_F(ViewerScene, OneBlockObjectAtATimeBesideAnyNumberOfSurfaces)
{
    setChecked({"Plans", "Alpha", "Blocks", "Period Mined"}, true);
    auto mined = page->shownBlockObject();
    ASSERT_TRUE(mined);
    setChecked({"Plans", "Alpha", "Blocks", "Destination"}, true);
    auto destination = page->shownBlockObject();
    ASSERT_TRUE(destination);
    EXPECT_NE(mined, destination);
    EXPECT_FALSE(inScene(mined->actor()));
    EXPECT_TRUE(inScene(destination->actor()));
    // The replaced item is checked twice over: its own flag, and the role through which a view
    // paints the box. The two have to agree, or the tree would show a tick for an object that is
    // gone.
    EXPECT_FALSE(item({"Plans", "Alpha", "Blocks", "Period Mined"})->checked);
    EXPECT_EQ(find({"Plans", "Alpha", "Blocks", "Period Mined"}).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(page->loadedBlockItem(), item({"Plans", "Alpha", "Blocks", "Destination"}));
    // A plain count also catches an actor left behind that no test variable points to.
    EXPECT_EQ(drawnActors(), 1);
    saveScene(*page, "destination");

    setChecked({"Plans", "Alpha", "Force Mining", "Tilted"}, true);
    setChecked({"Plans", "Alpha", "Restrict Mining", "Floor"}, true);
    EXPECT_EQ(drawnActors(), 3);
    EXPECT_TRUE(inScene(destination->actor()));
    EXPECT_FALSE(surfaces->isHidden());
    saveScene(*page, "two-surfaces");

    // Block cut through the blocks, a surface cut across the tilted surface.
    page->treeView()->setCurrentIndex(find({"Plans", "Alpha", "Blocks", "Destination"}));
    // The cut controls are shared, so the matching tree item is made current before they are
    // touched: Destination for the block cut, then Tilted for the surface cut, as two surfaces are
    // loaded by then.
    filter->findChild<QCheckBox*>("blockCutCheck")->setChecked(true);
    filter->findChild<QComboBox*>("blockCutAxisCombo")->setCurrentIndex(0);
    filter->findChild<QSlider*>("blockCutSlider")->setValue(40);
    EXPECT_TRUE(destination->isCutEnabled());
    page->treeView()->setCurrentIndex(find({"Plans", "Alpha", "Force Mining", "Tilted"}));
    surfaces->findChild<QCheckBox*>("surfaceCutCheck")->setChecked(true);
    surfaces->findChild<QSlider*>("surfaceCutSlider")->setValue(60);
    EXPECT_TRUE(page->selectedSurfaceObject()->isCutEnabled());
    saveScene(*page, "cuts");
}

// Apart from the load, nothing is asserted here: whether the numbers can be read is judged from
// the four pictures.
TEST_F(ViewerScene, AxesNumbersStayReadableWhileTheViewTurns)
{
    setChecked({"Plans", "Alpha", "Blocks", "Period Mined"}, true);
    ASSERT_TRUE(page->shownBlockObject());
    vtkCamera* camera = page->scene()->renderer()->GetActiveCamera();
    // Dragged as the interactor turns the camera: down to the south, round to the west,
    // then low along the ground.
    const struct {
        // Each turn starts from the view the one before left. The angles passed add up to -85
        // degrees of azimuth and -82 of elevation by the last picture, so changing the order or
        // one entry changes all views after it.
        const char* name;
        double azimuth, elevation;
    } turns[] = {{"tilted", 0, -60}, {"turned-west", -35, 0}, {"low", 0, -22}, {"along-y", -50, 0}};
    for (const auto& turn : turns) {
        camera->Azimuth(turn.azimuth);
        camera->Elevation(turn.elevation);
        camera->OrthogonalizeViewUp();
        // Unlike ResetCamera this leaves the distance alone and only refits the near and far
        // planes, so the turned scene is not clipped.
        page->scene()->renderer()->ResetCameraClippingRange();
        page->scene()->render();
        // With oblique left on, the camera would be turned again and the next entry would start
        // from the wrong view.
        saveScene(*page, QString::fromLatin1(turn.name), false);
    }
}

TEST_F(ViewerScene, ExpandItemChecksTheCurrentScenarioItem)
{
    project->setCurrentScenario(fx.plans, fx.alpha);
    // Collapsed first, so that the expanded state checked below can only come from expandItem.
    page->collapseAll();
    page->expandItem();
    // Waits for an object as well as for the end of loading, because "not loading" can also hold
    // before a load has begun.
    ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading() && page->shownBlockObject(); }, 20000));
    ViewerItem* mined = item({"Plans", "Alpha", "Blocks", "Period Mined"});
    EXPECT_TRUE(mined->checked);
    EXPECT_EQ(page->selectedItem(), mined);
    EXPECT_TRUE(page->treeView()->isExpanded(find({"Plans", "Alpha", "Blocks"})));
    EXPECT_TRUE(inScene(page->shownBlockObject()->actor()));
    saveScene(*page, "period-mined");

    // With a text, the item of that name is checked instead of "Period Mined". As it is a block
    // item too, the earlier one has to lose its tick and its actor.
    page->expandItem(QStringLiteral("Destination"));
    ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading(); }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(item({"Plans", "Alpha", "Blocks", "Destination"})->checked);
    EXPECT_FALSE(mined->checked);
    EXPECT_EQ(drawnActors(), 1);
}

TEST_F(ViewerScene, HidingAndShowingKeepsTheTreeAndEmptiesTheScene)
{
    setChecked({"Plans", "Alpha", "Blocks", "Period Mined"}, true);
    setChecked({"Plans", "Alpha", "Force Mining", "Tilted"}, true);
    // The pointer and the row count are compared after hiding and showing, to tell a tree that was
    // kept from one that was built anew.
    AbstractViewerTree* tree = page->treeModel();
    const int rows = tree->rowCount();
    page->hide();
    page->show();
    QTest::qWait(100);
    EXPECT_EQ(page->treeModel(), tree);
    EXPECT_EQ(tree->rowCount(), rows);
    for (const QStringList& path : {QStringList{"Plans", "Alpha", "Blocks", "Period Mined"},
                                    QStringList{"Plans", "Alpha", "Force Mining", "Tilted"}})
        EXPECT_FALSE(item(path)->checked);
    EXPECT_EQ(drawnActors(), 0);
    // Stricter than drawnActors, which skips the pick marker: a marker left behind would make this
    // 2.
    EXPECT_EQ(page->scene()->renderer()->GetActors()->GetNumberOfItems(), 1);  // the axes
    saveScene(*page, "shown-again");

    // Everything loads again from scratch.
    setChecked({"Plans", "Alpha", "Blocks", "Period Mined"}, true);
    EXPECT_EQ(drawnActors(), 1);
}

TEST_F(ViewerScene, DoubleClickPicksAPointOnTheSelectedSurface)
{
    setChecked({"Plans", "Alpha", "Force Mining", "Tilted"}, true);
    auto surface = page->selectedSurfaceObject();
    ASSERT_TRUE(surface);
    // Frames the surface so that the ray through the centre of the view meets it; otherwise the
    // double click could miss.
    page->scene()->fitToActor(surface->actor());
    QTest::qWait(100);

    doubleClickAtCentre();
    ASSERT_TRUE(page->pickMarker());
    ASSERT_TRUE(page->pickAnnotation());
    EXPECT_TRUE(inScene(page->pickMarker()));
    double q[3];
    // The centre of the marker's own geometry serves as the picked point. It is read from the
    // mapper's input, so a transform on the actor would not be included.
    page->pickMarker()->GetMapper()->GetInput()->GetCenter(q);
    EXPECT_EQ(QString::fromUtf8(page->pickAnnotation()->GetText(1)),
              QStringLiteral("X: %1\n Y: %2\n Z: %3").arg(q[0], 0, 'f', 3).arg(q[1], 0, 'f', 3).arg(q[2], 0, 'f', 3));

    // The point lies where the centre ray meets the tilted surface.
    vtkCamera* camera = page->scene()->renderer()->GetActiveCamera();
    double p[3], f[3];
    camera->GetPosition(p);
    camera->GetFocalPoint(f);
    double d[3] = {f[0] - p[0], f[1] - p[1], f[2] - p[2]};
    // Finds the foot of the perpendicular from q on the view axis p + t * d and measures how far q
    // is from it. Since d is not a unit vector, t is divided by the squared length. With p =
    // (0,0,10), f at the origin and q = (1,0,4), t is 60 / 100 = 0.6, the foot is (0,0,4) and off
    // is 1.
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double t = ((q[0] - p[0]) * d[0] + (q[1] - p[1]) * d[1] + (q[2] - p[2]) * d[2]) / (len * len);
    const double off = std::hypot(q[0] - (p[0] + t * d[0]), q[1] - (p[1] + t * d[1]), q[2] - (p[2] + t * d[2]));
    EXPECT_LT(off, ViewerFixture::kSize / 2);
    int i = 0, j = 0;
    // The range is asserted before tiltedAt is asked for the height of that column, since a pick
    // beyond the grid has no height to compare with.
    ViewerFixture::toColumn(q[0], q[1], i, j);
    ASSERT_TRUE(i >= 0 && i < ViewerFixture::NX && j >= 0 && j < ViewerFixture::NY) << i << "," << j;
    EXPECT_NEAR(q[2], ViewerFixture::tiltedAt(i, j), ViewerFixture::kSize / 2);
    saveScene(*page, "picked", false);

    // With a block item selected nothing can be picked: marker and text go.
    setChecked({"Pit", "Properties", "GRADE"}, true);
    // A precondition for the next click: it shows that checking the block item also moved the
    // selection away from the surface.
    ASSERT_EQ(page->selectedItem(), item({"Pit", "Properties", "GRADE"}));
    doubleClickAtCentre();
    EXPECT_FALSE(page->pickMarker());
    EXPECT_FALSE(page->pickAnnotation());
}

}  // namespace

// As the window closes, its ribbon groups go before the page, whose filter still sees
// their controls' last events: it must not take them for spin boxes or a label any more.
TEST_F(ViewerScene, RibbonGroupsGoingBeforeThePageAreLeftAloneRegression)
{
    setChecked({"Plans", "Alpha", "Blocks", "Period Mined"}, true);
    auto* spin = filter->findChild<QDoubleSpinBox*>(QStringLiteral("minFilterSpin"));
    ASSERT_TRUE(spin);
    // Focus gives the spin box something to lose, so that deleting its group sends events from a
    // control the page is watching.
    spin->setFocus();
    QTest::qWait(50);
    // Deleting a child takes it out of its parent's list, so the window does not delete it a
    // second time later. The page stays alive throughout, as it would while the window closes.
    delete filter;
    filter = nullptr;
    delete surfaces;
    surfaces = nullptr;
    // Delivers whatever the deletions left in the queue, so that a late event reaches the page
    // within this test.
    QApplication::processEvents();
    EXPECT_EQ(drawnActors(), 1);
}

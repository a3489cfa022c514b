// The viewer page without a render window: what the controls show after a selection,
// what they do to the objects, and the page without a project or a block model.
#include "viewer/FormVisualization.h"

#include "ViewerPageFixture.h"
#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/SurfaceView.h"
#include "platform/RibbonGroup.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <vtkPolyData.h>
#include <vtkDataSetMapper.h>
#include <vtkCutter.h>
#include <vtkThreshold.h>
#include <vtkActorCollection.h>
#include <vtkCubeAxesActor.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ViewerFixture;

namespace {

/// The page with both ribbon groups over the fixture's project, its tree built.
class ViewerPage : public fixtures::ViewerPageTest {
protected:
    void SetUp() override
    {
        // An ASSERT in makePage leaves only makePage; this wrapper stops the set-up as well, so no
        // test goes on with a missing page.
        ASSERT_NO_FATAL_FAILURE(makePage());
        page->setProject(project);
        page->buildViewerTree();
    }

    template <class T>
    T* control(const char* name) const
    {
        // The groups take the controls over from the page.
        T* widget = nullptr;
        // Asks the page first, then each group, and keeps the first match. findChild searches the
        // whole subtree, so the frames nested inside a group do not matter.
        for (const QObject* owner : {static_cast<const QObject*>(page.get()), static_cast<const QObject*>(&filter),
                                     static_cast<const QObject*>(&surfaces)})
            if (!widget)
                widget = owner->findChild<T*>(QString::fromLatin1(name));
        // Reports the missing name but still returns null, so the test's next use of the pointer
        // would fail without this hint.
        if (!widget)
            ADD_FAILURE() << "no control " << name;
        return widget;
    }

    /// Selects the item as a click would, and waits until its object is there.
    void select(const QStringList& texts)
    {
        // Changing the current index runs the page's selection handling. A block object may be
        // loaded in the background, hence the wait of up to 20 seconds.
        page->treeView()->setCurrentIndex(find(texts));
        ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading(); }, 20000));
    }

    void check(const QStringList& texts, bool on = true)
    {
        // Goes through the model's check state, as a click on the tick box would, and may start a
        // load too.
        page->treeModel()->setData(find(texts), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading(); }, 20000));
    }

    /// Blocks of the fixture whose value lies in [low, high].
    int blocksBetween(double (*value)(int, int, int), double low, double high) const
    {
        // Counts straight from the fixture's formulas, independent of the viewer's own filter, so
        // it can serve as the expected number of drawn cells.
        int count = 0;
        for (int k = 0; k < ViewerFixture::NZ; ++k)
            for (int j = 0; j < ViewerFixture::NY; ++j)
                for (int i = 0; i < ViewerFixture::NX; ++i) {
                    const double v = value(i, j, k);
                    // The condition adds 1 or 0. Both ends count as inside, and positions without
                    // a block are skipped.
                    count += ViewerFixture::hasBlock(i, j, k) && v >= low && v <= high;
                }
        return count;
    }

    static vtkIdType cellsDrawn(const QSharedPointer<VtkVolume>& volume)
    {
        // Nothing renders here, so the filter has to be run explicitly before its output is read.
        volume->threshold()->Update();
        return volume->threshold()->GetOutput()->GetNumberOfCells();
    }
};

TEST_F(ViewerPage, SpinBoxesFollowTheValuesOfTheSelectedField)
{
    struct Case {
        const char* field;
        int decimals;
        double step;
        bool minEnabled, maxEnabled;
    } cases[] = {
        {"ROCK", 0, 1.0, true, true},
        {"GRADE", 5, 0.002, true, true},
        {"INDEX", 5, 0.117, true, true},  // cells 0 to 117: the top layer ends at i = 3
        // No value at all: the boxes keep their format and are switched off.
        {"EMPTY", -1, 0.0, false, false},
    };
    auto* minSpin = control<QDoubleSpinBox>("minFilterSpin");
    auto* maxSpin = control<QDoubleSpinBox>("maxFilterSpin");
    // EMPTY has to stay the last case, because the checks after the loop read the state it leaves
    // in the boxes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        select({"Pit", "Properties", c.field});
        // A negative count marks a field without values, for which no format is expected.
        if (c.decimals >= 0) {
            EXPECT_EQ(minSpin->decimals(), c.decimals);
            // The step is a thousandth of the range: GRADE runs from 0.5 to 2.5, which gives
            // 0.002.
            EXPECT_NEAR(minSpin->singleStep(), c.step, 1e-9);
            EXPECT_EQ(maxSpin->decimals(), c.decimals);
        }
        EXPECT_EQ(minSpin->isEnabled(), c.minEnabled);
        EXPECT_EQ(maxSpin->isEnabled(), c.maxEnabled);
        EXPECT_FALSE(filter.isHidden());
        EXPECT_EQ(filter.title(), QString::fromLatin1(c.field));
        EXPECT_TRUE(surfaces.isHidden());
    }
    // A NaN bound: the box is empty and fixed.
    EXPECT_EQ(minSpin->maximum(), 0.0);
    EXPECT_EQ(minSpin->value(), 0.0);
}

TEST_F(ViewerPage, SelectionAppliesTheFilterShown)
{
    select({"Pit", "Properties", "GRADE"});
    auto volume = page->selectedBlockObject();
    ASSERT_TRUE(volume);
    auto* minSpin = control<QDoubleSpinBox>("minFilterSpin");
    auto* maxSpin = control<QDoubleSpinBox>("maxFilterSpin");
    // A field starts 5 % of its range above its minimum: the bottom layer is left out.
    EXPECT_NEAR(minSpin->value(), 0.6, 1e-9);
    EXPECT_EQ(maxSpin->value(), 2.5);
    // The number of cells left by the threshold must equal the fixture's own count for the same
    // limits.
    EXPECT_EQ(cellsDrawn(volume),
              blocksBetween([](int, int, int k) { return ViewerFixture::gradeOf(k); }, 0.6, 2.5));

    // Keys step first, then the range follows what the box shows.
    maxSpin->setValue(2.0);
    QTest::keyClick(maxSpin, Qt::Key_Up);
    // Lets work queued by the key press run before the object's filter is read. One step of 0.002
    // takes the box from 2.0 to 2.002.
    QCoreApplication::processEvents();
    EXPECT_NEAR(maxSpin->value(), 2.002, 1e-9);
    EXPECT_NEAR(volume->filterHigh(), maxSpin->value(), 1e-9);
    EXPECT_EQ(cellsDrawn(volume),
              blocksBetween([](int, int, int k) { return ViewerFixture::gradeOf(k); }, 0.6, 2.002));
}

// Unticking a field left its Min and Max in the value filter, acting on nothing drawn.
TEST_F(ViewerPage, UntickedFieldLeavesNoValueFilterBehindRegression)
{
    auto* minSpin = control<QDoubleSpinBox>("minFilterSpin");
    auto* maxSpin = control<QDoubleSpinBox>("maxFilterSpin");
    // Ticks the field without selecting it first; the tick alone must bring up its filter.
    check({"Pit", "Properties", "GRADE"});
    ASSERT_FALSE(filter.isHidden());
    EXPECT_EQ(filter.title(), "GRADE");
    EXPECT_NEAR(minSpin->value(), 0.6, 1e-9);

    check({"Pit", "Properties", "GRADE"}, false);
    EXPECT_TRUE(filter.isHidden());
    // Hiding the group is not enough: the page must let go of the object too, or the cut handlers
    // would still act on it.
    EXPECT_FALSE(page->selectedBlockObject());

    // Ticked again, the field it stays selected on shows its filter again.
    check({"Pit", "Properties", "GRADE"});
    EXPECT_FALSE(filter.isHidden());
    // The controls and the scene must refer to the same object, otherwise a filter would change
    // something that is not drawn.
    EXPECT_EQ(page->selectedBlockObject(), page->shownBlockObject());

    // Another field ticked shows its own values.
    check({"Pit", "Properties", "GRADE"}, false);
    check({"Pit", "Properties", "ROCK"});
    EXPECT_FALSE(filter.isHidden());
    EXPECT_EQ(filter.title(), "ROCK");
    ASSERT_TRUE(page->selectedBlockObject());
    EXPECT_EQ(minSpin->decimals(), 0);
    // The limits of the boxes must come from ROCK and not be left over from GRADE.
    EXPECT_EQ(minSpin->minimum(), page->selectedBlockObject()->minimum());
    EXPECT_EQ(maxSpin->maximum(), 4.0);
}

TEST_F(ViewerPage, ApplyFilterRefusesMinimumAboveMaximum)
{
    select({"Pit", "Properties", "ROCK"});
    auto* minSpin = control<QDoubleSpinBox>("minFilterSpin");
    auto* maxSpin = control<QDoubleSpinBox>("maxFilterSpin");
    auto* apply = control<QPushButton>("applyFilterButton");
    auto volume = page->selectedBlockObject();
    ASSERT_TRUE(volume);
    maxSpin->setValue(3);
    apply->click();
    // The reference for the refusal below: while Min is above Max, the object has to keep this
    // value.
    const double appliedLow = volume->filterLow();

    minSpin->setValue(4);
    // Min is now 4 and Max still 3, so the change handler has switched the button off.
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(apply->toolTip(), "<html><body>Make sure <br>Max >= Min</body></html>");
    // Not from the keyboard either.
    QTest::keyClick(minSpin, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(volume->filterLow(), appliedLow);

    // Max equal to Min is a valid filter, so raising it to 4 enables the button and empties the
    // tooltip.
    maxSpin->setValue(4);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->toolTip().isEmpty());
    apply->click();
    EXPECT_EQ(volume->filterLow(), 4.0);
    // A filter from 4 to 4 leaves just the blocks of that one rock value.
    EXPECT_EQ(cellsDrawn(volume), blocksBetween([](int i, int j, int k) { return double(ViewerFixture::rockOf(i, j, k)); }, 4, 4));
}

TEST_F(ViewerPage, BlockCutStartsAtHalfwayOnZAndCutsThroughTheBlocks)
{
    select({"Pit", "Properties", "INDEX"});
    auto volume = page->selectedBlockObject();
    ASSERT_TRUE(volume);
    auto* cutCheck = control<QCheckBox>("blockCutCheck");
    auto* axis = control<QComboBox>("blockCutAxisCombo");
    auto* slider = control<QSlider>("blockCutSlider");
    EXPECT_FALSE(cutCheck->isChecked());
    EXPECT_FALSE(axis->isEnabled());
    EXPECT_EQ(axis->currentText(), "Z");
    EXPECT_EQ(slider->value(), 50);
    // The selection has put the halfway value into the object as well, not only into the slider.
    EXPECT_EQ(volume->cutValue(), 50.0);
    EXPECT_EQ(control<QLabel>("blockCutValueLabel")->text(), QStringLiteral("Value: %1").arg(volume->cutPosition(), 0, 'f', 2));

    // Ticked first, because axis and slider changes are ignored while the box is off.
    cutCheck->setChecked(true);
    axis->setCurrentIndex(0);
    slider->setValue(25);
    EXPECT_TRUE(volume->isCutEnabled());
    EXPECT_EQ(volume->cutAxis(), 0);
    double b[6];
    volume->bounds(b);
    // 25 percent along X is the lower bound plus a quarter of the extent.
    EXPECT_NEAR(volume->cutPosition(), b[0] + (b[1] - b[0]) * 0.25, 1e-9);
    volume->cutter()->Update();
    vtkPolyData* section = volume->cutter()->GetOutput();
    EXPECT_GT(section->GetNumberOfCells(), 0);
    double s[6];
    section->GetBounds(s);
    // A flat section across X has the same lowest and highest X, and both lie on the plane.
    EXPECT_NEAR(s[0], volume->cutPosition(), 1e-6);
    EXPECT_NEAR(s[1], volume->cutPosition(), 1e-6);

    // Its cut lives in the object: another field and back shows the same.
    select({"Pit", "Properties", "ROCK"});
    // ROCK has its own object, which was never cut, so the box must not keep the tick from INDEX.
    EXPECT_FALSE(cutCheck->isChecked());
    select({"Pit", "Properties", "INDEX"});
    EXPECT_TRUE(cutCheck->isChecked());
    EXPECT_EQ(axis->currentIndex(), 0);
    EXPECT_EQ(slider->value(), 25);
}

TEST_F(ViewerPage, SurfaceControlsKeepTheCutOfEachSurface)
{
    select({"Plans", "Alpha", "Force Mining", "Tilted"});
    auto surface = page->selectedSurfaceObject();
    ASSERT_TRUE(surface);
    EXPECT_FALSE(surfaces.isHidden());
    EXPECT_TRUE(filter.isHidden());
    EXPECT_EQ(surfaces.title(), "Tilted");
    auto* cutCheck = control<QCheckBox>("surfaceCutCheck");
    auto* axis = control<QComboBox>("surfaceCutAxisCombo");
    auto* slider = control<QSlider>("surfaceCutSlider");
    // Never cut: X at halfway, off.
    EXPECT_FALSE(cutCheck->isChecked());
    // The axis comes from the surface's view and replaces the Z with which the combo was created.
    EXPECT_EQ(axis->currentText(), "X");
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(control<QDoubleSpinBox>("opacitySpin")->value(), surface->opacity());

    cutCheck->setChecked(true);
    axis->setCurrentIndex(1);
    slider->setValue(30);
    ASSERT_TRUE(surface->isCutEnabled());
    double b[6];
    surface->bounds(b);
    // Follows the page's own bounds, whose upper end is 0.01 below the surface's. Without that
    // term the two decimals of the label could differ.
    const double position = b[2] + (b[3] - 0.01 - b[2]) * 0.30;
    EXPECT_EQ(control<QLabel>("surfaceCutValueLabel")->text(), QStringLiteral("Y: %1").arg(position, 0, 'f', 2));
    // What is drawn is the band around the cut.
    vtkDataSet* shown = surface->mapper()->GetInput();
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->GetNumberOfCells(), 0);
    // Fewer cells than the whole surface, but more than none, shows that the cut reached the
    // mapper's input.
    EXPECT_LT(shown->GetNumberOfCells(), surface->data()->GetNumberOfCells());
    double s[6];
    shown->GetBounds(s);
    // The drawn part may reach no further than the cut offset on either side of the plane.
    EXPECT_GE(s[2], position - surface->cutOffset() - 1e-6);
    EXPECT_LE(s[3], position + surface->cutOffset() + 1e-6);

    // Another surface has a view of its own, so the cut on Y must not carry over to it.
    select({"Plans", "Alpha", "Restrict Mining", "Floor"});
    EXPECT_FALSE(cutCheck->isChecked());
    EXPECT_EQ(axis->currentText(), "X");
    select({"Plans", "Alpha", "Force Mining", "Tilted"});
    // Back on the first surface, tick, axis and position return from its view.
    EXPECT_TRUE(cutCheck->isChecked());
    EXPECT_EQ(axis->currentText(), "Y");
    EXPECT_EQ(slider->value(), 30);
    EXPECT_TRUE(axis->isEnabled());
}

TEST_F(ViewerPage, ColourDialogChangesTheSurfaceOnlyWhenAccepted)
{
    select({"Plans", "Alpha", "Force Mining", "Tilted"});
    auto surface = page->selectedSurfaceObject();
    ASSERT_TRUE(surface);
    auto* swatch = control<QLabel>("colorSwatch");
    const auto before = surface->color();
    const QString styleBefore = swatch->styleSheet();
    ASSERT_TRUE(styleBefore.startsWith("QLabel{background-color: rgba("));

    // The dialog blocks in its own event loop, so the answer has to be scheduled before it opens.
    // The timer then fires inside that loop and closes the dialog.
    const auto answer = [](bool accept) {
        QTimer::singleShot(50, [accept] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (accept) {
                dialog->setCurrentColor(QColor(255, 0, 0));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    };
    answer(false);
    // Calls the slot by name through Qt's meta-object system. Page and test share a thread, so the
    // call returns only after the dialog has closed.
    QMetaObject::invokeMethod(page.get(), "colorSurfaceChanged");
    // Rejecting must leave both the surface and the swatch exactly as they were.
    EXPECT_EQ(surface->color(), before);
    EXPECT_EQ(swatch->styleSheet(), styleBefore);

    answer(true);
    QMetaObject::invokeMethod(page.get(), "colorSurfaceChanged");
    // The exact comparison works because 255 and 0 map to exactly 1.0 and 0.0.
    EXPECT_EQ(surface->color(), (std::array<double, 3>{1.0, 0.0, 0.0}));
    EXPECT_EQ(swatch->styleSheet(),
              QStringLiteral("QLabel{background-color: rgba(255, 0, 0, %1);}").arg(surface->opacity()));
}

TEST(ViewerPageWithout, NoProjectOrNoBlockModelShowsAnEmptyTree)
{
    // Built without the fixture, so that the page really starts with no project.
    FormVisualization page(nullptr);
    page.resize(900, 500);
    page.show();  // shown before any project
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(page.treeModel());
    EXPECT_EQ(page.treeModel()->rowCount(), 0);
    // Both calls must cope with a page that has no project and leave the tree empty.
    page.expandItem();
    page.refreshProject();
    EXPECT_EQ(page.treeModel()->rowCount(), 0);

    oldb::testing::TempDir dir;
    const std::string path = dir.file("bare.h5");
    auto bare = oldb::createProject(path, "Bare");
    // The file gets a tree named Plans but no block model, and the page is expected to show no
    // rows for it.
    oldb::createTree(bare, "Plans");
    bare->push();
    // Releases the handle that wrote the file before ProjectData opens the same path.
    bare.reset();
    SharedProject project(new ProjectData(nullptr, QString::fromStdString(path)));
    project->openProject();
    page.setProject(project);
    page.buildViewerTree();
    ASSERT_TRUE(page.treeModel());
    EXPECT_EQ(page.treeModel()->rowCount(), 0);
    // Only the axes of the empty scene.
    vtkActorCollection* actors = page.scene()->renderer()->GetActors();
    // With nothing to draw, the axes are the one actor the renderer may hold.
    ASSERT_EQ(actors->GetNumberOfItems(), 1);
    EXPECT_EQ(actors->GetLastActor(), static_cast<vtkActor*>(page.scene()->cubeAxes().Get()));
    oltest::saveScreenshot(&page, oltest::currentTestName(), "empty");
}

}  // namespace

// A scenario's 3-D objects: result volumes by name, their release before a new run,
// and its model's surface views.
#include "data/ScenarioData.h"

#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ViewFixture.h"

#include <QSignalSpy>
#include <QWeakPointer>

#include <gtest/gtest.h>

#include <functional>

using fixtures::ViewFixture;
using oldb::Id;

namespace {

// Opens the project of the view fixture for each test; the fixture is declared first, since the
// project needs its path.
class ScenarioResultViewsTest : public ::testing::Test {
protected:
    ScenarioResultViewsTest() : project(new ProjectData(nullptr, fx.qpath()))
    {
        EXPECT_TRUE(project->openProject());
    }

    SharedScenario scenario(Id id) { return project->getScenario(fx.tree, id); }

    // Gives -1.0 for a null pointer or an object that is not a volume, so a wrong object fails the
    // comparison instead of crashing the test.
    static double maximumOf(const QSharedPointer<VtkObject>& object)
    {
        const auto volume = object.dynamicCast<VtkVolume>();
        return volume ? volume->maximum() : -1.0;
    }

    ViewFixture fx;
    QSharedPointer<ProjectData> project;
};

}  // namespace

// Checks which result a name selects and that the objects are built once and then shared.
TEST_F(ScenarioResultViewsTest, NamesChooseTheResultColumn)
{
    SharedScenario s = scenario(fx.pit);
    // Must be connected before the first request, which is the one that builds the objects.
    QSignalSpy reading(s.data(), &ScenarioData::finishReading);
    const QSharedPointer<VtkObject> mined = s->getResultTable("Show Period Mined");
    ASSERT_TRUE(mined);
    EXPECT_EQ(reading.count(), 3) << "the first request builds all three";
    EXPECT_EQ(maximumOf(mined), 3.0);

    struct Case {
        const char* name;
        QSharedPointer<VtkObject> expected;
    };
    // Fetched once so that the table can compare pointers: equal entries mean the same cached
    // object, not merely equal contents.
    const QSharedPointer<VtkObject> destinations = s->getResultTable("Destination");
    // Singular and plural, and "Show Period Mined" above and "Period Mined" here, lead to the same
    // object. An unknown name and one in lower case give null, so case matters.
    const Case cases[] = {
        {"Destination", destinations},
        {"Destinations", destinations},
        {"Period Mined", mined},
        {"Period Processed", s->getResultTable("Period Processed")},
        {"Grade", nullptr},
        {"period mined", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s->getResultTable(c.name), c.expected);
        EXPECT_EQ(s->getResultView(c.name), c.expected);
    }
    // The values of this volume are destination ids, so its maximum is the larger of the two ids.
    EXPECT_EQ(maximumOf(destinations), double(std::max(fx.plant, fx.dump)));
    EXPECT_EQ(maximumOf(s->getResultTable("Period Processed")), 3.0);
    EXPECT_EQ(reading.count(), 3) << "cached afterwards";

    // This scenario still gets a volume, not null, with a range of 0 to 0.
    const auto nothing = scenario(fx.nothing)->getResultView("Period Mined").dynamicCast<VtkVolume>();
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->minimum(), 0.0);
    EXPECT_EQ(nothing->maximum(), 0.0);
}

TEST_F(ScenarioResultViewsTest, ResultObjectsAreReleasedBeforeANewRun)
{
    // Each entry clears the results in its own way and returns whether that worked.
    struct Case {
        const char* name;
        std::function<bool(ScenarioData&)> clear;
    };
    const Case cases[] = {
        {"deleting the results", [](ScenarioData& s) { return s.deleteResults(); }},
        {"overwriting run", [](ScenarioData& s) { return s.prepareOverwriteRun(); }},
        {"saving after confirming the overwrite",
         [](ScenarioData& s) {
             // Set up before saveScenario(), because the confirmation is modal and has to be
             // answered while that call is still running. The checks after it make sure the answer
             // was used and no other dialog came up.
             fixtures::ModalAnswers answers({"confirmOverwriteYes"});
             return s.saveScenario() && answers.done() && answers.unexpected.isEmpty();
         }},
        {"clearing the cache", [](ScenarioData& s) {
             // Returns nothing, hence the fixed true.
             s.clearResultCache();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own project, since several of them remove the stored result that the
        // next case needs.
        ViewFixture own;
        QSharedPointer<ProjectData> ownProject(new ProjectData(nullptr, own.qpath()));
        ASSERT_TRUE(ownProject->openProject());
        SharedScenario s = ownProject->getScenario(own.tree, own.pit);
        // Weak pointers do not keep the objects alive, and the strong ones returned here end with
        // the statement. Whatever survives is held by the scenario, so the assertions below prove
        // the cache and the later ones its release.
        QWeakPointer<VtkObject> views[] = {s->getResultView("Destination").toWeakRef(),
                                           s->getResultView("Period Mined").toWeakRef(),
                                           s->getResultView("Period Processed").toWeakRef()};
        for (const auto& view : views)
            ASSERT_TRUE(view);
        EXPECT_TRUE(c.clear(*s));
        for (const auto& view : views)
            EXPECT_FALSE(view) << "the scenario still holds a result object";
    }
}

// A missing result is an ordinary state: each name gives null, and neither a reading nor a warning
// is announced.
TEST_F(ScenarioResultViewsTest, WithoutResultThereIsNothingToShow)
{
    SharedScenario s = scenario(fx.pit);
    ASSERT_TRUE(s->deleteResults());
    QSignalSpy warnings(project.data(), &ProjectData::showWarning);
    QSignalSpy reading(s.data(), &ScenarioData::startReading);
    for (const char* name : {"Destination", "Period Mined", "Period Processed"})
        EXPECT_FALSE(s->getResultView(name)) << name;
    EXPECT_TRUE(reading.isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ScenarioResultViewsTest, SurfaceViewsComeFromTheScenariosModel)
{
    SharedScenario s = scenario(fx.pit);
    const auto view = s->getSurfaceView(fx.period12);
    ASSERT_TRUE(view);
    // Same pointer as from the model, so the scenario passes on the model's view and builds none
    // of its own.
    EXPECT_EQ(view, project->getModel(int(fx.model))->getSurfaceView(fx.period12));
    // An unknown surface id gives null.
    EXPECT_FALSE(s->getSurfaceView(9999));
}

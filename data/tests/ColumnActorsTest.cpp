// The volumes of a model's columns and of result columns, built from a real project.
#include "data/ModelFileWrapper.h"

#include "common/vtk/VtkVolume.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ViewFixture.h"

#include <QSignalSpy>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkLinearTransform.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>
#include <vtkUniformGrid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using fixtures::ViewFixture;
using oldb::Id;

namespace {

/// Every signal a build sends out, and the project wrapper's warnings.
struct BuildSpies {
    // The spies count only what is sent after they are built, so a test creates them right before
    // the build it wants to check. The first four listen to the model wrapper, the last one to the
    // project wrapper it reads from.
    explicit BuildSpies(ModelFileWrapper& model, oldbWrapper& database)
        : started(&model, &ModelFileWrapper::startReading),
          finished(&model, &ModelFileWrapper::finishReading),
          progress(&model, &ModelFileWrapper::setProgress),
          info(&model, &ModelFileWrapper::setInfo),
          warnings(&database, &oldbWrapper::warning)
    {
    }
    QSignalSpy started, finished, progress, info, warnings;
};

// GoogleTest makes a new fixture object for each test, so every test starts with its own project
// wrapper and with a model wrapper that has built nothing yet.
class ColumnActorsTest : public ::testing::Test {
protected:
    ColumnActorsTest() : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)), model(nullptr, database, fx.model)
    {
    }

    /// The cell values of a volume, in the grid's cell order.
    static std::vector<double> values(const VtkVolume& volume)
    {
        // GetTuple1 below converts whatever number type the array holds to double, so integer and
        // floating-point volumes can be compared in the same way.
        vtkDataArray* scalars = volume.grid()->GetCellData()->GetScalars();
        std::vector<double> out(size_t(scalars->GetNumberOfTuples()));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = scalars->GetTuple1(vtkIdType(i));
        return out;
    }

    // Walks from the tree's scenario to its result, takes the id under which the result keeps this
    // variable for the model, then reads column 0 of that variable. No step is checked for null,
    // so the scenario must have a result that holds the variable.
    std::shared_ptr<oldb::IColumn> resultColumn(Id scenario, oldb::ResultVariableType type)
    {
        auto result = database->project->getTree(fx.tree)->getScenario(scenario)->getResult();
        const Id id = result->getVariableId(oldb::ResultVariableKey{fx.model, type});
        return database->project->getModel(fx.model)->getVariable(id)->readColumn(0);
    }

    // The order of these members matters, as they are initialised from top to bottom: the database
    // opens the path given by fx and takes the address of cancel, and the model needs the
    // database. Destruction runs the other way round.
    ViewFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    ModelFileWrapper model;
};

// NaN is unequal to everything, itself included, so EXPECT_EQ cannot test for it and the checks go
// through this function.
bool isNaN(double v)
{
    return std::isnan(v);
}

}  // namespace

TEST_F(ColumnActorsTest, DoubleFieldGivesOneCellPerBlockAndNaNWhereNoBlockIs)
{
    BuildSpies spies(model, *database);
    const auto volume = model.createColumnActor(fx.grade);
    ASSERT_TRUE(volume);
    // 10 x 4 x 3 cells make 120, gaps included. The bounds below are in VTK's order of minimum and
    // maximum for x, y and z: 100 by 40 by 30, which is 10 per cell on each axis.
    EXPECT_EQ(volume->grid()->GetNumberOfCells(), 120);
    double b[6];
    volume->bounds(b);
    EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{1000, 1100, 2000, 2040, 300, 330}));

    const std::vector<double> v = values(*volume);
    for (int k = 0; k < ViewFixture::NZ; ++k)
        for (int j = 0; j < ViewFixture::NY; ++j)
            for (int i = 0; i < ViewFixture::NX; ++i) {
                // The same index is used for the volume's cells and for the expected grade, so a
                // builder that filled the cells in another axis order would fail here.
                const size_t c = ViewFixture::cell(i, j, k);
                if (ViewFixture::hasBlock(i, j, k))
                    EXPECT_DOUBLE_EQ(v[c], ViewFixture::gradeOf(c)) << c;
                else
                    EXPECT_TRUE(isNaN(v[c])) << c;
            }
    EXPECT_EQ(volume->minimum(), 0.0);
    // The highest grade is expected at cell 7, 3, 2, which is not the last cell of the grid.
    EXPECT_DOUBLE_EQ(volume->maximum(), ViewFixture::gradeOf(ViewFixture::cell(7, 3, 2)));
    EXPECT_FALSE(volume->isInteger());
    EXPECT_DOUBLE_EQ(volume->filterLow(), volume->maximum() * 0.05) << "model fields start above the minimum";
    EXPECT_TRUE(volume->transform()->GetMatrix()->IsIdentity()) << "azimuth 0";

    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
    // An ASSERT, because the next line reads the first entry of the list and must not run on an
    // empty one.
    ASSERT_EQ(spies.info.count(), 1);
    EXPECT_EQ(spies.info[0][0].toString(), "Creating 3D object from column GRADE");
    EXPECT_TRUE(spies.warnings.isEmpty());
}

TEST_F(ColumnActorsTest, ProgressRunsInFractionsUpToExactlyOne)
{
    BuildSpies spies(model, *database);
    ASSERT_TRUE(model.createColumnActor(fx.grade));
    // One report before the first row and one after each of the 4 x 3 rows of x.
    ASSERT_EQ(spies.progress.count(), 13);
    // Starts below 0 so that the first report, which is 0, passes. Equal neighbours would pass
    // too; only a step backwards fails.
    double last = -1.0;
    for (int r = 0; r < spies.progress.count(); ++r) {
        const double p = spies.progress[r][0].toDouble();
        EXPECT_GE(p, last);
        EXPECT_LE(p, 1.0);
        last = p;
    }
    EXPECT_EQ(spies.progress.first()[0].toDouble(), 0.0);
    // Compared exactly, without a tolerance: the last fraction has to be 12 / 12 and not a sum of
    // twelfths that ends near 1.
    EXPECT_EQ(spies.progress.last()[0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(spies.progress[1][0].toDouble(), 1.0 / 12.0);
}

TEST_F(ColumnActorsTest, ValueRangeAndKindPerField)
{
    struct Case {
        const char* name;
        // A pointer to member, so the table can name a field of the fixture; fx.*c.field below
        // turns it into the id.
        Id ViewFixture::*field;
        double minimum, maximum;  // NaN: no range
        bool isInteger;
        double sample;  // value of cell 0 (bottom layer)
    };
    const double nan = std::nan("");
    const double minusInf = -std::numeric_limits<double>::infinity();
    // The sample and the range are checked apart from each other. In the last row cell 0 keeps its
    // minus infinity while the range stays 5 to 10; in the first row cell 0 holds 1, yet the
    // minimum is 0 because of the cells without a block.
    const Case cases[] = {
        // Cells without a block read 0 in an integer field.
        {"integer field", &ViewFixture::rock, 0, 3, true, 1},
        {"text field reads as 0", &ViewFixture::name, nan, nan, false, 0},
        {"no number at all", &ViewFixture::blank, nan, nan, false, nan},
        {"minus infinity stays out of the range", &ViewFixture::depth, 5, 10, false, minusInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto volume = model.createColumnActor(fx.*c.field);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->isInteger(), c.isInteger);
        // A NaN minimum in the table stands for a field without a range. Both ends must then be
        // NaN, and there is no lookup table to colour by.
        if (std::isnan(c.minimum)) {
            EXPECT_TRUE(isNaN(volume->minimum()) && isNaN(volume->maximum()));
            EXPECT_FALSE(volume->lookupTable());
        } else {
            EXPECT_EQ(volume->minimum(), c.minimum);
            EXPECT_EQ(volume->maximum(), c.maximum);
        }
        const double first = values(*volume).front();
        if (std::isnan(c.sample))
            EXPECT_TRUE(isNaN(first));
        else
            EXPECT_EQ(first, c.sample);
    }
    // Every block of the text field reads 0, the missing ones too.
    const auto text = model.createColumnActor(fx.name);
    for (double v : values(*text))
        EXPECT_EQ(v, 0.0);
}

TEST_F(ColumnActorsTest, TurnedGridTurnsTheVolume)
{
    // A second wrapper on the same open project, this time for the turned model.
    ModelFileWrapper turned(nullptr, database, fx.turned);
    const auto volume = turned.createColumnActor(fx.turnedGrade);
    ASSERT_TRUE(volume);
    // A point 10 along x must land at about (8.66, -5), which is a turn of 30 degrees clockwise
    // seen from above. The point is transformed in place, and an added shift would fail the checks
    // as well.
    double p[3] = {10, 0, 0};
    volume->transform()->TransformPoint(p, p);
    EXPECT_NEAR(p[0], 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(p[1], -10 * std::sin(M_PI / 6), 1e-9);
}

TEST_F(ColumnActorsTest, OneCachedVolumePerFieldUntilCleared)
{
    // The comparisons below are by pointer. This one is held to the end of the test, so the old
    // volume stays alive after the cache is cleared and a rebuilt one cannot come to lie at the
    // same address.
    const auto first = model.getColumnActor(fx.grade);
    ASSERT_TRUE(first);
    EXPECT_EQ(model.getColumnActor(fx.grade), first);
    EXPECT_NE(model.getColumnActor(fx.rock), first);
    EXPECT_NE(model.createColumnActor(fx.grade), first) << "the builder itself never caches";
    model.clearColumnActors();
    const auto rebuilt = model.getColumnActor(fx.grade);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, first);
}

TEST_F(ColumnActorsTest, ResultColumnCountsOnlyMinedBlocks)
{
    using T = oldb::ResultVariableType;
    BuildSpies spies(model, *database);
    const auto mined = resultColumn(fx.pit, T::MINED_BLOCK);
    const auto volume = model.createColumnActor("Period Mined", resultColumn(fx.pit, T::PERIOD_MINED), mined);
    ASSERT_TRUE(volume);
    const std::vector<double> v = values(*volume);
    // Counts the cells that took the first branch, so the loop cannot pass merely because no cell
    // was seen as mined.
    int counted = 0;
    for (int k = 0; k < ViewFixture::NZ; ++k)
        for (int j = 0; j < ViewFixture::NY; ++j)
            for (int i = 0; i < ViewFixture::NX; ++i) {
                const size_t c = ViewFixture::cell(i, j, k);
                if (ViewFixture::hasBlock(i, j, k) && ViewFixture::isMined(i, j, k)) {
                    EXPECT_EQ(v[c], ViewFixture::periodOf(i, j, k)) << c;
                    ++counted;
                } else {
                    EXPECT_TRUE(isNaN(v[c])) << c << " holds period 9 but was not mined";
                }
            }
    EXPECT_EQ(counted, 32 + 16);
    // Blocks that were not mined hold period 9 in the column. A maximum of 3 shows that they stay
    // out of the range as well as out of the cells.
    EXPECT_EQ(volume->minimum(), 1.0);
    EXPECT_EQ(volume->maximum(), 3.0);
    EXPECT_TRUE(volume->isInteger());
    // Five percent of the maximum, the start used for model fields, would give 0.15 here.
    EXPECT_EQ(volume->filterLow(), 1.0) << "result columns start at their minimum";
    EXPECT_EQ(spies.info[0][0].toString(), "Creating 3D object from column Period Mined");
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.progress.last()[0].toDouble(), 1.0);

    // With nothing mined a volume is still built. Its range is 0 to 0, unlike a model field
    // without numbers, whose range is NaN, and its cells are all NaN.
    const auto none = model.createColumnActor("Period Mined", resultColumn(fx.nothing, T::PERIOD_MINED),
                                              resultColumn(fx.nothing, T::MINED_BLOCK));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->minimum(), 0.0);
    EXPECT_EQ(none->maximum(), 0.0);
    for (double value : values(*none))
        EXPECT_TRUE(isNaN(value));
}

TEST_F(ColumnActorsTest, ResultColumnLeavesOutValuesThatMarkNothing)
{
    // The integer range's ends are drawn but do not stretch the colours.
    const std::vector<int32_t> marks{5, 2147483647, -2147483647, 7, 3, 1, 1, 1};
    // The first column marks every block as mined, so only the values decide the range. The local
    // name values hides the fixture's helper, hence the qualified call further down.
    std::vector<int32_t> all(ViewFixture::kCells, 1), values(ViewFixture::kCells, 4);
    // Overwrites the first eight cells and leaves 4 in the others. Without the two extreme values
    // the range is 1 to 7, both ends coming from the marks.
    std::copy(marks.begin(), marks.end(), values.begin());
    const auto volume =
        model.createColumnActor("Destinations", oldb::createColumn(values), oldb::createColumn(all));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->minimum(), 1.0);
    EXPECT_EQ(volume->maximum(), 7.0);
    EXPECT_EQ(ColumnActorsTest::values(*volume)[1], 2147483647.0);

    // A mined column that holds no integers counts nothing.
    const auto doubles = model.createColumnActor("Destinations", oldb::createColumn(values),
                                                 oldb::createColumn(std::vector<double>(ViewFixture::kCells, 1.0)));
    ASSERT_TRUE(doubles);
    EXPECT_EQ(doubles->maximum(), 0.0);
}

TEST_F(ColumnActorsTest, FailedBuildGivesNullFinishesAndWarns)
{
    struct Case {
        const char* name;
        std::function<QSharedPointer<VtkVolume>(ModelFileWrapper&)> build;
    };
    const Case cases[] = {
        {"field id that names nothing", [](ModelFileWrapper& m) { return m.createColumnActor(Id(9999)); }},
        {"cached lookup of such a field", [](ModelFileWrapper& m) { return m.getColumnActor(Id(9999)); }},
        {"result without its columns",
         [](ModelFileWrapper& m) { return m.createColumnActor("Period Mined", nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wrapper for each case, so no case can find anything that an earlier one left in
        // the cache.
        ModelFileWrapper fresh(nullptr, database, fx.model);
        BuildSpies spies(fresh, *database);
        EXPECT_FALSE(c.build(fresh));
        // Start and finish come as a pair even when the build fails, so a listener that shows
        // progress on the first signal can end it on the second.
        EXPECT_EQ(spies.started.count(), 1);
        EXPECT_EQ(spies.finished.count(), 1);
        ASSERT_EQ(spies.warnings.count(), 1);
        EXPECT_EQ(spies.warnings[0][0].toString(), "Error read model: ");
        // The project wrapper shows a failure once while it repeats: the next case's
        // must differ from the last one shown.
        database->reportReadFailure("reset", "reset");
    }
    // A failed build is not cached: the next request tries again.
    ModelFileWrapper fresh(nullptr, database, fx.model);
    EXPECT_FALSE(fresh.getColumnActor(Id(9999)));
    // Created after the first failed request, so the single start counted below belongs to the
    // second one.
    BuildSpies again(fresh, *database);
    EXPECT_FALSE(fresh.getColumnActor(Id(9999)));
    EXPECT_EQ(again.started.count(), 1);
}

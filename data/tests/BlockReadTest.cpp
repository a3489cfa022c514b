// Block objects whose values are read on a pool thread and built on the GUI thread: the
// fixture's values either way, only the column asked for, a read that stops when asked,
// failures as text, and caches filled by the GUI thread alone.
#include "data/ModelFileWrapper.h"

#include "common/vtk/VtkVolume.h"
#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ViewFixture.h"

#include <QSignalSpy>
#include <QThread>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkUniformGrid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using fixtures::ViewFixture;
using oldb::Id;

namespace {

/// What a read reported, gathered on the reading thread.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> infos;
    std::vector<double> shares;
    std::vector<QThread*> threads;
    int stopAfter = -1;  ///< the read is asked to stop after that many reports; -1 never

    oldb::ProgressCallbacks callbacks()
    {
        oldb::ProgressCallbacks c;
        c.context = this;
        c.info = [](void* self, const std::string& text) {
            auto* r = static_cast<Reports*>(self);
            std::lock_guard<std::mutex> lock(r->mutex);
            r->infos.push_back(text);
            r->threads.push_back(QThread::currentThread());
        };
        c.progress = [](void* self, double share) {
            auto* r = static_cast<Reports*>(self);
            std::lock_guard<std::mutex> lock(r->mutex);
            r->shares.push_back(share);
            r->threads.push_back(QThread::currentThread());
        };
        c.aborted = [](void* self) {
            auto* r = static_cast<Reports*>(self);
            std::lock_guard<std::mutex> lock(r->mutex);
            return r->stopAfter >= 0 && int(r->shares.size()) >= r->stopAfter;
        };
        return c;
    }
};

/// Reads on a thread of its own, as the viewer's pool does. (Waiting on a future could
/// run the job on the waiting thread.)
BlockValues readOffThread(const BlockSource& source, Reports& reports)
{
    const oldb::ProgressCallbacks callbacks = reports.callbacks();
    BlockValues read;
    std::thread reader([&] { read = ModelFileWrapper::readBlocks(source, &callbacks); });
    reader.join();
    return read;
}

std::vector<double> cellValues(const VtkVolume& volume)
{
    vtkDataArray* scalars = volume.grid()->GetCellData()->GetScalars();
    std::vector<double> out(size_t(scalars->GetNumberOfTuples()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = scalars->GetTuple1(vtkIdType(i));
    return out;
}

/// A volume of the fixture's grid as worked out from the fixture itself.
struct Expected {
    std::function<double(int i, int j, int k)> cell;  ///< NaN where no block counts
    double minimum, maximum, filterLow;                ///< NaN where nothing counts
    bool isInteger;
};

/// Equal, or both NaN.
bool same(double x, double y)
{
    return (std::isnan(x) && std::isnan(y)) || x == y;
}

/// Equal but for rounding, or both NaN: for values worked out by arithmetic.
bool near(double x, double y)
{
    return same(x, y) || std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(y));
}

void expectVolume(const VtkVolume& volume, const Expected& expected)
{
    using F = ViewFixture;
    const std::vector<double> values = cellValues(volume);
    ASSERT_EQ(values.size(), F::kCells);
    for (int k = 0; k < F::NZ; ++k)
        for (int j = 0; j < F::NY; ++j)
            for (int i = 0; i < F::NX; ++i) {
                const size_t c = F::cell(i, j, k);
                EXPECT_TRUE(same(values[c], expected.cell(i, j, k)))
                    << "cell " << c << ": " << values[c] << " for " << expected.cell(i, j, k);
            }
    EXPECT_TRUE(same(volume.minimum(), expected.minimum)) << volume.minimum();
    EXPECT_TRUE(same(volume.maximum(), expected.maximum)) << volume.maximum();
    EXPECT_TRUE(near(volume.filterLow(), expected.filterLow)) << volume.filterLow();
    EXPECT_EQ(volume.isInteger(), expected.isInteger);
    // 10 x 4 x 3 blocks of 10 m from (1000, 2000, 300).
    double bounds[6];
    volume.bounds(bounds);
    EXPECT_EQ(std::vector<double>(bounds, bounds + 6), (std::vector<double>{1000, 1100, 2000, 2040, 300, 330}));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class BlockReadTest : public ::testing::Test {
protected:
    BlockReadTest() : project(new ProjectData(nullptr, fx.qpath())) { EXPECT_TRUE(project->openProject()); }

    SharedModel model() { return project->getModel(int(fx.model)); }
    SharedScenario scenario(Id id) { return project->getScenario(fx.tree, id); }

    ViewFixture fx;
    QSharedPointer<ProjectData> project;
};

}  // namespace

TEST_F(BlockReadTest, FieldReadOnAPoolThreadGivesTheVolumeBuiltOnTheGuiThread)
{
    using F = ViewFixture;
    // The largest grade with a block: the top layer ends at x = 7.
    const double topGrade = F::gradeOf(F::cell(7, 3, 2));
    struct Case {
        const char* name;
        Id ViewFixture::*field;
        Expected expected;
    };
    const Case cases[] = {
        // Model fields start their filter 5 % of the range above the minimum.
        {"double field", &ViewFixture::grade,
         {[](int i, int j, int k) { return F::hasBlock(i, j, k) ? F::gradeOf(F::cell(i, j, k)) : kNaN; }, 0.0,
          topGrade, topGrade * 0.05, false}},
        // Cells without a block read 0 in an integer field, and count.
        {"integer field", &ViewFixture::rock,
         {[](int i, int j, int k) { return F::hasBlock(i, j, k) ? 1.0 + i % 3 : 0.0; }, 0.0, 3.0, 0.15, true}},
        {"text field", &ViewFixture::name, {[](int, int, int) { return 0.0; }, kNaN, kNaN, kNaN, false}},
        {"no number at all", &ViewFixture::blank, {[](int, int, int) { return kNaN; }, kNaN, kNaN, kNaN, false}},
    };
    SharedModel m = model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Id id = fx.*c.field;
        Reports reports;
        const BlockValues read = readOffThread(m->fieldSource(id), reports);
        ASSERT_EQ(read.outcome, BlockValues::Outcome::Read);
        for (QThread* thread : reports.threads)
            EXPECT_NE(thread, QThread::currentThread());
        EXPECT_FALSE(m->cachedColumnActor(id)) << "the read filled the cache from its thread";

        const QSharedPointer<VtkVolume> kept = m->keepColumnActor(id, read);
        ASSERT_TRUE(kept);
        EXPECT_EQ(m->cachedColumnActor(id), kept);
        EXPECT_EQ(m->getColumnActor(id), kept);
        {
            SCOPED_TRACE("read on its thread");
            expectVolume(*kept, c.expected);
        }
        const QSharedPointer<VtkVolume> built = m->createColumnActor(id);
        ASSERT_TRUE(built);
        SCOPED_TRACE("built on the GUI thread");
        expectVolume(*built, c.expected);
    }
}

TEST_F(BlockReadTest, ResultReadNamesAndBuildsOnlyTheColumnAskedFor)
{
    using F = ViewFixture;
    SharedScenario s = scenario(fx.pit);
    // Only mined blocks count. Grades above 6 go to the plant: the whole top layer and the
    // north half of the mined middle of the layer below; its south half goes to the dump.
    const auto mined = [](int i, int j, int k) { return F::hasBlock(i, j, k) && F::isMined(i, j, k); };
    const auto ore = [](int i, int j, int k) { return F::gradeOf(F::cell(i, j, k)) > 6.0; };
    const double plant = double(fx.plant), dump = double(fx.dump);
    // Result columns start their filter at the minimum.
    const struct Case {
        const char* item;
        const char* shown;
        Expected expected;
    } cases[] = {
        {"Period Mined", "Creating 3D object from column Period Mined",
         {[&](int i, int j, int k) { return mined(i, j, k) ? double(F::periodOf(i, j, k)) : kNaN; }, 1.0, 3.0, 1.0,
          true}},
        {"Destination", "Creating 3D object from column Destinations",
         {[&](int i, int j, int k) { return mined(i, j, k) ? (ore(i, j, k) ? plant : dump) : kNaN; },
          std::min(plant, dump), std::max(plant, dump), std::min(plant, dump), true}},
        {"Period Processed", "Creating 3D object from column Period Processed",
         {[&](int i, int j, int k) { return mined(i, j, k) ? (ore(i, j, k) ? F::periodOf(i, j, k) : 0.0) : kNaN; },
          0.0, 3.0, 0.0, true}},
    };
    std::vector<QSharedPointer<VtkVolume>> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_FALSE(s->cachedResultTable(c.item));
        Reports reports;
        const BlockSource source = s->resultSource(c.item);
        ASSERT_TRUE(source.isValid());
        const BlockValues read = readOffThread(source, reports);
        ASSERT_EQ(read.outcome, BlockValues::Outcome::Read);
        EXPECT_EQ(reports.infos, std::vector<std::string>{c.shown});
        ASSERT_FALSE(reports.shares.empty());
        EXPECT_EQ(reports.shares.back(), 1.0);
        kept.push_back(s->keepResultTable(c.item, read).dynamicCast<VtkVolume>());
        ASSERT_TRUE(kept.back());
        EXPECT_EQ(s->cachedResultTable(c.item), kept.back());
        expectVolume(*kept.back(), c.expected);
    }
    // The objects the scenario builds all together on the GUI thread hold the same.
    s->clearResultCache();
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(cases[i].item);
        const auto built = s->getResultTable(cases[i].item).dynamicCast<VtkVolume>();
        ASSERT_TRUE(built);
        expectVolume(*built, cases[i].expected);
    }
    EXPECT_FALSE(scenario(fx.nothing)->resultSource("Sold Blocks").isValid()) << "a name of no column";
}

TEST_F(BlockReadTest, ReadStopsWhenAskedAndKeepsNothing)
{
    SharedModel m = model();
    QSignalSpy warnings(project->getDatabase().data(), &oldbWrapper::warning);
    Reports reports;
    reports.stopAfter = 3;
    const BlockValues read = readOffThread(m->fieldSource(fx.grade), reports);
    EXPECT_EQ(read.outcome, BlockValues::Outcome::Cancelled);
    EXPECT_TRUE(read.values.empty());
    EXPECT_LT(reports.shares.size(), size_t(ViewFixture::NY * ViewFixture::NZ));
    EXPECT_FALSE(m->keepColumnActor(fx.grade, read));
    EXPECT_FALSE(m->cachedColumnActor(fx.grade));
    EXPECT_TRUE(warnings.isEmpty()) << "a read given up is no failure";
}

TEST_F(BlockReadTest, FailedReadComesBackAsTextAndWarnsOnTheGuiThread)
{
    SharedModel m = model();
    QSignalSpy warnings(project->getDatabase().data(), &oldbWrapper::warning);
    Reports reports;
    const BlockValues read = readOffThread(m->fieldSource(Id(9999)), reports);
    EXPECT_EQ(read.outcome, BlockValues::Outcome::Failed);
    EXPECT_FALSE(read.failure.isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << "nothing is reported from the reading thread";
    EXPECT_FALSE(m->keepColumnActor(Id(9999), read));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_TRUE(warnings[0][1].toString().contains(read.failure));
    EXPECT_FALSE(m->cachedColumnActor(Id(9999)));
}

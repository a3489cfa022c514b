// Block objects whose values are read on a pool thread and built on the GUI thread: the
// same volumes as a build on the GUI thread, only the column asked for, a read that stops
// when asked, failures as text, and caches filled by the GUI thread alone.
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

#include <atomic>
#include <cmath>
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

/// Same cells (NaN where the other has NaN), range, kind and starting filter.
void expectSameVolume(const VtkVolume& read, const VtkVolume& built)
{
    const std::vector<double> a = cellValues(read), b = cellValues(built);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(b[i]))
            EXPECT_TRUE(std::isnan(a[i])) << i;
        else
            EXPECT_EQ(a[i], b[i]) << i;
    }
    const auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    EXPECT_TRUE(same(read.minimum(), built.minimum()));
    EXPECT_TRUE(same(read.maximum(), built.maximum()));
    EXPECT_TRUE(same(read.filterLow(), built.filterLow()));
    EXPECT_EQ(read.isInteger(), built.isInteger());
    double rb[6], bb[6];
    read.bounds(rb);
    built.bounds(bb);
    EXPECT_EQ(std::vector<double>(rb, rb + 6), std::vector<double>(bb, bb + 6));
}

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
    struct Case {
        const char* name;
        Id ViewFixture::*field;
    };
    const Case cases[] = {
        {"double field", &ViewFixture::grade},
        {"integer field", &ViewFixture::rock},
        {"text field", &ViewFixture::name},
        {"no number at all", &ViewFixture::blank},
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
        const QSharedPointer<VtkVolume> built = m->createColumnActor(id);
        ASSERT_TRUE(built);
        expectSameVolume(*kept, *built);
    }
}

TEST_F(BlockReadTest, ResultReadNamesAndBuildsOnlyTheColumnAskedFor)
{
    SharedScenario s = scenario(fx.pit);
    const struct Case {
        const char* item;
        const char* shown;
    } cases[] = {
        {"Period Mined", "Creating 3D object from column Period Mined"},
        {"Destination", "Creating 3D object from column Destinations"},
        {"Period Processed", "Creating 3D object from column Period Processed"},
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
    }
    // The same objects the scenario builds all together on the GUI thread.
    s->clearResultCache();
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(cases[i].item);
        const auto built = s->getResultTable(cases[i].item).dynamicCast<VtkVolume>();
        ASSERT_TRUE(built);
        expectSameVolume(*kept[i], *built);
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

// Time to build the 3-D volume of one column of a large block model, and to filter it.
// Built, not run by CI. The projects are made once in $OL_BENCH_DIR (default
// /tmp/ol-data-bench) and reused.
#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vtkThreshold.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

std::string benchDir()
{
    const char* e = std::getenv("OL_BENCH_DIR");
    std::string d = e ? e : "/tmp/ol-data-bench";
    std::filesystem::create_directories(d);
    return d;
}

/// A 250 x 200 x n model with one DOUBLE field of grade-like values; made once.
std::string project(size_t blocks)
{
    const std::string path = benchDir() + "/blocks" + std::to_string(blocks) + ".h5";
    try {
        // The name "ready" is set only after the model is filled, so a project left at "building"
        // by an interrupted run is not reused. A database exception, as for a file not made yet,
        // leads on to building it.
        if (oldb::readProjectName(path) == "ready")
            return path;
    } catch (const oldb::IException&) {
    }
    // 1,000,000 blocks give 20 layers and 5,000,000 give 100; a count that is not a multiple of
    // 50,000 is rounded down to whole layers.
    const size_t nz = blocks / (250 * 200);
    oldb::P p = oldb::createProject(path, "building");
    const oldb::Id m =
        p->createModel("BM", oldb::createGrid(oldb::GridInfo(30, {10, 10, 10}, {0, 0, 0}, {250, 200, nz})));
    std::vector<double> v(250 * 200 * nz);
    // About 40 % of the cells become NaN, in long runs, and the rest vary smoothly between 0 and
    // 2.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = std::sin(double(i) * 3e-4) < -0.3 ? std::nan("") : 1.0 + std::sin(double(i) * 1e-4);
    oldb::VariableInfo info;
    info.name = "grade";
    info.type = oldb::VariableType::AVERAGE;
    info.dataType = oldb::DataType::DOUBLE;
    p->getModel(m)->createVariable(oldb::createDetachedVariable(info, {oldb::createColumn(std::move(v))}));
    p->setSettings(oldb::ProjectSettings("ready"));
    p->push();
    return path;
}

struct Opened {
    // The order of the members matters: `cancel` exists before its address goes to the database,
    // and the database before the model that uses it.
    explicit Opened(size_t blocks)
        : database(new oldbWrapper(nullptr, QString::fromStdString(project(blocks)), &cancel, true)),
          model(nullptr, database, database->getModels().front())
    {
        for (oldb::Id id : model.getVariableIds())
            if (model.getVariableName(id) == "grade")
                grade = id;
    }
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    ModelFileWrapper model;
    oldb::Id grade = 0;
};

void BuildColumnVolume(benchmark::State& state)
{
    // Opening, and on the first run making the project, happens before the loop and is not timed.
    Opened opened(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(opened.model.createColumnActor(opened.grade));
    // Reports the rate in blocks per second, not volumes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BuildColumnVolume)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void FilterColumnVolume(benchmark::State& state)
{
    Opened opened(size_t(state.range(0)));
    // Built once outside the loop, so only the filtering is measured.
    const auto volume = opened.model.createColumnActor(opened.grade);
    for (auto _ : state) {
        volume->setRange(volume->filterLow(), volume->maximum());
        benchmark::DoNotOptimize(volume->threshold()->GetOutput()->GetNumberOfCells());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FilterColumnVolume)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Lives longer than the Qt objects the benchmarks make. It also takes Qt's own options out of
    // argc and argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

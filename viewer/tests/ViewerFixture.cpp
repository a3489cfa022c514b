/*
 * Builds one project file holding models, surfaces, scenarios and results, then hands a copy of it
 * to each fixture. The constructor asks master() for the file, which makes buildInto() fill it on
 * the first call, and then takes over the ids and copies the file to its own path. Inside
 * buildInto() the order matters: scenarios refer to models, destinations and surfaces by id, so
 * those are created first, and results come after the scenario settings are pushed. ViewerIds
 * carries the ids between the helpers, each of which reads fields that earlier steps must have
 * set.
 */
#include "ViewerFixture.h"

#include "testsupport/fixtures/EngineRun.h"

#include <filesystem>
#include <memory>

namespace fixtures {

namespace {

using namespace oldb;
using oldb::testing::doubleField;

// Members initialise in declaration order, so dir must stay above path, whose initialiser uses it.
// The ids stay 0 until master() fills them.
struct Master {
    oldb::testing::TempDir dir;
    std::string path = dir.file("viewer-master.h5");
    ViewerIds ids;
};

std::shared_ptr<IVariable> intField(const std::string& name, std::vector<int32_t> values)
{
    VariableInfo info;
    info.name = name;
    info.type = VariableType::OTHER;
    info.dataType = DataType::INT;
    info.unit = VariableUnit::UNDEFINED;
    return createDetachedVariable(info, {createColumn(std::move(values))});
}

// Fits only a surface over the Pit's 6 x 5 columns, as the loop bounds are fixed. The elevation is
// a plain function pointer, so a lambda passed here can't capture.
Id surface(const P& project, Id model, const std::string& name, double (*elevation)(int, int))
{
    std::vector<double> values;
    // Column i runs fastest, as in cell(): column (2, 1) lands at 2 + 6 * 1 = 8, where "Tilted"
    // has 130 - 4 - 1 = 125.
    for (int j = 0; j < ViewerFixture::NY; ++j)
        for (int i = 0; i < ViewerFixture::NX; ++i)
            values.push_back(elevation(i, j));
    return createSurface(project, model, createDetachedSurface(name, createColumn(values)));
}

// Needs ids.pit, ids.plant and ids.dump to be set already. The scenario has no periods yet;
// callers add them and push again.
Id scenario(const P& project, const ViewerIds& ids, Id tree, const std::string& name)
{
    const Id id = createScenario(project, tree, name);
    auto s = project->getTree(tree)->getScenario(id);
    s->attachModel(ids.pit);
    s->attachDestination(ids.plant);
    s->attachDestination(ids.dump);
    s->push();
    return id;
}

/// Two ranges: periods 1 and 2, then 3 onward; returns their starts.
std::vector<Period> twoRanges(IScenario& s)
{
    s.createPeriod(PeriodSettings(2, 1.0, ""));
    s.createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
    return s.getPeriodFroms();
}

// Passing UNDEFINED_ID leaves that side without a surface. The caller pushes the scenario
// afterwards.
void mining(IScenario& s, Period from, Id model, Id force, Id restrict)
{
    OperationalConstraintSettings settings;
    settings.forceMiningId = force;
    settings.restrictMiningId = restrict;
    s.setOperationalConstraintSettings(PeriodOperationalKey{from, model}, settings);
}

void runBeta(const P& project, const ViewerIds& ids)
{
    auto s = project->getTree(ids.plans)->getScenario(ids.beta);
    const Period first = s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
    // Counts all 120 cells, also the 10 without a block: 120 * 2500 = 300000 t. The plant's figure
    // is a sixth of that, 50000 t, while the 40 blocks that pay there weigh 100000 t.
    const double pitTonnes = double(ViewerFixture::kCells) * ViewerFixture::kBlockTonnes;
    s->setProduction({first, RouteType::DESTINATION, ids.plant}, pitTonnes / 6.0);
    s->setProduction({first, RouteType::DESTINATION, ids.dump}, pitTonnes);
    s->setEconomicId({first, ids.plant, ids.pit}, ids.plantValue);
    s->setEconomicId({first, ids.dump, ids.pit}, ids.dumpValue);
    s->setRecoverySettings({ids.plant, ids.pit, ids.grade}, RecoverySettings(0.9));
    s->setConfigurationSettings(ids.pit, ConfigurationSettings(2.5, 0, 45.0, 0));
    s->setEconomicSettings(EconomicSettings(0.08, 0.0, 0.0, 1.0));
    // Changes a copy of the current settings, so the other values go back as they were.
    ScenarioSettings settings = s->getSettings();
    settings.timeLimit = 10;  // only a cap: the work limit ends the run
    s->setSettings(settings);
    s->push();
    project->push();
    // Named locals, so both variables stay set until runEngine() has returned.
    oldb::testing::ScopedEnv seed("OPTCORE_SEED", "7");
    oldb::testing::ScopedEnv work("OPTCORE_WORK_LIMIT", "200000");
    fixtures::runEngine(project, ids.plans, ids.beta, "viewer fixture");
}

void writeAlphaResult(const P& project, const ViewerIds& ids)
{
    createResult(project, ScenarioKey{ids.plans, ids.alpha}, 2);
    auto s = project->getTree(ids.plans)->getScenario(ids.alpha);
    auto result = s->getResult();
    // One entry per cell, including cells without a block. Whatever the loop skips keeps these
    // defaults: not mined, period 0, destination dump.
    std::vector<int32_t> mined(ViewerFixture::kCells, 0), period(ViewerFixture::kCells, 0),
        destination(ViewerFixture::kCells, int32_t(ids.dump)), processed(ViewerFixture::kCells, 0);
    for (int k = 0; k < ViewerFixture::NZ; ++k)
        for (int j = 0; j < ViewerFixture::NY; ++j)
            for (int i = 0; i < ViewerFixture::NX; ++i) {
                const int p = ViewerFixture::alphaPeriodOf(i, j, k);
                if (!ViewerFixture::hasBlock(i, j, k) || p == 0)
                    continue;
                // Cell (1, 2, 3) is 1 + 6 * (2 + 5 * 3) = 103: period 1, plant, processed in 1.
                // Cell (3, 0, 2) is 63: period 2, dump, processed 0.
                const size_t c = ViewerFixture::cell(i, j, k);
                mined[c] = 1;
                period[c] = p;
                // The same split as PLANT_VALUE in buildInto(); change both together.
                const bool ore = i < 2;
                destination[c] = int32_t(ore ? ids.plant : ids.dump);
                processed[c] = ore ? p : 0;
            }
    // The result only gives the variable's id; the column itself is pushed through the Pit model.
    const auto push = [&](ResultVariableType type, std::vector<int32_t> values) {
        const Id field = result->getVariableId(ResultVariableKey{ids.pit, type});
        project->getModel(ids.pit)->getVariable(field)->pushColumn(0, createColumn(std::move(values)));
    };
    push(ResultVariableType::MINED_BLOCK, mined);
    push(ResultVariableType::PERIOD_MINED, period);
    push(ResultVariableType::DESTINATION, destination);
    push(ResultVariableType::PERIOD_PROCESSED, processed);
}

ViewerIds buildInto(const std::string& path)
{
    ViewerIds ids;
    auto project = createProject(path, "Viewer Project");
    using F = ViewerFixture;
    ids.pit = createModel(project, "Pit",
                          createGrid(GridInfo(F::kAzimuth, {F::kSize, F::kSize, F::kSize},
                                              {F::kOrigin[0], F::kOrigin[1], F::kOrigin[2]},
                                              {size_t(F::NX), size_t(F::NY), size_t(F::NZ)})));
    // These lists have a row per existing block, 110 rather than 120, unlike the per-cell result
    // columns. They must grow together so that row n means the same block in each.
    std::vector<double> xs, ys, zs, index, grade, empty, pv, dv;
    std::vector<int32_t> rock;
    for (int k = 0; k < F::NZ; ++k)
        for (int j = 0; j < F::NY; ++j)
            for (int i = 0; i < F::NX; ++i) {
                if (!F::hasBlock(i, j, k))
                    continue;
                double x = 0, y = 0;
                // The half steps give block centres. Block (0, 0) has local point (5, 5), which
                // turns into about (1006.83, 2001.83).
                F::toWorld(F::kSize * (i + 0.5), F::kSize * (j + 0.5), x, y);
                xs.push_back(x);
                ys.push_back(y);
                zs.push_back(F::kOrigin[2] + F::kSize * (k + 0.5));
                index.push_back(double(F::cell(i, j, k)));
                rock.push_back(F::rockOf(i, j, k));
                grade.push_back(F::gradeOf(k));
                // NaN stands for a missing value, and pushing it keeps this list as long as the
                // others.
                empty.push_back(std::nan(""));
                // The west columns pay at the plant.
                pv.push_back(F::kBlockTonnes * (i < 2 ? 8.0 : -4.0));
                dv.push_back(-F::kBlockTonnes * 1.0);
            }
    const Vector3v coords{doubleField("X", VariableType::X, xs), doubleField("Y", VariableType::Y, ys),
                          doubleField("Z", VariableType::Z, zs)};
    const auto fields = createVariables(
        project, ids.pit, coords,
        {doubleField("INDEX", VariableType::OTHER, index), intField("ROCK", rock),
         doubleField("GRADE", VariableType::AVERAGE, grade), doubleField("EMPTY", VariableType::OTHER, empty),
         doubleField("PLANT_VALUE", VariableType::ECONOMIC, pv),
         doubleField("DUMP_VALUE", VariableType::ECONOMIC, dv)});
    // Ids are taken by position in the list above, so a field inserted there shifts the ones after
    // it.
    ids.index = fields.at(0);
    ids.rock = fields.at(1);
    ids.grade = fields.at(2);
    ids.empty = fields.at(3);
    ids.plantValue = fields.at(4);
    ids.dumpValue = fields.at(5);

    ids.tilted = surface(project, ids.pit, "Tilted", &F::tiltedAt);
    ids.floor = surface(project, ids.pit, "Floor", [](int, int) { return 105.0; });
    ids.gone = surface(project, ids.pit, "Gone", [](int, int) { return 120.0; });

    ids.second = createModel(project, "Second", createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 2, 1})));
    ids.g = createVariables(project, ids.second,
                            {doubleField("X", VariableType::X, {5, 15, 5, 15}),
                             doubleField("Y", VariableType::Y, {5, 5, 15, 15}),
                             doubleField("Z", VariableType::Z, {5, 5, 5, 5})},
                            {doubleField("G", VariableType::AVERAGE, {1, 2, 3, 4})})
                .at(0);

    ids.plant = createDestination(project, "Plant", DestinationType::PROCESS);
    ids.dump = createDestination(project, "Dump", DestinationType::DUMP);
    ids.plans = createTree(project, "Plans");
    ids.drafts = createTree(project, "Drafts");
    ids.beta = scenario(project, ids, ids.plans, "beta");
    ids.alpha2 = scenario(project, ids, ids.plans, "alpha2");
    ids.alpha = scenario(project, ids, ids.plans, "Alpha");
    ids.draft = scenario(project, ids, ids.plans, "Draft");
    ids.sketch = scenario(project, ids, ids.drafts, "Sketch");
    ids.secondTop = createSurface(project, ids.second,
                                  createDetachedSurface("SecondTop", createColumn(std::vector<double>{9, 9, 9, 9})));
    {
        // Built by hand because scenario() would attach the Pit and the dump.
        const Id id = createScenario(project, ids.plans, "gamma");
        auto s = project->getTree(ids.plans)->getScenario(id);
        s->attachModel(ids.second);
        s->attachDestination(ids.plant);
        const Period from = s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
        mining(*s, from, ids.second, ids.secondTop, UNDEFINED_ID);
        s->push();
        ids.gamma = id;
    }

    {
        auto s = project->getTree(ids.plans)->getScenario(ids.alpha2);
        const auto starts = twoRanges(*s);
        mining(*s, starts.at(0), ids.pit, ids.tilted, UNDEFINED_ID);
        // "Gone" must still exist here; it is erased only at the end.
        mining(*s, starts.at(1), ids.pit, UNDEFINED_ID, ids.gone);
        s->push();
    }
    {
        auto s = project->getTree(ids.plans)->getScenario(ids.alpha);
        const auto starts = twoRanges(*s);
        for (Period from : starts)
            mining(*s, from, ids.pit, ids.tilted, ids.floor);
        s->push();
    }
    // Gets a single open range without surfaces or a result.
    for (Id id : {ids.draft}) {
        auto s = project->getTree(ids.plans)->getScenario(id);
        s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
        s->push();
    }
    project->push();
    writeAlphaResult(project, ids);
    runBeta(project, ids);
    // alpha2's second range still names it: a stale id the model no longer has.
    eraseSurface(project, ModelSurfaceKey{ids.pit, ids.gone});
    project->push();
    return ids;
}

const Master& master()
{
    static Master built;
    // A static initialiser runs once, even with several threads calling. If buildInto() throws,
    // the next call tries again with the same path.
    static const bool once = (built.ids = buildInto(built.path), true);
    (void)once;
    return built;
}

}  // namespace

ViewerFixture::ViewerFixture()
{
    const Master& m = master();
    // Assigns only the ViewerIds base, leaving this fixture's own dir and path alone. The ids hold
    // for the copied file too.
    static_cast<ViewerIds&>(*this) = m.ids;
    std::filesystem::copy_file(m.path, path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace fixtures

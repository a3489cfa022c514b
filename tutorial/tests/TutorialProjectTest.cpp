#include "tutorial/TutorialDeposit.h"
#include "tutorial/TutorialProject.h"

#include "oldb/oldb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>

using namespace oldb;

namespace {

/// Everything a planner sees in a project, as text; columns by a hash of their values.
std::string describe(P p)
{
    std::ostringstream o;
    o.precision(17);
    o << "project " << p->getSettings().name << "\n";
    auto hashOf = [](IColumn& c) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](const void* d, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(d)[i]) * 1099511628211ull;
        };
        ColumnInfo ci = c.getInfo();
        if (ci.dataType == DataType::STRING) {
            auto* s = static_cast<const std::string*>(c.getRawData());
            for (size_t i = 0; i < ci.size; ++i) mix(s[i].data(), s[i].size() + 1);
        } else {
            mix(c.getRawData(), ci.size * (ci.dataType == DataType::INT ? 4 : 8));
        }
        return h;
    };
    for (Id mid : p->getModelIds()) {
        auto m = p->getModel(mid);
        GridInfo g = m->getGrid()->getInfo();
        o << "model " << mid << " " << m->getInfo().name << " grid " << g.azimuth << " " << g.spacings.x << " "
          << g.spacings.y << " " << g.spacings.z << " " << g.origins.x << " " << g.origins.y << " " << g.origins.z << " "
          << g.sizes.x << " " << g.sizes.y << " " << g.sizes.z << "\n";
        ConfigurationSettings c = p->getConfigurationSettings(mid);
        o << " configuration " << c.densityValue << " " << c.densityVariableId << " " << c.slopeValue << " "
          << c.slopeVariableId << "\n";
        for (Id vid : m->getVariableIds()) {
            auto v = m->getVariable(vid);
            VariableInfo i = v->getInfo();
            o << " field " << i.id << " " << i.name << " " << int(i.unit) << " " << int(i.type) << " " << int(i.source) << " "
              << int(i.dataType) << " " << i.nColumns << " " << i.nBlocks << " " << i.expression;
            for (size_t k = 0; k < i.nColumns; ++k) o << " " << hashOf(*v->readColumn(k));
            o << "\n";
        }
    }
    for (Id did : p->getDestinationIds()) {
        DestinationInfo d = p->getDestination(did)->getInfo();
        o << "destination " << d.id << " " << d.name << " " << int(d.type) << "\n";
    }
    for (Id tid : p->getTreeIds()) {
        auto t = p->getTree(tid);
        o << "tree " << tid << " " << t->getInfo().name << "\n";
        for (Id sid : t->getScenarioIds()) {
            auto s = t->getScenario(sid);
            ScenarioSettings ss = s->getSettings();
            o << " scenario " << sid << " " << ss.name << " | " << ss.description << " | " << ss.timeLimit << "\n";
            for (Id mid : s->getModelIds()) o << "  model " << mid << "\n";
            for (Id did : s->getDestinationIds()) {
                o << "  destination " << did << " stock " << s->getStockPileSettings(did).stockLimit << "\n";
                for (Id mid : s->getModelIds())
                    for (Id vid : s->getVariableIds(mid)) {
                        RecoverySettings r = s->getRecoverySettings({did, mid, vid});
                        if (r.value >= 0 || r.variableId) o << "   recovery " << vid << " " << r.value << " " << r.variableId << "\n";
                    }
            }
            for (Id gid : s->getGroupIds()) {
                o << "  group " << gid << " " << s->getGroupSettings(gid).name;
                for (Id did : s->getGroupDestinationIds(gid)) o << " " << did;
                o << "\n";
            }
            for (Period from : s->getPeriodFroms()) {
                PeriodSettings ps = s->getPeriodSettings(from);
                o << "  period " << from << " to " << ps.to << " " << ps.timeframe << " " << ps.description << "\n";
                for (Id did : s->getDestinationIds()) {
                    o << "   production " << did << " " << s->getProduction({from, RouteType::DESTINATION, did}) << "\n";
                    for (Id mid : s->getModelIds()) o << "   economic " << did << " " << s->getEconomicId({from, did, mid}) << "\n";
                }
                for (Id gid : s->getGroupIds())
                    o << "   group production " << gid << " " << s->getProduction({from, RouteType::GROUP, gid}) << "\n";
            }
            for (Id mid : s->getModelIds()) {
                ConfigurationSettings c = s->getConfigurationSettings(mid);
                o << "  configuration " << c.densityValue << " " << c.densityVariableId << " " << c.slopeValue << " "
                  << c.slopeVariableId << "\n";
            }
            EconomicSettings e = s->getEconomicSettings();
            o << "  economics " << e.discountRate << " " << e.discountFromZero << " " << e.rehandlingStock << " "
              << e.miningCost << "\n";
        }
    }
    return o.str();
}

std::string freshFolder(const std::string& name)
{
    std::string f = ::testing::TempDir() + "/" + name;
    std::filesystem::remove_all(f);
    return f;
}

Id fieldId(IModel& m, const std::string& name)
{
    for (Id id : m.getVariableIds())
        if (m.getVariable(id)->getInfo().name == name) return id;
    return 0;
}

/// Row order of a parsed model sorted by (z, y, x).
std::vector<size_t> cellOrder(const std::vector<std::shared_ptr<IVariable>>& vars)
{
    auto col = [&](const char* n) {
        for (auto& v : vars)
            if (v->getInfo().name == n) return static_cast<const double*>(v->readColumn(0)->getRawData());
        return static_cast<const double*>(nullptr);
    };
    const double *x = col("X"), *y = col("Y"), *z = col("Z");
    std::vector<size_t> order(vars.front()->getInfo().nBlocks);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(z[a], y[a], x[a]) < std::tie(z[b], y[b], x[b]);
    });
    return order;
}

}  // namespace

TEST(TutorialProject, HasTwoReadyScenariosThatDifferInPlantCapacity)
{
    std::string csv = tutorial::writeTutorialCsv(freshFolder("tp_csv"));
    std::string path = tutorial::writeTutorialProject(csv, freshFolder("tp_a"));
    EXPECT_EQ(std::filesystem::path(path).filename(), "Rivazu_Strategy_Optimization.h5");
    auto p = readProject(path);
    EXPECT_EQ(readProjectName(path), "Rivazu_Strategy_Optimization");
    ASSERT_EQ(listModels(p).size(), 1u);
    auto model = p->getModel(listModels(p)[0].first);
    EXPECT_EQ(model->getVariable(fieldId(*model, "AU"))->getInfo().unit, VariableUnit::PPM);
    auto destinations = listDestinations(p);
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_EQ(p->getDestination(destinations[0].first)->getInfo().type, DestinationType::PROCESS);
    EXPECT_EQ(p->getDestination(destinations[1].first)->getInfo().type, DestinationType::DUMP);
    Id plant = destinations[0].first;

    auto trees = listTrees(p);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].second, "Decision Tree");
    auto scenarios = listScenarios(p, trees[0].first);
    ASSERT_EQ(scenarios.size(), 2u);
    std::vector<double> capacities;
    for (auto& [sid, name] : scenarios) {
        auto s = p->getTree(trees[0].first)->getScenario(sid);
        ScenarioValidation v = s->validate();
        EXPECT_EQ(v.status, ScenarioStatus::CAN_RUN) << name << ": " << (v.errors.empty() ? "" : v.errors.front());
        auto froms = s->getPeriodFroms();
        ASSERT_EQ(froms.size(), 1u);
        EXPECT_EQ(s->getPeriodSettings(froms[0]).to, UNDEFINED_PERIOD);
        EXPECT_EQ(s->getPeriodSettings(froms[0]).timeframe, 1.0);
        EXPECT_EQ(s->getEconomicSettings().discountRate, 0.08);
        ConfigurationSettings c = s->getConfigurationSettings(model->getInfo().id);
        EXPECT_EQ(c.densityVariableId, fieldId(*model, "DENSITY"));
        EXPECT_EQ(c.slopeVariableId, fieldId(*model, "SLOPE"));
        EXPECT_EQ(s->getRecoverySettings({plant, model->getInfo().id, fieldId(*model, "CU")}).value, 0.88);
        EXPECT_EQ(s->getRecoverySettings({plant, model->getInfo().id, fieldId(*model, "AU")}).value, 0.70);
        ASSERT_EQ(s->getGroupIds().size(), 1u);
        EXPECT_EQ(s->getGroupSettings(s->getGroupIds()[0]).name, "Total");
        EXPECT_EQ(s->getGroupDestinationIds(s->getGroupIds()[0]).size(), 2u);
        capacities.push_back(s->getProduction({froms[0], RouteType::DESTINATION, plant}));
    }
    EXPECT_EQ(capacities, (std::vector<double>{10e6, 15e6}));

    // A second run gives the same records.
    std::string again = tutorial::writeTutorialProject(csv, freshFolder("tp_b"));
    EXPECT_EQ(describe(p), describe(readProject(again)));

#ifdef OL_TUTORIAL_PROJECT
    // The project made at build time is the same as well.
    EXPECT_EQ(describe(p), describe(readProject(OL_TUTORIAL_PROJECT)));
#endif
}

TEST(TutorialProject, CsvRoundTripsThroughTheProjectValueForValue)
{
    std::string csv = tutorial::writeTutorialCsv(freshFolder("tr_csv"));
    std::string path = tutorial::writeTutorialProject(csv, freshFolder("tr_project"));
    auto p = readProject(path);
    std::string out = freshFolder("tr_out") + "/export.csv";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    exportModelToCsv(p, p->getModelIds().front(), out, ModelCsvExportSettings(true));

    auto original = parseCsvVariables(csv);
    auto exported = parseCsvVariables(out);
    ASSERT_EQ(original.size(), exported.size());
    auto oa = cellOrder(original), ob = cellOrder(exported);
    ASSERT_EQ(oa.size(), ob.size());
    for (size_t f = 0; f < original.size(); ++f) {
        VariableInfo a = original[f]->getInfo(), b = exported[f]->getInfo();
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        ASSERT_EQ(a.dataType, b.dataType) << a.name;
        auto ca = original[f]->readColumn(0), cb = exported[f]->readColumn(0);
        size_t differ = 0;
        for (size_t i = 0; i < oa.size(); ++i) {
            Data x = ca->getData(oa[i]), y = cb->getData(ob[i]);
            if (x != y && !(a.dataType == DataType::DOUBLE && std::isnan(std::get<double>(x)) && std::isnan(std::get<double>(y))))
                ++differ;
        }
        EXPECT_EQ(differ, 0u) << a.name;
    }
}

#include "optcore/bridge/ScenarioReader.h"

#include "optcore/SlopePrecedence.h"
#include "optcore/UltimatePit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace optcore::bridge {

namespace {

using namespace oldb;

[[noreturn]] void fail(const std::string& text) { throw BridgeError(-1, text); }

std::string num(double x)
{
    std::ostringstream s;
    s << x;
    return s.str();
}

std::string rangeName(size_t r) { return "period range " + std::to_string(r + 1); }

// One column of a field as doubles (INT and DOUBLE fields).
struct Values {
    std::shared_ptr<IColumn> column;
    const void* data = nullptr;
    bool isInt = false;
    size_t size = 0;
    double at(size_t i) const
    {
        if (i >= size) return std::nan("");
        return isInt ? double(static_cast<const int32_t*>(data)[i]) : static_cast<const double*>(data)[i];
    }
};

Values readValues(const std::shared_ptr<IModel>& model, Id fieldId, const std::string& role)
{
    if (!model->hasVariable(fieldId)) fail("The " + role + " field " + std::to_string(fieldId) + " does not exist");
    auto v = model->getVariable(fieldId);
    VariableInfo info = v->getInfo();
    if (info.nColumns == 0) fail("The " + role + " field '" + info.name + "' holds no values");
    if (info.dataType == DataType::STRING) fail("The " + role + " field '" + info.name + "' holds texts, not numbers");
    Values out;
    out.column = v->readColumn(0);
    out.isInt = info.dataType == DataType::INT;
    out.size = out.column->getInfo().size;
    out.data = out.column->getRawData();
    return out;
}

std::string fieldName(const std::shared_ptr<IModel>& model, Id id)
{
    return model->hasVariable(id) ? model->getVariable(id)->getSettings().name : std::to_string(id);
}

}  // namespace

ScenarioSetup ScenarioReader::readSetup(std::shared_ptr<IProject> project, const ScenarioKey& key, int mode)
{
    if (!project) fail("No project given");
    if (mode < -1 || mode > 2) fail("Unknown run mode " + std::to_string(mode));
    ScenarioSetup s;
    s.key = key;
    s.mode = mode == -1 ? 2 : mode;
    if (!project->hasTree(key.treeId)) fail("Decision tree " + std::to_string(key.treeId) + " does not exist");
    auto tree = project->getTree(key.treeId);
    if (!tree->hasScenario(key.scenarioId))
        fail("Scenario " + std::to_string(key.scenarioId) + " does not exist in tree " + std::to_string(key.treeId));
    auto sc = tree->getScenario(key.scenarioId);
    s.scenarioName = sc->getSettings().name;
    const std::string where = " of scenario '" + s.scenarioName + "'";

    std::vector<Id> models = sc->getModelIds();
    if (models.empty()) fail("No block model is attached" + where);
    s.modelId = models.front();
    auto model = project->getModel(s.modelId);
    s.modelName = model->getSettings().name;
    for (size_t i = 1; i < models.size(); ++i)
        s.warnings.push_back("Only the first block model '" + s.modelName + "' is optimised; model '" +
                             project->getModel(models[i])->getSettings().name + "' is left out of the run");
    s.grid = model->getGrid()->getInfo();
    if (s.grid.sizes.x == 0 || s.grid.sizes.y == 0 || s.grid.sizes.z == 0) fail("The grid of model '" + s.modelName + "' is empty");
    if (!(s.grid.spacings.x > 0 && s.grid.spacings.y > 0 && s.grid.spacings.z > 0))
        fail("The block sizes of model '" + s.modelName + "' are not positive");
    if (s.grid.sizes.x * s.grid.sizes.y * s.grid.sizes.z >= size_t(1) << 31)
        fail("Model '" + s.modelName + "' has more cells than the engine can address");

    // Destinations and groups.
    s.destinationIds = sc->getDestinationIds();
    if (s.destinationIds.empty()) fail("No destination is attached" + where);
    if (s.destinationIds.size() > 1000) fail("Too many destinations" + where);
    bool anyProcess = false;
    for (Id d : s.destinationIds) {
        DestinationInfo info = project->getDestination(d)->getInfo();
        s.destinationNames.push_back(info.name);
        s.isProcess.push_back(info.type == DestinationType::PROCESS);
        anyProcess = anyProcess || info.type == DestinationType::PROCESS;
    }
    if (!anyProcess) fail("No process destination is attached" + where);
    for (Id g : sc->getGroupIds()) {
        s.groupIds.push_back(g);
        s.groupNames.push_back(sc->getGroupSettings(g).name);
        std::vector<int> members;
        for (Id d : sc->getGroupDestinationIds(g)) {
            auto it = std::find(s.destinationIds.begin(), s.destinationIds.end(), d);
            if (it != s.destinationIds.end()) members.push_back(int(it - s.destinationIds.begin()));
        }
        s.groupMembers.push_back(members);
    }

    // Density and slope set-up.
    s.configuration = sc->getConfigurationSettings(s.modelId);
    const auto& cfg = s.configuration;
    if (cfg.densityVariableId != UNDEFINED_ID) {
        if (!model->hasVariable(cfg.densityVariableId))
            fail("The density field " + std::to_string(cfg.densityVariableId) + " of model '" + s.modelName + "' does not exist");
    } else if (!(cfg.densityValue > 0) || !std::isfinite(cfg.densityValue)) {
        fail("The density " + num(cfg.densityValue) + " of model '" + s.modelName + "' is not a positive number");
    }
    if (cfg.slopeVariableId != UNDEFINED_ID) {
        if (!model->hasVariable(cfg.slopeVariableId))
            fail("The slope field " + std::to_string(cfg.slopeVariableId) + " of model '" + s.modelName + "' does not exist");
    } else if (!(cfg.slopeValue > 0 && cfg.slopeValue <= 90)) {
        fail("The slope angle " + num(cfg.slopeValue) + " of model '" + s.modelName + "' is outside (0, 90] degrees");
    }

    // Economics.
    s.economics = sc->getEconomicSettings();
    double& rate = s.economics.discountRate;
    if (std::isnan(rate) || rate == UNLIMITED_VALUE) fail("The discount rate" + where + " is not a number");
    if (rate == UNDEFINED_VALUE) {
        s.warnings.push_back("Correction applied: the discount rate" + where + " is not set; 0 % is used");
        rate = 0.0;
    }
    if (rate < 0) fail("The discount rate " + num(rate) + where + " is negative");
    if (s.economics.rehandlingStock != 0 || s.economics.miningCost != 0)
        s.warnings.push_back("Stockpiles are not modelled: every block is processed in the period it is mined, so the "
                             "rehandling and stockpile mining costs are not applied");
    for (size_t d = 0; d < s.destinationIds.size(); ++d)
        if (s.isProcess[d]) {
            double limit = sc->getStockPileSettings(s.destinationIds[d]).stockLimit;
            if (limit > 0 && !std::isnan(limit) && (s.economics.rehandlingStock != 0 || s.economics.miningCost != 0))
                s.warnings.push_back("Stockpile of destination '" + s.destinationNames[d] + "' is not used by the schedule");
        }

    // Period ranges.
    std::vector<Period> froms = sc->getPeriodFroms();
    if (froms.empty()) fail("No period range is defined" + where);
    const size_t D = s.destinationIds.size();
    for (size_t r = 0; r < froms.size(); ++r) {
        RangeSetup range;
        range.from = froms[r];
        PeriodSettings ps = sc->getPeriodSettings(froms[r]);
        range.to = ps.to;
        range.timeframe = ps.timeframe;
        if (!(ps.timeframe >= 0.0001) || !std::isfinite(ps.timeframe))
            fail("The timeframe " + num(ps.timeframe) + " of " + rangeName(r) + where + " is not a valid number of years");
        if (range.open() || ps.to == 2147483647u || ps.to == 0) {
            if (r + 1 != froms.size()) fail("Only the last period range may be open-ended (" + rangeName(r) + where + ")");
            range.to = UNDEFINED_PERIOD;
        } else if (ps.to < range.from) {
            fail("The end " + std::to_string(ps.to) + " of " + rangeName(r) + where + " lies before its start " +
                 std::to_string(range.from));
        }
        for (size_t d = 0; d < D; ++d) {
            Id e = sc->getEconomicId({range.from, s.destinationIds[d], s.modelId});
            if (e == UNDEFINED_ID)
                fail("No economic field is set for destination '" + s.destinationNames[d] + "' in " + rangeName(r) + where);
            if (!model->hasVariable(e))
                fail("The economic field " + std::to_string(e) + " of destination '" + s.destinationNames[d] + "' in " +
                     rangeName(r) + " does not exist");
            range.economicIds.push_back(e);
            double cap = sc->getProduction({range.from, RouteType::DESTINATION, s.destinationIds[d]});
            if (std::isnan(cap))
                fail("The production capacity of destination '" + s.destinationNames[d] + "' in " + rangeName(r) + " is not a number");
            if (cap == UNDEFINED_VALUE) {
                if (s.isProcess[d])
                    fail("The production capacity of process destination '" + s.destinationNames[d] + "' is not set in " +
                         rangeName(r) + where);
                cap = UNLIMITED_VALUE;
            }
            if (cap < 0)
                fail("The production capacity " + num(cap) + " of destination '" + s.destinationNames[d] + "' in " +
                     rangeName(r) + " is negative");
            range.capacity.push_back(cap);
        }
        for (size_t g = 0; g < s.groupIds.size(); ++g) {
            double cap = sc->getProduction({range.from, RouteType::GROUP, s.groupIds[g]});
            if (std::isnan(cap))
                fail("The production capacity of group '" + s.groupNames[g] + "' in " + rangeName(r) + " is not a number");
            if (std::isinf(cap)) cap = UNLIMITED_VALUE;
            if (cap < 0)
                fail("The production capacity " + num(cap) + " of group '" + s.groupNames[g] + "' in " + rangeName(r) +
                     " is negative");
            range.groupCapacity.push_back(cap);
        }
        double total = sc->getProduction({range.from, RouteType::NONE, UNDEFINED_ID});
        if (std::isnan(total)) fail("The total mining capacity in " + rangeName(r) + " is not a number");
        range.totalCapacity = std::isinf(total) ? UNLIMITED_VALUE : total;
        if (range.totalCapacity < 0) fail("The total mining capacity in " + rangeName(r) + " is negative");

        range.operational = sc->getOperationalConstraintSettings({range.from, s.modelId});
        const size_t columns = s.grid.sizes.x * s.grid.sizes.y;
        for (Id surface : {range.operational.restrictMiningId, range.operational.forceMiningId}) {
            if (surface == UNDEFINED_ID || surface == 0xFFFFFFFFu) continue;
            if (!model->hasSurface(surface))
                fail("The limit surface " + std::to_string(surface) + " of " + rangeName(r) + " is not a surface of model '" +
                     s.modelName + "'");
            SurfaceInfo info = model->getSurface(surface)->getInfo();
            if (info.size != columns)
                fail("The surface '" + info.name + "' of " + rangeName(r) + " has " + std::to_string(info.size) +
                     " elevations but the grid of model '" + s.modelName + "' has " + std::to_string(columns) + " columns");
        }
        if (range.operational.restrictMiningId == 0xFFFFFFFFu) range.operational.restrictMiningId = UNDEFINED_ID;
        if (range.operational.forceMiningId == 0xFFFFFFFFu) range.operational.forceMiningId = UNDEFINED_ID;
        double vr = range.operational.verticalAdvance;
        if (std::isnan(vr) || vr <= 0)
            fail("The vertical rate of advance " + num(vr) + " of " + rangeName(r) + " is not a positive number of metres");
        s.ranges.push_back(range);
    }
    // Nothing can be processed when every process has no room in any range.
    bool room = false;
    for (auto& range : s.ranges)
        for (size_t d = 0; d < D; ++d)
            if (s.isProcess[d] && range.capacity[d] > 0) room = true;
    if (!room) fail("Every process destination has a production capacity of 0 in every period range" + where);

    s.predefinedId = sc->getPredefinedDestinationsId(s.modelId);
    if (s.predefinedId != UNDEFINED_ID && !model->hasVariable(s.predefinedId))
        fail("The predefined destinations field " + std::to_string(s.predefinedId) + " does not exist");

    uint64_t limit = sc->getSettings().timeLimit;
    s.timeLimitSeconds = (limit == 0 || limit >= 0xFFFFFFFFull) ? 0.0 : double(limit);
    return s;
}

ScenarioProblem ScenarioReader::buildProblem(std::shared_ptr<IProject> project, ScenarioSetup& s,
                                             RunControl& control,
                                             const std::function<bool(const std::string&)>& askQuestion)
{
    ScenarioProblem out;
    auto sc = project->getTree(s.key.treeId)->getScenario(s.key.scenarioId);
    auto model = project->getModel(s.modelId);
    const size_t nx = s.grid.sizes.x, ny = s.grid.sizes.y, nz = s.grid.sizes.z;
    const size_t cells = nx * ny * nz;
    const double volume = s.grid.spacings.x * s.grid.spacings.y * s.grid.spacings.z;
    const int D = int(s.destinationIds.size());
    const bool plain = s.mode != 0;  // the super best case honours capacities only

    control.info("Reading the block model");
    // Blocks: the valid cells.
    {
        Values valid = readValues(model, IModel::IS_VALID_ID, "block validity");
        for (size_t i = 0; i < cells; ++i) {
            if ((i & 0xFFFF) == 0) control.poll();
            if (valid.at(i) == 1) out.cellOfBlock.push_back(std::int64_t(i));
        }
    }
    const BlockIndex n = BlockIndex(out.cellOfBlock.size());
    if (n == 0) fail("Model '" + s.modelName + "' has no blocks");
    Problem& p = out.problem;
    p.name = s.scenarioName;
    p.blockCount = n;
    p.destinationCount = D;
    control.progress(0.1);

    // Tonnage.
    p.tonnage.resize(n);
    {
        const auto& cfg = s.configuration;
        long long corrected = 0;
        Values density;
        if (cfg.densityVariableId != UNDEFINED_ID) density = readValues(model, cfg.densityVariableId, "density");
        const bool fallback = cfg.densityValue > 0 && std::isfinite(cfg.densityValue);
        for (BlockIndex b = 0; b < n; ++b) {
            double rho = cfg.densityValue;
            if (density.data) {
                rho = density.at(out.cellOfBlock[b]);
                if (!(rho > 0) || !std::isfinite(rho)) {
                    if (!fallback)
                        fail("Block " + std::to_string(out.cellOfBlock[b]) + " has the density " + num(rho) + " in field '" +
                             fieldName(model, cfg.densityVariableId) + "' and the model has no valid default density");
                    rho = cfg.densityValue;
                    ++corrected;
                }
            }
            p.tonnage[b] = rho * volume;
        }
        if (corrected)
            out.warnings.push_back("Correction applied: " + std::to_string(corrected) + " blocks without a positive density in field '" +
                                   fieldName(model, cfg.densityVariableId) + "' use the default density " + num(cfg.densityValue));
    }
    control.poll();

    // Slopes and precedence.
    {
        const auto& cfg = s.configuration;
        std::vector<double> slopes;
        if (cfg.slopeVariableId == UNDEFINED_ID) {
            slopes.assign(1, cfg.slopeValue);
        } else {
            Values field = readValues(model, cfg.slopeVariableId, "slope");
            const bool fallback = cfg.slopeValue > 0 && cfg.slopeValue <= 90;
            long long corrected = 0;
            slopes.resize(n);
            for (BlockIndex b = 0; b < n; ++b) {
                double a = field.at(out.cellOfBlock[b]);
                if (!(a > 0 && a <= 90)) {
                    if (!fallback)
                        fail("Block " + std::to_string(out.cellOfBlock[b]) + " has the slope angle " + num(a) + " in field '" +
                             fieldName(model, cfg.slopeVariableId) + "', outside (0, 90] degrees");
                    a = cfg.slopeValue;
                    ++corrected;
                }
                slopes[b] = a;
            }
            if (corrected)
                out.warnings.push_back("Correction applied: " + std::to_string(corrected) +
                                       " blocks with a slope angle outside (0, 90] degrees in field '" +
                                       fieldName(model, cfg.slopeVariableId) + "' use the default slope " + num(cfg.slopeValue));
        }
        BlockGrid grid;
        grid.nx = int(nx);
        grid.ny = int(ny);
        grid.nz = int(nz);
        grid.dx = s.grid.spacings.x;
        grid.dy = s.grid.spacings.y;
        grid.dz = s.grid.spacings.z;
        control.info("Generating the slope precedence");
        p.precedence = std::make_shared<SlopePrecedence>(grid, out.cellOfBlock, slopes);
    }
    control.progress(0.2);

    // Predefined destinations: 1-based index into the scenario's destinations, 0 free.
    if (s.predefinedId != UNDEFINED_ID) {
        Values field = readValues(model, s.predefinedId, "predefined destinations");
        p.fixedDestination.assign(n, -1);
        long long outside = 0;
        for (BlockIndex b = 0; b < n; ++b) {
            double v = field.at(out.cellOfBlock[b]);
            if (v >= 1 && v <= D && v == std::floor(v))
                p.fixedDestination[b] = DestinationIndex(v - 1);
            else if (!(v == 0) && !std::isnan(v))
                ++outside;
        }
        if (outside)
            out.warnings.push_back("Correction applied: " + std::to_string(outside) + " blocks of field '" +
                                   fieldName(model, s.predefinedId) + "' name no destination of the scenario (1 to " +
                                   std::to_string(D) + ") and are left free");
    }

    // Base values of every distinct economic set-up.
    control.info("Reading the economic values");
    std::vector<std::vector<Id>> setups;
    std::vector<int> setupOfRange;
    for (auto& r : s.ranges) {
        auto it = std::find(setups.begin(), setups.end(), r.economicIds);
        setupOfRange.push_back(int(it - setups.begin()));
        if (it == setups.end()) setups.push_back(r.economicIds);
    }
    std::vector<std::vector<double>> base(setups.size());
    double prohibitive = 1.0;
    {
        std::map<Id, long long> missing;
        std::vector<double> largest(n, 0.0);  // largest |value| of each block
        for (size_t k = 0; k < setups.size(); ++k) {
            base[k].assign(size_t(n) * D, 0.0);
            for (int d = 0; d < D; ++d) {
                Values field = readValues(model, setups[k][d], "economic");
                for (BlockIndex b = 0; b < n; ++b) {
                    if ((b & 0xFFFF) == 0) control.poll();
                    double v = field.at(out.cellOfBlock[b]);
                    if (!std::isfinite(v)) {
                        ++missing[setups[k][d]];
                        v = std::nan("");  // marked; replaced once the prohibitive value is known
                    } else {
                        largest[b] = std::max(largest[b], std::fabs(v));
                    }
                    base[k][size_t(b) * D + d] = v;
                }
            }
        }
        // Larger than any gain or loss a schedule can make with all other blocks.
        for (double v : largest) prohibitive += v;
        for (auto& values : base)
            for (double& v : values)
                if (std::isnan(v)) v = -prohibitive;
        for (auto& [field, count] : missing)
            out.warnings.push_back("Correction applied: " + std::to_string(count) + " blocks without a value in economic field '" +
                                   fieldName(model, field) + "' are not sent to that destination");
    }
    control.progress(0.3);

    // Number of periods.
    int explicitPeriods = 0;
    for (auto& r : s.ranges)
        if (!r.open()) explicitPeriods += int(r.to - r.from + 1);
    int periods = explicitPeriods;
    if (explicitPeriods > MAX_PERIODS)
        throw BridgeError(-5, "The period ranges hold " + std::to_string(explicitPeriods) + " periods, more than the engine's limit of " +
                                  std::to_string(MAX_PERIODS));
    const RangeSetup& last = s.ranges.back();
    if (last.open()) {
        control.info("Estimating the number of periods");
        // The pit of the open range's values, each block at its best destination.
        Problem pitProblem;
        pitProblem.blockCount = n;
        pitProblem.destinationCount = D;
        pitProblem.precedence = p.precedence;
        pitProblem.fixedDestination = p.fixedDestination;
        pitProblem.valueRanges.push_back(std::move(base[setupOfRange.back()]));
        PitResult pit = UltimatePit::solve(pitProblem, control);
        base[setupOfRange.back()] = std::move(pitProblem.valueRanges.front());
        if (pit.status != RunStatus::Ok) fail("The ultimate pit could not be computed: " + pit.message);
        const auto& values = base[setupOfRange.back()];
        std::vector<double> toDest(D, 0.0);
        double total = 0.0;
        for (BlockIndex b = 0; b < n; ++b) {
            if (!pit.pit[b]) continue;
            int best = -1;
            for (int d = 0; d < D; ++d)
                if (p.destinationAllowed(b, d) && (best < 0 || values[size_t(b) * D + d] > values[size_t(b) * D + best]))
                    best = d;
            if (best >= 0) toDest[best] += p.tonnage[b];
            total += p.tonnage[b];
        }
        // Periods the binding route needs beyond what the explicit ranges can take.
        auto need = [&](double tonnes, auto capacityOf) {
            double before = 0.0;
            for (size_t r = 0; r + 1 < s.ranges.size(); ++r) {
                double c = capacityOf(s.ranges[r]);
                if (std::isfinite(c)) before += c * double(s.ranges[r].to - s.ranges[r].from + 1);
                else return 1.0;
            }
            double c = capacityOf(last);
            if (!std::isfinite(c)) return 1.0;
            double rest = tonnes - before;
            if (rest <= 0) return 1.0;
            if (c <= 0) return 1.0;
            return std::ceil(1.1 * rest / c);
        };
        double open = 1.0;
        for (int d = 0; d < D; ++d)
            open = std::max(open, need(toDest[d], [d](const RangeSetup& r) { return r.capacity[d]; }));
        for (size_t g = 0; g < s.groupIds.size(); ++g) {
            double tonnes = 0.0;
            for (int d : s.groupMembers[g]) tonnes += toDest[d];
            open = std::max(open, need(tonnes, [g](const RangeSetup& r) { return r.groupCapacity[g]; }));
        }
        open = std::max(open, need(total, [](const RangeSetup& r) { return r.totalCapacity; }));
        if (open + explicitPeriods > MAX_PERIODS)
            throw BridgeError(-5, "The estimated number of periods (" + num(open + explicitPeriods) +
                                      ") is higher than the engine's limit of " + std::to_string(MAX_PERIODS));
        periods = explicitPeriods + int(open);
        out.periodsEstimated = true;
        if (periods > MAX_PERIODS / 2 && askQuestion &&
            !askQuestion("The open-ended period range needs about " + std::to_string(periods) +
                         " periods. Do you want to go on?"))
            throw BridgeError(-5, "The run was stopped: the estimated number of periods (" + std::to_string(periods) +
                                      ") was declined");
        out.warnings.push_back("The open-ended last period range was given " + std::to_string(periods - explicitPeriods) +
                               " periods, estimated from the ultimate pit's tonnage and the binding capacity");
    }
    p.periodCount = periods;
    const int T = periods;
    out.rangeOfPeriod.resize(T);
    out.periodYears.resize(T);
    for (size_t r = 0, t = 0; r < s.ranges.size(); ++r) {
        size_t count = s.ranges[r].open() ? size_t(T) - t : size_t(s.ranges[r].to - s.ranges[r].from + 1);
        for (size_t k = 0; k < count && t < size_t(T); ++k, ++t) {
            out.rangeOfPeriod[t] = int(r);
            out.periodYears[t] = s.ranges[r].timeframe;
        }
    }
    p.setDiscountByTimeframes(s.economics.discountRate, out.periodYears);
    control.progress(0.4);

    // Limits by period: restrict-mining surfaces and the vertical rate of advance forbid,
    // force-mining surfaces demand.
    std::vector<std::int64_t> topOfColumn;  // highest block's k per XY column, -1 none
    auto columnOf = [&](BlockIndex b) { return size_t(out.cellOfBlock[b] % std::int64_t(nx * ny)); };
    auto levelOf = [&](BlockIndex b) { return std::int64_t(out.cellOfBlock[b] / std::int64_t(nx * ny)); };
    auto centreZ = [&](BlockIndex b) { return s.grid.origins.z + (double(levelOf(b)) + 0.5) * s.grid.spacings.z; };
    bool limits = false;
    for (auto& r : s.ranges) {
        const auto& op = r.operational;
        bool used = op.restrictMiningId != UNDEFINED_ID || op.forceMiningId != UNDEFINED_ID ||
                    std::isfinite(op.verticalAdvance);
        bool geometric = op.miningWidth > 0 || op.miningLength > 0 || op.bottomWidth > 0;
        size_t ri = size_t(&r - &s.ranges[0]);
        if (!plain && (used || geometric)) {
            out.warnings.push_back("Correction applied: the super best case honours production capacities only; the "
                                   "geometric constraints and surface limits of " + rangeName(ri) + " are left out");
            continue;
        }
        limits = limits || used;
        if (op.miningWidth > 0)
            out.warnings.push_back("Correction applied: the minimum mining width of " + num(op.miningWidth) + " m in " +
                                   rangeName(ri) + " is not enforced; the schedule follows the block slopes only");
        if (op.miningLength > 0)
            out.warnings.push_back("Correction applied: the minimum mining length of " + num(op.miningLength) + " m in " +
                                   rangeName(ri) + " is not enforced; the schedule follows the block slopes only");
        if (op.bottomWidth > 0)
            out.warnings.push_back("Correction applied: the minimum bottom width of " + num(op.bottomWidth) + " m in " +
                                   rangeName(ri) + " is not enforced; the schedule follows the block slopes only");
    }
    if (limits) {
        out.forbidden.assign(size_t(n) * T, 0);
        topOfColumn.assign(nx * ny, -1);
        for (BlockIndex b = 0; b < n; ++b)
            topOfColumn[columnOf(b)] = std::max(topOfColumn[columnOf(b)], levelOf(b));
        std::vector<double> cumulativeAdvance(T, 0.0);
        bool advance = false;
        for (int t = 0; t < T; ++t) {
            double vr = s.ranges[out.rangeOfPeriod[t]].operational.verticalAdvance;
            advance = advance || std::isfinite(vr);
            cumulativeAdvance[t] = (t ? cumulativeAdvance[t - 1] : 0.0) + vr;
        }
        // Vertical advance: a block j benches below its column's top needs (j + 1) bench
        // heights of advance, summed from the first period.
        if (advance)
            for (BlockIndex b = 0; b < n; ++b) {
                double depth = double(topOfColumn[columnOf(b)] - levelOf(b) + 1) * s.grid.spacings.z;
                for (int t = 0; t < T && cumulativeAdvance[t] + 1e-9 < depth; ++t) out.forbidden[size_t(b) * T + t] = 1;
            }
        for (size_t r = 0; r < s.ranges.size(); ++r) {
            const auto& op = s.ranges[r].operational;
            int first = -1, lastPeriod = -1;
            for (int t = 0; t < T; ++t)
                if (out.rangeOfPeriod[t] == int(r)) {
                    if (first < 0) first = t;
                    lastPeriod = t;
                }
            if (first < 0) continue;
            if (op.restrictMiningId != UNDEFINED_ID) {
                auto surface = model->getSurface(op.restrictMiningId)->readColumn();
                const double* elev = static_cast<const double*>(surface->getRawData());
                for (BlockIndex b = 0; b < n; ++b) {
                    double e = elev[columnOf(b)];
                    if (std::isfinite(e) && centreZ(b) < e)
                        for (int t = first; t <= lastPeriod; ++t) out.forbidden[size_t(b) * T + t] = 1;
                }
            }
            if (op.forceMiningId != UNDEFINED_ID) {
                auto surface = model->getSurface(op.forceMiningId)->readColumn();
                const double* elev = static_cast<const double*>(surface->getRawData());
                for (BlockIndex b = 0; b < n; ++b) {
                    double e = elev[columnOf(b)];
                    if (std::isfinite(e) && centreZ(b) > e) out.forced.emplace_back(b, lastPeriod);
                }
            }
        }
    }
    control.poll();

    // Values: one range per economic set-up, or one per period when limits apply.
    if (!limits) {
        p.valueRanges = std::move(base);
        p.rangeOfPeriod.resize(T);
        for (int t = 0; t < T; ++t) p.rangeOfPeriod[t] = setupOfRange[out.rangeOfPeriod[t]];
    } else {
        // Forbidden: a loss larger than any gain the block could open up (the sum of all
        // |values|); forced: a bonus of the same size while the deadline holds, larger than
        // any loss of mining it with its predecessors.
        std::vector<int> deadline(n, -1);
        // The earliest range that forces a block sets its deadline.
        for (auto& [b, t] : out.forced) deadline[b] = deadline[b] < 0 ? t : std::min(deadline[b], t);
        p.valueRanges.resize(T);
        p.rangeOfPeriod.resize(T);
        for (int t = 0; t < T; ++t) {
            control.poll();
            p.rangeOfPeriod[t] = t;
            auto& v = p.valueRanges[t];
            v = base[setupOfRange[out.rangeOfPeriod[t]]];
            for (BlockIndex b = 0; b < n; ++b) {
                if (out.forbidden[size_t(b) * T + t]) {
                    for (int d = 0; d < D; ++d) v[size_t(b) * D + d] = -prohibitive;
                } else if (deadline[b] >= t) {
                    for (int d = 0; d < D; ++d)
                        if (v[size_t(b) * D + d] > -prohibitive) v[size_t(b) * D + d] += prohibitive;
                }
            }
        }
    }
    control.progress(0.5);

    // Capacities as resources: per destination, per group, total.
    auto boundsOf = [&](auto capacityOf) {
        std::vector<Bounds> bounds(T);
        bool finite = false;
        for (int t = 0; t < T; ++t) {
            double c = capacityOf(s.ranges[out.rangeOfPeriod[t]]);
            if (std::isfinite(c)) {
                bounds[t].upper = c;
                finite = true;
            }
        }
        return std::make_pair(bounds, finite);
    };
    auto tonnesTo = [&](const std::vector<int>& dests, Resource& res) {
        res.uses.reserve(size_t(n) * dests.size());
        for (BlockIndex b = 0; b < n; ++b)
            for (int d : dests)
                if (p.destinationAllowed(b, d)) res.uses.push_back({b, DestinationIndex(d), p.tonnage[b]});
    };
    for (int d = 0; d < D; ++d) {
        auto [bounds, finite] = boundsOf([d](const RangeSetup& r) { return r.capacity[d]; });
        if (!finite) continue;
        Resource res;
        res.name = "capacity of destination '" + s.destinationNames[d] + "'";
        res.perPeriod = bounds;
        tonnesTo({d}, res);
        p.resources.push_back(std::move(res));
    }
    for (size_t g = 0; g < s.groupIds.size(); ++g) {
        auto [bounds, finite] = boundsOf([g](const RangeSetup& r) { return r.groupCapacity[g]; });
        if (!finite || s.groupMembers[g].empty()) continue;
        Resource res;
        res.name = "capacity of group '" + s.groupNames[g] + "'";
        res.perPeriod = bounds;
        tonnesTo(s.groupMembers[g], res);
        p.resources.push_back(std::move(res));
    }
    {
        auto [bounds, finite] = boundsOf([](const RangeSetup& r) { return r.totalCapacity; });
        if (finite) {
            Resource res;
            res.name = "total mining capacity";
            res.perPeriod = bounds;
            std::vector<int> all(D);
            for (int d = 0; d < D; ++d) all[d] = d;
            tonnesTo(all, res);
            p.resources.push_back(std::move(res));
        }
    }
    control.poll();

    // Average and sum constraints of the held fields, per range and route, linearised.
    struct Route {
        RouteType type;
        Id id;
        std::string name;
        std::vector<int> dests;
    };
    std::vector<Route> routes;
    for (int d = 0; d < D; ++d) routes.push_back({RouteType::DESTINATION, s.destinationIds[d], s.destinationNames[d], {d}});
    for (size_t g = 0; g < s.groupIds.size(); ++g)
        routes.push_back({RouteType::GROUP, s.groupIds[g], s.groupNames[g], s.groupMembers[g]});
    for (Id f : sc->getVariableIds(s.modelId)) {
        if (!model->hasVariable(f)) continue;
        VariableInfo info = model->getVariable(f)->getInfo();
        if (info.source != VariableSource::USER) continue;
        if (info.type != VariableType::AVERAGE && info.type != VariableType::SUM) continue;
        const bool average = info.type == VariableType::AVERAGE;
        Values field;
        bool loaded = false;
        for (size_t r = 0; r < s.ranges.size(); ++r)
            for (const Route& route : routes) {
                double lo = UNDEFINED_VALUE, hi = UNLIMITED_VALUE, simLo = UNDEFINED_VALUE, simHi = UNLIMITED_VALUE;
                Id weight = UNDEFINED_ID;
                PeriodVariableConstraintKey k{s.ranges[r].from, route.type, route.id, s.modelId, f};
                try {
                    if (average) {
                        AverageConstraintSettings a = sc->getAverageConstraintSettings(k);
                        lo = a.averageMin, hi = a.averageMax, simLo = a.simulationsMin, simHi = a.simulationsMax;
                        weight = a.weightId;
                    } else {
                        SumConstraintSettings a = sc->getSumConstraintSettings(k);
                        lo = a.averageMin, hi = a.averageMax, simLo = a.simulationsMin, simHi = a.simulationsMax;
                    }
                } catch (const IException& e) {
                    if (e.code() != ErrorCode::NOT_FOUND) throw;
                    continue;
                }
                const std::string what = std::string(average ? "average" : "sum") + " of field '" + info.name + "' on '" +
                                         route.name + "' in " + rangeName(r);
                if (std::isnan(lo) || std::isnan(hi)) fail("A bound of the " + what + " is not a number");
                if (std::isfinite(simLo) || std::isfinite(simHi))
                    out.warnings.push_back("Correction applied: the per-simulation bounds of the " + what +
                                           " are not enforced; the expected value is");
                if (!std::isfinite(lo) && !std::isfinite(hi)) continue;
                if (std::isfinite(lo) && std::isfinite(hi) && lo > hi) fail("The " + what + " has a minimum above its maximum");
                if (!plain) {
                    out.warnings.push_back("Correction applied: the super best case leaves out the " + what);
                    continue;
                }
                if (!loaded) {
                    field = readValues(model, f, average ? "average" : "sum");
                    loaded = true;
                }
                Values weights;
                if (average && weight != UNDEFINED_ID) weights = readValues(model, weight, "weight");
                auto addRow = [&](double bound, bool lower) {
                    Resource res;
                    res.name = (lower ? "minimum " : "maximum ") + what;
                    res.perPeriod.assign(T, Bounds{});
                    for (int t = 0; t < T; ++t)
                        if (out.rangeOfPeriod[t] == int(r)) {
                            if (lower) res.perPeriod[t].lower = average ? 0.0 : bound;
                            else res.perPeriod[t].upper = average ? 0.0 : bound;
                        }
                    for (BlockIndex b = 0; b < n; ++b) {
                        double v = field.at(out.cellOfBlock[b]);
                        if (!std::isfinite(v)) continue;
                        double amount = v;
                        if (average) {
                            double w = p.tonnage[b];
                            if (weights.data) {
                                double x = weights.at(out.cellOfBlock[b]);
                                w = std::isfinite(x) ? w * x : 0.0;
                            }
                            amount = (v - bound) * w;
                        }
                        if (amount == 0.0) continue;
                        for (int d : route.dests)
                            if (p.destinationAllowed(b, d)) res.uses.push_back({b, DestinationIndex(d), amount});
                    }
                    p.resources.push_back(std::move(res));
                };
                if (std::isfinite(lo)) addRow(lo, true);
                if (std::isfinite(hi)) addRow(hi, false);
                control.poll();
            }
    }
    control.progress(1.0);
    try {
        p.validate();
    } catch (const std::exception& e) {
        fail(std::string("The scenario could not be turned into a schedule problem: ") + e.what());
    }
    return out;
}

}  // namespace optcore::bridge

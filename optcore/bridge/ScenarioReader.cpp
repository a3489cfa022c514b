/*
 * Turns a stored scenario into the numerical problem the engine solves, in two steps. readSetup
 * collects and checks the settings without reading block values, and translates ids into positions
 * in parallel lists. buildProblem then reads the fields and fills in blocks, tonnage, precedence,
 * values per period, resources and shape rules. It must run after readSetup, since it indexes
 * destinations, ranges and surfaces on the strength of those checks. Settings that cannot be used
 * stop the run with a BridgeError, while values that can be replaced or left out are reported as
 * warnings.
 */
#include "optcore/bridge/ScenarioReader.h"

#include "oldb/NumberText.h"
#include "optcore/SlopePrecedence.h"
#include "optcore/UltimatePit.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace optcore::bridge {

namespace {

using namespace oldb;

// Ends the run with code -1, which covers bad input in general; too many periods are reported with
// code -5 by separate throws in buildProblem. Being noreturn, it can close a branch without a
// dummy return.
[[noreturn]] void fail(const std::string& text) { throw BridgeError(-1, text); }

// As a stream writes it in the "C" locale.
std::string num(double x) { return numberText(x, std::chars_format::general, 6); }

std::string rangeName(size_t r) { return "period range " + std::to_string(r + 1); }

// One column of a field as doubles (INT and DOUBLE fields).
struct Values {
    // Held so that the column behind the raw pointer in data stays alive as long as this view or a
    // copy of it. A null data pointer means that no field was read, which callers use as a test
    // for an optional field.
    std::shared_ptr<IColumn> column;
    const void* data = nullptr;
    bool isInt = false;
    size_t size = 0;
    double at(size_t i) const
    {
        // A column shorter than the grid reads as NaN past its end, so the callers' handling of
        // missing values covers those cells too.
        if (i >= size) return std::nan("");
        return isInt ? double(static_cast<const int32_t*>(data)[i]) : static_cast<const double*>(data)[i];
    }
};

// Opens one column of a numeric field and refuses fields that are missing, empty or textual. The
// role serves only to word the message. A column number past the end falls back to the last
// column.
Values readValues(const std::shared_ptr<IModel>& model, Id fieldId, const std::string& role, size_t column = 0)
{
    if (!model->hasVariable(fieldId)) fail("The " + role + " field " + std::to_string(fieldId) + " does not exist");
    auto v = model->getVariable(fieldId);
    VariableInfo info = v->getInfo();
    if (info.nColumns == 0) fail("The " + role + " field '" + info.name + "' holds no values");
    if (info.dataType == DataType::STRING) fail("The " + role + " field '" + info.name + "' holds texts, not numbers");
    Values out;
    out.column = v->readColumn(std::min<size_t>(column, info.nColumns - 1));
    out.isInt = info.dataType == DataType::INT;
    out.size = out.column->getInfo().size;
    out.data = out.column->getRawData();
    return out;
}

// Falls back to the id as text when the field is gone, so building a message does not fail itself.
std::string fieldName(const std::shared_ptr<IModel>& model, Id id)
{
    return model->hasVariable(id) ? model->getVariable(id)->getSettings().name : std::to_string(id);
}

// Cells a distance in metres spans along an axis: at least 1; a distance that ends inside a
// cell takes the whole cell.
int cellsFor(double metres, double cell) { return std::max(1, int(std::ceil(metres / cell - 1e-9))); }

// A route counts material when it reaches it: a process destination when processed, a dump
// when mined; a group made of process destinations only is a processing limit, one that
// holds a dump a limit on what is moved, counted when mined.
Timing timingOf(const ScenarioSetup& s, const std::vector<int>& destinations)
{
    for (int d : destinations)
        if (!s.isProcess[d]) return Timing::Mined;
    // An empty destination list also ends here, because it holds no destination that is not a
    // process.
    return Timing::Processed;
}

}  // namespace

// Reads the scenario's settings into a ScenarioSetup and stops at the first one that cannot be
// used. The order matters: destinations come before groups and ranges, because both refer to
// destinations by position, and ranges come before the field bounds, which are looked up once per
// range and route. Bounds and stockpiles that the chosen mode does not support are dropped last,
// each with a warning.
ScenarioSetup ScenarioReader::readSetup(std::shared_ptr<IProject> project, const ScenarioKey& key, int mode)
{
    if (!project) fail("No project given");
    if (mode < -1 || mode > 2) fail("Unknown run mode " + std::to_string(mode));
    ScenarioSetup s;
    s.key = key;
    // Mode 0 is the super best case, 1 the pushbacks and 2 the full schedule, which is also what
    // -1 selects.
    s.mode = mode == -1 ? 2 : mode;
    if (!project->hasTree(key.treeId)) fail("Decision tree " + std::to_string(key.treeId) + " does not exist");
    auto tree = project->getTree(key.treeId);
    if (!tree->hasScenario(key.scenarioId))
        fail("Scenario " + std::to_string(key.scenarioId) + " does not exist in tree " + std::to_string(key.treeId));
    auto sc = tree->getScenario(key.scenarioId);
    s.scenarioName = sc->getSettings().name;
    // Starts with a space so that it can be appended to a message as it is.
    const std::string where = " of scenario '" + s.scenarioName + "'";

    // The project database's judgement of the scenario is the engine's: every value it
    // would refuse or misread (block values included) is refused there, with the text
    // the desktop shows. The checks below only guard what that judgement has passed.
    const ScenarioValidation judged = sc->validate();
    if (judged.status != ScenarioStatus::CAN_RUN) {
        // The reasons are joined with spaces into one message; the general sentence is used when
        // the judgement names none.
        std::string text;
        for (const std::string& e : judged.errors) text += (text.empty() ? "" : " ") + e;
        fail(text.empty() ? "The scenario" + where + " cannot be run" : text);
    }

    // Block models, each with its own grid, density and slope set-up.
    std::vector<Id> modelIds = sc->getModelIds();
    if (modelIds.empty()) fail("No block model is attached" + where);
    for (Id id : modelIds) {
        ModelSetup ms;
        ms.id = id;
        auto model = project->getModel(id);
        ms.name = model->getSettings().name;
        ms.grid = model->getGrid()->getInfo();
        if (ms.grid.sizes.x == 0 || ms.grid.sizes.y == 0 || ms.grid.sizes.z == 0) fail("The grid of model '" + ms.name + "' is empty");
        // Written as a negated test so that a NaN spacing fails as well, which a plain comparison
        // with <= 0 would let through.
        if (!(ms.grid.spacings.x > 0 && ms.grid.spacings.y > 0 && ms.grid.spacings.z > 0))
            fail("The block sizes of model '" + ms.name + "' are not positive");
        // The limit is 2^31 cells, so a grid of 2048 x 1024 x 1024 is already refused.
        if (ms.grid.sizes.x * ms.grid.sizes.y * ms.grid.sizes.z >= size_t(1) << 31)
            fail("Model '" + ms.name + "' has more cells than the engine can address");
        ms.configuration = sc->getConfigurationSettings(id);
        const auto& cfg = ms.configuration;
        // With a density field the default density is not checked here. It matters only if some
        // block has no usable density, and buildProblem decides that when it meets one.
        if (cfg.densityVariableId != UNDEFINED_ID) {
            if (!model->hasVariable(cfg.densityVariableId))
                fail("The density field " + std::to_string(cfg.densityVariableId) + " of model '" + ms.name + "' does not exist");
        } else if (!(cfg.densityValue > 0) || !std::isfinite(cfg.densityValue)) {
            fail("The density " + num(cfg.densityValue) + " of model '" + ms.name + "' is not a positive number");
        }
        // Follows the same rule as the density: the default angle is checked here only when it is
        // the angle of the whole model.
        if (cfg.slopeVariableId != UNDEFINED_ID) {
            if (!model->hasVariable(cfg.slopeVariableId))
                fail("The slope field " + std::to_string(cfg.slopeVariableId) + " of model '" + ms.name + "' does not exist");
        } else if (!(cfg.slopeValue > 0 && cfg.slopeValue <= 90)) {
            fail("The slope angle " + num(cfg.slopeValue) + " of model '" + ms.name + "' is outside (0, 90] degrees");
        }
        ms.predefinedId = sc->getPredefinedDestinationsId(id);
        if (ms.predefinedId != UNDEFINED_ID && !model->hasVariable(ms.predefinedId))
            fail("The predefined destinations field " + std::to_string(ms.predefinedId) + " of model '" + ms.name +
                 "' does not exist");
        s.models.push_back(std::move(ms));
    }
    const bool severalModels = s.models.size() > 1;
    // Names the model in messages only when there are several, so a scenario with one model gets
    // shorter texts.
    auto ofModel = [&](size_t m) { return severalModels ? " of model '" + s.models[m].name + "'" : std::string(); };

    // Destinations and groups.
    s.destinationIds = sc->getDestinationIds();
    if (s.destinationIds.empty()) fail("No destination is attached" + where);
    if (s.destinationIds.size() > 1000) fail("Too many destinations" + where);
    bool anyProcess = false;
    // The names and process flags are filled in the order of destinationIds. The position d in
    // these lists is the destination number used from here on, in capacities, economic fields,
    // routes and the problem itself.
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
            // Members are stored as positions, not ids. A group member that is not attached to the
            // scenario is skipped, so a group may end up with no members at all.
            auto it = std::find(s.destinationIds.begin(), s.destinationIds.end(), d);
            if (it != s.destinationIds.end()) members.push_back(int(it - s.destinationIds.begin()));
        }
        s.groupMembers.push_back(members);
    }
    const size_t D = s.destinationIds.size();
    // Destinations come first and groups after them, so group g is route D + g. A field bound
    // refers to its route by this position.
    for (size_t d = 0; d < D; ++d) s.routes.push_back({RouteType::DESTINATION, s.destinationIds[d], s.destinationNames[d], {int(d)}});
    for (size_t g = 0; g < s.groupIds.size(); ++g)
        s.routes.push_back({RouteType::GROUP, s.groupIds[g], s.groupNames[g], s.groupMembers[g]});

    // Economics and stockpiles: stockpiling is on when a mining or rehandling cost is set.
    s.economics = sc->getEconomicSettings();
    // A reference into s.economics, used only to shorten the checks.
    double& rate = s.economics.discountRate;
    if (!std::isfinite(rate)) fail("The discount rate" + where + " is not a number");
    if (rate < 0) fail("The discount rate " + num(rate) + where + " is negative");
    const double mining = s.economics.miningCost, rehandling = s.economics.rehandlingStock;
    s.stockpiling = mining > 0 || rehandling > 0;
    // Sized for all destinations, so it can be indexed by d; entries of destinations that are not
    // processes stay 0 and get no stockpile.
    s.stockLimit.assign(D, 0.0);
    if (s.stockpiling) {
        for (auto [cost, name] : {std::pair{mining, "mining cost"}, std::pair{rehandling, "rehandling cost"}})
            if (!(cost >= 0) || !std::isfinite(cost))
                fail(std::string("The ") + name + " " + num(cost) + where + " is not a cost of 0 or more per tonne");
        for (size_t d = 0; d < D; ++d) {
            if (!s.isProcess[d]) continue;
            double limit = sc->getStockPileSettings(s.destinationIds[d]).stockLimit;
            // The negated form refuses NaN too. An infinite limit passes and later means a
            // stockpile without a limit on its content.
            if (!(limit >= 0))
                fail("The stockpile limit " + num(limit) + " of destination '" + s.destinationNames[d] + "' is not 0 or more tonnes");
            s.stockLimit[d] = limit;
        }
    }

    // Period ranges, with each model's economic fields and operational settings.
    std::vector<Period> froms = sc->getPeriodFroms();
    if (froms.empty()) fail("No period range is defined" + where);
    for (auto& ms : s.models) {
        // One entry per range is reserved in every model up front, because the loop below fills
        // them by range number r.
        ms.economicIds.resize(froms.size());
        ms.operational.resize(froms.size());
    }
    std::vector<std::string> belowBlock;  // shape rules every schedule meets
    std::map<size_t, std::vector<size_t>> unsetProcess;  // destination -> ranges without a capacity
    for (size_t r = 0; r < froms.size(); ++r) {
        RangeSetup range;
        range.from = froms[r];
        // The first period of a range is its key in the scenario: settings, capacities, economic
        // fields and constraints are looked up by it.
        PeriodSettings ps = sc->getPeriodSettings(froms[r]);
        range.to = ps.to;
        range.timeframe = ps.timeframe;
        if (!(ps.timeframe >= 0.0001) || !std::isfinite(ps.timeframe))
            fail("The timeframe " + num(ps.timeframe) + " of " + rangeName(r) + where + " is not a valid number of years");
        // An end of 0 is treated like an open end and stored as UNDEFINED_PERIOD, so later code
        // has a single mark to deal with. Such a range takes all the periods that remain, which is
        // why nothing may follow it.
        if (range.open() || ps.to == 0) {
            if (r + 1 != froms.size()) fail("Only the last period range may be open-ended (" + rangeName(r) + where + ")");
            range.to = UNDEFINED_PERIOD;
        } else if (ps.to < range.from) {
            fail("The end " + std::to_string(ps.to) + " of " + rangeName(r) + where + " lies before its start " +
                 std::to_string(range.from));
        }
        for (size_t d = 0; d < D; ++d) {
            double cap = sc->getProduction({range.from, RouteType::DESTINATION, s.destinationIds[d]});
            if (std::isnan(cap))
                fail("The production capacity of destination '" + s.destinationNames[d] + "' in " + rangeName(r) + " is not a number");
            // The undefined mark is replaced before the sign test below, so a capacity that was
            // never set is not judged as a number.
            if (cap == UNDEFINED_VALUE) {
                // A process without a capacity (shown as none) takes nothing in that range, as
                // the desktop reads it; every other route without one is unlimited.
                if (s.isProcess[d]) unsetProcess[d].push_back(r);
                cap = s.isProcess[d] ? 0.0 : UNLIMITED_VALUE;
            }
            if (cap < 0)
                fail("The production capacity " + num(cap) + " of destination '" + s.destinationNames[d] + "' in " +
                     rangeName(r) + " is negative");
            // Appended for every destination in turn, so capacity[d] belongs to destination d.
            range.capacity.push_back(cap);
        }
        for (size_t g = 0; g < s.groupIds.size(); ++g) {
            double cap = sc->getProduction({range.from, RouteType::GROUP, s.groupIds[g]});
            if (std::isnan(cap))
                fail("The production capacity of group '" + s.groupNames[g] + "' in " + rangeName(r) + " is not a number");
            // Either infinity counts as no limit, and this has to come before the sign test, which
            // would refuse negative infinity.
            if (std::isinf(cap)) cap = UNLIMITED_VALUE;
            if (cap < 0)
                fail("The production capacity " + num(cap) + " of group '" + s.groupNames[g] + "' in " + rangeName(r) +
                     " is negative");
            range.groupCapacity.push_back(cap);
        }
        // The route type NONE addresses the capacity of the whole scenario, which belongs to no
        // destination or group.
        double total = sc->getProduction({range.from, RouteType::NONE, UNDEFINED_ID});
        if (std::isnan(total)) fail("The total mining capacity in " + rangeName(r) + " is not a number");
        range.totalCapacity = std::isinf(total) ? UNLIMITED_VALUE : total;
        if (range.totalCapacity < 0) fail("The total mining capacity in " + rangeName(r) + " is negative");

        for (size_t mi = 0; mi < s.models.size(); ++mi) {
            ModelSetup& ms = s.models[mi];
            auto model = project->getModel(ms.id);
            for (size_t d = 0; d < D; ++d) {
                Id e = sc->getEconomicId({range.from, s.destinationIds[d], ms.id});
                if (e == UNDEFINED_ID)
                    fail("No economic field is set for destination '" + s.destinationNames[d] + "' in " + rangeName(r) +
                         ofModel(mi) + where);
                if (!model->hasVariable(e))
                    fail("The economic field " + std::to_string(e) + " of destination '" + s.destinationNames[d] + "' in " +
                         rangeName(r) + ofModel(mi) + " does not exist");
                // The fields are stored in destination order, one per destination, which lets
                // buildProblem find the field of model m and destination d at m * D + d after
                // joining the models.
                ms.economicIds[r].push_back(e);
            }
            OperationalConstraintSettings op = sc->getOperationalConstraintSettings({range.from, ms.id});
            const size_t columns = ms.grid.sizes.x * ms.grid.sizes.y;
            for (Id surface : {op.restrictMiningId, op.forceMiningId}) {
                // Both marks stand for no surface here and are reduced to UNDEFINED_ID below, so
                // later code tests for one mark only.
                if (surface == UNDEFINED_ID || surface == 0xFFFFFFFFu) continue;
                if (!model->hasSurface(surface))
                    fail("The limit surface " + std::to_string(surface) + " of " + rangeName(r) + " is not a surface of model '" +
                         ms.name + "'");
                SurfaceInfo info = model->getSurface(surface)->getInfo();
                // buildProblem reads elevations by column number directly from the raw data, so
                // the size has to match the grid exactly.
                if (info.size != columns)
                    fail("The surface '" + info.name + "' of " + rangeName(r) + " has " + std::to_string(info.size) +
                         " elevations but the grid of model '" + ms.name + "' has " + std::to_string(columns) + " columns");
            }
            if (op.restrictMiningId == 0xFFFFFFFFu) op.restrictMiningId = UNDEFINED_ID;
            if (op.forceMiningId == 0xFFFFFFFFu) op.forceMiningId = UNDEFINED_ID;
            double vr = op.verticalAdvance;
            // An infinite rate passes and means no limit; later only finite rates lead to
            // forbidden periods.
            if (std::isnan(vr) || vr <= 0)
                fail("The vertical rate of advance " + num(vr) + " of " + rangeName(r) + ofModel(mi) +
                     " is not a positive number of metres");
            // Widths: none up to the block size, none wider than the model.
            const double dx = ms.grid.spacings.x, dy = ms.grid.spacings.y;
            const double extentX = dx * double(ms.grid.sizes.x), extentY = dy * double(ms.grid.sizes.y);
            const std::string extent = "model '" + ms.name + "' (" + num(extentX) + " x " + num(extentY) + " m)";
            for (auto [value, name] : {std::pair{op.miningWidth, "mining width"}, std::pair{op.bottomWidth, "bottom width"}}) {
                // Zero, a negative number and NaN all mean that this width is not set.
                if (!(value > 0)) continue;
                // The width applies along both axes, so it has to fit the shorter side of the
                // model.
                if (value > std::min(extentX, extentY))
                    fail(std::string("The ") + name + " of " + num(value) + " m in " + rangeName(r) + " is wider than " + extent);
                // On blocks of 10 x 10 m a width of 10 m covers one cell and rules nothing out, so
                // it is reported as met. On blocks of 10 x 5 m the same width spans two cells
                // along y and stays a real rule.
                if (value <= dx && value <= dy)
                    belowBlock.push_back(std::string("the ") + name + " of " + num(value) + " m in " + rangeName(r) + ofModel(mi));
            }
            // A length no greater than the width adds nothing to it and is ignored. Because a
            // length may run along either axis, it is compared with the longer side of the model.
            if (op.miningLength > std::max(op.miningWidth, 0.0)) {
                if (op.miningLength > std::max(extentX, extentY))
                    fail("The mining length of " + num(op.miningLength) + " m in " + rangeName(r) + " is longer than " + extent);
                if (op.miningLength <= dx && op.miningLength <= dy)
                    belowBlock.push_back("the mining length of " + num(op.miningLength) + " m in " + rangeName(r) + ofModel(mi));
            }
            // Stored after the surface marks were unified, so buildProblem sees the cleaned copy.
            ms.operational[r] = op;
        }
        s.ranges.push_back(range);
    }
    // Gives one warning per process with all its ranges in a list, such as \"ranges 1, 3\",
    // counted from 1 as in the other messages.
    for (auto& [d, ranges] : unsetProcess) {
        std::string list;
        for (size_t k = 0; k < ranges.size(); ++k) list += (k ? ", " : "") + std::to_string(ranges[k] + 1);
        s.warnings.push_back("Correction applied: process destination '" + s.destinationNames[d] +
                             "' has no production capacity in period range" + (ranges.size() > 1 ? "s " : " ") + list +
                             " and takes nothing there");
    }
    if (!belowBlock.empty()) {
        std::string text = "Any schedule meets ";
        for (size_t k = 0; k < belowBlock.size(); ++k) text += (k ? ", " : "") + belowBlock[k];
        s.warnings.push_back(text + ": no more than a block wide");
    }
    // Nothing can be processed when every process has no room in any range.
    bool room = false;
    // Ranges without a capacity were set to 0 for processes above, so a scenario in which no
    // process was ever given a capacity stops here as well.
    for (auto& range : s.ranges)
        for (size_t d = 0; d < D; ++d)
            if (s.isProcess[d] && range.capacity[d] > 0) room = true;
    if (!room) fail("Every process destination has a production capacity of 0 in every period range" + where);

    // Average and sum bounds of the fields the scenario holds, per model, range and route.
    for (size_t mi = 0; mi < s.models.size(); ++mi) {
        auto model = project->getModel(s.models[mi].id);
        for (Id f : sc->getVariableIds(s.models[mi].id)) {
            if (!model->hasVariable(f)) continue;
            VariableInfo info = model->getVariable(f)->getInfo();
            // Only fields the user brought in, of the kinds average and sum, can carry bounds; the
            // rest of the scenario's fields are passed over.
            if (info.source != VariableSource::USER) continue;
            if (info.type != VariableType::AVERAGE && info.type != VariableType::SUM) continue;
            const bool average = info.type == VariableType::AVERAGE;
            for (size_t r = 0; r < s.ranges.size(); ++r)
                for (size_t ro = 0; ro < s.routes.size(); ++ro) {
                    const RouteSetup& route = s.routes[ro];
                    FieldBound b;
                    b.average = average;
                    b.model = mi;
                    b.field = f;
                    b.fieldName = info.name;
                    // At least one column is assumed, so a bound on a field without columns
                    // reaches readValues and fails there with a clear message.
                    b.columns = std::max<size_t>(1, info.nColumns);
                    b.range = r;
                    b.route = ro;
                    PeriodVariableConstraintKey k{s.ranges[r].from, route.type, route.id, s.models[mi].id, f};
                    // Not every combination of range and route has a constraint stored. NOT_FOUND
                    // therefore just moves on to the next route, while other errors are passed up.
                    try {
                        if (average) {
                            AverageConstraintSettings a = sc->getAverageConstraintSettings(k);
                            b.lower = a.averageMin, b.upper = a.averageMax;
                            b.simulationLower = a.simulationsMin, b.simulationUpper = a.simulationsMax;
                            b.penaltyLower = a.penaltyMin, b.penaltyUpper = a.penaltyMax;
                            b.weight = a.weightId;
                        } else {
                            // A sum has no weight field, so weight keeps its initial value here.
                            SumConstraintSettings a = sc->getSumConstraintSettings(k);
                            b.lower = a.averageMin, b.upper = a.averageMax;
                            b.simulationLower = a.simulationsMin, b.simulationUpper = a.simulationsMax;
                            b.penaltyLower = a.penaltyMin, b.penaltyUpper = a.penaltyMax;
                        }
                    } catch (const IException& e) {
                        if (e.code() != ErrorCode::NOT_FOUND) throw;
                        continue;
                    }
                    // This text names the bound in messages and later becomes the name of its
                    // resource.
                    b.what = std::string(average ? "average" : "sum") + " of field '" + info.name + "'" + ofModel(mi) +
                             " on '" + route.name + "' in " + rangeName(r);
                    for (double x : {b.lower, b.upper, b.simulationLower, b.simulationUpper})
                        if (std::isnan(x)) fail("A bound of the " + b.what + " is not a number");
                    // An entry without a finite limit restricts nothing and is dropped before its
                    // penalties are looked at, so an odd penalty on an unused bound does not stop
                    // the run.
                    if (!std::isfinite(b.lower) && !std::isfinite(b.upper) && !std::isfinite(b.simulationLower) &&
                        !std::isfinite(b.simulationUpper))
                        continue;
                    // Requires a penalty of 0 or more; the negated comparison catches NaN, and the
                    // message then tells the two cases apart.
                    for (auto [penalty, side] : {std::pair{b.penaltyLower, "minimum"}, std::pair{b.penaltyUpper, "maximum"}})
                        if (!(penalty >= 0))
                            fail("The penalty " + num(penalty) + " of the " + side + " " + b.what + " is " +
                                 (std::isnan(penalty) ? "not a number" : "negative"));
                    if (b.lower > b.upper) fail("The " + b.what + " has a minimum above its maximum");
                    if (b.simulationLower > b.simulationUpper)
                        fail("The " + b.what + " has a minimum per simulation above its maximum");
                    if (average && b.weight != UNDEFINED_ID && !model->hasVariable(b.weight))
                        fail("The weight field " + std::to_string(b.weight) + " of the " + b.what + " does not exist");
                    // The modes drop a bound only after it has been checked, so a faulty bound
                    // stops the run in every mode.
                    if (s.mode == 0) {
                        s.warnings.push_back("Correction applied: the super best case leaves out the " + b.what);
                        continue;
                    }
                    if (s.mode == 1) {
                        s.warnings.push_back("Correction applied: pushbacks follow nested pits and leave out the " + b.what);
                        continue;
                    }
                    s.bounds.push_back(std::move(b));
                }
        }
    }
    // The limits are cleared together with the flag, so the setup does not hold limits for
    // stockpiles that are switched off.
    if (s.stockpiling && s.mode != 2) {
        s.warnings.push_back(std::string("Correction applied: the stockpiles are left out; ") +
                             (s.mode == 0 ? "the super best case processes" : "pushbacks process") +
                             " every block when mined");
        s.stockpiling = false;
        std::fill(s.stockLimit.begin(), s.stockLimit.end(), 0.0);
    }

    uint64_t limit = sc->getSettings().timeLimit;
    // "<unlimited>" is stored as the largest value (all ones of 32 bits or more); 0 is none set.
    s.unlimitedTime = limit >= 0xFFFFFFFFull;
    s.timeLimitSeconds = (limit == 0 || s.unlimitedTime) ? 0.0 : double(limit);
    return s;
}

// Builds the problem in an order where later parts depend on earlier ones. The valid cells fix the
// block numbers, and the tonnage, precedence and values follow that numbering. The number of
// periods may need an ultimate pit on those values, and everything laid out per period comes after
// it. The question callback may be empty, in which case a long estimated run goes ahead without
// asking.
ScenarioProblem ScenarioReader::buildProblem(std::shared_ptr<IProject> project, ScenarioSetup& s,
                                             RunControl& control,
                                             const std::function<bool(const std::string&)>& askQuestion)
{
    ScenarioProblem out;
    auto sc = project->getTree(s.key.treeId)->getScenario(s.key.scenarioId);
    const int D = int(s.destinationIds.size());
    const size_t M = s.models.size();
    // The super best case honours capacities only; pushbacks honour the surface limits too.
    const bool plain = s.mode == 2;
    const bool surfaceLimits = s.mode != 0;
    Problem& p = out.problem;
    p.name = s.scenarioName;
    p.destinationCount = D;
    // Same order as s.models, so a model number m serves both lists.
    std::vector<std::shared_ptr<IModel>> models;
    for (auto& ms : s.models) models.push_back(project->getModel(ms.id));

    // Blocks: the valid cells of every model, model after model.
    control.info("Reading the block model");
    // Holds one entry more than there are models: model m owns the blocks from modelStart[m] up to
    // but not including modelStart[m + 1]. Two models with 5 and 3 valid cells give 0, 5, 8.
    out.modelStart.push_back(0);
    for (size_t m = 0; m < M; ++m) {
        Values valid = readValues(models[m], IModel::IS_VALID_ID, "block validity");
        const GridInfo& g = s.models[m].grid;
        const size_t cells = g.sizes.x * g.sizes.y * g.sizes.z;
        const size_t before = out.cellOfBlock.size();
        for (size_t i = 0; i < cells; ++i) {
            // Polls once every 65536 cells, which keeps the cost of it small on large grids.
            if ((i & 0xFFFF) == 0) control.poll();
            // Only the exact value 1 makes a cell a block. Cells past the end of the field read as
            // NaN and are left out.
            if (valid.at(i) == 1) out.cellOfBlock.push_back(std::int64_t(i));
        }
        // Nothing is said here for a single model, because the check for a run without blocks
        // below stops that case.
        if (out.cellOfBlock.size() == before && M > 1)
            out.warnings.push_back("Model '" + s.models[m].name + "' has no valid block and is left out of the run");
        // Compares the running number of blocks before it is narrowed to BlockIndex.
        if (out.cellOfBlock.size() - before >= size_t(1) << 31)
            fail("The models of scenario '" + s.scenarioName + "' have more blocks than the engine can address");
        out.modelStart.push_back(BlockIndex(out.cellOfBlock.size()));
    }
    const BlockIndex n = BlockIndex(out.cellOfBlock.size());
    if (n == 0) fail(M == 1 ? "Model '" + s.models[0].name + "' has no blocks" : "No model of scenario '" + s.scenarioName + "' has a block");
    p.blockCount = n;
    auto blocksOf = [&](size_t m) { return std::pair<BlockIndex, BlockIndex>{out.modelStart[m], out.modelStart[m + 1]}; };
    control.progress(0.1);

    // Tonnage.
    p.tonnage.resize(n);
    for (size_t m = 0; m < M; ++m) {
        const auto& cfg = s.models[m].configuration;
        const GridInfo& g = s.models[m].grid;
        const double volume = g.spacings.x * g.spacings.y * g.spacings.z;
        auto [from, to] = blocksOf(m);
        // A model without blocks is skipped here and in the later steps, so its fields are not
        // even opened.
        if (from == to) continue;
        long long corrected = 0;
        Values density;
        if (cfg.densityVariableId != UNDEFINED_ID) density = readValues(models[m], cfg.densityVariableId, "density");
        // Decides whether the default density may stand in for a bad block value; readSetup leaves
        // it unchecked when a field is set.
        const bool fallback = cfg.densityValue > 0 && std::isfinite(cfg.densityValue);
        for (BlockIndex b = from; b < to; ++b) {
            double rho = cfg.densityValue;
            // Without a density field the pointer stays null and every block of the model takes
            // the default.
            if (density.data) {
                rho = density.at(out.cellOfBlock[b]);
                if (!(rho > 0) || !std::isfinite(rho)) {
                    if (!fallback)
                        fail("Block " + std::to_string(out.cellOfBlock[b]) + " has the density " + num(rho) + " in field '" +
                             fieldName(models[m], cfg.densityVariableId) + "' and the model has no valid default density");
                    rho = cfg.densityValue;
                    ++corrected;
                }
            }
            // For example, a density of 2.7 on blocks of 10 x 10 x 5 m gives 2.7 * 500 = 1350
            // tonnes.
            p.tonnage[b] = rho * volume;
        }
        if (corrected)
            out.warnings.push_back("Correction applied: " + std::to_string(corrected) + " blocks without a positive density in field '" +
                                   fieldName(models[m], cfg.densityVariableId) + "' use the default density " + num(cfg.densityValue));
    }
    control.poll();

    // Slopes and precedence: one slope pattern per model, side by side.
    {
        std::vector<std::shared_ptr<const Precedence>> parts;
        control.info("Generating the slope precedence");
        for (size_t m = 0; m < M; ++m) {
            auto [from, to] = blocksOf(m);
            if (from == to) continue;
            const auto& cfg = s.models[m].configuration;
            // Holds either one angle for the whole model or one angle per block in block order.
            std::vector<double> slopes;
            if (cfg.slopeVariableId == UNDEFINED_ID) {
                slopes.assign(1, cfg.slopeValue);
            } else {
                Values field = readValues(models[m], cfg.slopeVariableId, "slope");
                const bool fallback = cfg.slopeValue > 0 && cfg.slopeValue <= 90;
                long long corrected = 0;
                for (BlockIndex b = from; b < to; ++b) {
                    double a = field.at(out.cellOfBlock[b]);
                    // Also false for NaN, so a cell without an angle is treated like one outside
                    // the range.
                    if (!(a > 0 && a <= 90)) {
                        if (!fallback)
                            fail("Block " + std::to_string(out.cellOfBlock[b]) + " has the slope angle " + num(a) + " in field '" +
                                 fieldName(models[m], cfg.slopeVariableId) + "', outside (0, 90] degrees");
                        a = cfg.slopeValue;
                        ++corrected;
                    }
                    slopes.push_back(a);
                }
                if (corrected)
                    out.warnings.push_back("Correction applied: " + std::to_string(corrected) +
                                           " blocks with a slope angle outside (0, 90] degrees in field '" +
                                           fieldName(models[m], cfg.slopeVariableId) + "' use the default slope " +
                                           num(cfg.slopeValue));
            }
            const GridInfo& g = s.models[m].grid;
            BlockGrid grid;
            grid.nx = int(g.sizes.x);
            grid.ny = int(g.sizes.y);
            grid.nz = int(g.sizes.z);
            grid.dx = g.spacings.x;
            grid.dy = g.spacings.y;
            grid.dz = g.spacings.z;
            // The cells of this model only, in block order, so that position i matches slopes[i]
            // when the angles come from a field.
            std::vector<std::int64_t> cells(out.cellOfBlock.begin() + from, out.cellOfBlock.begin() + to);
            parts.push_back(std::make_shared<SlopePrecedence>(grid, std::move(cells), slopes));
        }
        // Models without blocks were skipped, and the parts follow the model order, which is the
        // order in which the blocks were numbered.
        p.precedence = parts.size() == 1 ? parts.front() : std::make_shared<CompositePrecedence>(std::move(parts));
    }
    control.progress(0.2);

    // Predefined destinations: 1-based index into the scenario's destinations, 0 free.
    for (size_t m = 0; m < M; ++m) {
        auto [from, to] = blocksOf(m);
        if (s.models[m].predefinedId == UNDEFINED_ID || from == to) continue;
        Values field = readValues(models[m], s.models[m].predefinedId, "predefined destinations");
        // Created only when a model with blocks has such a field. Blocks of models without one
        // keep -1 and stay free.
        if (p.fixedDestination.empty()) p.fixedDestination.assign(n, -1);
        long long outside = 0;
        for (BlockIndex b = from; b < to; ++b) {
            double v = field.at(out.cellOfBlock[b]);
            // A value of 2 becomes destination index 1. With three destinations, 4 or 1.5 is
            // counted as outside, while 0 and NaN leave the block free without a warning.
            if (v >= 1 && v <= D && v == std::floor(v))
                p.fixedDestination[b] = DestinationIndex(v - 1);
            else if (!(v == 0) && !std::isnan(v))
                ++outside;
        }
        if (outside)
            out.warnings.push_back("Correction applied: " + std::to_string(outside) + " blocks of field '" +
                                   fieldName(models[m], s.models[m].predefinedId) + "' name no destination of the scenario (1 to " +
                                   std::to_string(D) + ") and are left free");
    }

    // Base values of every distinct economic set-up (the fields of every model in a range).
    control.info("Reading the economic values");
    std::vector<std::vector<Id>> setups;
    std::vector<int> setupOfRange;
    for (size_t r = 0; r < s.ranges.size(); ++r) {
        std::vector<Id> ids;
        // Joins the field ids of all models, D per model, into one key. Ranges with equal keys
        // share one table of values, so the fields are read once per distinct set-up.
        for (auto& ms : s.models) ids.insert(ids.end(), ms.economicIds[r].begin(), ms.economicIds[r].end());
        auto it = std::find(setups.begin(), setups.end(), ids);
        // When the key is new, the iterator stands at the end and its distance is the index the
        // key receives from the push_back below. The distance is taken first because push_back may
        // invalidate the iterator.
        setupOfRange.push_back(int(it - setups.begin()));
        if (it == setups.end()) setups.push_back(ids);
    }
    std::vector<std::vector<double>> base(setups.size());
    // Starts at 1 so that it stays above zero even when all values are 0.
    double prohibitive = 1.0;
    {
        std::map<std::pair<size_t, Id>, long long> missing;
        std::vector<double> largest(n, 0.0);  // largest |value| of each block
        for (size_t k = 0; k < setups.size(); ++k) {
            // The table is laid out by block and then destination, so the value of block b at
            // destination d is at b * D + d.
            base[k].assign(size_t(n) * D, 0.0);
            for (size_t m = 0; m < M; ++m) {
                auto [from, to] = blocksOf(m);
                if (from == to) continue;
                for (int d = 0; d < D; ++d) {
                    const Id e = setups[k][m * D + d];
                    Values field = readValues(models[m], e, "economic");
                    for (BlockIndex b = from; b < to; ++b) {
                        if ((b & 0xFFFF) == 0) control.poll();
                        double v = field.at(out.cellOfBlock[b]);
                        if (!std::isfinite(v)) {
                            ++missing[{m, e}];
                            v = std::nan("");  // marked; replaced once the prohibitive value is known
                        } else {
                            // Takes the largest size over destinations and set-ups, so the block
                            // adds to the prohibitive value once, with its worst case.
                            largest[b] = std::max(largest[b], std::fabs(v));
                        }
                        base[k][size_t(b) * D + d] = v;
                    }
                }
            }
        }
        // Larger than any gain or loss a schedule can make with all other blocks.
        for (double v : largest) prohibitive += v;
        // If the largest sizes of three blocks are 50, 20 and 5, the prohibitive value is 1 + 75 =
        // 76 and a missing value becomes -76. This has to wait until the whole sum is known.
        for (auto& values : base)
            for (double& v : values)
                if (std::isnan(v)) v = -prohibitive;
        for (auto& [key, count] : missing)
            out.warnings.push_back("Correction applied: " + std::to_string(count) + " blocks without a value in economic field '" +
                                   fieldName(models[key.first], key.second) + "' are not sent to that destination");
    }
    control.progress(0.3);

    // Number of periods, counted before anything is expanded per period.
    uint64_t explicitCount = 0;
    // Both ends belong to a range, so periods 4 to 6 count as three. The sum is kept in 64 bits
    // because a range may be entered with a very large end.
    for (auto& r : s.ranges)
        if (!r.open()) explicitCount += uint64_t(r.to) - r.from + 1;
    // Capped just above the limit so that the conversion to int cannot overflow; the exact count
    // is still used in the message.
    const int explicitPeriods = int(std::min<uint64_t>(explicitCount, uint64_t(MAX_PERIODS) + 1));
    int periods = explicitPeriods;
    if (explicitCount > uint64_t(MAX_PERIODS))
        throw BridgeError(-5, "The period ranges hold " + std::to_string(explicitCount) + " periods, more than the engine's limit of " +
                                  std::to_string(MAX_PERIODS));
    const RangeSetup& last = s.ranges.back();
    if (last.open()) {
        control.info("Estimating the number of periods");
        // The pit of the open range's values, each block at its best destination.
        Problem pitProblem;
        // A reduced problem with just the blocks, precedence, fixed destinations and one table of
        // values. Capacities and periods play no part in it.
        pitProblem.blockCount = n;
        pitProblem.destinationCount = D;
        pitProblem.precedence = p.precedence;
        pitProblem.fixedDestination = p.fixedDestination;
        // The table is moved into the pit problem and moved back after the solve, which spares a
        // copy of n * D numbers. Nothing may read this entry of base in between.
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
            // Picks the allowed destination with the highest value; on a tie the lower index
            // stays.
            for (int d = 0; d < D; ++d)
                if (p.destinationAllowed(b, d) && (best < 0 || values[size_t(b) * D + d] > values[size_t(b) * D + best]))
                    best = d;
            if (best >= 0) toDest[best] += p.tonnage[b];
            total += p.tonnage[b];
        }
        // Periods the binding route needs beyond what the explicit ranges can take.
        auto need = [&](double tonnes, auto capacityOf) {
            double before = 0.0;
            // Adds up what the ranges before the last can take. If the route is unlimited in one
            // of them, it cannot be what makes the schedule long, so it asks for a single period.
            for (size_t r = 0; r + 1 < s.ranges.size(); ++r) {
                double c = capacityOf(s.ranges[r]);
                if (std::isfinite(c)) before += c * double(s.ranges[r].to - s.ranges[r].from + 1);
                else return 1.0;
            }
            double c = capacityOf(last);
            if (!std::isfinite(c)) return 1.0;
            double rest = tonnes - before;
            if (rest <= 0) return 1.0;
            // A route closed in the open range would take nothing however many periods were added,
            // so it does not stretch the estimate.
            if (c <= 0) return 1.0;
            // Adds a tenth as a margin. With 1000 tonnes, 300 of them taken by earlier ranges and
            // a capacity of 100 per period, this is 1.1 * 700 / 100 = 7.7, so 8 periods.
            return std::ceil(1.1 * rest / c);
        };
        // The open range gets at least one period, and otherwise as many as the most demanding
        // destination, group or total asks for.
        double open = 1.0;
        for (int d = 0; d < D; ++d)
            open = std::max(open, need(toDest[d], [d](const RangeSetup& r) { return r.capacity[d]; }));
        for (size_t g = 0; g < s.groupIds.size(); ++g) {
            double tonnes = 0.0;
            // A group's load is the sum over its members, with each block counted at its best
            // destination only.
            for (int d : s.groupMembers[g]) tonnes += toDest[d];
            open = std::max(open, need(tonnes, [g](const RangeSetup& r) { return r.groupCapacity[g]; }));
        }
        open = std::max(open, need(total, [](const RangeSetup& r) { return r.totalCapacity; }));
        // Compared as a double before the conversion to int, because a tiny capacity can make the
        // estimate far larger than an int can hold.
        if (open + explicitPeriods > MAX_PERIODS)
            throw BridgeError(-5, "The estimated number of periods (" + num(open + explicitPeriods) +
                                      ") is higher than the engine's limit of " + std::to_string(MAX_PERIODS));
        periods = explicitPeriods + int(open);
        out.periodsEstimated = true;
        // Asks only when the estimate passes half of the limit and a callback was given. A refusal
        // ends the run with the same code as too many periods.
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
    // Lays the ranges end to end over the periods. With a first range of three periods, an open
    // second one and T = 11, periods 0 to 2 belong to range 0 and periods 3 to 10 to range 1.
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
    bool limits = false;
    // Decides whether limits by period are needed at all, and warns about what the mode leaves
    // out. Without limits the larger tables per period are not built.
    for (size_t m = 0; m < M; ++m)
        for (size_t ri = 0; ri < s.ranges.size(); ++ri) {
            const auto& op = s.models[m].operational[ri];
            bool used = op.restrictMiningId != UNDEFINED_ID || op.forceMiningId != UNDEFINED_ID ||
                        std::isfinite(op.verticalAdvance);
            bool geometric = op.miningWidth > 0 || op.miningLength > 0 || op.bottomWidth > 0;
            const std::string what = rangeName(ri) + (M > 1 ? " of model '" + s.models[m].name + "'" : std::string());
            // The continue keeps limits false for the super best case, so its surfaces and advance
            // rates have no effect further down.
            if (!surfaceLimits && (used || geometric)) {
                out.warnings.push_back("Correction applied: the super best case honours production capacities only; the "
                                       "geometric constraints and surface limits of " + what + " are left out");
                continue;
            }
            if (!plain && geometric)
                out.warnings.push_back("Correction applied: pushbacks follow nested pits; the mining and bottom widths of " +
                                       what + " are left out");
            limits = limits || used;
        }
    if (limits) {
        // One flag per block and period, at b * T + t; 1 means that the block may not be mined in
        // that period.
        out.forbidden.assign(size_t(n) * T, 0);
        for (size_t m = 0; m < M; ++m) {
            auto [from, to] = blocksOf(m);
            if (from == to) continue;
            const GridInfo& g = s.models[m].grid;
            // The number of cells in one horizontal layer. The remainder of a cell number by it
            // gives the XY column, the quotient the level counted from the bottom.
            const std::int64_t layer = std::int64_t(g.sizes.x * g.sizes.y);
            auto columnOf = [&](BlockIndex b) { return size_t(out.cellOfBlock[b] % layer); };
            auto levelOf = [&](BlockIndex b) { return std::int64_t(out.cellOfBlock[b] / layer); };
            // Limit surfaces are compared with the middle of a block, so a surface that cuts
            // through a block decides by where the centre lies.
            auto centreZ = [&](BlockIndex b) { return g.origins.z + (double(levelOf(b)) + 0.5) * g.spacings.z; };
            std::vector<std::int64_t> topOfColumn(size_t(layer), -1);  // highest block's k per XY column
            for (BlockIndex b = from; b < to; ++b)
                topOfColumn[columnOf(b)] = std::max(topOfColumn[columnOf(b)], levelOf(b));
            std::vector<double> cumulativeAdvance(T, 0.0);
            bool advance = false;
            for (int t = 0; t < T; ++t) {
                double vr = s.models[m].operational[out.rangeOfPeriod[t]].verticalAdvance;
                advance = advance || std::isfinite(vr);
                // A period without a rate limit adds infinity, so from that period on the sum no
                // longer holds back any block.
                cumulativeAdvance[t] = (t ? cumulativeAdvance[t - 1] : 0.0) + vr;
            }
            // Vertical advance: a block j benches below its column's top needs (j + 1) bench
            // heights of advance, summed from the first period.
            if (advance)
                for (BlockIndex b = from; b < to; ++b) {
                    // With benches of 10 m, a column top on level 4 and a block on level 2, the
                    // depth is 30 m. At 15 m per period the sums are 15 and 30, so the block is
                    // closed in period 0 and open from period 1.
                    double depth = double(topOfColumn[columnOf(b)] - levelOf(b) + 1) * g.spacings.z;
                    // The rates are positive, so the sum does not fall and the loop can stop at
                    // the first period that reaches the depth. The small tolerance keeps rounding
                    // from costing a block one more period.
                    for (int t = 0; t < T && cumulativeAdvance[t] + 1e-9 < depth; ++t) out.forbidden[size_t(b) * T + t] = 1;
                }
            for (size_t r = 0; r < s.ranges.size(); ++r) {
                const auto& op = s.models[m].operational[r];
                // The periods of a range lie next to each other, so the first and last describe it
                // fully. A range that received no periods is skipped.
                int first = -1, lastPeriod = -1;
                for (int t = 0; t < T; ++t)
                    if (out.rangeOfPeriod[t] == int(r)) {
                        if (first < 0) first = t;
                        lastPeriod = t;
                    }
                if (first < 0) continue;
                if (op.restrictMiningId != UNDEFINED_ID) {
                    auto surface = models[m]->getSurface(op.restrictMiningId)->readColumn();
                    const double* elev = static_cast<const double*>(surface->getRawData());
                    for (BlockIndex b = from; b < to; ++b) {
                        double e = elev[columnOf(b)];
                        // Blocks with their centre below the restricting surface are closed in the
                        // periods of this range only. A column without a finite elevation is not
                        // restricted.
                        if (std::isfinite(e) && centreZ(b) < e)
                            for (int t = first; t <= lastPeriod; ++t) out.forbidden[size_t(b) * T + t] = 1;
                    }
                }
                if (op.forceMiningId != UNDEFINED_ID) {
                    auto surface = models[m]->getSurface(op.forceMiningId)->readColumn();
                    const double* elev = static_cast<const double*>(surface->getRawData());
                    for (BlockIndex b = from; b < to; ++b) {
                        double e = elev[columnOf(b)];
                        // Blocks with their centre above the forcing surface are due by the last
                        // period of the range. A block can be listed by several ranges, and the
                        // earliest date is picked when the values are built.
                        if (std::isfinite(e) && centreZ(b) > e) out.forced.emplace_back(b, lastPeriod);
                    }
                }
            }
        }
    }
    control.poll();

    // Values: one range per economic set-up, or one per period when limits apply.
    if (!limits) {
        // The problem's own rangeOfPeriod points to economic set-ups, not to the scenario's period
        // ranges. Two ranges with the same fields therefore share one table, while
        // out.rangeOfPeriod keeps the scenario's ranges.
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
        // Each period gets its own table here, because the forbidden and forced blocks may differ
        // between periods of the same range. This takes n * D numbers per period.
        p.valueRanges.resize(T);
        p.rangeOfPeriod.resize(T);
        for (int t = 0; t < T; ++t) {
            control.poll();
            p.rangeOfPeriod[t] = t;
            auto& v = p.valueRanges[t];
            v = base[setupOfRange[out.rangeOfPeriod[t]]];
            for (BlockIndex b = 0; b < n; ++b) {
                // A forbidden period comes before a demand: a block that is both forbidden and
                // forced gets the loss and no bonus.
                if (out.forbidden[size_t(b) * T + t]) {
                    for (int d = 0; d < D; ++d) v[size_t(b) * D + d] = -prohibitive;
                } else if (deadline[b] >= t) {
                    // With a prohibitive value of 76, a value of 50 becomes 126 up to and
                    // including the deadline and is 50 again afterwards. A destination at -76
                    // because its economic value was missing gets no bonus, since that would make
                    // it look acceptable.
                    for (int d = 0; d < D; ++d)
                        if (v[size_t(b) * D + d] > -prohibitive) v[size_t(b) * D + d] += prohibitive;
                }
            }
        }
    }
    control.progress(0.5);

    // Capacities as resources: per destination, per group, total.
    auto boundsOf = [&](auto capacityOf) {
        // Collects the upper bound of each period from its range. Periods without a finite
        // capacity keep the default bounds, and the flag tells the caller whether the resource is
        // needed at all.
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
        // Each allowed pairing of block and destination uses the block's full tonnage. Pairings
        // that a fixed destination rules out are not listed.
        res.uses.reserve(size_t(n) * dests.size());
        for (BlockIndex b = 0; b < n; ++b)
            for (int d : dests)
                if (p.destinationAllowed(b, d)) res.uses.push_back({b, DestinationIndex(d), p.tonnage[b]});
    };
    for (int d = 0; d < D; ++d) {
        auto [bounds, finite] = boundsOf([d](const RangeSetup& r) { return r.capacity[d]; });
        // A destination that is unlimited in all periods gets no resource, which keeps the problem
        // smaller.
        if (!finite) continue;
        Resource res;
        res.name = "capacity of destination '" + s.destinationNames[d] + "'";
        res.perPeriod = bounds;
        res.timing = timingOf(s, {d});
        tonnesTo({d}, res);
        p.resources.push_back(std::move(res));
    }
    for (size_t g = 0; g < s.groupIds.size(); ++g) {
        auto [bounds, finite] = boundsOf([g](const RangeSetup& r) { return r.groupCapacity[g]; });
        // A group without attached members has nothing to count, even when its capacity is finite.
        if (!finite || s.groupMembers[g].empty()) continue;
        Resource res;
        res.name = "capacity of group '" + s.groupNames[g] + "'";
        res.perPeriod = bounds;
        res.timing = timingOf(s, s.groupMembers[g]);
        tonnesTo(s.groupMembers[g], res);
        p.resources.push_back(std::move(res));
    }
    {
        auto [bounds, finite] = boundsOf([](const RangeSetup& r) { return r.totalCapacity; });
        if (finite) {
            Resource res;
            res.name = "total mining capacity";
            res.perPeriod = bounds;
            // Lists every destination, so a block counts with its tonnage wherever it is sent. No
            // timing is set, so the default of Resource applies.
            std::vector<int> all(D);
            for (int d = 0; d < D; ++d) all[d] = d;
            tonnesTo(all, res);
            p.resources.push_back(std::move(res));
        }
    }
    control.poll();

    // Stockpiles: a block mined for a process with a stockpile may be processed later. It
    // costs the mining cost per tonne when mined and brings its value of the period processed
    // with the mining cost back, less the rehandling cost per tonne. The stock held at the
    // end of a period stays within the limit.
    if (s.stockpiling && plain) {
        p.stockpiled.assign(D, 0);
        bool any = false;
        for (int d = 0; d < D; ++d)
            if (s.isProcess[d] && s.stockLimit[d] > 0) p.stockpiled[d] = 1, any = true;
        if (any) {
            p.stockMiningValue.resize(n);
            p.stockReclaimValue.resize(n);
            for (BlockIndex b = 0; b < n; ++b) {
                // With a mining cost of 2, a rehandling cost of 0.5 and 1000 tonnes, the block
                // gives -2000 when mined and +1500 when reclaimed. On top of its usual value the
                // detour through the stockpile costs 500, which is the rehandling.
                p.stockMiningValue[b] = -s.economics.miningCost * p.tonnage[b];
                p.stockReclaimValue[b] = (s.economics.miningCost - s.economics.rehandlingStock) * p.tonnage[b];
            }
            for (int d = 0; d < D; ++d) {
                // A stockpile with an infinite limit can be used but needs no resource to hold it
                // back.
                if (!p.stockpiled[d] || !std::isfinite(s.stockLimit[d])) continue;
                Resource res;
                res.name = "stockpile of destination '" + s.destinationNames[d] + "'";
                // There is no lower bound, and the same limit holds in every period.
                res.perPeriod.assign(T, Bounds{UNDEFINED_VALUE, s.stockLimit[d]});
                res.timing = Timing::Stocked;
                tonnesTo({d}, res);
                p.resources.push_back(std::move(res));
            }
        } else {
            // Emptied again so that the problem does not carry a list of flags that are all 0.
            p.stockpiled.clear();
        }
    }

    // Average and sum bounds: the plain bounds on the mean over the field's columns, the
    // bounds per simulation on every column, each missed bound costing its penalty per unit.
    std::map<std::pair<size_t, Id>, std::vector<Values>> fieldColumns;
    // A weight field serves every bound that names it: read once.
    std::map<std::pair<size_t, Id>, Values> weightColumns;
    // Turns each bound into soft resources: one for the mean over the columns and one per
    // simulation, each only if it has a finite limit. The columns of a field are kept between
    // bounds, because the same field often returns for other ranges and routes.
    for (const FieldBound& fb : s.bounds) {
        control.poll();
        // Plain variables: the lambda below captures them (a structured binding cannot be captured in C++17).
        const auto blockRange = blocksOf(fb.model);
        const BlockIndex from = blockRange.first, to = blockRange.second;
        // A model without blocks has nothing to bound, and skipping it here also avoids opening
        // its fields.
        if (from == to) continue;
        const RouteSetup& route = s.routes[fb.route];
        // A reference into the map, so columns read here are kept for the next bound on the same
        // field. An empty list means that the field has not been read yet.
        auto& columns = fieldColumns[{fb.model, fb.field}];
        if (columns.empty())
            for (size_t c = 0; c < fb.columns; ++c)
                columns.push_back(readValues(models[fb.model], fb.field, fb.average ? "average" : "sum", c));
        Values weights;
        if (fb.average && fb.weight != UNDEFINED_ID) {
            auto known = weightColumns.find({fb.model, fb.weight});
            if (known == weightColumns.end())
                known = weightColumns.emplace(std::make_pair(fb.model, fb.weight),
                                              readValues(models[fb.model], fb.weight, "weight")).first;
            // Copying the view shares the loaded column and does not copy its numbers. If no
            // weight field is named, the view stays empty and the tonnage alone weighs.
            weights = known->second;
        }
        const Timing timing = timingOf(s, route.destinations);
        // column -1: the mean over the columns.
        auto addResource = [&](int column, double lower, double upper) {
            if (!std::isfinite(lower) && !std::isfinite(upper)) return;
            Resource res;
            res.name = fb.what;
            if (column >= 0) res.name += " in simulation " + std::to_string(column + 1);
            // Periods outside the bound's range keep default bounds, so the resource spans the
            // whole schedule but acts only in its own range.
            res.perPeriod.assign(T, Bounds{});
            for (int t = 0; t < T; ++t)
                if (out.rangeOfPeriod[t] == int(fb.range)) res.perPeriod[t] = Bounds{lower, upper};
            res.timing = timing;
            // The same two penalties serve the mean and each simulation, since a bound stores only
            // one pair.
            res.penaltyBelow = fb.penaltyLower;
            res.penaltyAbove = fb.penaltyUpper;
            for (BlockIndex b = from; b < to; ++b) {
                const std::int64_t cell = out.cellOfBlock[b];
                double v = 0.0;
                if (column >= 0) {
                    v = columns[size_t(column)].at(cell);
                } else {
                    // Averages over the columns that have a value in this cell: 2, NaN and 4 give
                    // 3. Only a cell without any finite value gives NaN.
                    int finite = 0;
                    for (const Values& c : columns) {
                        const double x = c.at(cell);
                        if (std::isfinite(x)) v += x, ++finite;
                    }
                    v = finite ? v / finite : std::nan("");
                }
                // A block without a value is left out of both the values and the weights, so it
                // does not pull an average towards 0.
                if (!std::isfinite(v)) continue;
                double w = 1.0;
                // For an average, uses holds value times weight and weights holds the weight, and
                // the bound concerns the ratio of the two sums. With 100 tonnes at 2 and 300
                // tonnes at 4 this is 1400 / 400 = 3.5. A sum uses the value as it stands, with a
                // factor of 1.
                if (fb.average) {
                    w = p.tonnage[b];
                    if (weights.data) {
                        const double x = weights.at(cell);
                        // A weight that is missing, zero or negative takes the block out of the
                        // average instead of stopping the run.
                        w = std::isfinite(x) && x > 0 ? w * x : 0.0;
                    }
                    if (w == 0.0) continue;
                }
                for (int d : route.destinations)
                    if (p.destinationAllowed(b, d)) {
                        // Zero entries add nothing to the total and are not stored. The weight on
                        // the next line still is, because a block with the value 0 must dilute an
                        // average.
                        if (v * w != 0.0) res.uses.push_back({b, DestinationIndex(d), v * w});
                        if (fb.average) res.weights.push_back({b, DestinationIndex(d), w});
                    }
            }
            p.resources.push_back(std::move(res));
        };
        addResource(-1, fb.lower, fb.upper);
        // Numbers the simulations from column 0 here, while the resource names count from 1.
        if (std::isfinite(fb.simulationLower) || std::isfinite(fb.simulationUpper))
            for (size_t c = 0; c < fb.columns; ++c) addResource(int(c), fb.simulationLower, fb.simulationUpper);
    }

    // Shape rules: the mining width and length and the bottom width of each model's grid,
    // in cells, per period.
    out.widthPeriods.assign(T, 0);
    // Only the full schedule has shape rules. Each model gets a grid of its own, because the cell
    // sizes and numbers of cells may differ between models.
    for (size_t m = 0; m < M && plain; ++m) {
        auto [from, to] = blocksOf(m);
        if (from == to) continue;
        const GridInfo& g = s.models[m].grid;
        ShapeGrid grid;
        grid.nx = int(g.sizes.x), grid.ny = int(g.sizes.y), grid.nz = int(g.sizes.z);
        grid.widthShapes.resize(T);
        grid.bottomShape.resize(T);
        bool any = false;
        for (int t = 0; t < T; ++t) {
            const auto& op = s.models[m].operational[out.rangeOfPeriod[t]];
            // The length is never taken below the width, so a width without a length gives a
            // square area in metres.
            const double width = std::max(op.miningWidth, 0.0), length = std::max(op.miningLength, width);
            if (width > 0 || length > 0) {
                // On blocks of 10 x 10 m, a width of 25 m takes 3 cells and a length of 45 m takes
                // 5. The allowed rectangles are then 3 x 5 and 5 x 3.
                const int wx = cellsFor(width, g.spacings.x), wy = cellsFor(width, g.spacings.y);
                const int lx = std::max(wx, cellsFor(length, g.spacings.x)), ly = std::max(wy, cellsFor(length, g.spacings.y));
                // The length runs either way; a way that leaves the grid is no way.
                for (Rectangle r : {Rectangle{wx, ly}, Rectangle{lx, wy}})
                    if (r.x <= grid.nx && r.y <= grid.ny &&
                        std::find(grid.widthShapes[t].begin(), grid.widthShapes[t].end(), r) == grid.widthShapes[t].end())
                        grid.widthShapes[t].push_back(r);
                // A single cell is met by any mined block, so the rule is dropped for this period
                // and widthPeriods stays 0.
                if (grid.widthShapes[t].size() == 1 && grid.widthShapes[t][0] == Rectangle{1, 1}) grid.widthShapes[t].clear();
                if (!grid.widthShapes[t].empty()) {
                    out.widthPeriods[t] = 1;
                    any = true;
                }
            }
            if (op.bottomWidth > 0) {
                grid.bottomShape[t] = Rectangle{cellsFor(op.bottomWidth, g.spacings.x), cellsFor(op.bottomWidth, g.spacings.y)};
                // A bottom of one cell is stored but does not count as a rule, so it does not by
                // itself cause a shape grid to be added.
                if (!(grid.bottomShape[t] == Rectangle{1, 1})) {
                    out.bottomWidth = true;
                    any = true;
                }
            }
        }
        // A model without an effective rule in any period adds no grid to the problem.
        if (!any) continue;
        // The two lists run in parallel: blocks holds the number in the whole problem and cells
        // the position in this model's grid.
        for (BlockIndex b = from; b < to; ++b) {
            grid.blocks.push_back(b);
            grid.cells.push_back(out.cellOfBlock[b]);
        }
        p.shapeGrids.push_back(std::move(grid));
    }

    control.progress(1.0);
    // A last consistency check on the finished problem. Its exceptions are turned into a
    // BridgeError, so the caller sees the same kind of error as for the other checks.
    try {
        p.validate();
    } catch (const std::exception& e) {
        fail(std::string("The scenario could not be turned into a schedule problem: ") + e.what());
    }
    return out;
}

}  // namespace optcore::bridge

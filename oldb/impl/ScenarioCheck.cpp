// The one judgement of a scenario: what IScenario::validate answers, what the desktop's
// run-state chain derives its first sections from, and what the engine asks before a run.
// Everything the engine would refuse or misread is refused here first, with the text the
// engine gives.
#include "oldb/impl/ScenarioCheck.h"

#include "oldb/impl/Objects.h"
#include "oldb/NumberText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace oldb::impl {

namespace {

using store::ModelState;
using store::ScenarioState;
using store::VariableState;

// As a stream writes it in the "C" locale.
std::string num(double x) { return numberText(x, std::chars_format::general, 6); }

// Ranges are numbered from 1 in the text, so index 0 reads "period range 1". The period and
// economic field messages name a range by its starting period instead.
std::string rangeName(size_t r) { return "period range " + std::to_string(r + 1); }

bool contains(const std::vector<Id>& ids, Id id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Two values mark an open end, so a range's end is tested here before it is used as a number; 0
// would otherwise count as an end lying before the start.
bool isOpen(Period to) { return to == UNDEFINED_PERIOD || to == 0; }

// A scenario's configuration of a model: its own, else the project's set-up of the model.
ConfigurationSettings configurationOf(const ScenarioState& s, const ModelState& m)
{
    auto it = s.configurations.find(m.id);
    return it != s.configurations.end() ? it->second : m.configuration;
}

// A field named by a setting: absent, or present and numeric, as the engine reads it.
struct Named {
    // Points into the model's own variables and is not owned here. It can be set even when error
    // is not empty, for instance for a field of texts, so callers judge by error and not by this
    // pointer.
    const VariableState* field = nullptr;
    std::string error;
};

Named namedField(ModelState& m, Id id, const std::string& role, const std::string& ofModel)
{
    // Existence is tested first because the later branches read through the pointer. At most one
    // error results, the first that applies, and an empty error means the field exists, is numeric
    // and has at least one column.
    Named out;
    out.field = store::findVariable(m, id);
    if (!out.field) out.error = "The " + role + " field " + std::to_string(id) + ofModel + " does not exist.";
    else if (out.field->dataType == DataType::STRING)
        out.error = "The " + role + " field '" + out.field->settings.name + "'" + ofModel + " holds texts, not numbers.";
    else if (out.field->columns.empty())
        out.error = "The " + role + " field '" + out.field->settings.name + "'" + ofModel + " holds no values.";
    return out;
}

// Production of a route in a range as the engine reads it: unset is -inf for a process
// destination and +inf for every other route.
double production(const ScenarioState& s, store::ProjectState& w, uint32_t rangeKey, RouteType type, Id id)
{
    // A stored value is returned as it is, even when it is NaN or negative; judging it is left to
    // the capacity checks in checkScenario.
    auto it = s.production.find({rangeKey, type, id});
    if (it != s.production.end()) return it->second;
    // The id is looked up as a destination only for a destination route. A group's id, or the
    // undefined id of the total, is never mistaken for one and ends at unlimited.
    auto* d = type == RouteType::DESTINATION ? w.destination(id) : nullptr;
    return d && d->type == DestinationType::PROCESS ? UNDEFINED_VALUE : UNLIMITED_VALUE;
}

// One place a bound can be attached to in a range: a destination or a group. Type and id together
// form part of the key into the average and sum settings.
struct Route {
    RouteType type;
    Id id;
    std::string name;
};

}  // namespace

// Works in stages: general input, destinations and groups, economics, then block values. Each
// stage collects its errors and returns with its own status if there are any, so a caller sees the
// complete list of one stage and nothing from the next. The order matters: later stages
// dereference models and fields that earlier ones have shown to exist. A scenario with no model
// and also no dump, for example, reports only the model, as INVALID_INPUT_DATA.
ScenarioValidation checkScenario(Core& core, ScenarioState& s)
{
    auto& w = core.working;
    ScenarioValidation out;
    // Sets the status and hands back a copy of the result with the errors gathered so far; callers
    // return it at once.
    auto fail = [&](ScenarioStatus status) {
        out.status = status;
        return out;
    };
    auto add = [&](std::string text) { out.errors.push_back(std::move(text)); };

    // General input: periods, models, density and slope set-up, costs.
    const bool tooManyRanges = s.ranges.size() > MAX_PERIODS;
    if (s.ranges.empty()) add("The scenario has no period.");
    if (tooManyRanges)
        add("The scenario has " + std::to_string(s.ranges.size()) + " period ranges, more than the engine's limit of " +
            std::to_string(MAX_PERIODS) + " periods.");
    // Computed before the guard below because the messages of later stages index it too, with the
    // same i as s.ranges.
    const std::vector<Period> starts = periodStarts(s);
    // With too many ranges one message is enough; judging each range as well would bury it under
    // repeats.
    if (!tooManyRanges) {
        uint64_t periods = 0;
        // countable turns false once an end is unusable, so the total is not judged from a sum
        // that leaves that range out. open records that at least one range has no end.
        bool open = false, countable = true;
        for (size_t i = 0; i < s.ranges.size(); ++i) {
            const PeriodSettings& r = s.ranges[i].settings;
            const std::string range = "the period range starting at " + std::to_string(starts[i]);
            if (isOpen(r.to)) {
                open = true;
                // An open range in the middle is an error but leaves countable true, since it
                // still adds its one period to the total below.
                if (i + 1 < s.ranges.size())
                    add("Only the last period range may be open-ended (period " + std::to_string(starts[i]) + ").");
            } else if (r.to > MAX_PERIOD_END) {
                add("The end " + std::to_string(r.to) + " of " + range + " is no period (ends run from 1 to " +
                    std::to_string(MAX_PERIOD_END) + "; 0 or " + std::to_string(UNDEFINED_PERIOD) + " mark the open end).");
                countable = false;
            } else if (r.to < starts[i]) {
                add("The period range starting at " + std::to_string(starts[i]) + " ends before it starts.");
                countable = false;
            } else {
                // Both ends belong to the range, so one from 3 to 7 adds 7 - 3 + 1 = 5 periods.
                // Widening to 64 bits first keeps the sum of many long ranges from wrapping.
                periods += uint64_t(r.to) - starts[i] + 1;
            }
            // The negated comparison also catches NaN, for which >= is false. Infinity passes that
            // test and needs the second one.
            if (!(r.timeframe >= 0.0001) || !std::isfinite(r.timeframe))
                add("The timeframe " + num(r.timeframe) + " of " + range + " is not a valid number of years (0.0001 or more).");
        }
        // An open range counts as one period, the least it can hold: ranges 1 to 5 and 6 to open
        // give 5 + 1 = 6 against the limit.
        if (countable && periods + (open ? 1 : 0) > MAX_PERIODS)
            add("The period ranges hold " + std::to_string(periods) + " periods" +
                (open ? " and an open-ended range" : "") + ", more than the engine's limit of " +
                std::to_string(MAX_PERIODS) + ".");
    }
    if (s.models.empty()) add("The scenario has no block model.");
    const bool severalModels = s.models.size() > 1;
    for (Id mid : s.models) {
        auto* m = w.model(mid);
        // A missing model is an error of this stage, so the block stage at the end can use its
        // model pointers without testing them.
        if (!m) {
            add("The scenario uses a block model that no longer exists.");
            continue;
        }
        const std::string ofModel = " of model '" + m->settings.name + "'";
        const GridInfo& g = m->grid;
        // The first cast makes the whole product 64-bit. 2048 x 1024 x 1024 cells is exactly 2^31
        // and is refused; 2047 x 1024 x 1024 passes.
        if (uint64_t(g.sizes.x) * g.sizes.y * g.sizes.z >= (uint64_t(1) << 31))
            add("Model '" + m->settings.name + "' has more cells than the engine can address.");
        const ConfigurationSettings c = configurationOf(s, *m);
        // When a density field is named, only the field is judged here. The default value beside
        // it matters only if some block needs it, which the block stage decides. Slope below works
        // the same way.
        if (c.densityVariableId != UNDEFINED_ID) {
            Named f = namedField(*m, c.densityVariableId, "density", ofModel);
            if (!f.error.empty()) add(f.error);
        } else if (!(c.densityValue > 0 && c.densityValue <= 10)) {
            add("The density " + num(c.densityValue) + ofModel + " is outside (0, 10] t/m3.");
        }
        if (c.slopeVariableId != UNDEFINED_ID) {
            Named f = namedField(*m, c.slopeVariableId, "slope", ofModel);
            if (!f.error.empty()) add(f.error);
        } else if (!(c.slopeValue > 0 && c.slopeValue <= 90)) {
            add("The slope angle " + num(c.slopeValue) + ofModel + " is outside (0, 90] degrees.");
        }
    }
    // A scenario without economic settings is judged with the defaults. The same copy serves the
    // discount and stockpile checks further down.
    const EconomicSettings eco = s.economicSettings.value_or(EconomicSettings());
    for (auto [cost, name] : {std::pair{eco.miningCost, "mining cost"}, std::pair{eco.rehandlingStock, "rehandling cost"}})
        if (!(cost >= 0) || !std::isfinite(cost))
            add(std::string("The ") + name + " " + num(cost) + " is not a cost of 0 or more per tonne.");
    if (!out.errors.empty()) return fail(ScenarioStatus::INVALID_INPUT_DATA);

    // Destinations and groups.
    bool process = false, dump = false;
    for (Id did : s.destinations) {
        auto* d = w.destination(did);
        if (!d) {
            add("Invalid destination name: " + std::to_string(did));
            continue;
        }
        if (d->settings.name.empty()) add("Invalid destination name: " + d->settings.name);
        (d->type == DestinationType::PROCESS ? process : dump) = true;
        // Recoveries are checked for process destinations only, and against the first model of the
        // scenario.
        if (d->type != DestinationType::PROCESS || s.models.empty()) continue;
        auto* m = w.model(s.models.front());
        if (!m) continue;
        for (auto& v : m->variables) {
            // Only averages defined by the user need a recovery; other variables are passed over.
            if (v.type != VariableType::AVERAGE || v.source != VariableSource::USER) continue;
            auto it = s.recoveries.find({did, m->id, v.id});
            RecoverySettings r = it == s.recoveries.end() ? RecoverySettings() : it->second;
            // An existing field takes precedence and the fixed value is then not looked at.
            // Without one, or with an id that no longer resolves, the value must be a fraction:
            // 0.9 passes, while 90 and NaN are refused.
            bool fieldOk = r.variableId != UNDEFINED_ID && store::findVariable(*m, r.variableId);
            if (!fieldOk && !(r.value >= 0 && r.value <= 1))
                add("Invalid recovery for average: " + m->settings.name + " in destination: " + std::to_string(did));
        }
    }
    if (s.destinations.size() > 1000)
        add("The scenario uses " + std::to_string(s.destinations.size()) + " destinations, more than the engine's limit of 1000.");
    if (!process || !dump) add("Missing a process or dump.");
    std::vector<std::vector<Id>> memberSets;
    bool duplicate = false;
    for (auto& gr : s.groups) {
        if (gr.settings.name.empty()) add("Invalid group name.");
        if (gr.destinations.size() < 2) add("A group needs to have, at least, two predefined destinations.");
        // A sorted copy makes the comparison independent of order, so groups listing 1, 3 and 3, 1
        // count as identical while the group itself keeps its order.
        std::vector<Id> members = gr.destinations;
        std::sort(members.begin(), members.end());
        if (std::find(memberSets.begin(), memberSets.end(), members) != memberSets.end()) duplicate = true;
        memberSets.push_back(members);
    }
    if (duplicate) add("There are two or more groups bundling the same destinations, change or delete the identical ones.");
    for (Id mid : s.models) {
        auto* m = w.model(mid);
        auto it = s.predefined.find(mid);
        // Predefined destinations are optional: no entry, or an undefined id, is no error.
        if (!m || it == s.predefined.end() || it->second == UNDEFINED_ID) continue;
        Named f = namedField(*m, it->second, "predefined destinations", " of model '" + m->settings.name + "'");
        if (!f.error.empty()) add(f.error);
    }
    if (!out.errors.empty()) return fail(ScenarioStatus::INVALID_DESTINATIONS);

    // Economics: discount, economic fields, capacities, stockpiles, operational settings
    // and the bounds of averages and sums.
    if (!std::isfinite(eco.discountRate) || eco.discountRate < 0)
        add("The discount rate " + num(eco.discountRate) + " is not a number of 0 or more.");
    // These two lists run parallel to s.destinations: index k means the same destination in all
    // three, so a push must happen for each id, even one that does not resolve.
    std::vector<std::string> destinationNames;
    std::vector<bool> isProcess;
    for (Id did : s.destinations) {
        auto* d = w.destination(did);
        destinationNames.push_back(d ? d->settings.name : std::to_string(did));
        isProcess.push_back(d && d->type == DestinationType::PROCESS);
    }
    std::map<Id, std::set<Id>> economicFields;  // by model, for the block check
    for (size_t i = 0; i < s.ranges.size(); ++i) {
        // The settings maps are keyed by the range's key, not by its position; i serves only for
        // the texts and for starts.
        uint32_t key = s.ranges[i].key;
        for (Id mid : s.models) {
            auto* m = w.model(mid);
            if (!m) continue;
            // Fresh for each range and model, so a destination may keep its field from one range
            // to the next, while two destinations in the same range and model may not share one.
            std::map<Id, Id> usedBy;
            for (size_t k = 0; k < s.destinations.size(); ++k) {
                const Id did = s.destinations[k];
                const std::string& dname = destinationNames[k];
                auto it = s.economic.find({key, did, mid});
                // An entry whose field has been deleted is treated like no entry at all. After
                // this test, namedField below can only object to the field's type or to its lack
                // of values.
                if (it == s.economic.end() || !store::findVariable(*m, it->second)) {
                    add("Missing economic field for destination " + dname + " in the period range starting at " +
                        std::to_string(starts[i]) + ".");
                    continue;
                }
                if (usedBy.count(it->second))
                    add("The economic field of destination " + dname +
                        " is used by another destination in the period range starting at " + std::to_string(starts[i]) + ".");
                usedBy[it->second] = did;
                Named f = namedField(*m, it->second, "economic", severalModels ? " of model '" + m->settings.name + "'" : "");
                if (!f.error.empty()) add(f.error);
                else economicFields[mid].insert(it->second);
            }
        }
    }

    std::vector<Route> routes;
    for (size_t k = 0; k < s.destinations.size(); ++k)
        routes.push_back({RouteType::DESTINATION, s.destinations[k], destinationNames[k]});
    for (auto& gr : s.groups) routes.push_back({RouteType::GROUP, gr.id, gr.settings.name});

    // Capacities: a number or unlimited. A process without one takes nothing in that range
    // (the engine says so); whether the scenario has room enough to run is the desktop's
    // production section's and the run's to judge.
    for (size_t i = 0; i < s.ranges.size(); ++i) {
        const uint32_t key = s.ranges[i].key;
        const std::string range = rangeName(i);
        for (size_t k = 0; k < s.destinations.size(); ++k) {
            const double cap = production(s, w, key, RouteType::DESTINATION, s.destinations[k]);
            const std::string& d = destinationNames[k];
            // NaN is tested first because every comparison with it is false, so it would slip
            // through the test for negatives. That test lets UNDEFINED_VALUE pass, which is what
            // an unset process capacity yields.
            if (std::isnan(cap))
                add("The production capacity of destination '" + d + "' in " + range + " is not a number.");
            else if (cap < 0 && cap != UNDEFINED_VALUE)
                add("The production capacity " + num(cap) + " of destination '" + d + "' in " + range + " is negative.");
        }
        for (auto& gr : s.groups) {
            const double cap = production(s, w, key, RouteType::GROUP, gr.id);
            // For groups and the total, either infinity is accepted; only a finite negative number
            // is refused.
            if (std::isnan(cap))
                add("The production capacity of group '" + gr.settings.name + "' in " + range + " is not a number.");
            else if (std::isfinite(cap) && cap < 0)
                add("The production capacity " + num(cap) + " of group '" + gr.settings.name + "' in " + range +
                    " is negative.");
        }
        const double total = production(s, w, key, RouteType::NONE, UNDEFINED_ID);
        if (std::isnan(total)) add("The total mining capacity in " + range + " is not a number.");
        else if (std::isfinite(total) && total < 0) add("The total mining capacity in " + range + " is negative.");
    }

    // Stockpiles are in use when a mining or rehandling cost is set.
    if (eco.miningCost > 0 || eco.rehandlingStock > 0)
        for (size_t k = 0; k < s.destinations.size(); ++k) {
            // Only processes have a stockpile limit to judge. A process without an entry is tested
            // with the default, and an infinite limit passes.
            if (!isProcess[k]) continue;
            auto it = s.stockpiles.find(s.destinations[k]);
            const double limit = it == s.stockpiles.end() ? StockPileSettings().stockLimit : it->second.stockLimit;
            if (!(limit >= 0))
                add("The stockpile limit " + num(limit) + " of destination '" + destinationNames[k] +
                    "' is not 0 or more tonnes.");
        }

    for (Id mid : s.models) {
        auto* m = w.model(mid);
        if (!m) continue;
        const std::string ofModel = severalModels ? " of model '" + m->settings.name + "'" : std::string();
        const GridInfo& g = m->grid;
        const double dx = g.spacings.x, dy = g.spacings.y;
        // The extent is cell size times cell count: 100 cells of 10 m make 1000 m. Widths and
        // lengths below are measured against it.
        const double extentX = dx * double(g.sizes.x), extentY = dy * double(g.sizes.y);
        const std::string extent = "model '" + m->settings.name + "' (" + num(extentX) + " x " + num(extentY) + " m)";
        for (size_t i = 0; i < s.ranges.size(); ++i) {
            auto it = s.operational.find({s.ranges[i].key, mid});
            const OperationalConstraintSettings op = it == s.operational.end() ? OperationalConstraintSettings() : it->second;
            const std::string range = rangeName(i);
            // Either of the two marker ids means that no surface is set, so neither is looked up.
            for (Id surface : {op.restrictMiningId, op.forceMiningId})
                if (surface != UNDEFINED_ID && surface != 0xFFFFFFFFu && !store::findSurface(*m, surface))
                    add("The limit surface " + std::to_string(surface) + " of " + range + " is not a surface of model '" +
                        m->settings.name + "'.");
            if (std::isnan(op.verticalAdvance) || op.verticalAdvance <= 0)
                add("The vertical rate of advance " + num(op.verticalAdvance) + " of " + range + ofModel +
                    " is not a positive number of metres.");
            // A width must fit the shorter side: in a model of 1000 x 600 m, 700 m is refused.
            // Zero, negative and NaN values fail the first comparison and are passed over as not
            // set.
            for (auto [value, name] : {std::pair{op.miningWidth, "mining width"}, std::pair{op.bottomWidth, "bottom width"}})
                if (value > 0 && value > std::min(extentX, extentY))
                    add(std::string("The ") + name + " of " + num(value) + " m in " + range + " is wider than " + extent + ".");
            // The length is held against the longer side, so 700 m fits a model of 1000 x 600 m
            // and 1100 m does not. It is judged only when it exceeds the mining width.
            if (op.miningLength > std::max(op.miningWidth, 0.0) && op.miningLength > std::max(extentX, extentY))
                add("The mining length of " + num(op.miningLength) + " m in " + range + " is longer than " + extent + ".");
        }
    }

    // The fields under an average or sum bound (and their weights), whose block values the
    // engine computes with. The bounds themselves are judged by the desktop's average and
    // sum sections, and by the run.
    std::map<Id, std::set<Id>> boundFields;  // by model
    for (Id mid : s.models) {
        auto* m = w.model(mid);
        if (!m) continue;
        for (auto& v : m->variables) {
            if (v.id == IModel::IS_VALID_ID || v.source != VariableSource::USER || v.dataType == DataType::STRING) continue;
            if (v.type != VariableType::AVERAGE && v.type != VariableType::SUM) continue;
            const bool average = v.type == VariableType::AVERAGE;
            for (size_t i = 0; i < s.ranges.size(); ++i)
                for (const Route& route : routes) {
                    const auto key = std::make_tuple(s.ranges[i].key, route.type, route.id, mid, v.id);
                    std::vector<double> bounds;
                    Id weight = UNDEFINED_ID;
                    if (average) {
                        auto it = s.average.find(key);
                        if (it == s.average.end()) continue;
                        const AverageConstraintSettings& a = it->second;
                        bounds = {a.averageMin, a.averageMax, a.simulationsMin, a.simulationsMax};
                        weight = a.weightId;
                    } else {
                        auto it = s.sum.find(key);
                        if (it == s.sum.end()) continue;
                        const SumConstraintSettings& a = it->second;
                        bounds = {a.averageMin, a.averageMax, a.simulationsMin, a.simulationsMax};
                    }
                    // One finite value among the four is enough to make a bound. With none, the
                    // entry constrains nothing and its field need not be read.
                    if (std::none_of(bounds.begin(), bounds.end(), [](double b) { return std::isfinite(b); })) continue;
                    boundFields[mid].insert(v.id);
                    const VariableState* wf = weight != UNDEFINED_ID ? store::findVariable(*m, weight) : nullptr;
                    // A weight that is missing, holds texts or has no values is left out here,
                    // because tooLarge below reads its fields without testing for null.
                    if (wf && wf->dataType != DataType::STRING && !wf->columns.empty()) boundFields[mid].insert(weight);
                }
        }
    }
    if (!out.errors.empty()) return fail(ScenarioStatus::INVALID_ECONOMICS);

    // Block values, read only once every setting holds: the values the engine computes
    // with must stay within its range, and a density or slope it cannot use needs a
    // default to fall back on.
    uint64_t blocks = 0;
    double magnitudes = 0.0;  // of every economic value the run reads
    for (Id mid : s.models) {
        auto* m = w.model(mid);
        const std::string modelName = m->settings.name;
        const std::string ofModel = severalModels ? " of model '" + modelName + "'" : std::string();
        // The number of blocks is taken from the tally of the validity variable. A model without
        // blocks is skipped, and is an error only if no model has any.
        const uint64_t here = core.blockStats(mid, IModel::IS_VALID_ID, 0).blocks;
        blocks += here;
        if (here == 0) continue;
        // A density below the limit's negative is no density and falls back on the default.
        auto tooLarge = [&](Id field, const std::string& role, bool positiveOnly = false) {
            // The field must exist; the sets filled above and the density check of the first stage
            // see to that.
            auto* v = store::findVariable(*core.working.model(mid), field);
            // Each column is examined, but the first one with a value beyond the limit ends the
            // search, so a field gives at most one message per call.
            for (size_t k = 0; k < v->columns.size(); ++k) {
                const BlockStats b = core.blockStats(mid, field, k);
                const BlockTally& huge = positiveOnly ? b.hugePositive : b.huge;
                const uint64_t count = huge.count;
                if (count == 0) continue;
                add("The " + role + " field '" + v->settings.name + "'" + ofModel + " has " + std::to_string(count) +
                    (count == 1 ? " block" : " blocks") + " beyond the engine's limit of " + num(MAX_BLOCK_VALUE) +
                    " in magnitude, the first block " +
                    std::to_string(huge.first) + " (" + num(huge.firstValue) + "); a missing value is an empty cell.");
                return;
            }
        };
        // The set holds each field once, so one used in several ranges is checked once and adds to
        // magnitudes once. That sum takes column 0 only.
        for (Id field : economicFields[mid]) {
            tooLarge(field, "economic");
            magnitudes += core.blockStats(mid, field, 0).sumOfMagnitudes;
        }
        for (Id field : boundFields[mid]) tooLarge(field, "constrained");
        const ConfigurationSettings c = configurationOf(s, *m);
        if (c.densityVariableId != UNDEFINED_ID) {
            tooLarge(c.densityVariableId, "density", true);
            const BlockStats b = core.blockStats(mid, c.densityVariableId, 0);
            // A usable default lets blocks without a positive density pass. The upper limit of 10
            // from the first stage is not applied to this default.
            const bool fallback = c.densityValue > 0 && std::isfinite(c.densityValue);
            if (b.notPositive.count && !fallback)
                add("Block " + std::to_string(b.notPositive.first) + " has the density " + num(b.notPositive.firstValue) +
                    " in field '" + store::findVariable(*m, c.densityVariableId)->settings.name +
                    "' and the model has no valid default density.");
        }
        if (c.slopeVariableId != UNDEFINED_ID) {
            const BlockStats b = core.blockStats(mid, c.slopeVariableId, 0);
            const bool fallback = c.slopeValue > 0 && c.slopeValue <= 90;
            // Here the field may hold angles outside (0, 90] as long as the default itself lies
            // within it; otherwise the first such block is named.
            if (b.notSlope.count && !fallback)
                add("Block " + std::to_string(b.notSlope.first) + " has the slope angle " + num(b.notSlope.firstValue) +
                    " in field '" + store::findVariable(*m, c.slopeVariableId)->settings.name +
                    "', outside (0, 90] degrees.");
        }
    }
    // Tested only when no other error was found, since a value already reported as too large would
    // inflate the sum. A sum of 5e6 over 1000 blocks is compared as 5e9.
    if (out.errors.empty() && magnitudes * double(blocks) >= MAX_VALUE_SCALE)
        add("The economic values of the scenario add up to " + num(magnitudes) + " in magnitude over " +
            std::to_string(blocks) + " blocks, more than the engine computes with (that sum times the number of blocks "
            "stays below " + num(MAX_VALUE_SCALE) + ").");
    // One model with blocks is enough, so an empty model beside a filled one is accepted.
    if (blocks == 0 && !s.models.empty())
        add(severalModels ? "No model of scenario '" + s.settings.name + "' has a block."
                          : "Model '" + w.model(s.models.front())->settings.name + "' has no blocks.");
    if (!out.errors.empty()) return fail(ScenarioStatus::INVALID_ECONOMICS);
    out.status = ScenarioStatus::CAN_RUN;
    return out;
}

}  // namespace oldb::impl

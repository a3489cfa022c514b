/*
 * Turns a scenario's mined schedule into per-period series and pushes them onto its result. A
 * first pass over the models reduces each to parallel per-block arrays and settles the number of
 * simulations. A second pass, per simulation, sums those blocks by destination and period into
 * Aggregates, which routeSeries turns into destination and group series for the values map. Only
 * after that are the mean and the spread over the simulations pushed, so cancelling or failing
 * during the computation leaves the result's indicators untouched. Stock movements bypass the map,
 * as they are the same in every simulation.
 */
#include "oldb/results/Indicators.h"

#include "oldb/impl/ColumnView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace oldb {

namespace {

using impl::ColumnView;

// An undefined id, a field the model lacks and a field without columns all give an empty view. The
// simulation is clamped to the last column, so a one-column field serves every simulation: asking
// it for simulation 7 reads column 0.
ColumnView readField(const std::shared_ptr<IModel>& model, Id fieldId, size_t simulation)
{
    if (fieldId == UNDEFINED_ID || !model->hasVariable(fieldId)) return ColumnView();
    auto v = model->getVariable(fieldId);
    uint64_t n = v->getInfo().nColumns;
    if (n == 0) return ColumnView();
    return ColumnView(v->readColumn(std::min<uint64_t>(simulation, n - 1)));
}

// Multiplier that turns a grade in its own unit into a fraction, so that tonnes times grade gives
// tonnes of metal: 2 percent becomes 0.02. Other units pass unchanged.
double unitFactor(VariableUnit unit)
{
    if (unit == VariableUnit::PERCENT) return 0.01;
    if (unit == VariableUnit::PPM) return 1e-6;
    return 1.0;
}

// Percentile by linear interpolation over sorted values.
double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    // The vector is taken by value, so sorting it leaves the caller's simulation order alone.
    std::sort(v.begin(), v.end());
    // With 5 values and q = 0.1 the position is 0.4, which gives v[0] + 0.4 * (v[1] - v[0]). The
    // upper index is clamped for a single value or q = 1, where there is no next element.
    double pos = q * (v.size() - 1);
    size_t lo = static_cast<size_t>(std::floor(pos));
    size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - lo);
}

// Numerator and denominator stay apart until the end so that a group's ratio comes from its summed
// parts: 100 t at grade 1 and 300 t at grade 3 give 1000 / 400 = 2.5, not the plain mean 2.
struct Aggregate {
    std::vector<double> num, den;  // per period
};

}  // namespace

void generateIndicators(P project, const ScenarioKey& key, ProgressCallbacks* callbacks)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    // Throws to unwind the whole computation; without callbacks or an aborted function it does
    // nothing.
    auto check = [&] {
        if (callbacks && callbacks->aborted && callbacks->aborted(callbacks->context))
            throw IException(ErrorCode::ABORTED, "Indicator generation was cancelled");
    };
    auto report = [&](double v) {
        if (callbacks && callbacks->progress) callbacks->progress(callbacks->context, v);
    };
    auto scenario = project->getTree(key.treeId)->getScenario(key.scenarioId);
    auto result = scenario->getResult();
    if (!result) throw IException(ErrorCode::NOT_FOUND, "The scenario has no result to summarise");
    const size_t T = result->getInfo().nPeriods;

    const std::vector<Id> dests = scenario->getDestinationIds();
    const std::vector<Id> groups = scenario->getGroupIds();
    std::vector<bool> isProcess(dests.size());
    std::map<Id, size_t> destIndex;
    for (size_t d = 0; d < dests.size(); ++d) {
        isProcess[d] = project->getDestination(dests[d])->getInfo().type == DestinationType::PROCESS;
        destIndex[dests[d]] = d;
    }
    // Groups hold positions in dests, not ids; a member that is not among the scenario's
    // destinations is skipped. A destination in several groups counts in each of them.
    std::vector<std::vector<size_t>> members(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        for (Id id : scenario->getGroupDestinationIds(groups[g]))
            if (destIndex.count(id)) members[g].push_back(destIndex[id]);

    // Periods: the years elapsed at each period's end give its discount factor.
    EconomicSettings econ = scenario->getEconomicSettings();
    // The rate is a fraction. Anything at or below -1, or not finite, becomes 0, which keeps 1 +
    // rate positive and the power and the division below well defined.
    double rate = std::isfinite(econ.discountRate) && econ.discountRate > -1.0 ? econ.discountRate : 0.0;
    std::vector<double> discount(T, 1.0);
    {
        double years = 0.0;
        for (size_t t = 0; t < T; ++t) {
            double tf = 1.0;
            // A period whose settings cannot be read keeps a length of one year, and so does one
            // with a zero, negative or non-finite timeframe below.
            try {
                tf = scenario->getPeriodSettings(static_cast<Period>(t + 1)).timeframe;
            } catch (const IException&) {
            }
            if (!std::isfinite(tf) || tf <= 0) tf = 1.0;
            // The length is added before discounting, so the factor is that of the period's end:
            // at a rate of 0.1, two one-year periods get 1 / 1.1 = 0.909 and 1 / 1.21 = 0.826.
            years += tf;
            discount[t] = 1.0 / std::pow(1.0 + rate, years);
        }
    }

    std::map<ResultIndicatorKey, std::vector<std::vector<double>>> values;  // key -> [sim][period]
    // Files one simulation's series under its key. The first call for a key makes room for every
    // simulation, so sims must be final by then; a slot that is never filled stays empty and is
    // read as zeros in the statistics.
    auto store = [&](const ResultIndicatorKey& k, size_t sims, size_t s, std::vector<double> v) {
        auto& slot = values[k];
        slot.resize(sims);
        slot[s] = std::move(v);
    };

    const std::vector<Id> models = scenario->getModelIds();
    const size_t D = dests.size(), G = groups.size();
    // Stock in and out per process destination and period (tonnes); stays zero without stockpiles.
    std::vector<std::vector<double>> stockIn(D, std::vector<double>(T, 0.0)), stockOut = stockIn;

    // With nothing to add up, NPV and production still get a series, of zeros, for each
    // destination and group. Passing one simulation keeps the MIN to MAX statistics from being
    // stored.
    if (models.empty() || T == 0) {
        std::vector<double> zero(T, 0.0);
        store({ResultIndicatorType::NPV}, 1, 0, zero);
        for (Id d : dests) store({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, d}, 1, 0, zero);
        for (Id g : groups) store({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::GROUP, g}, 1, 0, zero);
    } else {
        // A block waiting on a stockpile pays the mining cost when mined; when processed it
        // brings its economic value of that period, the mining cost back, less the
        // rehandling cost.
        const double miningCost = std::isfinite(econ.miningCost) ? econ.miningCost : 0.0;
        const double rehandling = std::isfinite(econ.rehandlingStock) ? econ.rehandlingStock : 0.0;

        // What every model of the scenario holds: its mined blocks (cell, mining and
        // processing period 0-based, destination index, tonnes), its economic fields and the
        // AVERAGE and SUM fields the scenario holds for it.
        struct ModelData {
            Id id;
            std::shared_ptr<IModel> model;
            // Entry k of blocks, mined, processed, dest and tonnes describes the same block, so
            // the five must be filled in step. Values of a model field are looked up by blocks[k],
            // not by k.
            std::vector<uint32_t> blocks;
            std::vector<int32_t> mined, processed;
            std::vector<int16_t> dest;
            std::vector<double> tonnes;
            std::vector<std::vector<Id>> economic;  // [period][destination]
            std::vector<Id> averageFields, sumFields;
        };
        std::vector<ModelData> data;
        // Raised to the widest USER field over all the models, which is why the models are loaded
        // in a pass of their own before the simulation loop stores anything.
        size_t sims = 1;
        for (Id m : models) {
            ModelData md;
            md.id = m;
            md.model = project->getModel(m);
            const auto& model = md.model;
            const size_t n = model->getGrid()->get3DSize();
            GridInfo grid = model->getGrid()->getInfo();
            const double volume = grid.spacings.x * grid.spacings.y * grid.spacings.z;
            // The schedule is read from column 0 only: period, destination and processing period
            // do not vary between simulations.
            ColumnView period(model->getVariable(result->getVariableId({m, ResultVariableType::PERIOD_MINED}))->readColumn(0));
            ColumnView processed(
                model->getVariable(result->getVariableId({m, ResultVariableType::PERIOD_PROCESSED}))->readColumn(0));
            ColumnView where(model->getVariable(result->getVariableId({m, ResultVariableType::DESTINATION}))->readColumn(0));
            for (size_t i = 0; i < n; ++i) {
                double p = period.at(i), d = where.at(i);
                // Written as a negated range so that NaN is rejected along with unmined blocks and
                // periods past the last one.
                if (!(p >= 1 && p <= double(T))) continue;
                auto it = destIndex.find(static_cast<Id>(d));
                if (!(d >= 1) || it == destIndex.end()) continue;
                double q = processed.at(i);
                // Processed in a later period only after a stockpile; otherwise when mined.
                const int32_t minedIn = static_cast<int32_t>(p) - 1;
                // With T = 5, a block mined in 2 and processed in 4 at a process destination is
                // kept as periods 1 and 3. A processing period that is NaN, not later than p or
                // beyond T fails the test and falls back to the period mined.
                const int32_t processedIn = q > p && q <= double(T) && isProcess[it->second] ? static_cast<int32_t>(q) - 1 : minedIn;
                md.blocks.push_back(static_cast<uint32_t>(i));
                md.mined.push_back(minedIn);
                md.processed.push_back(processedIn);
                md.dest.push_back(static_cast<int16_t>(it->second));
            }
            check();

            ConfigurationSettings config = scenario->getConfigurationSettings(m);
            {
                // Density comes from column 0, so a block's tonnes are the same in every
                // simulation.
                ColumnView density = readField(model, config.densityVariableId, 0);
                for (uint32_t i : md.blocks) {
                    double rho = density.data ? density.at(i) : config.densityValue;
                    // A bad value in the field falls back to the default density, and a bad
                    // default to 0. Such a block weighs nothing but stays in the list, so its
                    // economic value still counts towards NPV.
                    if (!(rho > 0) || !std::isfinite(rho)) rho = config.densityValue;
                    if (!(rho > 0) || !std::isfinite(rho)) rho = 0.0;
                    md.tonnes.push_back(rho * volume);
                }
            }
            // A block of 500 t mined in period index 1 and processed in 3 adds 500 to stockIn[1]
            // and to stockOut[3] of its destination. Blocks processed when mined touch neither.
            for (size_t k = 0; k < md.blocks.size(); ++k)
                if (md.processed[k] > md.mined[k]) {
                    stockIn[md.dest[k]][md.mined[k]] += md.tonnes[k];
                    stockOut[md.dest[k]][md.processed[k]] += md.tonnes[k];
                }
            for (Id v : scenario->getVariableIds(m)) {
                if (!model->hasVariable(v)) continue;
                VariableInfo info = model->getVariable(v)->getInfo();
                if (info.source != VariableSource::USER) continue;
                // Taken before the type is looked at, so a USER field that is neither AVERAGE nor
                // SUM can also raise the number of simulations.
                sims = std::max<size_t>(sims, info.nColumns);
                if (info.type == VariableType::AVERAGE) md.averageFields.push_back(v);
                if (info.type == VariableType::SUM) md.sumFields.push_back(v);
            }
            // Economic field of every period and destination (resolved to its range).
            md.economic.assign(T, std::vector<Id>(D, UNDEFINED_ID));
            for (size_t t = 0; t < T; ++t)
                for (size_t d = 0; d < D; ++d)
                    md.economic[t][d] = scenario->getEconomicId({static_cast<Period>(t + 1), dests[d], m});
            data.push_back(std::move(md));
        }

        // Turns totals per destination into finished series and hands each to emit, destinations
        // first, then groups. With ratio set, a period without any weight yields 0 instead of a
        // division by zero.
        auto routeSeries = [&](const std::vector<Aggregate>& perDest, bool ratio, auto&& emit) {
            for (size_t d = 0; d < D; ++d) {
                std::vector<double> v(T, 0.0);
                for (size_t t = 0; t < T; ++t)
                    v[t] = ratio ? (perDest[d].den[t] > 0 ? perDest[d].num[t] / perDest[d].den[t] : 0.0)
                                 : perDest[d].num[t];
                emit(RouteType::DESTINATION, dests[d], std::move(v));
            }
            for (size_t g = 0; g < G; ++g) {
                std::vector<double> v(T, 0.0);
                for (size_t t = 0; t < T; ++t) {
                    double num = 0, den = 0;
                    // Both parts are summed over the members before dividing, which weights each
                    // destination by its own denominator.
                    for (size_t d : members[g]) {
                        num += perDest[d].num[t];
                        den += perDest[d].den[t];
                    }
                    v[t] = ratio ? (den > 0 ? num / den : 0.0) : num;
                }
                emit(RouteType::GROUP, groups[g], std::move(v));
            }
        };
        auto fresh = [&] { return std::vector<Aggregate>(D, Aggregate{std::vector<double>(T, 0.0), std::vector<double>(T, 0.0)}); };

        size_t fieldCount = 0;
        for (auto& md : data) fieldCount += md.averageFields.size() + md.sumFields.size();
        // Each simulation reports once for NPV and production and once per field, against 2 +
        // fieldCount steps. One simulation with 3 fields therefore reaches 4 / 5 = 0.8 in this
        // loop, and the closing report brings it to 1.
        const size_t steps = sims * (2 + fieldCount);
        size_t done = 0;
        for (size_t s = 0; s < sims; ++s) {
            // NPV and production of every model together.
            {
                std::vector<double> npv(T, 0.0);
                std::vector<Aggregate> prod = fresh();
                for (auto& md : data) {
                    // Periods and destinations may share an economic field, so each distinct one
                    // is read once per model and simulation.
                    std::map<Id, ColumnView> cols;
                    for (auto& row : md.economic)
                        for (Id id : row)
                            if (id != UNDEFINED_ID && !cols.count(id)) cols[id] = readField(md.model, id, s);
                    for (size_t k = 0; k < md.blocks.size(); ++k) {
                        const int t = md.mined[k], p = md.processed[k], d = md.dest[k];
                        // The field is picked by the period processed, not the period mined, as
                        // the block's value is earned then.
                        Id e = md.economic[p][d];
                        // Without a field or a finite value the block leaves NPV alone, including
                        // the mining cost of a stockpiled block, yet its tonnes still count as
                        // production below.
                        if (e != UNDEFINED_ID) {
                            double v = cols[e].at(md.blocks[k]);
                            if (std::isfinite(v)) {
                                if (p == t) {
                                    npv[t] += v * discount[t];
                                } else {
                                    // For 100 t worth 1000, mining cost 2 and rehandling 0.5 per
                                    // tonne, the period mined gets -200 and the period processed
                                    // 1000 + 150. Before discounting that totals 950, the value
                                    // less the rehandling.
                                    npv[t] -= miningCost * md.tonnes[k] * discount[t];
                                    npv[p] += (v + (miningCost - rehandling) * md.tonnes[k]) * discount[p];
                                }
                            }
                        }
                        prod[d].num[p] += md.tonnes[k];
                    }
                }
                store({ResultIndicatorType::NPV}, sims, s, npv);
                routeSeries(prod, false, [&](RouteType rt, Id id, std::vector<double> v) {
                    store({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, rt, id}, sims, s, std::move(v));
                });
            }
            check();
            report(double(++done) / steps);
            for (auto& md : data) {
                const Id m = md.id;
                const auto& model = md.model;
                // Grade, metal and average of every AVERAGE field, in the period processed.
                for (Id f : md.averageFields) {
                    ColumnView grade = readField(model, f, s);
                    const double factor = unitFactor(model->getVariable(f)->getInfo().unit);
                    // The three differ in weighting: gr weighs the grade by tonnes, avg by tonnes
                    // times the constraint's weight field, and metal only adds up and leaves its
                    // denominator at zero.
                    std::vector<Aggregate> gr = fresh(), avg = fresh(), metal = fresh();
                    // Recovery per process destination: a field (percent) or a constant fraction.
                    std::vector<ColumnView> recField(D);
                    std::vector<double> recValue(D, 1.0);
                    for (size_t d = 0; d < D; ++d) {
                        if (!isProcess[d]) continue;
                        RecoverySettings r = scenario->getRecoverySettings({dests[d], m, f});
                        // An existing recovery field takes precedence over the constant. A
                        // constant outside 0 to 1 is ignored, which leaves full recovery.
                        if (r.variableId != UNDEFINED_ID && model->hasVariable(r.variableId))
                            recField[d] = readField(model, r.variableId, s);
                        else if (r.value >= 0 && r.value <= 1)
                            recValue[d] = r.value;
                    }
                    // Weight field of the average constraint of each period and destination.
                    std::vector<std::vector<Id>> weight(T, std::vector<Id>(D, UNDEFINED_ID));
                    std::map<Id, ColumnView> weightCols;
                    for (size_t t = 0; t < T; ++t)
                        for (size_t d = 0; d < D; ++d) {
                            // Where the settings cannot be had, the exception is swallowed and the
                            // weight stays undefined, so that period and destination are averaged
                            // by tonnes alone.
                            try {
                                Id w = scenario->getAverageConstraintSettings(
                                    {static_cast<Period>(t + 1), RouteType::DESTINATION, dests[d], m, f}).weightId;
                                if (w != UNDEFINED_ID && model->hasVariable(w)) {
                                    weight[t][d] = w;
                                    if (!weightCols.count(w)) weightCols[w] = readField(model, w, s);
                                }
                            } catch (const IException&) {
                            }
                        }
                    for (size_t k = 0; k < md.blocks.size(); ++k) {
                        const uint32_t i = md.blocks[k];
                        double g = grade.at(i);
                        // Skipped before either sum, so a block without a grade does not pull the
                        // grade down as a zero would.
                        if (!std::isfinite(g)) continue;
                        int t = md.processed[k], d = md.dest[k];
                        double w = md.tonnes[k];
                        gr[d].num[t] += w * g;
                        gr[d].den[t] += w;
                        double aw = w;
                        if (weight[t][d] != UNDEFINED_ID) {
                            double x = weightCols[weight[t][d]].at(i);
                            // 100 t with weight 0.5 and grade 4 add 200 to the numerator and 50 to
                            // the denominator. A non-finite weight becomes 0 and takes the block
                            // out of the average, though not out of the grade.
                            aw = std::isfinite(x) ? w * x : 0.0;
                        }
                        avg[d].num[t] += aw * g;
                        avg[d].den[t] += aw;
                        if (isProcess[d]) {
                            double rec = recValue[d];
                            if (recField[d].data) {
                                double x = recField[d].at(i);
                                // Field values are percentages, unlike the constant, which is
                                // already a fraction; a non-finite one counts as nothing
                                // recovered.
                                rec = std::isfinite(x) ? x * 0.01 : 0.0;
                            }
                            // 100 t at 2 percent with a recovery of 0.9 give 100 * 2 * 0.01 * 0.9
                            // = 1.8 t of metal.
                            metal[d].num[t] += w * g * factor * rec;
                        }
                    }
                    routeSeries(gr, true, [&](RouteType rt, Id id, std::vector<double> v) {
                        store({ResultIndicatorType::GRADE, ResultType::EXPECTED, rt, id, m, f}, sims, s, std::move(v));
                    });
                    routeSeries(avg, true, [&](RouteType rt, Id id, std::vector<double> v) {
                        store({ResultIndicatorType::AVERAGE, ResultType::EXPECTED, rt, id, m, f}, sims, s, std::move(v));
                    });
                    routeSeries(metal, false, [&](RouteType rt, Id id, std::vector<double> v) {
                        // routeSeries also emits groups and the other destinations; they are
                        // dropped here because metal is kept for process destinations only.
                        if (rt == RouteType::DESTINATION && isProcess[destIndex[id]])
                            store({ResultIndicatorType::METAL, ResultType::EXPECTED, rt, id, m, f}, sims, s, std::move(v));
                    });
                    check();
                    report(double(++done) / steps);
                }
                for (Id f : md.sumFields) {
                    ColumnView x = readField(model, f, s);
                    std::vector<Aggregate> sum = fresh();
                    for (size_t k = 0; k < md.blocks.size(); ++k) {
                        double v = x.at(md.blocks[k]);
                        // SUM values are added as they are, without tonnes, in the period
                        // processed; non-finite ones are left out.
                        if (std::isfinite(v)) sum[md.dest[k]].num[md.processed[k]] += v;
                    }
                    routeSeries(sum, false, [&](RouteType rt, Id id, std::vector<double> v) {
                        store({ResultIndicatorType::SUM, ResultType::EXPECTED, rt, id, m, f}, sims, s, std::move(v));
                    });
                    check();
                    report(double(++done) / steps);
                }
            }
        }
    }

    // Everything is computed: store the expected values (and the statistics with simulations).
    for (auto& [k, perSim] : values) {
        // At least 1, since store sizes every entry for one simulation or more; the mean's
        // division and the minimum and maximum below rely on that.
        const size_t S = perSim.size();
        std::vector<double> mean(T, 0.0), lo(T), hi(T), p10(T), p90(T);
        // The statistics are taken period by period, so the MIN or P10 series may mix several
        // simulations and need not match any single one. With 11 simulations P10 is the second
        // smallest value.
        for (size_t t = 0; t < T; ++t) {
            std::vector<double> xs(S);
            for (size_t s = 0; s < S; ++s) xs[s] = perSim[s].empty() ? 0.0 : perSim[s][t];
            mean[t] = std::accumulate(xs.begin(), xs.end(), 0.0) / double(S);
            lo[t] = *std::min_element(xs.begin(), xs.end());
            hi[t] = *std::max_element(xs.begin(), xs.end());
            p10[t] = percentile(xs, 0.1);
            p90[t] = percentile(xs, 0.9);
        }
        result->pushIndicator(k, createColumn(mean));
        if (S > 1) {
            // Captured by copy: a structured binding cannot be captured before C++20.
            auto withType = [key = k](ResultType rt) {
                // Only the result type changes; indicator, route, model and field stay those of
                // the expected series.
                ResultIndicatorKey x = key;
                x.resultType = rt;
                return x;
            };
            result->pushIndicator(withType(ResultType::MIN), createColumn(lo));
            result->pushIndicator(withType(ResultType::P10), createColumn(p10));
            result->pushIndicator(withType(ResultType::P90), createColumn(p90));
            result->pushIndicator(withType(ResultType::MAX), createColumn(hi));
        }
    }
    // Stockpiles: what each process destination puts on its stockpile and takes back.
    for (size_t d = 0; d < dests.size(); ++d) {
        // Pushed for process destinations even when all zero, and once each without statistics,
        // because neither the schedule nor the tonnes depend on the simulation.
        if (!isProcess[d]) continue;
        result->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, dests[d]},
                              createColumn(stockIn[d]));
        result->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_OUT, RouteType::DESTINATION, dests[d]},
                              createColumn(stockOut[d]));
    }
    // Sent only after the last series is pushed, so 1.0 means that the indicators are in the
    // result.
    report(1.0);
}

}  // namespace oldb

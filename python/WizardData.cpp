/*
 * Walks a project's trees and their scenarios and builds nested Python lists and dicts from them.
 * Both entry points at the end run the same Walk and differ in one flag, which decides whether
 * periods are read and "value" keys are filled in. For each scenario the walk gathers routes, then
 * the average and sum fields of its first model, then the geometric parameters. Python objects are
 * created throughout, so the caller must hold the interpreter lock for the whole walk. Most
 * failures leave the walk as exceptions and no partial list is returned.
 */
#include "python/WizardData.h"

#include <cmath>
#include <optional>
#include <vector>

namespace pyoldb {

namespace py = pybind11;
using namespace oldb;

namespace {

// The order is tied to the values[0] to values[3] offers in geometricValues; a change in one place
// needs the same change in the other.
const char* const kGeometricNames[] = {"Mining Width", "Mining Length", "Bottom Width", "Vertical Rate"};

// Names are decoded strictly: a name that is not UTF-8 fails the walk.
py::str name(const std::string& text)
{
    // The explicit size keeps text after an embedded zero byte. The call gives a new reference, or
    // null with a Python error set, which error_already_set then carries out as a C++ exception.
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "strict");
    if (!decoded)
        throw py::error_already_set();
    // steal takes over the reference just made; borrowing here would add a second one and leak the
    // string.
    return py::reinterpret_steal<py::str>(decoded);
}

// The first finite value over the periods, else the first period's infinite value, else
// nothing (no period).
struct FirstFinite {
    // Empty until the first offer, which tells "no period" apart from an infinite value.
    std::optional<double> value;
    void offer(double v)
    {
        // Offers of inf, inf, 5, 7 leave 5, and inf, -inf leave the first inf. A stored value is
        // replaced only while it is infinite, so later finite values do not matter.
        if (!value || (std::isinf(*value) && std::isfinite(v)))
            value = v;
    }
    py::object get() const { return value ? py::object(py::float_(*value)) : py::object(py::none()); }
};

// Made for a single call: it holds the project by reference and must not outlive the caller's
// shared_ptr.
class Walk {
public:
    Walk(IProject& project, Id currentScenarioId, Id currentTreeId, bool withValues)
        : project_(project), currentScenario_(currentScenarioId), currentTree_(currentTreeId), values_(withValues)
    {
    }

    py::list trees()
    {
        py::list result;
        for (Id treeId : project_.getTreeIds()) {
            auto tree = project_.getTree(treeId);
            py::dict entry;
            entry["id"] = treeId;
            entry["name"] = name(tree->getSettings().name);
            entry["default"] = treeId == currentTree_;
            py::list scenarios;
            // The pointer from getScenario is a temporary that lives to the end of this statement,
            // which keeps the scenario valid while scenario() uses it by reference.
            for (Id scenarioId : tree->getScenarioIds())
                scenarios.append(scenario(treeId, scenarioId, *tree->getScenario(scenarioId)));
            entry["scenarios"] = scenarios;
            result.append(entry);
        }
        return result;
    }

private:
    py::dict scenario(Id treeId, Id scenarioId, IScenario& s)
    {
        // Without values the list stays empty, so no period data is read from the scenario at all.
        std::vector<Period> periods = values_ ? s.getPeriodFroms() : std::vector<Period>{};
        // No run takes more than MAX_PERIODS ranges (each holds a period at least): the walk
        // stops there, so a scenario of thousands of ranges costs no more than a runnable one
        // (each per-range read finds its range among all of them).
        if (periods.size() > MAX_PERIODS)
            periods.resize(MAX_PERIODS);
        py::list flow = routes(s, periods);
        py::list average, sum;
        // Only the first model supplies fields and geometric values. A scenario without models
        // keeps empty average and sum lists.
        const std::vector<Id> models = s.getModelIds();
        std::optional<Id> model;
        if (!models.empty())
            model = models.front();
        if (model)
            fields(s, *model, periods, average, sum);
        // The two modes differ when there is no model: with values the list is empty, without
        // values the four names are still listed.
        py::list geometric = values_ ? geometricValues(s, model, periods) : geometricNames();

        py::dict entry;
        entry["id"] = scenarioId;
        entry["name"] = name(s.getSettings().name);
        // Both ids must match, so a scenario with the same id in another tree is not flagged.
        entry["default"] = scenarioId == currentScenario_ && treeId == currentTree_;
        entry["material_flow"] = flow;
        entry["average"] = average;
        entry["geometric"] = geometric;
        entry["sum"] = sum;
        return entry;
    }

    py::object routeValue(IScenario& s, const std::vector<Period>& periods, RouteType type, Id id)
    {
        // One number stands for the route over all the periods walked: productions of inf, 500 and
        // 300 give 500, and no periods give None.
        FirstFinite value;
        for (Period p : periods)
            value.offer(s.getProduction(PeriodRouteKey{p, type, id}));
        return value.get();
    }

    py::list routes(IScenario& s, const std::vector<Period>& periods)
    {
        py::list flow;
        // Destinations come before groups, the same order as in bounds. Name and type are read
        // from the project's destination object, whereas a group's name comes from the scenario
        // itself. Only destination entries have a "process" key.
        for (Id destinationId : s.getDestinationIds()) {
            auto destination = project_.getDestination(destinationId);
            py::dict entry;
            entry["id"] = destinationId;
            entry["name"] = name(destination->getSettings().name);
            entry["type"] = "destination";
            entry["process"] = destination->getInfo().type == DestinationType::PROCESS;
            if (values_)
                entry["value"] = routeValue(s, periods, RouteType::DESTINATION, destinationId);
            flow.append(entry);
        }
        for (Id groupId : s.getGroupIds()) {
            py::dict entry;
            entry["id"] = groupId;
            entry["name"] = name(s.getGroupSettings(groupId).name);
            entry["type"] = "group";
            if (values_)
                entry["value"] = routeValue(s, periods, RouteType::GROUP, groupId);
            flow.append(entry);
        }
        return flow;
    }

    void fields(IScenario& s, Id modelId, const std::vector<Period>& periods, py::list& average, py::list& sum)
    {
        auto model = project_.getModel(modelId);
        for (Id variableId : model->getVariableIds()) {
            auto variable = model->getVariable(variableId);
            const std::string fieldName = variable->getSettings().name;
            const VariableType type = variable->getInfo().type;
            // Other types are dropped before the name is decoded, so a badly encoded name on such
            // a variable does not end the walk.
            if (type != VariableType::AVERAGE && type != VariableType::SUM)
                continue;
            py::dict entry;
            entry["id"] = variableId;
            entry["name"] = name(fieldName);
            if (values_)
                entry["value"] = bounds(s, modelId, variableId, type == VariableType::SUM, periods);
            (type == VariableType::AVERAGE ? average : sum).append(entry);
        }
    }

    // Min and max pairs per period, destinations first, then groups. A route without
    // stored bounds (the library's code 5) contributes nothing; any other failure ends
    // the walk.
    py::list bounds(IScenario& s, Id modelId, Id variableId, bool isSum, const std::vector<Period>& periods)
    {
        // Two periods with three destinations and one group, all with stored bounds, give 2 * 4 *
        // 2 = 16 entries. The list is ordered by period, but the entries themselves do not name
        // it.
        py::list pairs;
        auto add = [&](Period p, RouteType type, Id routeId, const char* label) {
            const PeriodVariableConstraintKey key{p, type, routeId, modelId, variableId};
            double lower = 0.0, upper = 0.0;
            try {
                // The key has the same shape for both kinds; the flag picks which getter reads it,
                // and both records supply averageMin and averageMax.
                if (isSum) {
                    const SumConstraintSettings c = s.getSumConstraintSettings(key);
                    lower = c.averageMin;
                    upper = c.averageMax;
                } else {
                    const AverageConstraintSettings c = s.getAverageConstraintSettings(key);
                    lower = c.averageMin;
                    upper = c.averageMax;
                }
            } catch (const IException& e) {
                if (e.code() != ErrorCode::NOT_FOUND)
                    throw;
                // Leaves only the lambda, so the loops below go on with the next route.
                return;
            }
            // The min entry always comes directly before the max entry of the same route and
            // period.
            for (const auto& [kind, value] : {std::make_pair("min", lower), std::make_pair("max", upper)}) {
                py::dict entry;
                entry["type"] = kind;
                entry["label"] = label;
                entry["dest_id"] = routeId;
                entry["value"] = value;
                pairs.append(entry);
            }
        };
        for (Period p : periods) {
            for (Id destinationId : s.getDestinationIds())
                add(p, RouteType::DESTINATION, destinationId, "destination");
            for (Id groupId : s.getGroupIds())
                add(p, RouteType::GROUP, groupId, "group");
        }
        return pairs;
    }

    static py::list geometricNames()
    {
        py::list list;
        for (const char* n : kGeometricNames) {
            py::dict entry;
            entry["name"] = n;
            list.append(entry);
        }
        return list;
    }

    // A period whose operational entry cannot be read adds nothing (absent entries read
    // as their default record, so only a real failure skips a period).
    py::list geometricValues(IScenario& s, std::optional<Id> modelId, const std::vector<Period>& periods)
    {
        py::list list;
        if (!modelId)
            return list;
        // One slot for each entry of kGeometricNames, at the same index.
        FirstFinite values[4];
        for (Period p : periods) {
            // Declared outside the try so that it can still be read after it, and made anew for
            // each period so that nothing carries over from the one before.
            OperationalConstraintSettings c;
            try {
                c = s.getOperationalConstraintSettings(PeriodOperationalKey{p, *modelId});
            } catch (const std::exception&) {
                // Each parameter then takes its value from the periods that could be read: if
                // period 1 fails and period 2 has a miningWidth of 30, the result is 30.
                continue;
            }
            values[0].offer(c.miningWidth);
            values[1].offer(c.miningLength);
            values[2].offer(c.bottomWidth);
            values[3].offer(c.verticalAdvance);
        }
        // All four entries are listed even when no period could be read; their values are then
        // None.
        for (int i = 0; i < 4; ++i) {
            py::dict entry;
            entry["name"] = kGeometricNames[i];
            entry["value"] = values[i].get();
            list.append(entry);
        }
        return list;
    }

    IProject& project_;
    const Id currentScenario_, currentTree_;
    const bool values_;
};

}  // namespace

// project must not be null. Taking the shared_ptr by value keeps the project alive while Walk
// refers to it.
py::list extractSbcData(std::shared_ptr<IProject> project, Id currentScenarioId, Id currentTreeId)
{
    return Walk(*project, currentScenarioId, currentTreeId, false).trees();
}

// The true flag makes this the costlier call: it reads production and constraints for up to
// MAX_PERIODS periods of every scenario.
py::list extractRunBatchData(std::shared_ptr<IProject> project, Id currentScenarioId, Id currentTreeId)
{
    return Walk(*project, currentScenarioId, currentTreeId, true).trees();
}

}  // namespace pyoldb

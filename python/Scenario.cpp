// Step 14: the scenario object. Every method keeps the interpreter lock for the whole
// call except copy, which may copy a whole result.
#include "python/Bindings.h"

#include "oldb/IScenario.h"

namespace pyoldb {

// Binds IScenario to Python under its C++ method names in one chain of defs. PeriodSettings must
// already be registered when this runs: pybind11 turns a default argument into a Python object at
// the moment def is called, so createPeriod's default would otherwise make the registration throw.
// The other settings and key types are looked up when a method is called, yet registering them
// first gives docstrings with Python type names instead of C++ ones. A plain &S::name compiles
// only while that name has a single overload in IScenario; a second one would need
// py::overload_cast.
void registerScenario(py::module_& m)
{
    using namespace oldb;
    using S = IScenario;
    // The shared_ptr holder lets Python and C++ own the same scenario, which lives until the last
    // owner lets go. No constructor is bound, so calling IScenario() in Python raises a TypeError.
    // The py::arg names are part of the Python interface, since scripts may pass them as keywords.
    // pybind11 checks their number but not their order against the C++ parameters, so swapping a
    // pair such as modelId and variableId would still compile. The defaults apply to Python calls:
    // createPeriod() passes PeriodSettings(UNDEFINED_PERIOD, 1.0, "") and copy(treeId) passes
    // copyResult as True.
    py::class_<S, std::shared_ptr<S>>(m, "IScenario")
        // Membership, groups and settings.
        .def("getInfo", &S::getInfo, "Returns a read-only scenario snapshot.")
        .def("getSettings", &S::getSettings, "Returns the mutable scenario settings.")
        .def("setSettings", &S::setSettings, py::arg("settings"), "Replaces the mutable scenario settings.")
        .def("attachDestination", &S::attachDestination, py::arg("destinationId"),
             "Attaches a destination to the scenario.")
        .def("detachDestination", &S::detachDestination, py::arg("destinationId"),
             "Detaches a destination from the scenario.")
        .def("hasDestination", &S::hasDestination, py::arg("destinationId"),
             "Checks if a destination is attached to the scenario.")
        .def("getDestinationIds", &S::getDestinationIds, "Returns a list of all attached destination IDs.")
        .def("attachModel", &S::attachModel, py::arg("modelId"), "Attaches a model to the scenario.")
        .def("detachModel", &S::detachModel, py::arg("modelId"), "Detaches a model from the scenario.")
        .def("hasModel", &S::hasModel, py::arg("modelId"), "Checks if a model is attached to the scenario.")
        .def("getModelIds", &S::getModelIds, "Returns a list of all attached model IDs.")
        .def("hasVariable", &S::hasVariable, py::arg("key"), "Checks if a model variable is attached to the scenario.")
        .def("getVariableIds", &S::getVariableIds, py::arg("modelId"),
             "Returns variable IDs attached to the scenario for a model.")
        .def("hasSurface", &S::hasSurface, py::arg("key"), "Checks if a model surface is attached to the scenario.")
        .def("getSurfaceIds", &S::getSurfaceIds, py::arg("modelId"),
             "Returns surface IDs attached to the scenario for a model.")
        .def("createGroup", &S::createGroup, py::arg("settings"),
             "Creates a new group in the scenario and returns its ID.")
        .def("eraseGroup", &S::eraseGroup, py::arg("groupId"), "Removes a group from the scenario.")
        .def("hasGroup", &S::hasGroup, py::arg("groupId"), "Checks if a group exists in the scenario.")
        .def("getGroupIds", &S::getGroupIds, "Returns IDs for all groups in the scenario.")
        .def("getGroupSettings", &S::getGroupSettings, py::arg("groupId"), "Returns group settings.")
        .def("setGroupSettings", &S::setGroupSettings, py::arg("groupId"), py::arg("settings"), "Sets group settings.")
        .def("attachGroupDestination", &S::attachGroupDestination, py::arg("key"),
             "Attaches a destination to a group.")
        .def("detachGroupDestination", &S::detachGroupDestination, py::arg("key"),
             "Detaches a destination from a group.")
        .def("hasGroupDestination", &S::hasGroupDestination, py::arg("key"),
             "Checks if a destination belongs to a group.")
        .def("getGroupDestinationIds", &S::getGroupDestinationIds, py::arg("groupId"),
             "Returns destination IDs attached to a group.")
        // Periods, production and constraints.
        .def("getPeriodFroms", &S::getPeriodFroms, "Returns period start IDs in chronological order.")
        .def("createPeriod", &S::createPeriod, py::arg("settings") = PeriodSettings(UNDEFINED_PERIOD, 1.0, ""),
             "Appends a period and returns its start ID.")
        .def("erasePeriod", &S::erasePeriod, py::arg("periodFrom"), "Removes a period.")
        .def("getPeriodSettings", &S::getPeriodSettings, py::arg("periodFrom"), "Returns period settings.")
        .def("setPeriodSettings", &S::setPeriodSettings, py::arg("periodFrom"), py::arg("settings"),
             "Sets period settings.")
        .def("getProduction", &S::getProduction, py::arg("key"), "Returns route production for a period.")
        .def("setProduction", &S::setProduction, py::arg("key"), py::arg("value"),
             "Sets route production for a period.")
        .def("hasEconomic", &S::hasEconomic, py::arg("key"), "Checks whether a period has an economic variable.")
        .def("getEconomicId", &S::getEconomicId, py::arg("key"), "Returns a period economic variable ID.")
        .def("setEconomicId", &S::setEconomicId, py::arg("key"), py::arg("variableId"),
             "Sets a period economic variable ID.")
        .def("getAverageConstraintSettings", &S::getAverageConstraintSettings, py::arg("key"))
        .def("setAverageConstraintSettings", &S::setAverageConstraintSettings, py::arg("key"), py::arg("settings"))
        .def("getSumConstraintSettings", &S::getSumConstraintSettings, py::arg("key"))
        .def("setSumConstraintSettings", &S::setSumConstraintSettings, py::arg("key"), py::arg("settings"))
        .def("getOperationalConstraintSettings", &S::getOperationalConstraintSettings, py::arg("key"))
        .def("setOperationalConstraintSettings", &S::setOperationalConstraintSettings, py::arg("key"),
             py::arg("settings"))
        // Settings families.
        .def("getEconomicSettings", &S::getEconomicSettings, "Returns the economic settings for the scenario.")
        .def("setEconomicSettings", &S::setEconomicSettings, py::arg("settings"),
             "Sets the economic settings for the scenario.")
        .def("getReportsSettings", &S::getReportsSettings, "Returns the report settings for the scenario.")
        .def("setReportsSettings", &S::setReportsSettings, py::arg("settings"),
             "Sets the report settings for the scenario.")
        .def("hasPredefinedDestinations", &S::hasPredefinedDestinations, py::arg("modelId"),
             "Checks if predefined destinations are configured.")
        .def("getPredefinedDestinationsId", &S::getPredefinedDestinationsId, py::arg("modelId"),
             "Returns the ID of the predefined destinations variable.")
        .def("setPredefinedDestinationsId", &S::setPredefinedDestinationsId, py::arg("modelId"),
             py::arg("variableId"), "Sets the ID of the predefined destinations variable.")
        .def("getStockPileSettings", &S::getStockPileSettings, py::arg("destinationId"),
             "Returns stockpile settings for a process destination.")
        .def("setStockPileSettings", &S::setStockPileSettings, py::arg("destinationId"), py::arg("settings"),
             "Sets stockpile settings for a process destination.")
        .def("getRecoverySettings", &S::getRecoverySettings, py::arg("key"),
             "Returns recovery settings selected by the key.")
        .def("setRecoverySettings", &S::setRecoverySettings, py::arg("key"), py::arg("settings"),
             "Sets recovery settings selected by the key.")
        .def("getConfigurationSettings", &S::getConfigurationSettings, py::arg("modelId"),
             "Returns the configuration settings for a model.")
        .def("setConfigurationSettings", &S::setConfigurationSettings, py::arg("modelId"), py::arg("settings"),
             "Sets the configuration settings for a model.")
        // Persistence, copies, results and validation.
        .def("push", &S::push, "Persists pending changes to the database.")
        .def("fetch", &S::fetch, "Reloads scenario data from the database.")
        .def("copy", &S::copy, py::arg("treeId"), py::arg("copyResult") = true, ReleaseLock(),
             "Creates a copy of the scenario in the specified tree.")
        .def("getResult", &S::getResult, "Returns the result object for the scenario.")
        .def("createResult", &S::createResult, py::arg("nPeriods"), "Creates a new result container for the scenario.")
        .def("eraseResult", &S::eraseResult, "Removes results associated with the scenario.")
        .def("validate", &S::validate, "Validates the current scenario state.");
}

}  // namespace pyoldb

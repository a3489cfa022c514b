// Step 5: key records, immutable once built. Keys with equality are unhashable (the
// binding layer sets __hash__ to None beside __eq__); the others compare and hash by
// identity.
#include "python/Bindings.h"

#include <pybind11/operators.h>

#include "oldb/Records.h"

namespace pyoldb {

namespace {

// K needs both operator== and operator!=, because each is bound separately, and those operators
// decide which fields count. The class is passed by reference after its other members are defined,
// which is why the callers keep it in a local variable.
template <class K>
void withEquality(py::class_<K>& c)
{
    // pybind11 marks these as operators, so comparing with an unrelated type gives Python's usual
    // fallback instead of a TypeError: ScenarioKey(1, 2) == 5 is False.
    c.def(py::self == py::self).def(py::self != py::self);
}

}  // namespace

// Each constructor is a lambda that fills the record with a braced list, so the values must stay
// in the order the record expects. Many neighbours share the type Id, and swapping two of them
// would still compile. The fields are bound read-only, so assigning one from Python raises
// AttributeError; a changed key has to be built anew. The braces around most blocks let each reuse
// the local name c.
void registerKeys(py::module_& m)
{
    using namespace oldb;
    {
        py::class_<ScenarioKey> c(m, "ScenarioKey");
        c.def(py::init([](Id treeId, Id scenarioId) { return ScenarioKey{treeId, scenarioId}; }),
              py::arg("treeId"), py::arg("scenarioId"))
            .def_readonly("treeId", &ScenarioKey::treeId)
            .def_readonly("scenarioId", &ScenarioKey::scenarioId);
        withEquality(c);
    }
    {
        // This holds two Ids just as ScenarioKey does, but is a class of its own with no
        // conversion registered here, so ModelVariableKey(1, 2) == ScenarioKey(1, 2) is False.
        py::class_<ModelVariableKey> c(m, "ModelVariableKey");
        c.def(py::init([](Id modelId, Id variableId) { return ModelVariableKey{modelId, variableId}; }),
              py::arg("modelId"), py::arg("variableId"))
            .def_readonly("modelId", &ModelVariableKey::modelId)
            .def_readonly("variableId", &ModelVariableKey::variableId);
        withEquality(c);
    }
    {
        py::class_<ModelSurfaceKey> c(m, "ModelSurfaceKey");
        c.def(py::init([](Id modelId, Id surfaceId) { return ModelSurfaceKey{modelId, surfaceId}; }),
              py::arg("modelId"), py::arg("surfaceId"))
            .def_readonly("modelId", &ModelSurfaceKey::modelId)
            .def_readonly("surfaceId", &ModelSurfaceKey::surfaceId);
        withEquality(c);
    }
    {
        // columnIndex may be left out: VariableColumnKey(3, 7) builds the same record as
        // VariableColumnKey(3, 7, 0). A negative index raises TypeError because the parameter is a
        // size_t.
        py::class_<VariableColumnKey> c(m, "VariableColumnKey");
        c.def(py::init([](Id modelId, Id variableId, size_t columnIndex) {
                  return VariableColumnKey{modelId, variableId, columnIndex};
              }),
              py::arg("modelId"), py::arg("variableId"), py::arg("columnIndex") = size_t(0))
            .def_readonly("modelId", &VariableColumnKey::modelId)
            .def_readonly("variableId", &VariableColumnKey::variableId)
            .def_readonly("columnIndex", &VariableColumnKey::columnIndex);
        withEquality(c);
    }
    {
        // This carries the same two fields as ModelSurfaceKey and no column index, but the two
        // classes are not interchangeable in Python.
        py::class_<SurfaceColumnKey> c(m, "SurfaceColumnKey");
        c.def(py::init([](Id modelId, Id surfaceId) { return SurfaceColumnKey{modelId, surfaceId}; }),
              py::arg("modelId"), py::arg("surfaceId"))
            .def_readonly("modelId", &SurfaceColumnKey::modelId)
            .def_readonly("surfaceId", &SurfaceColumnKey::surfaceId);
        withEquality(c);
    }
    // Without withEquality, two separately built keys with the same modelId and type are unequal
    // in Python. A dict lookup with a freshly built key therefore misses; keep the original object
    // or compare the fields.
    py::class_<ResultVariableKey>(m, "ResultVariableKey")
        .def(py::init([](Id modelId, ResultVariableType type) { return ResultVariableKey{modelId, type}; }),
             py::arg("modelId"), py::arg("type"))
        .def_readonly("modelId", &ResultVariableKey::modelId)
        .def_readonly("type", &ResultVariableKey::type);
    // ResultSurfaceKey(4) means model 4 with type TOPOGRAPHY and period UNDEFINED_PERIOD. The
    // enumeration default is converted while the class is being registered, so ResultSurfaceType
    // must be registered before it.
    py::class_<ResultSurfaceKey>(m, "ResultSurfaceKey")
        .def(py::init([](Id modelId, ResultSurfaceType type, Period periodId) {
                 return ResultSurfaceKey{modelId, type, periodId};
             }),
             py::arg("modelId"), py::arg("type") = ResultSurfaceType::TOPOGRAPHY,
             py::arg("periodId") = UNDEFINED_PERIOD)
        .def_readonly("modelId", &ResultSurfaceKey::modelId)
        .def_readonly("type", &ResultSurfaceKey::type)
        .def_readonly("periodId", &ResultSurfaceKey::periodId);
    // Only indicatorType is required. The result type falls back to EXPECTED, the route type to
    // NONE and the three Ids to UNDEFINED_ID, so pass the later fields by keyword to skip the ones
    // between. ResultType and RouteType must be registered first, as their members serve as
    // defaults.
    py::class_<ResultIndicatorKey>(m, "ResultIndicatorKey")
        .def(py::init([](ResultIndicatorType indicatorType, ResultType resultType, RouteType routeType, Id routeId,
                         Id modelId, Id variableId) {
                 return ResultIndicatorKey{indicatorType, resultType, routeType, routeId, modelId, variableId};
             }),
             py::arg("indicatorType"), py::arg("resultType") = ResultType::EXPECTED,
             py::arg("routeType") = RouteType::NONE, py::arg("routeId") = UNDEFINED_ID,
             py::arg("modelId") = UNDEFINED_ID, py::arg("variableId") = UNDEFINED_ID)
        .def_readonly("indicatorType", &ResultIndicatorKey::indicatorType)
        .def_readonly("resultType", &ResultIndicatorKey::resultType)
        .def_readonly("routeType", &ResultIndicatorKey::routeType)
        .def_readonly("routeId", &ResultIndicatorKey::routeId)
        .def_readonly("modelId", &ResultIndicatorKey::modelId)
        .def_readonly("variableId", &ResultIndicatorKey::variableId);
    {
        // From here on the keys have equality again and no default values, so each field has to be
        // given.
        py::class_<RecoveryKey> c(m, "RecoveryKey");
        c.def(py::init([](Id destinationId, Id modelId, Id variableId) {
                  return RecoveryKey{destinationId, modelId, variableId};
              }),
              py::arg("destinationId"), py::arg("modelId"), py::arg("variableId"))
            .def_readonly("destinationId", &RecoveryKey::destinationId)
            .def_readonly("modelId", &RecoveryKey::modelId)
            .def_readonly("variableId", &RecoveryKey::variableId);
        withEquality(c);
    }
    {
        py::class_<GroupDestinationKey> c(m, "GroupDestinationKey");
        c.def(py::init([](Id groupId, Id destinationId) { return GroupDestinationKey{groupId, destinationId}; }),
              py::arg("groupId"), py::arg("destinationId"))
            .def_readonly("groupId", &GroupDestinationKey::groupId)
            .def_readonly("destinationId", &GroupDestinationKey::destinationId);
        withEquality(c);
    }
    {
        // routeType and routeId travel together, in the same order as in the constraint key
        // further down.
        py::class_<PeriodRouteKey> c(m, "PeriodRouteKey");
        c.def(py::init([](Period periodFrom, RouteType routeType, Id routeId) {
                  return PeriodRouteKey{periodFrom, routeType, routeId};
              }),
              py::arg("periodFrom"), py::arg("routeType"), py::arg("routeId"))
            .def_readonly("periodFrom", &PeriodRouteKey::periodFrom)
            .def_readonly("routeType", &PeriodRouteKey::routeType)
            .def_readonly("routeId", &PeriodRouteKey::routeId);
        withEquality(c);
    }
    {
        py::class_<PeriodEconomicKey> c(m, "PeriodEconomicKey");
        c.def(py::init([](Period periodFrom, Id destinationId, Id modelId) {
                  return PeriodEconomicKey{periodFrom, destinationId, modelId};
              }),
              py::arg("periodFrom"), py::arg("destinationId"), py::arg("modelId"))
            .def_readonly("periodFrom", &PeriodEconomicKey::periodFrom)
            .def_readonly("destinationId", &PeriodEconomicKey::destinationId)
            .def_readonly("modelId", &PeriodEconomicKey::modelId);
        withEquality(c);
    }
    {
        // The last three parameters are all Ids, so routeId, modelId and variableId can be mixed
        // up positionally without any error; keywords make the call unambiguous.
        py::class_<PeriodVariableConstraintKey> c(m, "PeriodVariableConstraintKey");
        c.def(py::init([](Period periodFrom, RouteType routeType, Id routeId, Id modelId, Id variableId) {
                  return PeriodVariableConstraintKey{periodFrom, routeType, routeId, modelId, variableId};
              }),
              py::arg("periodFrom"), py::arg("routeType"), py::arg("routeId"), py::arg("modelId"),
              py::arg("variableId"))
            .def_readonly("periodFrom", &PeriodVariableConstraintKey::periodFrom)
            .def_readonly("routeType", &PeriodVariableConstraintKey::routeType)
            .def_readonly("routeId", &PeriodVariableConstraintKey::routeId)
            .def_readonly("modelId", &PeriodVariableConstraintKey::modelId)
            .def_readonly("variableId", &PeriodVariableConstraintKey::variableId);
        withEquality(c);
    }
    {
        py::class_<PeriodOperationalKey> c(m, "PeriodOperationalKey");
        c.def(py::init([](Period periodFrom, Id modelId) { return PeriodOperationalKey{periodFrom, modelId}; }),
              py::arg("periodFrom"), py::arg("modelId"))
            .def_readonly("periodFrom", &PeriodOperationalKey::periodFrom)
            .def_readonly("modelId", &PeriodOperationalKey::modelId);
        withEquality(c);
    }
}

}  // namespace pyoldb

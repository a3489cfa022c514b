// Step 1: enumerations, the validation record, the small vectors and the constants.
#include "python/Bindings.h"

#include "oldb/Records.h"

namespace pyoldb {

namespace {

// Classic enumerations without arithmetic: over scoped enums their members compare
// unequal to plain integers and to members of other enumerations.
template <class E>
py::enum_<E> enumeration(py::module_& m, const char* name)
{
    // The class is placed in the module under the given name and returned so that the caller can
    // chain its members. They stay inside the class unless the chain ends in export_values(),
    // which also copies them into the module.
    return py::enum_<E>(m, name);
}

// Binds the two components and returns the class, so that vector3 can add a third to the same
// type.
template <class V>
py::class_<V> vector2(py::module_& m, const char* name, const char* doc)
{
    py::class_<V> c(m, name, doc);
    // Just the default constructor is bound: Python creates Vector2d() and then assigns x and y,
    // while Vector2d(1, 2) raises a TypeError.
    c.def(py::init<>())
        .def_readwrite("x", &V::x, "The X component.")
        .def_readwrite("y", &V::y, "The Y component.");
    return c;
}

// Reuses the registration of x and y, not a Python base class: a Vector3d is no instance of
// Vector2d. V itself must offer x, y and z.
template <class V>
void vector3(py::module_& m, const char* name, const char* doc)
{
    vector2<V>(m, name, doc).def_readwrite("z", &V::z, "The Z component.");
}

}  // namespace

// Has to run before the steps that use these types. pybind11 converts a default argument when the
// method is defined, so a default of an enumeration not yet registered would fail while the module
// loads.
void registerEnumerations(py::module_& m)
{
    using namespace oldb;
    // The binding layer would otherwise write a member list as the class docstring.
    py::options options;
    // The option is read as each enumeration is created, so it is set ahead of the first one. It
    // lasts until the options object goes out of scope at the end of this routine.
    options.disable_enum_members_docstring();

    // Not exported, so Python reaches the members through the class, as in SortOrder.Ascending.
    enumeration<SortOrder>(m, "SortOrder")
        .value("Ascending", SortOrder::Ascending)
        .value("Descending", SortOrder::Descending);
    enumeration<VariableUnit>(m, "VariableUnit")
        .value("DEGREE", VariableUnit::DEGREE)
        .value("DESTINATION_INDEX", VariableUnit::DESTINATION_INDEX)
        .value("METER", VariableUnit::METER)
        .value("MONEY", VariableUnit::MONEY)
        .value("TONNAGE_PER_CUBIC_METER", VariableUnit::TONNAGE_PER_CUBIC_METER)
        .value("PERCENT", VariableUnit::PERCENT)
        .value("PPM", VariableUnit::PPM)
        .value("UNDEFINED", VariableUnit::UNDEFINED)
        .export_values();
    enumeration<DataType>(m, "DataType")
        .value("INT", DataType::INT)
        .value("DOUBLE", DataType::DOUBLE)
        .value("STRING", DataType::STRING)
        .export_values();
    // AVERAGE and SUM also occur in enumerations below that are not exported, so this routine
    // leaves the module's AVERAGE and SUM as the VariableType members. Exporting MethodType or
    // ResultIndicatorType as well would silently change what those names mean to scripts.
    enumeration<VariableType>(m, "VariableType")
        .value("X", VariableType::X)
        .value("Y", VariableType::Y)
        .value("Z", VariableType::Z)
        .value("AVERAGE", VariableType::AVERAGE)
        .value("DENSITY", VariableType::DENSITY)
        .value("ECONOMIC", VariableType::ECONOMIC)
        .value("RECOVERY", VariableType::RECOVERY)
        .value("SLOPE", VariableType::SLOPE)
        .value("SUM", VariableType::SUM)
        .value("PREDEFINED_DESTINATIONS", VariableType::PREDEFINED_DESTINATIONS)
        .value("SKIP", VariableType::SKIP)
        .value("OTHER", VariableType::OTHER)
        .export_values();
    // The module-level USER and RESULT made here are replaced by the next export. Scripts have to
    // write VariableSource.USER for this type; comparing it with the module's plain USER gives
    // False, because the two belong to different enumerations.
    enumeration<VariableSource>(m, "VariableSource")
        .value("USER", VariableSource::USER)
        .value("RESULT", VariableSource::RESULT)
        .export_values();
    // Exported after VariableSource: the module's USER and RESULT are these.
    enumeration<SurfaceSource>(m, "SurfaceSource")
        .value("USER", SurfaceSource::USER)
        .value("RESULT", SurfaceSource::RESULT)
        .export_values();
    enumeration<DestinationType>(m, "DestinationType")
        .value("PROCESS", DestinationType::PROCESS)
        .value("DUMP", DestinationType::DUMP)
        .export_values();
    // Registered ahead of ScenarioValidation, whose status property names this type in its
    // signature.
    enumeration<ScenarioStatus>(m, "ScenarioStatus")
        .value("INVALID_INPUT_DATA", ScenarioStatus::INVALID_INPUT_DATA)
        .value("INVALID_DESTINATIONS", ScenarioStatus::INVALID_DESTINATIONS)
        .value("INVALID_ECONOMICS", ScenarioStatus::INVALID_ECONOMICS)
        .value("CAN_RUN", ScenarioStatus::CAN_RUN);

    // No constructor is bound and both attributes are read-only, so Python can inspect a
    // validation record but neither create one nor assign to its attributes.
    py::class_<ScenarioValidation>(m, "ScenarioValidation")
        .def_readonly("status", &ScenarioValidation::status)
        .def_readonly("errors", &ScenarioValidation::errors);

    enumeration<MethodType>(m, "MethodType")
        .value("AVERAGE", MethodType::AVERAGE)
        .value("SIMULATIONS", MethodType::SIMULATIONS);
    enumeration<FileType>(m, "FileType").value("MINED", FileType::MINED).value("ALL", FileType::ALL);
    // DESTINATION appears here and again in ResultVariableType. Neither enumeration is exported,
    // so the two members do not compete for one module name.
    enumeration<RouteType>(m, "RouteType")
        .value("DESTINATION", RouteType::DESTINATION)
        .value("GROUP", RouteType::GROUP)
        .value("NONE", RouteType::NONE);
    enumeration<ResultType>(m, "ResultType")
        .value("EXPECTED", ResultType::EXPECTED)
        .value("STOCK_IN", ResultType::STOCK_IN)
        .value("STOCK_OUT", ResultType::STOCK_OUT)
        .value("MIN", ResultType::MIN)
        .value("MAX", ResultType::MAX)
        .value("P10", ResultType::P10)
        .value("P90", ResultType::P90);
    enumeration<ResultVariableType>(m, "ResultVariableType")
        .value("MINED_BLOCK", ResultVariableType::MINED_BLOCK)
        .value("PERIOD_MINED", ResultVariableType::PERIOD_MINED)
        .value("PERIOD_PROCESSED", ResultVariableType::PERIOD_PROCESSED)
        .value("DESTINATION", ResultVariableType::DESTINATION);
    enumeration<ResultSurfaceType>(m, "ResultSurfaceType")
        .value("TOPOGRAPHY", ResultSurfaceType::TOPOGRAPHY)
        .value("PERIOD", ResultSurfaceType::PERIOD);
    enumeration<ResultIndicatorType>(m, "ResultIndicatorType")
        .value("NPV", ResultIndicatorType::NPV)
        .value("PRODUCTION", ResultIndicatorType::PRODUCTION)
        .value("GRADE", ResultIndicatorType::GRADE)
        .value("METAL", ResultIndicatorType::METAL)
        .value("SUM", ResultIndicatorType::SUM)
        .value("AVERAGE", ResultIndicatorType::AVERAGE);

    // The size_t components refuse negative and fractional numbers with a TypeError, while the
    // double vectors accept integers as well.
    vector2<Vector2s>(m, "Vector2s", "A 2D vector of size_t values.");
    vector2<Vector2d>(m, "Vector2d", "A 2D vector of double values.");
    vector3<Vector3s>(m, "Vector3s", "A 3D vector of size_t values.");
    vector3<Vector3d>(m, "Vector3d", "A 3D vector of double values.");

    // The constants become plain Python numbers, copied once at registration. Identifiers and
    // periods are integers and the two values are floats, so scripts can compare them directly
    // with numbers. Assigning a new value to the module attribute does not reach the library's
    // constant.
    m.attr("UNDEFINED_ID") = py::int_(UNDEFINED_ID);
    m.attr("UNDEFINED_PERIOD") = py::int_(UNDEFINED_PERIOD);
    m.attr("UNDEFINED_VALUE") = py::float_(UNDEFINED_VALUE);
    m.attr("UNLIMITED_VALUE") = py::float_(UNLIMITED_VALUE);
}

}  // namespace pyoldb

// Steps 8, 9 and 11: fields (with the coordinate triple and the unit tables), surfaces
// and block models.
#include "python/Bindings.h"

#include "oldb/IModel.h"

namespace pyoldb {

namespace {

// The system's value-type and unit tables as module dicts keyed by enumeration members,
// in enumeration order.
void registerUnitTables(py::module_& m)
{
    using namespace oldb;
    // py::cast on an enumeration member works only once its Python type is registered, so
    // VariableUnit, VariableType and DataType must come before this function.
    py::dict names;
    // The bound is inclusive, so UNDEFINED gets an entry too: were its value 5, the loop would add
    // 6 names. The loop relies on the values running from 0 without gaps and on UNDEFINED being
    // the last; a unit placed after it would be left out.
    for (int64_t u = 0; u <= static_cast<int64_t>(VariableUnit::UNDEFINED); ++u) {
        const auto unit = static_cast<VariableUnit>(u);
        // at() throws for a unit without a name, so a new enumeration member missing from the
        // table stops the import instead of leaving a hole in the dict.
        names[py::cast(unit)] = py::str(VARIABLES_UNITS_NAMES.at(unit));
    }
    py::dict units, dataTypes;
    // The same inclusive walk, with OTHER as the last variable type. Both tables need an entry for
    // each type, or at() throws.
    for (int64_t t = 0; t <= static_cast<int64_t>(VariableType::OTHER); ++t) {
        const auto type = static_cast<VariableType>(t);
        // New lists are made on each pass because the dicts store references; lists declared
        // outside the loop would be shared by all types and collect the units of every one.
        py::list validUnits, validTypes;
        for (VariableUnit unit : VARIABLES_VALID_UNITS.at(type))
            validUnits.append(py::cast(unit));
        for (DataType dataType : VARIABLES_VALID_DATA_TYPES.at(type))
            validTypes.append(py::cast(dataType));
        units[py::cast(type)] = validUnits;
        dataTypes[py::cast(type)] = validTypes;
    }
    // Python gets copies as ordinary dicts. Changing them there leaves the library's own tables as
    // they were.
    m.attr("VARIABLES_UNITS_NAMES") = names;
    m.attr("VARIABLES_VALID_UNITS") = units;
    m.attr("VARIABLES_VALID_DATA_TYPES") = dataTypes;
}

}  // namespace

// The unit tables are published together with the variable class, so the enumerations have to be
// registered before this call.
void registerVariable(py::module_& m)
{
    using namespace oldb;
    registerUnitTables(m);
    // No constructor is bound, so variables come from the library and are shared through
    // shared_ptr. ReleaseLock on each method lets other Python threads run while one waits on
    // storage or on a lock inside the library. pybind11 converts arguments before the release and
    // results after the lock returns.
    py::class_<IVariable, std::shared_ptr<IVariable>>(m, "IVariable")
        .def("getInfo", &IVariable::getInfo, ReleaseLock(), "Returns a read-only variable snapshot.")
        .def("getSettings", &IVariable::getSettings, ReleaseLock(), "Returns the mutable variable settings.")
        .def("setSettings", &IVariable::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable variable settings.")
        .def("readColumn", &IVariable::readColumn, py::arg("index"), ReleaseLock(),
             "Reads a column directly from storage without loading all columns.")
        .def("pushColumn", &IVariable::pushColumn, py::arg("index"), py::arg("column"), ReleaseLock(),
             "Persists a column directly to storage.")
        .def("push", &IVariable::push, ReleaseLock(), "Persists pending changes to the database.")
        .def("fetch", &IVariable::fetch, ReleaseLock(), "Reloads variable data from the database.")
        .def("copy", &IVariable::copy, ReleaseLock(), "Creates a copy of the variable and returns the new ID.");
    // A plain mutable holder that Python creates empty-handed and then fills field by field.
    // Nothing here checks that x, y and z have all been set before it is passed as coords.
    py::class_<Vector3v>(m, "Vector3v")
        .def(py::init<>())
        .def_readwrite("x", &Vector3v::x)
        .def_readwrite("y", &Vector3v::y)
        .def_readwrite("z", &Vector3v::z);
}

// Mirrors the variable binding, with one difference: readColumn and pushColumn take no index,
// since a surface has a single elevation column. Code written for both kinds has to allow for
// that.
void registerSurface(py::module_& m)
{
    using namespace oldb;
    py::class_<ISurface, std::shared_ptr<ISurface>>(m, "ISurface")
        .def("getInfo", &ISurface::getInfo, ReleaseLock(), "Returns a read-only surface snapshot.")
        .def("getSettings", &ISurface::getSettings, ReleaseLock(), "Returns the mutable surface settings.")
        .def("setSettings", &ISurface::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable surface settings.")
        .def("readColumn", &ISurface::readColumn, ReleaseLock(),
             "Reads the surface elevation column directly from storage.")
        .def("pushColumn", &ISurface::pushColumn, py::arg("column"), ReleaseLock(),
             "Persists the surface elevation column directly to storage.")
        .def("push", &ISurface::push, ReleaseLock(), "Persists pending changes to the database.")
        .def("fetch", &ISurface::fetch, ReleaseLock(), "Reloads surface data from the database.")
        .def("copy", &ISurface::copy, ReleaseLock(), "Creates a copy of the surface and returns the new ID.");
}

// Both createVariable forms are told apart by count: createVariable(variable) takes the first,
// createVariable(coords, variable) the second. Apart from the two filter listings, the methods
// release the interpreter lock. Adding ReleaseLock to those listings would be sound only if the
// filter took the lock back on each call, as it may be a Python function. Omitting the filter
// passes None, meaning no filtering.
void registerModel(py::module_& m)
{
    using namespace oldb;
    // The filter listings keep the interpreter lock: the filter runs inside the library
    // call on this thread (the library calls it without its project lock held).
    py::class_<IModel, std::shared_ptr<IModel>>(m, "IModel")
        .def_readonly_static("IS_VALID_ID", &IModel::IS_VALID_ID)
        .def("getInfo", &IModel::getInfo, ReleaseLock(), "Returns a read-only model snapshot.")
        .def("getGrid", &IModel::getGrid, ReleaseLock(), "Returns the grid associated with this model.")
        .def("getSettings", &IModel::getSettings, ReleaseLock(), "Returns the mutable model settings.")
        .def("setSettings", &IModel::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable model settings.")
        .def("hasVariable", &IModel::hasVariable, py::arg("id"), ReleaseLock(),
             "Checks if a variable with the given ID exists in this model.")
        .def("getVariable", &IModel::getVariable, py::arg("id"), ReleaseLock(),
             "Returns the variable object for the given ID.")
        .def("getVariableIds", &IModel::getVariableIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all variables matching the optional filter function.")
        .def("hasSurface", &IModel::hasSurface, py::arg("id"), ReleaseLock(),
             "Checks if a surface with the given ID exists in this model.")
        .def("getSurface", &IModel::getSurface, py::arg("id"), ReleaseLock(),
             "Returns the surface object for the given ID.")
        .def("getSurfaceIds", &IModel::getSurfaceIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all surfaces matching the optional filter function.")
        .def("push", &IModel::push, ReleaseLock(), "Persists pending changes to the database.")
        .def("fetch", &IModel::fetch, ReleaseLock(), "Reloads model data from the database.")
        .def("copy", &IModel::copy, ReleaseLock(), "Creates a copy of the model and returns the new ID.")
        .def("createVariable", py::overload_cast<std::shared_ptr<IVariable>>(&IModel::createVariable),
             py::arg("variable"), ReleaseLock(), "Creates a new variable in the model from a template variable.")
        .def("createVariable",
             py::overload_cast<const Vector3v&, std::shared_ptr<IVariable>>(&IModel::createVariable),
             py::arg("coords"), py::arg("variable"), ReleaseLock(),
             "Creates a new variable in the model using specified coordinates.")
        .def("eraseVariable", &IModel::eraseVariable, py::arg("id"), ReleaseLock(),
             "Removes the variable with the given ID from the model.")
        .def("createSurface", &IModel::createSurface, py::arg("surface"), ReleaseLock(),
             "Creates a new surface in the model and returns its ID.")
        .def("eraseSurface", &IModel::eraseSurface, py::arg("id"), ReleaseLock(),
             "Removes the surface with the given ID from the model.")
        .def("reorderVariables", &IModel::reorderVariables, py::arg("orderedVariableIds"), ReleaseLock(),
             "Defines a custom display order for variables.")
        .def("reorderSurfaces", &IModel::reorderSurfaces, py::arg("orderedSurfaceIds"), ReleaseLock(),
             "Defines a custom display order for surfaces.");
}

}  // namespace pyoldb

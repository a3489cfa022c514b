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
    py::dict names;
    for (int64_t u = 0; u <= static_cast<int64_t>(VariableUnit::UNDEFINED); ++u) {
        const auto unit = static_cast<VariableUnit>(u);
        names[py::cast(unit)] = py::str(VARIABLES_UNITS_NAMES.at(unit));
    }
    py::dict units, dataTypes;
    for (int64_t t = 0; t <= static_cast<int64_t>(VariableType::OTHER); ++t) {
        const auto type = static_cast<VariableType>(t);
        py::list validUnits, validTypes;
        for (VariableUnit unit : VARIABLES_VALID_UNITS.at(type))
            validUnits.append(py::cast(unit));
        for (DataType dataType : VARIABLES_VALID_DATA_TYPES.at(type))
            validTypes.append(py::cast(dataType));
        units[py::cast(type)] = validUnits;
        dataTypes[py::cast(type)] = validTypes;
    }
    m.attr("VARIABLES_UNITS_NAMES") = names;
    m.attr("VARIABLES_VALID_UNITS") = units;
    m.attr("VARIABLES_VALID_DATA_TYPES") = dataTypes;
}

}  // namespace

void registerVariable(py::module_& m)
{
    using namespace oldb;
    registerUnitTables(m);
    py::class_<IVariable, std::shared_ptr<IVariable>>(m, "IVariable");
    py::class_<Vector3v>(m, "Vector3v")
        .def(py::init<>())
        .def_readwrite("x", &Vector3v::x)
        .def_readwrite("y", &Vector3v::y)
        .def_readwrite("z", &Vector3v::z);
}

void registerSurface(py::module_& m)
{
    using namespace oldb;
    py::class_<ISurface, std::shared_ptr<ISurface>>(m, "ISurface");
}

void registerModel(py::module_& m)
{
    using namespace oldb;
    py::class_<IModel, std::shared_ptr<IModel>>(m, "IModel");
}

}  // namespace pyoldb

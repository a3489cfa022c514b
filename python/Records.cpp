// Steps 2 and 3: settings records (editable, copied on every transfer) and information
// records (snapshots). Record-typed members read as views of their owner.
#include "python/Bindings.h"

#include "oldb/Records.h"

namespace pyoldb {

// Builds the Python face of the plain data records that the other steps exchange with the library:
// settings that a script constructs, edits and hands back, and information records that it reads.
// pybind11 copies or moves a record returned by value or reference, so a change reaches the
// library only through the matching setter. registerAll runs the enumerations first, so
// constructor signatures show their Python names. These classes have no instance dictionary, hence
// a misspelt field such as settings.nmae = "A" raises AttributeError instead of being silently
// kept.
void registerSettingsRecords(py::module_& m)
{
    using namespace oldb;
    // ProjectSettings("A") and ProjectSettings(name="A") choose the second constructor, an empty
    // call the first. The other records with just a name work alike, but they are separate types
    // with no conversion declared here between them.
    py::class_<ProjectSettings>(m, "ProjectSettings")
        .def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_readwrite("name", &ProjectSettings::name);
    py::class_<ModelSettings>(m, "ModelSettings")
        .def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_readwrite("name", &ModelSettings::name);
    // The flag goes through pybind11's bool conversion, which also takes None as False and 0 as
    // False, not just the two bool values.
    py::class_<ModelCsvExportSettings>(m, "ModelCsvExportSettings")
        .def(py::init<>())
        .def(py::init<bool>(), py::arg("includeTypePrefixes"))
        .def_readwrite("includeTypePrefixes", &ModelCsvExportSettings::includeTypePrefixes);
    py::class_<DestinationSettings>(m, "DestinationSettings")
        .def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_readwrite("name", &DestinationSettings::name);
    // Name and unit must be given together; to set just one, start from the empty constructor and
    // assign the field.
    py::class_<VariableSettings>(m, "VariableSettings")
        .def(py::init<>())
        .def(py::init<std::string, VariableUnit>(), py::arg("name"), py::arg("unit"))
        .def_readwrite("name", &VariableSettings::name)
        .def_readwrite("unit", &VariableSettings::unit);
    py::class_<SurfaceSettings>(m, "SurfaceSettings")
        .def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_readwrite("name", &SurfaceSettings::name);
    // The number of arguments picks the constructor: ResultSettings(12.5) takes the second,
    // ResultSettings(12.5, ["late"]) the third. A bare string is refused for warnings, so even a
    // single warning has to be wrapped in a list.
    py::class_<ResultSettings>(m, "ResultSettings")
        .def(py::init<>())
        .def(py::init<double>(), py::arg("processingTime"))
        .def(py::init<double, std::vector<std::string>>(), py::arg("processingTime"), py::arg("warnings"))
        .def_readwrite("processingTime", &ResultSettings::processingTime)
        .def_readwrite("warnings", &ResultSettings::warnings);
    // The constructor takes orderBy as an unsigned 64-bit integer, so -1 or 2.0 raises TypeError
    // rather than being wrapped or cut.
    py::class_<TreeSettings>(m, "TreeSettings")
        .def(py::init<>())
        .def(py::init<std::string, SortOrder, uint64_t>(), py::arg("name"), py::arg("sortOrder"),
             py::arg("orderBy"))
        .def_readwrite("name", &TreeSettings::name)
        .def_readwrite("sortOrder", &TreeSettings::sortOrder)
        .def_readwrite("orderBy", &TreeSettings::orderBy);
    // Name and description are both strings, so swapping them raises no error; keywords avoid
    // that. The time limit must be a non-negative integer here: 60 is accepted, 60.0 and -1 are
    // refused.
    py::class_<ScenarioSettings>(m, "ScenarioSettings")
        .def(py::init<>())
        .def(py::init<std::string, std::string, uint64_t>(), py::arg("name"), py::arg("description"),
             py::arg("timeLimit"))
        .def_readwrite("name", &ScenarioSettings::name)
        .def_readwrite("description", &ScenarioSettings::description)
        .def_readwrite("timeLimit", &ScenarioSettings::timeLimit);
    py::class_<GroupSettings>(m, "GroupSettings")
        .def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_readwrite("name", &GroupSettings::name);
    // Only the end period is required: PeriodSettings(p) passes a timeframe of 1.0, and
    // PeriodSettings(p, 0.5) replaces it. These defaults belong to the binding and are separate
    // from the values the empty constructor leaves, so a change to one does not carry over to the
    // other.
    py::class_<PeriodSettings>(m, "PeriodSettings")
        .def(py::init<>())
        .def(py::init<Period, double, std::string>(), py::arg("to"), py::arg("timeframe") = 1.0,
             py::arg("description") = "")
        .def_readwrite("to", &PeriodSettings::to)
        .def_readwrite("timeframe", &PeriodSettings::timeframe)
        .def_readwrite("description", &PeriodSettings::description);
    py::class_<StockPileSettings>(m, "StockPileSettings")
        .def(py::init<>())
        .def(py::init<double>(), py::arg("stockLimit"))
        .def_readwrite("stockLimit", &StockPileSettings::stockLimit);
    // RecoverySettings(0.9) stores the value with UNDEFINED_ID as the variable. pybind11 converts
    // that default to a Python object once, while the module is being registered, not at each
    // call.
    py::class_<RecoverySettings>(m, "RecoverySettings")
        .def(py::init<>())
        .def(py::init<double, Id>(), py::arg("value"), py::arg("variableId") = UNDEFINED_ID)
        .def_readwrite("value", &RecoverySettings::value)
        .def_readwrite("variableId", &RecoverySettings::variableId);
    // Arguments come in pairs of value and variable ID, density first and slope second, and all
    // four are required.
    py::class_<ConfigurationSettings>(m, "ConfigurationSettings")
        .def(py::init<>())
        .def(py::init<double, Id, double, Id>(), py::arg("densityValue"), py::arg("densityVariableId"),
             py::arg("slopeValue"), py::arg("slopeVariableId"))
        .def_readwrite("densityValue", &ConfigurationSettings::densityValue)
        .def_readwrite("densityVariableId", &ConfigurationSettings::densityVariableId)
        .def_readwrite("slopeValue", &ConfigurationSettings::slopeValue)
        .def_readwrite("slopeVariableId", &ConfigurationSettings::slopeVariableId);
    // Four doubles in a row: a wrong order is not detected, so keywords are the better choice. The
    // second one is a number as well, and True passed for it arrives as 1.0.
    py::class_<EconomicSettings>(m, "EconomicSettings")
        .def(py::init<>())
        .def(py::init<double, double, double, double>(), py::arg("discountRate"), py::arg("discountFromZero"),
             py::arg("rehandlingStock"), py::arg("miningCost"))
        .def_readwrite("discountRate", &EconomicSettings::discountRate)
        .def_readwrite("discountFromZero", &EconomicSettings::discountFromZero)
        .def_readwrite("rehandlingStock", &EconomicSettings::rehandlingStock)
        .def_readwrite("miningCost", &EconomicSettings::miningCost);
    // The second argument is a FileType and not a flag like its three neighbours, so the order
    // matters when passing by position.
    py::class_<ReportsSettings>(m, "ReportsSettings")
        .def(py::init<>())
        .def(py::init<bool, FileType, bool, bool>(), py::arg("fileSurfaces"), py::arg("fileBlocks"),
             py::arg("visualizationSurfaces"), py::arg("visualizationModel"))
        .def_readwrite("fileSurfaces", &ReportsSettings::fileSurfaces)
        .def_readwrite("fileBlocks", &ReportsSettings::fileBlocks)
        .def_readwrite("visualizationSurfaces", &ReportsSettings::visualizationSurfaces)
        .def_readwrite("visualizationModel", &ReportsSettings::visualizationModel);
    // No constructor takes values; a script creates the record empty and assigns the bounds it
    // needs, while the others keep what the C++ default constructor gave them.
    py::class_<SumConstraintSettings>(m, "SumConstraintSettings")
        .def(py::init<>())
        .def_readwrite("penaltyMin", &SumConstraintSettings::penaltyMin)
        .def_readwrite("penaltyMax", &SumConstraintSettings::penaltyMax)
        .def_readwrite("averageMin", &SumConstraintSettings::averageMin)
        .def_readwrite("averageMax", &SumConstraintSettings::averageMax)
        .def_readwrite("simulationsMin", &SumConstraintSettings::simulationsMin)
        .def_readwrite("simulationsMax", &SumConstraintSettings::simulationsMax);
    // Repeats the fields of the sum constraint and adds weightId, yet is not related to it in
    // Python: one cannot stand in for the other.
    py::class_<AverageConstraintSettings>(m, "AverageConstraintSettings")
        .def(py::init<>())
        .def_readwrite("penaltyMin", &AverageConstraintSettings::penaltyMin)
        .def_readwrite("penaltyMax", &AverageConstraintSettings::penaltyMax)
        .def_readwrite("averageMin", &AverageConstraintSettings::averageMin)
        .def_readwrite("averageMax", &AverageConstraintSettings::averageMax)
        .def_readwrite("simulationsMin", &AverageConstraintSettings::simulationsMin)
        .def_readwrite("simulationsMax", &AverageConstraintSettings::simulationsMax)
        .def_readwrite("weightId", &AverageConstraintSettings::weightId);
    // Filled field by field like the two constraint records above.
    py::class_<OperationalConstraintSettings>(m, "OperationalConstraintSettings")
        .def(py::init<>())
        .def_readwrite("bottomWidth", &OperationalConstraintSettings::bottomWidth)
        .def_readwrite("miningWidth", &OperationalConstraintSettings::miningWidth)
        .def_readwrite("miningLength", &OperationalConstraintSettings::miningLength)
        .def_readwrite("verticalAdvance", &OperationalConstraintSettings::verticalAdvance)
        .def_readwrite("restrictMiningId", &OperationalConstraintSettings::restrictMiningId)
        .def_readwrite("forceMiningId", &OperationalConstraintSettings::forceMiningId);
}

// Binds the records that getInfo calls return. Apart from GridInfo they have no constructor, so
// calling the class from Python raises TypeError. The fields can be assigned, but that alters just
// the script's own snapshot: the project, destination and result classes offer a getInfo and no
// matching setter. An older snapshot does not follow later changes, so call getInfo again after an
// edit.
void registerInformationRecords(py::module_& m)
{
    using namespace oldb;
    py::class_<ProjectInfo>(m, "ProjectInfo")
        .def_readwrite("filePath", &ProjectInfo::filePath)
        .def_readwrite("name", &ProjectInfo::name)
        .def_readwrite("version", &ProjectInfo::version);
    py::class_<ModelInfo>(m, "ModelInfo")
        .def_readwrite("id", &ModelInfo::id)
        .def_readwrite("name", &ModelInfo::name);
    // The type shows up here but not in DestinationSettings, so setSettings cannot change it; it
    // is given to createDestination.
    py::class_<DestinationInfo>(m, "DestinationInfo")
        .def_readwrite("id", &DestinationInfo::id)
        .def_readwrite("name", &DestinationInfo::name)
        .def_readwrite("type", &DestinationInfo::type);
    // Of these fields, only name and unit also exist in VariableSettings and can be edited through
    // it.
    py::class_<VariableInfo>(m, "VariableInfo")
        .def_readwrite("id", &VariableInfo::id)
        .def_readwrite("name", &VariableInfo::name)
        .def_readwrite("unit", &VariableInfo::unit)
        .def_readwrite("type", &VariableInfo::type)
        .def_readwrite("source", &VariableInfo::source)
        .def_readwrite("dataType", &VariableInfo::dataType)
        .def_readwrite("nColumns", &VariableInfo::nColumns)
        .def_readwrite("nBlocks", &VariableInfo::nBlocks)
        .def_readwrite("expression", &VariableInfo::expression);
    py::class_<SurfaceInfo>(m, "SurfaceInfo")
        .def_readwrite("id", &SurfaceInfo::id)
        .def_readwrite("name", &SurfaceInfo::name)
        .def_readwrite("source", &SurfaceInfo::source)
        .def_readwrite("size", &SurfaceInfo::size);
    // The one information record a script can build. Spacings come before origins and share the
    // type Vector3d, so swapping them raises no error; sizes has its own type, Vector3s.
    py::class_<GridInfo>(m, "GridInfo")
        .def(py::init<>())
        .def(py::init<double, Vector3d, Vector3d, Vector3s>(), py::arg("azimuth"), py::arg("spacings"),
             py::arg("origins"), py::arg("sizes"))
        .def_readwrite("azimuth", &GridInfo::azimuth)
        .def_readwrite("spacings", &GridInfo::spacings)
        .def_readwrite("origins", &GridInfo::origins)
        .def_readwrite("sizes", &GridInfo::sizes);
    py::class_<TreeInfo>(m, "TreeInfo")
        .def_readwrite("id", &TreeInfo::id)
        .def_readwrite("name", &TreeInfo::name)
        .def_readwrite("sortOrder", &TreeInfo::sortOrder)
        .def_readwrite("orderBy", &TreeInfo::orderBy);
    // hasResult is found only here, while name, description and time limit are edited through
    // ScenarioSettings.
    py::class_<ScenarioInfo>(m, "ScenarioInfo")
        .def_readwrite("id", &ScenarioInfo::id)
        .def_readwrite("name", &ScenarioInfo::name)
        .def_readwrite("description", &ScenarioInfo::description)
        .def_readwrite("timeLimit", &ScenarioInfo::timeLimit)
        .def_readwrite("hasResult", &ScenarioInfo::hasResult);
    // The period count has no counterpart in ResultSettings; processing time and warnings do.
    py::class_<ResultInfo>(m, "ResultInfo")
        .def_readwrite("processingTime", &ResultInfo::processingTime)
        .def_readwrite("nPeriods", &ResultInfo::nPeriods)
        .def_readwrite("warnings", &ResultInfo::warnings);
    py::class_<ColumnInfo>(m, "ColumnInfo")
        .def_readwrite("dataType", &ColumnInfo::dataType)
        .def_readwrite("size", &ColumnInfo::size);
}

}  // namespace pyoldb

// Step 18: the module functions, each forwarding to the library's free function of the
// same name. Only the project file operations and the import-grid checks release the
// interpreter lock; their Python progress callbacks take it back for each call.
#include "python/Bindings.h"

#include "oldb/oldb.h"

namespace pyoldb {

namespace {

using namespace oldb;

// A progress-callbacks argument: None passes a null pointer.
py::arg_v noCallbacks() { return py::arg("callbacks") = nullptr; }

// pybind11 turns each default value into a Python object once, while this function runs, so the
// ProgressCallbacks class has to be registered earlier or the import fails. When py::arg names are
// given, their number must equal the C++ parameter count or the build stops. Their order and
// wording are not checked, so a renamed or swapped library parameter has to be followed here by
// hand.
void registerFactories(py::module_& m)
{
    // An omitted argument yields a default-constructed callbacks object here, not the null pointer
    // that noCallbacks() stands for in the other registrations.
    m.def("createProgress", &createProgress, py::arg("callbacks") = ProgressCallbacks(),
          "Creates a progress tracker with optional callbacks.");
    // overload_cast picks the (DataType, size_t) form by its parameter types, since the bare
    // address of an overloaded function is ambiguous. Because size is a size_t, a negative or
    // fractional Python number raises TypeError before the library is reached: a size of -1 or 2.5
    // fails this way.
    m.def("createColumn", py::overload_cast<DataType, size_t>(&createColumn), py::arg("dataType"), py::arg("size"),
          "Creates a new data column of the specified type and size.");
    m.def("createColumnDataCache", &createColumnDataCache, "Creates a reusable cache for detached data columns.");
    m.def("createTemporaryVariable", &createTemporaryVariable, py::arg("name"), py::arg("type"), py::arg("size"),
          py::arg("dataType"), py::arg("columnSize"), "Creates a memory-only temporary variable.");
    m.def("createTemporarySurface", &createTemporarySurface, py::arg("name"), py::arg("size"), py::arg("origin"),
          "Creates a memory-only temporary surface.");
}

// A path arrives as std::string and goes through filePath together with the name of the Python
// argument it came from; keep that name equal to the py::arg below it. With ReleaseLock, pybind11
// converts the arguments before the lock is dropped and the return value after it is taken back,
// so just the lambda body runs unlocked. Code added to such a body must not touch Python objects
// without taking the lock first.
void registerProjects(py::module_& m)
{
    // A lambda stands in for the function's address because the path text has to pass filePath
    // first; functions without a path argument are bound directly.
    m.def(
        "readProjectName",
        [](const std::string& path) { return readProjectName(filePath(path, "projectFilePath")); },
        py::arg("projectFilePath"), ReleaseLock(),
          "Reads the name of a project from its file path without loading the whole project.");
    m.def(
        "createProject",
        [](const std::string& path, const std::string& name, ProgressCallbacks* callbacks) {
            // callbacks is null when the caller omits it or passes None. Otherwise it is a raw
            // pointer to the argument pybind11 converted, which is sure to exist only while this
            // call lasts.
            return createProject(filePath(path, "projectFilePath"), name, callbacks);
        },
        py::arg("projectFilePath"), py::arg("projectName"), noCallbacks(),
          ReleaseLock(), "Creates a new project file.");
    m.def(
        "readProject",
        [](const std::string& path, ProgressCallbacks* callbacks) {
            return readProject(filePath(path, "projectFilePath"), callbacks);
        },
        py::arg("projectFilePath"), noCallbacks(), ReleaseLock(),
          "Loads an existing project from a file.");
    // This takes a project object instead of a path, so it needs no filePath step. It is bound
    // without ReleaseLock, so the interpreter lock is still held when the library function is
    // entered.
    m.def("updateProject", &updateProject, py::arg("project"), "Saves project changes to the file.");
    // The lambda returns nothing, so Python receives None and a failure can reach the caller only
    // as an exception.
    m.def(
        "eraseProject", [](const std::string& path) { eraseProject(filePath(path, "projectFilePath")); },
        py::arg("projectFilePath"), ReleaseLock(), "Deletes a project file.");
    m.def(
        "copyProject",
        [](const std::string& path, const std::string& copyPath, ProgressCallbacks* callbacks) {
            // C++ leaves the order of these two filePath calls open. If both paths were refused,
            // which argument gets reported first would depend on the compiler.
            return copyProject(filePath(path, "projectFilePath"), filePath(copyPath, "copyProjectFilePath"), callbacks);
        },
        py::arg("projectFilePath"), py::arg("copyProjectFilePath"), noCallbacks(),
          ReleaseLock(), "Copies a project file to a new location.");
}

// These bindings enter the library with the interpreter lock held. Adding ReleaseLock to one is
// sound only if its callbacks and whatever else it runs take the lock back before using Python.
void registerModels(py::module_& m)
{
    m.def("hasModel", &hasModel, py::arg("project"), py::arg("modelId"), "Checks if a model exists in the project.");
    m.def("listModels", &listModels, py::arg("project"),
          "Returns a list of (ID, Name) pairs for all models in the project.");
    m.def("createModel", &createModel, py::arg("project"), py::arg("name"), py::arg("grid"), noCallbacks(),
          "Creates a new model in the project.");
    m.def("readModel", &readModel, py::arg("project"), py::arg("modelId"), noCallbacks(),
          "Loads a model's data into memory.");
    m.def("updateModel", &updateModel, py::arg("project"), py::arg("modelId"), "Saves model changes to the database.");
    m.def("eraseModel", &eraseModel, py::arg("project"), py::arg("modelId"), "Removes a model from the project.");
    m.def("copyModel", &copyModel, py::arg("project"), py::arg("modelId"), noCallbacks(),
          "Copies a model and returns the new ID.");
    // The default settings object is built once at registration and shared by the calls that omit
    // settings. The lambda takes it by const reference and passes it on as const, so one export
    // does not change the defaults of the next. ModelCsvExportSettings must be registered before
    // this line runs.
    m.def(
        "exportModelToCsv",
        [](P project, Id modelId, const std::string& path, const ModelCsvExportSettings& settings,
           ProgressCallbacks* callbacks) {
            exportModelToCsv(project, modelId, filePath(path, "csvFilePath"), settings, callbacks);
        },
        py::arg("project"), py::arg("modelId"), py::arg("csvFilePath"),
          py::arg("settings") = ModelCsvExportSettings(), noCallbacks(), "Exports a model to a reimportable CSV file.");
}

// Calls on an existing variable identify it by one key argument, while listing and creating take
// the bare modelId, as no variable has been chosen or made yet.
void registerVariables(py::module_& m)
{
    m.def("hasVariable", &hasVariable, py::arg("project"), py::arg("key"),
          "Checks if a variable exists within a model.");
    m.def("listVariables", &listVariables, py::arg("project"), py::arg("modelId"),
          "Returns a list of (ID, Name) pairs for all variables in a model.");
    // Both createVariable forms accept four positional arguments, so the class of the third
    // decides. createVariable(project, 3, variable, callbacks) matches this one;
    // createVariable(project, 3, coords, variable) is refused here because coords is not an
    // IVariable, and pybind11 then tries the next overload.
    m.def("createVariable",
          py::overload_cast<P, Id, std::shared_ptr<IVariable>, ProgressCallbacks*>(&createVariable),
          py::arg("project"), py::arg("modelId"), py::arg("variable"), noCallbacks(),
          "Creates a variable in a model using a template.");
    m.def("createVariable",
          py::overload_cast<P, Id, const Vector3v&, std::shared_ptr<IVariable>, ProgressCallbacks*>(&createVariable),
          py::arg("project"), py::arg("modelId"), py::arg("coords"), py::arg("variable"), noCallbacks(),
          "Creates a variable in a model with specific coordinates.");
    m.def("createVariables", &createVariables, py::arg("project"), py::arg("modelId"), py::arg("coords"),
          py::arg("variables"), noCallbacks(), "Creates multiple variables in a model.");
    m.def("readVariable", &readVariable, py::arg("project"), py::arg("key"), noCallbacks(),
          "Loads variable data into memory.");
    m.def("updateVariable", &updateVariable, py::arg("project"), py::arg("key"), noCallbacks(),
          "Saves variable changes to the database.");
    m.def("eraseVariable", &eraseVariable, py::arg("project"), py::arg("key"), "Removes a variable from a model.");
    m.def("copyVariable", &copyVariable, py::arg("project"), py::arg("key"), noCallbacks(),
          "Copies a variable and returns the new ID.");
}

// The argument scheme matches the variables: one key for an existing surface, modelId for listing
// and creating. None of the surface calls takes callbacks, so passing that keyword raises
// TypeError.
void registerSurfaces(py::module_& m)
{
    m.def("hasSurface", &hasSurface, py::arg("project"), py::arg("key"), "Checks if a surface exists in a model.");
    m.def("listSurfaces", &listSurfaces, py::arg("project"), py::arg("modelId"),
          "Returns a list of (ID, Name) pairs for all surfaces in a model.");
    m.def("createSurface", &createSurface, py::arg("project"), py::arg("modelId"), py::arg("surface"),
          "Creates a surface in a model.");
    m.def("readSurface", &readSurface, py::arg("project"), py::arg("key"), "Loads surface data into memory.");
    m.def("updateSurface", &updateSurface, py::arg("project"), py::arg("key"), "Saves surface changes to the database.");
    m.def("eraseSurface", &eraseSurface, py::arg("project"), py::arg("key"), "Removes a surface from a model.");
    m.def("copySurface", &copySurface, py::arg("project"), py::arg("key"), "Copies a surface and returns the new ID.");
}

// A destination belongs directly to the project, so a plain destinationId identifies it where
// variables and surfaces need a key.
void registerDestinations(py::module_& m)
{
    m.def("hasDestination", &hasDestination, py::arg("project"), py::arg("destinationId"),
          "Checks if a destination exists.");
    m.def("listDestinations", &listDestinations, py::arg("project"),
          "Returns a list of (ID, Name) pairs for all destinations.");
    m.def("createDestination", &createDestination, py::arg("project"), py::arg("name"), py::arg("type"),
          "Creates a new destination.");
    m.def("readDestination", &readDestination, py::arg("project"), py::arg("destinationId"),
          "Loads destination data into memory.");
    m.def("eraseDestination", &eraseDestination, py::arg("project"), py::arg("destinationId"),
          "Removes a destination.");
    m.def("updateDestination", &updateDestination, py::arg("project"), py::arg("destinationId"),
          "Saves destination changes.");
    m.def("copyDestination", &copyDestination, py::arg("project"), py::arg("destinationId"),
          "Copies a destination and returns the new ID.");
}

void registerTrees(py::module_& m)
{
    m.def("hasTree", &hasTree, py::arg("project"), py::arg("treeId"), "Checks if a tree exists.");
    m.def("listTrees", &listTrees, py::arg("project"), "Returns a list of (ID, Name) pairs for all trees.");
    m.def("createTree", &createTree, py::arg("project"), py::arg("treeName"), "Creates a new tree.");
    m.def("readTree", &readTree, py::arg("project"), py::arg("treeId"), "Loads tree data into memory.");
    m.def("updateTree", &updateTree, py::arg("project"), py::arg("treeId"), "Saves tree changes.");
    m.def("eraseTree", &eraseTree, py::arg("project"), py::arg("treeId"), "Removes a tree.");
    m.def("copyTree", &copyTree, py::arg("project"), py::arg("treeId"), "Copies a tree and returns the new ID.");
}

// A scenario is reached through a key, but listing and creating need just the treeId.
void registerScenarios(py::module_& m)
{
    m.def("hasScenario", &hasScenario, py::arg("project"), py::arg("key"), "Checks if a scenario exists in a tree.");
    m.def("listScenarios", &listScenarios, py::arg("project"), py::arg("treeId"),
          "Returns a list of (ID, Name) pairs for all scenarios in a tree.");
    m.def("createScenario", &createScenario, py::arg("project"), py::arg("treeId"), py::arg("scenarioName"),
          "Creates a new scenario in a tree.");
    m.def("readScenario", &readScenario, py::arg("project"), py::arg("key"), "Loads scenario data into memory.");
    m.def("updateScenario", &updateScenario, py::arg("project"), py::arg("key"), "Saves scenario changes.");
    m.def("eraseScenario", &eraseScenario, py::arg("project"), py::arg("key"), "Removes a scenario from a tree.");
    // The key selects the source scenario and copyTreeId the tree that receives the copy.
    // copyResult has no default, so the caller has to state the choice on each call.
    m.def("copyScenario", &copyScenario, py::arg("project"), py::arg("key"), py::arg("copyTreeId"),
          py::arg("copyResult"), "Copies a scenario to another tree.");
}

// A result has no identifier of its own here: each call names it by the same key argument as the
// scenario calls. All but hasResult accept progress callbacks, including eraseResult, unlike the
// other erase functions in this module.
void registerResults(py::module_& m)
{
    m.def("hasResult", &hasResult, py::arg("project"), py::arg("key"), "Checks if a scenario has results.");
    m.def("createResult", &createResult, py::arg("project"), py::arg("key"), py::arg("nPeriods"), noCallbacks(),
          "Creates result containers for a scenario.");
    m.def("readResult", &readResult, py::arg("project"), py::arg("key"), noCallbacks(), "Loads results into memory.");
    m.def("updateResult", &updateResult, py::arg("project"), py::arg("key"), noCallbacks(),
          "Saves results to the database.");
    m.def("eraseResult", &eraseResult, py::arg("project"), py::arg("key"), noCallbacks(),
          "Removes results from a scenario.");
    m.def("exportResult", &exportResult, py::arg("project"), py::arg("key"), noCallbacks(),
          "Exports results to external files.");
    // By its own description this runs Python code, which requires the interpreter lock. The
    // binding leaves the lock held, so adding ReleaseLock would oblige the library to take it back
    // first.
    m.def("generateIndicators", &generateIndicators, py::arg("project"), py::arg("key"), noCallbacks(),
          "Runs internal Python logic to generate result indicators.");
}

// The legacy readers follow the same path rule as the project functions, but are bound without
// ReleaseLock.
void registerLegacy(py::module_& m)
{
    m.def(
        "convertOldToNewProject",
        [](const std::string& path, ProgressCallbacks* callbacks) {
            return convertOldToNewProject(filePath(path, "oldProjectFilePath"), callbacks);
        },
        py::arg("oldProjectFilePath"), noCallbacks(),
          "Converts a legacy project file to the new format.");
    m.def(
        "readOldScenario",
        [](P project, Id treeId, const std::string& path) {
            return readOldScenario(project, treeId, filePath(path, "oldScenarioFilePath"));
        },
        py::arg("project"), py::arg("treeId"), py::arg("oldScenarioFilePath"),
          "Imports a legacy scenario file.");
}

// For an unrotated grid the inference functions chain through their arguments: parseSpacings needs
// just the coordinates, parseOrigins also needs the spacing, and parseSizes needs both spacing and
// origin. With an azimuth, parseSpacings already asks for the origins.
void registerParsing(py::module_& m)
{
    m.def(
        "parseCsvVariables",
        [](const std::string& path, ProgressCallbacks* callbacks) {
            return parseCsvVariables(filePath(path, "path"), callbacks);
        },
        py::arg("path"), noCallbacks(), "Parses variables from a CSV file.");
    m.def("parseVariableType", &parseVariableType, py::arg("variable"), py::arg("type"),
          "Casts a generic variable to a specific semantic type.");
    m.def("parseExpression", &parseExpression, py::arg("name"), py::arg("type"), py::arg("dataType"),
          py::arg("expression"), py::arg("model"), noCallbacks(),
          "Evaluates a mathematical expression to create a new variable.");
    m.def("parseExpressionPreview", &parseExpressionPreview, py::arg("coords"), py::arg("columnIndex"),
          py::arg("dataType"), py::arg("expression"), py::arg("model"),
          "Previews expression evaluation for a single block.");
    m.def(
        "parseCsvSurface",
        [](const std::string& path, std::shared_ptr<IGrid> grid) {
            return parseCsvSurface(filePath(path, "surfaceFilePath"), grid);
        },
        py::arg("surfaceFilePath"), py::arg("grid"),
          "Parses a surface from a CSV file.");
    // GridInfo must be registered before this line, because its default value is converted to a
    // Python object here.
    m.def("createGrid", &createGrid, py::arg("settings") = GridInfo(), "Creates an immutable grid from its settings.");
    m.def("parseGrid", &parseGrid, py::arg("coords"), "Infers grid parameters from coordinate variables.");
    // The two parseSpacings forms differ in argument count: parseSpacings(coords) stops here,
    // while parseSpacings(coords, 30.0, origins) has two arguments too many and falls through to
    // the rotated form.
    m.def("parseSpacings", py::overload_cast<const Vector3v&>(&parseSpacings), py::arg("coords"),
          "Infers grid cell spacings from coordinate variables.");
    m.def("parseOrigins", &parseOrigins, py::arg("coords"), py::arg("spacing"),
          "Infers grid origins from coordinate variables and spacing.");
    // spacing and origin are both Vector3d, so swapping them positionally is accepted without an
    // error; keywords avoid that. Three arguments select this form and four the rotated one, where
    // azimuth comes second.
    m.def("parseSizes", py::overload_cast<const Vector3v&, const Vector3d&, const Vector3d&>(&parseSizes),
          py::arg("coords"), py::arg("spacing"), py::arg("origin"),
          "Infers grid sizes from coordinate variables, spacing and origin.");
    m.def("parseSpacings", py::overload_cast<const Vector3v&, double, const Vector3d&>(&parseSpacings),
          py::arg("coords"), py::arg("azimuth"), py::arg("origins"), "Infers grid cell spacings with rotation.");
    m.def("parseSizes", py::overload_cast<const Vector3v&, double, const Vector3d&, const Vector3d&>(&parseSizes),
          py::arg("coords"), py::arg("azimuth"), py::arg("spacing"), py::arg("origin"),
          "Infers grid sizes with rotation.");
    m.def("isValidGrid", &isValidGrid, py::arg("coords"), py::arg("grid"),
          "Checks if coordinate variables are compatible with a grid.");
    // progress has no default, so it must be passed, in contrast to the optional callbacks
    // elsewhere. The lock is released for the check, which lets other Python threads run
    // meanwhile.
    m.def("isValidImportGrid", &isValidImportGrid, py::arg("coords"), py::arg("grid"), py::arg("progress"),
          ReleaseLock());
    m.def("parseImportSpacings", &parseImportSpacings, py::arg("coords"), py::arg("azimuth"), py::arg("origins"),
          py::arg("progress"), ReleaseLock());
}

}  // namespace

// The classes used as default values, ProgressCallbacks, ModelCsvExportSettings and GridInfo, must
// already be registered when this is called. Names bound more than once are overloaded inside a
// single helper, so the helpers do not depend on one another's order.
void registerFunctions(py::module_& m)
{
    // Registration order is overload order.
    registerFactories(m);
    registerProjects(m);
    registerModels(m);
    registerVariables(m);
    registerSurfaces(m);
    registerDestinations(m);
    registerTrees(m);
    registerScenarios(m);
    registerResults(m);
    registerLegacy(m);
    registerParsing(m);
    m.def(
        "initLogger", [](const std::string& path) { initLogger(filePath(path, "filePath")); }, py::arg("filePath"),
        "Initializes the library logger.");
}

}  // namespace pyoldb

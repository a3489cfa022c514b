#pragma once
// The project database: every interface and the free functions over projects.
// Free functions take the project by value; `callbacks` may be null (no callbacks).
// Long operations report completed shares 0..1, poll `aborted` and throw
// IException 9 when it answers true.

#include "oldb/IProject.h"

namespace oldb {

using P = std::shared_ptr<IProject>;

// ---- factories
std::shared_ptr<IProgress> createProgress(const ProgressCallbacks& callbacks = {});
/// A detached column of `size` values, each 0, 0.0 or "".
std::shared_ptr<IColumn> createColumn(DataType dataType, size_t size);
/// Detached columns holding the given values.
std::shared_ptr<IColumn> createColumn(std::vector<int32_t> values);
std::shared_ptr<IColumn> createColumn(std::vector<double> values);
std::shared_ptr<IColumn> createColumn(std::vector<std::string> values);
std::shared_ptr<IColumnDataCache> createColumnDataCache();
/// A memory-only field of `size` columns of `columnSize` values each, unit the first
/// valid unit of the type.
std::shared_ptr<IVariable> createTemporaryVariable(const std::string& name, VariableType type, size_t size,
                                                   DataType dataType, size_t columnSize);
/// A memory-only field made of the given columns (all of info.dataType and one size);
/// id, nColumns and nBlocks of info are ignored. For parsers that build their columns.
std::shared_ptr<IVariable> createDetachedVariable(const VariableInfo& info,
                                                  std::vector<std::shared_ptr<IColumn>> columns);
/// A memory-only surface of `size` elevations, each `origin`.
std::shared_ptr<ISurface> createTemporarySurface(const std::string& name, size_t size, double origin);
/// A memory-only surface over the given column (converted to DOUBLE).
std::shared_ptr<ISurface> createDetachedSurface(const std::string& name, std::shared_ptr<IColumn> elevations);
std::shared_ptr<IGrid> createGrid(const GridInfo& settings = {});
/// Appends the library's log lines (errors of failed operations) to the file.
void initLogger(const std::string& filePath);

// ---- projects
/// The stored name, without loading the project's objects.
std::string readProjectName(const std::string& projectFilePath);
/// Creates the file (an existing one is replaced only once the new one is complete) and
/// returns it open.
P createProject(const std::string& projectFilePath, const std::string& projectName,
                ProgressCallbacks* callbacks = nullptr);
/// Opens a project; a path already open in this process gives the open project.
/// IException 2 (missing, unreadable, read-only) or 6 (not a project, damaged, newer).
P readProject(const std::string& projectFilePath, ProgressCallbacks* callbacks = nullptr);
void updateProject(P project);
/// Folds the journal into the project file now, as closing the project does, so that the
/// caller learns whether it worked. IException 2 when the disk lacks the space for the
/// new file: nothing is lost (every change stays in the journal beside the file). The
/// new file's writing reports its progress and stops at a cancel, up to the moment it
/// replaces the file (IException 9, the file and the journal as they were).
void compactProject(P project, ProgressCallbacks* callbacks = nullptr);
/// When the project at the path last stored a change, in milliseconds since the Unix
/// epoch: the later of the modification times of the file and of its journal, which
/// takes every change first. -1 when there is no such file. No exception.
int64_t lastStoredChange(const std::string& projectFilePath);
/// Deletes the project file; IException 8 while it is open in this process.
void eraseProject(const std::string& projectFilePath);
P copyProject(const std::string& projectFilePath, const std::string& copyProjectFilePath,
              ProgressCallbacks* callbacks = nullptr);

// ---- models
bool hasModel(P project, Id modelId);
IdNameList listModels(P project);
Id createModel(P project, const std::string& name, std::shared_ptr<IGrid> grid, ProgressCallbacks* callbacks = nullptr);
void readModel(P project, Id modelId, ProgressCallbacks* callbacks = nullptr);
void updateModel(P project, Id modelId);
bool eraseModel(P project, Id modelId);
Id copyModel(P project, Id modelId, ProgressCallbacks* callbacks = nullptr);

// ---- variables
bool hasVariable(P project, const ModelVariableKey& key);
IdNameList listVariables(P project, Id modelId);
Id createVariable(P project, Id modelId, std::shared_ptr<IVariable> variable, ProgressCallbacks* callbacks = nullptr);
Id createVariable(P project, Id modelId, const Vector3v& coords, std::shared_ptr<IVariable> variable,
                  ProgressCallbacks* callbacks = nullptr);
void readVariable(P project, const ModelVariableKey& key, ProgressCallbacks* callbacks = nullptr);
void updateVariable(P project, const ModelVariableKey& key, ProgressCallbacks* callbacks = nullptr);
bool eraseVariable(P project, const ModelVariableKey& key);
Id copyVariable(P project, const ModelVariableKey& key, ProgressCallbacks* callbacks = nullptr);

// ---- surfaces
bool hasSurface(P project, const ModelSurfaceKey& key);
IdNameList listSurfaces(P project, Id modelId);
Id createSurface(P project, Id modelId, std::shared_ptr<ISurface> surface);
void readSurface(P project, const ModelSurfaceKey& key);
void updateSurface(P project, const ModelSurfaceKey& key);
bool eraseSurface(P project, const ModelSurfaceKey& key);
Id copySurface(P project, const ModelSurfaceKey& key);

// ---- destinations
bool hasDestination(P project, Id destinationId);
IdNameList listDestinations(P project);
Id createDestination(P project, const std::string& name, DestinationType type);
void readDestination(P project, Id destinationId);
void updateDestination(P project, Id destinationId);
bool eraseDestination(P project, Id destinationId);
Id copyDestination(P project, Id destinationId);

// ---- trees
bool hasTree(P project, Id treeId);
IdNameList listTrees(P project);
Id createTree(P project, const std::string& treeName);
void readTree(P project, Id treeId);
void updateTree(P project, Id treeId);
bool eraseTree(P project, Id treeId);
Id copyTree(P project, Id treeId);

// ---- scenarios
bool hasScenario(P project, const ScenarioKey& key);
IdNameList listScenarios(P project, Id treeId);
Id createScenario(P project, Id treeId, const std::string& scenarioName);
void readScenario(P project, const ScenarioKey& key);
void updateScenario(P project, const ScenarioKey& key);
bool eraseScenario(P project, const ScenarioKey& key);
Id copyScenario(P project, const ScenarioKey& key, Id copyTreeId, bool copyResult);

// ---- results
bool hasResult(P project, const ScenarioKey& key);
/// A new result (see IScenario::createResult): it replaces the stored one in the file only
/// when it is published, by its push (IResult::push, updateResult) or the project's.
void createResult(P project, const ScenarioKey& key, size_t nPeriods, ProgressCallbacks* callbacks = nullptr);
void readResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks = nullptr);
void updateResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks = nullptr);
void eraseResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks = nullptr);
/// Drops a result that createResult made and no push has published yet: the scenario has
/// its stored result again (or none). False when no such result is being written.
bool discardResult(P project, const ScenarioKey& key);

// ---- parsing, grids and export (implemented in oldb/parse)
/// One detached field per CSV field, in column order (see oldb/parse/README.md for the
/// dialect). IException 2 (unreadable file), 7 (malformed, with line and column), 9.
std::vector<std::shared_ptr<IVariable>> parseCsvVariables(const std::string& path,
                                                          ProgressCallbacks* callbacks = nullptr);
/// A detached copy of the field converted to `type`, with the type's data type and a
/// valid unit. IException 3 when the values cannot take the type.
std::shared_ptr<IVariable> parseVariableType(std::shared_ptr<IVariable> variable, VariableType type);
/// Places the rows of every field into the cells their coordinates fall into and sets
/// "isValid" to 1 in those cells; all or nothing. IException 7 naming the first row off
/// the grid or sharing a cell, 9 when aborted (the model is then unchanged).
std::vector<Id> createVariables(P project, Id modelId, const Vector3v& coords,
                                const std::vector<std::shared_ptr<IVariable>>& variables,
                                ProgressCallbacks* callbacks = nullptr);
/// Whether exportModelToCsv would have to overwrite the existing file at `csvFilePath`
/// where it stands (no file made beside it could replace it), so that a cancel, a failure
/// or the program's end would leave it empty or cut short. Asked before the export.
bool csvExportWritesInPlace(const std::string& csvFilePath);
/// Writes the valid blocks of the model as CSV that reads back to the same fields. A stop
/// that leaves the file empty or cut short, as it was written in place, throws with
/// IException::writtenInPlace() set.
void exportModelToCsv(P project, Id modelId, const std::string& csvFilePath,
                      const ModelCsvExportSettings& settings = {}, ProgressCallbacks* callbacks = nullptr);
/// Evaluates an expression over "[id]" references into a detached field of one value
/// per cell. IException 7 whose message starts with "[position] ".
std::shared_ptr<IVariable> parseExpression(const std::string& name, VariableType type, DataType dataType,
                                           const std::string& expression, std::shared_ptr<IModel> model,
                                           ProgressCallbacks* callbacks = nullptr);
/// The expression's value in the block holding `coords` (NaN outside the grid).
Data parseExpressionPreview(const Vector3d& coords, size_t columnIndex, DataType dataType,
                            const std::string& expression, std::shared_ptr<IModel> model);
/// A detached surface of one elevation per XY cell from a CSV of X, Y, Z rows; cells
/// without a row hold NaN. IException 7 for rows off the grid or in one cell twice.
std::shared_ptr<ISurface> parseCsvSurface(const std::string& surfaceFilePath, std::shared_ptr<IGrid> grid);
/// The grid the coordinate fields fill; empty when none fits. IException 3, giving the
/// grid's size and the memory a field of it takes, when that grid is far larger than the
/// rows warrant (over 1,000 cells a row, and over 1 GB a field).
std::shared_ptr<IGrid> parseGrid(const Vector3v& coords);
Vector3d parseSpacings(const Vector3v& coords);
Vector3d parseOrigins(const Vector3v& coords, const Vector3d& spacing);
Vector3s parseSizes(const Vector3v& coords, const Vector3d& spacing, const Vector3d& origin);
Vector3d parseSpacings(const Vector3v& coords, double azimuth, const Vector3d& origins);
Vector3s parseSizes(const Vector3v& coords, double azimuth, const Vector3d& spacing, const Vector3d& origin);
/// True when every row lies within 1 % of the spacing of a cell centroid of the grid.
bool isValidGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid);
/// isValidGrid with progress; IException 9 when aborted. `progress` may be null.
bool isValidImportGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid, std::shared_ptr<IProgress> progress);
Vector3d parseImportSpacings(const Vector3v& coords, double azimuth, const Vector3d& origins,
                             std::shared_ptr<IProgress> progress);

}  // namespace oldb

// Results, reports and legacy projects, declared in their own folders.
#include "oldb/legacy/Legacy.h"
#include "oldb/report/Report.h"
#include "oldb/results/Indicators.h"

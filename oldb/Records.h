#pragma once
// Plain records of the project database: editable settings, read-only snapshots,
// keys, and the small records of validation, the run queue and progress. All are
// value types, copied on every transfer. Field order is part of the interface.

#include "oldb/Types.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace oldb {

// ---------------------------------------------------------------- settings

struct ProjectSettings {
    std::string name;
    ProjectSettings() = default;
    explicit ProjectSettings(std::string name) : name(std::move(name)) {}
};

struct ModelSettings {
    std::string name;
    ModelSettings() = default;
    explicit ModelSettings(std::string name) : name(std::move(name)) {}
};

struct ModelCsvExportSettings {
    bool includeTypePrefixes = false;
    /// Whether a file that can only be overwritten where it stands (csvExportWritesInPlace)
    /// may be; without it, such a file is refused with the reason and left as it is.
    bool mayWriteInPlace = true;
    ModelCsvExportSettings() = default;
    explicit ModelCsvExportSettings(bool includeTypePrefixes) : includeTypePrefixes(includeTypePrefixes) {}
};

struct DestinationSettings {
    std::string name;
    DestinationSettings() = default;
    explicit DestinationSettings(std::string name) : name(std::move(name)) {}
};

struct VariableSettings {
    std::string name;
    VariableUnit unit = VariableUnit::UNDEFINED;
    VariableSettings() = default;
    VariableSettings(std::string name, VariableUnit unit) : name(std::move(name)), unit(unit) {}
};

struct SurfaceSettings {
    std::string name;
    SurfaceSettings() = default;
    explicit SurfaceSettings(std::string name) : name(std::move(name)) {}
};

/// Metadata of a run, written by the engine. processingTime in seconds.
struct ResultSettings {
    double processingTime = 0.0;
    std::vector<std::string> warnings;
    ResultSettings() = default;
    explicit ResultSettings(double processingTime) : processingTime(processingTime) {}
    ResultSettings(double processingTime, std::vector<std::string> warnings)
        : processingTime(processingTime), warnings(std::move(warnings))
    {
    }
};

struct TreeSettings {
    std::string name;
    SortOrder sortOrder = SortOrder::Ascending;
    uint64_t orderBy = 0;  ///< the column the decision-tree page sorts by
    TreeSettings() = default;
    TreeSettings(std::string name, SortOrder sortOrder, uint64_t orderBy)
        : name(std::move(name)), sortOrder(sortOrder), orderBy(orderBy)
    {
    }
};

/// timeLimit: all-ones means no limit (the desktop writes -1).
struct ScenarioSettings {
    std::string name;
    std::string description;
    uint64_t timeLimit = 0;
    ScenarioSettings() = default;
    ScenarioSettings(std::string name, std::string description, uint64_t timeLimit)
        : name(std::move(name)), description(std::move(description)), timeLimit(timeLimit)
    {
    }
};

struct GroupSettings {
    std::string name;
    GroupSettings() = default;
    explicit GroupSettings(std::string name) : name(std::move(name)) {}
};

/// One period range: `to` is its last period (inclusive), UNDEFINED_PERIOD the open end;
/// timeframe is the length of one period in years.
struct PeriodSettings {
    Period to = UNDEFINED_PERIOD;
    double timeframe = 1.0;
    std::string description;
    PeriodSettings() = default;
    PeriodSettings(Period to, double timeframe = 1.0, std::string description = "")
        : to(to), timeframe(timeframe), description(std::move(description))
    {
    }
};

/// Stockpile of a process destination in tonnes: +inf unlimited, 0 no stockpile.
struct StockPileSettings {
    double stockLimit = UNLIMITED_VALUE;
    StockPileSettings() = default;
    explicit StockPileSettings(double stockLimit) : stockLimit(stockLimit) {}
};

/// Recovery as a fraction in [0, 1] (negative = none), or a RECOVERY field, which wins.
struct RecoverySettings {
    double value = UNDEFINED_VALUE;
    Id variableId = UNDEFINED_ID;
    RecoverySettings() = default;
    RecoverySettings(double value, Id variableId = UNDEFINED_ID) : value(value), variableId(variableId) {}
};

/// Density (t/m3) and slope (degrees) of a model: constants or fields.
struct ConfigurationSettings {
    double densityValue = 2.5;
    Id densityVariableId = UNDEFINED_ID;
    double slopeValue = 45.0;
    Id slopeVariableId = UNDEFINED_ID;
    ConfigurationSettings() = default;
    ConfigurationSettings(double densityValue, Id densityVariableId, double slopeValue, Id slopeVariableId)
        : densityValue(densityValue),
          densityVariableId(densityVariableId),
          slopeValue(slopeValue),
          slopeVariableId(slopeVariableId)
    {
    }
};

/// discountRate is a fraction (0.08 = 8 %); costs are per tonne.
struct EconomicSettings {
    double discountRate = 0.0;
    double discountFromZero = 0.0;
    double rehandlingStock = 0.0;
    double miningCost = 0.0;
    EconomicSettings() = default;
    EconomicSettings(double discountRate, double discountFromZero, double rehandlingStock, double miningCost)
        : discountRate(discountRate),
          discountFromZero(discountFromZero),
          rehandlingStock(rehandlingStock),
          miningCost(miningCost)
    {
    }
};

struct ReportsSettings {
    bool fileSurfaces = true;
    FileType fileBlocks = FileType::MINED;
    bool visualizationSurfaces = true;
    bool visualizationModel = true;
    ReportsSettings() = default;
    ReportsSettings(bool fileSurfaces, FileType fileBlocks, bool visualizationSurfaces, bool visualizationModel)
        : fileSurfaces(fileSurfaces),
          fileBlocks(fileBlocks),
          visualizationSurfaces(visualizationSurfaces),
          visualizationModel(visualizationModel)
    {
    }
};

struct SumConstraintSettings {
    double penaltyMin = 1000000.0;
    double penaltyMax = 1000000.0;
    double averageMin = UNDEFINED_VALUE;
    double averageMax = UNLIMITED_VALUE;
    double simulationsMin = UNDEFINED_VALUE;
    double simulationsMax = UNLIMITED_VALUE;
};

struct AverageConstraintSettings {
    double penaltyMin = 1000000.0;
    double penaltyMax = 1000000.0;
    double averageMin = UNDEFINED_VALUE;
    double averageMax = UNLIMITED_VALUE;
    double simulationsMin = UNDEFINED_VALUE;
    double simulationsMax = UNLIMITED_VALUE;
    Id weightId = UNDEFINED_ID;  ///< weighting field, 0 = none
};

/// Geometric constraints in metres; widths <= 0 and advance +inf mean unconstrained.
/// restrictMiningId and forceMiningId name surfaces of the model.
struct OperationalConstraintSettings {
    double bottomWidth = 0.0;
    double miningWidth = 0.0;
    double miningLength = 0.0;
    double verticalAdvance = UNLIMITED_VALUE;
    Id restrictMiningId = UNDEFINED_ID;
    Id forceMiningId = UNDEFINED_ID;
};

// ---------------------------------------------------------------- snapshots

struct ProjectInfo {
    std::string filePath;  ///< absolute path of the project file
    std::string name;
    std::string version;   ///< version text of the library that wrote the file
};

struct ModelInfo {
    Id id = UNDEFINED_ID;
    std::string name;
};

struct DestinationInfo {
    Id id = UNDEFINED_ID;
    std::string name;
    DestinationType type = DestinationType::PROCESS;
};

struct VariableInfo {
    Id id = UNDEFINED_ID;
    std::string name;
    VariableUnit unit = VariableUnit::UNDEFINED;
    VariableType type = VariableType::OTHER;
    VariableSource source = VariableSource::USER;
    DataType dataType = DataType::DOUBLE;
    uint64_t nColumns = 0;  ///< simulations
    uint64_t nBlocks = 0;   ///< values per column
    std::string expression; ///< id form ("[5] * 2") for computed fields, else empty
};

struct SurfaceInfo {
    Id id = UNDEFINED_ID;
    std::string name;
    SurfaceSource source = SurfaceSource::USER;
    uint64_t size = 0;  ///< number of elevations (XY cells)
};

/// Geometry of a block model: azimuth in degrees, spacings (block sizes) and origins
/// (minimum corner) in metres, sizes in blocks.
struct GridInfo {
    double azimuth = 0.0;
    Vector3d spacings;
    Vector3d origins;
    Vector3s sizes;
    GridInfo() = default;
    GridInfo(double azimuth, Vector3d spacings, Vector3d origins, Vector3s sizes)
        : azimuth(azimuth), spacings(spacings), origins(origins), sizes(sizes)
    {
    }
};

struct TreeInfo {
    Id id = UNDEFINED_ID;
    std::string name;
    SortOrder sortOrder = SortOrder::Ascending;
    uint64_t orderBy = 0;
};

struct ScenarioInfo {
    Id id = UNDEFINED_ID;
    std::string name;
    std::string description;
    uint64_t timeLimit = 0;
    bool hasResult = false;  ///< a stored result exists in the project
};

struct ResultInfo {
    double processingTime = 0.0;
    uint64_t nPeriods = 0;
    std::vector<std::string> warnings;
};

struct ColumnInfo {
    DataType dataType = DataType::DOUBLE;
    uint64_t size = 0;
};

// ---------------------------------------------------------------- keys
// Immutable by convention; tree before scenario everywhere. operator< serves the
// library's own ordered maps.

#define OLDB_KEY_ORDER(Key, ...)                                                        \
    inline auto keyTie(const Key& k) { return std::make_tuple(__VA_ARGS__); }           \
    inline bool operator<(const Key& a, const Key& b) { return keyTie(a) < keyTie(b); }
#define OLDB_KEY_COMPARE(Key, ...)                                                      \
    OLDB_KEY_ORDER(Key, __VA_ARGS__)                                                    \
    inline bool operator==(const Key& a, const Key& b) { return keyTie(a) == keyTie(b); } \
    inline bool operator!=(const Key& a, const Key& b) { return !(a == b); }

struct ScenarioKey {
    Id treeId;
    Id scenarioId;
};
OLDB_KEY_COMPARE(ScenarioKey, k.treeId, k.scenarioId)

struct ModelVariableKey {
    Id modelId;
    Id variableId;
};
OLDB_KEY_COMPARE(ModelVariableKey, k.modelId, k.variableId)

struct ModelSurfaceKey {
    Id modelId;
    Id surfaceId;
};
OLDB_KEY_COMPARE(ModelSurfaceKey, k.modelId, k.surfaceId)

struct VariableColumnKey {
    Id modelId;
    Id variableId;
    size_t columnIndex = 0;
};
OLDB_KEY_COMPARE(VariableColumnKey, k.modelId, k.variableId, k.columnIndex)

struct SurfaceColumnKey {
    Id modelId;
    Id surfaceId;
};
OLDB_KEY_COMPARE(SurfaceColumnKey, k.modelId, k.surfaceId)

struct ResultVariableKey {
    Id modelId;
    ResultVariableType type;
};
OLDB_KEY_ORDER(ResultVariableKey, k.modelId, k.type)

struct ResultSurfaceKey {
    Id modelId;
    ResultSurfaceType type = ResultSurfaceType::TOPOGRAPHY;
    Period periodId = UNDEFINED_PERIOD;
};
OLDB_KEY_ORDER(ResultSurfaceKey, k.modelId, k.type, k.periodId)

struct ResultIndicatorKey {
    ResultIndicatorType indicatorType;
    ResultType resultType = ResultType::EXPECTED;
    RouteType routeType = RouteType::NONE;
    Id routeId = UNDEFINED_ID;
    Id modelId = UNDEFINED_ID;
    Id variableId = UNDEFINED_ID;
};
OLDB_KEY_ORDER(ResultIndicatorKey, k.indicatorType, k.resultType, k.routeType, k.routeId, k.modelId, k.variableId)

/// An indicator's key with its parts in the order callers name them: the route, then the field.
inline ResultIndicatorKey indicatorKey(ResultIndicatorType type, RouteType route = RouteType::NONE,
                                       Id routeId = UNDEFINED_ID, Id modelId = UNDEFINED_ID,
                                       Id variableId = UNDEFINED_ID, ResultType resultType = ResultType::EXPECTED)
{
    return ResultIndicatorKey{type, resultType, route, routeId, modelId, variableId};
}

struct RecoveryKey {
    Id destinationId;
    Id modelId;
    Id variableId;  ///< an AVERAGE field
};
OLDB_KEY_COMPARE(RecoveryKey, k.destinationId, k.modelId, k.variableId)

struct GroupDestinationKey {
    Id groupId;
    Id destinationId;
};
OLDB_KEY_COMPARE(GroupDestinationKey, k.groupId, k.destinationId)

struct PeriodRouteKey {
    Period periodFrom;
    RouteType routeType;
    Id routeId;
};
OLDB_KEY_COMPARE(PeriodRouteKey, k.periodFrom, k.routeType, k.routeId)

struct PeriodEconomicKey {
    Period periodFrom;
    Id destinationId;
    Id modelId;
};
OLDB_KEY_COMPARE(PeriodEconomicKey, k.periodFrom, k.destinationId, k.modelId)

struct PeriodVariableConstraintKey {
    Period periodFrom;
    RouteType routeType;
    Id routeId;
    Id modelId;
    Id variableId;
};
OLDB_KEY_COMPARE(PeriodVariableConstraintKey, k.periodFrom, k.routeType, k.routeId, k.modelId, k.variableId)

struct PeriodOperationalKey {
    Period periodFrom;
    Id modelId;
};
OLDB_KEY_COMPARE(PeriodOperationalKey, k.periodFrom, k.modelId)

#undef OLDB_KEY_COMPARE
#undef OLDB_KEY_ORDER

// ---------------------------------------------------------------- other records

/// Outcome of IScenario::validate: the first failing section decides the status;
/// errors holds one user text per problem found.
struct ScenarioValidation {
    ScenarioStatus status = ScenarioStatus::INVALID_INPUT_DATA;
    std::vector<std::string> errors;
};

/// One entry of the run queue.
struct QueueItemData {
    Id treeId = UNDEFINED_ID;
    Id scenarioId = UNDEFINED_ID;
    int32_t priority = 2;
    QueueItemData() = default;
    QueueItemData(Id treeId, Id scenarioId, int32_t priority = 2)
        : treeId(treeId), scenarioId(scenarioId), priority(priority)
    {
    }
};

/// Where a queue entry stands; kept beside each entry and persisted with it, so a
/// reopened project neither restarts a cancelled or failed run nor forgets a finished one.
/// A run that was RUNNING when the process died comes back as WAITING.
enum class QueueOutcome : int64_t { WAITING = 0, RUNNING = 1, COMPLETED = 2, FAILED = 3, CANCELLED = 4 };

/// Run modes of the engine as the queue keeps them: -1 unset, 0 super best case,
/// 1 pushbacks, 2 plain run.
inline constexpr int32_t RUN_MODE_UNSET = -1;

/// One consistent copy of a tracker's state.
struct ProgressSnapshot {
    double value = 0.0;
    std::string info;
    bool abortRequested = false;
};

}  // namespace oldb

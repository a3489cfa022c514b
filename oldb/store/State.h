#pragma once
// The plain record state of a project: everything but column values, which live in
// storage and are named by ColumnRef. The library keeps two copies: the committed state
// (what the file holds) and the working state (with pending changes).

#include "oldb/Records.h"

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace oldb::impl {
class Column;
}

namespace oldb::store {

/// Values of a column that no file holds yet, made when a commit stores them (a field
/// placed into its grid is made then, one at a time).
class PendingValues {
public:
    virtual ~PendingValues() = default;
    /// The values; the same ones at every call, never changed afterwards.
    virtual std::shared_ptr<const impl::Column> values() const = 0;
};

/// Where the values of one column live. Columns are never rewritten in place: a new
/// version gets a new place, so refs may be shared by copies.
struct ColumnRef {
    /// Pending refs live only from a change to its commit, which stores their values
    /// (straight into a new file, or into the journal) and replaces them.
    enum class Kind { Fill, H5, Journal, Pending };
    Kind kind = Kind::Fill;
    DataType dataType = DataType::DOUBLE;
    uint64_t size = 0;
    std::string path;     ///< H5: dataset path in the project file
    uint64_t offset = 0;  ///< Journal: offset of the blob's values
    uint64_t bytes = 0;   ///< Journal: byte length of the values
    uint32_t crc = 0;     ///< Journal: checksum of the values
    Data fill = 0.0;      ///< Fill: the value of every cell
    std::shared_ptr<const PendingValues> pending;  ///< Pending: the values
};

/// A pending ref to values already made.
ColumnRef pendingRef(std::shared_ptr<const impl::Column> values);
/// A pending ref to values made when they are stored.
ColumnRef pendingRef(DataType dataType, uint64_t size, std::shared_ptr<const PendingValues> values);

struct VariableState {
    Id id = UNDEFINED_ID;
    VariableSettings settings;
    VariableType type = VariableType::OTHER;
    VariableSource source = VariableSource::USER;
    DataType dataType = DataType::DOUBLE;
    uint64_t nBlocks = 0;
    std::string expression;
    std::vector<ColumnRef> columns;
};

struct SurfaceState {
    Id id = UNDEFINED_ID;
    SurfaceSettings settings;
    SurfaceSource source = SurfaceSource::USER;
    ColumnRef column;
};

struct ModelState {
    Id id = UNDEFINED_ID;
    ModelSettings settings;
    GridInfo grid;
    ConfigurationSettings configuration;
    std::vector<VariableState> variables;  ///< display order
    std::vector<SurfaceState> surfaces;    ///< display order
};

struct DestinationState {
    Id id = UNDEFINED_ID;
    DestinationSettings settings;
    DestinationType type = DestinationType::PROCESS;
};

struct TreeState {
    Id id = UNDEFINED_ID;
    TreeSettings settings;
    std::vector<Id> scenarios;  ///< display order
};

struct GroupState {
    Id id = UNDEFINED_ID;
    GroupSettings settings;
    std::vector<Id> destinations;
};

/// A period range; `key` is stable for the range's life, so keyed entries follow their
/// range when the starts before it shift.
struct RangeState {
    uint32_t key = 0;
    PeriodSettings settings;
};

struct ResultState {
    uint64_t serial = 0;  ///< identity of this result (a replaced result gets a new one)
    ResultSettings settings;
    uint64_t nPeriods = 0;
    std::map<std::tuple<Id, ResultVariableType>, Id> variables;
    std::map<std::tuple<Id, ResultSurfaceType, Period>, Id> surfaces;
    std::map<ResultIndicatorKey, std::vector<double>> indicators;
};

struct ScenarioState {
    Id id = UNDEFINED_ID;
    Id treeId = UNDEFINED_ID;
    ScenarioSettings settings;
    /// Canonical path of the legacy scenario file it was imported from; empty otherwise.
    std::string sourceFile;
    std::vector<Id> destinations;
    std::vector<Id> models;
    std::vector<GroupState> groups;
    std::vector<RangeState> ranges;
    uint32_t nextRangeKey = 1;
    std::map<std::tuple<uint32_t, RouteType, Id>, double> production;
    std::map<std::tuple<uint32_t, Id, Id>, Id> economic;  ///< (range, destination, model)
    std::map<std::tuple<uint32_t, RouteType, Id, Id, Id>, AverageConstraintSettings> average;
    std::map<std::tuple<uint32_t, RouteType, Id, Id, Id>, SumConstraintSettings> sum;
    std::map<std::tuple<uint32_t, Id>, OperationalConstraintSettings> operational;
    std::optional<EconomicSettings> economicSettings;
    std::optional<ReportsSettings> reportsSettings;
    /// The report's block file at all, and its grid index columns (ReportFileChoices);
    /// none for a scenario never given them, whose report keeps the defaults.
    struct ReportFiles {
        bool blockFile = true;
        bool indexColumns = false;
    };
    std::optional<ReportFiles> reportFiles;
    std::map<Id, StockPileSettings> stockpiles;
    std::map<RecoveryKey, RecoverySettings> recoveries;
    std::map<Id, ConfigurationSettings> configurations;
    std::map<Id, Id> predefined;  ///< model -> PREDEFINED_DESTINATIONS field
    std::optional<ResultState> result;
};

struct QueueEntry {
    QueueItemData item;
    int32_t runMode = RUN_MODE_UNSET;
    QueueOutcome outcome = QueueOutcome::WAITING;
};

struct ProjectState {
    ProjectSettings settings;
    Id nextId = 2;  ///< 1 is every model's "isValid"
    std::vector<ModelState> models;
    std::vector<DestinationState> destinations;
    std::vector<TreeState> trees;
    std::vector<ScenarioState> scenarios;  ///< trees hold the order
    std::vector<QueueEntry> queue;

    ModelState* model(Id id);
    DestinationState* destination(Id id);
    TreeState* tree(Id id);
    ScenarioState* scenario(Id id);
    const ModelState* model(Id id) const;
    const ScenarioState* scenario(Id id) const;
};

// The stored values each enumeration takes; anything else is a damaged or foreign file.
#define OLDB_KNOWN_VALUES(E, LOW, HIGH)                                                          \
    inline bool knownValue(E e) { return int64_t(e) >= int64_t(LOW) && int64_t(e) <= int64_t(HIGH); } \
    inline const char* enumName(E) { return #E; }
OLDB_KNOWN_VALUES(DataType, DataType::INT, DataType::STRING)
OLDB_KNOWN_VALUES(VariableUnit, VariableUnit::DEGREE, VariableUnit::UNDEFINED)
OLDB_KNOWN_VALUES(VariableType, VariableType::X, VariableType::OTHER)
OLDB_KNOWN_VALUES(VariableSource, VariableSource::USER, VariableSource::RESULT)
OLDB_KNOWN_VALUES(SurfaceSource, SurfaceSource::USER, SurfaceSource::RESULT)
OLDB_KNOWN_VALUES(DestinationType, DestinationType::PROCESS, DestinationType::DUMP)
OLDB_KNOWN_VALUES(SortOrder, SortOrder::Ascending, SortOrder::Descending)
OLDB_KNOWN_VALUES(FileType, FileType::MINED, FileType::ALL)
OLDB_KNOWN_VALUES(RouteType, RouteType::DESTINATION, RouteType::NONE)
OLDB_KNOWN_VALUES(ResultType, ResultType::EXPECTED, ResultType::P90)
OLDB_KNOWN_VALUES(ResultVariableType, ResultVariableType::MINED_BLOCK, ResultVariableType::DESTINATION)
OLDB_KNOWN_VALUES(ResultSurfaceType, ResultSurfaceType::TOPOGRAPHY, ResultSurfaceType::PERIOD)
OLDB_KNOWN_VALUES(ResultIndicatorType, ResultIndicatorType::NPV, ResultIndicatorType::AVERAGE)
OLDB_KNOWN_VALUES(QueueOutcome, QueueOutcome::WAITING, QueueOutcome::CANCELLED)
#undef OLDB_KNOWN_VALUES

VariableState* findVariable(ModelState& model, Id id);
SurfaceState* findSurface(ModelState& model, Id id);
const VariableState* findVariable(const ModelState& model, Id id);
const SurfaceState* findSurface(const ModelState& model, Id id);

/// Every column ref of the state, for remapping after the file was rewritten.
std::vector<ColumnRef*> allColumnRefs(ProjectState& state);
bool hasPending(const ProjectState& state);
/// Bytes of the values of the state's pending refs (each counted once).
uint64_t pendingBytes(const ProjectState& state);

/// The state as JSON; without indicators for journal records (they travel on their own).
std::string toJson(const ProjectState& state, bool withIndicators = true);
/// IException 6 when the text is not a valid state.
ProjectState fromJson(const std::string& text);
/// Indicators of `from` whose result (scenario and serial) is still in `to`.
void carryIndicators(const ProjectState& from, ProjectState& to);

/// One indicator column as a journal record.
std::string indicatorJson(Id scenarioId, uint64_t serial, const ResultIndicatorKey& key, const std::vector<double>& values);
/// The records of every indicator of the scenario's result; none without a result.
std::vector<std::string> indicatorRecords(const ScenarioState& scenario);
/// Applies such a record; false when its result is gone.
bool applyIndicatorJson(ProjectState& state, const std::string& text);

}  // namespace oldb::store

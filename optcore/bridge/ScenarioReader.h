#pragma once
// Reads one scenario of a project into the solver core's Problem.

#include "optcore/Problem.h"
#include "optcore/RunControl.h"

#include "oldb/oldb.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace optcore::bridge {

/// Failure of the bridge with the engine's result code (see Kavrik.h) and a text naming
/// the item at fault.
class BridgeError : public std::runtime_error {
public:
    BridgeError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

/// One block model of the scenario as the run uses it.
struct ModelSetup {
    oldb::Id id = oldb::UNDEFINED_ID;
    std::string name;
    oldb::GridInfo grid;
    oldb::ConfigurationSettings configuration;
    oldb::Id predefinedId = oldb::UNDEFINED_ID;
    std::vector<std::vector<oldb::Id>> economicIds;               ///< [range][destination]
    std::vector<oldb::OperationalConstraintSettings> operational;  ///< per range
};

/// One period range as the run uses it.
struct RangeSetup {
    oldb::Period from = 1;
    oldb::Period to = oldb::UNDEFINED_PERIOD;  ///< UNDEFINED_PERIOD: open end
    double timeframe = 1.0;                    ///< years per period
    std::vector<double> capacity;              ///< tonnes per period per destination; +inf none
    std::vector<double> groupCapacity;         ///< per group; +inf none
    double totalCapacity = oldb::UNLIMITED_VALUE;
    bool open() const { return to == oldb::UNDEFINED_PERIOD; }
};

/// Where material goes: one destination or a group of them.
struct RouteSetup {
    oldb::RouteType type = oldb::RouteType::DESTINATION;
    oldb::Id id = oldb::UNDEFINED_ID;
    std::string name;
    std::vector<int> destinations;  ///< destination indices
};

/// An average or sum bound of a model's field on a route in a period range, as stored.
struct FieldBound {
    bool average = true;
    size_t model = 0;  ///< index into ScenarioSetup::models
    oldb::Id field = oldb::UNDEFINED_ID;
    std::string fieldName;
    size_t columns = 1;  ///< simulations of the field
    size_t range = 0;
    size_t route = 0;  ///< index into ScenarioSetup::routes
    double lower = oldb::UNDEFINED_VALUE, upper = oldb::UNLIMITED_VALUE;
    double simulationLower = oldb::UNDEFINED_VALUE, simulationUpper = oldb::UNLIMITED_VALUE;
    double penaltyLower = 1e6, penaltyUpper = 1e6;
    oldb::Id weight = oldb::UNDEFINED_ID;
    std::string what;  ///< "average of field 'CU' on 'Plant' in period range 1"
};

/// What a run needs to know of a scenario besides its block data; read and checked by
/// createKavrikH5 without touching any column.
struct ScenarioSetup {
    oldb::ScenarioKey key{0, 0};
    int mode = 2;
    std::string scenarioName;
    std::vector<ModelSetup> models;
    std::vector<oldb::Id> destinationIds;
    std::vector<std::string> destinationNames;
    std::vector<bool> isProcess;
    std::vector<oldb::Id> groupIds;
    std::vector<std::string> groupNames;
    std::vector<std::vector<int>> groupMembers;  ///< destination indices
    std::vector<RouteSetup> routes;              ///< every destination, then every group
    std::vector<RangeSetup> ranges;
    oldb::EconomicSettings economics;
    /// Stockpiles are in use (a mining or rehandling cost is set); a process destination
    /// with a stock limit above 0 then has one (+inf: unlimited).
    bool stockpiling = false;
    std::vector<double> stockLimit;  ///< per destination; 0: no stockpile
    std::vector<FieldBound> bounds;
    double timeLimitSeconds = 0.0;  ///< 0: none set (the run goes by its work, with a safety cap)
    /// "<unlimited>" was chosen: no clock at all (timeLimitSeconds is then 0 too).
    bool unlimitedTime = false;
    std::vector<std::string> warnings;
};

/// The core problem of a scenario with the mapping back to the models.
struct ScenarioProblem {
    Problem problem;
    /// Problem blocks of model k: [modelStart[k], modelStart[k + 1]); a model left out has none.
    std::vector<BlockIndex> modelStart;
    std::vector<std::int64_t> cellOfBlock;  ///< cell of every problem block in its model's grid
    std::vector<double> periodYears;        ///< timeframe of every period
    std::vector<int> rangeOfPeriod;         ///< index into ScenarioSetup::ranges
    bool periodsEstimated = false;
    /// Blocks that must be mined by the end of a period (force-mining surfaces):
    /// (block, last allowed period, 0-based).
    std::vector<std::pair<BlockIndex, int>> forced;
    /// Blocks that may not be mined in a period (restrict-mining surfaces and the
    /// vertical rate of advance): flag per block and period, empty when none.
    std::vector<std::uint8_t> forbidden;
    /// Periods under a mining width rule (flag per period).
    std::vector<std::uint8_t> widthPeriods;
    bool bottomWidth = false;  ///< some period has a bottom width rule
    std::vector<std::string> warnings;
};

/// Builds the solver's view of a scenario. Throws BridgeError naming the item at fault.
class ScenarioReader {
public:
    /// Longest horizon the engine schedules; an open-ended last range whose estimate
    /// needs more periods ends the run with -5.
    static constexpr int MAX_PERIODS = int(oldb::MAX_PERIODS);

    /// Reads and checks the scenario's settings (no block data).
    static ScenarioSetup readSetup(std::shared_ptr<oldb::IProject> project, const oldb::ScenarioKey& key, int mode);
    /// Reads the block data and builds the problem; polls `control` for a cancel.
    /// `askQuestion` (may be empty) is asked before a long open horizon is accepted; it
    /// answers true to go on.
    static ScenarioProblem buildProblem(std::shared_ptr<oldb::IProject> project, ScenarioSetup& setup,
                                        RunControl& control,
                                        const std::function<bool(const std::string&)>& askQuestion = {});
};

}  // namespace optcore::bridge

#pragma once
#include "oldb/IResult.h"

namespace oldb {

/// One scenario of a decision tree: the parameters of one schedule optimisation and,
/// once run, its result. Changes stay pending until push (or IProject::push); fetch
/// drops them. Per-period entries are keyed by the first period of their range and
/// follow their range; any period inside a range names that range.
class IScenario {
public:
    virtual ~IScenario() = default;
    virtual ScenarioInfo getInfo() = 0;
    virtual ScenarioSettings getSettings() = 0;
    virtual void setSettings(const ScenarioSettings& settings) = 0;

    /// Appends a project destination; attaching twice changes nothing; IException 4
    /// for an id that names no destination of the project.
    virtual void attachDestination(Id destinationId) = 0;
    /// Drops it from the scenario, its groups and its per-destination entries; no-op
    /// when not attached.
    virtual void detachDestination(Id destinationId) = 0;
    virtual bool hasDestination(Id destinationId) = 0;
    virtual std::vector<Id> getDestinationIds() = 0;
    virtual void attachModel(Id modelId) = 0;
    virtual void detachModel(Id modelId) = 0;
    virtual bool hasModel(Id modelId) = 0;
    virtual std::vector<Id> getModelIds() = 0;
    /// The scenario holds every user field and surface of its models (but "isValid")
    /// and the fields and surfaces of its own result.
    virtual bool hasVariable(const ModelVariableKey& key) = 0;
    virtual std::vector<Id> getVariableIds(Id modelId) = 0;
    virtual bool hasSurface(const ModelSurfaceKey& key) = 0;
    virtual std::vector<Id> getSurfaceIds(Id modelId) = 0;

    virtual Id createGroup(const GroupSettings& settings) = 0;
    /// IException 5 for an unknown group (also for the other group calls below).
    virtual void eraseGroup(Id groupId) = 0;
    virtual bool hasGroup(Id groupId) = 0;
    virtual std::vector<Id> getGroupIds() = 0;
    virtual GroupSettings getGroupSettings(Id groupId) = 0;
    virtual void setGroupSettings(Id groupId, const GroupSettings& settings) = 0;
    virtual void attachGroupDestination(const GroupDestinationKey& key) = 0;
    virtual void detachGroupDestination(const GroupDestinationKey& key) = 0;
    virtual bool hasGroupDestination(const GroupDestinationKey& key) = 0;
    virtual std::vector<Id> getGroupDestinationIds(Id groupId) = 0;

    virtual bool hasPredefinedDestinations(Id modelId) = 0;
    virtual Id getPredefinedDestinationsId(Id modelId) = 0;
    /// 0 clears.
    virtual void setPredefinedDestinationsId(Id modelId, Id variableId) = 0;
    virtual StockPileSettings getStockPileSettings(Id destinationId) = 0;
    virtual void setStockPileSettings(Id destinationId, const StockPileSettings& settings) = 0;
    virtual RecoverySettings getRecoverySettings(const RecoveryKey& key) = 0;
    virtual void setRecoverySettings(const RecoveryKey& key, const RecoverySettings& settings) = 0;
    /// Never written: the project's configuration of that model.
    virtual ConfigurationSettings getConfigurationSettings(Id modelId) = 0;
    virtual void setConfigurationSettings(Id modelId, const ConfigurationSettings& settings) = 0;
    virtual EconomicSettings getEconomicSettings() = 0;
    virtual void setEconomicSettings(const EconomicSettings& settings) = 0;
    virtual ReportsSettings getReportsSettings() = 0;
    virtual void setReportsSettings(const ReportsSettings& settings) = 0;

    /// Starts of the period ranges, chronological: 1, then to + 1 of each range before.
    virtual std::vector<Period> getPeriodFroms() = 0;
    /// Appends a range and returns its start.
    virtual Period createPeriod(const PeriodSettings& settings = PeriodSettings{UNDEFINED_PERIOD, 1.0, ""}) = 0;
    /// Removes the range holding the period with its entries; IException 5 when none.
    virtual void erasePeriod(Period periodFrom) = 0;
    virtual PeriodSettings getPeriodSettings(Period period) = 0;
    virtual void setPeriodSettings(Period periodFrom, const PeriodSettings& settings) = 0;
    /// Tonnes per period; never written: -inf for a PROCESS destination, else +inf.
    virtual double getProduction(const PeriodRouteKey& key) = 0;
    virtual void setProduction(const PeriodRouteKey& key, double value) = 0;
    virtual bool hasEconomic(const PeriodEconomicKey& key) = 0;
    virtual Id getEconomicId(const PeriodEconomicKey& key) = 0;
    /// 0 clears.
    virtual void setEconomicId(const PeriodEconomicKey& key, Id variableId) = 0;
    /// IException 5 for a key never written.
    virtual AverageConstraintSettings getAverageConstraintSettings(const PeriodVariableConstraintKey& key) = 0;
    virtual void setAverageConstraintSettings(const PeriodVariableConstraintKey& key,
                                              const AverageConstraintSettings& settings) = 0;
    /// IException 5 for a key never written.
    virtual SumConstraintSettings getSumConstraintSettings(const PeriodVariableConstraintKey& key) = 0;
    virtual void setSumConstraintSettings(const PeriodVariableConstraintKey& key,
                                          const SumConstraintSettings& settings) = 0;
    virtual OperationalConstraintSettings getOperationalConstraintSettings(const PeriodOperationalKey& key) = 0;
    virtual void setOperationalConstraintSettings(const PeriodOperationalKey& key,
                                                  const OperationalConstraintSettings& settings) = 0;

    virtual bool push() = 0;
    virtual bool fetch() = 0;
    /// Copy into tree treeId (the copy gets a unique name); with copyResult the stored
    /// result comes along as new model objects.
    virtual Id copy(Id treeId, bool copyResult = true) = 0;
    /// The stored result, loaded on first use; null when none.
    virtual std::shared_ptr<IResult> getResult() = 0;
    /// Replaces any result by a new one: per model of the scenario one INT field per
    /// ResultVariableType (0 everywhere), the topography and one surface per period;
    /// IException 3 for more than MAX_PERIODS periods (0 is an empty result). The new result is the
    /// scenario's at once, but the file holds the earlier one (or none) until the new one
    /// is published, whole, in one commit: by the result's push, updateResult or the
    /// project's push (which leaves the result of a run in progress, one with a queue
    /// tracker, to the run). Its field, surface and indicator writes wait for that commit; a
    /// project closed before it keeps the earlier result (see discardResult).
    virtual void createResult(size_t nPeriods) = 0;
    virtual void eraseResult() = 0;
    /// Judges the current (pending) state.
    virtual ScenarioValidation validate() = 0;
};

}  // namespace oldb

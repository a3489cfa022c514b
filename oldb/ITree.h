#pragma once
#include "oldb/IScenario.h"

namespace oldb {

/// A decision tree: an ordered set of scenarios.
class ITree {
public:
    virtual ~ITree() = default;
    virtual TreeInfo getInfo() = 0;
    virtual TreeSettings getSettings() = 0;
    virtual void setSettings(const TreeSettings& settings) = 0;
    virtual bool hasScenario(Id scenarioId) = 0;
    /// IException 4 when the tree holds no such scenario.
    virtual std::shared_ptr<IScenario> getScenario(Id scenarioId) = 0;
    virtual std::vector<Id> getScenarioIds(Filter<IScenario> filter = {}) = 0;
    /// Persists the tree's settings and scenario order.
    virtual bool push() = 0;
    virtual bool fetch() = 0;
    /// Copy of the tree with its scenarios and their results.
    virtual Id copy() = 0;
    virtual Id createScenario(const std::string& name) = 0;
    /// False when refused (its run is started).
    virtual bool eraseScenario(Id scenarioId) = 0;
    virtual void reorderScenarios(const std::vector<Id>& orderedIds) = 0;
};

}  // namespace oldb

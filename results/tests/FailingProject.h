/*
 * Wraps a project in three layers so that tests can make chosen database calls throw. A test fills
 * one Failures object and builds a FailingProject on the real project. getTree then hands out a
 * FailingTree, whose getScenario hands out a FailingScenario, and the same Failures pointer
 * travels down the chain. Checked methods look up their id and own name there before they touch
 * the real object, so an injected failure leaves no partial work behind. Only objects reached
 * through the wrappers are affected, so code holding the real project, tree or scenario sees no
 * failures.
 */
#pragma once
// A project database whose chosen reads fail: it passes every call to the real project,
// tree or scenario, except the operations named for a scenario (or a destination),
// which throw the database's exception as a failing file would. The database's free
// functions (hasResult, createResult, ...) do not recognise the wrapper as a project.

#include "oldb/oldb.h"

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace charttest {

/// Operation names ("getProduction", "getInfo", ...) that fail, per scenario id (for
/// the tree's hasScenario and getScenario and the scenario's own operations) or per destination id
/// (for the project's getDestination).
class Failures {
public:
    // Adding the same pair twice changes nothing, and there is no way to take a pair out, so a
    // failure repeats on each matching call. The name is stored unchecked: a misspelt one is
    // accepted and simply never matches.
    void add(oldb::Id id, const std::string& operation) { failing_.insert({id, operation}); }
    void check(oldb::Id id, const char* operation) const
    {
        // The match is exact on both id and name. After add(7, "getProduction"), check(7,
        // "getProduction") throws, while check(8, "getProduction") and check(7, "getInfo") return
        // quietly.
        if (failing_.count({id, operation}))
            throw oldb::IException(oldb::ErrorCode::FILE_IO, std::string("injected failure of ") + operation);
    }

private:
    // Scenario and destination ids share this set without clashing, because "getDestination" is
    // checked only by the project and the scenario wrapper has no method of that name. No tree id
    // is part of the key, so an entry applies to that scenario id in whichever wrapped tree it is
    // asked for.
    std::set<std::pair<oldb::Id, std::string>> failing_;
};

// Defines one checked override. #name turns the method name into the string that is looked up, so
// the two cannot drift apart, and renaming an interface method also changes the name tests must
// pass to add. params and args come with their own parentheses so that commas inside them do not
// split the macro arguments. The return also serves void methods, since C++ lets a void function
// return a void expression.
#define CHARTTEST_FORWARD(ret, name, params, args) \
    ret name params override                         \
    {                                                \
        failures_->check(id_, #name);                \
        return real_->name args;                     \
    }

// The only wrapper in which each interface call is checked, setters and erasers included, so
// writes can be made to fail as well as reads.
class FailingScenario : public oldb::IScenario {
public:
    // real and failures must not be null, as both are dereferenced without a test.
    FailingScenario(std::shared_ptr<oldb::IScenario> real, oldb::Id id, std::shared_ptr<const Failures> failures)
        : real_(std::move(real)), id_(id), failures_(std::move(failures))
    {
    }
    using Id = oldb::Id;
    using Period = oldb::Period;
    // The id checked is the scenario's, never the argument's: add(7, "hasModel") makes scenario 7
    // throw for whatever model is asked about. A method added to the interface needs a line here
    // with the exact signature, or override will not compile.
    CHARTTEST_FORWARD(oldb::ScenarioInfo, getInfo, (), ())
    CHARTTEST_FORWARD(oldb::ScenarioSettings, getSettings, (), ())
    CHARTTEST_FORWARD(void, setSettings, (const oldb::ScenarioSettings& s), (s))
    CHARTTEST_FORWARD(void, attachDestination, (Id d), (d))
    CHARTTEST_FORWARD(void, detachDestination, (Id d), (d))
    CHARTTEST_FORWARD(bool, hasDestination, (Id d), (d))
    CHARTTEST_FORWARD(std::vector<Id>, getDestinationIds, (), ())
    CHARTTEST_FORWARD(void, attachModel, (Id m), (m))
    CHARTTEST_FORWARD(void, detachModel, (Id m), (m))
    CHARTTEST_FORWARD(bool, hasModel, (Id m), (m))
    CHARTTEST_FORWARD(std::vector<Id>, getModelIds, (), ())
    CHARTTEST_FORWARD(bool, hasVariable, (const oldb::ModelVariableKey& k), (k))
    CHARTTEST_FORWARD(std::vector<Id>, getVariableIds, (Id m), (m))
    CHARTTEST_FORWARD(bool, hasSurface, (const oldb::ModelSurfaceKey& k), (k))
    CHARTTEST_FORWARD(std::vector<Id>, getSurfaceIds, (Id m), (m))
    CHARTTEST_FORWARD(Id, createGroup, (const oldb::GroupSettings& s), (s))
    CHARTTEST_FORWARD(void, eraseGroup, (Id g), (g))
    CHARTTEST_FORWARD(bool, hasGroup, (Id g), (g))
    CHARTTEST_FORWARD(std::vector<Id>, getGroupIds, (), ())
    CHARTTEST_FORWARD(oldb::GroupSettings, getGroupSettings, (Id g), (g))
    CHARTTEST_FORWARD(void, setGroupSettings, (Id g, const oldb::GroupSettings& s), (g, s))
    CHARTTEST_FORWARD(void, attachGroupDestination, (const oldb::GroupDestinationKey& k), (k))
    CHARTTEST_FORWARD(void, detachGroupDestination, (const oldb::GroupDestinationKey& k), (k))
    CHARTTEST_FORWARD(bool, hasGroupDestination, (const oldb::GroupDestinationKey& k), (k))
    CHARTTEST_FORWARD(std::vector<Id>, getGroupDestinationIds, (Id g), (g))
    CHARTTEST_FORWARD(bool, hasPredefinedDestinations, (Id m), (m))
    CHARTTEST_FORWARD(Id, getPredefinedDestinationsId, (Id m), (m))
    CHARTTEST_FORWARD(void, setPredefinedDestinationsId, (Id m, Id v), (m, v))
    CHARTTEST_FORWARD(oldb::StockPileSettings, getStockPileSettings, (Id d), (d))
    CHARTTEST_FORWARD(void, setStockPileSettings, (Id d, const oldb::StockPileSettings& s), (d, s))
    CHARTTEST_FORWARD(oldb::RecoverySettings, getRecoverySettings, (const oldb::RecoveryKey& k), (k))
    CHARTTEST_FORWARD(void, setRecoverySettings, (const oldb::RecoveryKey& k, const oldb::RecoverySettings& s), (k, s))
    CHARTTEST_FORWARD(oldb::ConfigurationSettings, getConfigurationSettings, (Id m), (m))
    CHARTTEST_FORWARD(void, setConfigurationSettings, (Id m, const oldb::ConfigurationSettings& s), (m, s))
    CHARTTEST_FORWARD(oldb::EconomicSettings, getEconomicSettings, (), ())
    CHARTTEST_FORWARD(void, setEconomicSettings, (const oldb::EconomicSettings& s), (s))
    CHARTTEST_FORWARD(oldb::ReportsSettings, getReportsSettings, (), ())
    CHARTTEST_FORWARD(void, setReportsSettings, (const oldb::ReportsSettings& s), (s))
    CHARTTEST_FORWARD(std::vector<Period>, getPeriodFroms, (), ())
    CHARTTEST_FORWARD(Period, createPeriod, (const oldb::PeriodSettings& s), (s))
    CHARTTEST_FORWARD(void, erasePeriod, (Period p), (p))
    CHARTTEST_FORWARD(oldb::PeriodSettings, getPeriodSettings, (Period p), (p))
    CHARTTEST_FORWARD(void, setPeriodSettings, (Period p, const oldb::PeriodSettings& s), (p, s))
    CHARTTEST_FORWARD(double, getProduction, (const oldb::PeriodRouteKey& k), (k))
    CHARTTEST_FORWARD(void, setProduction, (const oldb::PeriodRouteKey& k, double v), (k, v))
    CHARTTEST_FORWARD(bool, hasEconomic, (const oldb::PeriodEconomicKey& k), (k))
    CHARTTEST_FORWARD(Id, getEconomicId, (const oldb::PeriodEconomicKey& k), (k))
    CHARTTEST_FORWARD(void, setEconomicId, (const oldb::PeriodEconomicKey& k, Id v), (k, v))
    CHARTTEST_FORWARD(oldb::AverageConstraintSettings, getAverageConstraintSettings,
                      (const oldb::PeriodVariableConstraintKey& k), (k))
    CHARTTEST_FORWARD(void, setAverageConstraintSettings,
                      (const oldb::PeriodVariableConstraintKey& k, const oldb::AverageConstraintSettings& s), (k, s))
    CHARTTEST_FORWARD(oldb::SumConstraintSettings, getSumConstraintSettings, (const oldb::PeriodVariableConstraintKey& k),
                      (k))
    CHARTTEST_FORWARD(void, setSumConstraintSettings,
                      (const oldb::PeriodVariableConstraintKey& k, const oldb::SumConstraintSettings& s), (k, s))
    CHARTTEST_FORWARD(oldb::OperationalConstraintSettings, getOperationalConstraintSettings,
                      (const oldb::PeriodOperationalKey& k), (k))
    CHARTTEST_FORWARD(void, setOperationalConstraintSettings,
                      (const oldb::PeriodOperationalKey& k, const oldb::OperationalConstraintSettings& s), (k, s))
    CHARTTEST_FORWARD(bool, push, (), ())
    CHARTTEST_FORWARD(bool, fetch, (), ())
    CHARTTEST_FORWARD(Id, copy, (Id t, bool r), (t, r))
    CHARTTEST_FORWARD(std::shared_ptr<oldb::IResult>, getResult, (), ())
    CHARTTEST_FORWARD(void, createResult, (size_t n), (n))
    CHARTTEST_FORWARD(void, eraseResult, (), ())
    CHARTTEST_FORWARD(oldb::ScenarioValidation, validate, (), ())

private:
    std::shared_ptr<oldb::IScenario> real_;
    // Taken from the id given to getScenario rather than read from the real scenario, so checking
    // needs no database call that could itself fail.
    Id id_;
    // Const here, but shared: a test that keeps its own non-const pointer can add failures after
    // the wrappers exist, and the next call sees them. Nothing locks the set, so add must not run
    // while another thread is checking.
    std::shared_ptr<const Failures> failures_;
};

// Checks only hasScenario and getScenario, using the scenario id passed in. It holds no id of its
// own, so its remaining methods cannot be made to fail.
class FailingTree : public oldb::ITree {
public:
    FailingTree(std::shared_ptr<oldb::ITree> real, std::shared_ptr<const Failures> failures)
        : real_(std::move(real)), failures_(std::move(failures))
    {
    }
    // Not checked: "getInfo" named for an id fails on that scenario, not on the tree. The same
    // goes for getSettings, setSettings, push, fetch and copy.
    oldb::TreeInfo getInfo() override { return real_->getInfo(); }
    oldb::TreeSettings getSettings() override { return real_->getSettings(); }
    void setSettings(const oldb::TreeSettings& s) override { real_->setSettings(s); }
    bool hasScenario(oldb::Id id) override
    {
        failures_->check(id, "hasScenario");
        return real_->hasScenario(id);
    }
    std::shared_ptr<oldb::IScenario> getScenario(oldb::Id id) override
    {
        // Checked before the real lookup, so a named id throws this error even if the tree has no
        // such scenario.
        failures_->check(id, "getScenario");
        // Each call builds a new wrapper, so two calls for one id give different pointers; compare
        // scenarios by id, not by address.
        return std::make_shared<FailingScenario>(real_->getScenario(id), id, failures_);
    }
    std::vector<oldb::Id> getScenarioIds(oldb::Filter<oldb::IScenario> filter) override
    {
        // The real tree applies the filter and is not given the failures, so listing still returns
        // ids whose getScenario would throw.
        return real_->getScenarioIds(std::move(filter));
    }
    bool push() override { return real_->push(); }
    bool fetch() override { return real_->fetch(); }
    oldb::Id copy() override { return real_->copy(); }
    oldb::Id createScenario(const std::string& name) override { return real_->createScenario(name); }
    // Failures named for the id stay in place after the scenario is erased.
    bool eraseScenario(oldb::Id id) override { return real_->eraseScenario(id); }
    void reorderScenarios(const std::vector<oldb::Id>& ids) override { real_->reorderScenarios(ids); }

private:
    std::shared_ptr<oldb::ITree> real_;
    std::shared_ptr<const Failures> failures_;
};

// Entry point of the chain. Its own checks cover getDestination alone; its other part in the work
// is to wrap trees so that scenario failures can take effect.
class FailingProject : public oldb::IProject {
public:
    FailingProject(std::shared_ptr<oldb::IProject> real, std::shared_ptr<const Failures> failures)
        : real_(std::move(real)), failures_(std::move(failures))
    {
    }
    using Id = oldb::Id;
    oldb::ProjectInfo getInfo() override { return real_->getInfo(); }
    oldb::ProjectSettings getSettings() override { return real_->getSettings(); }
    void setSettings(const oldb::ProjectSettings& s) override { real_->setSettings(s); }
    // Unchecked, so a destination can be reported as present and still fail to open: after add(4,
    // "getDestination"), hasDestination(4) gives the real answer while getDestination(4) throws.
    bool hasDestination(Id id) override { return real_->hasDestination(id); }
    std::shared_ptr<oldb::IDestination> getDestination(Id id) override
    {
        failures_->check(id, "getDestination");
        // Returns the real destination unwrapped, so only the lookup can fail, not later calls on
        // the object.
        return real_->getDestination(id);
    }
    std::vector<Id> getDestinationIds(oldb::Filter<oldb::IDestination> f) override
    {
        return real_->getDestinationIds(std::move(f));
    }
    bool hasModel(Id id) override { return real_->hasModel(id); }
    std::shared_ptr<oldb::IModel> getModel(Id id) override { return real_->getModel(id); }
    std::vector<Id> getModelIds(oldb::Filter<oldb::IModel> f) override { return real_->getModelIds(std::move(f)); }
    bool hasTree(Id id) override { return real_->hasTree(id); }
    std::shared_ptr<oldb::ITree> getTree(Id id) override
    {
        // The wrapping here is what carries the failures to scenarios; returning the real tree
        // would silently switch them off. The lookup itself is not checked, so naming "getTree"
        // has no effect.
        return std::make_shared<FailingTree>(real_->getTree(id), failures_);
    }
    std::vector<Id> getTreeIds(oldb::Filter<oldb::ITree> f) override { return real_->getTreeIds(std::move(f)); }
    std::shared_ptr<oldb::IQueue> getQueue() override { return real_->getQueue(); }
    bool push() override { return real_->push(); }
    bool fetch() override { return real_->fetch(); }
    Id createDestination(const std::string& n, oldb::DestinationType t) override
    {
        return real_->createDestination(n, t);
    }
    bool eraseDestination(Id id) override { return real_->eraseDestination(id); }
    Id createModel(const std::string& n, std::shared_ptr<oldb::IGrid> g) override { return real_->createModel(n, g); }
    bool eraseModel(Id id) override { return real_->eraseModel(id); }
    Id createTree(const std::string& n) override { return real_->createTree(n); }
    bool eraseTree(Id id) override { return real_->eraseTree(id); }
    // Takes a model id and is not checked. The scenario method of the same name is, under the
    // scenario's id.
    oldb::ConfigurationSettings getConfigurationSettings(Id m) override { return real_->getConfigurationSettings(m); }
    void setConfigurationSettings(Id m, const oldb::ConfigurationSettings& s) override
    {
        real_->setConfigurationSettings(m, s);
    }
    // The real project does the export itself, so its reads bypass the wrappers and named failures
    // do not interrupt it.
    void exportTo(const std::string& p, const oldb::Selection& s) override { real_->exportTo(p, s); }
    void importFrom(std::shared_ptr<oldb::IProject> s, const oldb::Selection& sel) override
    {
        // The source is passed on as given, without unwrapping, even if it is itself a
        // FailingProject.
        real_->importFrom(std::move(s), sel);
    }
    void reorderDestinations(const std::vector<Id>& ids) override { real_->reorderDestinations(ids); }
    void reorderModels(const std::vector<Id>& ids) override { real_->reorderModels(ids); }
    void reorderTrees(const std::vector<Id>& ids) override { real_->reorderTrees(ids); }

private:
    std::shared_ptr<oldb::IProject> real_;
    std::shared_ptr<const Failures> failures_;
};

#undef CHARTTEST_FORWARD

}  // namespace charttest

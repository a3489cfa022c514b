#pragma once
// The access object of one scenario: every read or write of a scenario's parameters
// goes through it. It keeps no scenario data: each call resolves tree and scenario
// anew, so a change made through any other holder is seen by the next call.

#include "data/FailureText.h"
#include "oldb/oldb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <vector>

class oldbWrapper;

/// The name the program gives a scenario's group of all its destinations.
inline const QString kTotalGroupName = QStringLiteral("Total");
/// Whether a group of this name is the group of all destinations: its name in any
/// letter case.
inline bool isTotalGroup(const QString& groupName)
{
    return groupName.toUpper() == QLatin1String("TOTAL");
}
namespace oldb {
struct ReportFileChoices;
}

/// Failures never reach the caller except from getScenario: writes emit `warning`
/// (title, text with " Code[n]") and return 0, false or nothing; reads return a neutral
/// value (0, false, empty, the record's default, NaN for a production) and, where a
/// failure means something is wrong with the project rather than an absent entry, emit
/// `warning` once per distinct failure. GUI thread only.
class ScenarioWrapper : public QObject {
    Q_OBJECT
public:
    ScenarioWrapper(QObject* parent, QSharedPointer<oldbWrapper> database, oldb::Id treeId, oldb::Id scenarioId);
    ~ScenarioWrapper() override;

    // ---- general and settings
    oldb::Id getTreeId() const;
    oldb::Id getScenarioId();
    /// "<tree>_<scenario>" when the scenario cannot be read.
    QString getName();
    void rename(const QString& name);
    QString getDescription();
    void updateDescription(const QString& description);
    /// -1 when the scenario cannot be read.
    int64_t getTimeLimit();
    void updateTimeLimit(int64_t timeLimit);
    /// The report files the scenario's runs write; the defaults when unreadable.
    oldb::ReportsSettings getReportsSettings();
    void updateReportsSettings(const oldb::ReportsSettings& settings);
    oldb::ReportFileChoices getReportFileChoices();
    void updateReportFileChoices(const oldb::ReportFileChoices& choices);
    /// The scenario object; throws when tree or scenario cannot be resolved.
    std::shared_ptr<oldb::IScenario> getScenario();
    /// Stores the scenario's edits; false when the database refused them, which goes out
    /// as `warning` with the database's reason. The edits stay held for another try.
    bool push();
    /// The database's reason for the last push that failed; empty after one that stored.
    QString lastPushFailure() const { return lastPushFailure_; }
    void fetch();
    bool hasResult();
    /// Loads the stored result when needed; null when none or on failure (warned).
    std::shared_ptr<oldb::IResult> getResult();
    oldb::ScenarioValidation validate();

    // ---- destinations and groups
    std::vector<oldb::Id> getDestinationIds();
    bool hasDestination(oldb::Id destinationId);
    std::shared_ptr<oldb::IDestination> getDestination(oldb::Id destinationId);
    /// Attaches a project destination the scenario lacks, then completes the TOTAL group;
    /// a scenario without any group gets its "Total" group here, so that every page sees
    /// it from the first destination on.
    void addDestination(oldb::Id destinationId);
    void removeDestination(oldb::Id destinationId);
    std::vector<oldb::Id> getGroupIds();
    bool hasGroup(oldb::Id groupId);
    oldb::GroupSettings getGroupSettings(oldb::Id groupId);
    oldb::Id createGroup(const QString& name);
    void updateGroup(oldb::Id groupId, const oldb::GroupSettings& settings);
    void eraseGroup(oldb::Id groupId);
    std::vector<oldb::Id> getGroupDestinationIds(oldb::Id groupId);
    bool hasGroupDestination(oldb::Id groupId, oldb::Id destinationId);
    void addGroupDestination(oldb::Id groupId, oldb::Id destinationId);
    void removeGroupDestination(oldb::Id groupId, oldb::Id destinationId);
    QString getPredefinedDestinationVariable(oldb::Id modelId);
    bool setPredefinedDestinations(oldb::Id variableId, oldb::Id modelId);

    // ---- models and variables
    /// The scenario's models; a scenario without any takes the project's only model.
    std::vector<oldb::Id> getModelIds();
    /// Attaches a project model the scenario lacks.
    bool hasModel(oldb::Id modelId);
    std::shared_ptr<oldb::IModel> getModel(oldb::Id modelId);
    void addModel(oldb::Id modelId);
    std::vector<oldb::Id> getVariableIds(oldb::Id modelId);
    std::vector<oldb::Id> getVariableIdsByType(oldb::Id modelId, oldb::VariableType type);
    bool hasVariable(oldb::Id modelId, oldb::Id variableId);
    std::vector<oldb::Id> getSurfaceIds(oldb::Id modelId);
    bool hasSurface(oldb::Id modelId, oldb::Id surfaceId);
    /// The model's density and slope set-up in this scenario (the project's until the
    /// scenario stores its own); the record's default when it cannot be read (warned).
    oldb::ConfigurationSettings getConfiguration(oldb::Id modelId, bool* ok = nullptr);
    /// False when the write failed (warned).
    bool updateConfiguration(oldb::Id modelId, const oldb::ConfigurationSettings& settings);

    // ---- period ranges
    std::vector<oldb::Period> getPeriodFroms();
    oldb::PeriodSettings getPeriodSettings(oldb::Period periodFrom);
    /// 0 when the range could not be created (warned).
    oldb::Period createPeriod(const oldb::PeriodSettings& settings);
    /// False when the write failed (warned).
    bool updatePeriod(oldb::Period periodFrom, const oldb::PeriodSettings& settings);
    bool erasePeriod(oldb::Period periodFrom);

    // ---- economics and production
    /// `ok`, when given, tells a stored record from the default given after a failure.
    oldb::EconomicSettings getEconomicSettings(bool* ok = nullptr);
    /// False when the write failed (warned).
    bool updateEconomics(const oldb::EconomicSettings& settings);
    bool hasEconomic(const oldb::PeriodEconomicKey& key);
    oldb::Id getEconomicId(const oldb::PeriodEconomicKey& key);
    /// False when the write failed (warned).
    bool updateEconomicValues(const oldb::PeriodEconomicKey& key, oldb::Id variableId);
    /// NaN when the read failed (warned); `ok`, when given, tells it from a stored NaN.
    double getProduction(const oldb::PeriodRouteKey& key, bool* ok = nullptr);
    /// False when the write failed (warned).
    bool updateProduction(const oldb::PeriodRouteKey& key, double value);

    // ---- average and sum constraints (a key without settings reads as the default)
    oldb::AverageConstraintSettings getAverageConstraints(const oldb::PeriodVariableConstraintKey& key);
    /// False when the write failed (warned); so for the sum below.
    bool updateAverageConstraints(const oldb::PeriodVariableConstraintKey& key,
                                  const oldb::AverageConstraintSettings& settings);
    oldb::SumConstraintSettings getSumConstraints(const oldb::PeriodVariableConstraintKey& key);
    bool updateSumConstraints(const oldb::PeriodVariableConstraintKey& key, const oldb::SumConstraintSettings& settings);

    // ---- stockpile and recovery
    oldb::StockPileSettings getStockpile(oldb::Id destinationId);
    void updateStockpile(oldb::Id destinationId, const oldb::StockPileSettings& settings);
    oldb::RecoverySettings getRecovery(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    void updateRecovery(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId,
                        const oldb::RecoverySettings& settings);

signals:
    void warning(QString title, QString text);
    /// The scenario took a new name.
    void renamed(QString name);

private:
    std::shared_ptr<oldb::ITree> resolveTree();
    /// Runs a write on the resolved scenario; a failure becomes `warning` (title, text).
    template <class F>
    bool write(const QString& title, F&& f);
    /// Runs a read on the resolved scenario; a failure gives `fallback`, clears `*ok`
    /// and warns under `title` unless the same failure was just shown.
    template <class T, class F>
    T read(const QString& title, T fallback, F&& f, bool* ok = nullptr);
    template <class T, class F>
    T readSilently(T fallback, F&& f);
    void refreshTotalGroup(oldb::IScenario& scenario);

    QSharedPointer<oldbWrapper> database_;
    oldb::Id treeId_;
    oldb::Id scenarioId_;
    failure::RepeatFilter readFailures_;
    QString lastPushFailure_;
};

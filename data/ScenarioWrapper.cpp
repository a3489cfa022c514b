/*
 * Gives Qt code access to one scenario in a database, addressed by a tree id and a scenario id,
 * and turns exceptions from the database layer into return values and warning signals. The
 * scenario is looked up afresh through getScenario rather than kept, so a call sees whatever the
 * database holds at that moment. Writes report a failure through the warning signal; reads either
 * do the same, with repeats filtered by readFailures_, or fall back silently to a default. Some
 * lookups also write: asking for models can attach one to the scenario, and adding a destination
 * can create the total group and fill it. Edits go to the scenario object, and push is the
 * separate step that saves it and records the reason for a failure in lastPushFailure_.
 */
#include "data/ScenarioWrapper.h"

#include "data/oldbWrapper.h"
#include "oldb/report/ReportChoices.h"

#include <limits>

using failure::CodeSpacing;
using oldb::Id;
using oldb::Period;

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Passes the length explicitly, so text with an embedded null character is converted whole instead
// of being cut at the first one.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Two values count as unset: the library's UNDEFINED_ID and the largest number an Id can hold.
// Zero is not tested for here, although some getters below return 0 as their fallback.
bool isSetId(Id id)
{
    return id != oldb::UNDEFINED_ID && id != std::numeric_limits<Id>::max();
}

}  // namespace

// Neither the database nor the ids are checked here. A null database or an unknown id only shows
// up at the first call that needs the scenario.
ScenarioWrapper::ScenarioWrapper(QObject* parent, QSharedPointer<oldbWrapper> database, Id treeId, Id scenarioId)
    : QObject(parent), database_(std::move(database)), treeId_(treeId), scenarioId_(scenarioId)
{
}

ScenarioWrapper::~ScenarioWrapper() = default;

// Never returns null. A null database and an unknown tree end in the same UNKNOWN_ID exception, so
// callers can dereference the result, but they must be ready to catch. Code that runs after a
// successful call can also rely on database_ being set.
std::shared_ptr<oldb::ITree> ScenarioWrapper::resolveTree()
{
    std::shared_ptr<oldb::ITree> tree = database_ ? database_->getTree(treeId_) : nullptr;
    if (!tree)
        throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "Tree " + std::to_string(treeId_) + " not found.");
    return tree;
}

std::shared_ptr<oldb::IScenario> ScenarioWrapper::getScenario()
{
    return resolveTree()->getScenario(scenarioId_);
}

// Runs f on the freshly resolved scenario and reports success as "nothing was thrown". Resolving
// happens inside the try, so a missing tree is reported under the same title as a failure in f
// itself. As the template is defined in this source file, other source files can't instantiate it.
template <class F>
bool ScenarioWrapper::write(const QString& title, F&& f)
{
    try {
        // The temporary shared pointer keeps the scenario alive until f returns. f must not store
        // the reference for later use.
        f(*getScenario());
        return true;
    } catch (...) {
        emit warning(title, failure::currentText(CodeSpacing::Spaced));
        return false;
    }
}

// Like write, but hands back f's value, or the fallback after a failure. A caller that must tell a
// real default from a failed read has to pass ok, since the returned value alone doesn't show the
// difference.
template <class T, class F>
T ScenarioWrapper::read(const QString& title, T fallback, F&& f, bool* ok)
{
    // Set before the attempt, so the caller need not initialise the flag; the handler below turns
    // it to false.
    if (ok)
        *ok = true;
    try {
        return f(*getScenario());
    } catch (...) {
        if (ok)
            *ok = false;
        const QString text = failure::currentText(CodeSpacing::Spaced);
        // Only the signal depends on this filter. The fallback is returned and ok is false whether
        // or not the warning is shown.
        if (readFailures_.shouldShow(title, text))
            emit warning(title, text);
        return fallback;
    }
}

// For reads where a failure is an acceptable answer: no signal and no flag, only the fallback.
// Choose read instead when the user should hear about the problem.
template <class T, class F>
T ScenarioWrapper::readSilently(T fallback, F&& f)
{
    try {
        return f(*getScenario());
    } catch (...) {
        return fallback;
    }
}

// ---------------------------------------------------------------- general and settings

Id ScenarioWrapper::getTreeId() const
{
    return treeId_;
}

// Asks the scenario for its id instead of returning scenarioId_, so 0 tells the caller that the
// scenario could not be resolved.
Id ScenarioWrapper::getScenarioId()
{
    // The type is spelled out because a plain 0 would deduce T as int and narrow the id.
    return readSilently<Id>(0, [](oldb::IScenario& s) { return s.getInfo().id; });
}

QString ScenarioWrapper::getName()
{
    // The fallback label is built from the two ids: tree 3 and scenario 7 give "3_7". Callers
    // therefore get a non-empty name even when the scenario can't be read.
    return readSilently(QStringLiteral("%1_%2").arg(treeId_).arg(scenarioId_),
                        [](oldb::IScenario& s) { return fromUtf8(s.getInfo().name); });
}

void ScenarioWrapper::rename(const QString& name)
{
    try {
        // Settings are read, changed in one field and written back whole. Starting from an empty
        // settings object would reset the other fields. The description and time limit updates
        // work the same way.
        oldb::ScenarioSettings settings = getScenario()->getSettings();
        settings.name = utf8(name);
        getScenario()->setSettings(settings);
    } catch (...) {
        emit warning(QStringLiteral("Error rename scenario: "), failure::currentText(CodeSpacing::Spaced));
        return;
    }
    // Reached only after a successful write. The name is read back, so listeners receive what the
    // scenario now reports, not the argument.
    emit renamed(getName());
}

QString ScenarioWrapper::getDescription()
{
    return readSilently(QString(), [](oldb::IScenario& s) { return fromUtf8(s.getInfo().description); });
}

void ScenarioWrapper::updateDescription(const QString& description)
{
    try {
        oldb::ScenarioSettings settings = getScenario()->getSettings();
        settings.description = utf8(description);
        getScenario()->setSettings(settings);
    } catch (...) {
        emit warning(QStringLiteral("Error update scenario description: "),
                     failure::currentText(CodeSpacing::Spaced));
    }
}

// Returns -1 when the scenario can't be read, which keeps that case apart from a stored limit of
// 0.
int64_t ScenarioWrapper::getTimeLimit()
{
    return readSilently<int64_t>(-1, [](oldb::IScenario& s) { return int64_t(s.getInfo().timeLimit); });
}

void ScenarioWrapper::updateTimeLimit(int64_t timeLimit)
{
    try {
        oldb::ScenarioSettings settings = getScenario()->getSettings();
        settings.timeLimit = uint64_t(timeLimit);
        getScenario()->setSettings(settings);
    } catch (...) {
        emit warning(QStringLiteral("Error update scenario time limit: "),
                     failure::currentText(CodeSpacing::Spaced));
    }
}

oldb::ReportsSettings ScenarioWrapper::getReportsSettings()
{
    return readSilently(oldb::ReportsSettings(), [](oldb::IScenario& s) { return s.getReportsSettings(); });
}

// Replaces the settings as a whole. A caller that wants to change one option should start from
// getReportsSettings.
void ScenarioWrapper::updateReportsSettings(const oldb::ReportsSettings& settings)
{
    try {
        getScenario()->setReportsSettings(settings);
    } catch (...) {
        emit warning(QStringLiteral("Error update scenario export options: "),
                     failure::currentText(CodeSpacing::Spaced));
    }
}

// These choices are reached through the database's project and the pair of ids, not through the
// scenario object, so the tree is not resolved here. Without a database, a null project is passed
// on.
oldb::ReportFileChoices ScenarioWrapper::getReportFileChoices()
{
    try {
        return oldb::getReportFileChoices(database_ ? database_->project : nullptr, {treeId_, scenarioId_});
    } catch (...) {
        return oldb::ReportFileChoices();
    }
}

void ScenarioWrapper::updateReportFileChoices(const oldb::ReportFileChoices& choices)
{
    try {
        oldb::setReportFileChoices(database_ ? database_->project : nullptr, {treeId_, scenarioId_}, choices);
    } catch (...) {
        emit warning(QStringLiteral("Error update scenario export options: "),
                     failure::currentText(CodeSpacing::Spaced));
    }
}

// There are two kinds of false. If the scenario's push returns false, lastPushFailure_ is cleared
// and nothing is emitted; if it throws, lastPushFailure_ holds the reason and a warning goes out.
bool ScenarioWrapper::push()
{
    try {
        const bool pushed = getScenario()->push();
        lastPushFailure_.clear();
        return pushed;
    } catch (...) {
        // Said every time: each Save is the planner's own try, and a full disk stays full.
        lastPushFailure_ = failure::currentText(CodeSpacing::Spaced);
        // getName falls back to the ids, so the message can still be built when the failure was
        // that the scenario could not be found.
        emit warning(QStringLiteral("Scenario Not Saved"),
                     QStringLiteral("The scenario \"%1\" could not be saved: %2").arg(getName(), lastPushFailure_));
        return false;
    }
}

// The outcome is dropped and failures are silent, so callers can't learn from this call whether
// anything was fetched.
void ScenarioWrapper::fetch()
{
    readSilently(false, [](oldb::IScenario& s) { return s.fetch(); });
}

// Asks the database, not the scenario's own info. The two can differ: the database may have a
// result that the scenario doesn't report yet, which is the case getResult handles.
bool ScenarioWrapper::hasResult()
{
    if (!database_)
        return false;
    try {
        return database_->hasResult(treeId_, scenarioId_);
    } catch (...) {
        return false;
    }
}

// A null return without a warning means there is no result, or that hasResult could not find out;
// a null from a failed load comes with a warning.
std::shared_ptr<oldb::IResult> ScenarioWrapper::getResult()
{
    const QString title = QStringLiteral("Failed to Load Results");
    try {
        if (!hasResult())
            return nullptr;
        // The order matters: readResult runs only when the scenario's info doesn't report a
        // result, so one already present is not read again. The scenario is then resolved anew
        // before its result is taken.
        if (!getScenario()->getInfo().hasResult && !database_->readResult(treeId_, scenarioId_)) {
            emit warning(title, QStringLiteral("Unable to load scenario results from database."));
            return nullptr;
        }
        return getScenario()->getResult();
    } catch (...) {
        emit warning(title, failure::currentText(CodeSpacing::Spaced));
        return nullptr;
    }
}

// A validation that throws is turned into an invalid one carrying the exception's message. Callers
// can therefore handle a single return type and never mistake a failed check for a passed one.
oldb::ScenarioValidation ScenarioWrapper::validate()
{
    try {
        return getScenario()->validate();
    } catch (...) {
        emit warning(QStringLiteral("Error validate scenario: "), failure::currentText(CodeSpacing::Spaced));
        oldb::ScenarioValidation failed;
        failed.status = oldb::ScenarioStatus::INVALID_INPUT_DATA;
        failed.errors = {utf8(failure::currentMessage())};
        return failed;
    }
}

// ---------------------------------------------------------------- destinations and groups

std::vector<Id> ScenarioWrapper::getDestinationIds()
{
    return readSilently(std::vector<Id>{}, [](oldb::IScenario& s) { return s.getDestinationIds(); });
}

bool ScenarioWrapper::hasDestination(Id destinationId)
{
    return readSilently(false, [&](oldb::IScenario& s) { return s.hasDestination(destinationId); });
}

// Looks in the database as a whole, so a destination is returned even if it isn't attached to this
// scenario. Use hasDestination to check that.
std::shared_ptr<oldb::IDestination> ScenarioWrapper::getDestination(Id destinationId)
{
    return database_ ? database_->getDestination(destinationId) : nullptr;
}

void ScenarioWrapper::addDestination(Id destinationId)
{
    try {
        // Resolving the scenario first also guards the next line: with a null database this throws
        // before database_ is dereferenced.
        std::shared_ptr<oldb::IScenario> scenario = getScenario();
        // A destination the database doesn't know, or one already attached, is quietly ignored, so
        // repeating the call changes nothing.
        if (!database_->hasDestination(destinationId) || scenario->hasDestination(destinationId))
            return;
        scenario->attachDestination(destinationId);
        // Made where the scenario is written anyway: pages only read the groups.
        if (scenario->getGroupIds().empty())
            scenario->createGroup(oldb::GroupSettings(utf8(kTotalGroupName)));
        // Must follow both the attach and the group creation, as it works from the scenario's
        // current lists. For a scenario without groups, adding destination 5 creates the total
        // group and then puts 5 in it.
        refreshTotalGroup(*scenario);
    } catch (...) {
        emit warning(QStringLiteral("Error add destination: "), failure::currentText(CodeSpacing::Spaced));
    }
}

// Unlike addDestination, this doesn't check that the destination is attached; that case is left to
// detachDestination.
void ScenarioWrapper::removeDestination(Id destinationId)
{
    try {
        std::shared_ptr<oldb::IScenario> scenario = getScenario();
        if (!database_->hasDestination(destinationId))
            return;
        scenario->detachDestination(destinationId);
        refreshTotalGroup(*scenario);
    } catch (...) {
        emit warning(QStringLiteral("Error remove destination: "), failure::currentText(CodeSpacing::Spaced));
    }
}

// Brings the total group up to date by adding the scenario's destinations that it lacks. With
// destinations 1, 2 and 3 and a group holding 1 and 3, only 2 is attached. It never detaches.
// Errors are caught here under their own title, so the caller's finished attach or detach isn't
// reported as failed.
void ScenarioWrapper::refreshTotalGroup(oldb::IScenario& scenario)
{
    try {
        Id total = oldb::UNDEFINED_ID;
        for (Id groupId : scenario.getGroupIds()) {
            // The total group is recognised by its name, and the first match wins. Renaming it so
            // that isTotalGroup no longer matches stops the automatic filling.
            if (isTotalGroup(fromUtf8(scenario.getGroupSettings(groupId).name))) {
                total = groupId;
                break;
            }
        }
        // With no matching group, total is still UNDEFINED_ID and there is nothing to fill. This
        // method never creates the group.
        if (!isSetId(total) || !scenario.hasGroup(total))
            return;
        for (Id destinationId : scenario.getDestinationIds()) {
            const oldb::GroupDestinationKey key{total, destinationId};
            if (!scenario.hasGroupDestination(key))
                scenario.attachGroupDestination(key);
        }
    } catch (...) {
        emit warning(QStringLiteral("Error in Total Group: "), failure::currentText(CodeSpacing::Spaced));
    }
}

std::vector<Id> ScenarioWrapper::getGroupIds()
{
    return readSilently(std::vector<Id>{}, [](oldb::IScenario& s) { return s.getGroupIds(); });
}

bool ScenarioWrapper::hasGroup(Id groupId)
{
    return readSilently(false, [&](oldb::IScenario& s) { return s.hasGroup(groupId); });
}

oldb::GroupSettings ScenarioWrapper::getGroupSettings(Id groupId)
{
    return read(QStringLiteral("Error get group: "), oldb::GroupSettings{},
                [&](oldb::IScenario& s) { return s.getGroupSettings(groupId); });
}

// Returns UNDEFINED_ID on failure, because created is assigned only once the scenario's
// createGroup has returned.
Id ScenarioWrapper::createGroup(const QString& name)
{
    Id created = oldb::UNDEFINED_ID;
    write(QStringLiteral("Error create group: "),
          [&](oldb::IScenario& s) { created = s.createGroup(oldb::GroupSettings(utf8(name))); });
    return created;
}

// Returns nothing, so a failure reaches the user through the warning signal but not the calling
// code. The other void updates built on write behave alike.
void ScenarioWrapper::updateGroup(Id groupId, const oldb::GroupSettings& settings)
{
    write(QStringLiteral("Error update group: "), [&](oldb::IScenario& s) { s.setGroupSettings(groupId, settings); });
}

void ScenarioWrapper::eraseGroup(Id groupId)
{
    write(QStringLiteral("Error erase group: "), [&](oldb::IScenario& s) { s.eraseGroup(groupId); });
}

std::vector<Id> ScenarioWrapper::getGroupDestinationIds(Id groupId)
{
    return read(QStringLiteral("Error get group destinations: "), std::vector<Id>{},
                [&](oldb::IScenario& s) { return s.getGroupDestinationIds(groupId); });
}

// False can also mean that the read failed; in that case a warning may have been emitted, unlike
// with hasGroup.
bool ScenarioWrapper::hasGroupDestination(Id groupId, Id destinationId)
{
    return read(QStringLiteral("Error get group destinations: "), false, [&](oldb::IScenario& s) {
        return s.hasGroupDestination(oldb::GroupDestinationKey{groupId, destinationId});
    });
}

void ScenarioWrapper::addGroupDestination(Id groupId, Id destinationId)
{
    write(QStringLiteral("Error add group destination: "), [&](oldb::IScenario& s) {
        s.attachGroupDestination(oldb::GroupDestinationKey{groupId, destinationId});
    });
}

void ScenarioWrapper::removeGroupDestination(Id groupId, Id destinationId)
{
    write(QStringLiteral("Error remove group destination: "), [&](oldb::IScenario& s) {
        s.detachGroupDestination(oldb::GroupDestinationKey{groupId, destinationId});
    });
}

// Goes from model to variable id to variable name. The scenario stores only the id, so the name
// comes from the model. An empty string stands for no predefined destinations, a missing model or
// a failed read.
QString ScenarioWrapper::getPredefinedDestinationVariable(Id modelId)
{
    return readSilently(QString(), [&](oldb::IScenario& s) {
        if (!s.hasPredefinedDestinations(modelId))
            return QString();
        const Id variableId = s.getPredefinedDestinationsId(modelId);
        std::shared_ptr<oldb::IModel> model = database_->getModel(modelId);
        if (!model)
            return QString();
        return fromUtf8(model->getVariable(variableId)->getInfo().name);
    });
}

// Takes the variable first and the model second, while the scenario's setter takes them the other
// way round. Both are plain ids, so the compiler won't notice a swap.
bool ScenarioWrapper::setPredefinedDestinations(Id variableId, Id modelId)
{
    try {
        getScenario()->setPredefinedDestinationsId(modelId, variableId);
        return true;
    } catch (...) {
        emit warning(QStringLiteral("Predefined destinations"), QStringLiteral("Unable to change predefined destinations."));
        return false;
    }
}

// ---------------------------------------------------------------- models and variables

std::vector<Id> ScenarioWrapper::getModelIds()
{
    return readSilently(std::vector<Id>{}, [&](oldb::IScenario& s) {
        std::vector<Id> ids = s.getModelIds();
        if (!ids.empty())
            return ids;
        ids = database_->getModels();
        if (ids.size() == 1)
            s.attachModel(ids.front());
        return ids;
    });
}

// Also attaches: a model known to the database but not yet to the scenario is added, and the
// answer is then true. If attaching fails, the answer is false.
bool ScenarioWrapper::hasModel(Id modelId)
{
    return readSilently(false, [&](oldb::IScenario& s) {
        if (s.hasModel(modelId))
            return true;
        if (!database_->hasModel(modelId))
            return false;
        s.attachModel(modelId);
        return true;
    });
}

std::shared_ptr<oldb::IModel> ScenarioWrapper::getModel(Id modelId)
{
    // Attaching is a best effort here and its outcome is ignored. The model is still returned from
    // the database below when the scenario can't be resolved or changed.
    readSilently(false, [&](oldb::IScenario& s) {
        if (!s.hasModel(modelId) && database_->hasModel(modelId))
            s.attachModel(modelId);
        return true;
    });
    return database_ ? database_->getModel(modelId) : nullptr;
}

void ScenarioWrapper::addModel(Id modelId)
{
    write(QStringLiteral("Error add model: "), [&](oldb::IScenario& s) { s.attachModel(modelId); });
}

std::vector<Id> ScenarioWrapper::getVariableIds(Id modelId)
{
    return readSilently(std::vector<Id>{}, [&](oldb::IScenario& s) { return s.getVariableIds(modelId); });
}

// Ids come from the scenario and types from the model, so an id the model doesn't have is skipped.
// If something throws midway, the ids collected so far are returned without a warning.
std::vector<Id> ScenarioWrapper::getVariableIdsByType(Id modelId, oldb::VariableType type)
{
    std::vector<Id> kept;
    try {
        std::shared_ptr<oldb::IModel> model = database_->getModel(modelId);
        if (!model)
            return kept;
        for (Id id : getScenario()->getVariableIds(modelId)) {
            if (model->hasVariable(id) && model->getVariable(id)->getInfo().type == type)
                kept.push_back(id);
        }
    } catch (...) {
    }
    return kept;
}

bool ScenarioWrapper::hasVariable(Id modelId, Id variableId)
{
    return readSilently(false,
                        [&](oldb::IScenario& s) { return s.hasVariable(oldb::ModelVariableKey{modelId, variableId}); });
}

std::vector<Id> ScenarioWrapper::getSurfaceIds(Id modelId)
{
    return readSilently(std::vector<Id>{}, [&](oldb::IScenario& s) { return s.getSurfaceIds(modelId); });
}

bool ScenarioWrapper::hasSurface(Id modelId, Id surfaceId)
{
    return readSilently(false,
                        [&](oldb::IScenario& s) { return s.hasSurface(oldb::ModelSurfaceKey{modelId, surfaceId}); });
}

// On failure this returns default settings. Check ok before writing them back through
// updateConfiguration, or the defaults would replace the stored configuration.
oldb::ConfigurationSettings ScenarioWrapper::getConfiguration(Id modelId, bool* ok)
{
    return read(
        QStringLiteral("Error get configuration: "), oldb::ConfigurationSettings{},
        [&](oldb::IScenario& s) { return s.getConfigurationSettings(modelId); }, ok);
}

bool ScenarioWrapper::updateConfiguration(Id modelId, const oldb::ConfigurationSettings& settings)
{
    return write(QStringLiteral("Error update configuration: "),
                 [&](oldb::IScenario& s) { s.setConfigurationSettings(modelId, settings); });
}

// ---------------------------------------------------------------- period ranges

std::vector<Period> ScenarioWrapper::getPeriodFroms()
{
    return read(QStringLiteral("Error get periods: "), std::vector<Period>{},
                [](oldb::IScenario& s) { return s.getPeriodFroms(); });
}

// A period is addressed by its starting value, one of those listed by getPeriodFroms, not by its
// position in that list.
oldb::PeriodSettings ScenarioWrapper::getPeriodSettings(Period periodFrom)
{
    return read(QStringLiteral("Error get period: "), oldb::PeriodSettings{},
                [&](oldb::IScenario& s) { return s.getPeriodSettings(periodFrom); });
}

// Returns 0 if creation fails, together with the warning from write.
Period ScenarioWrapper::createPeriod(const oldb::PeriodSettings& settings)
{
    Period created = 0;
    write(QStringLiteral("Error create period: "), [&](oldb::IScenario& s) { created = s.createPeriod(settings); });
    return created;
}

bool ScenarioWrapper::updatePeriod(Period periodFrom, const oldb::PeriodSettings& settings)
{
    return write(QStringLiteral("Error update period: "),
                 [&](oldb::IScenario& s) { s.setPeriodSettings(periodFrom, settings); });
}

bool ScenarioWrapper::erasePeriod(Period periodFrom)
{
    return write(QStringLiteral("Error erase period: "), [&](oldb::IScenario& s) { s.erasePeriod(periodFrom); });
}

// ---------------------------------------------------------------- economics and production

oldb::EconomicSettings ScenarioWrapper::getEconomicSettings(bool* ok)
{
    return read(
        QStringLiteral("Error get economics: "), oldb::EconomicSettings{},
        [](oldb::IScenario& s) { return s.getEconomicSettings(); }, ok);
}

bool ScenarioWrapper::updateEconomics(const oldb::EconomicSettings& settings)
{
    return write(QStringLiteral("Error update economics: "),
                 [&](oldb::IScenario& s) { s.setEconomicSettings(settings); });
}

bool ScenarioWrapper::hasEconomic(const oldb::PeriodEconomicKey& key)
{
    return readSilently(false, [&](oldb::IScenario& s) { return s.hasEconomic(key); });
}

// Both a missing entry and a failed read give 0, not the UNDEFINED_ID that createGroup uses.
Id ScenarioWrapper::getEconomicId(const oldb::PeriodEconomicKey& key)
{
    return readSilently<Id>(0, [&](oldb::IScenario& s) {
        return s.hasEconomic(key) ? getScenario()->getEconomicId(key) : Id(0);
    });
}

bool ScenarioWrapper::updateEconomicValues(const oldb::PeriodEconomicKey& key, Id variableId)
{
    return write(QStringLiteral("Error update economic values: "),
          [&](oldb::IScenario& s) { s.setEconomicId(key, variableId); });
}

// The fallback is NaN, so a failed read can't pass for a production of zero. NaN is unequal even
// to itself, so test with std::isnan or ok, not with ==.
double ScenarioWrapper::getProduction(const oldb::PeriodRouteKey& key, bool* ok)
{
    return read(
        QStringLiteral("Error get production: "), std::numeric_limits<double>::quiet_NaN(),
        [&](oldb::IScenario& s) { return s.getProduction(key); }, ok);
}

bool ScenarioWrapper::updateProduction(const oldb::PeriodRouteKey& key, double value)
{
    return write(QStringLiteral("Error update production: "), [&](oldb::IScenario& s) { s.setProduction(key, value); });
}

// ---------------------------------------------------------------- average and sum constraints

oldb::AverageConstraintSettings ScenarioWrapper::getAverageConstraints(const oldb::PeriodVariableConstraintKey& key)
{
    return readSilently(oldb::AverageConstraintSettings{},
                        [&](oldb::IScenario& s) { return s.getAverageConstraintSettings(key); });
}

bool ScenarioWrapper::updateAverageConstraints(const oldb::PeriodVariableConstraintKey& key,
                                               const oldb::AverageConstraintSettings& settings)
{
    return write(QStringLiteral("Error update average constraints: "),
          [&](oldb::IScenario& s) { s.setAverageConstraintSettings(key, settings); });
}

oldb::SumConstraintSettings ScenarioWrapper::getSumConstraints(const oldb::PeriodVariableConstraintKey& key)
{
    return readSilently(oldb::SumConstraintSettings{},
                        [&](oldb::IScenario& s) { return s.getSumConstraintSettings(key); });
}

bool ScenarioWrapper::updateSumConstraints(const oldb::PeriodVariableConstraintKey& key,
                                           const oldb::SumConstraintSettings& settings)
{
    return write(QStringLiteral("Error update sum constraints: "),
          [&](oldb::IScenario& s) { s.setSumConstraintSettings(key, settings); });
}

// ---------------------------------------------------------------- stockpile and recovery

oldb::StockPileSettings ScenarioWrapper::getStockpile(Id destinationId)
{
    return read(QStringLiteral("Error get stockpile: "), oldb::StockPileSettings{},
                [&](oldb::IScenario& s) { return s.getStockPileSettings(destinationId); });
}

void ScenarioWrapper::updateStockpile(Id destinationId, const oldb::StockPileSettings& settings)
{
    write(QStringLiteral("Error update stockpile: "),
          [&](oldb::IScenario& s) { s.setStockPileSettings(destinationId, settings); });
}

// The key is filled by position: destination, model, variable. The three share one type, so
// swapped arguments would compile and address a different entry. updateRecovery must use the same
// order to reach the same settings.
oldb::RecoverySettings ScenarioWrapper::getRecovery(Id destinationId, Id modelId, Id variableId)
{
    return read(QStringLiteral("Error get recovery: "), oldb::RecoverySettings{}, [&](oldb::IScenario& s) {
        return s.getRecoverySettings(oldb::RecoveryKey{destinationId, modelId, variableId});
    });
}

void ScenarioWrapper::updateRecovery(Id destinationId, Id modelId, Id variableId,
                                     const oldb::RecoverySettings& settings)
{
    write(QStringLiteral("Error update recovery: "), [&](oldb::IScenario& s) {
        s.setRecoverySettings(oldb::RecoveryKey{destinationId, modelId, variableId}, settings);
    });
}

// The destinations, groups, recoveries and stockpiles of a scenario state.
#include "data/ScenarioData.h"

#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include <QDebug>

#include <algorithm>

using oldb::Id;

namespace {

bool contains(const std::vector<Id>& ids, Id id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Splits each failure into two outputs: the debug log gets every one, while the message box goes
// through destinationReadFailures_. That filter is a member shared by all reads that report here,
// so repeats from different methods are judged together.
void ScenarioData::reportReadFailure(const QString& title)
{
    const QString text = failure::currentText(failure::CodeSpacing::Spaced);
    qDebug().noquote() << title + text;
    if (destinationReadFailures_.shouldShow(title, text))
        emit callWarning(title, text);
}

// ---------------------------------------------------------------- destinations

std::optional<oldb::DestinationInfo> ScenarioData::destinationInfo(Id destinationId)
{
    // A destination the project lacks is logged by the project wrapper.
    const std::shared_ptr<oldb::IDestination> destination = scenarioWrapper_->getDestination(destinationId);
    // Two failures end in the same empty optional. A null destination returns without a report
    // from here, while an exception from getInfo goes through reportReadFailure. Callers only need
    // to test the optional.
    if (!destination)
        return std::nullopt;
    try {
        return destination->getInfo();
    } catch (...) {
        reportReadFailure(QStringLiteral("Error get destination: "));
        return std::nullopt;
    }
}

// Works in three stages: look for a project destination of this type and exact name, create one if
// the search attached nothing, then do the follow-up work on groups, name checks and validation.
// The early return for a destination already in the scenario skips that follow-up, so calling
// again with the same name leaves the scenario unchanged.
Id ScenarioData::addDestination(const QString& name, oldb::DestinationType type)
{
    Id result = 0;
    for (Id id : database_->getDestinations(int(type))) {
        // destinationInfo does not ask whether the scenario has the destination, which is what
        // this search needs: it reads project destinations that may not be attached yet.
        // getDestinationName would answer empty for those and no name would match.
        const std::optional<oldb::DestinationInfo> info = destinationInfo(id);
        if (!info || QString::fromStdString(info->name) != name)
            continue;
        if (scenarioWrapper_->hasDestination(id))
            return id;
        scenarioWrapper_->addDestination(id);
        result = id;
    }
    // Still 0 here means the search attached nothing. Only a process or a dump is created; for
    // another type the id stays 0, the group step is skipped and the caller gets 0.
    if (isInvalidId(result) && (type == oldb::DestinationType::PROCESS || type == oldb::DestinationType::DUMP)) {
        const Id created = database_->createDestination(name, type);
        // createDestination may answer with an invalid id. In that case result keeps its 0, so
        // nothing is attached or added to a group.
        if (!isInvalidId(created)) {
            scenarioWrapper_->addDestination(created);
            result = created;
        }
    }
    // Without a destination there is nothing to bundle: an unset id in the TOTAL
    // group would name no destination at all.
    if (!isInvalidId(result)) {
        for (Id groupId : scenarioWrapper_->getGroupIds()) {
            // getGroupName converts the stored name for isTotalGroup. The loop stops at the first
            // group that matches, so the destination joins one TOTAL group at most, and a scenario
            // without such a group simply gets no membership.
            if (isTotalGroup(getGroupName(groupId))) {
                scenarioWrapper_->addGroupDestination(groupId, result);
                break;
            }
        }
        editedValues();
    }
    // From here on the steps run even when no destination was found or created, so the name check,
    // the validation and the signal follow a failed attempt as well.
    checkDestinationNames();
    updatedDestination(true);
    emit destinationChanged();
    return result;
}

void ScenarioData::removeDestination(Id destinationId)
{
    // The edit is recorded only if the scenario had the destination, but validation and the signal
    // follow either way, so listeners refresh even after a request for an unknown id.
    if (scenarioWrapper_->hasDestination(destinationId)) {
        scenarioWrapper_->removeDestination(destinationId);
        editedValues();
    }
    updatedDestination(true);
    emit destinationChanged();
}

void ScenarioData::renameDestination(Id destinationId, const QString& name)
{
    if (!scenarioWrapper_->hasDestination(destinationId))
        return;
    // Has to be read before setSettings below. Afterwards the destination would already answer
    // with the new name, and the comparison could no longer tell a real rename from an unchanged
    // one.
    const QString before = getDestinationName(destinationId);
    const std::shared_ptr<oldb::IDestination> destination = scenarioWrapper_->getDestination(destinationId);
    if (!destination)
        return;
    try {
        // Reads the whole settings, replaces the name and writes them back, so the other settings
        // of the destination keep their values.
        oldb::DestinationSettings settings = destination->getSettings();
        settings.name = name.toStdString();
        destination->setSettings(settings);
        if (name == before)
            return;
        editedValues();
        updatedDestination(true);
        emit destinationChanged();
        destination->push();
    } catch (...) {
        // Reports directly and not through reportReadFailure, so the repeat filter does not apply:
        // each failed rename raises its own warning, even with the same text as the one before.
        // The block also covers a failure of the final push.
        emit callWarning(QStringLiteral("Error rename destination: "), failure::currentText(failure::CodeSpacing::Spaced));
    }
}

QString ScenarioData::getDestinationName(Id destinationId)
{
    // Membership is tested first because destinationInfo would also read a project destination
    // that this scenario does not use.
    if (!scenarioWrapper_->hasDestination(destinationId))
        return QString();
    const std::optional<oldb::DestinationInfo> info = destinationInfo(destinationId);
    return info ? QString::fromStdString(info->name) : QString();
}

QStringList ScenarioData::getDestinationNames()
{
    QStringList names;
    // Adds one entry per id, in id-list order. A destination that cannot be read contributes an
    // empty string and is not left out, so the list has as many entries as the scenario has
    // destinations.
    for (Id id : scenarioWrapper_->getDestinationIds())
        names << getDestinationName(id);
    return names;
}

int ScenarioData::getDestinationType(Id destinationId)
{
    constexpr int kNotInScenario = 2;
    if (!scenarioWrapper_->hasDestination(destinationId))
        return kNotInScenario;
    const std::optional<oldb::DestinationInfo> info = destinationInfo(destinationId);
    // A destination whose info cannot be read gets the same answer as one outside the scenario, so
    // countDestinationsOfType counts it neither as process nor as dump.
    return info ? int(info->type) : kNotInScenario;
}

unsigned ScenarioData::countDestinationsOfType(int type)
{
    unsigned count = 0;
    for (Id id : scenarioWrapper_->getDestinationIds())
        if (getDestinationType(id) == type)
            ++count;
    return count;
}

unsigned ScenarioData::destinationCount() const
{
    return unsigned(scenarioWrapper_->getDestinationIds().size());
}

bool ScenarioData::isDestinationNameUnique(Id destinationId)
{
    // Compares names as getDestinationName gives them, case included. Two destinations that both
    // read as empty therefore count as duplicates of each other.
    const QString name = getDestinationName(destinationId);
    for (Id id : scenarioWrapper_->getDestinationIds())
        if (id != destinationId && getDestinationName(id) == name)
            return false;
    return true;
}

void ScenarioData::checkDestinationNames()
{
    const QStringList destinations = getDestinationNames();
    const QStringList groups = getGroupNames();
    // Compares two views of each name and revalidates where they disagree. A single destination
    // with an empty name is unique yet a clash, so both flags are true and validation runs. An
    // ordinary name gives unique true and clash false, and a name used by two destinations gives
    // the reverse, so neither triggers it here.
    for (Id id : scenarioWrapper_->getDestinationIds()) {
        const QString name = getDestinationName(id);
        const int sameDestinations = destinations.count(name);
        const int sameGroups = groups.count(name);
        const bool unique = isDestinationNameUnique(id);
        const bool clash = sameDestinations > 1 || sameGroups > 1 || name.isEmpty();
        if (clash == unique)
            updatedDestination(true);
    }
}

// Checks in a fixed order: names first, then the recoveries of each process, then the presence of
// both kinds of destination. It returns at the first failure, so one call gives one warning and
// later problems show only once the earlier ones are solved.
bool ScenarioData::validateDestinations()
{
    const std::vector<Id> destinations = scenarioWrapper_->getDestinationIds();
    for (Id id : destinations) {
        if (!isDestinationNameUnique(id)) {
            emit warningDestinations(QStringLiteral("Invalid destination name: ") + getDestinationName(id));
            return false;
        }
    }

    // Recoveries are checked for the scenario's first model only. Without a model the id is 0, and
    // if the scenario has no model of that id the field list stays empty and the recovery check
    // passes.
    const std::vector<Id> models = scenarioWrapper_->getModelIds();
    const Id modelId = models.empty() ? 0 : models.front();
    // The fields an average constraint can bound need a recovery at every process.
    const std::vector<Id> averageFields = scenarioWrapper_->hasModel(modelId)
                                              ? scenarioWrapper_->getVariableIdsByType(modelId, oldb::VariableType::AVERAGE)
                                              : std::vector<Id>{};
    bool process = false;
    bool dump = false;
    for (Id id : destinations) {
        if (getDestinationType(id) != int(oldb::DestinationType::PROCESS)) {
            dump = true;
            continue;
        }
        process = true;
        // Each process is tested against each AVERAGE field. With 2 processes and 3 such fields, 6
        // recoveries must be usable, and the first that is not ends the check.
        for (Id field : averageFields) {
            if (!isAverageRecoveryUsable(id, modelId, field)) {
                const QSharedPointer<ModelFileWrapper> model = getModel(modelId);
                emit warningDestinations(QStringLiteral("Invalid recovery for average: ") +
                                         (model ? model->getName() : QString()) + QStringLiteral(" in destination: ") +
                                         QString::number(id));
                return false;
            }
        }
    }
    // One of each kind is the minimum. Two processes without a dump fail just as an empty scenario
    // does, both with the message below.
    if (process && dump) {
        emit warningDestinations(QString());
        return true;
    }
    emit warningDestinations(QStringLiteral("Missing a process or dump."));
    return false;
}

// ---------------------------------------------------------------- groups

void ScenarioData::createGroup(const QString& name, const QList<Id>& destinationIds)
{
    Id groupId = 0;
    // The first group with exactly this name is reused, so calling again with the same name
    // updates that group's members and creates no second group.
    for (Id id : scenarioWrapper_->getGroupIds()) {
        if (QString::fromStdString(scenarioWrapper_->getGroupSettings(id).name) == name) {
            groupId = id;
            break;
        }
    }
    bool changed = false;
    if (isInvalidId(groupId)) {
        groupId = scenarioWrapper_->createGroup(name);
        changed = true;
    }
    if (isInvalidId(groupId)) {
        // The wrapper has reported why; filling an unset group would only fail again.
        emit warningGroups(QStringLiteral("Invalid create group"));
        return;
    }
    // A snapshot taken before any change; both loops below compare against it. With members 1 and
    // 2 and a wanted list of 2 and 3, the first loop adds 3, the second removes 1, and 2 is left
    // alone.
    const std::vector<Id> members = scenarioWrapper_->getGroupDestinationIds(groupId);
    for (Id id : destinationIds) {
        if (!contains(members, id)) {
            scenarioWrapper_->addGroupDestination(groupId, id);
            changed = true;
        }
    }
    for (Id id : members) {
        if (!destinationIds.contains(id)) {
            scenarioWrapper_->removeGroupDestination(groupId, id);
            changed = true;
        }
    }
    // Asking for the membership the group already has leaves changed false, so no edit is
    // recorded.
    if (changed)
        editedValues();
}

void ScenarioData::eraseGroup(Id groupId)
{
    scenarioWrapper_->eraseGroup(groupId);
    editedValues();
    updatedDestination(true);
    emit destinationChanged();
}

void ScenarioData::renameGroup(Id groupId, const QString& name)
{
    // The old name must be taken before updateGroup stores the new one; otherwise the comparison
    // below would find no difference and skip the edit, the validation and the signal.
    const QString before = getGroupName(groupId);
    oldb::GroupSettings settings = scenarioWrapper_->getGroupSettings(groupId);
    settings.name = name.toStdString();
    scenarioWrapper_->updateGroup(groupId, settings);
    // Runs after the update so that the lists it reads contain the new name, and it runs even when
    // the name did not change.
    checkGroupNames();
    if (name != before) {
        editedValues();
        updatedDestination(true);
        emit destinationChanged();
    }
}

// Records the edit but does not validate or emit destinationChanged, unlike eraseGroup and
// renameGroup. A caller that needs either must see to it; the same holds for
// removeGroupDestination.
void ScenarioData::addGroupDestination(Id groupId, Id destinationId)
{
    scenarioWrapper_->addGroupDestination(groupId, destinationId);
    editedValues();
}

void ScenarioData::removeGroupDestination(Id groupId, Id destinationId)
{
    scenarioWrapper_->removeGroupDestination(groupId, destinationId);
    editedValues();
}

bool ScenarioData::isDestinationInGroup(Id groupId, Id destinationId) const
{
    // Membership is asked for only once both ids are known to belong to the scenario, so an
    // unknown group or destination answers false without reaching hasGroupDestination.
    return scenarioWrapper_->hasGroup(groupId) && scenarioWrapper_->hasDestination(destinationId) &&
           scenarioWrapper_->hasGroupDestination(groupId, destinationId);
}

QString ScenarioData::getGroupName(Id groupId) const
{
    if (!scenarioWrapper_->hasGroup(groupId))
        return QString();
    return QString::fromStdString(scenarioWrapper_->getGroupSettings(groupId).name);
}

QStringList ScenarioData::getGroupNames() const
{
    QStringList names;
    for (Id id : scenarioWrapper_->getGroupIds())
        names << getGroupName(id);
    return names;
}

unsigned ScenarioData::groupCount() const
{
    return unsigned(scenarioWrapper_->getGroupIds().size());
}

bool ScenarioData::isGroupValid(Id groupId) const
{
    if (!scenarioWrapper_->hasGroup(groupId))
        return false;
    // Byte-wise, as stored.
    const std::string name = scenarioWrapper_->getGroupSettings(groupId).name;
    for (Id id : scenarioWrapper_->getGroupIds())
        if (id != groupId && scenarioWrapper_->getGroupSettings(id).name == name)
            return false;
    return true;
}

void ScenarioData::refreshGroupValidity(Id groupId, bool valid)
{
    if (valid != isGroupValid(groupId))
        updatedDestination(true);
}

void ScenarioData::checkGroupNames()
{
    const QStringList groups = getGroupNames();
    const QStringList destinations = getDestinationNames();
    for (Id id : scenarioWrapper_->getGroupIds()) {
        const QString name = getGroupName(id);
        // Uses the same comparison as checkDestinationNames. A single group with an empty name is
        // valid by isGroupValid but a clash here, so it triggers validation; a group with an
        // ordinary, unshared name does not.
        const bool clash = groups.count(name) > 1 || destinations.count(name) > 1 || name.isEmpty();
        if (clash == isGroupValid(id))
            updatedDestination(true);
    }
}

// For each group in turn, checks its name, its size and then its difference from the other groups.
// A scenario without groups passes and sends the empty text.
bool ScenarioData::validateGroups()
{
    const std::vector<Id> groups = scenarioWrapper_->getGroupIds();
    const std::vector<Id> destinations = scenarioWrapper_->getDestinationIds();
    for (Id group : groups) {
        if (!isGroupValid(group)) {
            emit warningGroups(QStringLiteral("Invalid group name."));
            return false;
        }
        // Counts over the scenario's destinations and not over the group's own list, so a member
        // the scenario does not have adds nothing to the required two.
        const auto members = std::count_if(destinations.begin(), destinations.end(),
                                           [&](Id id) { return isDestinationInGroup(group, id); });
        if (members < 2) {
            emit warningGroups(QStringLiteral("A group needs to have, at least, two predefined destinations."));
            return false;
        }
        for (Id other : groups) {
            if (other == group || destinations.empty())
                continue;
            // Two groups are the same when they agree on each destination of the scenario. With
            // destinations 1, 2 and 3, groups holding 1, 2, 3 and 1, 2 differ at 3 and pass. With
            // only two destinations a second group cannot pass, since both groups must hold both.
            const bool same = std::all_of(destinations.begin(), destinations.end(), [&](Id id) {
                return isDestinationInGroup(group, id) == isDestinationInGroup(other, id);
            });
            if (same) {
                emit warningGroups(QStringLiteral(
                    "There are two or more groups bundling the same destinations, change or delete the identical ones."));
                return false;
            }
        }
    }
    emit warningGroups(QString());
    return true;
}

// ---------------------------------------------------------------- recoveries

bool ScenarioData::isRecoveryAddressable(Id destinationId, Id modelId, Id variableId, bool dumpAllowed)
{
    if (!scenarioWrapper_->hasDestination(destinationId))
        return false;
    // Asking for the type needs a database read, so it happens only where dumps are refused. An
    // unreadable destination is refused with them, because its type is unknown.
    if (!dumpAllowed) {
        const std::optional<oldb::DestinationInfo> info = destinationInfo(destinationId);
        if (!info || info->type == oldb::DestinationType::DUMP)
            return false;
    }
    if (!scenarioWrapper_->hasModel(modelId))
        return false;
    // Looks only at models already held in models_ and attaches none, unlike getModel. A missing
    // entry gives a null pointer, and the recovery then counts as not addressable.
    const QSharedPointer<ModelFileWrapper> model = models_.value(modelId);
    return model && model->hasVariable(variableId) && scenarioWrapper_->hasVariable(modelId, variableId);
}

bool ScenarioData::isAverageRecoveryUsable(Id destinationId, Id modelId, Id variableId)
{
    // Asked for processes only: a dump needs no recovery.
    if (hasRecovery(destinationId, modelId, variableId)) {
        // A chosen RECOVERY field takes precedence over the constant. If the model or the scenario
        // lacks that field the recovery is unusable, even when a valid constant is stored beside
        // it.
        const Id field = getRecoveryVariable(destinationId, modelId, variableId);
        const QSharedPointer<ModelFileWrapper> model = getModel(modelId);
        return model && model->hasVariable(field) && scenarioWrapper_->hasVariable(modelId, field);
    }
    // A constant of 0 or 0.85 is usable. The -1 that getRecovery gives for a recovery it cannot
    // address fails the same test, so no separate check is needed.
    return getRecovery(destinationId, modelId, variableId) >= 0;
}

double ScenarioData::getRecovery(Id destinationId, Id modelId, Id variableId)
{
    if (!isRecoveryAddressable(destinationId, modelId, variableId, false))
        return -1.0;
    return scenarioWrapper_->getRecovery(destinationId, modelId, variableId).value;
}

Id ScenarioData::getRecoveryVariable(Id destinationId, Id modelId, Id variableId)
{
    if (!isRecoveryAddressable(destinationId, modelId, variableId, false))
        return 0;
    return scenarioWrapper_->getRecovery(destinationId, modelId, variableId).variableId;
}

bool ScenarioData::hasRecovery(Id destinationId, Id modelId, Id variableId)
{
    // Relies on 0 meaning no field, which getRecoveryVariable also returns for dumps and for ids
    // the scenario cannot use.
    return getRecoveryVariable(destinationId, modelId, variableId) != 0;
}

void ScenarioData::setRecovery(Id destinationId, Id modelId, Id variableId, double value)
{
    if (!isRecoveryAddressable(destinationId, modelId, variableId, false))
        return;
    // Only the constant is replaced. A RECOVERY field chosen earlier stays in the settings and
    // still takes precedence in isAverageRecoveryUsable.
    oldb::RecoverySettings settings = scenarioWrapper_->getRecovery(destinationId, modelId, variableId);
    settings.value = value;
    scenarioWrapper_->updateRecovery(destinationId, modelId, variableId, settings);
    updatedDestination(true);
    editedValues();
}

void ScenarioData::setRecoveryVariable(Id destinationId, Id modelId, Id variableId, Id recoveryVariableId)
{
    if (!isRecoveryAddressable(destinationId, modelId, variableId, true))
        return;
    // Needs no null test: isRecoveryAddressable has just found this model in models_.
    const QSharedPointer<ModelFileWrapper> model = models_.value(modelId);
    if (recoveryVariableId != 0 &&
        !(model->hasVariable(recoveryVariableId) && scenarioWrapper_->hasVariable(modelId, recoveryVariableId)))
        recoveryVariableId = 0;
    oldb::RecoverySettings settings = scenarioWrapper_->getRecovery(destinationId, modelId, variableId);
    // The constant stays in the settings, so clearing the field with 0 makes
    // isAverageRecoveryUsable fall back to the stored constant.
    settings.variableId = recoveryVariableId;
    scenarioWrapper_->updateRecovery(destinationId, modelId, variableId, settings);
    updatedDestination(true);
    editedValues();
}

QList<QPair<Id, QString>> ScenarioData::getRecoveryVariableNames(Id modelId)
{
    QList<QPair<Id, QString>> names;
    if (modelId == 0)
        modelId = getModelId();
    if (!scenarioWrapper_->hasModel(modelId))
        return names;
    const QSharedPointer<ModelFileWrapper> model = getModel(modelId);
    if (!model)
        return names;
    for (Id id : scenarioWrapper_->getVariableIdsByType(modelId, oldb::VariableType::RECOVERY)) {
        const std::shared_ptr<oldb::IVariable> variable = model->getVariable(id);
        if (!variable)
            continue;
        // The try block sits inside the loop so that one unreadable field is reported and left out
        // while the remaining fields are still listed.
        try {
            names << qMakePair(id, QString::fromStdString(variable->getInfo().name));
        } catch (...) {
            reportReadFailure(QStringLiteral("Error get variable: "));
        }
    }
    return names;
}

// ---------------------------------------------------------------- stockpiles and predefined destinations

double ScenarioData::getStockpileLimit(Id destinationId) const
{
    return scenarioWrapper_->getStockpile(destinationId).stockLimit;
}

void ScenarioData::setStockpileLimit(Id destinationId, double limit)
{
    if (!scenarioWrapper_->hasDestination(destinationId))
        return;
    oldb::StockPileSettings settings = scenarioWrapper_->getStockpile(destinationId);
    settings.stockLimit = limit;
    scenarioWrapper_->updateStockpile(destinationId, settings);
    editedValues();
}

void ScenarioData::setStockpileSetting(Id destinationId, double limit)
{
    if (!scenarioWrapper_->hasDestination(destinationId))
        return;
    oldb::StockPileSettings settings = scenarioWrapper_->getStockpile(destinationId);
    // Comes before the result check so that confirming an unchanged value raises no warning. This
    // includes no limit, as plus infinity compares equal to itself.
    if (settings.stockLimit == limit)
        return;
    if (hasResult()) {
        emit callWarning(QStringLiteral("Scenario has results"),
                         QStringLiteral("Stockpile settings cannot be changed while this scenario has results."));
        return;
    }
    settings.stockLimit = limit;
    scenarioWrapper_->updateStockpile(destinationId, settings);
    editedValues();
}

bool ScenarioData::hasStockpile() const
{
    const oldb::EconomicSettings economics = scenarioWrapper_->getEconomicSettings();
    // One positive cost is enough: a mining cost of 0 with a rehandling cost of 0.5 gives true,
    // and both at 0 give false.
    return economics.miningCost > 0 || economics.rehandlingStock > 0;
}

QString ScenarioData::getPredefinedDestinationVariable(Id modelId) const
{
    return scenarioWrapper_->getPredefinedDestinationVariable(modelId);
}

bool ScenarioData::setPredefinedDestinations(Id variableId, Id modelId)
{
    // When the wrapper refuses, the method leaves before the edit is recorded and before
    // validation, so the caller's false means neither has happened.
    if (!scenarioWrapper_->setPredefinedDestinations(variableId, modelId))
        return false;
    editedValues();
    updatedDestination(true);
    return true;
}

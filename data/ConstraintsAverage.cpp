/*
 * Adds a weight field to the bounds the base class handles, and lists the fields that can serve as
 * one. Weight and bounds sit in the same record, read and written through the two wrapper methods
 * given to the base constructor. A weight change goes through the inherited change(), so it is
 * refused, stored and revalidated just as a bound is.
 */
#include "data/ConstraintsAverage.h"

#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

using oldb::AverageConstraintSettings;
using oldb::Id;

// The order of the three help fields is the `kind` number getToolTip() takes: 0 minimum, 1
// maximum, 2 weight.
ConstraintsAverage::ConstraintsAverage(ScenarioData* scenario)
    : ConstraintsBoundsOf(scenario, oldb::VariableType::AVERAGE, QStringLiteral("tableAverage"),
                          {QStringLiteral("minAverage"), QStringLiteral("maxAverage"), QStringLiteral("weight")},
                          QStringLiteral("Average constraints cannot be changed while this scenario has results."),
                          &ScenarioData::updatedAverage, &ScenarioWrapper::getAverageConstraints,
                          &ScenarioWrapper::updateAverageConstraints)
{
}

Id ConstraintsAverage::getWeightVariable(int row, int routeType, Id routeId, Id modelId, Id variableId)
{
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    // Tested before keyOf(), which needs a row of the table.
    if (!rows.contains(row))
        return 0;
    return readRecord(keyOf(rows, row, routeType, routeId, modelId, variableId)).weightId;
}

QString ConstraintsAverage::getWeightVariableName(int row, int routeType, Id routeId, Id modelId, Id variableId)
{
    const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    const Id weightId = getWeightVariable(row, routeType, routeId, modelId, variableId);
    // The stored id can name a field that the model or the scenario lacks, so both are asked
    // before the name is fetched.
    if (!model || isInvalidId(weightId) || !model->hasVariable(weightId) || !wrapper_->hasVariable(modelId, weightId))
        return QString();
    return model->getVariableName(weightId);
}

void ConstraintsAverage::setWeightVariable(int row, int routeType, Id routeId, Id modelId, Id variableId,
                                           Id weightVariableId)
{
    // Compared ahead of change(), so choosing the current weight again gives no warning even when
    // the scenario has results.
    if (weightVariableId == getWeightVariable(row, routeType, routeId, modelId, variableId))
        return;
    change(row, routeType, routeId, modelId, variableId, [&](const Key& key) {
        // The whole record is read and written back, which keeps the cell's bounds as they were.
        AverageConstraintSettings settings = readRecord(key);
        settings.weightId = weightVariableId;
        return writeRecord(key, settings);
    });
}

QList<QPair<Id, QString>> ConstraintsAverage::getVariableNames(Id modelId)
{
    if (modelId == 0)
        modelId = scenario_->getModelId();
    QList<QPair<Id, QString>> names;
    if (!wrapper_->hasModel(modelId))
        return names;
    try {
        const std::shared_ptr<oldb::IModel> model = wrapper_->getModel(modelId);
        if (!model)
            return names;
        for (Id id : wrapper_->getVariableIds(modelId)) {
            const oldb::VariableInfo info = model->getVariable(id)->getInfo();
            const QString name = QString::fromUtf8(info.name.data(), int(info.name.size()));
            // Case is ignored here: "isValid" and "ISVALID" are both left out.
            if (info.source == oldb::VariableSource::RESULT || name.toUpper() == QLatin1String("ISVALID"))
                continue;
            names.append({id, name});
        }
    } catch (...) {
        // A field that went away meanwhile ends the list; the next call reads again.
    }
    return names;
}

bool ConstraintsAverage::isRecoveryValid(bool excluded, Id destinationId, Id modelId, Id variableId)
{
    if (excluded)
        return false;
    const std::shared_ptr<oldb::IDestination> destination = wrapper_->getDestination(destinationId);
    try {
        // A dump is accepted without a look at its recovery; a destination whose info cannot be
        // read answers false.
        if (destination && destination->getInfo().type == oldb::DestinationType::DUMP)
            return true;
    } catch (...) {
        return false;
    }
    // One rule for the table and the destinations page's check.
    return destination && scenario_->isAverageRecoveryUsable(destinationId, modelId, variableId);
}

/*
 * Supplies RouteBoundsModel with the average constraints of one route. The constructor reads the
 * fields and the weight choices and lays out the columns; the overrides then turn a row and a
 * field into calls on the scenario, adding the route's type and id and the block model's id. An
 * edited weight passes through weightIdOf before it is stored.
 */
#include "scenario/AverageModel.h"

#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"

using oldb::Id;

AverageModel::AverageModel(QObject* parent, SharedScenario scenario, Id routeId, int routeType)
    : RouteBoundsModel(parent, std::move(scenario), routeId, routeType, QStringLiteral("tableAverage"),
                       QStringLiteral("Error read average constraints"))
{
    // A failed read is reported and the columns are still built from what was read: if the weight
    // names throw, the fields are kept and the choices stay empty.
    try {
        if (scenario_) {
            fields_ = scenario_->averageVariables(modelId_);
            weightChoices_ = scenario_->averageVariableNames(modelId_);
        }
    } catch (...) {
        reportFailure();
    }
    buildColumns(fields_);
}

AverageModel::~AverageModel() = default;

void AverageModel::updateAverage()
{
    buildColumns(fields_);
}

Id AverageModel::weightIdOf(const QVariant& value) const
{
    if (!scenario_ || !value.isValid())
        return 0;
    bool ok = false;
    const qulonglong id = value.toString().trimmed().toULongLong(&ok);
    // The size is tested before the cast, since a larger number would wrap to some other id. Text
    // such as "Grade" fails the conversion and gives 0.
    if (!ok || id > qulonglong(Id(-1)) || isInvalidId(int64_t(id)))
        return 0;
    QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId_);
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    // The field has to exist in the block model and be held by the scenario; one of the two is not
    // enough.
    const bool known = model && model->hasVariable(Id(id)) && wrapper && wrapper->hasVariable(modelId_, Id(id));
    return known ? Id(id) : Id(0);
}

bool AverageModel::hasSimulations(Id field)
{
    return scenario_->isAverageVariableValid(modelId_, field);
}

double AverageModel::minimum(int row, Id field, bool simulations)
{
    return scenario_->averageMinimum(row, routeType(), routeId(), modelId_, field, simulations);
}

double AverageModel::maximum(int row, Id field, bool simulations)
{
    return scenario_->averageMaximum(row, routeType(), routeId(), modelId_, field, simulations);
}

void AverageModel::setMinimum(int row, Id field, bool simulations, double value)
{
    scenario_->setAverageMinimum(row, routeType(), routeId(), modelId_, field, simulations, value);
}

void AverageModel::setMaximum(int row, Id field, bool simulations, double value)
{
    scenario_->setAverageMaximum(row, routeType(), routeId(), modelId_, field, simulations, value);
}

bool AverageModel::isRangeValid(int row, Id field, bool simulations)
{
    return scenario_->isAverageRangeValid(row, routeType(), routeId(), modelId_, field, simulations);
}

Qt::ItemFlags AverageModel::constraintFlags(int row, bool guarded) const
{
    return scenario_->averageFlags(row, guarded);
}

QString AverageModel::cellHelp(int row, Id field, int kind, bool simulations)
{
    return scenario_->averageToolTip(row, routeType(), routeId(), modelId_, field, kind, simulations);
}

QString AverageModel::weightText(int row, Id field)
{
    return scenario_->averageWeightVariableName(row, routeType(), routeId(), modelId_, field);
}

void AverageModel::setWeight(int row, Id field, const QVariant& value)
{
    // A value that is no known field is stored as 0 instead of being refused, so it replaces the
    // earlier weight.
    scenario_->setAverageWeightVariable(row, routeType(), routeId(), modelId_, field, weightIdOf(value));
}

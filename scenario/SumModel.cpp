/*
 * Connects the shared bounds table to the sum constraints of a scenario. updateSum fetches the
 * fields and has the base lay out the columns; afterwards the base calls the hooks below for each
 * cell, and they add route type, route id and model id to the request. The hooks do not check
 * scenario_ or catch exceptions, because the base does both before and around calling them.
 */
#include "scenario/SumModel.h"

using oldb::Id;

SumModel::SumModel(QObject* parent, SharedScenario scenario, Id routeId, int routeType)
    : RouteBoundsModel(parent, std::move(scenario), routeId, routeType, QStringLiteral("tableSum"),
                       QStringLiteral("Error read sum constraints"))
{
    updateSum();
}

SumModel::~SumModel() = default;

void SumModel::updateSum()
{
    std::vector<Id> fields;
    try {
        if (scenario_)
            fields = scenario_->sumVariables(modelId_);
    } catch (...) {
        reportFailure();
    }
    // Runs after a failed read or without a scenario too; the empty field list then leaves just
    // the three range columns.
    buildColumns(fields);
}

bool SumModel::hasSimulations(Id field)
{
    // The answer decides the layout: true gives the field average and simulation pairs, four
    // columns, false a single pair.
    return scenario_->isSumVariableValid(modelId_, field);
}

double SumModel::minimum(int row, Id field, bool simulations)
{
    return scenario_->sumMinimum(row, routeType(), routeId(), modelId_, field, simulations);
}

double SumModel::maximum(int row, Id field, bool simulations)
{
    return scenario_->sumMaximum(row, routeType(), routeId(), modelId_, field, simulations);
}

void SumModel::setMinimum(int row, Id field, bool simulations, double value)
{
    scenario_->setSumMinimum(row, routeType(), routeId(), modelId_, field, simulations, value);
}

void SumModel::setMaximum(int row, Id field, bool simulations, double value)
{
    scenario_->setSumMaximum(row, routeType(), routeId(), modelId_, field, simulations, value);
}

bool SumModel::isRangeValid(int row, Id field, bool simulations)
{
    return scenario_->isSumRangeValid(row, routeType(), routeId(), modelId_, field, simulations);
}

Qt::ItemFlags SumModel::constraintFlags(int row, bool guarded) const
{
    return scenario_->sumFlags(row, guarded);
}

QString SumModel::cellHelp(int row, Id field, int kind, bool simulations)
{
    return scenario_->sumToolTip(row, routeType(), routeId(), modelId_, field, kind, simulations);
}

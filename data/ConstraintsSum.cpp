/*
 * Supplies the sum-constraint variant of the shared bounds back-end. The constructor hands the
 * base its variable type, table and column keys, refusal text, change signal and the wrapper's
 * read and write methods; the overrides here add only a lookup guard and the field names.
 */
#include "data/ConstraintsSum.h"

#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

#include <limits>

using oldb::Id;

ConstraintsSum::ConstraintsSum(ScenarioData* scenario)
    : ConstraintsBoundsOf(scenario, oldb::VariableType::SUM, QStringLiteral("tableSum"),
                          {QStringLiteral("minSum"), QStringLiteral("maxSum")},
                          QStringLiteral("Sum constraints cannot be changed while this scenario has results."),
                          &ScenarioData::updatedSum, &ScenarioWrapper::getSumConstraints,
                          &ScenarioWrapper::updateSumConstraints)
{
}

double ConstraintsSum::minimumAt(const PeriodRows& rows, int row, int routeType, Id routeId, Id modelId, Id variableId,
                                 bool simulations)
{
    // Other route types go straight to the base.
    if (routeType == 0) {
        bool fieldInModel = false;
        // A throwing lookup leaves `fieldInModel` false, so it counts as a missing field and gives
        // minus infinity instead of an error.
        try {
            const std::shared_ptr<oldb::IModel> model = wrapper_->getModel(modelId);
            fieldInModel = model && model->hasVariable(variableId);
        } catch (...) {
        }
        if (!wrapper_->hasDestination(routeId) || !wrapper_->hasModel(modelId) || !fieldInModel ||
            !wrapper_->hasVariable(modelId, variableId))
            return -std::numeric_limits<double>::infinity();
    }
    return ConstraintsBounds::minimumAt(rows, row, routeType, routeId, modelId, variableId, simulations);
}

QStringList ConstraintsSum::getVariableNames(Id modelId)
{
    QStringList names;
    if (!wrapper_->hasModel(modelId))
        return names;
    try {
        const std::shared_ptr<oldb::IModel> model = wrapper_->getModel(modelId);
        // Names follow the order of `getVariables`; those read before a throw are kept, so the
        // list can be shorter than the ids.
        for (Id id : getVariables(modelId)) {
            const std::string name = model->getVariable(id)->getInfo().name;
            names << QString::fromUtf8(name.data(), int(name.size()));
        }
    } catch (...) {
        // A field that went away meanwhile ends the list; the next call reads again.
    }
    return names;
}

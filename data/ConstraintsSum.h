#pragma once
// Back-end of a scenario's sum constraints: per period range and route, bounds on the
// sum of a SUM field.

#include "data/ConstraintsBounds.h"
#include "data/ScenarioWrapper.h"

#include <QStringList>

/// See ConstraintsBounds for cells, bounds, refusal and validation. A destination's
/// minimum is read only while the scenario has the destination, the model and the
/// field; otherwise it is no limit.
class ConstraintsSum : public ConstraintsBoundsOf<oldb::SumConstraintSettings> {
public:
    explicit ConstraintsSum(ScenarioData* scenario);

    /// Names of the scenario's SUM fields of the model, in the database's order.
    QStringList getVariableNames(oldb::Id modelId);

private:
    double minimumAt(const PeriodRows& rows, int row, int routeType, oldb::Id routeId, oldb::Id modelId,
                     oldb::Id variableId, bool simulations) override;
};

#pragma once
// Back-end of a scenario's average constraints: per period range and route, bounds on
// the tonnage-weighted average of an AVERAGE field, with an optional weight field.

#include "data/ConstraintsBounds.h"
#include "data/ScenarioWrapper.h"

#include <QList>
#include <QPair>

/// See ConstraintsBounds for cells, bounds, refusal and validation.
class ConstraintsAverage : public ConstraintsBoundsOf<oldb::AverageConstraintSettings> {
public:
    explicit ConstraintsAverage(ScenarioData* scenario);

    /// The cell's weight field; 0 for none or outside the table.
    oldb::Id getWeightVariable(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId);
    /// Its name while the model and the scenario hold it; empty otherwise.
    QString getWeightVariableName(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId);
    void setWeightVariable(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                           oldb::Id weightVariableId);
    /// The scenario's user fields of every type but "isValid" (model 0: the scenario's),
    /// in the database's order.
    QList<QPair<oldb::Id, QString>> getVariableNames(oldb::Id modelId);
    /// Whether the recovery of a destination allows an average constraint on the field:
    /// any dump; a process whose recovery is a value of 0 or more, or a recovery field
    /// the model and the scenario hold. `excluded` true answers false.
    bool isRecoveryValid(bool excluded, oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
};

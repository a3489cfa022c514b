#pragma once
// Back-end of a scenario's economic values: per period range and destination, the
// ECONOMIC field of the model that gives a block's value at that destination.

#include "oldb/oldb.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class ScenarioData;
class ScenarioWrapper;

/// A cell is (row, destination, model); its value is a field id, 0 for none. Reads go
/// to the scenario on every call; a row outside the table (or a scenario that cannot be
/// read, which the wrapper reports) gives 0, false or an empty text. A change of a
/// scenario with results is refused through the scenario's `callWarning`. GUI thread
/// only; the scenario state owns it and outlives it.
class ConstraintsEconomic {
public:
    explicit ConstraintsEconomic(ScenarioData* scenario);

    oldb::Id getValueVariable(int row, oldb::Id destinationId, oldb::Id modelId);
    /// 35 under an edit guard or without results, else 33.
    Qt::ItemFlags flags(int row, oldb::Id destinationId, oldb::Id modelId, bool guarded) const;
    /// Set, and no other destination of the range uses the same field.
    bool isValueValid(int row, oldb::Id destinationId, oldb::Id modelId);
    /// The scenario's ECONOMIC fields (model 0: the scenario's), in natural name order
    /// ("EV1", "ev2", "EV10"), equal names by id.
    QList<QPair<oldb::Id, QString>> getVariableNames(oldb::Id modelId);
    QString getValueName(int row, oldb::Id destinationId, oldb::Id modelId);
    QString getToolTip(int row, oldb::Id destinationId, oldb::Id modelId);
    void setValue(int row, oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    /// Runs the economics step of the chain when the cell's validity is not `expected`.
    void recheckValue(int row, oldb::Id destinationId, oldb::Id modelId, bool expected);

private:
    void change(int row, oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);

    ScenarioData* scenario_;
    QSharedPointer<ScenarioWrapper> wrapper_;
};

#pragma once
// Back-end of a scenario's production limits: per period range the tonnes per period
// that each destination or group of destinations may receive.

#include "oldb/oldb.h"

#include <QSharedPointer>
#include <QString>

class PeriodRows;
class ScenarioData;
class ScenarioWrapper;

/// A cell is (row, route type, route id): route type 0 a destination, any other a
/// group. Plus infinity is unlimited; minus infinity an unset capacity, the default of
/// a processing destination (every other route defaults to unlimited). A read that
/// fails gives the default and a write after it is not made (the wrapper reports the
/// failure through the scenario's `callWarning`). A change of a scenario with results
/// is refused through `callWarning`. GUI thread only; the scenario state owns it.
class ConstraintsProduction {
public:
    explicit ConstraintsProduction(ScenarioData* scenario);

    /// Always false; the table's validity is `isComplete`.
    bool isValid() const;
    /// 35 under an edit guard or without results, else 33.
    Qt::ItemFlags flags(int row, int routeType, oldb::Id routeId, bool guarded) const;
    /// The catalog's help of a destination's cell, or of the total column.
    QString getToolTip(int row, bool total, oldb::Id destinationId);
    double getCapacity(int row, int routeType, oldb::Id routeId);
    /// Writes every capacity back as it reads, after a group's membership changed.
    void refresh();
    /// Some processing destination has a capacity (0 or more) in some range.
    bool isComplete();
    /// Runs the whole validation chain after a stored change.
    void setCapacity(int row, int routeType, oldb::Id routeId, double value);

private:
    bool isProcess(oldb::Id destinationId);
    double defaultCapacity(oldb::Id routeId);
    /// The stored capacity; false when it could not be read.
    bool readCapacity(oldb::Period from, int routeType, oldb::Id routeId, double* value);
    /// `getCapacity` on rows already read.
    double capacityAt(const PeriodRows& rows, int row, int routeType, oldb::Id routeId);
    void rewrite(int row, int routeType, oldb::Id routeId);

    ScenarioData* scenario_;
    QSharedPointer<ScenarioWrapper> wrapper_;
};

#pragma once
// The sum constraints table of one route of a scenario: per period range and SUM field,
// the bounds of the field's total.

#include "scenario/RouteBoundsModel.h"

/// Reads the scenario's SUM fields anew whenever it lays its columns out, so that
/// updateSum shows fields the scenario gained since. See RouteBoundsModel for the
/// bounds. GUI thread only.
class SumModel : public RouteBoundsModel {
    Q_OBJECT
public:
    SumModel(QObject* parent, SharedScenario scenario, oldb::Id routeId, int routeType);
    ~SumModel() override;

public slots:
    /// Lays the columns out again over the scenario's SUM fields as they are now.
    void updateSum();

protected:
    bool hasSimulations(oldb::Id field) override;
    double minimum(int row, oldb::Id field, bool simulations) override;
    double maximum(int row, oldb::Id field, bool simulations) override;
    void setMinimum(int row, oldb::Id field, bool simulations, double value) override;
    void setMaximum(int row, oldb::Id field, bool simulations, double value) override;
    bool isRangeValid(int row, oldb::Id field, bool simulations) override;
    Qt::ItemFlags constraintFlags(int row, bool guarded) const override;
    QString cellHelp(int row, oldb::Id field, int kind, bool simulations) override;
};

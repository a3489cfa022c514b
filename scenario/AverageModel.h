#pragma once
// The average constraints table of one route of a scenario: per period range and
// AVERAGE field, the weight field and the bounds of the field's average.

#include "scenario/RouteBoundsModel.h"

#include <QList>
#include <QPair>

/// The fields and the weight choices are read once, when the table is made: fields the
/// scenario gains later appear when the page is built again. A weight that is no field
/// of the scenario's block model is stored as 0 (no weight). See RouteBoundsModel for
/// the bounds. GUI thread only.
class AverageModel : public RouteBoundsModel {
    Q_OBJECT
public:
    AverageModel(QObject* parent, SharedScenario scenario, oldb::Id routeId, int routeType);
    ~AverageModel() override;

    /// (id, name) of the fields a weight may be: the scenario's fields of its block model
    /// but result fields and "ISVALID".
    QList<QPair<oldb::Id, QString>> weightChoices() const { return weightChoices_; }
    /// The weight an edited value stands for: an unsigned id of a field of the block
    /// model that the scenario holds; 0 for anything else, a field's name included.
    oldb::Id weightIdOf(const QVariant& value) const;

public slots:
    /// Lays the columns out again over the fields read when the table was made.
    void updateAverage();

protected:
    bool hasSimulations(oldb::Id field) override;
    bool hasWeightColumn() const override { return true; }
    double minimum(int row, oldb::Id field, bool simulations) override;
    double maximum(int row, oldb::Id field, bool simulations) override;
    void setMinimum(int row, oldb::Id field, bool simulations, double value) override;
    void setMaximum(int row, oldb::Id field, bool simulations, double value) override;
    bool isRangeValid(int row, oldb::Id field, bool simulations) override;
    Qt::ItemFlags constraintFlags(int row, bool guarded) const override;
    QString cellHelp(int row, oldb::Id field, int kind, bool simulations) override;
    QString weightText(int row, oldb::Id field) override;
    void setWeight(int row, oldb::Id field, const QVariant& value) override;

private:
    std::vector<oldb::Id> fields_;
    QList<QPair<oldb::Id, QString>> weightChoices_;
};

#pragma once
// What the average and sum constraint tables share: one row per period range, the
// range's From, To and Timeframe, then per field of the table's type its bound pairs
// for one route (a destination or a group of destinations).

#include "data/FailureText.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>
#include <vector>

class CustomStandardItem;

/// Keeps only its column layout: every read and write goes to the scenario. A field with
/// more than one column (simulations) gets "Average min", "Average max", "Simulation
/// min" and "Simulation max", any other "Minimum" and "Maximum". An unset lower bound is
/// minus infinity, an unset upper one plus infinity; both show "<unconstrained>". Role
/// 256 gives the header model for any index, role 258 a cell's validity (a pair with its
/// minimum above its maximum is invalid in both cells). A failed read gives an empty
/// value and goes out once through the scenario's warning. GUI thread only.
class RouteBoundsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Column kinds.
    enum Kind { RangeColumn = -1, LowerBound = 0, UpperBound = 1, WeightColumn = 2 };
    enum RangeColumnIndex { From = 0, To = 1, Timeframe = 2 };
    static constexpr int kRangeColumns = 3;

    ~RouteBoundsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it. A bound takes a number
    /// or a number text (group separators allowed); anything else (an empty text, a word
    /// such as "<unconstrained>", NaN) unsets it. The period-range cells are not written.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The kind of a column; 0 for a column without a descriptor.
    int columnKind(int column) const;
    /// Whether a bound column holds the simulations pair.
    bool isSimulationColumn(int column) const;
    /// The field of a constraint column; 0 for any other column.
    oldb::Id fieldAt(int column) const;
    oldb::Id routeId() const { return routeId_; }
    int routeType() const { return routeType_; }
    oldb::Id modelId() const { return modelId_; }
    SharedScenario scenario() const { return scenario_; }

    /// What a bound cell stores for an edited value (see setData).
    static double boundOf(const QVariant& value, int kind);

public slots:
    /// Repaints the whole table after the period ranges changed.
    void rangeChanged();

protected:
    RouteBoundsModel(QObject* parent, SharedScenario scenario, oldb::Id routeId, int routeType, QString helpKey,
                     QString failureTitle);

    /// Lays the columns out again over these fields, then signals a layout change.
    void buildColumns(const std::vector<oldb::Id>& fields);
    void reportFailure() const;

    // What each table reads and writes through its own back-end of the scenario.
    virtual bool hasSimulations(oldb::Id field) = 0;
    virtual bool hasWeightColumn() const { return false; }
    virtual double minimum(int row, oldb::Id field, bool simulations) = 0;
    virtual double maximum(int row, oldb::Id field, bool simulations) = 0;
    virtual void setMinimum(int row, oldb::Id field, bool simulations, double value) = 0;
    virtual void setMaximum(int row, oldb::Id field, bool simulations, double value) = 0;
    virtual bool isRangeValid(int row, oldb::Id field, bool simulations) = 0;
    virtual Qt::ItemFlags constraintFlags(int row, bool guarded) const = 0;
    virtual QString cellHelp(int row, oldb::Id field, int kind, bool simulations) = 0;
    /// The weight column's text and write; only tables with a weight column are asked.
    virtual QString weightText(int row, oldb::Id field);
    virtual void setWeight(int row, oldb::Id field, const QVariant& value);

    SharedScenario scenario_;
    oldb::Id modelId_ = 0;

private:
    struct Column {
        QString field;
        oldb::Id fieldId = oldb::Id(-1);
        int kind = RangeColumn;
        bool simulations = false;
    };

    QVariant cellData(int row, int column, int role) const;
    QString displayText(int row, int index, const Column& column) const;
    QString toolTipText(int row, int column, const Column& descriptor) const;
    void addColumn(const QString& group, const QString& leaf, const Column& column);
    const Column* columnAt(int column) const;

    oldb::Id routeId_ = 0;
    int routeType_ = 0;
    QString helpKey_;
    QString failureTitle_;
    CustomStandardItem* header_ = nullptr;
    QVector<Column> columns_;
    mutable failure::RepeatFilter readFailures_;
};

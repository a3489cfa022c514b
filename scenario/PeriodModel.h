#pragma once
// The combined period table of the overview page: per period range every per-period
// parameter of a scenario side by side, each read from and written to its back-end.

#include "data/FailureText.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QPair>
#include <QVector>

class CustomStandardItem;

/// Keeps only its layout: the columns, rebuilt when the destinations or the ranges
/// change, and the number of ranges the views were told of. A rebuild inserts and
/// removes just the columns and rows that came and went, so the current cell, the
/// selection and an open editor stay. Role 256 gives the two-level header model, role
/// 258 a cell's validity. A scenario
/// without a geometric back-end for its block model shows the geometric and surface
/// cells empty and without flags. A failed read gives the neutral value and goes out
/// once through the scenario's warning. GUI thread only.
class PeriodModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// What a column holds.
    enum Kind {
        None = -1,
        RangeFrom = 0,
        RangeTo = 1,
        RangeTimeframe = 2,
        DestinationCapacity = 4,
        GroupCapacity = 5,
        EconomicValue = 6,
        MiningWidth = 7,
        MiningLength = 8,
        BottomWidth = 9,
        VerticalAdvance = 10,
        ForceMining = 11,
        RestrictMining = 12,
        DestinationAverage = 13,
        GroupAverage = 14,
        DestinationSum = 15,
        GroupSum = 16,
    };
    /// Sub-columns of the average and sum columns.
    enum Bound { LowerBound = 0, UpperBound = 1, Weight = 2 };

    struct Column {
        int kind = None;
        int subColumn = 0;
        oldb::Id routeId = 0;
        oldb::Id fieldId = 0;
        bool simulations = false;

        bool operator==(const Column& other) const
        {
            return kind == other.kind && subColumn == other.subColumn && routeId == other.routeId &&
                   fieldId == other.fieldId && simulations == other.simulations;
        }
    };

    PeriodModel(QObject* parent, SharedScenario scenario);
    ~PeriodModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it; see the column kinds
    /// for what each cell takes.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    /// The descriptor of a column; kind None outside the table.
    Column column(int column) const { return columns_.value(column); }
    int kindAt(int column) const { return columns_.value(column).kind; }
    int subColumnAt(int column) const { return columns_.value(column).subColumn; }
    oldb::Id routeAt(int column) const { return columns_.value(column).routeId; }
    /// 0 for a destination column, 1 for a group column.
    static int routeType(int kind);
    SharedScenario scenario() const { return scenario_; }

public slots:
    /// Rebuilds the columns.
    void updateHeaders();
    /// Rebuilds the columns, follows the number of ranges, then repaints every cell.
    void callDataChanged();
    /// Follows the number of ranges and repaints every cell without rebuilding the columns.
    void rangeChanged();

private:
    /// The columns of a layout being built, each with its header group and leaf.
    struct Layout {
        QVector<Column> columns;
        QVector<QPair<QString, QString>> leaves;
        void add(const QString& group, const QString& leaf, const Column& column);
    };

    Layout buildLayout() const;
    void addBoundColumns(Layout& layout, int kind, oldb::Id routeId, const QString& routeName, oldb::Id modelId,
                         const std::vector<oldb::Id>& fields, bool average, bool group) const;
    /// Moves the columns to `next`, removing and inserting only what changed.
    void applyColumns(const QVector<Column>& next);
    /// Tells the views of ranges added or removed since they last heard.
    void syncRows();
    QVariant cellData(int row, const Column& column, int role) const;
    QString displayText(int row, const Column& column) const;
    bool isValidCell(int row, const Column& column) const;
    QString toolTipText(int row, const Column& column) const;
    Qt::ItemFlags cellFlags(int row, const Column& column) const;
    /// False when the value is refused and nothing was written.
    bool writeCell(int row, const Column& column, const QVariant& value);
    void signalAllCells();

    SharedScenario scenario_;
    CustomStandardItem* header_ = nullptr;
    QVector<Column> columns_;
    int rows_ = 0;
    bool readOnly_ = false;
    mutable failure::RepeatFilter readFailures_;
};

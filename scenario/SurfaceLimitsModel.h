#pragma once
// The surface-limits table of a scenario: per period range the surface that forces
// mining and the one that restricts it, beside the range's From, To and Timeframe.

#include "data/FailureText.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSharedPointer>

class ConstraintsOperational;
class ConstraintsRanges;
class CustomStandardItem;

/// Keeps only its column layout; every read and write goes to the back-ends. No cell is
/// editable: the page assigns and clears surfaces through setData with the edit role.
/// Role 256 gives the two-level header model, role 258 a cell's validity. A failed read
/// gives the neutral value and is logged once per distinct failure. GUI thread only.
class SurfaceLimitsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { From = 0, To = 1, Timeframe = 2, ForceMining = 3, RestrictMining = 4, ColumnCount = 5 };

    /// The page passes the table view as the parent, so that the edit lock finds the
    /// page's guard above the model.
    SurfaceLimitsModel(QObject* parent, QSharedPointer<ConstraintsOperational> operational,
                       QSharedPointer<ConstraintsRanges> ranges);
    ~SurfaceLimitsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Only surface cells take a value: a surface id (a text that is no number clears
    /// the cell). Range cells write nothing and answer false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// The back-end column of a table column; 0 outside the table.
    int backEndColumn(int column) const;
    static bool isSurfaceColumn(int column) { return column == ForceMining || column == RestrictMining; }

public slots:
    /// Repaints the whole table after the ranges changed; nothing without rows.
    void rangeChanged();

private:
    void buildHeader();
    QVariant cellData(int row, int column, int role) const;
    QString toolTipText(int row, int column) const;

    CustomStandardItem* header_ = nullptr;
    QMap<int, int> rangeColumns_;        // table column -> ConstraintsRanges column
    QMap<int, int> operationalColumns_;  // table column -> ConstraintsOperational column
    QSharedPointer<ConstraintsOperational> operational_;
    QSharedPointer<ConstraintsRanges> ranges_;
    mutable failure::RepeatFilter readFailures_;
};

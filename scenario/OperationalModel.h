#pragma once
// The geometric constraints table of a scenario's block model: per period range the
// minimum mining width (MW), mining length (ML), bottom width (BW) and the vertical rate
// of advance (VR), in metres.

#include "data/FailureText.h"
#include "data/ScenarioData.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QSharedPointer>
#include <QVariant>

class ConstraintsOperational;
class ConstraintsRanges;
class CustomStandardItem;

/// Columns From, To, Timeframe (read-only here), then MW, ML, BW and VR. MW, ML and BW are
/// unset at minus infinity ("<none>"), VR at plus infinity ("<unlimited>"). A mining
/// length below the mining width is raised to it when the table is made and after the
/// ranges change, while the scenario may be edited; reading never writes, and a length
/// below the width always shows the width. Role 256 gives the header model, role 258
/// a cell's validity. A failed read gives an empty value and goes out once through the
/// scenario's warning. GUI thread only.
class OperationalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { From = 0, To = 1, Timeframe = 2, MiningWidth = 3, MiningLength = 4, BottomWidth = 5,
                  VerticalAdvance = 6 };
    static constexpr int kColumns = 7;

    /// `scenario` tells whether the scenario may be edited and carries the warnings;
    /// without it a scenario without results counts as editable.
    OperationalModel(QObject* parent, QSharedPointer<ConstraintsOperational> operational,
                     QSharedPointer<ConstraintsRanges> ranges, SharedScenario scenario = SharedScenario());
    ~OperationalModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it. A length takes a number
    /// or a number text; anything else unsets it (VR: unlimited). To and Timeframe take
    /// a whole number, 0 when the value is none.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The back-end column of a table column: 0 to 2 of the ranges, 0 to 3 of the
    /// geometric constraints.
    static int sourceColumn(int column);
    /// Every cell answers true for role 258 (a table without rows is valid).
    bool isTableValid() const;

    /// What a length cell stores for an edited value (see setData).
    static double lengthOf(const QVariant& value, int column);

public slots:
    /// Raises short mining lengths, then repaints every cell.
    void rangeChanged();

private:
    QVariant cellData(int row, int column, int role) const;
    QVariant displayValue(int row, int column) const;
    /// Writes MW as ML in every row whose ML is below MW, while the scenario may be edited.
    void raiseMiningLengths();
    bool mayEdit() const;
    bool mayWrite();
    void reportFailure() const;

    QSharedPointer<ConstraintsOperational> operational_;
    QSharedPointer<ConstraintsRanges> ranges_;
    SharedScenario scenario_;
    CustomStandardItem* header_ = nullptr;
    mutable failure::RepeatFilter readFailures_;
};

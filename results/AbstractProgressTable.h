#pragma once
// A list of progress steps as a table: one row per step, its text and its value.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

/// Each new step completes the one before it. GUI thread only.
class AbstractProgressTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { StepColumn = 0, ValueColumn = 1 };
    /// On every cell: the step's value, 0 to 1.
    static constexpr int ValueRole = Qt::UserRole;  // 256

    explicit AbstractProgressTable(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// Enabled and nothing else (32): steps are never selected or edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    /// The value of the current step; nothing before the first step.
    void setProgress(double value);
    /// Completes the current step (value 1) and starts a new one at 0.
    void setProgressInfo(const QString& info);

private:
    void refresh();

    QStringList texts_;
    QList<double> values_;
};

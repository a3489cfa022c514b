#pragma once
// The fields of one block model as a table: name, type, unit, the value in one block,
// the defining expression and the number of simulations, chosen per page by column key.

#include "data/ModelFileWrapper.h"
#include "oldb/oldb.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

/// Reads everything live from the model's wrapper; only the columns whose block values
/// were shown are cached, until the next rebuild. GUI thread only.
class EditModelTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum ColumnKey { Field = 0, Type = 1, Unit = 2, BlockValues = 3, Expression = 4, Simulations = 5 };
    /// Whether a cell is outlined (the block value of a field the new field refers to).
    static constexpr int OutlineRole = Qt::UserRole;

    EditModelTable(QObject* parent, QSharedPointer<ModelFileWrapper> model);
    /// Remembers the block shown for the project when block values were shown.
    ~EditModelTable() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// Shows or hides the column of that key; set before the table meets a view.
    void setColumnVisible(bool visible, int key);
    QList<int> shownKeys() const { return keys_; }
    /// The column index of a key; -1 when it is not shown.
    int columnOfKey(int key) const { return keys_.indexOf(key); }
    /// The key of a column index; -1 outside.
    int keyOfColumn(int column) const { return column >= 0 && column < keys_.size() ? keys_.at(column) : -1; }

    unsigned variableIdAt(int row) const;
    unsigned variableIdByName(const QString& name) const;
    void setBlockX(double x) { blockX_ = x; }
    void setBlockY(double y) { blockY_ = y; }
    void setBlockZ(double z) { blockZ_ = z; }
    void setNewField(const QString& name, const QString& valueText, const QString& expression);
    void clearColumnCache() { columnCache_.clear(); }

public slots:
    /// Rebuilds the rows from the model.
    void emitLayoutChanged();
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Row {
        QString name;
        oldb::Id id = 0;
        oldb::VariableType type = oldb::VariableType::OTHER;
        oldb::VariableSource source = oldb::VariableSource::USER;
    };

    bool hasNewFieldRow() const;
    int newFieldRow() const { return int(rows_.size()); }
    QVariant fieldText(const Row& row, int key) const;
    QVariant blockValue(const Row& row) const;
    QString typeName(oldb::VariableType type) const;
    /// The fields to list, in the database's order, with their information.
    std::vector<oldb::VariableInfo> listedFields(bool showResults);
    void sortRows(int column, Qt::SortOrder order);

    QSharedPointer<ModelFileWrapper> model_;
    QMap<oldb::VariableType, QString> typeNames_;
    double blockX_ = 1.0, blockY_ = 1.0, blockZ_ = 1.0;
    QList<int> keys_{Field, Type, Unit, BlockValues, Expression};
    QString newName_, newExpression_, newValue_;
    std::vector<Row> rows_;
    mutable std::map<oldb::Id, std::shared_ptr<oldb::IColumn>> columnCache_;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

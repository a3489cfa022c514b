#pragma once
// The column type page's table: one column per parsed field, the field names in row 0,
// then the values block by block, and each column's field type as its header.

#include "data/FailureText.h"
#include "oldb/IVariable.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QVector>

#include <memory>
#include <vector>

/// Values are read on demand, only for the cells the view asks for. A cell the library
/// fails to read shows empty; the failure goes out through `warningText`.
class DataCsv : public QAbstractTableModel {
    Q_OBJECT
public:
    DataCsv(QObject* parent, QVector<oldb::VariableType> types,
            std::vector<std::shared_ptr<oldb::IVariable>> fields);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QVector<oldb::VariableType>& types() const { return types_; }
    oldb::VariableType typeAt(int column) const { return types_.value(column, oldb::VariableType::OTHER); }
    int highlightedColumn() const { return highlighted_; }
    /// The column whose name is drawn in bold.
    void setHighlightedColumn(int column);

    static QString headerText(oldb::VariableType type);
    /// Average names are kept to 12 characters from U+000D to U+007F for the reports.
    static bool averageNameTooLong(const QString& name);
    static bool averageNameHasInvalidCharacters(const QString& name);

public slots:
    void updateHeaderSection(int column, oldb::VariableType type);
    void setClicked(const QModelIndex& index);
    void setSectionClicked(int section);

signals:
    void warningText(QString text);

private:
    void reportFailure(const QString& operation) const;

    QVector<oldb::VariableType> types_;
    std::vector<std::shared_ptr<oldb::IVariable>> fields_;
    std::vector<std::shared_ptr<oldb::IColumn>> firstColumns_;
    std::vector<oldb::VariableInfo> infos_;
    int highlighted_ = -1;
    mutable failure::RepeatFilter repeat_;
};

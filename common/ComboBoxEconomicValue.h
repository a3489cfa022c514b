#pragma once
// Cell editor that chooses the economic-value field of a block model.

#include "oldb/Types.h"

#include <QComboBox>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

/// Items: one per field (data: the field's id), then "<none>" and "Add New" (data 0).
/// "<none>" marks the cell invalid with a red border; "Add New" asks the page for a new
/// field. Every change of the current item is reported with the edited cell's index.
class ComboBoxEconomicValue : public QComboBox {
    Q_OBJECT
public:
    ComboBoxEconomicValue(QWidget* parent, const QModelIndex& index, const QList<QPair<oldb::Id, QString>>& fields);
    ~ComboBoxEconomicValue() override;

    QModelIndex modelIndex() const { return index_; }
    QList<QPair<oldb::Id, QString>> fields() const { return fields_; }

public slots:
    /// The current item changed to `actived`.
    void validation(int actived);

signals:
    /// The cell became valid (true) or invalid (false); only on a change.
    void changeStatus(QModelIndex index, bool status);
    /// A field or "<none>" was chosen; the delegate writes the text to the model.
    void sendTextActived(QString text, QModelIndex index);
    /// "Add New" was chosen; nothing else is reported for it.
    void addNewRequested(QModelIndex index);

private:
    QModelIndex index_;
    QList<QPair<oldb::Id, QString>> fields_;  ///< (field id, name)
};

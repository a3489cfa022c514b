#pragma once
// Cell editor that chooses a recovery field of a block model or takes a constant
// recovery between 0 and 1.

#include "oldb/Types.h"

#include <QComboBox>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

/// Items: one per field (data: the field's id), then the constant entry "<add constant>"
/// (data 0). While the constant entry is current the box is editable, takes numbers from
/// 0 to 1 and shows a red border as long as no value is typed; the typed value becomes
/// the constant entry's text.
class ComboBoxRecovery : public QComboBox {
    Q_OBJECT
public:
    ComboBoxRecovery(QWidget* parent, const QModelIndex& index, const QList<QPair<oldb::Id, QString>>& fields);
    ~ComboBoxRecovery() override;

    QModelIndex modelIndex() const { return index_; }

public slots:
    /// On every edit of the text: it becomes the current item's text.
    void setTextPosition(QString text);
    /// An item was chosen: constant mode on or off, validation, then `sendTextActived`.
    void setComboBoxEditable(int actived);
    /// Red border and `changeStatus` when the item `actived` became invalid or valid;
    /// `sendTextActived` when it is the current item.
    void recoveryValidation(int actived);

signals:
    /// The cell became valid (true) or invalid (false); only on a change.
    void changeStatus(QModelIndex index, bool status);
    void sendTextActived(QString arg, QModelIndex index);

private:
    QModelIndex index_;
};

/// Makes the box editable with the 0 to 1 validator when `index` is its last item (the
/// constant entry); for another item makes an editable box non-editable again and hands
/// the focus back to the table view that holds the editor.
void setConstantEntryMode(QComboBox* comboBox, int index);
/// Selects the constant entry in constant mode and shows text as its value;
/// "<add constant>" leaves the value empty.
void setConstantItemText(QComboBox* comboBox, const QString& text);

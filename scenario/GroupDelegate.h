#pragma once
// The name editor and the painting of the destination groups table.

#include <QMap>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class GroupModel;
class QLineEdit;

/// Group names get a short-name line edit (none while the scenario is locked); invalid
/// names a red frame; a membership cell under the pointer is tinted by its state.
class GroupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GroupDelegate(GroupModel* model, QObject* parent);
    ~GroupDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

public slots:
    /// Sender: a name editor. Marks it and emits isValidData when its validity changed.
    void validateName(QString arg);
    /// Writes a non-empty text into a valid cell.
    void setDataActived(QString arg, QModelIndex index);

signals:
    void isValidData(QModelIndex index, bool isValid);

private:
    GroupModel* model_;
    mutable QMap<QLineEdit*, QPersistentModelIndex> editors_;
};

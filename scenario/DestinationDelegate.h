#pragma once
// The cell editors and the painting of the destinations table.

#include <QMap>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class DestinationModel;
class QLineEdit;

/// Names get a short-name line edit, recoveries a field-or-constant combo box,
/// stockpile limits a number line edit; no editor opens while the scenario is locked.
/// Invalid cells get a red frame, the "—" of a dump is drawn grey.
class DestinationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DestinationDelegate(DestinationModel* model, QObject* parent);
    ~DestinationDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

public slots:
    /// Sender: a name editor. Marks it and emits isValidData when its validity changed.
    void validateName(QString arg);
    /// Sender: a stockpile editor. Marks it; a limit must be above 0 while typed.
    void validateStockLimit(QString arg);
    /// Writes a non-empty text into a valid cell.
    void setDataActived(QString arg, QModelIndex index);

signals:
    void isValidData(QModelIndex index, bool isValid);

private:
    QLineEdit* createLineEdit(QWidget* parent, const QModelIndex& index, int validatorKey) const;

    DestinationModel* model_;
    /// The open line editors and the cells they edit; an editor leaves when destroyed.
    mutable QMap<QLineEdit*, QPersistentModelIndex> editors_;
};

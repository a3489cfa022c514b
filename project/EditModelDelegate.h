#pragma once
// Draws the fields table: outlines the block values of the fields a new field refers
// to, and edits the unit of an Average field in a list of "%" and "ppm".

#include <QStyledItemDelegate>

class EditModelTable;

class EditModelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// The table is not owned.
    EditModelDelegate(QObject* parent, EditModelTable* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    bool isUnitColumn(const QModelIndex& index) const;

    EditModelTable* table_;
};

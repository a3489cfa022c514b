#pragma once
// Item delegate that centres texts in their cells.

#include <QStyledItemDelegate>

/// Used by the list of the timeframe editor.
class CenterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

#pragma once
// Paints the value column of a progress list as a bar with its percentage.

#include <QStyledItemDelegate>

/// GUI thread only.
class AbstractProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AbstractProgressDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

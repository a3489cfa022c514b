#pragma once
// Draws the name column of the recent projects: its text is rich text.

#include <QStyledItemDelegate>

class AbstractRecentsProjectsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AbstractRecentsProjectsDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

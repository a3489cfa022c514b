#pragma once
// Draws the viewer tree's first column: a check box left of the text of every
// checkable item, the text shifted to make room.

#include <QStyledItemDelegate>

class CheckboxViewerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CheckboxViewerDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    /// Where the check box of a cell is drawn.
    static QRect checkRect(const QRect& cell);
};

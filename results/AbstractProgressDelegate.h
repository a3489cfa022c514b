#pragma once
// Paints the value column of a progress list as a bar with its percentage.

#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>

/// GUI thread only.
class AbstractProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AbstractProgressDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// A horizontal bar from 0 to 100 in the rectangle, laid out as the item is, with the
    /// text centred on it; no text when it is empty.
    static QStyleOptionProgressBar barOption(const QRect& rect, const QStyleOptionViewItem& item,
                                             const QPalette& palette, int progress, const QString& text);
};

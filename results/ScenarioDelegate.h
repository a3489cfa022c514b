#pragma once
// Paints the status column of a decision tree's scenario table: the state's image, the
// queue position or the progress bar of a running scenario; edits the description.

#include <QStyledItemDelegate>

class ScenarioTable;

/// GUI thread only. Reads only the index's data, so it paints any model that answers
/// the scenario table's roles; nothing thrown while painting or editing leaves it.
class ScenarioDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `table` is borrowed; the page keeps it alive as long as this delegate.
    ScenarioDelegate(ScenarioTable* table, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    ScenarioTable* table() const { return table_; }

private:
    void paintStatus(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    ScenarioTable* table_;
};

#pragma once
// What the delegates of the period-range tables share: the editor over the whole cell,
// the red frame of invalid cells and the number checks of their line-edit editors.

#include <QStyledItemDelegate>

/// Paints a cell, then the red frame (2 pixels) when its validity role is false. GUI
/// thread only.
class PeriodTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PeriodTableDelegate(QObject* parent);
    ~PeriodTableDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

public slots:
    /// Mark the sending line edit red with "Invalid value!" while its text is not a whole
    /// number above 0, a number of 0 or more, or a number above 0, and clear the mark
    /// once it is.
    void validatePeriodsTo(const QString& text);
    void validateDoubleValues(const QString& text);
    void validateLongDouble(const QString& text);
};

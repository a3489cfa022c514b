#pragma once
// Cell editors and painting of the geometric constraints table.

#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>

class OperationalModel;

/// A length opens a plain line edit on its exact number, empty for "<none>" and
/// "<unlimited>". An emptied editor writes 0, or plus infinity (unlimited) for VR; a text
/// that is no number writes 0; an unchanged editor writes nothing. No editor opens while
/// the scenario is locked. Invalid cells get a red frame. GUI thread only.
class OperationalDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OperationalDelegate(OperationalModel* model, QObject* parent);
    ~OperationalDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The text a length editor opens with for the cell's display value.
    static QString editorText(const QVariant& shown);

private:
    QPointer<OperationalModel> model_;
};

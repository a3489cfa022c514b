#pragma once
// Cell editors and painting of the average and sum constraint tables.

#include "scenario/PeriodTableDelegate.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

class RouteBoundsModel;

/// A bound opens a line edit of signed numbers, empty for "<unconstrained>"; an emptied
/// or unreadable editor unsets the bound, an unchanged one writes nothing. No editor
/// opens while the scenario is locked. "<unconstrained>" is painted grey, invalid cells
/// get a red frame. GUI thread only.
class RouteBoundsDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    RouteBoundsDelegate(RouteBoundsModel* model, QObject* parent);
    ~RouteBoundsDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The text a bound's editor opens with for the shown text.
    static QString boundEditorText(const QString& shown);

public slots:
    /// Marks the sending line edit red with "Invalid value!" while its text is empty or
    /// not a number, and clears the mark once it is one.
    void validateDouble(const QString& text);

protected:
    /// The weight column's editor, reading and writing; only tables with one are asked.
    virtual QWidget* createWeightEditor(QWidget* parent, const QModelIndex& index) const;
    virtual void setWeightEditorData(QWidget* editor, const QModelIndex& index) const;
    virtual void setWeightModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const;

    QPointer<RouteBoundsModel> model_;
};

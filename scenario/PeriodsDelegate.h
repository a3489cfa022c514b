#pragma once
// Cell editors and painting of the period list.

#include "scenario/PeriodTableDelegate.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

class PeriodsModel;

/// Editors by column: a line edit of periods for To, the timeframe choice for
/// Timeframe, a plain line edit for Description (From is read-only). No editor opens
/// while the scenario is locked. Invalid cells get a red frame. GUI thread only.
class PeriodsDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    PeriodsDelegate(PeriodsModel* model, QObject* parent);
    ~PeriodsDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
    /// A timeframe choice takes effect at once.
    void setDataActived(const QString& text, const QModelIndex& index);

private:
    QPointer<PeriodsModel> model_;
};

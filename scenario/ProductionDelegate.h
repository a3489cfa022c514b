#pragma once
// Cell editors and painting of the production table.

#include "scenario/PeriodTableDelegate.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

class ProductionModel;

/// Editors by column: a line edit of periods for To, the timeframe choice for
/// Timeframe, a line edit of tonnes for a capacity (empty for unlimited). No editor opens
/// while the scenario is locked. Invalid cells get a red frame. GUI thread only.
class ProductionDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    ProductionDelegate(ProductionModel* model, QObject* parent);
    ~ProductionDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    /// A capacity editor closed without a change writes nothing, so an unset capacity
    /// ("<none>") stays unset; an emptied one writes plus infinity (unlimited).
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    /// `unlimitedText`: a capacity shown so opens empty, as "<unlimited>" does; `endText`:
    /// what the To cell of the open last range shows.
    void setMarkerTexts(const QString& unlimitedText, const QString& endText);
    QString unlimitedText() const { return unlimitedText_; }
    QString endText() const { return endText_; }

    /// The text a capacity editor opens with for the shown text.
    QString capacityEditorText(const QString& shown) const;

public slots:
    /// A timeframe choice takes effect at once.
    void setDataActived(const QString& text, const QModelIndex& index);

private:
    QPointer<ProductionModel> model_;
    QString unlimitedText_;
    QString endText_;
};

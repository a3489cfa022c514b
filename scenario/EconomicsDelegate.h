#pragma once
// Cell editors and painting of the economic values table.

#include "scenario/PeriodTableDelegate.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

class EconomicsModel;

/// Editors by column: a line edit of periods for To, the timeframe choice for Timeframe,
/// the field choice for a destination's cell, plain line edits for From and
/// Description. No editor opens while the scenario is locked. Invalid cells get a red
/// frame. GUI thread only.
class EconomicsDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    EconomicsDelegate(EconomicsModel* model, QObject* parent);
    ~EconomicsDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    /// `endText` is what the To cell of the open last range shows; this table has no
    /// unlimited values and keeps `unlimitedText` only for the forms' common call.
    void setMarkerTexts(const QString& unlimitedText, const QString& endText);
    QString unlimitedText() const { return unlimitedText_; }
    QString endText() const { return endText_; }

signals:
    /// "Add New" was chosen in a field choice: the page offers a new field.
    void addNewRequest();

public slots:
    void onAddNewRequested();
    /// A timeframe choice takes effect at once.
    void setDataActived(const QString& text, const QModelIndex& index);

private:
    QPointer<EconomicsModel> model_;
    QString unlimitedText_;
    QString endText_;
};

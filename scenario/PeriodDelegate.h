#pragma once
// The delegate of the combined period table: the editor of each column kind, how an
// editor is filled and committed, and the red frame and grey words of the cells.

#include "data/ScenarioData.h"
#include "oldb/Types.h"
#include "scenario/PeriodTableDelegate.h"

#include <QList>
#include <QPair>

#include <optional>

class PeriodModel;

/// No editor opens while the scenario is locked. A line editor closed unchanged writes
/// nothing, so an unset value stays unset; a list editor writes when the value it shows
/// differs from the cell's. GUI thread only.
class PeriodDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    PeriodDelegate(QObject* parent, PeriodModel* model, SharedScenario scenario);
    ~PeriodDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The weight editor's choices, taken once at construction.
    QList<QPair<oldb::Id, QString>> weightChoices() const { return weights_; }

public slots:
    /// A choice of a list editor written at once (weights and timeframes).
    void setDataActived(const QString& text, const QModelIndex& index);

private:
    /// The word a line editor opens empty on, for that cell.
    QString unsetWord(const QModelIndex& index) const;
    /// The field a list cell holds (economic value or weight); 0 when unset, nothing
    /// when it cannot be read.
    std::optional<oldb::Id> storedFieldId(const QModelIndex& index) const;

    PeriodModel* model_;
    SharedScenario scenario_;
    QList<QPair<oldb::Id, QString>> weights_;
};

#pragma once
// Cell editors and painting of the average constraints table.

#include "scenario/RouteBoundsDelegate.h"

class AverageModel;

/// As RouteBoundsDelegate, and a weight opens the list of the model's weight choices,
/// then "<none>" and "Add New"; committing either of those two clears the weight, and
/// "Add New" also asks for a new field (addNewRequest). GUI thread only.
class AverageDelegate : public RouteBoundsDelegate {
    Q_OBJECT
public:
    AverageDelegate(AverageModel* model, QObject* parent);
    ~AverageDelegate() override;

public slots:
    void onAddNewRequested();

signals:
    /// "Add New" was chosen in a weight editor.
    void addNewRequest();

protected:
    QWidget* createWeightEditor(QWidget* parent, const QModelIndex& index) const override;
    void setWeightEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setWeightModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    AverageModel* averageModel() const;
};

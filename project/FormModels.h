#pragma once
// The models page of the project ribbon page: the block model's grid, its default density
// and slope, and its fields, of which the user removes one.

#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"

#include <QPointer>
#include <QWidget>

class DensityWidget;
class EditModelDelegate;
class EditModelTable;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

/// Reaches the model only through ProjectData and ModelFileWrapper. The removal of a
/// field runs on the global thread pool; everything else on the GUI thread.
class FormModels : public QWidget {
    Q_OBJECT
public:
    FormModels(QWidget* parent, SharedProject project);
    ~FormModels() override;

    SharedProject project() const { return project_; }
    SharedModel modelFile() const { return model_; }
    EditModelTable* fieldsModel() const { return table_; }
    QWidget* densityWidget() const { return densityWidget_; }
    QWidget* slopeWidget() const { return slopeWidget_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void setModelFile(SharedModel model);
    void reloadModelFile();
    void updateDefaultValues();
    void updateQueue();
    void on_removeColumn_clicked();
    void on_fieldsTable_clicked(const QModelIndex& index);
    void on_fieldsTable_customContextMenuRequested(const QPoint& position);
    void updateVariableResults(bool show);

signals:
    void emitInfo(QString text);
    void emitProgressRange(int minimum, int maximum);
    void emitProgressShow();
    void emitProgressClose();

private:
    void buildForm();
    void reset();
    void clearSelection();
    void completeRemoval(bool erased, const QString& name);

    SharedProject project_;
    SharedModel model_;
    QTabWidget* tabWidget_ = nullptr;
    QLineEdit* dx_ = nullptr; QLineEdit* dy_ = nullptr; QLineEdit* dz_ = nullptr;
    QLineEdit* nx_ = nullptr; QLineEdit* ny_ = nullptr; QLineEdit* nz_ = nullptr;
    QLineEdit* ox_ = nullptr; QLineEdit* oy_ = nullptr; QLineEdit* oz_ = nullptr;
    QLineEdit* rz_ = nullptr;
    QGroupBox* defaultsBox_ = nullptr;
    QHBoxLayout* defaultsLayout_ = nullptr;
    QTableView* fieldsTable_ = nullptr;
    QPushButton* removeColumn_ = nullptr;
    EditModelTable* table_ = nullptr;
    EditModelDelegate* delegate_ = nullptr;
    QPointer<QWidget> densityWidget_;
    QPointer<QWidget> slopeWidget_;
};

#pragma once
// The project side of the main window: the ribbon page "&PROJECT" and one page of the
// central stack, which shows either the models page or the block-model editor.

#include "app/PageClasses.h"
#include "app/PageController.h"
#include "data/ProjectData.h"

#include <QMetaObject>
#include <QPointer>

class QAction;

/// Serves one project; never shown itself, it parents the forms and carries the
/// signals. Both forms are made by setProject and placed one at a time. GUI thread only.
class ModelTab : public PageController {
    Q_OBJECT
public:
    /// Which form the central page shows.
    enum FormKind { ModelsKind = 0, EditModelKind = 1, NoKind = 2 };

    ModelTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~ModelTab() override;

    int currentFormKind() const { return currentFormKind_; }
    pages::Models* formModels() const { return formModels_; }
    pages::EditModel* formEditModel() const { return formEditModel_; }
    QAction* exportAction() const { return exportAction_; }
    QAction* parametersAction() const { return parametersAction_; }
    QAction* functionAction() const { return functionAction_; }

signals:
    void sendUpdateQueue();

public slots:
    void setProject(SharedProject project);
    void setFocusFormModels();
    void setFocusFormEditModel();
    void changeTab(int index);
    void exportCsv();
    void checkRunningScenario();
    void updatedQueue();
    void updatedStatus();
    void setFormChecked(QAction* action);

private:
    void buildRibbonPage();
    /// Puts the form of that kind into the container, once; the export rule always.
    void switchToKind(int kind);
    QSharedPointer<ModelFileWrapper> currentModel() const;
    void runExportWizard();

    SharedProject project_;
    QHBoxLayout* containerLayout_ = nullptr;
    QPointer<QAction> parametersAction_;
    QPointer<QAction> functionAction_;
    QPointer<QAction> exportAction_;
    QPointer<QWidget> currentForm_;
    QPointer<pages::Models> formModels_;
    QPointer<pages::EditModel> formEditModel_;
    int currentFormKind_ = NoKind;
    QMetaObject::Connection statusConnection_;
};

#pragma once
// The project side of the main window: the ribbon page "&PROJECT" and one page of the
// central stack, which shows either the models page or the block-model editor.

#include "app/PageClasses.h"
#include "data/ProjectData.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QStackedWidget;

namespace Qtitan {
class RibbonBar;
class RibbonPage;
}  // namespace Qtitan

/// Serves one project; never shown itself, it parents the forms and carries the
/// signals. Both forms are made by setProject and placed one at a time. GUI thread only.
class ModelTab : public QWidget {
    Q_OBJECT
public:
    /// Which form the central page shows.
    enum FormKind { ModelsKind = 0, EditModelKind = 1, NoKind = 2 };

    ModelTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~ModelTab() override;

    int pageIndex() const { return pageIndex_; }
    Qtitan::RibbonPage* ribbonPage() const { return ribbonPage_; }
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
    void selectRibbonPage();
    /// Puts the form of that kind into the container, once; the export rule always.
    void switchToKind(int kind);
    QSharedPointer<ModelFileWrapper> currentModel() const;
    void runExportWizard();

    QPointer<Qtitan::RibbonBar> ribbonBar_;
    SharedProject project_;
    QPointer<QWidget> container_;
    QHBoxLayout* containerLayout_ = nullptr;
    QPointer<QStackedWidget> centralStack_;
    QPointer<Qtitan::RibbonPage> ribbonPage_;
    int pageIndex_ = -1;
    QPointer<QAction> parametersAction_;
    QPointer<QAction> functionAction_;
    QPointer<QAction> exportAction_;
    QPointer<QWidget> currentForm_;
    QPointer<pages::Models> formModels_;
    QPointer<pages::EditModel> formEditModel_;
    int currentFormKind_ = NoKind;
    QMetaObject::Connection statusConnection_;
};

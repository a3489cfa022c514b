#pragma once
// The queue side of the main window: the ribbon page "&QUEUE", whose context title counts
// the runs, and one page of the central stack with the queue page.

#include "app/PageClasses.h"
#include "data/ProjectData.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QStackedWidget;
class QueueManager;

namespace Qtitan {
class RibbonBar;
class RibbonPage;
}  // namespace Qtitan

/// Serves one project; never shown itself. The queue page is made on its first show.
/// GUI thread only.
class QueueTab : public QWidget {
    Q_OBJECT
public:
    QueueTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~QueueTab() override;

    int pageIndex() const { return pageIndex_; }
    Qtitan::RibbonPage* ribbonPage() const { return ribbonPage_; }
    pages::QueueMain* formQueueMain() const { return formQueueMain_; }
    QAction* clearCompletedAction() const { return clearCompletedAction_; }

signals:
    void updateContextTitle();
    void sendIsRunning(bool running);
    void sendScenario(SharedScenario scenario);

public slots:
    void setProject(SharedProject project);
    void updateQueue();
    void removeCompleted();
    void setFocusFormQueueMain();
    void changeTab(int index);
    void setFormChecked(QAction* action);
    void forwardScenario(SharedScenario scenario);

private:
    void selectRibbonPage();
    void showQueuePage();

    QPointer<Qtitan::RibbonBar> ribbonBar_;
    SharedProject project_;
    QPointer<QStackedWidget> centralStack_;
    QPointer<Qtitan::RibbonPage> ribbonPage_;
    int pageIndex_ = -1;
    QPointer<QAction> clearCompletedAction_;
    QPointer<pages::QueueMain> formQueueMain_;
    QPointer<QWidget> container_;
    QHBoxLayout* containerLayout_ = nullptr;
    QPointer<QueueManager> connectedQueue_;
};

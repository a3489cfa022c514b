#pragma once
// The queue side of the main window: the ribbon page "&QUEUE", whose context title counts
// the runs, and one page of the central stack with the queue page.

#include "app/PageClasses.h"
#include "app/PageController.h"
#include "data/ProjectData.h"

#include <QPointer>

class QAction;
class QueueManager;

/// Serves one project; never shown itself. The queue page is made on its first show.
/// GUI thread only.
class QueueTab : public PageController {
    Q_OBJECT
public:
    QueueTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~QueueTab() override;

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
    void showQueuePage();

    SharedProject project_;
    QPointer<QAction> clearCompletedAction_;
    QPointer<pages::QueueMain> formQueueMain_;
    QHBoxLayout* containerLayout_ = nullptr;
    QPointer<QueueManager> connectedQueue_;
};

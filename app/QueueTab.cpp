/*
 * Keeps the queue's ribbon page and its page in the central stack in step with one project's
 * queue. setProject binds the queue's four signals to updateQueue, which recomputes the context
 * title and the button from the current counts and then emits updateContextTitle. The queue page
 * is made late: changeTab or setFocusFormQueueMain leads to showQueuePage, which creates it once a
 * project is set.
 */
#include "app/QueueTab.h"

#include "common/CallFormButton.h"
#include "data/QueueManager.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QStackedWidget>

QueueTab::QueueTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack)
    : PageController(parent, bar, centralStack)
{
    if (addRibbonPage(tr("&QUEUE"), QStringLiteral("queuetab"))) {
        Qtitan::RibbonGroup* group = ribbonPage_->addGroup(tr("Queue"));
        group->setContentAlignment(Qt::AlignCenter);
        auto* button = new CallFormButton(group, QIcon(QStringLiteral(":/res/trash.svg")), tr("&Clear Completed"),
                                          QStringLiteral("callFormQueueMain"), this);
        button->setCheckable(false);
        clearCompletedAction_ = button->action();
        connect(clearCompletedAction_, &QAction::triggered, this, &QueueTab::removeCompleted);
    }

    containerLayout_ = addCentralPage(QStringLiteral("WidgetTabMain"));
    if (centralStack_)
        connect(centralStack_, &QStackedWidget::currentChanged, this, &QueueTab::changeTab);
}

QueueTab::~QueueTab()
{
    // No queue page is to be made while the controller goes.
    if (centralStack_)
        centralStack_->disconnect(this);
    // Deleted here and not left to its parent widget, so that the page goes before the controller
    // and before the project reference is dropped.
    delete formQueueMain_;
    project_.reset();
}

void QueueTab::setProject(SharedProject project)
{
    project_ = std::move(project);
    if (clearCompletedAction_)
        clearCompletedAction_->setEnabled(true);
    QSharedPointer<QueueManager> queue = project_ ? project_->queueManager() : nullptr;
    // Signals of a former queue would otherwise go on refreshing this tab. The guarded pointer
    // reads null if that queue has been destroyed meanwhile.
    if (connectedQueue_ && connectedQueue_ != queue.data())
        connectedQueue_->disconnect(this);
    connectedQueue_ = queue.data();
    if (queue) {
        // Unique: the first show binds the same project again.
        QueueManager* q = queue.data();
        connect(q, &QueueManager::queueChanged, this, &QueueTab::updateQueue, Qt::UniqueConnection);
        connect(q, &QueueManager::progressUpdated, this, &QueueTab::updateQueue, Qt::UniqueConnection);
        connect(q, &QueueManager::executionStarted, this, &QueueTab::updateQueue, Qt::UniqueConnection);
        connect(q, &QueueManager::executionCompleted, this, &QueueTab::updateQueue, Qt::UniqueConnection);
    }
    updateQueue();
}

void QueueTab::updateQueue()
{
    if (!project_)
        return;
    QSharedPointer<QueueManager> queue = project_->queueManager();
    if (!queue)
        return;
    const int total = queue->count();
    if (ribbonPage_) {
        if (total > 0) {
            const int running = queue->runningCount();
            const int completed = queue->completedCount();
            // "Running" only while something runs or waits: a failed entry is finished
            // too, until it is retried.
            const bool active = running > 0 || queue->queuedCount() > 0;
            ribbonPage_->setContextColor(Qtitan::ContextColorRed);
            // Of 5 entries with 3 completed, 1 running and 1 waiting, the title is "Running
            // (4/5)". With 4 completed, 1 failed and nothing running or waiting, it is "All
            // Completed (5)".
            ribbonPage_->setContextTitle(completed == total || !active
                                             ? tr("All Completed (%1)").arg(total)
                                             : tr("Running (%1/%2)").arg(running + completed).arg(total));
        } else {
            ribbonPage_->setContextColor(Qtitan::ContextColorNone);
            ribbonPage_->setContextTitle(QString());
        }
    }
    if (clearCompletedAction_)
        clearCompletedAction_->setEnabled(total > 0);
    if (ribbonBar_)
        ribbonBar_->updateLayout();
    emit updateContextTitle();
}

void QueueTab::removeCompleted()
{
    if (!project_)
        return;
    project_->removeCompleted();
    updateQueue();
}

void QueueTab::changeTab(int index)
{
    // The signal reports each page change of the central stack, so other indexes are ignored.
    if (index == pageIndex_ && project_)
        showQueuePage();
}

void QueueTab::setFocusFormQueueMain()
{
    showQueuePage();
}

void QueueTab::showQueuePage()
{
    if (!formQueueMain_ && project_) {
        // The parameter is taken by value, so passing the member is sound: the copy exists before
        // the member is assigned. The call refreshes the title and the bindings before the page
        // appears.
        setProject(project_);
        formQueueMain_ = new pages::QueueMain(this, parentWidget(), project_);
        containerLayout_->addWidget(formQueueMain_);
    }
    // The ribbon page is selected even without a project; then there is just no queue page to
    // focus.
    selectRibbonPage();
    if (formQueueMain_)
        formQueueMain_->setFocus(Qt::OtherFocusReason);
}

void QueueTab::setFormChecked(QAction* action)
{
    if (clearCompletedAction_)
        clearCompletedAction_->setChecked(false);
    if (action)
        action->setChecked(true);
}

void QueueTab::forwardScenario(SharedScenario scenario)
{
    emit sendScenario(scenario);
}

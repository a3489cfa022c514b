/*
 * Drives a table page over a project's run queue: clicks, double-clicks and context menu choices
 * become retries, reruns, removals, priority changes and moves. The user's actions enter through
 * guarded, which logs exceptions, and then work on the shared QueueManager obtained through the
 * project. Rows are only momentary positions, because signals, dialogs and menus can let the queue
 * change in the meantime. Code that crosses such a point therefore holds the scenario itself and
 * asks rowOf for its present row before touching the queue again. Without a project the page still
 * builds, and its actions do nothing.
 */
#include "results/FormQueueMain.h"

#include "ui_FormQueueMain.h"

#include "data/QueueManager.h"
#include "results/AbstractQueueDelegate.h"
#include "results/AbstractQueueTable.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

#include <algorithm>
#include <exception>

namespace {

// Priorities stay within 1 to 5; raisePriority and lowerPriority clamp at these ends.
constexpr int kLowestPriority = 1;
constexpr int kHighestPriority = 5;

/// Runs one user action; nothing of it may reach Qt's event loop.
template <class Action>
void guarded(const char* what, Action&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Queue page:" << what << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Queue page:" << what << "failed: unknown error.";
    }
}

/// The lower half of a cell starts at its integer middle.
bool inUpperHalf(const QRect& cell, int y)
{
    // With top 30 and height 25 the middle is 30 + 12 = 42, so y = 41 is in the upper half and y =
    // 42 in the lower.
    return y < cell.top() + cell.height() / 2;
}

}  // namespace

FormQueueMain::FormQueueMain(QWidget* parent, QWidget* mainWindow, SharedProject project)
    : QWidget(parent), ui_(std::make_unique<Ui::FormQueueMain>()), project_(std::move(project)), mainWindow_(mainWindow)
{
    // setupUi also connects slots by name: the on_queueTable_ methods depend on the table keeping
    // the object name queueTable.
    ui_->setupUi(this);

    model_ = new AbstractQueueTable(this, project_);
    delegate_ = new AbstractQueueDelegate(model_, this);
    QTableView* view = ui_->queueTable;
    // The model must be set before the resize modes below, since a mode can only be given to a
    // column that exists.
    view->setModel(model_);
    view->setItemDelegate(delegate_);
    view->verticalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background: none;border-bottom: 1px;border-top: 1px;border-left: 1px;border-rigth: 1px;}"));
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(AbstractQueueTable::ActionColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(AbstractQueueTable::ProgressColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(AbstractQueueTable::OrderColumn, QHeaderView::ResizeToContents);
    connect(view, &QWidget::customContextMenuRequested, this, &FormQueueMain::showContextMenu);
}

// Defaulted here, where the generated UI class is complete, because unique_ptr needs the full type
// to delete it.
FormQueueMain::~FormQueueMain() = default;

QTableView* FormQueueMain::table() const
{
    return ui_->queueTable;
}

bool FormQueueMain::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

QSharedPointer<QueueManager> FormQueueMain::queue() const
{
    // A null result stands for "no project"; callers test it before use.
    return project_ ? project_->queueManager() : QSharedPointer<QueueManager>();
}

// Finds the present row by the pair of tree and scenario ids. The result is -1 without a queue or
// scenario, and callers take any negative row as "no longer queued".
int FormQueueMain::rowOf(const SharedScenario& scenario) const
{
    const QSharedPointer<QueueManager> q = queue();
    return q && scenario ? q->indexOf(scenario->getTreeId(), scenario->getScenarioId()) : -1;
}

// ---------------------------------------------------------------- clicks

void FormQueueMain::on_queueTable_clicked(const QModelIndex& index)
{
    if (!project_ || !index.isValid())
        return;
    guarded("a click", [&] {
        switch (index.column()) {
        case AbstractQueueTable::ActionColumn:
            // An entry gone since the click leaves the table as it is.
            if (!project_->queuedScenarioAt(index.row()))
                return;
            clickAction(index.row());
            break;
        case AbstractQueueTable::OrderColumn:
            clickOrder(index);
            break;
        default:
            break;
        }
        // Reached for clicks in any column, so the table is repainted even if the queue stayed the
        // same.
        ui_->queueTable->update();
        ui_->queueTable->viewport()->update();
    });
}

// The same button means different things by status: retry or rerun for Ready, announce or rerun
// for Optimized, cancel for Queued, and plain removal for the rest.
void FormQueueMain::clickAction(int row)
{
    // This shared pointer keeps the scenario alive after its entry is removed, which the reruns
    // below rely on.
    const SharedScenario scenario = project_->queuedScenarioAt(row);
    if (!scenario)
        return;
    const QSharedPointer<QueueManager> q = queue();
    switch (scenario->getStatus()) {
    case ScenarioData::Ready:
        if (q && q->retryAt(row))
            break;
        // The queue retries failed runs only; a cancelled entry is run afresh, as its
        // "Run scenario again" promises. A failed run that cannot be retried keeps its entry.
        if (scenario->getRunResult() != ScenarioData::RunFailed) {
            // The old entry goes first, so that the new request does not meet it in the queue.
            project_->removeFromQueue(row);
            runAgain(scenario);
        }
        break;
    case ScenarioData::Optimized:
        // A cancelled run has no result to announce, so it is started again instead.
        if (scenario->isCanceled()) {
            project_->removeFromQueue(row);
            runAgain(scenario);
        } else {
            emit project_->scenarioCompleted(scenario->getTreeId(), scenario->getScenarioId());
            // The shell's answer to the announcement may have changed the queue.
            const int now = rowOf(scenario);
            if (now >= 0)
                project_->removeFromQueue(now);
        }
        break;
    case ScenarioData::Queued: {
        // Cancelling may itself change the queue, so the row is looked up afresh before the
        // removal.
        scenario->on_cancelRun_clicked();
        const int now = rowOf(scenario);
        if (now >= 0)
            project_->removeFromQueue(now);
        break;
    }
    default:
        // A running entry is cancelled by the queue instead of removed.
        project_->removeFromQueue(row);
        break;
    }
}

// Connects before pressing run, as a request sent earlier would be lost. The unique connection
// keeps repeated reruns from enqueuing the scenario several times per request.
void FormQueueMain::runAgain(const SharedScenario& scenario)
{
    // The run button's request reaches the queue only through the project; only the
    // current scenario is wired to it, and this one may be any scenario.
    connect(scenario.data(), &ScenarioData::sendToQueue, project_.data(), &ProjectData::enqueue, Qt::UniqueConnection);
    scenario->on_run_clicked();
}

void FormQueueMain::clickOrder(const QModelIndex& index)
{
    const QSharedPointer<QueueManager> q = queue();
    if (!q)
        return;
    // Only waiting entries react to the order arrows; other states ignore the click.
    const SharedScenario scenario = q->scenarioAt(index.row());
    if (!scenario || scenario->getStatus() != ScenarioData::Queued)
        return;
    const QRect cell = ui_->queueTable->visualRect(index);
    // The clicked signal carries no position, so the cursor is read and mapped to the viewport,
    // the coordinates visualRect uses.
    const int y = ui_->queueTable->viewport()->mapFromGlobal(QCursor::pos()).y();
    if (inUpperHalf(cell, y))
        moveUpWithConfirm(index.row());
    else
        moveDownWithConfirm(index.row());
}

void FormQueueMain::on_queueTable_doubleClicked(const QModelIndex& index)
{
    if (!project_ || !index.isValid() || index.column() != AbstractQueueTable::ProgressColumn)
        return;
    // Announces a finished scenario again but leaves its entry in place, unlike the action button.
    guarded("a double-click", [&] {
        const QSharedPointer<QueueManager> q = queue();
        const SharedScenario scenario = q ? q->scenarioAt(index.row()) : SharedScenario();
        if (scenario && scenario->getStatus() == ScenarioData::Optimized)
            emit project_->scenarioCompleted(scenario->getTreeId(), scenario->getScenarioId());
    });
}

// ---------------------------------------------------------------- priorities and moves

void FormQueueMain::raisePriority(int row)
{
    const QSharedPointer<QueueManager> q = queue();
    // At 5 the sum is 6 and is cut back to 5.
    if (q)
        q->setPriority(row, std::min(q->priorityAt(row) + 1, kHighestPriority));
}

void FormQueueMain::lowerPriority(int row)
{
    const QSharedPointer<QueueManager> q = queue();
    // At 1 the difference is 0 and is lifted back to 1.
    if (q)
        q->setPriority(row, std::max(q->priorityAt(row) - 1, kLowestPriority));
}

bool FormQueueMain::canMoveUnderAbove(int row) const
{
    const QSharedPointer<QueueManager> q = queue();
    const SharedScenario above = q && row > 0 ? q->scenarioAt(row - 1) : SharedScenario();
    // Relies on the order of the status values: only an entry whose status comes before Running
    // may be passed. Row 0 has nothing above and gives false.
    return above && above->getStatus() < ScenarioData::Running;
}

void FormQueueMain::moveUpWithConfirm(int row)
{
    const QSharedPointer<QueueManager> q = queue();
    if (!q || row <= 0 || row >= q->count() || !canMoveUnderAbove(row))
        return;
    const int own = q->priorityAt(row);
    const int above = q->priorityAt(row - 1);
    // Equal priorities swap without a question; only a higher one above needs the user's consent.
    if (own == above) {
        q->moveUp(row);
        return;
    }
    if (own > above)
        return;
    const SharedScenario scenario = q->scenarioAt(row);
    // The question runs its own event loop, in which the page may be destroyed. The pointer then
    // turns null, and the method returns without touching members.
    QPointer<FormQueueMain> self(this);
    if (!ask(tr("Increase Priority"),
             tr("The item above has a higher priority. Do you want to increase this item's priority?")) ||
        !self)
        return;
    // The queue went on while the question was open: the entry is found again.
    const int now = rowOf(scenario);
    if (now < 0)
        return;
    // One step per confirmation: 2 below a 4 becomes 3, not 4. The new priority may shift the
    // entry, hence the second lookup before moveUp.
    raisePriority(now);
    const int raised = rowOf(scenario);
    if (raised >= 0)
        q->moveUp(raised);
}

void FormQueueMain::moveDownWithConfirm(int row)
{
    const QSharedPointer<QueueManager> q = queue();
    // The last row has nothing below it, so it is refused along with rows out of range.
    if (!q || row < 0 || row >= q->count() - 1)
        return;
    const int own = q->priorityAt(row);
    const int below = q->priorityAt(row + 1);
    if (own == below) {
        q->moveDown(row);
        return;
    }
    if (below > own)
        return;
    const SharedScenario scenario = q->scenarioAt(row);
    QPointer<FormQueueMain> self(this);
    if (!ask(tr("Decrease Priority"),
             tr("The item below has a lower priority. Do you want to decrease this item's priority?")) ||
        !self)
        return;
    // Here only the priority changes, by one step: 4 above a 2 becomes 3.
    const int now = rowOf(scenario);
    if (now >= 0)
        lowerPriority(now);
}

bool FormQueueMain::ask(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // The object names let the two buttons be found independently of their translated text.
    box.button(QMessageBox::Yes)->setObjectName(QLatin1String(kQuestionYes));
    box.button(QMessageBox::No)->setObjectName(QLatin1String(kQuestionNo));
    // Closing the box without choosing counts as No.
    return box.exec() == QMessageBox::Yes;
}

// ---------------------------------------------------------------- context menu

void FormQueueMain::showContextMenu(const QPoint& position)
{
    if (!project_)
        return;
    guarded("the context menu", [&] {
        QTableView* view = ui_->queueTable;
        // The position arrives in viewport coordinates, which indexAt and visualRect share, so it
        // needs no mapping until the menu is shown.
        const QModelIndex index = view->indexAt(position);
        const QSharedPointer<QueueManager> q = queue();
        if (!index.isValid() || !q)
            return;
        const int row = index.row();
        const SharedScenario scenario = q->scenarioAt(row);
        if (!scenario)
            return;
        const int count = q->count();
        const int priority = q->priorityAt(row);

        // No parent: the page may go while the menu runs its own loop.
        QMenu menu(tr("Menu"));
        QMenu* priorities = menu.addMenu(tr("Set Priority"));
        QAction* high = priorities->addAction(tr("High"));
        QAction* low = priorities->addAction(tr("Low"));
        menu.addSeparator();

        QAction* up = nullptr;
        QAction* down = nullptr;
        // In the order column the half under the pointer picks the one direction offered, and
        // differing priorities are allowed because the move can ask.
        if (index.column() == AbstractQueueTable::OrderColumn) {
            if (!inUpperHalf(view->visualRect(index), position.y())) {
                if (row < count - 1)
                    down = menu.addAction(tr("Move Down"));
            } else if (row > 0 && canMoveUnderAbove(row)) {
                up = menu.addAction(tr("Move Up"));
            }
        } else {
            // Elsewhere both directions may appear, but only towards a neighbour of equal
            // priority, where no question is needed.
            if (row > 0 && canMoveUnderAbove(row) && q->priorityAt(row - 1) == priority)
                up = menu.addAction(tr("Move Up"));
            if (row < count - 1 && q->priorityAt(row + 1) == priority)
                down = menu.addAction(tr("Move Down"));
        }

        menu.addSeparator();
        QAction* remove = nullptr;
        const int status = scenario->getStatus();
        // Waiting and running entries get no removal item; the comparison relies on the order of
        // the status values.
        if (status == ScenarioData::Optimized || status < ScenarioData::Queued)
            remove = menu.addAction(tr("Remove from Queue"));

        QPointer<FormQueueMain> self(this);
        // Returns null when the menu is dismissed. That is ruled out next, so an item that was not
        // offered, still null, cannot match the choice below.
        QAction* chosen = menu.exec(view->viewport()->mapToGlobal(position));
        if (!self || !chosen)
            return;
        // The entry under the point when the menu opened, wherever it is now.
        const int now = rowOf(scenario);
        if (now < 0)
            return;
        if (chosen == high)
            raisePriority(now);
        else if (chosen == low)
            lowerPriority(now);
        else if (chosen == up)
            moveUpWithConfirm(now);
        else if (chosen == down)
            moveDownWithConfirm(now);
        else if (chosen == remove)
            q->removeAt(now);
        // Checked again because a move may have opened a question, during which the page could
        // have gone.
        if (self)
            view->viewport()->update();
    });
}

#pragma once
// The queue page: the open project's run queue as a table whose clicks, double-clicks
// and context menu cancel, retry, re-run, remove, reorder and reprioritise its entries,
// and announce a finished run so that its results open.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AbstractQueueDelegate;
class AbstractQueueTable;
class QModelIndex;
class QTableView;
class QueueManager;

namespace Ui {
class FormQueueMain;
}

/// Keeps no queue state of its own: every action reads the entry of its row from the
/// project's queue when it runs, since the queue's timer and the running optimisation
/// change the queue in between. Actions without a project, a queue, an entry or a
/// row in range do nothing. GUI thread only.
class FormQueueMain : public QWidget {
    Q_OBJECT
public:
    /// Object names of the Yes and No buttons of the page's priority questions.
    static constexpr const char* kQuestionYes = "queueQuestionYes";
    static constexpr const char* kQuestionNo = "queueQuestionNo";

    /// `mainWindow` is kept for the shell and not used by the page. The table model and
    /// its delegate are children of the page.
    FormQueueMain(QWidget* parent, QWidget* mainWindow, SharedProject project);
    ~FormQueueMain() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedProject project() const { return project_; }
    QWidget* mainWindow() const { return mainWindow_; }
    AbstractQueueTable* model() const { return model_; }
    AbstractQueueDelegate* delegate() const { return delegate_; }
    QTableView* table() const;

public slots:
    /// Column 0 acts by the entry's run state; column 2 moves a waiting entry up or
    /// down by the half of the cell under the mouse cursor.
    void on_queueTable_clicked(const QModelIndex& index);
    /// On column 1 of a finished entry: announces it; the entry stays.
    void on_queueTable_doubleClicked(const QModelIndex& index);
    /// The entry's menu at a point of the table's viewport: priority, moves, removal.
    void showContextMenu(const QPoint& position);

private:
    QSharedPointer<QueueManager> queue() const;
    /// Where the scenario's entry is now; -1 when it left the queue.
    int rowOf(const SharedScenario& scenario) const;

    void clickAction(int row);
    void clickOrder(const QModelIndex& index);
    /// Queues the scenario again as its run button does.
    void runAgain(const SharedScenario& scenario);

    void raisePriority(int row);
    void lowerPriority(int row);
    void moveUpWithConfirm(int row);
    void moveDownWithConfirm(int row);
    /// Whether "Move Up" can act on the row: the entry above is neither running nor
    /// finished (run state below 10).
    bool canMoveUnderAbove(int row) const;
    /// A Yes/No question without parent or icon, Yes the default; true only for Yes.
    static bool ask(const QString& title, const QString& text);

    std::unique_ptr<Ui::FormQueueMain> ui_;
    SharedProject project_;
    QPointer<QWidget> mainWindow_;
    AbstractQueueTable* model_ = nullptr;
    AbstractQueueDelegate* delegate_ = nullptr;
};

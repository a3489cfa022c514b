// The run queue's table model and delegate over the real queue of the scenario fixture,
// with the batch held open so that nothing starts unless a test lets it; the progress
// list and its delegate on their own.

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "results/AbstractProgressDelegate.h"
#include "results/AbstractProgressTable.h"
#include "results/AbstractQueueDelegate.h"
#include "results/AbstractQueueTable.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// Checks the run queue's table by painting single cells into white images and comparing what the
// delegate asked a recording style to draw, next to direct reads of the model's roles, flags and
// signals. The path runs from a scenario's run or cancel click into the project's queue, through
// the model's refresh, to the delegate and the recorder, which is emptied before each cell. Rows
// move whenever priorities change or entries leave, so the tests look up an entry's position at
// the moment they need it. The progress list gets the same treatment with a table and delegate
// that need no project.
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << value.typeName() << '(' << value.toString().toStdString() << ')';
}

namespace {

using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;

// The view's rows and the cells painted alone share this height, so the pixel positions expected
// below hold for this value and have to be worked out again if it changes.
constexpr int kRowHeight = 68;
const QSize kProgressCell(640, kRowHeight);
const QSize kOrderCell(48, kRowHeight);

/// A line of text the delegate drew outside a progress bar.
struct DrawnText {
    QString text;
    // True only for a weight of exactly QFont::Bold; a demi-bold or black font reads as false.
    bool bold = false;
    QRect rect;
};

/// Fusion, recording the progress bars and item texts it is asked to draw.
class RecordingStyle : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style created here. A fixed base style keeps
    // the drawing independent of the desktop the tests run on.
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Drawing functions of a style are const, hence the mutable records. Each call is also passed
    // on to Fusion, so the image receives real pixels for the checks that look at colours.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ProgressBar) {
            // The option is copied because it belongs to the caller and need not outlive the call.
            // The cast gives null for an option of another type, and then no bar is recorded.
            if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
                bars.append(*bar);
            // Raised outside the cast's condition so that it matches the decrement after the base
            // call even when no bar was recorded. Text that Fusion draws for the label comes back
            // through drawItemText while the count is above zero.
            ++insideBar_;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_ProgressBar)
            --insideBar_;
    }

    // Texts are keyed by their alignment flags, so a second text with the same flags in one cell
    // replaces the first. The weight is read from the painter at this moment, which means a
    // delegate has to set its font on the painter before drawing.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override
    {
        // The bar's own label is part of the bar, not one of the row's texts.
        if (insideBar_ == 0)
            texts.insert(flags, {text, painter->font().weight() == QFont::Bold, rect});
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }

    // Has to run between two cells, or the bars and texts of the earlier one would be counted for
    // the later one.
    void clear()
    {
        bars.clear();
        texts.clear();
    }

    mutable QList<QStyleOptionProgressBar> bars;
    /// By alignment flags: 66 bottom right, 34 top right, 32 top left, 64 bottom left.
    mutable QMap<int, DrawnText> texts;

private:
    mutable int insideBar_ = 0;
};

/// What one cell looked like when the delegate painted it alone.
struct PaintedCell {
    QImage image;
    QList<QStyleOptionProgressBar> bars;
    QMap<int, DrawnText> texts;

    // Gives an empty string both for a text drawn empty and for one never drawn, so comparing with
    // "" cannot tell the two apart.
    QString at(int flags) const { return texts.value(flags).text; }
    /// Any pixel in the rectangle that is not the white the cell was painted on.
    bool inkIn(const QRect& rect) const
    {
        // QRect's bottom and right are inclusive: a rectangle of height 33 starting at 0 covers
        // rows 0 to 32. The rectangle must lie inside the image, since a pixel outside yields an
        // invalid colour, which differs from white and would count as ink.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white))
                    return true;
        return false;
    }
};

/// The table, its delegate and a view styled by the recording style.
struct QueueView {
    explicit QueueView(SharedProject project) : table(nullptr, std::move(project)), delegate(&table, nullptr)
    {
        // None of these setters takes ownership of the style, model or delegate; they stay members
        // of this struct.
        view.setStyle(&style);
        view.setModel(&table);
        view.setItemDelegate(&delegate);
        view.verticalHeader()->setDefaultSectionSize(kRowHeight);
        view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // A resize mode for one column needs the section to exist, so the model is set first. It
        // also follows the call for all columns, which would otherwise overwrite the stretch.
        view.horizontalHeader()->setSectionResizeMode(AbstractQueueTable::ProgressColumn, QHeaderView::Stretch);
        view.resize(860, 470);
    }

    // Calls the delegate directly instead of grabbing the view, so a cell can be checked without
    // showing a window and at a size the test chooses.
    PaintedCell paint(int row, int column, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // Set after initFrom, which fills in the widget's own rectangle. The cell starts at the
        // origin because the image holds nothing else.
        option.rect = QRect(QPoint(0, 0), size);
        // Gives the delegate a way to the view's style, and with it to the recorder.
        option.widget = &view;
        option.font = view.font();
        option.fontMetrics = QFontMetrics(option.font);
        style.clear();
        {
            // The inner block ends the painter before the image is copied into the result.
            QPainter painter(&image);
            // A painter on an image does not start with the view's font, so it is set here to
            // match the font in the option.
            painter.setFont(view.font());
            delegate.paint(&painter, option, table.index(row, column));
        }
        return {image, style.bars, style.texts};
    }
    PaintedCell paintProgress(int row) { return paint(row, AbstractQueueTable::ProgressColumn, kProgressCell); }
    PaintedCell paintOrder(int row) { return paint(row, AbstractQueueTable::OrderColumn, kOrderCell); }

    /// "Tree / Scenario" of each row, as the progress column paints them.
    QStringList paintedRows()
    {
        QStringList rows;
        // Both halves come from the painted texts and not from model data, so a wrong row order in
        // either the model or the delegate shows up. The top left key is 32 and the bottom left
        // key 64; AlignRight would add 2 to each.
        for (int row = 0; row < table.rowCount(); ++row) {
            const PaintedCell cell = paintProgress(row);
            rows << cell.at(Qt::AlignTop) + QStringLiteral(" / ") + cell.at(Qt::AlignBottom);
        }
        return rows;
    }

    // Declaration order matters: the delegate is constructed with the table's address, and
    // destruction in reverse takes the view down before the delegate, model and style it points
    // to.
    RecordingStyle style;
    AbstractQueueTable table;
    AbstractQueueDelegate delegate;
    QTableView view;
};

class QueueTableTest : public ::testing::Test {
protected:
    QueueTableTest() : states(fx) {}

    /// Queued as the decision-tree page queues a scenario (priority 2).
    SharedScenario queueScenario(oldb::Id treeId, oldb::Id scenarioId)
    {
        // A null scenario is handed back before anything is queued, so the caller's ASSERT_TRUE
        // reports it in the test itself.
        SharedScenario scenario = states.scenario(treeId, scenarioId);
        if (!scenario)
            return scenario;
        states.project->setCurrentScenario(treeId, scenarioId);
        scenario->on_run_clicked();
        return scenario;
    }
    // Serves as queue position and as table row alike. The result is good only until the next
    // enqueue, priority change or removal, so callers ask again each time.
    int indexOf(const SharedScenario& s) const
    {
        return states.project->queuePosition(s->getTreeId(), s->getScenarioId());
    }
    QSharedPointer<QueueManager> queue() const { return states.project->queueManager(); }
    oldb::Id idOf(int state) const { return fx.byState[size_t(state)]; }

    // Declared before states, which is constructed from it.
    ScenarioFixture fx;
    ScenarioStates states;
};

// A path that is not in the resources yields a null image instead of an error. Callers that
// compare images have to rule that out, because two null images are equal.
QImage resourceImage(const char* path)
{
    return QImage(QString::fromLatin1(path));
}

// ---------------------------------------------------------------- rows

TEST_F(QueueTableTest, RowsFollowEnqueuePriorityAndRemoval)
{
    // Held before the first scenario is queued; otherwise an entry could start and leave the
    // waiting state these checks count on.
    states.holdQueue();
    QueueView v(states.project);
    QSignalSpy layouts(&v.table, &QAbstractItemModel::layoutChanged);
    EXPECT_EQ(v.table.rowCount(), 0);
    EXPECT_EQ(v.table.columnCount(), 3);
    EXPECT_EQ(v.table.queueManager(), queue());

    const SharedScenario ready = queueScenario(fx.tree1, idOf(ScenarioData::Ready));
    const SharedScenario twin = queueScenario(fx.tree2, fx.twin);
    const SharedScenario plantB = queueScenario(fx.tree2, fx.plantB);
    ASSERT_TRUE(ready && twin && plantB);
    EXPECT_EQ(v.table.rowCount(), 3);
    // A lower bound: three entries must cause at least one layout change each, and further
    // refreshes are allowed.
    EXPECT_GE(layouts.count(), 3);
    EXPECT_EQ(v.view.verticalHeader()->count(), 3) << "the view read the row count again";
    EXPECT_EQ(v.paintedRows(), QStringList({"Tree 1 / Ready", "Tree 2 / Ready", "Tree 2 / Plant B"}));

    // A higher priority moves the entry to the front; the table follows without copies.
    layouts.clear();
    queue()->setPriority(indexOf(plantB), 5);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(v.paintedRows(), QStringList({"Tree 2 / Plant B", "Tree 1 / Ready", "Tree 2 / Ready"}));
    EXPECT_EQ(v.paintProgress(0).at(Qt::AlignRight | Qt::AlignBottom), "Critical Priority");

    // Removing the middle entry leaves no index of a view past the queue's end.
    const QPersistentModelIndex last(v.table.index(2, AbstractQueueTable::ProgressColumn));
    // A plain index keeps row 2 whatever happens to the model, while the persistent one is updated
    // with it. After the removal only rows 0 and 1 remain, so the model itself has to answer the
    // plain one with no data and no flags.
    const QModelIndex stale = v.table.index(2, AbstractQueueTable::ActionColumn);
    queue()->removeAt(indexOf(ready));
    EXPECT_EQ(v.table.rowCount(), 2);
    EXPECT_EQ(v.view.verticalHeader()->count(), 2);
    EXPECT_FALSE(last.isValid());
    EXPECT_FALSE(v.table.data(stale, Qt::DecorationRole).isValid());
    EXPECT_EQ(int(v.table.flags(stale)), 0);
    EXPECT_EQ(v.paintedRows(), QStringList({"Tree 2 / Plant B", "Tree 2 / Ready"}));
    EXPECT_EQ(ready->getStatus(), ScenarioData::Ready) << "a removed waiting entry is runnable again";

    // A scenario deleted from the project leaves the table through the project's signal.
    layouts.clear();
    // The scenario comes first and the tree second here, the reverse of the order used by enqueue
    // and queuePosition.
    states.project->removeScenario(fx.plantB, fx.tree2);
    EXPECT_EQ(v.table.rowCount(), 1);
    EXPECT_GE(layouts.count(), 1);
    EXPECT_EQ(v.paintedRows(), QStringList({"Tree 2 / Ready"}));

    // The ignored-argument form is the same full refresh.
    QSignalSpy cells(&v.table, &QAbstractItemModel::dataChanged);
    layouts.clear();
    v.table.emitLayoutChanged(0.5);
    ASSERT_EQ(cells.count(), 1);
    // The second argument of dataChanged is the bottom right cell. With one row and three columns
    // that is row 0, column 2, so the signal reaches the table's last cell.
    EXPECT_EQ(cells.at(0).at(1).value<QModelIndex>(), v.table.index(0, 2));
    EXPECT_EQ(layouts.count(), 1);

    // A closed project has no queue left: no rows, and a stale index paints as a plain cell.
    states.project->closeProject();
    EXPECT_EQ(v.table.rowCount(), 0);
    const PaintedCell closed = v.paintProgress(0);
    EXPECT_TRUE(closed.bars.isEmpty());
    EXPECT_TRUE(closed.texts.isEmpty());
}

TEST_F(QueueTableTest, CellsFlagsAndHeaderOfAQueuedEntry)
{
    states.holdQueue();
    QueueView v(states.project);
    const SharedScenario ready = queueScenario(fx.tree1, idOf(ScenarioData::Ready));
    ASSERT_TRUE(ready);
    ASSERT_EQ(ready->getStatus(), ScenarioData::Queued);
    const AbstractQueueTable& t = v.table;
    const QColor background("#f1f1f1");

    struct Cell {
        int column;
        QVariant display, toolTip, alignment;
        bool decorated;
    };
    // An invalid QVariant and an empty string are different answers: column 0 has no display value
    // at all, column 2 has a valid empty one. The alignment 132 is Qt::AlignCenter, 4 for
    // horizontal plus 128 for vertical.
    const Cell cells[] = {
        {0, QVariant(), "Waiting in queue", QVariant(), true},
        {1, -1.0, "Waiting in queue", QVariant(), false},
        {2, QString(""), "Waiting in queue", 132, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.column);
        const QModelIndex index = t.index(0, c.column);
        EXPECT_EQ(t.data(index, Qt::DisplayRole), c.display);
        EXPECT_EQ(t.data(index, Qt::ToolTipRole), c.toolTip);
        EXPECT_EQ(t.data(index, Qt::TextAlignmentRole), c.alignment);
        EXPECT_EQ(t.data(index, Qt::DecorationRole).isValid(), c.decorated);
        EXPECT_EQ(t.data(index, Qt::BackgroundRole).value<QColor>(), background);
        // The progress role gives the same answer in all three columns, although only column 1
        // also shows it as its display value.
        EXPECT_EQ(t.data(index, AbstractQueueTable::ProgressRole), QVariant(-1.0));
        EXPECT_FALSE(t.data(index, Qt::EditRole).isValid());
        EXPECT_FALSE(t.data(index, Qt::FontRole).isValid());
        // 32 is Qt::ItemIsEnabled alone; selectable would add 1 and editable 2.
        EXPECT_EQ(int(t.flags(index)), 32) << "enabled, never selectable or editable";
    }
    EXPECT_FALSE(v.table.setData(t.index(0, 1), 0.5, Qt::EditRole));
    EXPECT_EQ(t.data(t.index(0, 1), Qt::DisplayRole), QVariant(-1.0));

    // Outside the table: nothing, and no flags.
    for (const QModelIndex& outside : {QModelIndex(), t.index(1, 0), t.index(0, 3)}) {
        EXPECT_FALSE(t.data(outside, Qt::DisplayRole).isValid());
        EXPECT_EQ(int(t.flags(outside)), 0);
    }

    EXPECT_EQ(t.headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(t.headerData(1, Qt::Horizontal).toString(), "Progress");
    EXPECT_EQ(t.headerData(2, Qt::Horizontal).toString(), "");
    // An invalid QVariant also converts to "", so the comparison above would pass without a header
    // value. This check makes sure that the empty title is a real string.
    EXPECT_TRUE(t.headerData(0, Qt::Horizontal).isValid());
    // Vertical headers count from 1, so section 0 reads 1.
    EXPECT_EQ(t.headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_FALSE(v.table.setHeaderData(1, Qt::Horizontal, "Other"));
    EXPECT_EQ(t.headerData(1, Qt::Horizontal).toString(), "Progress");
}

TEST(QueueTableWithoutProject, HasNoRowsAndPaintsPlainCells)
{
    // Braces are needed: with round brackets this would declare a function named v instead of
    // creating the view.
    QueueView v{SharedProject()};
    EXPECT_EQ(v.table.rowCount(), 0);
    EXPECT_TRUE(v.table.queueManager().isNull());
    EXPECT_FALSE(v.table.data(v.table.index(0, 1), AbstractQueueTable::ProgressRole).isValid());
    EXPECT_EQ(int(v.table.flags(v.table.index(0, 1))), 0);
    // With no entry to ask, the priority falls back to 1, whereas scenarios queued by the
    // fixture's helper carry 2.
    EXPECT_EQ(v.table.priorityAt(0), 1);
    QSignalSpy layouts(&v.table, &QAbstractItemModel::layoutChanged);
    QSignalSpy cells(&v.table, &QAbstractItemModel::dataChanged);
    // Called directly because there is no queue whose signal could trigger it.
    v.table.onQueueChanged();
    EXPECT_EQ(layouts.count(), 1) << "views still read the row count again";
    EXPECT_EQ(cells.count(), 0) << "no cells to announce";
    EXPECT_TRUE(v.paintProgress(0).bars.isEmpty());
    EXPECT_TRUE(v.paintOrder(0).texts.isEmpty());
}

// ---------------------------------------------------------------- action images and bars

TEST_F(QueueTableTest, ActionImagesAndBarsByStateAndCancelFlag)
{
    // Brought to the running state before the queue is held, since nothing new starts afterwards.
    const SharedScenario running = states.inState(ScenarioData::Running);
    ASSERT_TRUE(running);
    states.holdQueue();
    const SharedScenario queued = queueScenario(fx.tree1, idOf(ScenarioData::Ready));
    const SharedScenario canceled = queueScenario(fx.tree2, fx.twin);
    const SharedScenario optimised = states.scenario(fx.tree1, idOf(ScenarioData::Optimized));
    ASSERT_TRUE(queued && canceled && optimised);
    canceled->on_cancelRun_clicked();
    // A finished entry that was never run again here: the queue keeps it as completed.
    queue()->enqueue(fx.tree1, optimised->getScenarioId(), 2);
    // Built after the queue was filled, so the model has to pick up entries that were there before
    // it and cannot rely on having seen their signals.
    QueueView v(states.project);
    ASSERT_EQ(v.table.rowCount(), 4);

    const QImage run = resourceImage(":/run64p"), cancel = resourceImage(":/cancelRun"),
                 report = resourceImage(":/res/report64.png");
    // Without this a missing resource could pass unnoticed, as a null image from the model would
    // equal a null expectation. The next check does the same for two icons that look alike, which
    // would make the cases indistinguishable.
    ASSERT_FALSE(run.isNull() || cancel.isNull() || report.isNull());
    ASSERT_NE(run, cancel);

    struct Case {
        const char* name;
        SharedScenario scenario;
        int state;
        bool canceled;
        QImage image;
        QString toolTip;  ///< empty: the progress text
    };
    // Status and cancel flag decide the image together. Running and waiting entries offer cancel,
    // a cancelled one offers run although it is still in the queue, and an optimised one offers
    // its report until it is cancelled too, which is tried after the loop.
    const Case cases[] = {
        {"running", running, ScenarioData::Running, false, cancel, {}},
        {"waiting", queued, ScenarioData::Queued, false, cancel, {}},
        {"cancelled before it ran", canceled, ScenarioData::Ready, true, run, "Run scenario again"},
        {"optimised", optimised, ScenarioData::Optimized, false, report, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.scenario->getStatus(), c.state);
        ASSERT_EQ(c.scenario->isCanceled(), c.canceled);
        const QModelIndex action = v.table.index(indexOf(c.scenario), AbstractQueueTable::ActionColumn);
        EXPECT_EQ(v.table.data(action, Qt::DecorationRole).value<QImage>(), c.image);
        EXPECT_EQ(v.table.data(action, Qt::ToolTipRole).toString(),
                  c.toolTip.isEmpty() ? c.scenario->progressInfo() : c.toolTip);
    }

    // The last run of an optimised scenario was cancelled: it may run again.
    optimised->on_cancelRun_clicked();
    // Cancelling leaves the status of a finished scenario alone and sets only the flag, so the
    // change of image must come from the flag.
    ASSERT_EQ(optimised->getStatus(), ScenarioData::Optimized);
    ASSERT_TRUE(optimised->isCanceled());
    EXPECT_EQ(v.table.data(v.table.index(indexOf(optimised), 0), Qt::DecorationRole).value<QImage>(), run);

    // Bars: a waiting entry shows only its text on a bar at -100.
    const PaintedCell waiting = v.paintProgress(indexOf(queued));
    ASSERT_EQ(waiting.bars.size(), 1);
    // The model's -1.0 for a waiting entry times 100 gives -100, below the bar's minimum of 0.
    EXPECT_EQ(waiting.bars[0].progress, -100);
    EXPECT_EQ(waiting.bars[0].minimum, 0);
    EXPECT_EQ(waiting.bars[0].maximum, 100);
    EXPECT_TRUE(waiting.bars[0].textVisible);
    EXPECT_EQ(waiting.bars[0].text, "Waiting in queue");
    // In the 640 by 68 cell the bar leaves 64 pixels on either side, 64 + 512 + 64 = 640, and
    // covers rows 17 to 49, with the four texts placed around it.
    EXPECT_EQ(waiting.bars[0].rect, QRect(64, 17, 512, 33));
    EXPECT_EQ(int(waiting.bars[0].textAlignment), 132);
    EXPECT_EQ(waiting.at(Qt::AlignTop), "Tree 1");
    EXPECT_EQ(waiting.at(Qt::AlignBottom), "Ready");
    EXPECT_TRUE(waiting.texts.value(Qt::AlignBottom).bold);
    EXPECT_FALSE(waiting.texts.value(Qt::AlignTop).bold);
    EXPECT_EQ(waiting.at(Qt::AlignRight | Qt::AlignTop), "");

    // A cancelled entry has no progress text: a bar without text.
    const PaintedCell stopped = v.paintProgress(indexOf(canceled));
    ASSERT_EQ(stopped.bars.size(), 1);
    EXPECT_EQ(stopped.bars[0].progress, -100);
    EXPECT_FALSE(stopped.bars[0].textVisible);
    EXPECT_EQ(stopped.bars[0].text, "");

    // The running entry: its own progress, with the percentage after its text.
    const PaintedCell runningCell = v.paintProgress(indexOf(running));
    ASSERT_EQ(runningCell.bars.size(), 1);
    const double progress = running->progress();
    const QString info = running->progressInfo();
    // Truncates: a progress of 0.429 gives 42, not 43. The progress list further down rounds
    // instead, so the two delegates cannot share one expectation.
    const int percent = int(progress * 100.0);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_EQ(runningCell.bars[0].progress, percent);
    EXPECT_EQ(runningCell.bars[0].textVisible, !info.isEmpty());
    // A running entry may have no progress text yet, and then the bar's text is hidden and there
    // is nothing to compare.
    if (!info.isEmpty())
        EXPECT_EQ(runningCell.bars[0].text, QStringLiteral("%1: %2%").arg(info).arg(percent));
    EXPECT_TRUE(runningCell.at(Qt::AlignRight | Qt::AlignTop).startsWith("Started in: "));

    // Remaining time: shown for the running entry, never instead of a waiting one's priority.
    running->setRemaingTime(QStringLiteral("Remaining time: 00:05:00"));
    queued->setRemaingTime(QStringLiteral("Remaining time: 00:09:00"));
    EXPECT_EQ(v.paintProgress(indexOf(running)).at(Qt::AlignRight | Qt::AlignBottom), "Remaining time: 00:05:00");
    EXPECT_EQ(v.paintProgress(indexOf(queued)).at(Qt::AlignRight | Qt::AlignBottom), "Normal Priority");
}

TEST_F(QueueTableTest, CompletedRunFillsTheBarAndRepaintsWithoutLayoutChanges)
{
    // The queue is not held in this test, so the scenario queued below really runs.
    QueueView v(states.project);
    QSignalSpy layouts(&v.table, &QAbstractItemModel::layoutChanged);
    QSignalSpy cells(&v.table, &QAbstractItemModel::dataChanged);
    const SharedScenario ready = queueScenario(fx.tree1, idOf(ScenarioData::Ready));
    ASSERT_TRUE(ready);
    ASSERT_TRUE(fixtures::waitFor([&] { return ready->getStatus() == ScenarioData::Optimized; }));
    // The status can reach Optimized before the final text is set, hence a second wait. Its result
    // is dropped on purpose, since the assertion that follows fails with the actual text in its
    // message.
    fixtures::waitFor([&] { return ready->progressInfo() == QLatin1String("Optimization completed"); }, 5000);
    ASSERT_EQ(ready->progressInfo(), "Optimization completed");
    // A full refresh of a filled table sends one signal of each kind, so a surplus of dataChanged
    // can only come from updates that leave the layout alone.
    EXPECT_GT(cells.count(), layouts.count()) << "progress repaints cells without a layout change";

    ASSERT_EQ(v.table.rowCount(), 1) << "a completed entry stays until the queue is cleaned up";
    // The model reports -1.0 here just as for a waiting entry, yet the bar below stands at 100.
    // The delegate therefore cannot be taking the full bar from this role.
    EXPECT_EQ(v.table.data(v.table.index(0, 1), AbstractQueueTable::ProgressRole), QVariant(-1.0));
    const PaintedCell done = v.paintProgress(0);
    ASSERT_EQ(done.bars.size(), 1);
    EXPECT_EQ(done.bars[0].progress, 100);
    EXPECT_EQ(done.bars[0].text, "Optimization completed: 100%");
    EXPECT_EQ(done.at(Qt::AlignRight | Qt::AlignBottom), "Normal Priority");
    EXPECT_EQ(v.table.data(v.table.index(0, 0), Qt::DecorationRole).value<QImage>(),
              resourceImage(":/res/report64.png"));
}

// ---------------------------------------------------------------- order column

TEST_F(QueueTableTest, PriorityNames)
{
    states.holdQueue();
    QueueView v(states.project);
    ASSERT_TRUE(queueScenario(fx.tree1, idOf(ScenarioData::Ready)));
    const QString names[] = {"Low Priority", "Normal Priority", "Medium Priority", "High Priority",
                             "Critical Priority"};
    for (int priority = 1; priority <= 5; ++priority) {
        SCOPED_TRACE(priority);
        // Position 0 stays correct throughout because the queue holds a single entry.
        queue()->setPriority(0, priority);
        EXPECT_EQ(v.paintProgress(0).at(Qt::AlignRight | Qt::AlignBottom), names[priority - 1]);
    }
    // Values on either side of 1 to 5 get the name of priority 2.
    EXPECT_EQ(AbstractQueueDelegate::priorityName(0), "Normal Priority");
    EXPECT_EQ(AbstractQueueDelegate::priorityName(6), "Normal Priority");
}

TEST_F(QueueTableTest, ArrowsByPriorityAndStateWithScreenshot)
{
    const SharedScenario running = states.inState(ScenarioData::Running);
    ASSERT_TRUE(running);
    const SharedScenario first = states.inState(ScenarioData::Queued);  // holds the queue
    ASSERT_TRUE(first);
    const SharedScenario ready = queueScenario(fx.tree1, idOf(ScenarioData::Ready));
    const SharedScenario twin = queueScenario(fx.tree2, fx.twin);
    const SharedScenario plantB = queueScenario(fx.tree2, fx.plantB);
    ASSERT_TRUE(ready && twin && plantB);
    // Priority 1 sends this entry behind those at 2, and 5 then lifts the other to the front, even
    // ahead of the running one. Both positions are looked up just before use, as the first change
    // may shift the second.
    queue()->setPriority(indexOf(plantB), 1);
    queue()->setPriority(indexOf(first), 5);
    QueueView v(states.project);
    ASSERT_EQ(v.paintedRows(), QStringList({"Tree 1 / Queued", "Tree 1 / Running", "Tree 1 / Ready",
                                            "Tree 2 / Ready", "Tree 2 / Plant B"}));

    struct Arrows {
        bool up, down;
    };
    // The running entry in row 1 blocks only the way up: row 2 loses its up arrow to it, while row
    // 0 keeps its down arrow.
    const Arrows expected[] = {
        {false, true},  // first row
        {false, false}, // running: a plain cell
        {false, true},  // below the running entry
        {true, true},   // below a waiting entry of the same priority
        {true, false},  // below a higher priority, last row
    };
    // Covers rows 0 to 32, and its counterpart rows 35 to 67. Rows 33 and 34 are left out because
    // the grey separator, checked at row 34 below, would count as ink in both halves.
    const QRect top(0, 0, kOrderCell.width(), kRowHeight / 2 - 1);
    const QRect bottom(0, kRowHeight / 2 + 1, kOrderCell.width(), kRowHeight / 2 - 1);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const PaintedCell cell = v.paintOrder(row);
        // Handled apart because this cell is filled with a grey background, which inkIn would
        // report as ink everywhere.
        if (row == 1) {
            // The base class: the row's background under an empty text.
            EXPECT_EQ(cell.image.pixelColor(kOrderCell.width() / 2, 4), QColor("#f1f1f1"));
            continue;
        }
        EXPECT_EQ(cell.inkIn(top), expected[row].up);
        EXPECT_EQ(cell.inkIn(bottom), expected[row].down);
        EXPECT_EQ(cell.image.pixelColor(kOrderCell.width() / 2, kRowHeight / 2), QColor(200, 200, 200));
    }
    EXPECT_EQ(v.paintProgress(0).at(Qt::AlignRight | Qt::AlignBottom), "Critical Priority");
    EXPECT_EQ(v.paintProgress(4).at(Qt::AlignRight | Qt::AlignBottom), "Low Priority");

    // What the queue page shows: rows 68 pixels high, the progress column stretched.
    twin->on_cancelRun_clicked();
    const SharedScenario optimised = states.scenario(fx.tree1, idOf(ScenarioData::Optimized));
    ASSERT_EQ(optimised->getStatus(), ScenarioData::Optimized);
    queue()->enqueue(fx.tree1, optimised->getScenarioId(), 2);
    running->setRemaingTime(QStringLiteral("Remaining time: 00:04:10"));
    v.view.resize(900, 480);
    v.view.show();
    // Runs the event loop for a moment so that the view is laid out and painted before it is
    // captured.
    QTest::qWait(50);
    // The five rows from above plus the optimised entry; the cancelled twin keeps its row.
    ASSERT_EQ(v.table.rowCount(), 6);
    EXPECT_FALSE(oltest::saveScreenshot(&v.view, oltest::currentTestName(), "queue").isEmpty());
}

TEST_F(QueueTableTest, RowsAreNeverSelected)
{
    states.holdQueue();
    QueueView v(states.project);
    ASSERT_TRUE(queueScenario(fx.tree1, idOf(ScenarioData::Ready)));
    ASSERT_TRUE(queueScenario(fx.tree2, fx.twin));
    v.view.setSelectionBehavior(QAbstractItemView::SelectRows);
    v.view.show();
    // The clicks below need a laid out window, so the test waits until it is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.view));
    for (int column = 0; column < 3; ++column) {
        // visualRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the view.
        const QRect cell = v.view.visualRect(v.table.index(1, column));
        QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // The view's selection mode is never restricted here, so an empty selection has to come from
    // the flags of the items.
    v.view.selectAll();
    EXPECT_TRUE(v.view.selectionModel()->selectedIndexes().isEmpty());
}

// ---------------------------------------------------------------- progress list

TEST(ProgressTable, StepsCompleteOneAnother)
{
    AbstractProgressTable table;
    QSignalSpy layouts(&table, &QAbstractItemModel::layoutChanged);
    QSignalSpy cells(&table, &QAbstractItemModel::dataChanged);
    table.setProgress(0.7);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(layouts.count() + cells.count(), 0) << "no step yet: nothing at all";

    // Reads through ValueRole, so the comparisons see the stored numbers and not a formatted text.
    auto values = [&table] {
        QList<double> list;
        for (int row = 0; row < table.rowCount(); ++row)
            list << table.data(table.index(row, 1), AbstractProgressTable::ValueRole).toDouble();
        return list;
    };
    table.setProgressInfo("Reading the model");
    EXPECT_EQ(values(), QList<double>({0.0})) << "the first step only appends";
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(cells.count(), 1);
    table.setProgress(0.4);
    EXPECT_EQ(values(), QList<double>({0.4}));
    table.setProgressInfo("Solving");
    table.setProgress(0.25);
    // Adding "Solving" raised the first step from 0.4 to 1.0, and 0.25 then went to the new last
    // step only.
    EXPECT_EQ(values(), QList<double>({1.0, 0.25}));
    // Two steps and two progress values make four calls and four layout changes; unlike in the
    // queue's table, a progress value is not limited to a repaint here.
    EXPECT_EQ(layouts.count(), 4);
    const QList<QVariant> last = cells.last();
    EXPECT_EQ(last.at(0).value<QModelIndex>(), table.index(0, 0));
    // The range runs from the first cell to the last, since a new value can come with a change in
    // an earlier step.
    EXPECT_EQ(last.at(1).value<QModelIndex>(), table.index(1, 1));

    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.data(table.index(1, 0)).toString(), "Solving");
    EXPECT_EQ(table.data(table.index(1, 1)).toDouble(), 0.25);
    EXPECT_EQ(table.data(table.index(0, 1), Qt::ToolTipRole).toString(), "Reading the model");
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), "Step");
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), "Progress");
    EXPECT_EQ(int(table.flags(table.index(1, 1))), 32);
    EXPECT_EQ(int(table.flags(table.index(2, 0))), 0);
    EXPECT_FALSE(table.data(table.index(2, 0)).isValid());
}

TEST(ProgressTable, DelegateDrawsEachValueAsABar)
{
    AbstractProgressTable table;
    AbstractProgressDelegate delegate;
    RecordingStyle style;
    QTableView view;
    view.setStyle(&style);
    view.setModel(&table);
    view.setItemDelegate(&delegate);
    table.setProgressInfo("Reading the model");
    table.setProgressInfo("Building the graph");
    table.setProgressInfo("Solving");
    table.setProgress(0.426);

    auto paintedBar = [&](int row) {
        QImage image(200, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = image.rect();
        option.widget = &view;
        style.clear();
        QPainter painter(&image);
        delegate.paint(&painter, option, table.index(row, AbstractProgressTable::ValueColumn));
        // Unless exactly one bar was drawn, a default option is returned. Its progress of 0 would
        // match the case that expects 0 percent, but its empty text does not match "0%", so the
        // case still fails.
        return style.bars.size() == 1 ? style.bars[0] : QStyleOptionProgressBar();
    };
    struct Case {
        double last;  ///< the value of the current step
        int row;
        // Rounded to the nearest whole number: 0.426 is 42.6 percent and draws as 43.
        int percent;
    };
    // Completed steps are full; values outside 0 to 1 draw as an empty or a full bar.
    for (const Case c : {Case{0.426, 0, 100}, Case{0.426, 1, 100}, Case{0.426, 2, 43}, Case{-1.0, 2, 0},
                         Case{1.7, 2, 100}}) {
        SCOPED_TRACE(testing::Message() << c.row << " at " << c.last);
        // Changes the last step only, so rows 0 and 1 stay full whatever value is set.
        table.setProgress(c.last);
        const QStyleOptionProgressBar bar = paintedBar(c.row);
        EXPECT_EQ(bar.progress, c.percent);
        EXPECT_EQ(bar.text, QStringLiteral("%1%").arg(c.percent));
    }

    // A fourth step completes "Solving", whose last value was 1.7, so the picture shows three full
    // bars and one at 60 percent.
    table.setProgressInfo("Writing the schedule");
    table.setProgress(0.6);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resizeColumnToContents(0);
    view.resize(480, 175);
    view.show();
    QTest::qWait(50);
    EXPECT_FALSE(oltest::saveScreenshot(&view, oltest::currentTestName(), "steps").isEmpty());
}

}  // namespace

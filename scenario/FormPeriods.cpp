/*
 * Shows the period ranges as an editable table with a chart of them underneath. The constructor
 * prepares the ranges, builds the table and then the chart, and connects to the ranges back-end
 * last. From then on a changed cell leads to followRanges, which renews the validity and the chart
 * without telling the host. The add and remove actions emit formStatusChanged themselves and then
 * have the scenario update its general part.
 */
#include "scenario/FormPeriods.h"

#include "ui_FormPeriods.h"

#include "common/AsynchronousToolTip.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "results/ChartPage.h"
#include "results/PeriodChart.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/PeriodsDelegate.h"
#include "scenario/PeriodsModel.h"

#include <QKeyEvent>
#include <QQuickWidget>

namespace {

const QString kDialogTitle = QStringLiteral("Kavrik - Dialog Box");
const QString kRangesTitle = QStringLiteral("Period ranges");
constexpr int kMinimumSectionSize = 80;

}  // namespace

FormPeriods::FormPeriods(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormPeriods>()), scenario_(std::move(scenario))
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Period Ranges"));
    MessageBar* bar = MessageBar::instance();
    for (QWidget* widget : {static_cast<QWidget*>(ui_->tableRange), static_cast<QWidget*>(ui_->addPeriods),
                            static_cast<QWidget*>(ui_->removePeriods)})
        bar->setLabelToolTip(widget, this);

    // Before the model is created, so that the table and the first validity check find the
    // prepared ranges.
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { periodtable::prepareRanges(scenario_); });

    QTableView* view = ui_->tableRange;
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, view);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    view->setHorizontalHeader(header);

    toolTip_ = new AsynchronousToolTip(this);
    model_ = new PeriodsModel(view, scenario_);
    model_->setObjectName(QStringLiteral("PeriodsModel"));
    connect(this, &FormPeriods::changeToolTipsTable, model_, &PeriodsModel::changeToolTipTable);
    // The cell index is dropped: showTooltip places the text itself, according to whether the
    // table is visible.
    connect(model_, &PeriodsModel::warningText, this, [this](const QModelIndex&, const QString& msg) { showTooltip(msg); });
    view->setModel(model_);
    delegate_ = new PeriodsDelegate(model_, view);
    delegate_->setObjectName(QStringLiteral("PeriodsDelegate"));
    view->setItemDelegate(delegate_);
    view->verticalHeader()->hide();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Stretch);

    // The chart follows the ranges on its own; the page is loaded again to show it.
    chart_ = new PeriodChart(this, scenario_);
    chartView_ = chartpage::createView(ui_->chartGroup);
    chartView_->setObjectName(QStringLiteral("periodChartView"));
    ui_->chartLayout->addWidget(chartView_);
    // The chart object and the view must both exist by now, as this call brings them together.
    chartpage::publish(chartView_, chart_);

    if (scenario_) {
        periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { scenario_->updatedGeneral(true); });
        periodtable::forwardRangeWarnings(this, scenario_, kRangesTitle);
        // Connected to followRanges and not to statusChange, which would send formStatusChanged to
        // the host for every edited cell.
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, this, &FormPeriods::followRanges);
    }
    // The update above ran before the connection to followRanges was made, so the first verdict is
    // taken here; otherwise valid_ would stay false until the next change.
    valid_ = model_->isTableValid();
    new ScenarioEditGuard(this, scenario_);
}

// Left to the base class, the children would be deleted in an order this class does not control.
// Deleting the view by hand also takes it off the parent's child list, so it is not deleted twice.
FormPeriods::~FormPeriods()
{
    // The view goes before the chart it reads.
    delete chartView_;
    chartView_ = nullptr;
}

QTableView* FormPeriods::table() const
{
    return ui_->tableRange;
}

// ---------------------------------------------------------------- period ranges

void FormPeriods::on_addPeriods_clicked()
{
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { addRange(); });
}

void FormPeriods::addRange()
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return;
    QTableView* view = ui_->tableRange;
    const QModelIndex current = view->currentIndex();
    // Duplicates the range of the current row, or appends one when no cell is current. With the
    // current cell in row 2, row 2 is duplicated and the current cell moves to row 3.
    if (current.isValid() && current.row() < model_->rowCount())
        ranges->duplicateRow(current.row());
    else
        ranges->appendRow();
    if (current.isValid()) {
        const QModelIndex below = model_->index(current.row() + 1, current.column());
        if (below.isValid()) {
            // Only the current cell's selection moves down; other selected cells keep theirs. If
            // cells in rows 0 and 2 are selected and row 2 is current, rows 0 and 3 are selected
            // afterwards. NoUpdate makes setCurrentIndex leave that selection as it is.
            view->selectionModel()->select(current, QItemSelectionModel::Deselect);
            view->selectionModel()->select(below, QItemSelectionModel::Select);
            view->selectionModel()->setCurrentIndex(below, QItemSelectionModel::NoUpdate);
        }
    }
    // Emitted here because followRanges stays silent towards the host; a locked scenario has
    // already returned above.
    emit formStatusChanged();
    model_->updateDataProduction();
    scenario_->updatedGeneral(true);
    scenario_->addPeriodRange();
}

void FormPeriods::on_removePeriods_clicked()
{
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { removeRange(); });
}

void FormPeriods::removeRange()
{
    // On false nothing was removed, so neither the host nor the scenario is notified.
    if (!periodtable::removeCurrentRange(this, scenario_, ui_->tableRange, model_->rowCount(), kDialogTitle))
        return;
    emit formStatusChanged();
    scenario_->updatedGeneral(true);
}

void FormPeriods::on_tableRange_customContextMenuRequested(const QPoint& pos)
{
    // The entries call the same slots as the buttons, so a range changed from the menu takes the
    // identical path.
    periodtable::execRangeMenu(
        ui_->tableRange, QStringLiteral("periodsMenu"), ui_->addPeriods, [this] { on_addPeriods_clicked(); },
        ui_->removePeriods, [this] { on_removePeriods_clicked(); }, pos);
}

// ---------------------------------------------------------------- status and tool tips

void FormPeriods::showTooltip(const QString& msg)
{
    if (ui_->tableRange->isVisible())
        periodtable::showCellToolTip(toolTip_, ui_->tableRange, msg);
    else
        emit showToolTipInOverview(msg);
}

void FormPeriods::statusChange()
{
    // The validity is renewed before the signal, so a host that calls isValid() in its slot reads
    // the new value.
    valid_ = model_ && model_->isTableValid();
    emit formStatusChanged();
    ui_->tableRange->horizontalHeader()->reset();
    chartpage::reload(chartView_);
}

void FormPeriods::followRanges()
{
    // The host hears of structural changes from the buttons; a changed cell only
    // changes the validity and the chart.
    valid_ = model_ && model_->isTableValid();
    chartpage::reload(chartView_);
}

// ---------------------------------------------------------------- events

void FormPeriods::handleTableEvent(QEvent* event)
{
    QTableView* view = ui_->tableRange;
    if (event->type() == QEvent::FocusIn) {
        periodtable::leaveFromColumn(view);
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(event);
    // No return after clearing: the Tab helper is called for every key press and is handed Delete
    // as well.
    if (key->key() == Qt::Key_Delete)
        periodtable::clearSelectedCells(view);
    handleTableTabKey(view, key);
}

bool FormPeriods::eventFilter(QObject* watched, QEvent* event)
{
    periodtable::showPolishedToolTipHelp(watched, event);
    // Only the table's events are handled here; the help call above sees those of every watched
    // widget.
    if (watched == ui_->tableRange)
        periodtable::runGuarded(scenario_.data(), kRangesTitle, [&] { handleTableEvent(event); });
    return QWidget::eventFilter(watched, event);
}

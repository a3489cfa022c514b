/*
 * Puts the capacity table of one scenario on screen by joining a model, a delegate and a grouped
 * header to the view from the form. The constructor prepares the scenario's ranges first, then
 * builds the model, then the delegate that needs it. After that, eventFilter sees the table's
 * events and hands them to handleTableEvent, which writes cleared cells through the model. Tooltip
 * texts leave through showTooltip, and status changes through statusChange.
 */
#include "scenario/FormProduction.h"

#include "ui_FormProduction.h"

#include "common/AsynchronousToolTip.h"
#include "common/CopyPasteTableView.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/ProductionDelegate.h"
#include "scenario/ProductionModel.h"

#include <QKeyEvent>
#include <QPersistentModelIndex>

#include <limits>

namespace {

const QString kWizard = QStringLiteral("onboarding_material_flow");
const QString kEndText = QStringLiteral("<end>");
const QString kRangesTitle = QStringLiteral("Period ranges");
const QString kProductionTitle = QStringLiteral("Material flow");
constexpr int kMinimumSectionSize = 80;

}  // namespace

FormProduction::FormProduction(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormProduction>()), scenario_(std::move(scenario))
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Production Parameters"));
    MessageBar::instance()->setLabelToolTip(ui_->tableProduction, this);

    // Has to come before the model is built below, so that the model starts on a scenario whose
    // ranges are prepared.
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { periodtable::prepareRanges(scenario_); });

    CopyPasteTableView* view = ui_->tableProduction;
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, view);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    view->setHorizontalHeader(header);

    toolTip_ = new AsynchronousToolTip(this);
    model_ = new ProductionModel(view, scenario_);
    model_->setObjectName(QStringLiteral("ProductionModel"));
    connect(this, &FormProduction::changeToolTipsTable, model_, &ProductionModel::changeToolTipTable);
    view->setModel(model_);
    delegate_ = new ProductionDelegate(model_, view);
    delegate_->setObjectName(QStringLiteral("PeriodDelegate"));
    view->setItemDelegate(delegate_);
    view->verticalHeader()->hide();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Stretch);

    delegate_->setMarkerTexts(QString(), kEndText);
    if (scenario_) {
        periodtable::runGuarded(scenario_.data(), kProductionTitle, [this] { scenario_->updatedGeneral(true); });
        periodtable::forwardRangeWarnings(this, scenario_, kRangesTitle);
    }

    // eventFilter compares the watched object with the table, and passes the scroll area on to
    // followPageEvent.
    view->installEventFilter(this);
    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

// Defined here because unique_ptr needs the complete Ui::FormProduction to delete it, and the
// header only declares that class.
FormProduction::~FormProduction() = default;

CopyPasteTableView* FormProduction::table() const
{
    return ui_->tableProduction;
}

void FormProduction::showTooltip(const QString& text)
{
    // isVisible is also false while a parent page is hidden; the text is then offered to listeners
    // through the signal instead of being shown here.
    if (ui_->tableProduction->isVisible())
        periodtable::showCellToolTip(toolTip_, ui_->tableProduction, text);
    else
        emit showToolTipInOverview(text);
}

void FormProduction::statusChange()
{
    emit formStatusChanged();
    ui_->tableProduction->horizontalHeader()->reset();
}

void FormProduction::handleTableEvent(QEvent* event)
{
    CopyPasteTableView* view = ui_->tableProduction;
    // Focus is dealt with first and ends the method; past this point only key presses matter.
    if (event->type() == QEvent::FocusIn) {
        periodtable::leaveFromColumn(view);
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
        for (const QPersistentModelIndex& cell : periodtable::selectedCells(view)) {
            // A write may change the table while the loop runs, so an index is checked just before
            // its own write and skipped once it is invalid.
            if (!cell.isValid())
                continue;
            // A cleared capacity is unlimited; a cleared To is the open end, a cleared
            // timeframe the custom marker.
            if (model_->isCapacityColumn(cell.column()))
                model_->setData(cell, std::numeric_limits<double>::infinity(), Qt::EditRole);
            else
                model_->setData(cell, QString(), Qt::EditRole);
        }
    }
    // Reached for every key press, Delete included.
    handleTableTabKey(view, key);
}

bool FormProduction::eventFilter(QObject* watched, QEvent* event)
{
    periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingShown_, kWizard);
    if (watched == ui_->tableProduction)
        periodtable::runGuarded(scenario_.data(), kProductionTitle, [&] { handleTableEvent(event); });
    // The base class returns false, so the table still receives the event after it was looked at
    // here.
    return QWidget::eventFilter(watched, event);
}

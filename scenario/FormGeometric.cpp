/*
 * Shows the geometric constraints of the scenario's block model in a table and keeps a validity
 * flag for the host. setupTable loads the constraints if needed, creates model and delegate, and
 * connects the back-ends' change signals to statusChange. That slot asks the model again and emits
 * formStatusChanged only when the verdict flips. Without a block model there is no table model,
 * and the remaining code has to cope with a null model_.
 */
#include "scenario/FormGeometric.h"

#include "ui_FormGeometric.h"

#include "common/CopyPasteTableView.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/OperationalDelegate.h"
#include "scenario/OperationalModel.h"
#include "scenario/PeriodTableKit.h"

#include <QKeyEvent>

namespace {

const QString kWizard = QStringLiteral("onboarding_geometrics");
const QString kTitle = QStringLiteral("Geometric constraints");
constexpr int kMinimumSectionSize = 80;

}  // namespace

FormGeometric::FormGeometric(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormGeometric>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Operational Parameters"));
    MessageBar::instance()->setLabelToolTip(ui_->tableOperational, this);
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, ui_->tableOperational);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    ui_->tableOperational->setHorizontalHeader(header);
    // Needs the new header in place, because it sets the resize modes on whatever header the view
    // has at that time.
    setupTable(std::move(scenario));
    ui_->tableOperational->installEventFilter(this);
    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

FormGeometric::~FormGeometric() = default;

CopyPasteTableView* FormGeometric::table() const
{
    return ui_->tableOperational;
}

void FormGeometric::setupTable(SharedScenario scenario)
{
    scenario_ = std::move(scenario);
    CopyPasteTableView* view = ui_->tableOperational;
    periodtable::runGuarded(scenario_.data(), kTitle, [&] {
        // This return, like the one for a missing block model, leaves only the lambda. The view
        // set-up below still runs and therefore tests model_ and scenario_ itself.
        if (!scenario_)
            return;
        // The constraints have to be set up before getOperational is asked for them just below.
        if (!scenario_->isLoaded())
            scenario_->setupConstraints();
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(scenario_->getModelId());
        if (!operational)
            return;  // no block model: no table to show
        model_ = new OperationalModel(view, operational, scenario_->getRanges(), scenario_);
        model_->setObjectName(QStringLiteral("PeriodModel"));
        view->setModel(model_);
        delegate_ = new OperationalDelegate(model_, view);
        delegate_->setObjectName(QStringLiteral("PeriodDelegate"));
        view->setItemDelegate(delegate_);
        connect(operational.data(), &ConstraintsOperational::statusChanged, this, &FormGeometric::statusChange);
        // Edits change the table's validity too; the back-end's own status signal is rare.
        connect(operational.data(), &ConstraintsOperational::dataChanged, this, &FormGeometric::statusChange);
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, this, &FormGeometric::statusChange);
    });
    view->verticalHeader()->hide();
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideLeft);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The short range cells leave their room to the long geometric headers.
    if (model_)
        for (int column = OperationalModel::From; column <= OperationalModel::Timeframe; ++column)
            view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    view->resizeColumnsToContents();
    // The box takes its checked state while it is checkable. Turning that off again removes the
    // check box from the title and leaves the contents enabled.
    ui_->operationalConstraints->setCheckable(true);
    ui_->operationalConstraints->setChecked(true);
    ui_->operationalConstraints->setCheckable(false);
    // Takes the first verdict. During construction no host is connected yet, so it has to read
    // isValid() afterwards.
    statusChange();
    if (scenario_)
        periodtable::runGuarded(scenario_.data(), kTitle, [this] { scenario_->updatedGeometrics(true, false); });
}

void FormGeometric::statusChange()
{
    // An absent model counts as invalid, and no signal is emitted for it.
    if (!model_) {
        valid_ = false;
        return;
    }
    bool valid = true;
    periodtable::runGuarded(scenario_.data(), kTitle, [&] { valid = model_->isTableValid(); });
    // Only a flip is reported: from a valid table, two further valid edits emit nothing, the first
    // invalid one emits once, and a second invalid one nothing again.
    if (valid != valid_) {
        valid_ = valid;
        emit formStatusChanged();
    }
    ui_->tableOperational->horizontalHeader()->reset();
}

void FormGeometric::handleTableKey(QKeyEvent* key)
{
    CopyPasteTableView* view = ui_->tableOperational;
    // Clearing needs a model, while the Tab handling below is called with or without one.
    if (key->key() == Qt::Key_Delete && model_)
        periodtable::clearSelectedCells(view);
    handleTableTabKey(view, key);
}

bool FormGeometric::eventFilter(QObject* watched, QEvent* event)
{
    periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingShown_, kWizard);
    if (watched == ui_->tableOperational && event->type() == QEvent::KeyPress)
        periodtable::runGuarded(scenario_.data(), kTitle, [&] { handleTableKey(static_cast<QKeyEvent*>(event)); });
    return QWidget::eventFilter(watched, event);
}

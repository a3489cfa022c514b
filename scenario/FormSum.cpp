/*
 * Builds a tab widget with one sum constraints table per route and keeps one validity flag for the
 * page. A helper goes through the scenario's routes and calls back into addRouteTab, which makes a
 * model, a delegate and a tab for the given route. The scenario's status signal leads to
 * changeStatus, which has the invalid tabs marked and stores the verdict that isValid returns.
 */
#include "scenario/FormSum.h"

#include "ui_FormSum.h"

#include "common/CopyPasteTableView.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/SumDelegate.h"
#include "scenario/SumModel.h"

#include <QTabWidget>

namespace {

const QString kWizard = QStringLiteral("onboarding_sum");
const QString kTitle = QStringLiteral("Sum constraints");

}  // namespace

TabSum::TabSum(SumModel* model, std::shared_ptr<SumDelegate> delegate, QWidget* parent)
    : RouteTab(model, delegate.get(), parent, QStringLiteral("tableSum")), model_(model), delegate_(std::move(delegate))
{
}

TabSum::~TabSum()
{
    // Members such as delegate_ are destroyed after this body, and child widgets later still, in
    // the QWidget base. Left to its parent, the table could outlive its delegate.
    delete table_;
    table_ = nullptr;
}

FormSum::FormSum(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormSum>()), scenario_(std::move(scenario))
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Sum Parameters"));
    tabs_ = routetabs::addTabWidget(this, ui_->gridLayoutGroup);

    routetabs::addScenarioRoutes(scenario_.data(), kTitle,
                                 [this](oldb::Id routeId, int routeType) { addRouteTab(routeId, routeType); });
    changeStatus();
    if (scenario_) {
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &FormSum::changeStatus);
        periodtable::runGuarded(scenario_.data(), kTitle, [this] { scenario_->updatedSum(true, false); });
    }

    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

FormSum::~FormSum()
{
    // The tables go first, while the models and delegates they show still live.
    delete tabs_;
    // With the pointer null, changeStatus and routeTabs return early if they are called during the
    // rest of the teardown.
    tabs_ = nullptr;
}

void FormSum::addRouteTab(oldb::Id routeId, int routeType)
{
    auto* model = new SumModel(this, scenario_, routeId, routeType);
    // This replaces the pointer to the previous tab's delegate; that delegate lives on because its
    // tab holds a share of its own.
    delegate_ = std::make_shared<SumDelegate>(model, nullptr);
    routetabs::followRanges(scenario_.data(), model);
    auto* tab = new TabSum(model, delegate_, this);
    routetabs::appendTab(tabs_, tab, scenario_.data(), routeId, routeType);
}

QList<TabSum*> FormSum::routeTabs() const
{
    QList<TabSum*> list;
    if (!tabs_)
        return list;
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* tab = qobject_cast<TabSum*>(tabs_->widget(i)))
            list << tab;
    return list;
}

void FormSum::changeStatus()
{
    if (!tabs_)
        return;
    periodtable::runGuarded(scenario_.data(), kTitle, [this] { valid_ = routetabs::markInvalidTabs(tabs_); });
}

bool FormSum::eventFilter(QObject* watched, QEvent* event)
{
    periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingShown_, kWizard);
    return QWidget::eventFilter(watched, event);
}

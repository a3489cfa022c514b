/*
 * Fills a page with one tab per route of a scenario and keeps the tabs' validity marks current.
 * The constructor builds the tabs, sets the marks once by hand, and from then on the scenario's
 * status signal renews them. A request for a new field travels from a tab's delegate through the
 * page to its openCalculator signal.
 */
#include "scenario/FormAverage.h"

#include "ui_FormAverage.h"

#include "common/CopyPasteTableView.h"
#include "data/ScenarioEditLock.h"
#include "scenario/AverageDelegate.h"
#include "scenario/AverageModel.h"
#include "scenario/PeriodTableKit.h"

#include <QTabWidget>

namespace {

const QString kWizard = QStringLiteral("onboarding_average");
const QString kTitle = QStringLiteral("Average constraints");

}  // namespace

TabAverage::TabAverage(AverageModel* model, AverageDelegate* delegate, QWidget* parent)
    : RouteTab(model, delegate, parent, QStringLiteral("tableAverage")), model_(model), delegate_(delegate)
{
}

TabAverage::~TabAverage() = default;

FormAverage::FormAverage(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormAverage>()), scenario_(std::move(scenario))
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Average Parameters"));
    tabs_ = routetabs::addTabWidget(this, ui_->gridLayoutGroup);

    // The callback appends to tabs_, so the tab widget has to exist by now.
    routetabs::addScenarioRoutes(scenario_.data(), kTitle,
                                 [this](oldb::Id routeId, int routeType) { addRouteTab(routeId, routeType); });
    changeStatus();
    if (scenario_) {
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &FormAverage::changeStatus);
        periodtable::runGuarded(scenario_.data(), kTitle, [this] { scenario_->updatedAverage(true, false); });
    }

    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

// Defined here, where Ui::FormAverage is a complete type, as its unique_ptr needs for deletion.
FormAverage::~FormAverage() = default;

void FormAverage::addRouteTab(oldb::Id routeId, int routeType)
{
    // Model and delegate are children of the page, so they would outlive a tab deleted alone.
    auto* model = new AverageModel(this, scenario_, routeId, routeType);
    auto* delegate = new AverageDelegate(model, this);
    connect(delegate, &AverageDelegate::addNewRequest, this, &FormAverage::callCalculator);
    routetabs::followRanges(scenario_.data(), model);
    auto* tab = new TabAverage(model, delegate, this);
    routetabs::appendTab(tabs_, tab, scenario_.data(), routeId, routeType);
}

QList<TabAverage*> FormAverage::routeTabs() const
{
    QList<TabAverage*> list;
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* tab = qobject_cast<TabAverage*>(tabs_->widget(i)))
            list << tab;
    return list;
}

void FormAverage::callCalculator()
{
    emit openCalculator();
}

void FormAverage::changeStatus()
{
    // If the marking throws, valid_ keeps its last value.
    periodtable::runGuarded(scenario_.data(), kTitle, [this] { valid_ = routetabs::markInvalidTabs(tabs_); });
}

bool FormAverage::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here; the base class decides whether it is consumed.
    periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingShown_, kWizard);
    return QWidget::eventFilter(watched, event);
}

#include "scenario/FormAverage.h"

#include "ui_FormAverage.h"

#include "common/CopyPasteTableView.h"
#include "common/MessageBar.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "platform/ToolTip.h"
#include "scenario/AverageDelegate.h"
#include "scenario/AverageModel.h"
#include "scenario/PeriodTableKit.h"

#include <QChildEvent>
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

    periodtable::runGuarded(scenario_.data(), kTitle, [this] {
        if (!scenario_)
            return;
        if (!scenario_->isLoaded())
            scenario_->setupConstraints();
        QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
        if (!wrapper)
            return;
        for (oldb::Id destination : wrapper->getDestinationIds())
            addRouteTab(destination, int(oldb::RouteType::DESTINATION));
        for (oldb::Id group : wrapper->getGroupIds())
            addRouteTab(group, int(oldb::RouteType::GROUP));
    });
    changeStatus();
    if (scenario_) {
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &FormAverage::changeStatus);
        periodtable::runGuarded(scenario_.data(), kTitle, [this] { scenario_->updatedAverage(true, false); });
    }

    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

FormAverage::~FormAverage() = default;

void FormAverage::addRouteTab(oldb::Id routeId, int routeType)
{
    auto* model = new AverageModel(this, scenario_, routeId, routeType);
    auto* delegate = new AverageDelegate(model, this);
    connect(delegate, &AverageDelegate::addNewRequest, this, &FormAverage::callCalculator);
    if (scenario_)
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, model, &AverageModel::rangeChanged);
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
    periodtable::runGuarded(scenario_.data(), kTitle, [this] { valid_ = routetabs::markInvalidTabs(tabs_); });
}

bool FormAverage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildPolished && qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
        MessageBar::instance()->showHelp(watched->objectName(), QString());
    if (watched == ui_->scrollArea && type == QEvent::Show && !onboardingShown_) {
        onboardingShown_ = true;
        periodtable::scheduleOnboarding(this, kWizard);
    }
    return QWidget::eventFilter(watched, event);
}

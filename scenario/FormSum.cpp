#include "scenario/FormSum.h"

#include "ui_FormSum.h"

#include "common/CopyPasteTableView.h"
#include "common/MessageBar.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "platform/ToolTip.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/SumDelegate.h"
#include "scenario/SumModel.h"

#include <QChildEvent>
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
    delete table_;
    table_ = nullptr;
}

FormSum::FormSum(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormSum>()), scenario_(std::move(scenario))
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Sum Parameters"));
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
    tabs_ = nullptr;
}

void FormSum::addRouteTab(oldb::Id routeId, int routeType)
{
    auto* model = new SumModel(this, scenario_, routeId, routeType);
    delegate_ = std::make_shared<SumDelegate>(model, nullptr);
    if (scenario_)
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, model, &SumModel::rangeChanged);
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
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildPolished && qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
        MessageBar::instance()->showHelp(watched->objectName(), QString());
    if (watched == ui_->scrollArea && type == QEvent::Show && !onboardingShown_) {
        onboardingShown_ = true;
        periodtable::scheduleOnboarding(this, kWizard);
    }
    return QWidget::eventFilter(watched, event);
}

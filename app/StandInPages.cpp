#include "app/StandInPages.h"

#include "data/ScenarioEditLock.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

StandInPage::StandInPage(QWidget* parent, const QString& title) : QWidget(parent), title_(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("standInTitle"));
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel(tr("This page is not available in this version."), this);
    note->setObjectName(QStringLiteral("standInNote"));
    layout->addWidget(note);
    layout->addStretch(1);
}

StandInScenarioPage::StandInScenarioPage(QWidget* parent, SharedScenario scenario, const QString& title)
    : StandInPage(parent, title), scenario_(std::move(scenario))
{
    new ScenarioEditGuard(this, scenario_);
}

StandInFormDestinations::StandInFormDestinations(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Destinations"))
{
}

StandInFormEconomics::StandInFormEconomics(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Economics"))
{
}

StandInFormProduction::StandInFormProduction(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Material Flow"))
{
}

StandInFormAverage::StandInFormAverage(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Average Constraints"))
{
}

StandInFormSum::StandInFormSum(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Sum Constraints"))
{
}

StandInFormGeometric::StandInFormGeometric(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Geometric Constraints"))
{
}

StandInFormSurfaceLimits::StandInFormSurfaceLimits(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Surface Limits"))
{
}

StandInFormSchedule::StandInFormSchedule(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Overview"))
{
}

StandInFormReport::StandInFormReport(QWidget* parent, SharedScenario scenario)
    : StandInScenarioPage(parent, std::move(scenario), tr("Results"))
{
}

StandInFormDecisionTree::StandInFormDecisionTree(QWidget* parent, SharedProject project)
    : StandInPage(parent, tr("Decision Trees")), project_(std::move(project))
{
}

StandInFormEditModel::StandInFormEditModel(QWidget* parent, SharedProject project, int mode)
    : StandInPage(parent, tr("Field Calculator")), project_(std::move(project)), mode_(mode)
{
}

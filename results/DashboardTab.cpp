/*
 * Builds a widget around the dashboard form and, when there is a ribbon bar, a page for it with a
 * refresh action. The slots reload the form from the tab's shared project before they select or
 * focus anything in it.
 */
#include "results/DashboardTab.h"

#include "common/CallFormButton.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"
#include "results/FormDashboard.h"

#include <QAction>
#include <QIcon>
#include <QVBoxLayout>

DashboardTab::DashboardTab(QWidget* parent, Qtitan::RibbonBar* bar, SharedProject project)
    : QWidget(parent), bar_(bar), project_(std::move(project))
{
    setObjectName(QStringLiteral("dashboardtab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new FormDashboard(this, project_);
    layout->addWidget(form_);

    // Without a bar the form still works; page_ and refreshAction_ then stay null, which
    // offerGroups() and selectRibbonPage() allow for.
    if (!bar_)
        return;
    page_ = bar_->addPage(tr("DASHBOARD"));
    page_->setObjectName(QStringLiteral("dashboardtab"));
    Qtitan::RibbonGroup* controls = page_->addGroup(tr("Dashboard"));
    controls->setContentAlignment(Qt::AlignCenter);
    auto* refresh = new CallFormButton(controls, QIcon(QStringLiteral(":/res/refresh.svg")), tr("&Refresh"),
                                       QStringLiteral("callFormDashboard"), this);
    refresh->setCheckable(false);
    refreshAction_ = refresh->action();
    connect(refreshAction_, &QAction::triggered, this, &DashboardTab::setFocusFormDashboard);
}

// page_ is a QPointer: if the page was already destroyed along with the bar it reads as null, and
// the delete does nothing.
DashboardTab::~DashboardTab()
{
    // The bar owns its pages; this one is the tab's alone.
    delete page_;
}

void DashboardTab::offerGroups()
{
    if (!page_)
        return;
    // Every call adds another pair of groups, so one call per tab is enough.
    emit sendFilterGroup(page_->addGroup(tr("Filter")));
    emit sendSurfaceGroup(page_->addGroup(tr("Surfaces")));
}

void DashboardTab::selectRibbonPage()
{
    if (bar_ && page_)
        bar_->setCurrentPageIndex(bar_->pageIndex(page_));
}

void DashboardTab::setFocusFormDashboard()
{
    form_->reloadModel(project_);
    form_->setFocus();
}

void DashboardTab::viewerActiveScenario(bool)
{
    selectRibbonPage();
    form_->reloadModel(project_);
    form_->selectItem(QString());
}

void DashboardTab::viewerItem(const QString& itemName)
{
    form_->reloadModel(project_);
    form_->selectItem(itemName);
    selectRibbonPage();
}

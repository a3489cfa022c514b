/*
 * Builds a ribbon page and a central page around one visualization widget and keeps that widget
 * bound to the current project. The constructor makes and connects the widget before the ribbon
 * groups, because the groups reach it through signals that would otherwise be lost. Each
 * navigation slot goes through rebuildViewer, so project and tree are fresh before an item is
 * expanded or the focus is set.
 */
#include "app/ViewerTab.h"

#include "common/CallFormButton.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QStackedWidget>

ViewerTab::ViewerTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack)
    : PageController(parent, bar, centralStack)
{
    QHBoxLayout* layout = addCentralPage(QStringLiteral("WidgetTabMain"));
    addRibbonPage(tr("VIEWER"), QStringLiteral("viewer"));

    formVisualization_ = new pages::Visualization(this);
    layout->addWidget(formVisualization_);
    connect(this, &ViewerTab::sendFilterGroup, formVisualization_.data(), &pages::Visualization::createGroupFilter);
    connect(this, &ViewerTab::sendSurfaceGroup, formVisualization_.data(),
            &pages::Visualization::createGroupSurface);

    // Without a ribbon page the viewer still works in the central stack, but refreshAction_ stays
    // null.
    if (!ribbonPage_)
        return;
    Qtitan::RibbonGroup* controls = ribbonPage_->addGroup(tr("Controls"));
    controls->setContentAlignment(Qt::AlignCenter);
    // Left checkable as every form button is: a click toggles its check state.
    auto* refresh = new CallFormButton(controls, QIcon(QStringLiteral(":/res/refresh.svg")), tr("&Refresh"),
                                       QStringLiteral("callFormViewer"), this);
    refreshAction_ = refresh->action();
    // Connected to triggered and not to toggled, so that the slot follows the user's click and not
    // the check state.
    connect(refreshAction_, &QAction::triggered, formVisualization_.data(), &pages::Visualization::refreshProject);

    // The viewer fills these two with its own controls.
    emit sendFilterGroup(ribbonPage_->addGroup(tr("Filter")));
    emit sendSurfaceGroup(ribbonPage_->addGroup(tr("Surfaces")));
}

ViewerTab::~ViewerTab()
{
    // The viewer goes before this tab lets go of the project it is bound to. The QPointer turns
    // null by itself.
    delete formVisualization_;
    project_.reset();
}

void ViewerTab::setProject(SharedProject project)
{
    project_ = std::move(project);
    if (formVisualization_)
        formVisualization_->setProject(project_);
}

void ViewerTab::rebuildViewer()
{
    if (!formVisualization_)
        return;
    formVisualization_->setProject(project_);
    formVisualization_->buildViewerTree();
}

void ViewerTab::viewerActiveScenario(bool)
{
    selectRibbonPage();
    rebuildViewer();
    // An empty item: the project's current tree and scenario.
    if (formVisualization_)
        formVisualization_->expandItem(QString());
}

void ViewerTab::viewerItem(const QString& item)
{
    rebuildViewer();
    if (formVisualization_)
        formVisualization_->expandItem(item);
    selectRibbonPage();
}

void ViewerTab::setFocusFormViewer()
{
    rebuildViewer();
    if (formVisualization_)
        formVisualization_->setFocus(Qt::OtherFocusReason);
}

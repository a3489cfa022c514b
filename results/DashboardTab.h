#pragma once
// The dashboard's ribbon page and the widget that holds the dashboard form.

#include "data/ProjectData.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAction>

class FormDashboard;

/// Adds the page "DASHBOARD" to the ribbon bar (with a Refresh button) and holds the
/// form in its own layout; the page goes with the tab. The host places the tab and
/// connects the two group signals before `offerGroups`. GUI thread only.
class DashboardTab : public QWidget {
    Q_OBJECT
public:
    DashboardTab(QWidget* parent, Qtitan::RibbonBar* bar, SharedProject project);
    ~DashboardTab() override;

    FormDashboard* formDashboard() const { return form_; }
    Qtitan::RibbonPage* ribbonPage() const { return page_; }
    QAction* refreshAction() const { return refreshAction_; }
    /// Adds the groups "Filter" and "Surfaces" to the page and hands them to whoever
    /// fills them (`sendFilterGroup`, `sendSurfaceGroup`).
    void offerGroups();

signals:
    void sendFilterGroup(Qtitan::RibbonGroup* group);
    void sendSurfaceGroup(Qtitan::RibbonGroup* group);

public slots:
    /// Reloads the form with the tab's project and gives it the focus.
    void setFocusFormDashboard();
    /// Shows the tab's ribbon page, reloads and expands the current scenario.
    void viewerActiveScenario(bool triggered = false);
    /// Reloads, expands the current scenario and checks the named item, then shows the
    /// tab's ribbon page.
    void viewerItem(const QString& itemName);

private:
    void selectRibbonPage();

    QPointer<Qtitan::RibbonBar> bar_;
    QPointer<Qtitan::RibbonPage> page_;
    QPointer<QAction> refreshAction_;
    SharedProject project_;
    FormDashboard* form_ = nullptr;
};

#pragma once
// Stand-ins for the pages the scenario tabs host before those pages exist: each has the
// constructor, signals and slots that the tabs use, shows the page's title and says that
// the page is not available yet. The scenario stand-ins put themselves under the edit
// lock, as every scenario page does. PageClasses.h says which class serves each page.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QList>
#include <QString>
#include <QWidget>

/// The common body of the stand-ins: a title and a line saying the page is to come.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    StandInPage(QWidget* parent, const QString& title);
    QString title() const { return title_; }

private:
    QString title_;
};

/// A scenario page stand-in: keeps the scenario and guards its widgets with the edit lock.
class StandInScenarioPage : public StandInPage {
    Q_OBJECT
public:
    StandInScenarioPage(QWidget* parent, SharedScenario scenario, const QString& title);
    SharedScenario scenario() const { return scenario_; }

private:
    SharedScenario scenario_;
};

class StandInFormDestinations : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormDestinations(QWidget* parent, SharedScenario scenario);
    /// How often the groups tab was asked for.
    int groupsTabRequests = 0;
public slots:
    void showGroupsTab() { ++groupsTabRequests; }
signals:
    void openCalculator();
};

class StandInFormEconomics : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormEconomics(QWidget* parent, SharedScenario scenario);
signals:
    void openCalculator();
};

class StandInFormProduction : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormProduction(QWidget* parent, SharedScenario scenario);
};

class StandInFormAverage : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormAverage(QWidget* parent, SharedScenario scenario);
signals:
    void openCalculator();
};

class StandInFormSum : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSum(QWidget* parent, SharedScenario scenario);
};

class StandInFormGeometric : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormGeometric(QWidget* parent, SharedScenario scenario);
};

class StandInFormSurfaceLimits : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSurfaceLimits(QWidget* parent, SharedScenario scenario);
    /// Every setVtkVisible call, in order.
    QList<bool> vtkVisibleCalls;
public slots:
    void setVtkVisible(bool visible) { vtkVisibleCalls << visible; }
};

class StandInFormSchedule : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSchedule(QWidget* parent, SharedScenario scenario);
signals:
    void showDestination(bool hideGroup);
    void showSurfaceLimits();
};

class StandInFormReport : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormReport(QWidget* parent, SharedScenario scenario);
    QList<bool> vtkVisibleCalls;
public slots:
    void setVtkWidgetVisible(bool visible) { vtkVisibleCalls << visible; }
signals:
    void viewerItem(const QString& item);
};

/// The decision-tree page of a project.
class StandInFormDecisionTree : public StandInPage {
    Q_OBJECT
public:
    StandInFormDecisionTree(QWidget* parent, SharedProject project);
    SharedProject project() const { return project_; }
    QList<bool> vtkVisibleCalls;
    /// The trees ensureTreeTabExists was asked for, in order.
    QList<oldb::Id> treeTabRequests;
public slots:
    void setVtkWidgetVisible(bool visible) { vtkVisibleCalls << visible; }
    void ensureTreeTabExists(oldb::Id treeId) { treeTabRequests << treeId; }
signals:
    void sendScenario(SharedScenario scenario);
    void editScenarioSended(SharedScenario scenario);
    void showScenarioSended(SharedScenario scenario);
    void removeScnTabBar(oldb::Id scenarioId);
    void viewerItem(const QString& item);
    void startWizardValidation();

private:
    SharedProject project_;
};

/// The block-model editor; mode 1 is the field calculator of the scenario tabs.
class StandInFormEditModel : public StandInPage {
    Q_OBJECT
public:
    StandInFormEditModel(QWidget* parent, SharedProject project, int mode);
    SharedProject project() const { return project_; }
    int mode() const { return mode_; }

private:
    SharedProject project_;
    int mode_;
};

#pragma once
// The scenario side of the main window: the ribbon page "&SCENARIOS" and one page of the
// central stack, which shows either the project's decision-tree page or one tab per
// open scenario.

#include "app/PageClasses.h"
#include "app/PageController.h"
#include "app/ScenarioTab.h"
#include "data/ProjectData.h"

#include <QAction>
#include <QList>
#include <QPointer>

#include <QTabWidget>


/// Scenarios whose edits could not be stored, with the database's reason.
struct UnstoredEdits {
    QStringList scenarios;
    QString reason;
    bool isEmpty() const { return scenarios.isEmpty(); }
};

/// One container serves one project. Tabs are found by their scenario (tree and id),
/// never by name: two scenarios of one name each get a tab of their own. GUI thread only.
class ScenarioTabMain : public PageController {
    Q_OBJECT
public:
    /// What the central page shows.
    enum CentralMode { DecisionTreeMode = 0, ScenarioMode = 1, NoMode = 2 };

    ScenarioTabMain(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~ScenarioTabMain() override;

    /// Opens a tab for the scenario and makes it current.
    void addScenarioTab(SharedScenario scenario);
    /// A tab's edit-ready request: the edited scenario's tab, opened where it was left.
    void openEditedScenario(SharedScenario scenario, ScenarioEditLocation location);
    /// Whether a tab shows this scenario (same tree and id).
    bool hasScenarioTab(SharedScenario scenario) const;
    /// Makes the tab of the scenario current, with its ribbon groups; nothing without one.
    void selectScenarioTab(SharedScenario scenario);
    SharedScenario currentScenario() const;
    ScenarioTab* currentScenarioTab() const;
    pages::DecisionTree* decisionTreePage() const { return decisionTreePage_; }
    pages::Report* currentReportForm() const;
    pages::SurfaceLimits* currentSurfaceLimitsForm() const;
    /// Saves what closing each tab would save, without a box: the caller says what could
    /// not be stored, once for all.
    UnstoredEdits saveOpenScenarios();
    /// Queues the scenarios of one tree in one batch with the run mode.
    void queueScenarios(const QList<oldb::Id>& scnList, oldb::Id treeId, int runMode);
    /// The GUI end of the super-best-case wizard: its scenarios are queued with run mode 0.
    void finishWizard(const WizardOutcome& outcome);

    SharedProject project() const { return project_; }
    QTabWidget* tabs() const { return tabs_.data(); }
    QAction* decisionTreesAction() const { return decisionTreesAction_; }
    QWidget* centralPage() const { return centralPage_; }
    int currentTabIndex() const { return currentTabIndex_; }
    int centralMode() const { return centralMode_; }

signals:
    void callQueue();
    void callViewerItem(const QString& item);
    void startWizardValidation();
    void callSaveAs();
    void closeTabMain();

public slots:
    void setProject(SharedProject project);
    void createPageDecision();
    void setScenario(SharedScenario scnData);
    void showScenario(SharedScenario scnData);
    void editScenario(SharedScenario scnData);
    void onTabBarClicked(int index);
    void onTabBarClose(int index);
    void onTabBarRemove(int index);
    void removeScnTabBar(oldb::Id scnId);
    void removeScnTabBar(oldb::Id treeId, oldb::Id scnId);
    void centralTabChanged(int index);
    void updatedModel();
    void updateCentralWidget();
    void setCentralWidget(QWidget* widget);
    void setFocusFormDecisionTree();
    void setFocusFormDestinations(bool hideGroup = true);
    void setFocusFormEconomics();
    void setFocusFormProduction();
    void setFocusFormAverage();
    void setFocusFormSum();
    void setFocusFormAdditiveContraint();
    void setFocusFormGeometric();
    void setFocusFormSurfaceLimits();
    void setFocusFormSchedule();
    void setFocusFormReport();
    void setFocusFormGeneral();
    void setFocusLastForm(int currentForm);
    void setFocusLastForm();
    void setFocusStatus(int status);
    void setFocusSaveAs();
    bool saveAsScenario();
    void setFocusQueueRun();
    void forwardCallQueue();
    void forwardCallViewerItem(const QString& item);
    void forwardstartWizardValidation();
    void calculator();
    void runSBCWizard(oldb::Id treeId, oldb::Id scnId);
    void runScenariosFromBatch(const QList<oldb::Id>& scnList, oldb::Id treeId);
    /// The decision-tree page's "Export": the partial export dialog with the page's
    /// preselection, then the export and its result box.
    void exportFromDecisionTree(oldb::Id treeId, const QList<oldb::Id>& scenarioIds);
    /// The decision-tree page's "Import": the import dialog, then the import and its box.
    void importIntoDecisionTree();

private:
    ScenarioTab* tabAt(int index) const;
    /// Takes over the tab's open editors and stores the scenario's edits; false when that
    /// failed (said by the scenario's warning).
    bool saveBeforeClosing(ScenarioTab* tab);
    /// A renamed scenario's tab shows its new name.
    void followName(ScenarioTab* tab);
    /// The index of the tab that shows the scenario, -1 when none.
    int tabIndexOf(const SharedScenario& scenario) const;
    void connectTab(ScenarioTab* tab);
    void showScenarioPane();

    SharedProject project_;
    QPointer<QAction> decisionTreesAction_;
    QPointer<QWidget> scenarioPane_;
    QPointer<QTabWidget> tabs_;
    /// The tab last on show in tabs_.
    QPointer<ScenarioTab> shownTab_;
    int currentTabIndex_ = -1;
    QPointer<pages::DecisionTree> decisionTreePage_;
    int centralMode_ = NoMode;
    QList<QMetaObject::Connection> projectConnections_;
};

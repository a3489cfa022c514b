#pragma once
// The page of one open scenario: one tab of the scenario tabs, showing one scenario
// form or the results page at a time, and the scenario's buttons on the shared
// "&SCENARIOS" ribbon page while the tab is the current one.

#include "app/PageClasses.h"
#include "app/PythonWizards.h"
#include "data/ScenarioEditLock.h"
#include "platform/RibbonPage.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class CallFormButton;
class DialogRunOptions;
class QHBoxLayout;

namespace Qtitan {
class RibbonGroup;
}  // namespace Qtitan

/// The index of an action and form of the scenario page.
enum FormsType : int {
    DestinationsForm = 0,
    EconomicsForm = 1,
    ProductionForm = 2,
    AverageForm = 3,
    SumForm = 4,
    GeometricForm = 5,
    SurfaceLimitsForm = 6,
    ScheduleForm = 7,
    SaveAction = 8,
    SuperBestCaseAction = 9,
    PushbacksAction = 10,
    RunScenarioAction = 11,
    BatchAction = 12,
    DashboardAction = 13,
    ReportForm = 14,
    /// No form was shown yet.
    NoForm = 15,
};

/// Follows the run state of its scenario to enable its actions; a scenario that left the
/// project turns every request into the removal of the page's ribbon groups. GUI thread
/// only; no exception leaves a slot.
class ScenarioTab : public QWidget, public ScenarioTabServices {
    Q_OBJECT
    Q_INTERFACES(ScenarioTabServices)
public:
    /// Puts its groups on `page` after the container's first group.
    ScenarioTab(QWidget* parent, SharedScenario scenario, Qtitan::RibbonPage* page);
    ~ScenarioTab() override;

    /// The form shown (0-7 or 14), NoForm before the first one.
    int getLastForm() const override { return lastForm_; }
    SharedScenario shownScenario() const override { return scenario_; }
    void emitScenarioEditReady(SharedScenario scenario, ScenarioEditLocation location) override;

    SharedScenario scenario() const { return scenario_; }
    oldb::Id scenarioId() const;
    /// The form shown now; null before the first.
    QWidget* currentForm() const { return currentForm_; }
    pages::Report* reportForm() const;
    pages::SurfaceLimits* surfaceLimitsForm() const;
    /// The live ribbon action of an index; null while the groups are off the page.
    QAction* action(int index) const { return actions_.value(index); }
    DialogRunOptions* runOptionsDialog() const { return runOptionsDialog_; }

    /// Reopens the recorded form and, a turn of the event loop later, the editor in it.
    void restoreEditLocation(const ScenarioEditLocation& location);
    /// Puts the page's five groups on the ribbon page; nothing while they are there.
    void buildRibbonGroups();
    void removeRibbonGroups();
    /// Opens the Python side's batch wizard over the page's scenario; the scenarios it
    /// returns are queued as plain runs through runScnFromBatch.
    void runBatchWizard();
    /// The GUI end of the batch wizard.
    void finishWizard(const WizardOutcome& outcome);
    /// Ends the cell editing in the form shown as leaving the cell would: a value still
    /// being typed reaches the scenario before its form goes, or it is saved or run.
    void takeOverEdits();

signals:
    void scenarioEditReady(SharedScenario scenario, ScenarioEditLocation location);
    void callQueue();
    void callViewerItem(const QString& item);
    void callFormDestinations(bool hideGroup);
    void callFormDecisionTree();
    void callSurfaceLimits();
    void callSaveAs();
    void updateCentral();
    void runScnFromBatch(QList<oldb::Id> scnList, oldb::Id treeId);
    void runScnSBC(oldb::Id treeId, oldb::Id scnId);
    void openCalculator();
    void removeMyTab();

public slots:
    void setFocusForm(FormsType idForm);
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
    void setFocusFormGeneral() {}
    void setFocusLastForm();
    void setFocusSaveAs();
    void runOptions();
    void triggeredFormAction();
    void setFormChecked(QAction* actionChecked);
    void updatedGeneralStatus();
    void changeActionEnabled(int status);
    void setLastFormEnabled(int status);
    void checkResultStatus(int status);
    void changeEnabled(QObject* sender, QAction* callForm, bool enabled);
    void forwardOpenCalculator();
    void forwardSurfaceLimits();
    void forwardCallQueue();
    void forwardCallFormDestinations(bool hideGroup = true);
    void viewerItem(const QString& item);
    void showWarning(const QString& title, const QString& text);

private:
    bool isScenarioGone() const;
    bool groupsShown() const;
    /// The form switch of a form index (0-7, 14).
    void showForm(int index, bool hideGroup);
    QWidget* createForm(int index, bool hideGroup);
    void addFormAction(Qtitan::RibbonGroup* group, int index);
    bool hasLiveAction(int index) const;

    SharedScenario scenario_;
    QPointer<Qtitan::RibbonPage> ribbonPage_;
    QHBoxLayout* formLayout_ = nullptr;
    QPointer<QWidget> currentForm_;
    int lastForm_ = NoForm;
    QMap<int, QIcon> actionIcons_;
    QMap<int, QString> actionTitles_;
    QMap<int, QString> actionNames_;
    QMap<int, QPointer<QAction>> actions_;
    /// The helpers of the buttons on the ribbon now; they go with their groups.
    QList<QPointer<CallFormButton>> ribbonHelpers_;
    DialogRunOptions* runOptionsDialog_ = nullptr;
    bool takingOver_ = false;
};
